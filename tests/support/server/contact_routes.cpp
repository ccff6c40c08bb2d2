/*
 * Keeps two-way friendships in memory, answers the calls that list and remove contacts, and pushes
 * presence and profile events. The ContactBook behind backend.contacts() is the shared state: list
 * reads it, remove changes it, and announcePresence writes the last-seen time that list later
 * shows. followPresence listens to the server's session signals and turns a user's first opening
 * and last closing into one event each. Presence goes to friends and private chat peers, profile
 * changes to friends only.
 */
#include "support/server/contact_routes.h"

#include "support/server/backend.h"
#include "support/server/contact_book.h"
#include "support/server/local_server.h"
#include "support/server/ws_session.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QPointer>

namespace nimbrel::server {

// --- ContactBook ---------------------------------------------------------------------------------

bool ContactBook::befriend(const QString &a, const QString &b)
{
    // The areFriends check keeps both lists free of duplicates, and the empty check keeps a failed
    // name lookup from becoming a friend.
    if (a == b || a.isEmpty() || b.isEmpty() || areFriends(a, b)) {
        return false;
    }
    m_friends[a].append(b);
    m_friends[b].append(a);
    return true;
}

bool ContactBook::unfriend(const QString &a, const QString &b)
{
    if (!areFriends(a, b)) {
        return false;
    }
    m_friends[a].removeAll(b);
    m_friends[b].removeAll(a);
    return true;
}

bool ContactBook::areFriends(const QString &a, const QString &b) const
{
    // One list is enough to look in, because befriend and unfriend change both sides together.
    return m_friends.value(a).contains(b);
}

std::optional<QDateTime> ContactBook::lastSeen(const QString &uuid) const
{
    const auto it = m_lastSeen.constFind(uuid);
    return it == m_lastSeen.cend() ? std::nullopt : std::optional<QDateTime>(*it);
}

namespace contact_routes {
namespace {

int openSessionsOf(const LocalServer &server, const QString &uuid)
{
    int count = 0;
    for (const WsSession *session : server.openSessions()) {
        count += session->userId() == uuid ? 1 : 0;
    }
    return count;
}

QString contactRoutesIsoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Who sees a user come and go: the user's friends and the peers of the user's one-to-one chats.
QStringList presenceAudience(const Backend &backend, const QString &uuid)
{
    QStringList audience = backend.contacts().friendsOf(uuid);
    for (const Backend::Chat *chat : backend.chatsOf(uuid)) {
        if (chat->type != Backend::ChatType::Private) {
            continue;
        }
        for (const Backend::Member &member : chat->members) {
            // A friend who also shares a private chat is listed once, so one change brings that
            // person one event.
            if (member.userId != uuid && !audience.contains(member.userId)) {
                audience.append(member.userId);
            }
        }
    }
    return audience;
}

void announcePresence(Backend &backend, const QString &uuid, bool online)
{
    Json fields{{"user_id", uuid}, {"is_online", online}};
    if (!online) {
        // One clock reading serves both the stored time and the event, so a later list call shows
        // the same last_seen as the push.
        const QDateTime now = clock().now();
        backend.contacts().setLastSeen(uuid, now);
        fields["last_seen"] = contactRoutesIsoUtc(now);
    }
    backend.push(presenceAudience(backend, uuid), QStringLiteral("user_status"), fields);
}

} // namespace

ServerReply list(Backend &backend, const Call &call)
{
    Json contacts = Json::array();
    for (const QString &uuid : backend.contacts().friendsOf(call.userId)) {
        const Backend::User *user = backend.user(uuid);
        if (!user) {
            continue;
        }
        Json entry = backend.userJson(*user);
        const bool online = backend.isOnline(uuid);
        entry["is_online"] = online;
        // A user with an open session gets no last_seen, even if an earlier session has closed.
        if (const std::optional<QDateTime> seen = backend.contacts().lastSeen(uuid); seen && !online) {
            entry["last_seen"] = contactRoutesIsoUtc(*seen);
        }
        contacts.push_back(std::move(entry));
    }
    return ServerReply::ok({{"list", contacts}, {"total", contacts.size()}});
}

ServerReply remove(Backend &backend, const Call &call)
{
    const QString named = call.param(QStringLiteral("id"));
    for (const Backend::User *user : backend.users()) {
        // unfriend is part of the condition: a user who matches but is no contact changes nothing,
        // and the loop runs on to the same 404 that an unknown id gets.
        if ((user->uuid == named || user->id == named) &&
            backend.contacts().unfriend(call.userId, user->uuid)) {
            backend.push({user->uuid}, QStringLiteral("contacts_changed"), Json::object());
            return ServerReply::ok();
        }
    }
    return ServerReply::failure(404, 404, QStringLiteral("Not in your contacts"));
}

void followPresence(Backend &backend, LocalServer &server)
{
    const QPointer<Backend> owner(&backend);
    const QPointer<LocalServer> host(&server);
    QObject::connect(&server, &LocalServer::sessionOpened, &backend, [owner, host](WsSession *session) {
        const QString uuid = session->userId();
        if (!owner || !host || uuid.isEmpty()) {
            return;
        }
        // This relies on openSessions() already holding the new session: the first one counts 1, a
        // second device counts 2 and stays silent.
        if (openSessionsOf(*host, uuid) == 1) {
            announcePresence(*owner, uuid, true);
        }
        // The uuid is captured by value, so the handler never touches the closing session. A count
        // of 0 needs that session to have left openSessions() by now.
        QObject::connect(session, &WsSession::closed, owner, [owner, host, uuid] {
            if (owner && host && openSessionsOf(*host, uuid) == 0) {
                announcePresence(*owner, uuid, false);
            }
        });
    });
}

void announceProfile(Backend &backend, const QString &uuid)
{
    const Backend::User *user = backend.user(uuid);
    if (!user) {
        return;
    }
    const Json record = backend.userJson(*user);
    Json fields = Json::object();
    fields["user_id"] = uuid;
    for (const char *key : {"nickname", "username", "avatar", "bio", "nickname_color", "emoji_avatar"}) {
        fields[key] = record.at(key);
    }
    backend.push(backend.contacts().friendsOf(uuid), QStringLiteral("user_profile"), fields);
}

} // namespace contact_routes
} // namespace nimbrel::server
