#pragma once

#include "support/server/backend.h"
#include "support/server/route_table.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace nimbrel::server {

// Another user's profile on the local server, with what the profile shows around it:
//
//   GET "/user/blocked"              the caller's blocked users: {"list": [{"user_id", "uuid", ...}]}
//   GET "/user/:id"                  a user by id or uuid, with "status" 1 only while one of the
//                                    user's sessions is open, "last_seen" and "request_pending"
//                                    (the caller has asked the user to be friends)
//   GET "/user/:id/common-groups"    the groups the caller shares with the user: {"groups": [...]}
//
// They are installed after the fixed "/user/..." routes, which they would otherwise shadow.
class BlockList : public QObject {
    Q_OBJECT
public:
    // The list of a backend, made on first use (it belongs to the backend).
    static BlockList &of(Backend &backend);

    // How the list names the blocked user: "user_id", or "blocked_user_id" as older entries do.
    enum class Entry { Current, Older };

    void block(const QString &owner, const QString &blocked, Entry entry = Entry::Current);
    bool unblock(const QString &owner, const QString &blocked);
    QStringList blockedBy(const QString &owner) const { return m_blocked.value(owner); }
    bool isOlderEntry(const QString &owner, const QString &blocked) const
    {
        return m_older.value(owner).contains(blocked);
    }

private:
    explicit BlockList(Backend &backend);

    QHash<QString, QStringList> m_blocked; // owner's uuid -> blocked uuids, oldest first
    QHash<QString, QStringList> m_older;   // owner's uuid -> blocked uuids listed in the older shape
};

namespace user_profile_routes {
// A user by uuid or by numeric id; none for an empty or unknown one.
const Backend::User *userNamed(const Backend &backend, const QString &idOrUuid);
void install(RouteTable &routes, Backend &backend);
// Demo: emoji statuses, and a group where Alice meets Frank, who is not her friend.
void seedDemo(Backend &backend, const QHash<QString, QString> &ids);
} // namespace user_profile_routes

} // namespace nimbrel::server
