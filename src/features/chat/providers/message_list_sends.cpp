// The user's own texts and the changes the user makes to messages: the local copy of a text and its
// reconciliation with the server's message, edits, forwards, reactions, recalls and the wallet
// entries.

#include "features/chat/providers/message_list_provider.h"

#include "core/services/api/chat_service.h"
#include "core/services/offline_message_queue.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "features/chat/providers/message_list_order.h"
#include "features/real_name/providers/real_name_gate.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kMessageListSendsArea = u"Message";
constexpr QStringView kTransferPrefix = u"tf:";
constexpr QStringView kRedPacketPrefix = u"rp:";
constexpr QStringView kLocalTransferPrefix = u"local_tf_";
constexpr QStringView kLocalRedPacketPrefix = u"local_rp_";
// The keys of a wallet record that name it, in the order they are looked at.
constexpr std::array kWalletIdKeys = {"id", "red_packet_id", "transfer_id"};

// Keeps the list rule after an item changed its place in the order (a local copy that got its
// sequence number): sorted only when some neighbours are out of order.
void keepInListOrder(QList<MessageItem> &items)
{
    // Only neighbours are compared, so a list already in order costs one pass and no sort. Equal
    // neighbours do not trigger the sort, and when it does run, its stability keeps equal items in
    // their present order.
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (compareMessages(items[i - 1], items[i]) > 0) {
            std::stable_sort(items.begin(), items.end(), [](const MessageItem &a, const MessageItem &b) {
                return compareMessages(a, b) < 0;
            });
            return;
        }
    }
}

// One text can be listed in three ways: as the local copy under the temporary id, as the server's
// message under its own id, or as a message that carries the temporary id as its client id. The
// callers fold every match into a single item.
bool matchesSend(const MessageItem &item, const QString &tempId, const QString &serverId)
{
    return item->id == tempId || item->id == serverId || item->clientMsgId == tempId;
}

} // namespace

// The sender of a quoted message is never sent: the server knows it by the message id.
wire::ReplyInfo MessageListNotifier::wireReplyOf(const ReplyInfo &reply)
{
    return {reply.msgId, QString(), reply.senderName, reply.content};
}

// The fields common to texts and wallet entries; the callers add the content and override what
// differs. A sequence number of 0 marks a copy the server has not numbered yet, and
// updateLocalMessage replaces both it and the local time with the server's values.
MessageItem::Fields MessageListNotifier::echoFields(const QString &tempId) const
{
    return {.id = tempId,
            .chatId = m_chatId,
            .senderId = m_currentUserId,
            .senderName = kOwnSenderName.toString(),
            .isMe = true,
            .status = MessageStatus::Sending,
            .isRead = false,
            .createdAt = clock().now(),
            .seq = 0};
}

void MessageListNotifier::showEcho(const MessageItem &echo, bool store)
{
    // Worked out against the old list, before the entry is put in front. The list stays settled
    // only if it was settled, the new first item does not belong after the old one, and no copy of
    // the entry is listed already; otherwise it is handed over with an unknown shape.
    const bool stillSettled = m_listSettled &&
                              (state().isEmpty() || compareMessages(echo, state().first()) <= 0) &&
                              !holdsCopyOf(echo);
    setList(QList<MessageItem>{echo} + state(), stillSettled ? ListShape::Settled : ListShape::Unknown);
    if (store) {
        spawn(kMessageListSendsArea, saveMessagesToLocal({echo}));
    }
}

// --- texts ----------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::sendTextMessage(QString text, std::optional<ReplyInfo> replyTo)
{
    // Checked before anything is made, so a text stopped here leaves no local copy and no queue
    // entry.
    if (m_ref.read(realNameGateProvider).guard() || !mounted()) {
        co_return;
    }
    std::optional<wire::ReplyInfo> wireReply;
    if (replyTo) {
        wireReply = wireReplyOf(*replyTo);
    }
    // The queue lives as long as the process; this holder may not outlive the send.
    OfflineMessageQueue *queue = &m_ref.read(offlineMessageQueueProvider);
    // Read once, to choose the path. A connection lost after this line shows up as a failed send,
    // which ends in the same queue.
    const bool online = queue->isOnline();
    // This id ties the steps together: it is the id of the local copy, of the queue entry and of
    // the request, and updateLocalMessage later finds the copy by it.
    const QString tempId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    MessageItem::Fields fields = echoFields(tempId);
    fields.content = text;
    if (replyTo) {
        fields.replyTo = std::make_shared<const ReplyInfo>(*replyTo);
    }
    // Shown before the first suspension, so the text is in the list whether it is then sent,
    // queued or refused.
    showEcho(MessageItem(std::move(fields)));

    // Made now: a failure after sign-out still queues the text under the user who wrote it.
    OfflineMessage queued{.id = tempId,
                          .chatId = m_chatId,
                          .type = OfflineMessageType::Text,
                          .content = text,
                          .ownerId = m_currentUserId,
                          .replyTo = wireReply ? std::optional<Json>(wireReply->toJson()) : std::nullopt};
    // Offline, the text goes straight to the queue and its local copy stays in the sending state;
    // only a send that was tried and failed is marked as failed.
    if (!online) {
        queued.createdAt = clock().now();
        auto queuing = queue->enqueue(std::move(queued));
        co_await queuing;
        log(kMessageListSendsArea, u"Offline, queued text message: "_s + tempId);
        co_return;
    }

    // The notifier can be destroyed while the request runs. The pointer is then null, and
    // mounted() covers a holder that still exists but has been disposed.
    const QPointer<MessageListNotifier> self(this);
    try {
        wire::MessageContent content;
        content.text = text;
        auto sending = m_chatService->sendMessage(m_chatId, tempId, std::move(content),
                                                  wire::WireMessageType::kText, wireReply);
        const ApiResponse<wire::Message> reply = co_await sending;
        // A success without a message gives no server id to reconcile with, so it goes the way of
        // a failure: marked as failed and queued.
        if (reply.isSuccess() && reply.data) {
            // A holder disposed meanwhile (sign-out) writes nothing: the store may be the next
            // account's already.
            if (self && self->mounted()) {
                self->updateLocalMessage(tempId, reply.data->msgId, reply.data->createdAt, reply.data->seq);
            }
            // Returns even when the holder is gone. The server has the text, and going on would
            // queue it a second time.
            co_return;
        }
    } catch (const std::exception &e) {
        // The handler only logs, because C++ does not allow co_await inside a catch block; marking
        // and queueing therefore follow below, for exceptions and refused sends alike.
        log(kMessageListSendsArea, u"Send text error: "_s + QString::fromUtf8(e.what()));
    }
    if (self && self->mounted()) {
        self->updateMessageStatus(tempId);
    }
    // Runs whether or not the holder still exists: from here on only locals of the coroutine are
    // used, none of the notifier's members.
    queued.createdAt = clock().now();
    auto queuing = queue->enqueue(std::move(queued));
    co_await queuing;
}

void MessageListNotifier::updateLocalMessage(const QString &tempId, const QString &serverId,
                                             const QDateTime &serverTime, qint64 serverSeq)
{
    // The list is rebuilt in one pass that folds the copies of the sent text into one and
    // redirects the quotes of it. With temporary id t1 and server id s9, a local copy t1 and a
    // pushed message s9 become one item with id s9 and client id t1.
    QList<MessageItem> next;
    next.reserve(state().size());
    std::optional<MessageItem> replacement;
    QList<MessageItem> repointed;
    for (const MessageItem &item : state()) {
        if (matchesSend(item, tempId, serverId)) {
            // The first match supplies every field not named here, such as the content; further
            // matches are dropped by the continue below.
            if (!replacement) {
                replacement = item.copyWith({.id = serverId,
                                             .clientMsgId = tempId,
                                             .status = MessageStatus::Sent,
                                             .createdAt = serverTime,
                                             .seq = serverSeq});
                next.append(*replacement);
            }
            continue;
        }
        // A reply written before the server answered quotes the temporary id, which no listed item
        // has after this pass. The quote is shared and const, so a new one is built instead of
        // changing the old one in place.
        if (item->replyTo && item->replyTo->msgId == tempId) {
            const ReplyInfo quote{serverId, item->replyTo->senderName, item->replyTo->content,
                                  item->replyTo->fromMe};
            repointed.append(item.copyWith({.replyTo = std::make_shared<const ReplyInfo>(quote)}));
            next.append(repointed.last());
            continue;
        }
        next.append(item);
    }
    // The server's time and sequence number can move the item, so order is restored before the
    // shape is judged.
    keepInListOrder(next);
    // Has to be taken before the list is moved into setList.
    const ListShape shape = isSettledList(next) ? ListShape::Settled : ListShape::Unknown;
    setList(std::move(next), shape);
    if (replacement) {
        // The replacement already has the server's id, so the temporary id is passed along to name
        // the record it was stored under. When nothing matched, nothing is written.
        spawn(kMessageListSendsArea, persistMessageUpdate(tempId, *replacement));
    }
    // Otherwise the stored replies would still quote the temporary id after a reload.
    if (!repointed.isEmpty()) {
        spawn(kMessageListSendsArea, saveMessagesToLocal(repointed));
    }
}

// Folds the copies of a sent message like updateLocalMessage, but leaves the other fields, such as
// the status, to the caller's function. That function is called at most once, on the first match.
void MessageListNotifier::reconcileSentMessage(const QString &tempId, const QString &serverId,
                                               const std::function<MessageItem(const MessageItem &)> &update)
{
    QList<MessageItem> next;
    next.reserve(state().size());
    std::optional<MessageItem> replacement;
    for (const MessageItem &item : state()) {
        if (!matchesSend(item, tempId, serverId)) {
            next.append(item);
            continue;
        }
        if (!replacement) {
            // The ids are set after the caller's update, so whatever it does to them, the item
            // ends up under the server's id with the temporary id as its client id.
            replacement = update(item).copyWith({.id = serverId, .clientMsgId = tempId});
            next.append(*replacement);
        }
    }
    keepInListOrder(next);
    const ListShape shape = isSettledList(next) ? ListShape::Settled : ListShape::Unknown;
    setList(std::move(next), shape);
    if (replacement) {
        spawn(kMessageListSendsArea, persistMessageUpdate(tempId, *replacement));
    }
}

// Sets one state only, failed, whatever the item's state was before.
void MessageListNotifier::updateMessageStatus(const QString &id)
{
    if (!mounted()) {
        return;
    }
    const QList<MessageItem> failed =
        changeItems(id, [](const MessageItem &item) -> std::optional<MessageItem> {
            return item.copyWith({.status = MessageStatus::Failed});
        });
    // The changed items are stored too, so the failed mark is not limited to the list in memory.
    // An id that is not listed writes nothing.
    if (!failed.isEmpty()) {
        spawn(kMessageListSendsArea, saveMessagesToLocal(failed));
    }
}

// --- changes to messages --------------------------------------------------------------------------

QCoro::Task<bool> MessageListNotifier::editMessage(QString msgId, QString newText)
{
    // The server is asked first and the list changes only after it agrees, so a refused edit needs
    // no undoing. The result tells of the server's answer: it is true even when the holder has
    // gone and no item was changed.
    const QPointer<MessageListNotifier> self(this);
    auto editing = m_chatService->editMessage(m_chatId, msgId, newText);
    const ApiResponse<Json> reply = co_await editing;
    if (!reply.isSuccess()) {
        co_return false;
    }
    if (self && self->mounted()) {
        // The text is captured by reference, which holds because the parameter is taken by value
        // and lives in the coroutine's frame across the suspension.
        self->changeItems(msgId, [&newText](const MessageItem &item) -> std::optional<MessageItem> {
            return item.copyWith({.content = newText, .editedAt = clock().now(), .isEdited = true});
        });
    }
    co_return true;
}

// The result reads the other way round from the methods returning bool: no value means success, a
// string means failure, and that string is empty when the server gave no message.
QCoro::Task<std::optional<QString>> MessageListNotifier::forwardMessage(QString msgId, QString targetChatId)
{
    auto forwarding = m_chatService->forwardMessage(m_chatId, msgId, targetChatId);
    const ApiResponse<wire::Message> reply = co_await forwarding;
    if (reply.isSuccess()) {
        co_return std::nullopt;
    }
    co_return reply.message.value_or(QString());
}

// The name is not sent to the server; it only labels the reaction added to the local list once the
// server has accepted it.
QCoro::Task<bool> MessageListNotifier::addReaction(QString msgId, QString emoji, QString userName)
{
    const QPointer<MessageListNotifier> self(this);
    auto adding = m_chatService->addReaction(m_chatId, msgId, emoji);
    const ApiResponse<Json> reply = co_await adding;
    if (!reply.isSuccess()) {
        co_return false;
    }
    if (self) {
        // The user id is read through the guarded pointer, since after the suspension the notifier
        // may no longer exist.
        self->addLocalReaction(msgId, emoji, self->m_currentUserId, userName);
    }
    co_return true;
}

QCoro::Task<bool> MessageListNotifier::removeReaction(QString msgId, QString emoji)
{
    const QPointer<MessageListNotifier> self(this);
    auto removing = m_chatService->removeReaction(m_chatId, msgId, emoji);
    const ApiResponse<Json> reply = co_await removing;
    if (!reply.isSuccess()) {
        co_return false;
    }
    if (self) {
        // The user's own id is passed with the emoji, so the removal is aimed at this user's
        // reaction and not at those of others.
        self->removeLocalReaction(msgId, emoji, self->m_currentUserId);
    }
    co_return true;
}

QCoro::Task<bool> MessageListNotifier::revokeMessage(QString msgId)
{
    const QPointer<MessageListNotifier> self(this);
    auto revoking = m_chatService->revokeMessage(m_chatId, msgId);
    const ApiResponse<Json> reply = co_await revoking;
    if (!reply.isSuccess()) {
        co_return false;
    }
    // The item is marked only after the server has accepted the recall; a refusal leaves it as it
    // was.
    if (self) {
        self->markMessageAsRevoked(msgId);
    }
    co_return true;
}

// --- wallet entries -------------------------------------------------------------------------------

std::optional<QString> MessageListNotifier::walletMessageKey(const QString &json, QStringView prefix)
{
    // A cheap test that spares parsing. Text with a space before the brace gives no key either.
    if (json.isEmpty() || !json.startsWith(u'{')) {
        return std::nullopt;
    }
    const std::optional<Json> record = parseJson(json.toUtf8());
    if (!record || !record->is_object()) {
        return std::nullopt;
    }
    // The first key with a value that is not null decides. For example,
    // {"id":null,"transfer_id":42} with the prefix "tf:" gives "tf:42".
    for (const char *key : kWalletIdKeys) {
        const auto it = record->find(key);
        if (it == record->end() || it->is_null()) {
            continue;
        }
        // A string is read as its value because dump() would keep the quotation marks; a number is
        // dumped to its digits.
        const QString id = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                           : QString::fromStdString(it->dump());
        // An empty string ends the search without a key: the remaining names are not tried.
        if (id.isEmpty()) {
            return std::nullopt;
        }
        return prefix.toString() + id;
    }
    return std::nullopt;
}

void MessageListNotifier::addWalletEntry(MessageItemType type, QStringView prefix, QStringView localPrefix,
                                         std::optional<QString> avatar, QString name, QString json)
{
    if (!mounted()) {
        return;
    }
    // Without an id in the record the key is made from the local prefix and the current time in
    // milliseconds, such as "local_tf_1700000000000".
    const QString key =
        walletMessageKey(json, prefix).value_or(localPrefix.toString() + QString::number(clock().nowMs()));
    MessageItem::Fields fields = echoFields(key);
    fields.clientMsgId = key;
    fields.senderName = std::move(name);
    fields.senderAvatar = std::move(avatar);
    fields.type = type;
    fields.content = std::move(json);
    // No message is sent from here, so no later answer would settle a sending state, and a record
    // stored as sending reads back as failed.
    fields.status = MessageStatus::Sent;
    fields.isRead = true;
    const MessageItem entry(std::move(fields));
    // The server stores the record's message under the same key and pushes it to the sender too; when
    // that copy came first, it already is the card.
    const bool confirmed = std::any_of(state().cbegin(), state().cend(), [&entry](const MessageItem &listed) {
        // Only a confirmed item under the same key keeps the entry out; an unconfirmed one does
        // not.
        return listed.isConfirmed() && listed.sharesKeyWith(entry);
    });
    if (!confirmed) {
        showEcho(entry);
    }
}

// Takes the avatar and name before the JSON, while addRedPacketMessage takes the JSON first. Two
// of the three are strings, so swapped arguments can still compile.
void MessageListNotifier::addTransferMessage(std::optional<QString> avatar, QString name, QString json)
{
    addWalletEntry(MessageItemType::Transfer, kTransferPrefix, kLocalTransferPrefix, std::move(avatar),
                   std::move(name), std::move(json));
}

// Differs from a transfer only in the type and the two prefixes; the prefixes must stay among
// those the store mapping recognises, or an entry stored as text would read back as text.
void MessageListNotifier::addRedPacketMessage(QString json, std::optional<QString> avatar, QString name)
{
    addWalletEntry(MessageItemType::RedPacket, kRedPacketPrefix, kLocalRedPacketPrefix, std::move(avatar),
                   std::move(name), std::move(json));
}

} // namespace nimbrel
