#pragma once

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <optional>

namespace nimbrel::server {

// The friendships of the local server's users (each goes both ways, kept in the order they were
// made) and when each user's last WebSocket session closed.
class ContactBook {
public:
    // False when they were friends already or it names one user twice.
    bool befriend(const QString &a, const QString &b);
    // False when they were not friends.
    bool unfriend(const QString &a, const QString &b);
    bool areFriends(const QString &a, const QString &b) const;
    QStringList friendsOf(const QString &uuid) const { return m_friends.value(uuid); }

    void setLastSeen(const QString &uuid, const QDateTime &at) { m_lastSeen.insert(uuid, at); }
    std::optional<QDateTime> lastSeen(const QString &uuid) const;

private:
    QHash<QString, QStringList> m_friends;
    QHash<QString, QDateTime> m_lastSeen;
};

} // namespace nimbrel::server
