/*
 * Turns the input's text, stickers and pending media into calls on the message and chat-list
 * notifiers, and holds the reply or edit target they apply to. A text enters through
 * sendWithContext, which picks one route: the media hook, an edit, a quoted reply or a plain send.
 * Starting a reply clears an edit and the other way round. Text changes drive the typing state, so
 * emptying the field also runs onInputChanged. A quote must be read before its reply is cancelled,
 * and code resumed after a wait must check that the composer still lives.
 */
#include "features/conversation/widgets/composer/composer.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "features/chat/providers/chat_list_provider.h"
#include "features/chat/providers/message_list_provider.h"
#include "features/real_name/providers/real_name_gate.h"
#include "features/stickers/models/sticker.h"

#include <QPlainTextEdit>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace nimbrel {

Composer::Composer(QString chatId, QPlainTextEdit *input, QObject *parent)
    : QObject(parent)
    , m_chatId(std::move(chatId))
    , m_input(input)
{
    // The timer must exist before textChanged is connected, because onInputChanged starts it
    // without a null test.
    m_typingTimer = new Timer(this);
    m_typingTimer->setSingleShot(true);
    connect(m_typingTimer, &Timer::timeout, this, [this] {
        if (m_isTyping && m_hooks.sendTyping) {
            m_isTyping = false;
            m_hooks.sendTyping(false);
        }
    });
    if (m_input) {
        m_lastInputLength = int(m_input->toPlainText().size());
        connect(m_input, &QPlainTextEdit::textChanged, this, &Composer::onInputChanged);
    }
}

// The screen sends the last "stop" while it is still whole (its disposal runs stopTyping()).
Composer::~Composer() = default;

void Composer::setNotifiers(MessageListNotifier *messages, ChatListNotifier *chats)
{
    m_messages = messages;
    m_chats = chats;
}

Composer::Mode Composer::mode() const
{
    if (m_editingMessage) {
        return Mode::Editing;
    }
    return m_replyingTo ? Mode::Replying : Mode::Normal;
}

void Composer::setPendingMedia(QList<PendingMedium> media)
{
    // Replaces the whole list, so callers that add or remove pass the complete new one;
    // m_pendingInUse is rebuilt to hold one entry per path.
    m_pendingMedia = std::move(media);
    // A cache clear keeps the picked files while they wait here.
    m_pendingInUse.clear();
    for (const PendingMedium &medium : std::as_const(m_pendingMedia)) {
        m_pendingInUse.emplace_back(medium.path);
    }
    Q_EMIT pendingMediaChanged();
}

bool Composer::realNameBlocks() const
{
    if (m_hooks.realNameGuard) {
        return m_hooks.realNameGuard();
    }
    NIMBREL_CHECK(hasProviderContainer(), return false);
    return providerContainer().read(realNameGateProvider).guard();
}

QCoro::Task<> Composer::sendWithContext(QString text)
{
    const qint64 now = clock().nowMs();
    // An attempt that comes too soon leaves m_lastSendTime alone: after one at 1000 ms, a second
    // at 1200 is dropped (200 < 250) and a third at 1250 goes through, since it is measured from
    // 1000.
    if (now - m_lastSendTime < kSendSpacing.count()) {
        co_return;
    }
    m_lastSendTime = now;

    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && m_hooks.friendGuard && m_hooks.friendGuard()) {
        co_return;
    }

    if (!m_pendingMedia.isEmpty()) {
        // The gate is asked before anything is emptied: when it blocks, the photos and their
        // caption stay where the user left them.
        if (realNameBlocks()) {
            co_return;
        }
        // The copy is needed because setPendingMedia({}) replaces the member before the hook gets
        // the list.
        const QList<PendingMedium> media = m_pendingMedia;
        setPendingMedia({});
        emptyInput();
        stopTyping();
        if (m_hooks.flushMedia) {
            m_hooks.flushMedia(media, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        }
        keepInputFocus();
        co_return;
    }

    if (trimmed.isEmpty()) {
        co_return;
    }
    // Ends the typing state before the field is emptied; emptying starts the idle timer again, but
    // with m_isTyping false its timeout sends nothing.
    stopTyping();
    if (m_editingMessage) {
        QCoro::Task<> editing = submitEdit(trimmed);
        co_await editing;
        co_return;
    }
    if (realNameBlocks()) {
        co_return;
    }
    if (m_replyingTo) {
        if (m_messages) {
            spawn(u"Chat", m_messages->sendTextMessage(trimmed, quote()));
        }
        if (m_chats) {
            m_chats->updateLastMessage(m_chatId, trimmed, MessageItemType::Text);
        }
        cancelReply();
    } else {
        sendPlain(trimmed);
    }
    emptyInput();
    m_hooks.scrollToBottom();
    keepInputFocus();
}

void Composer::sendPlain(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    if (m_messages) {
        spawn(u"Chat", m_messages->sendTextMessage(text));
    }
    if (m_chats) {
        m_chats->updateLastMessage(m_chatId, text, MessageItemType::Text);
    }
    emptyInput();
    m_hooks.scrollToBottom();
    keepInputFocus();
}

// Unchanged text skips the request and just leaves edit mode. m_editingMessage must be set on
// entry; a refused edit reports cd_edit_failed and then leaves edit mode too.
QCoro::Task<> Composer::submitEdit(QString text)
{
    if (text != m_editingOriginalText.value_or(QString()) && m_messages) {
        // The composer may be destroyed while the request is pending, so no member is touched
        // after the wait until self is tested.
        QPointer<Composer> self(this);
        QCoro::Task<bool> editing = m_messages->editMessage((*m_editingMessage)->id, text);
        const bool edited = co_await editing;
        if (!self) {
            co_return;
        }
        if (!edited) {
            m_hooks.showError(u"cd_edit_failed"_s);
        }
    }
    cancelEdit();
    emptyInput();
}

void Composer::sendSticker(const Sticker &sticker)
{
    if ((m_hooks.friendGuard && m_hooks.friendGuard()) || realNameBlocks()) {
        return;
    }
    // quote() gives nothing outside a reply, so one call serves both cases; it has to run before
    // cancelReply() clears the target.
    if (m_messages) {
        spawn(u"Chat", m_messages->sendStickerMessage(sticker, quote()));
    }
    if (m_chats) {
        // A sticker named Cat shows as [Cat] in the chat list; one without a name gets the
        // translated text.
        const QString preview =
            sticker.name.isEmpty() ? nimbrel::tr(u"ch_preview_sticker"_s) : u"["_s + sticker.name + u"]"_s;
        m_chats->updateLastMessage(m_chatId, preview, MessageItemType::Sticker);
    }
    if (m_replyingTo) {
        cancelReply();
    }
    m_hooks.scrollToBottom();
}

std::optional<ReplyInfo> Composer::quote() const
{
    if (!m_replyingTo) {
        return std::nullopt;
    }
    const MessageItem &target = *m_replyingTo;
    // The user's own copies carry a placeholder sender name; peers must see who wrote the quote.
    const QString sender = target->isMe && m_messages && !m_messages->currentUserName().isEmpty()
                               ? m_messages->currentUserName()
                               : target->senderName;
    return ReplyInfo{
        .msgId = target->id, .senderName = sender, .content = target->content, .fromMe = target->isMe};
}

void Composer::startReply(const MessageItem &message)
{
    m_replyingTo = message;
    m_editingMessage.reset();
    m_editingOriginalText.reset();
    Q_EMIT modeChanged();
    keepInputFocus();
}

void Composer::startEdit(const MessageItem &message)
{
    m_editingMessage = message;
    m_editingOriginalText = message->content;
    m_replyingTo.reset();
    if (m_input) {
        m_input->setPlainText(message->content);
        m_input->moveCursor(QTextCursor::End);
        m_input->setFocus();
    }
    Q_EMIT modeChanged();
}

void Composer::cancelReply()
{
    m_replyingTo.reset();
    Q_EMIT modeChanged();
}

void Composer::cancelEdit()
{
    m_editingMessage.reset();
    m_editingOriginalText.reset();
    emptyInput();
    Q_EMIT modeChanged();
}

void Composer::clearModes()
{
    m_editingMessage.reset();
    m_editingOriginalText.reset();
    m_replyingTo.reset();
    Q_EMIT modeChanged();
}

void Composer::emptyInput()
{
    if (m_input && !m_input->document()->isEmpty()) {
        m_input->clear();
    }
}

void Composer::onInputChanged()
{
    if (!m_input || !m_hooks.sendTyping) {
        return;
    }
    const int length = int(m_input->toPlainText().size());
    // Only the length is compared, so swapping one character for another is ignored. From empty,
    // the first character sends start; each later change of length begins the three-second wait
    // again, and a field cleared by hand sends stop when that wait ends.
    if (length == m_lastInputLength) {
        return;
    }
    m_lastInputLength = length;
    if (length > 0 && !m_isTyping) {
        m_isTyping = true;
        m_hooks.sendTyping(true);
    }
    m_typingTimer->start(kTypingIdle);
}

void Composer::stopTyping()
{
    if (!m_isTyping) {
        return;
    }
    m_isTyping = false;
    m_typingTimer->stop();
    if (m_hooks.sendTyping) {
        m_hooks.sendTyping(false);
    }
}

void Composer::keepInputFocus()
{
    // Queued, so the focus moves after the current handler has returned. The call is dropped if
    // the composer dies first, and the captured QPointer turns null if the field does.
    QMetaObject::invokeMethod(
        this,
        [input = m_input] {
            if (input && input->isVisible() && !input->hasFocus()) {
                input->setFocus();
            }
        },
        Qt::QueuedConnection);
}

} // namespace nimbrel
