/*
 * Turns the server's JSON for one conversation into a Chat, and maps conversation kinds to their
 * wire codes and back. Chat::fromJson passes a single JsonReader over the object; the reader
 * remembers a failed read, and finish makes the return value from that state, the record and the
 * error slot. The kind is checked on top of that, because a well-formed integer can still name no
 * kind.
 */
#include "core/services/api/models/chat.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

namespace nimbrel::wire {

qint64 chatTypeCode(ChatType type)
{
    switch (type) {
    case ChatType::Private:
        return 1;
    case ChatType::Group:
        return 2;
    case ChatType::Channel:
        return 3;
    }
    // Reached only by a value that matches no enumerator above, such as one cast from an integer;
    // it is coded as private.
    return 1;
}

std::optional<ChatType> chatTypeFromCode(qint64 code)
{
    switch (code) {
    case 1:
        return ChatType::Private;
    case 2:
        return ChatType::Group;
    case 3:
        return ChatType::Channel;
    default:
        return std::nullopt;
    }
}

std::optional<Chat> Chat::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, QStringLiteral("chat"));
    Chat c;
    c.id = anyText(object, "id");
    c.uuid = r.string("uuid");
    const qint64 typeCode = r.integer("type", chatTypeCode(ChatType::Private));
    // A code such as 7 passes the integer read but has no ChatType, so the read is failed here.
    // The ok() test leaves an earlier failure as the one reported.
    if (const std::optional<ChatType> type = chatTypeFromCode(typeCode)) {
        c.type = *type;
    } else if (r.ok()) {
        r.fail(QStringLiteral("\"type\" %1 is not a conversation kind").arg(typeCode));
    }
    c.name = r.optString("name");
    c.avatar = mediaReference(r.optString("avatar"));
    c.description = r.optString("description");
    c.memberCount = r.integer("member_count");
    c.onlineCount = r.integer("online_count");
    c.myRole = r.integer("my_role", ChatRole::kNone);
    c.pendingRequest = r.boolean("pending_request");
    c.removed = r.boolean("removed");
    c.pendingJoinCount = r.integer("pending_join_count");
    c.canMessage = r.boolean("can_message", true);
    c.friendRequestPending = isTrue(object, "friend_request_pending");
    c.isPublic = r.boolean("is_public");
    c.status = r.integer("status");
    c.inviteLink = r.optString("invite_link");
    c.username = r.optString("username");
    c.targetUserId = r.optString("target_user_id");
    c.emojiAvatar = r.optString("emoji_avatar");
    c.nicknameColor = r.optString("nickname_color");
    // Without these keys sending is allowed, while adding members and pinning are not.
    c.canSendMessage = r.boolean("can_send_message", true);
    c.canSendMedia = r.boolean("can_send_media", true);
    c.canSendLinks = r.boolean("can_send_links", true);
    c.canAddMembers = r.boolean("can_add_members");
    c.canPinMessages = r.boolean("can_pin_messages");
    c.allowViewProfile = r.boolean("allow_view_profile", true);
    c.joinApproval = r.boolean("join_approval");
    c.createdAt = timeOrNow(r, "created_at");
    return finish(r, std::move(c), error);
}

bool Chat::canViewMemberProfile() const
{
    if (type != ChatType::Group) {
        return true;
    }
    // Relies on role codes rising with rank: with allowViewProfile false, role 1 gets false, 2 and
    // 3 get true.
    return allowViewProfile || myRole >= ChatRole::kAdmin;
}

} // namespace nimbrel::wire
