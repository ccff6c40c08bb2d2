#pragma once

// The rules of a user's profile that are values: the online line, the matching of a person by id or
// uuid, the address of a common group's avatar and the people a contact card can be sent to.
//
//   const QString line = onlineStatusText({.online = false, .lastSeen = seen}, clock().now());
//   const QList<FriendCandidate> people = friendCandidates(contacts, chats.allChats());

#include "core/utils/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

struct ChatItem;
struct ContactItem;

struct OnlineStatus {
    bool loading = false;
    bool online = false;
    std::optional<QDateTime> lastSeen = std::nullopt;
};

// "loading", "online", "offline", or how long ago the user was last seen: under a minute "just now",
// then whole minutes, hours and days (1 to 6), then "a long time ago". A time in the future is "just now".
QString onlineStatusText(const OnlineStatus &status, const QDateTime &now);

// One of the names the page knows a user by (the id it was opened with, the server's id) equals one
// of `ids`; empty names never match.
bool namesSamePerson(const QStringList &ids, const QString &userId,
                     const std::optional<QString> &serverUserId);

// Whether an entry of "/user/blocked" names the user by its "user_id" or its "uuid".
bool blockEntryMatches(const Json &entry, const QString &userId, const std::optional<QString> &serverUserId);

// The avatar address of a common group: none for an absent or empty one; a path under "/uploads"
// appended to `origin`; another text not starting with "http" appended after a "/"; else unchanged.
QString commonGroupAvatarUrl(const std::optional<QString> &avatar, const QString &origin);

// The conversation a common group opens: "/chat/<id>?name=<name>&type=group" with the id as one path
// segment and the name as a query value; none for a record without "id".
std::optional<QString> commonGroupLocation(const Json &group);

struct FriendCandidate {
    QString id; // the uuid when known, else the id
    QString name;
    std::optional<QString> avatar = std::nullopt;
    std::optional<QString> username = std::nullopt;
    QString otherId; // the id or uuid that `id` is not; empty when there is none

    bool operator==(const FriendCandidate &) const = default;
};

// The contacts in their order, then the one-to-one conversations with a known peer, pinned first;
// a person (the same id or uuid) is listed once, from the first place found. People who share a
// name are all listed.
QList<FriendCandidate> friendCandidates(const QList<ContactItem> &contacts, const QList<ChatItem> &chats);

} // namespace nimbrel
