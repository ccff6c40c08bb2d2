#pragma once

// The screen of one conversation, on the route "/chat/:chatId" or embedded in the desktop home's
// conversation area (a new page for every conversation selected):
//
//   auto *page = new ChatDetailPage({.chatId = id, .name = name, .chatType = ChatType::Group,
//                                    .presentation = Presentation::Embedded});
//
// Layers, from the bottom: the chat background; a column of the header, the bars, the pinned-message
// bar and the conversation area; the scroll-to-bottom button; the file-drop overlay while files are
// dragged over the screen. The conversation area holds the message list (or the skeleton before the
// first load, or the empty view) with the bottom area floating over its lower edge.
//
// Its slots, which the header, bars, pinned bar and composer fill without reshaping the page:
//   headerSlot()      the top bar; holds a default bar (back button, title) until it is replaced;
//                     buildBackButton() makes the back button with its badge for it
//   barsSlot()        the join-request bar and the friend banner (zero height while empty)
//   pinnedBarSlot()   the pinned-message bar (zero height while empty)
//   bottomAreaSlot()  the bottom area over the list's lower edge: the composer, the membership
//                     bars, the selection bar; its height keeps the newest message clear of it
// and its hooks, which those parts implement: startCall() (the "call"/"video" action and call
// records), handleDroppedFiles() (files dropped on the screen), showMessageOptions() (a bubble's
// context menu), setupTypingListener()/stopTyping() (the typing indicator and its frames).
//
// The page tells the conversation state which conversation is open: after its first frame it makes
// this one the active conversation, starts the message state and marks it read; leaving by the back
// button or any pop of its route makes the message state inactive, forgets the active conversation
// and marks it read once more (once); disposal does the first two only (no read report); a return
// to the foreground reloads the messages and the details.

#include "core/models/chat_type.h"
#include "core/platform/app_lifecycle.h"
#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "core/utils/json_fwd.h"
#include "core/widgets/presentation.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/message_item.h"
#include "features/conversation/widgets/composer/composer.h"
#include "features/conversation/widgets/message_list/message_list_rows.h"

#include <QCoroTask>

#include <QEasingCurve>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPlainTextEdit;
class QLabel;

namespace nimbrel {

class AnimationController;
class ChatInputBar;
class ReplyEditStrip;
class ChatBackButton;
class ChatBackgroundWidget;
class ChatDetailActions;
class ChatDetailSelection;
class ChatListNotifier;
class ComposerAttachments;
struct ConversationParts;
class EmptyChatView;
class FileDropOverlay;
class LazyListView;
class MessageListNotifier;
class MessageListSkeleton;
class MessageRowsModel;
class PendingMediaStrip;
class ScrollToBottomButton;
class Timer;
class VoiceRecordOverlay;
struct WalletTarget;
template <class T> struct FetchedValue;
namespace wire {
struct Chat;
} // namespace wire

// What a conversation is opened with:
//
//   new ChatDetailPage({.chatId = id, .name = name, .chatType = ChatType::Group,
//                       .presentation = Presentation::Embedded});
struct ChatDetailArgs {
    QString chatId;
    QString name;
    std::optional<QString> avatar;
    ChatType chatType = ChatType::Private;
    // What to do once it is open (the route's "action" query): "call" or "video" starts a voice or
    // video call 500 ms after opening; anything else does nothing.
    std::optional<QString> action;
    Presentation presentation = Presentation::Standalone;
};

class ChatDetailPage : public QWidget, private MessageRowHost {
    Q_OBJECT
    friend class ChatDetailActions;
    friend class ChatDetailSelection;

public:
    static constexpr auto kActionDelay = std::chrono::milliseconds{500};
    static constexpr int kListBottomGap = 12;          // px between the newest row and the bottom area
    static constexpr int kScrollButtonThreshold = 200; // px from the bottom
    static constexpr int kLoadOlderDistance = 500;     // px from the top
    static constexpr int kScrollButtonRight = 16;      // px
    static constexpr int kScrollButtonBottom = 100;    // px
    static constexpr int kEmbeddedBackGap = 12;        // px
    static constexpr int kCacheExtent = 400;           // px built beyond the visible area
    static constexpr int kPrefetchExtent = 600;        // px more built ahead while idle
    // While the newest end is shown and messages keep arriving, the list keeps this many and lets
    // the older ones go once it holds twice as many (they load again when scrolled back to); pages
    // the user scrolled back to stay.
    static constexpr int kKeptMessages = 100;
    static constexpr auto kUnfocusDelay = std::chrono::milliseconds{300};
    static constexpr auto kScrollToBottomDuration = std::chrono::milliseconds{300};
    static constexpr auto kRevealDuration = std::chrono::milliseconds{300};
    static constexpr auto kJumpAnimation = std::chrono::milliseconds{220};
    static constexpr int kJumpWithoutAnimation = 1500; // px
    static constexpr int kJumpPasses = 10;
    static constexpr int kJumpChecks = 10;
    static constexpr auto kJumpCheckPause = std::chrono::milliseconds{16};
    static constexpr double kRevealBottomShare = 0.35; // of the free space, under the row
    static constexpr auto kHighlightDuration = std::chrono::milliseconds{1300};
    static constexpr auto kSnackDuration = std::chrono::seconds{1};

    explicit ChatDetailPage(ChatDetailArgs args, QWidget *parent = nullptr);
    ~ChatDetailPage() override;

    const ChatDetailArgs &args() const { return m_args; }
    const QString &chatId() const { return m_args.chatId; }
    const QString &name() const { return m_args.name; }
    const std::optional<QString> &avatar() const { return m_args.avatar; }
    ChatType chatType() const { return m_args.chatType; }
    const std::optional<QString> &action() const { return m_args.action; }
    Presentation presentation() const { return m_args.presentation; }
    bool isEmbedded() const { return m_args.presentation == Presentation::Embedded; }

    // The conversation's kind: the loaded details' once they are there, else the one opened with.
    ChatType currentChatType() const;

    // ---- slots -----------------------------------------------------------------------------------
    QWidget *headerSlot() const { return m_headerSlot; }
    QWidget *barsSlot() const { return m_barsSlot; }
    QWidget *pinnedBarSlot() const { return m_pinnedSlot; }
    QWidget *bottomAreaSlot() const { return m_bottomArea; }
    // The back button (on the route; a 12 px gap when embedded), its badge following the unread
    // messages of the other conversations.
    QWidget *buildBackButton();

    // ---- what the parts of the screen use --------------------------------------------------------
    // The leave steps: once, and only while the page is shown.
    void cleanupOnExit();
    // The leave steps, then the route is popped.
    void handleBackButton();
    void scrollToBottom();
    // "@name " into the composer input at the caret.
    void mentionUser(const QString &name);
    // An own recalled text back into the composer.
    void handleReEdit(const MessageItem &message);
    void toggleMessageSelection(const QString &messageId);
    void setSelectionMode(bool on);
    // Selection mode with this message selected (the menu's "select" entry).
    void enterSelectionMode(const MessageItem &message);
    // The selected ids in the order they were selected.
    const QStringList &selectedInOrder() const { return m_selectionOrder; }
    // The message menu's actions and the selection mode (chat_detail_actions.*, chat_detail_selection.*).
    ChatDetailActions *actions() const { return m_actions; }
    ChatDetailSelection *selection() const { return m_selection; }
    // Brings a message into view and flashes it: a pinned message (older pages are loaded until it
    // is found), a quoted one (only among the loaded messages).
    QCoro::Task<> jumpToMessageById(QString messageId, qint64 knownSeq = 0);
    // The same once the first messages are in (a message found by the search); `seq` is 0 when
    // not known.
    void showMessage(const QString &messageId, qint64 seq);
    void scrollToReply(const ReplyInfo &quote);
    QCoro::Task<> ensureVisibleAndHighlight(QString messageId, int index);

    // ---- hooks the header, composer and menus implement ------------------------------------------
    void startCall(bool video);
    void handleDroppedFiles(const QStringList &paths);
    void showMessageOptions(const QString &messageId, QPoint globalPos);
    void setupTypingListener();
    void stopTyping();
    // The friend guard the composer runs before a send, a sticker, the attachment menu and a voice
    // recording: true when the action must stop (the need-friend dialog or the "request pending"
    // snack bar has been shown).
    bool guardFriendship();
    // Opens the profile of the peer, group or channel (the right-hand panel when embedded).
    void showChatInfo();
    // The header, bars and pinned bar (tests).
    ConversationParts *conversationParts() const { return m_parts.get(); }

    // ---- for tests and benchmarks ----------------------------------------------------------------
    LazyListView *messageList() const { return m_list; }
    MessageRowsModel *messageRows() const { return m_model.get(); }
    QPlainTextEdit *input() const { return m_input; }
    ChatInputBar *inputBar() const { return m_inputBar; }
    Composer *composer() const { return m_composer; }
    // The attachment menu, the pickers, the pending media's flush and the dropped files.
    ComposerAttachments *attachments() const { return m_attachments; }
    // The photos and videos waiting above the bar, while there are any.
    PendingMediaStrip *pendingStrip() const;
    // The friend guard of text and sticker sends: true when it stopped the send (and told the user
    // why). Until one is set, nothing is stopped.
    void setFriendGuard(std::function<bool()> guard);
    bool initialLoadDone() const { return m_initialLoadDone; }
    bool exitCleanupDone() const { return m_exitCleanupDone; }
    bool isDragging() const { return m_isDragging; }
    bool isSelectionMode() const { return m_isSelectionMode; }
    const QSet<QString> &selectedMessageIds() const { return m_selectedMessageIds; }
    int bottomAreaHeight() const { return m_bottomAreaHeight; }
    bool showsScrollToBottom() const { return m_showScrollToBottom; }
    std::optional<std::pair<QString, int>> currentHighlight() const { return m_highlight; }
    // The offset from the newest message's edge (0 at the bottom), and its largest value.
    int scrollOffset() const;
    int maxScrollOffset() const;
    void setScrollOffset(int offset);
    // The built row of a message index, when it has one.
    MessageRow *rowOfMessage(int index) const;
    // The voice recording panel in place of the input area, while a note is recorded.
    bool isRecordingVoice() const { return m_isRecordingVoice; }
    VoiceRecordOverlay *voiceRecordOverlay() const;

Q_SIGNALS:
    // A call was asked for (the call service is asked next).
    void callRequested(bool video);
    // Files were dropped, in order (each is then sent as its own message).
    void filesDropped(const QStringList &paths);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // MessageRowHost
    const MessageRowsModel &rowsModel() const override;
    const QString &conversationId() const override { return m_args.chatId; }
    bool selectionMode() const override { return m_isSelectionMode; }
    bool isSelected(const QString &messageId) const override
    {
        return m_selectedMessageIds.contains(messageId);
    }
    MessageBubble::Inputs bubbleInputs(const MessageItem &item, bool isFirstInGroup, bool isLastInGroup,
                                       bool interactive) override;
    bool takeEntryAnimation(int index, const MessageItem &item) override;
    std::optional<std::pair<QString, int>> highlight() const override { return m_highlight; }
    void reEdit(const MessageItem &item) override { handleReEdit(item); }
    void toggleSelection(const QString &messageId) override { toggleMessageSelection(messageId); }

    void buildLayers();
    void applyTheme();
    void startAfterFirstFrame();
    QCoro::Task<> runInitialLoad();
    QCoro::Task<> runAction(QString action);
    void onLifecycle(AppLifecycleState state);
    void onMessagesChanged();
    void onDetailsChanged(const FetchedValue<std::optional<wire::Chat>> &state);
    void refreshMessageArea();
    // Lets the messages beyond kKeptMessages go while the newest end is shown.
    void releaseOffScreenMessages();
    void layoutArea();
    void updateBottomAreaHeight();
    void onScroll();
    void loadOlderIfNearTop();
    void dropInputFocusForScroll();
    void dismissKeyboardAndEmoji();
    QCoro::Task<> loadMoreMessages();
    void watchRoutePops();
    int otherUnread() const;
    void restyleRows();

    // Scrolling by offset from the bottom, animated on the clock; completes when it is there.
    QCoro::Task<> animateOffsetTo(int offset, std::chrono::milliseconds duration, QEasingCurve curve);
    QCoro::Task<bool> revealIfBuilt(QString messageId, int index);
    void highlightMessage(const QString &messageId);
    void refreshHighlights();
    void showSnack(const QString &key);
    void buildComposer(QLayout *bottom);
    void refreshStrip();
    // The attachments (chat_detail_attachments.cpp).
    void installAttachments();
    void refreshPendingStrip();
    WalletTarget walletTarget() const;

    // The header, bars and pinned bar (chat_detail_conversation.cpp).
    void installConversationParts();
    void onConversationDetails(const ChatDetailState &state);
    void refreshConversationParts();
    void refreshBottomChoice();
    QCoro::Task<> runStartCall(bool video);
    QCoro::Task<> joinChat(bool isChannel);
    QCoro::Task<> showNeedFriendSheet(QString peerId, QString name);
    QCoro::Task<> requestFriendFromChat(QString peerId, QString name);
    void openJoinRequests();
    void onTypingFrame(const Json &frame);

    // Voice notes (chat_detail_voice.cpp): the microphone button, the panel's send and cancel.
    QCoro::Task<> startVoiceRecord();
    QCoro::Task<> stopVoiceRecord();
    QCoro::Task<> cancelVoiceRecord();
    void setRecordingVoice(bool on);
    // A page that goes while recording throws the recording away.
    void abandonVoiceRecord();

    ChatDetailArgs m_args;

    // Layers and slots.
    ChatBackgroundWidget *m_background = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_headerSlot = nullptr;
    QWidget *m_barsSlot = nullptr;
    QWidget *m_pinnedSlot = nullptr;
    QWidget *m_area = nullptr;
    QWidget *m_bottomArea = nullptr;
    QLabel *m_title = nullptr;
    QPointer<ChatBackButton> m_backButton;
    LazyListView *m_list = nullptr;
    MessageListSkeleton *m_skeleton = nullptr;
    EmptyChatView *m_empty = nullptr;
    ScrollToBottomButton *m_scrollButton = nullptr;
    FileDropOverlay *m_dropOverlay = nullptr;
    std::unique_ptr<MessageRowsModel> m_model;

    // The composer: its bar (whose field is the input), the pipeline, the reply or edit strip.
    QPlainTextEdit *m_input = nullptr;
    ChatInputBar *m_inputBar = nullptr;
    Composer *m_composer = nullptr;
    QPointer<ReplyEditStrip> m_strip;
    ComposerAttachments *m_attachments = nullptr;
    QPointer<PendingMediaStrip> m_pendingStrip;
    QPointer<PendingMediaStrip> m_leavingStrip;

    // State holders.
    Watch<MessageListNotifier> m_messages;
    Subscription m_detailsWatch;
    Subscription m_unreadSelection;
    Subscription m_colorsWatch;
    Subscription m_backgroundWatch;
    QPointer<ChatListNotifier> m_chatListNotifier;
    QPointer<MessageListNotifier> m_messageListNotifier;

    // What the loaded details say, kept while they are loaded again.
    std::optional<ChatType> m_detailType;
    bool m_canOpenProfile = true;
    QColor m_outgoing;
    QColor m_incoming;

    // Screen state.
    bool m_started = false;
    bool m_showScrollToBottom = false;
    int m_bottomAreaHeight = 0;
    bool m_showEmojiPicker = false;
    bool m_isRecordingVoice = false;
    bool m_isDragging = false;
    bool m_friendRequestSent = false;
    bool m_isSelectionMode = false;
    QSet<QString> m_selectedMessageIds;
    Timer *m_unfocusTimer = nullptr;
    bool m_isLoadingMore = false;
    std::optional<std::pair<QString, qint64>> m_pendingJump; // shown once the first messages are in
    bool m_initialLoadDone = false;
    QSet<QString> m_shownMessageKeys;
    bool m_releaseScheduled = false;
    QList<QPointer<QWidget>> m_activeOverlays;
    QSet<QString> m_typingUsers;
    int m_typingCount = 0;
    QHash<QString, Timer *> m_typingExpiryTimers;
    std::optional<QString> m_typingHandlerId;
    bool m_exitCleanupDone = false;
    std::optional<std::pair<QString, int>> m_highlight;
    int m_highlightSeq = 0;
    int m_lastOffset = 0;
    AnimationController *m_scroller = nullptr;
    std::unique_ptr<ConversationParts> m_parts;
    ChatDetailActions *m_actions = nullptr;
    ChatDetailSelection *m_selection = nullptr;
    QStringList m_selectionOrder;
    QPointer<VoiceRecordOverlay> m_voiceOverlay;
};

} // namespace nimbrel
