// The server events a message list follows while it lives: arrivals, recalls, read reports,
// reactions, edits and the re-synchronisation after every reconnection.

#include "features/chat/providers/message_list_provider.h"

#include "core/services/api/chat_service.h"
#include "core/services/api/websocket_service.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "features/chat/providers/message_list_order.h"
#include "features/chat/providers/wallet_bubble_refresh_notifier.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kMessageListEventsArea = u"Message";

// The events, each with the tag that names its handler among this holder's registrations. "read" and
// "read_receipt" share one handler.
struct EventBinding {
    QStringView event;
    QStringView tag;
};
// registerHandlers and unregisterHandlers both walk this table, so a row added here is also
// removed again. A row with a new tag needs its own branch in registerHandlers, since a tag not
// matched there ends in the last branch and runs onReconnected.
constexpr std::array kEvents = {
    EventBinding{u"new_message", u"new_message"}, EventBinding{u"message_revoked", u"message_revoked"},
    EventBinding{u"read", u"read_receipt"},       EventBinding{u"read_receipt", u"read_receipt"},
    EventBinding{u"reaction", u"reaction"},       EventBinding{u"message_edited", u"message_edited"},
    EventBinding{u"reconnected", u"reconnected"},
};

// Notices of the server that a red packet or transfer changed hands or expired.
constexpr std::array kWalletNoticeTexts = {u"领取了红包", u"已收款",     u"已退还",
                                           u"已拒绝",     u"红包已过期", u"转账已过期"};

// A text field of a frame: none when absent or null; a value of another kind fails the handler
// (the registry logs it).
std::optional<QString> messageListEventsTextField(const Json &frame, const char *key)
{
    // The caller can't tell an absent key from a null one. An empty text is returned as a present,
    // empty value.
    const auto it = frame.find(key);
    if (it == frame.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not a text");
    }
    return QString::fromStdString(it->get<std::string>());
}

// Tests presence without looking at the kind of value, for "msg_seq", which may come as a number
// or as text and is sorted out by seqField.
bool hasField(const Json &frame, const char *key)
{
    const auto it = frame.find(key);
    return it != frame.end() && !it->is_null();
}

// "msg_seq" as a number: an integer as it is, a text of digits read as one, anything else 0.
qint64 seqField(const Json &value)
{
    // 42 gives 42, and the text " 42 " gives 42 after trimming. "4x" and the fraction 42.0 give 0,
    // which markMessagesAsRead ignores.
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// Accepts plain text as well as a JSON object. An object can qualify by its "type" alone,
// otherwise the text picked from it must contain one of the notice phrases.
bool isWalletNotice(const QString &content)
{
    QString text = content;
    std::optional<QString> noticeType;
    // Content that begins with a brace but is not a readable JSON object is still searched as
    // plain text.
    if (content.startsWith(u'{')) {
        if (const std::optional<Json> json = parseJson(content.toUtf8()); json && json->is_object()) {
            const auto textOf = [&json](const char *key) -> std::optional<QString> {
                const auto it = json->find(key);
                if (it == json->end() || it->is_null()) {
                    return std::nullopt;
                }
                // A value that is not a text is searched in its serialised form, so a phrase
                // nested in an object or array can still be found.
                return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                       : QString::fromStdString(it->dump());
            };
            // "text" wins over "content". With neither present the whole raw JSON is searched.
            text = textOf("text").value_or(textOf("content").value_or(content));
            if (const auto type = json->find("type"); type != json->end() && type->is_string()) {
                noticeType = QString::fromStdString(type->get<std::string>());
            }
        }
    }
    // The prefix is enough: a type such as "transfer_x" counts whatever the text says.
    if (noticeType && (noticeType->startsWith(u"red_packet") || noticeType->startsWith(u"transfer"))) {
        return true;
    }
    return std::any_of(kWalletNoticeTexts.begin(), kWalletNoticeTexts.end(),
                       [&text](const char16_t *notice) { return text.contains(QStringView(notice)); });
}

} // namespace

// Each handler captures the plain `this`, so unregisterHandlers has to run before the notifier is
// destroyed. The mounted() checks inside the handlers can't help once the object is gone.
void MessageListNotifier::registerHandlers()
{
    if (!m_webSocket) {
        return;
    }
    WSHandlerRegistry &registry = m_webSocket->registry();
    for (const EventBinding &binding : kEvents) {
        const QString tag = binding.tag.toString();
        WSHandler handler;
        if (tag == u"new_message") {
            handler = [this](const Json &frame) { onNewMessage(frame); };
        } else if (tag == u"message_revoked") {
            handler = [this](const Json &frame) { onMessageRevoked(frame); };
        } else if (tag == u"read_receipt") {
            handler = [this](const Json &frame) { onReadReceipt(frame); };
        } else if (tag == u"reaction") {
            handler = [this](const Json &frame) { onReaction(frame); };
        } else if (tag == u"message_edited") {
            handler = [this](const Json &frame) { onMessageEdited(frame); };
        } else {
            handler = [this](const Json &) { onReconnected(); };
        }
        // The key must be built from the same holder and tag as in unregisterHandlers, or the
        // removal would not find this registration.
        registry.registerHandler(binding.event.toString(), std::move(handler), WSHandlerKey{this, tag});
    }
}

void MessageListNotifier::unregisterHandlers()
{
    if (!m_webSocket) {
        return;
    }
    WSHandlerRegistry &registry = m_webSocket->registry();
    for (const EventBinding &binding : kEvents) {
        registry.removeSpecificHandler(binding.event.toString(), WSHandlerKey{this, binding.tag.toString()});
    }
}

// --- handlers -----------------------------------------------------------------------------------

void MessageListNotifier::onNewMessage(const Json &frame)
{
    if (!mounted()) {
        return;
    }
    const auto it = frame.find("message");
    if (it == frame.end() || it->is_null()) {
        return;
    }
    QString error;
    // The message is parsed before its chat can be compared, so an unreadable message of another
    // chat also throws here.
    const std::optional<wire::Message> message = wire::Message::fromJson(*it, &error);
    if (!message) {
        throw std::invalid_argument("unreadable \"message\": " + error.toStdString());
    }
    if (message->chatId != m_chatId) {
        return;
    }
    const MessageItem item = MessageItem::fromApiMessage(*message, m_currentUserId);
    // The number only rises: after 120, a late 118 leaves it at 120. deltaSyncAfterReconnect
    // starts from it, so lowering it would ask for messages already received.
    m_streamSeq = std::max(m_streamSeq, item->seq);
    // Has to be collected before addNewMessage, because the merge can replace the local copy and
    // its temporary id would then no longer be in the list.
    const ConfirmedCopies confirmedCopies = unconfirmedCopiesOf({item});
    spawn(kMessageListEventsArea, saveMessagesToLocal({item}));
    addNewMessage(item);
    // Runs after the merge, since it looks up the merged rows in the new state and not the bare
    // item of the frame.
    persistConfirmedCopies(confirmedCopies);
    if (message->type == wire::WireMessageType::kSystem) {
        checkAndRefreshWalletBubbles(*message);
    }
}

void MessageListNotifier::onMessageRevoked(const Json &frame)
{
    if (!mounted()) {
        return;
    }
    const std::optional<QString> msgId = messageListEventsTextField(frame, "msg_id");
    const std::optional<QString> chatId = messageListEventsTextField(frame, "chat_id");
    // A frame without "chat_id" is dropped too: an empty optional is unequal to any chat id.
    if (msgId && chatId == m_chatId) {
        markMessageAsRevoked(*msgId);
    }
}

void MessageListNotifier::onReadReceipt(const Json &frame)
{
    if (!mounted()) {
        return;
    }
    const std::optional<QString> chatId = messageListEventsTextField(frame, "chat_id");
    // A missing "user_id" does not stop the report, as an empty optional never equals the current
    // user's id.
    const std::optional<QString> userId = messageListEventsTextField(frame, "user_id");
    // The user's own account reading elsewhere says nothing about the peer.
    if (userId == m_currentUserId || chatId != m_chatId || !hasField(frame, "msg_seq")) {
        return;
    }
    // Indexing a const JSON object requires the key to exist, which the hasField check above has
    // ensured.
    markMessagesAsRead(seqField(frame["msg_seq"]));
}

void MessageListNotifier::onReaction(const Json &frame)
{
    if (mounted() && messageListEventsTextField(frame, "chat_id") == m_chatId) {
        handleReactionEvent(frame);
    }
}

void MessageListNotifier::onMessageEdited(const Json &frame)
{
    if (mounted() && messageListEventsTextField(frame, "chat_id") == m_chatId) {
        handleMessageEdited(frame);
    }
}

void MessageListNotifier::onReconnected()
{
    // A list that was never loaded has nothing to catch up on: the screen that shows it loads it.
    if (!mounted() || m_loadGeneration == 0) {
        return;
    }
    log(kMessageListEventsArea, u"Reconnected, starting delta sync for chat "_s + m_chatId);
    spawn(kMessageListEventsArea, deltaSyncAfterReconnect());
}

// --- effects ------------------------------------------------------------------------------------

MessageListNotifier::ConfirmedCopies
MessageListNotifier::unconfirmedCopiesOf(const QList<MessageItem> &arrived) const
{
    // Pairs the temporary id of each local copy with the arrived item that confirms it. A listed
    // copy "tmp1" with seq 0 and an arrival "m9" with client id "tmp1" and seq 7 give the pair
    // ("tmp1", m9).
    ConfirmedCopies copies;
    for (const MessageItem &item : arrived) {
        // An arrival without a server number confirms nothing.
        if (!item.isConfirmed()) {
            continue;
        }
        for (const MessageItem &listed : state()) {
            // A copy that already has the arrival's id is left out, because its id does not change
            // with the merge.
            if (!listed.isConfirmed() && listed->id != item->id && listed.sharesKeyWith(item)) {
                copies.append({listed->id, item});
            }
        }
    }
    return copies;
}

void MessageListNotifier::persistConfirmedCopies(const ConfirmedCopies &copies)
{
    for (const auto &[copyId, item] : copies) {
        // Searches by shared key and not by the temporary id, which the merged row may no longer
        // carry as its id.
        const auto merged =
            std::find_if(state().cbegin(), state().cend(),
                         [&item](const MessageItem &listed) { return listed.sharesKeyWith(item); });
        if (merged != state().cend()) {
            // The first argument is the id the row had before the merge, which may differ from the
            // merged row's own id.
            spawn(kMessageListEventsArea, persistMessageUpdate(copyId, *merged));
        }
    }
}

void MessageListNotifier::addNewMessage(const MessageItem &item)
{
    // The remembered flag spares the check of the whole list. When it is not set, isSettledList
    // decides from the list itself.
    if (m_listSettled || isSettledList(state())) {
        // A settled list without a copy of it: the merge only places it.
        if (std::optional<QList<MessageItem>> placed = insertIntoSettledIfNew(state(), item)) {
            // The list stays settled after a plain insertion, and saying so lets the next arrival
            // take this short path as well.
            setList(std::move(*placed), ListShape::Settled);
            if (m_isActive) {
                reportRead(item->seq);
            }
            return;
        }
    }
    // Must be read before setList, after which the list holds the item itself and every arrival
    // would look known.
    const bool known = holdsCopyOf(item);
    setList(reconcileMessages(QList<MessageItem>{item} + state()));
    // A repeated frame or the confirmation of a listed local copy is not reported as read again.
    if (m_isActive && !known) {
        reportRead(item->seq);
    }
}

void MessageListNotifier::markMessageAsRevoked(const QString &msgId)
{
    if (!mounted()) {
        return;
    }
    // The function given to changeItems returns the new item, or none to leave the old one in
    // place. The reaction and edit handlers below use the same contract.
    const QList<MessageItem> changed =
        changeItems(msgId, [](const MessageItem &item) -> std::optional<MessageItem> {
            // A repeated recall changes nothing and therefore starts no write.
            if (item->isDeleted) {
                return std::nullopt;
            }
            return item.copyWith({.isDeleted = true});
        });
    for (const MessageItem &item : changed) {
        spawn(kMessageListEventsArea, persistMessageUpdate(item->id, item));
    }
}

void MessageListNotifier::markMessagesAsRead(qint64 upToSeq)
{
    // Covers the 0 that seqField gives for an unreadable number.
    if (upToSeq <= 0) {
        return;
    }
    // The lower bound keeps unconfirmed local copies out, whose seq is below every report. With
    // upToSeq 10, own messages 8 and 10 match, while 11 and a sending copy with seq 0 do not.
    const auto reportedByPeer = [upToSeq](const MessageItem &item) {
        return item->isMe && item->seq >= 1 && item->seq <= upToSeq;
    };
    // Works on a copy, so the published list stays untouched and the copy is simply dropped when
    // nothing changes.
    QList<MessageItem> next = state();
    bool changed = false;
    QList<MessageItem> own;
    for (MessageItem &item : next) {
        if (!reportedByPeer(item)) {
            continue;
        }
        if (item->status != MessageStatus::Read) {
            item = item.copyWith({.status = MessageStatus::Read, .isRead = true});
            changed = true;
        }
        // Messages that were already read are collected too, so one new change saves every own
        // message the report covers.
        own.append(item);
    }
    if (!changed) {
        return;
    }
    // Only status and read flag change, not ids, numbers or positions, so the list keeps the shape
    // it had.
    setList(std::move(next), currentShape());
    spawn(kMessageListEventsArea, saveMessagesToLocal(std::move(own)));
}

void MessageListNotifier::handleReactionEvent(const Json &frame)
{
    if (!mounted()) {
        return;
    }
    const std::optional<QString> msgId = messageListEventsTextField(frame, "msg_id");
    const std::optional<QString> userId = messageListEventsTextField(frame, "user_id");
    const std::optional<QString> emoji = messageListEventsTextField(frame, "emoji");
    const std::optional<QString> action = messageListEventsTextField(frame, "action");
    if (!msgId || !userId || !emoji || !action) {
        return;
    }
    // Any other action is ignored. "user_name" is read only for an addition, so a wrong kind of
    // value there can't fail a removal.
    if (*action == u"add") {
        addLocalReaction(*msgId, *emoji, *userId,
                         messageListEventsTextField(frame, "user_name").value_or(QString()));
    } else if (*action == u"remove") {
        removeLocalReaction(*msgId, *emoji, *userId);
    }
}

void MessageListNotifier::addLocalReaction(const QString &msgId, const QString &emoji, const QString &userId,
                                           const QString &userName)
{
    if (!mounted()) {
        return;
    }
    changeItems(msgId, [&](const MessageItem &item) -> std::optional<MessageItem> {
        const MessageItem::Reactions &reactions = item.reactionList();
        // One user can hold several different emojis on a message but each just once, so a
        // repeated addition leaves the item as it is and its row is not rebuilt.
        const bool present = std::any_of(reactions.cbegin(), reactions.cend(), [&](const MessageReaction &r) {
            return r.userId == userId && r.emoji == emoji;
        });
        if (present) {
            return std::nullopt;
        }
        // The stored list is shared and constant, so the addition goes into a copy. Its time is
        // the local clock's, not one from the frame.
        MessageItem::Reactions added = reactions;
        added.append({emoji, userId, userName, clock().now()});
        return item.copyWith({.reactions = std::make_shared<const MessageItem::Reactions>(std::move(added))});
    });
}

void MessageListNotifier::removeLocalReaction(const QString &msgId, const QString &emoji,
                                              const QString &userId)
{
    if (!mounted()) {
        return;
    }
    changeItems(msgId, [&](const MessageItem &item) -> std::optional<MessageItem> {
        MessageItem::Reactions kept = item.reactionList();
        // removeIf returns how many entries it took out. On zero the old item stays, since a new
        // list would make it compare as different even with the same reactions.
        if (kept.removeIf([&](const MessageReaction &r) { return r.userId == userId && r.emoji == emoji; }) ==
            0) {
            return std::nullopt;
        }
        // copyWith cannot clear a field: an emptied list is a new, empty one.
        return item.copyWith({.reactions = std::make_shared<const MessageItem::Reactions>(std::move(kept))});
    });
}

// Relies on onMessageEdited having checked mounted() and the chat.
void MessageListNotifier::handleMessageEdited(const Json &frame)
{
    const std::optional<QString> msgId = messageListEventsTextField(frame, "msg_id");
    const std::optional<QString> content = messageListEventsTextField(frame, "new_content");
    if (!msgId || !content) {
        return;
    }
    // An empty new text is applied like any other, and editedAt is the moment the event was
    // handled here.
    changeItems(*msgId, [&content](const MessageItem &item) -> std::optional<MessageItem> {
        return item.copyWith({.content = *content, .editedAt = clock().now(), .isEdited = true});
    });
}

QCoro::Task<> MessageListNotifier::deltaSyncAfterReconnect()
{
    if (!mounted()) {
        co_return;
    }
    if (m_isDeltaSyncing) {
        // The connection went down again while this catch-up runs: what that gap held comes with
        // one more pass once this one has ended. That pass starts where the stream stood now, as
        // the link came back: the frames of the new connection soon raise the number past the
        // messages of the gap, which no frame brought.
        if (!m_deltaSyncAgainFrom) {
            // Only the first request is kept, as it has the lowest start. If the link returns at
            // 100 and again at 130 during one pass, the next pass must still begin from 100.
            m_deltaSyncAgainFrom = m_streamSeq;
        }
        co_return;
    }
    // The notifier can be destroyed while a pass is awaited, so after each co_await this pointer
    // is tested before any member is touched.
    const QPointer<MessageListNotifier> self(this);
    m_isDeltaSyncing = true;
    // Resets the flag on every way out, exceptions included. If it stayed set, later reconnections
    // would only queue a request that no pass picks up.
    const auto done = qScopeGuard([self] {
        if (self) {
            self->m_isDeltaSyncing = false;
            self->m_deltaSyncAgainFrom.reset();
        }
    });
    qint64 from = m_streamSeq;
    for (;;) {
        auto pass = deltaSyncPass(from);
        const std::optional<qint64> covered = co_await pass;
        if (!self || !self->mounted() || !self->m_deltaSyncAgainFrom) {
            co_return;
        }
        // Taking the request also clears it, so that a reconnection during the next pass can
        // record its own start.
        const qint64 again = *std::exchange(self->m_deltaSyncAgainFrom, std::nullopt);
        // What the pass brought needs no asking again; a pass that could not tell leaves
        // everything after its own start to the next one.
        if (covered) {
            // With a request from 100, a pass that covered up to 140 continues from 140, and one
            // that covered only up to 95 continues from 100. Without a covered number, `from`
            // keeps its old value.
            from = std::max(again, *covered);
        }
    }
}

// Returns the highest number up to which the list has caught up, or none when the pass can't tell:
// after a failure, an unmount or a full load.
QCoro::Task<std::optional<qint64>> MessageListNotifier::deltaSyncPass(qint64 lastSeq)
{
    const QPointer<MessageListNotifier> self(this);
    try {
        if (lastSeq <= 0) {
            log(kMessageListEventsArea, u"Delta sync: no seq yet, fallback to full load"_s);
            auto load = loadMessages();
            co_await load;
            co_return std::nullopt;
        }
        log(kMessageListEventsArea, u"Delta sync: chatId=%1, lastSeq=%2"_s.arg(m_chatId).arg(lastSeq));
        auto sync = m_chatService->syncMessages(m_chatId, lastSeq);
        const ApiResponse<QList<wire::Message>> reply = co_await sync;
        // The pointer is tested first, because mounted() is itself a call on the notifier.
        if (!self || !mounted() || !reply.isSuccess()) {
            co_return std::nullopt;
        }
        // An empty reply still counts as an answer: nothing exists after lastSeq, so that number
        // is covered.
        qint64 covered = lastSeq;
        if (!reply.data || reply.data->isEmpty()) {
            co_return covered;
        }
        // Counted over the raw reply, before itemsOf is given the deleted ids, so that a message
        // left out of the list is not requested again.
        for (const wire::Message &message : std::as_const(*reply.data)) {
            covered = std::max(covered, message.seq);
        }
        noteStreamed(*reply.data);
        const QList<MessageItem> synced = itemsOf(*reply.data, deletedMessageIds());
        if (synced.isEmpty()) {
            co_return covered;
        }
        log(kMessageListEventsArea, u"Delta sync: got %1 new messages"_s.arg(synced.size()));
        // Newness has to be judged against the list before the merge below. Messages already held
        // are merged again but neither saved nor reported.
        QList<MessageItem> fresh;
        for (const MessageItem &item : std::as_const(synced)) {
            if (!holdsCopyOf(item)) {
                fresh.append(item);
            }
        }
        // Taken before setList for the same reason as in onNewMessage: the temporary ids may be
        // gone afterwards.
        const ConfirmedCopies confirmedCopies = unconfirmedCopiesOf(synced);
        setList(reconcileMessages(synced + state()));
        persistConfirmedCopies(confirmedCopies);
        if (!fresh.isEmpty()) {
            spawn(kMessageListEventsArea, saveMessagesToLocal(fresh));
            if (m_isActive) {
                // One report with the highest number stands for the whole batch: for 7, 9 and 8 it
                // is sent once with 9.
                qint64 newest = 0;
                for (const MessageItem &item : std::as_const(fresh)) {
                    newest = std::max(newest, item->seq);
                }
                reportRead(newest);
            }
        }
        co_return covered;
    } catch (const std::exception &e) {
        // A failure ends as none instead of leaving the coroutine, so the caller's loop can still
        // run a requested further pass.
        log(kMessageListEventsArea, u"Delta sync error: "_s + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

void MessageListNotifier::checkAndRefreshWalletBubbles(const wire::Message &message)
{
    // Errors are caught here so that a failed refresh does not make onNewMessage fail, which has
    // already added the message by this point.
    try {
        if (!isWalletNotice(message.content.text.value_or(QString()))) {
            return;
        }
        log(kMessageListEventsArea, u"Wallet status change detected, refreshing bubbles"_s);
        m_ref.read(walletBubbleRefreshProvider).notifyListeners();
    } catch (const std::exception &e) {
        log(kMessageListEventsArea, u"_checkAndRefreshWalletBubbles error: "_s + QString::fromUtf8(e.what()));
    }
}

} // namespace nimbrel
