/*
 * Turns a reply's JSON into blocked-user records, all or nothing. The list function checks the
 * outer shape, passes each entry to fromJson and stops at the first that fails, so callers never
 * get a partial list.
 */
#include "features/settings/models/blocked_user.h"

#include "core/utils/json.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

std::optional<BlockedUser> BlockedUser::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    JsonReader r(json, u"blocked user"_s);
    BlockedUser user;
    user.id = r.idText("id");
    // The argument of value_or is evaluated in either case, so the older key is read even when
    // "user_id" supplies the id.
    user.userId = r.optIdText("user_id").value_or(r.idText("blocked_user_id"));
    user.username = r.string("username");
    user.name = r.optString("nickname").value_or(user.username);
    user.avatar = r.optString("avatar");
    if (!r.ok()) {
        return std::nullopt;
    }
    return user;
}

std::optional<QList<BlockedUser>> blockedUsersFromData(const Json &data, QString *error)
{
    // Writes the reason only if the caller passed a place for it; on success *error is left as it
    // was.
    const auto fail = [error](const QString &why) -> std::optional<QList<BlockedUser>> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (!data.is_object()) {
        return fail(u"the data is not an object"_s);
    }
    const auto list = data.find("list");
    if (list == data.end() || list->is_null()) {
        return QList<BlockedUser>();
    }
    if (!list->is_array()) {
        return fail(u"\"list\" is not a list"_s);
    }
    QList<BlockedUser> users;
    users.reserve(qsizetype(list->size()));
    for (const Json &item : *list) {
        std::optional<BlockedUser> user = BlockedUser::fromJson(item);
        if (!user) {
            return fail(u"an entry cannot be read: %1"_s.arg(dumpJsonText(item)));
        }
        users.append(std::move(*user));
    }
    return users;
}

} // namespace nimbrel
