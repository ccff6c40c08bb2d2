/*
 * Builds friend requests from the server's JSON and makes copies of them with a new status. Both
 * numbers are checked before any other field is read, and the avatar identity is registered last,
 * so a refused element registers nothing.
 */
#include "features/contacts/providers/friend_request_item.h"

#include "core/utils/json.h"

#include "core/avatar/avatar_identity.h"
#include "core/services/api/models/wire_reader.h"
#include "core/utils/local_time.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

std::optional<FriendRequestItem> FriendRequestItem::fromJson(const Json &object, QString *error)
{
    // Callers may pass no error pointer; the result is none either way.
    const auto fail = [error](const QString &why) -> std::optional<FriendRequestItem> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (!object.is_object()) {
        return fail(u"a friend request is not an object"_s);
    }
    const std::optional<qint64> id = wire::truncatedInt(object, "id");
    const std::optional<qint64> status = wire::truncatedInt(object, "status");
    if (!id || !status) {
        return fail(u"\"id\" and \"status\" of a friend request must be numbers"_s);
    }
    FriendRequestItem item;
    item.id = *id;
    item.status = *status;
    item.userId = wire::anyText(object, "user_id");
    // Only the exact text "out" marks a request as sent by the user; a missing or different
    // direction counts as received.
    item.outgoing = wire::optAnyText(object, "direction") == u"out"_s;
    item.userNumId = wire::optAnyText(object, "user_num_id");
    item.nickname = wire::anyText(object, "nickname");
    item.username = wire::optAnyText(object, "username");
    item.avatar = wire::mediaReference(wire::optAnyText(object, "avatar"));
    item.emojiAvatar = wire::optAnyText(object, "emoji_avatar");
    item.nicknameColor = wire::optAnyText(object, "nickname_color");
    item.message = wire::anyText(object, "message");
    if (const std::optional<QString> created = wire::optAnyText(object, "created_at")) {
        if (const std::optional<QDateTime> instant = parseIsoTime(*created)) {
            item.createdAt = toDisplayTime(*instant);
        }
    }
    // Identities are keyed by the numeric id with the uuid beside it, so a request without
    // "user_num_id" registers nothing.
    if (item.userNumId) {
        AvatarIdentity::registerIdentity(*item.userNumId, item.userId, item.nicknameColor);
    }
    return item;
}

// Leaves this item untouched and does not check the number against Status.
FriendRequestItem FriendRequestItem::withStatus(qint64 next) const
{
    FriendRequestItem copy = *this;
    copy.status = next;
    return copy;
}

} // namespace nimbrel
