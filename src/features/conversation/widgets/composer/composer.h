#pragma once

// The send pipeline behind the conversation's input bar: what the typed text, a picked sticker or
// the pending photos become, the reply and edit modes, the typing frames and the input's focus.
// It talks to no server itself; the message state sends, echoes, stores and retries.
//
//   auto *composer = new Composer(chatId, input, this);
//   composer->setNotifiers(&messages, &chats);
//   composer->hooks().scrollToBottom = [this] { scrollToBottom(); };
//   connect(bar, &ChatInputBar::sendRequested, composer, [composer](const QString &text) {
//       spawn(u"Chat", composer->sendWithContext(text));
//   });
//
// Every attempt is spaced 250 ms from the previous one (recorded before any other check, so one
// that stops at a guard still counts); then, in order: the friend guard for non-blank text, the
// pending media (sent with the text as caption), an edit in progress, the real-name gate, a reply
// or a plain text.

#include "core/services/temp_files.h"
#include "features/chat/providers/message_item.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QPlainTextEdit;

namespace nimbrel {

class ChatListNotifier;
class MessageListNotifier;
class Timer;
struct Sticker;

// A picked photo or video waiting to be sent.
struct PendingMedium {
    QString path;
    bool isVideo = false;
    std::optional<qint64> width;    // px
    std::optional<qint64> height;   // px
    std::optional<qint64> duration; // ms
};

class Composer : public QObject {
    Q_OBJECT
public:
    static constexpr auto kSendSpacing = std::chrono::milliseconds{250};
    static constexpr auto kTypingIdle = std::chrono::seconds{3};

    // What the pipeline asks of the screen. A guard answers true when it stopped the action (and
    // has told the user why).
    struct Hooks {
        std::function<bool()> friendGuard = [] { return false; };
        std::function<bool()> realNameGuard;        // the real-name gate unless replaced
        std::function<void(bool start)> sendTyping; // absent: no typing frames
        std::function<void()> scrollToBottom = [] {};
        std::function<void(QList<PendingMedium>, std::optional<QString>)> flushMedia = {};
        std::function<void(const QString &key)> showError = [](const QString &) {};
    };

    enum class Mode { Normal, Replying, Editing };

    Composer(QString chatId, QPlainTextEdit *input, QObject *parent = nullptr);
    ~Composer() override;

    void setNotifiers(MessageListNotifier *messages, ChatListNotifier *chats);
    Hooks &hooks() { return m_hooks; }

    // The send entry of the input bar (Enter and the send button).
    QCoro::Task<> sendWithContext(QString text);
    void sendSticker(const Sticker &sticker);

    void startReply(const MessageItem &message);
    // Puts the message's text into the input and focuses it.
    void startEdit(const MessageItem &message);
    void cancelReply();
    // Also empties the input.
    void cancelEdit();
    // Forgets reply and edit without touching the input (a recalled text taken back to edit).
    void clearModes();

    Mode mode() const;
    const std::optional<MessageItem> &replyingTo() const { return m_replyingTo; }
    const std::optional<MessageItem> &editingMessage() const { return m_editingMessage; }

    const QList<PendingMedium> &pendingMedia() const { return m_pendingMedia; }
    void setPendingMedia(QList<PendingMedium> media);

    // Sends typing "stop" when a "start" is outstanding.
    void stopTyping();
    bool isTyping() const { return m_isTyping; }
    qint64 lastSendTime() const { return m_lastSendTime; }

    // After the current frame, gives the input the focus when it has lost it.
    void keepInputFocus();

Q_SIGNALS:
    // The reply or edit target changed.
    void modeChanged();
    void pendingMediaChanged();

private:
    void onInputChanged();
    void sendPlain(const QString &text);
    QCoro::Task<> submitEdit(QString text);
    std::optional<ReplyInfo> quote() const;
    bool realNameBlocks() const;
    void emptyInput();

    QString m_chatId;
    QPointer<QPlainTextEdit> m_input;
    QPointer<MessageListNotifier> m_messages;
    QPointer<ChatListNotifier> m_chats;
    Hooks m_hooks;

    qint64 m_lastSendTime = 0; // ms since the epoch
    std::optional<MessageItem> m_replyingTo;
    std::optional<MessageItem> m_editingMessage;
    std::optional<QString> m_editingOriginalText;
    QList<PendingMedium> m_pendingMedia;
    std::vector<FileInUse> m_pendingInUse;
    bool m_isTyping = false;
    Timer *m_typingTimer = nullptr;
    int m_lastInputLength = 0; // UTF-16 units
};

} // namespace nimbrel
