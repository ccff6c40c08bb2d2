#pragma once

// One user the signed-in user has blocked, as GET "/user/blocked" lists it:
//
//   const std::optional<QList<BlockedUser>> users = blockedUsersFromData(reply.data.value());
//   api.del(apiPath(u"/user/blocked/%1"_s, {users->first().userId}).value());
//
// "user_id" names the blocked user (older entries name it "blocked_user_id"); "username", "nickname"
// and "avatar" must be texts when present, or the whole record fails.

#include "core/utils/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

struct BlockedUser {
    QString id;
    QString userId;
    QString username;
    QString name; // the nickname, else the username
    std::optional<QString> avatar;

    static std::optional<BlockedUser> fromJson(const Json &json);

    bool operator==(const BlockedUser &) const = default;
};

// The "list" of a reply's data: absent or null is an empty list; anything but a list of records that
// all read fails the whole list.
std::optional<QList<BlockedUser>> blockedUsersFromData(const Json &data, QString *error = nullptr);

} // namespace nimbrel
