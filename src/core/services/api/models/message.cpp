/*
 * Reads a received message with its quoted reply and reactions, and writes the quoted reply back
 * to JSON. Message::fromJson hands the nested parts to their own types through the same reader it
 * uses for the plain fields, and finish makes the result from that reader at the end. Missing
 * parts are treated by kind: content and reactions become empty values, while the reply stays
 * unset.
 */
#include "core/services/api/models/message.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

namespace nimbrel::wire {

std::optional<ReplyInfo> ReplyInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("reply_to"));
    ReplyInfo reply;
    reply.msgId = r.string("msg_id");
    reply.senderId = r.string("sender_id");
    reply.senderName = r.string("sender_name");
    reply.content = r.string("content");
    return finish(r, std::move(reply), error);
}

// The keys must stay the same as those fromJson reads, or a stored reply would lose fields when
// read back.
Json ReplyInfo::toJson() const
{
    Json j = Json::object();
    j["msg_id"] = msgId;
    j["sender_id"] = senderId;
    j["sender_name"] = senderName;
    j["content"] = content;
    return j;
}

std::optional<ReactionInfo> ReactionInfo::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("reaction"));
    ReactionInfo reaction;
    reaction.emoji = r.string("emoji");
    reaction.userId = r.string("user_id");
    reaction.userName = r.string("user_name");
    reaction.createdAt = timeOrNow(r, "created_at");
    return finish(r, std::move(reaction), error);
}

std::optional<Message> Message::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("message"));
    Message m;
    m.id = anyText(object, "id");
    m.msgId = r.string("msg_id");
    m.clientMsgId = r.string("client_msg_id");
    m.chatId = r.string("chat_id");
    m.seq = r.integer("seq");
    m.senderId = r.string("sender_id");
    m.senderName = r.string("sender_name");
    m.senderAvatar = mediaReference(r.optString("sender_avatar"));
    m.senderNicknameColor = r.optString("sender_nickname_color");
    m.senderEmojiAvatar = r.optString("sender_emoji_avatar");
    m.type = r.integer("type", WireMessageType::kText);
    m.content = nested<MessageContent>(r, "content").value_or(MessageContent{});
    // Kept optional, so a message that quotes nothing differs from one whose quote has only empty
    // fields.
    m.replyTo = nested<ReplyInfo>(r, "reply_to");
    m.reactions = nestedList<ReactionInfo>(r, "reactions").value_or(QList<ReactionInfo>{});
    m.status = r.integer("status", WireMessageStatus::kSent);
    m.isRevoked = r.boolean("is_revoked");
    m.isEdited = r.boolean("is_edited");
    m.createdAt = timeOrNow(r, "created_at");
    // No time is substituted here, unlike createdAt. The value is read independently of isEdited,
    // so neither implies the other.
    m.editedAt = r.optTime("edited_at");
    return finish(r, std::move(m), error);
}

} // namespace nimbrel::wire
