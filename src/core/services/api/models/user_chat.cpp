/*
 * Reads one conversation row from JSON in a single pass. Wrong types are collected in the reader
 * and judged only by finish at the end, while the ids go round the reader and accept a number or a
 * text alike.
 */
#include "core/services/api/models/user_chat.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

namespace nimbrel::wire {

namespace {
// The server marks "no sender" with the id 0.
const QString kNoSenderId = QStringLiteral("0");
} // namespace

std::optional<UserChat> UserChat::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("chat row"));
    UserChat c;
    c.id = anyText(object, "id");
    c.chatId = anyText(object, "chat_id");
    c.targetId = optAnyText(object, "target_id");
    c.targetUuid = optAnyText(object, "target_uuid");
    c.lastMsgText = r.optString("last_msg_text");
    c.lastMsgTime = r.optTime("last_msg_time");
    c.lastMsgType = r.optInt("last_msg_type");
    c.lastMsgSender = r.optString("last_msg_sender");
    c.lastMsgSenderId = optAnyText(object, "last_msg_sender_id");
    // Compared after the conversion to text, so the number 0 and the text "0" both end up as no
    // sender.
    if (c.lastMsgSenderId == kNoSenderId) {
        c.lastMsgSenderId.reset();
    }
    c.unreadCount = r.integer("unread_count");
    c.isPinned = r.boolean("is_pinned");
    c.isMuted = r.boolean("is_muted");
    c.name = r.optString("name");
    // A relative picture path becomes absolute here, so users of the row need not add the host.
    c.avatar = mediaReference(r.optString("avatar"));
    c.type = r.optInt("type");
    c.memberCount = r.integer("member_count");
    c.status = r.integer("status");
    c.emojiAvatar = r.optString("emoji_avatar");
    c.nicknameColor = r.optString("nickname_color");
    return finish(r, std::move(c), error);
}

} // namespace nimbrel::wire
