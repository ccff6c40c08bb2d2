#pragma once

// The conversation list of the signed-in account: pinned rows first, then the others, each section
// newest first after a load. It paints from the local store at once, replaces that with the server's
// list, pages by asking for more rows at once, mirrors what it loaded into the store and changes
// single conversations on the user's behalf (optimistically where the server may refuse).
//
//   ChatListNotifier &chats = container.read(chatListProvider);
//   spawn(u"Chat", chats.initialize());                     // first load, once signed in
//   m_row = container.listen(chatByIdProvider(chatId), [this](const std::optional<ChatItem> &row) { ... });
//   spawn(u"Chat", chats.togglePin(chatId));
//
// While it lives it follows the server's events (chat_list_events.cpp): an arrival moves its row to
// the head of its section with the new preview and count and raises the sound or the desktop
// notification; membership and profile changes discard the conversation's cached details and members.
//
// Loads and silent refreshes share one throttle: one of them starts per 500 ms at most; a next page
// always goes. Every answer that arrives after the holder was disposed (sign-out) is dropped, and
// nothing is written to the store any more.

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/value_notifier.h"
#include "core/utils/json_fwd.h"
#include "core/utils/pending_result.h"
#include "features/chat/providers/chat_item.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <optional>

namespace nimbrel {

class ChatService;
struct ChatCreation;
class Ref;
class WebSocketService;
namespace wire {
struct Message;
struct UserChat;
} // namespace wire

// What ChatListState::copyWith replaces. Every field left unset keeps its value except `error`,
// which always takes the given one: a copy without it has no error.
struct ChatListChanges {
    std::optional<QList<ChatItem>> pinnedChats = std::nullopt;
    std::optional<QList<ChatItem>> regularChats = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<bool> isSilentLoading = std::nullopt;
    std::optional<QString> error = std::nullopt;
    std::optional<bool> isInitialized = std::nullopt;
    std::optional<bool> hasMore = std::nullopt;
    std::optional<bool> isLoadingMore = std::nullopt;
    std::optional<bool> isStoreRead = std::nullopt;
};

struct ChatListState {
    QList<ChatItem> pinnedChats;
    QList<ChatItem> regularChats;
    bool isLoading = false;       // a full load runs
    bool isSilentLoading = false; // a silent refresh runs
    std::optional<QString> error; // why the last full load failed
    bool isInitialized = false;   // filled once, from the store or the server
    bool hasMore = true;          // another page may exist
    bool isLoadingMore = false;   // a next page is being loaded
    // The stored rows were read (or no store could give any): until then an empty list may only
    // not be painted yet, and a view shows no empty state.
    bool isStoreRead = false;

    // Known to hold no conversation: empty once the stored rows were read or a load ended.
    bool isKnownEmpty() const;

    ChatListState copyWith(const ChatListChanges &changes = {}) const;
    // The pinned rows, then the others.
    QList<ChatItem> allChats() const;

    // Rows are compared in every field, so a change that no row view shows is still kept.
    bool operator==(const ChatListState &other) const;
};

// What joining a group or channel gave.
struct JoinChatResult {
    bool success = false;
    std::optional<QString> error;   // the server's message on a refusal
    bool requiresApproval = false;  // the request waits for an admin; no row was added
    std::optional<QString> message; // the server's message on success
    bool operator==(const JoinChatResult &) const = default;
};

// What creating a group or channel gave: the new row, or the server's message on a refusal.
struct CreateChatOutcome {
    std::optional<ChatItem> chat;
    std::optional<QString> refusal;
};

struct LeaveChatResult {
    bool success = false;
    std::optional<QString> error; // the server's message on a refusal
    bool operator==(const LeaveChatResult &) const = default;
};

class ChatListNotifier : public Notifier<ChatListState> {
    Q_OBJECT
public:
    static constexpr qint64 kPageSize = 30;
    // The newest stored rows painted before the server answers.
    static constexpr qint64 kCachedRows = 200;
    // How many of the newest arrived message ids are remembered, so a repeated "new_message" frame
    // is taken once.
    static constexpr qsizetype kSeenMessageWindow = 500;

    explicit ChatListNotifier(Ref &ref);
    ~ChatListNotifier() override;

    // The conversation shown on screen, if any (the conversation screen sets and clears it).
    std::optional<QString> activeChatId;

    // --- loading -------------------------------------------------------------------------------------
    // The full load, unless the list was filled once already.
    QCoro::Task<> initialize();
    // Paints the stored rows when the list is empty, then replaces them with the server's first
    // pagesLoaded × 30 rows. A failure keeps the rows and sets `error`.
    QCoro::Task<> loadFromServer();
    QCoro::Task<> refresh();
    // Reloads without `isLoading` and without an error; a full load while nothing was loaded yet.
    QCoro::Task<> silentRefresh();
    // Asks for 30 more rows (the whole list again, larger); never throttled.
    QCoro::Task<> loadMoreChats();
    // Back to the empty list. The page count, the throttle and the open conversation stay.
    void reset();
    int pagesLoaded() const { return m_pagesLoaded; }

    // --- rows ----------------------------------------------------------------------------------------
    // The row with that id, pinned section first.
    std::optional<ChatItem> findChatById(const QString &chatId) const;
    // Replaces the rows with that id where they stand and stores the row.
    void updateChat(const ChatItem &row);
    // Drops the rows with that id; the store is left alone.
    void removeChat(const QString &chatId);

    // --- operations on one conversation -------------------------------------------------------------
    // Unread count to 0 and a read report, when there is anything unread.
    void markAsRead(const QString &chatId);
    void clearActiveChatId(const QString &chatId);
    // An own send: the row shows it as its last message and moves to the head of its section.
    void updateLastMessage(const QString &chatId, const QString &text, MessageItemType kind);
    // Optimistic switches; a refusal puts back the switched field of the row as it is by then.
    QCoro::Task<> toggleUnread(QString chatId);
    QCoro::Task<> toggleMute(QString chatId);
    // Optimistic move between the sections; a refusal moves the row back to the head of its old one.
    QCoro::Task<> togglePin(QString chatId);
    // Drops the row once the server hid the conversation; the store is left alone.
    QCoro::Task<bool> hideChatFromServer(QString chatId);
    // Drops the row at once and asks the server to hide the conversation. Only once it accepted are
    // the stored conversation and its messages deleted; a refusal puts the row back where it stood.
    // True when the server hid it.
    QCoro::Task<bool> deleteChat(QString chatId);
    void markChatDissolved(const QString &chatId);
    // The one-to-one conversation with a user (uuid or numeric id): the listed row when there is one,
    // without asking the server; none when the server refused.
    QCoro::Task<std::optional<ChatItem>> createPrivateChatFromServer(QString targetUserId, QString name,
                                                                     std::optional<QString> avatar);
    QCoro::Task<std::optional<ChatItem>> createGroupFromServer(QString name, QStringList memberIds,
                                                               std::optional<QString> avatar = std::nullopt,
                                                               bool isPublic = false);
    QCoro::Task<std::optional<ChatItem>>
    createChannelFromServer(QString name, QString description, bool isPublic = false,
                            std::optional<QString> avatar = std::nullopt);
    // The same, with the server's message when it refused. A blank description is not sent.
    QCoro::Task<CreateChatOutcome> createGroup(QString name, QStringList memberIds,
                                               std::optional<QString> avatar, bool isPublic);
    QCoro::Task<CreateChatOutcome> createChannel(QString name, std::optional<QString> description,
                                                 bool isPublic, std::optional<QString> avatar);
    QCoro::Task<JoinChatResult> joinChatFromServer(QString chatId);
    QCoro::Task<LeaveChatResult> leaveChatFromServer(QString chatId);
    // Forgets a conversation the user no longer belongs to: the row, the conversation area when it
    // shows it, the stored conversation and its messages; the server is asked to hide it.
    void removeLeftChat(const QString &chatId);

private:
    // --- server events (chat_list_events.cpp) ---------------------------------------------------
    // One handler per event, registered at construction and removed at disposal.
    void setupWebSocketHandlers();
    void cleanupHandlers();
    // Whether the id is new to the window (and remembers it); an empty id always is.
    bool admitMessageId(const QString &msgId);
    void handleNewMessage(const wire::Message &message);
    void handleNewChat(const Json &frame);
    void handleMessageEdited(const QString &chatId, const std::optional<QString> &msgId, const QString &text);
    void handleMemberRemoved(const QString &chatId, const std::optional<QString> &userId);
    // The details (and the members, and a refresh of the paged members) of one conversation are
    // discarded so that whatever watches them loads them again.
    enum class Discard { Details, DetailsAndMembers };
    void discardDetails(const QString &chatId, Discard what = Discard::Details);
    void refreshPagedMembers(const QString &chatId);
    // The first one-to-one row with that peer, the regular section searched first.
    std::optional<ChatItem> findPrivateChatWith(const QString &peerUuid) const;
    void alertNewMessage(const ChatItem &row, const QString &preview, const QString &senderName);
    void showDesktopNotification(const ChatItem &row, const QString &preview, const QString &senderName,
                                 bool playSound);
    void alertJoinRequest(const QString &chatId, const QString &chatName, bool isChannel,
                          const QString &nickname);
    // The signed-in user's uuid and numeric id.
    std::optional<QString> currentUserId() const;
    std::optional<QString> currentNumericUserId() const;

    enum class LoadKind { Full, Silent };
    enum class MirrorKind { KeepMatching, ReplaceAll };

    bool passThrottle();
    QCoro::Task<> loadChatListFromCache();
    // Publishes a successful reply of a load or a refresh.
    void applyServerList(const QList<wire::UserChat> &entries, qint64 pageSize, LoadKind kind);
    bool hasListChanges(const QList<ChatItem> &pinned, const QList<ChatItem> &regular) const;
    void registerAvatarIdentities(const QList<ChatItem> &rows) const;
    void moveToTop(const ChatItem &row);
    void prependRegular(const ChatItem &row);
    // A conversation made here: at the head of the others, and followed on the realtime link.
    void addCreatedRow(const ChatItem &row);
    // Creates a group or channel and adds its row: `row` with the server's id, name, avatar and
    // creation time, and the last message at the current time.
    QCoro::Task<CreateChatOutcome> createSharedChat(ChatType type, ChatCreation creation, ChatItem row);
    void setSections(QList<ChatItem> pinned, QList<ChatItem> regular);
    // Replaces one field of the listed row, as it is now.
    void rollBackField(const QString &chatId, const std::function<ChatItem(const ChatItem &)> &restore);

    // Runs once the current step has finished, unless the holder is disposed by then.
    void afterCurrentStep(std::function<void()> work);
    void updateChatInCache(const ChatItem &row);
    QCoro::Task<> mirrorToStore(QList<ChatItem> rows, MirrorKind kind);
    QCoro::Task<> writeRow(ChatItem row);
    // Deletes the stored conversation and its messages, in write order.
    QCoro::Task<> wipeStoredChat(QString chatId);
    QCoro::Task<> wipeNow(QString chatId);
    // Runs the write once every write this holder asked for before it has ended, so the store
    // receives them in the order the list changed (a mirror reads the store before it writes).
    QCoro::Task<> inWriteOrder(std::function<QCoro::Task<>()> write);
    // The stored conversation and its messages go, then the server is asked to hide it.
    QCoro::Task<> forgetLeftChat(QString chatId);

    Ref &m_ref;
    ChatService &m_chats;
    QPointer<WebSocketService> m_ws;
    std::optional<qint64> m_lastLoadStartedAt; // monotonic ms
    int m_pagesLoaded = 1;
    bool m_loadingMore = false;
    PendingResult<bool> m_lastWrite; // completed once the last write asked for has ended
    QStringList m_handlerIds;
    QSet<QString> m_seenMessageIds;
    std::deque<QString> m_seenMessageOrder; // oldest first
};

// Sorts rows newest last message first; a row without a time counts as 1 January 1970.
void sortNewestFirst(QList<ChatItem> &rows);

extern const Provider<ChatListNotifier> chatListProvider;

// One row by conversation id, or none. A holder changes only when its own row changes (by row
// equality), so a row view rebuilds for its conversation alone. Members are never released.
using ChatByIdNotifier = ValueNotifier<std::optional<ChatItem>>;
extern const FamilyProvider<ChatByIdNotifier, QString> chatByIdProvider;

// The conversation list's multi-select mode.
using ChatEditModeNotifier = ValueNotifier<bool>;
extern const Provider<ChatEditModeNotifier> chatEditModeProvider;

} // namespace nimbrel
