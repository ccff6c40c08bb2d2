/*
 * Carries a conversation between three shapes: the server's list entry, the ChatItem row that the
 * list works with, and the record kept in the local store. A server entry becomes a row, a row
 * becomes a record, and a record becomes a row again after a restart. The functions keep no state
 * and take the current time from the caller, so the result depends on the arguments and, for the
 * worded previews, on the user's language. A field has to be copied in both store functions to
 * survive the trip.
 */
#include "features/chat/providers/chat_row_mapping.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/models/chat.h"
#include "core/services/api/models/message.h"
#include "core/utils/json.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// A text field of a notice: none when absent or null; a value of another kind makes the notice
// read as it came.
std::optional<QString> noticeField(const Json &notice, const char *key, bool &ok)
{
    // `ok` is only ever lowered here, so a bad field read earlier is not forgotten when a later
    // one reads well.
    JsonReader reader(notice);
    std::optional<QString> value = reader.optString(key);
    ok = ok && reader.ok();
    return value;
}

} // namespace

// For example, {"type":"red_packet_claimed","claimer_name":"Ann"} gives the claimed-by text with
// Ann in it. Without `claimer_name` the translated word for a user stands in, and with a
// `claimer_name` of 5 the notice is returned exactly as it came.
QString systemNoticePreview(const QString &text)
{
    const std::optional<Json> notice = parseJson(text.toUtf8());
    // An empty text would leave the row without a preview, so the general system label takes its
    // place.
    const QString rawText = text.isEmpty() ? tr(u"ch_preview_system"_s) : text;
    // Text that happens to be valid JSON without being an object, such as 42 or [1], still counts
    // as a plain notice.
    if (!notice || !notice->is_object()) {
        return rawText;
    }
    bool ok = true;
    const std::optional<QString> type = noticeField(*notice, "type", ok);
    if (ok && type == u"red_packet_claimed") {
        const std::optional<QString> name = noticeField(*notice, "claimer_name", ok);
        return ok ? tr(u"ch_red_packet_claimed_by"_s, {{u"name"_s, name.value_or(tr(u"user"_s))}}) : rawText;
    }
    if (ok && type == u"transfer_accepted") {
        const std::optional<QString> name = noticeField(*notice, "receiver_name", ok);
        return ok ? tr(u"ch_transfer_received_by"_s,
                       {{u"name"_s, name.value_or(tr(u"ch_the_other_party"_s))}})
                  : rawText;
    }
    // An object with an unknown type, or with none, ends here as the general label; `ok` is false
    // only when `type` itself was of the wrong kind.
    return ok ? tr(u"ch_preview_system"_s) : rawText;
}

ChatItem chatItemFromUserChat(const wire::UserChat &entry, const std::optional<QString> &myUserId,
                              const QDateTime &now)
{
    ChatItem row;
    row.id = entry.chatId;
    // Only an absent name gets the label; a name sent as an empty string stays empty.
    row.name = entry.name ? *entry.name : tr(u"ch_unknown"_s);
    row.avatar = entry.avatar;
    row.lastMessage = entry.lastMsgText;
    // The list gives a structured notice as it was sent; the row words it as an arriving one.
    if (entry.lastMsgType == wire::WireMessageType::kSystem && entry.lastMsgText &&
        parseJson(entry.lastMsgText->toUtf8()).value_or(Json()).is_object()) {
        // Only a text that parses to an object gets here. A plain or empty notice keeps the text
        // assigned above, so an empty one does not receive the general label on this path.
        row.lastMessage = systemNoticePreview(*entry.lastMsgText);
    }
    if (entry.lastMsgTime) {
        row.lastMessageTime = entry.lastMsgTime->toUTC();
    }
    if (entry.lastMsgType) {
        row.lastMessageType = lastMessageKindFromWire(*entry.lastMsgType);
    }
    row.lastMessageSender = entry.lastMsgSender;
    // Both ids must be known. The check for an empty `myUserId` keeps an entry with an empty
    // sender id from being taken for an own message.
    row.isSentByMe =
        entry.lastMsgSenderId && myUserId && !myUserId->isEmpty() && *entry.lastMsgSenderId == *myUserId;
    row.unreadCount = entry.unreadCount;
    row.isPinned = entry.isPinned;
    row.isMuted = entry.isMuted;
    // A missing type and a code that chatTypeFromCode does not know both give a private
    // conversation, so an entry is never dropped for its type.
    row.type =
        entry.type ? wire::chatTypeFromCode(*entry.type).value_or(ChatType::Private) : ChatType::Private;
    // This is the time of the conversion, not a server value: the same entry converted twice at
    // different times gives rows that differ in this field.
    row.createdAt = now;
    row.peerUserId = entry.targetId;
    row.peerUserUuid = entry.targetUuid;
    row.storedMemberCount = entry.memberCount;
    row.emojiAvatar = entry.emojiAvatar;
    row.nicknameColor = entry.nicknameColor;
    row.isDissolved = entry.status == wire::kChatStatusDissolved;
    return row;
}

storage::ChatModel chatModelFromItem(const ChatItem &row, const QDateTime &now)
{
    // The record starts from the Uninitialized tag and is filled field by field, so a new field of
    // the model needs a line here.
    storage::ChatModel record(Qt::Uninitialized);
    record.id = row.id;
    record.type = row.type;
    record.name = row.name;
    record.avatar = row.avatar;
    record.lastMessage = row.lastMessage;
    // A row without a last message type is written as Text; the record does not tell the two
    // apart.
    record.lastMessageType = storedLastMessageTypeOf(row.lastMessageType.value_or(MessageItemType::Text));
    // The store keeps a red packet or a transfer as text: without a text of its own the row would
    // come back from it as an empty conversation.
    if (row.lastMessage.value_or(QString()).isEmpty() && row.lastMessageType == MessageItemType::RedPacket) {
        // The label is worded in the language in use at this moment and comes back from the store
        // as ordinary text.
        record.lastMessage = tr(u"ch_preview_red_packet"_s);
    } else if (row.lastMessage.value_or(QString()).isEmpty() &&
               row.lastMessageType == MessageItemType::Transfer) {
        record.lastMessage = tr(u"ch_preview_transfer"_s);
    }
    record.lastMessageSender = row.lastMessageSender;
    // A conversation without messages keeps no time: stored as of now, it would come back after a
    // restart as "just now" and sort above the conversations that did receive messages.
    record.lastMessageTime = row.lastMessageTime;
    record.unreadCount = row.unreadCount;
    record.isMuted = row.isMuted;
    record.isPinned = row.isPinned;
    // Nothing in the row feeds the archive flag or the draft, so a record made here always says
    // not archived and without a draft.
    record.isArchived = false;
    record.draft = std::nullopt;
    // A stored count of 0 with no loaded members means that the count is unknown. It is left unset
    // then, and chatItemFromModel turns it back into 0.
    if (row.storedMemberCount > 0 || !row.members.isEmpty()) {
        record.memberCount = row.memberCount();
    }
    record.peerUserId = row.peerUserId;
    record.peerUserUuid = row.peerUserUuid;
    record.lastMessageSentByMe = row.isSentByMe;
    record.nicknameColor = row.nicknameColor;
    record.emojiAvatar = row.emojiAvatar;
    record.isDissolved = row.isDissolved;
    record.createdAt = row.createdAt;
    record.updatedAt = now;
    return record;
}

// The way back from chatModelFromItem. The draft, the archive flag and the update time have no
// place in the row and are not read.
ChatItem chatItemFromModel(const storage::ChatModel &record)
{
    ChatItem row;
    row.id = record.id;
    row.name = record.name;
    row.avatar = record.avatar;
    row.lastMessage = record.lastMessage;
    row.lastMessageTime = record.lastMessageTime;
    row.unreadCount = record.unreadCount;
    row.isPinned = record.isPinned;
    row.isMuted = record.isMuted;
    row.type = record.type;
    row.lastMessageSender = record.lastMessageSender;
    row.lastMessageType = lastMessageKindFromStore(record.lastMessageType);
    // The flag is optional in the record; without it the last message counts as someone else's.
    row.isSentByMe = record.lastMessageSentByMe.value_or(false);
    row.createdAt = record.createdAt;
    row.peerUserId = record.peerUserId;
    row.peerUserUuid = record.peerUserUuid;
    row.storedMemberCount = record.memberCount.value_or(0);
    row.emojiAvatar = record.emojiAvatar;
    row.nicknameColor = record.nicknameColor;
    row.isDissolved = record.isDissolved.value_or(false);
    return row;
}

} // namespace nimbrel
