/*
 * Keeps, for each user, the list of devices signed in and, for each token, its device and its
 * user. Sign-ins, refreshed tokens and requests feed these tables; the routes read them to list
 * devices or to end sessions. Ending always takes the same path: the sessions leave the list, the
 * matching tokens are gathered, and endTokens() revokes them and closes their sockets. The desk is
 * a child object of the backend, found again by its object name.
 */
#include "support/server/device_routes.h"

#include "support/server/backend.h"
#include "support/server/local_server.h"
#include "support/server/ws_session.h"

#include <core/utils/clock.h>

#include <QUuid>

namespace nimbrel::server {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

// Lets sessionsOf() return a reference for a user without an entry, without adding one.
const std::vector<DeviceDesk::Session> kNoSessions;

} // namespace

DeviceDesk::DeviceDesk(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
{
    // of() searches for exactly this name; with another one it would make a new, empty desk at
    // each call.
    setObjectName(QStringLiteral("deviceDesk"));
}

DeviceDesk &DeviceDesk::of(Backend &backend)
{
    if (auto *desk =
            backend.findChild<DeviceDesk *>(QStringLiteral("deviceDesk"), Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    return *new DeviceDesk(backend);
}

// Held through a QPointer, which turns null when the server is destroyed; tokens are then still
// revoked but no sockets are closed.
void DeviceDesk::setServer(LocalServer *server)
{
    m_server = server;
}

void DeviceDesk::recordSignIn(const QString &userId, const QString &token, const Json &body)
{
    JsonReader r(body);
    Session session;
    session.deviceId = r.string("device_id");
    session.type = r.string("device_type");
    session.name = r.string("device_name");
    if (!r.ok() || session.deviceId.isEmpty()) {
        // A random id matches no earlier session, so such a sign-in gets its own entry instead of
        // merging with others that lack an id.
        session.deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    std::vector<Session> &sessions = m_sessions[userId];
    const auto known = std::find_if(sessions.begin(), sessions.end(),
                                    [&](const Session &s) { return s.deviceId == session.deviceId; });
    if (known != sessions.end()) {
        // The same device signing in again: one session, brought up to date.
        known->type = session.type;
        known->name = session.name;
        known->lastActive = clock().now().toUTC();
    } else {
        // This may reallocate the vector, so the reference and iterator above must not be used
        // after it.
        addSession(userId, session);
    }
    // Earlier tokens of the same device stay in the table too, so ending the device reaches all of
    // them.
    m_deviceOfToken.insert(token, session.deviceId);
    m_userOfToken.insert(token, userId);
}

// Does not look for an existing session of the same device; recordSignIn() does that before
// calling. The last activity is filled in before the creation time, which falls back to it: a
// session given only an activity 20 minutes ago also counts as created then.
void DeviceDesk::addSession(const QString &userId, Session session)
{
    const QDateTime now = clock().now().toUTC();
    session.id = ++m_nextId;
    if (!session.lastActive.isValid()) {
        session.lastActive = now;
    }
    if (!session.createdAt.isValid()) {
        session.createdAt = session.lastActive;
    }
    m_sessions[userId].push_back(std::move(session));
}

void DeviceDesk::carry(const QString &oldToken, const QString &newToken)
{
    // A token without a device has nothing to pass on; touch() records the user of the new one
    // when it is first used.
    if (m_deviceOfToken.contains(oldToken)) {
        m_deviceOfToken.insert(newToken, m_deviceOfToken.value(oldToken));
        m_userOfToken.insert(newToken, m_userOfToken.value(oldToken));
    }
}

void DeviceDesk::touch(const QString &token, const QString &userId)
{
    // Done before the device lookup, so that tokens without a device are known by user as well;
    // endOthers() finds them through this entry.
    m_userOfToken.insert(token, userId);
    const auto device = m_deviceOfToken.constFind(token);
    if (device == m_deviceOfToken.cend()) {
        return;
    }
    for (Session &session : m_sessions[m_userOfToken.value(token)]) {
        if (session.deviceId == *device) {
            session.lastActive = clock().now().toUTC();
        }
    }
}

const std::vector<DeviceDesk::Session> &DeviceDesk::sessionsOf(const QString &userId) const
{
    const auto it = m_sessions.constFind(userId);
    return it == m_sessions.cend() ? kNoSessions : *it;
}

// The result tells whether a session was listed, not whether a token was revoked.
bool DeviceDesk::endDevice(const QString &userId, const QString &deviceId)
{
    std::vector<Session> &sessions = m_sessions[userId];
    const auto removed = std::remove_if(sessions.begin(), sessions.end(),
                                        [&](const Session &s) { return s.deviceId == deviceId; });
    const bool had = removed != sessions.end();
    sessions.erase(removed, sessions.end());
    QStringList tokens;
    for (auto it = m_deviceOfToken.cbegin(); it != m_deviceOfToken.cend(); ++it) {
        // Two accounts may sign in with the same device id, so the user must match as well or the
        // other account would be signed out too.
        if (it.value() == deviceId && m_userOfToken.value(it.key()) == userId) {
            tokens.append(it.key());
        }
    }
    endTokens(tokens);
    return had;
}

void DeviceDesk::endOthers(const QString &userId, const QString &keepToken)
{
    // Empty when the caller's token has no known device. Then all listed sessions go, and of the
    // user's tokens only the caller's own survives.
    const QString kept = m_deviceOfToken.value(keepToken);
    std::vector<Session> &sessions = m_sessions[userId];
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(),
                                  [&](const Session &s) { return kept.isEmpty() || s.deviceId != kept; }),
                   sessions.end());
    QStringList tokens;
    for (auto it = m_userOfToken.cbegin(); it != m_userOfToken.cend(); ++it) {
        const QString device = m_deviceOfToken.value(it.key());
        // Other tokens of the kept device stay valid. With tokens A and B on a phone and C on a
        // laptop, a call with A ends C only.
        if (it.value() == userId && it.key() != keepToken && (device.isEmpty() || device != kept)) {
            tokens.append(it.key());
        }
    }
    endTokens(tokens);
}

// The tokens are revoked before the sockets close, so a client that reconnects at once comes with
// a revoked token. The push goes out ahead of the close, while the socket can still carry the
// reason.
void DeviceDesk::endTokens(const QStringList &tokens)
{
    for (const QString &token : tokens) {
        m_backend.revokeToken(token);
    }
    if (!m_server) {
        return;
    }
    for (WsSession *session : m_server->openSessions()) {
        if (tokens.contains(session->token())) {
            session->push(QStringLiteral("force_logout"), {{"reason", "session_terminated"}});
            session->close();
        }
    }
}

Json DeviceDesk::devicesJson(const QString &userId, const QString &callerToken) const
{
    // Without a known device this is empty and no entry is marked as current.
    const QString current = m_deviceOfToken.value(callerToken);
    Json list = Json::array();
    for (const Session &s : sessionsOf(userId)) {
        list.push_back({{"id", s.id},
                        {"device_id", s.deviceId},
                        {"device_type", s.type},
                        {"device_name", s.name},
                        {"ip", s.ip},
                        {"location", ""},
                        {"is_current", !current.isEmpty() && s.deviceId == current},
                        {"last_active", formatIsoTime(s.lastActive.toUTC())},
                        {"created_at", formatIsoTime(s.createdAt.toUTC())}});
    }
    return {{"devices", list}};
}

namespace device_routes {

void install(RouteTable &routes, Backend &backend)
{
    // The handlers keep this pointer, so the backend must outlive the route table. They look the
    // desk up at each call.
    Backend *b = &backend;
    routes.add("GET", QStringLiteral("/user/devices"), Access::SignedIn, [b](const Call &call) {
        return ServerReply::ok(DeviceDesk::of(*b).devicesJson(call.userId, call.request.bearerToken()));
    });
    routes.add("DELETE", QStringLiteral("/user/devices/:device"), Access::SignedIn, [b](const Call &call) {
        const QString device = call.param(QStringLiteral("device"));
        if (device.isEmpty() || !DeviceDesk::of(*b).endDevice(call.userId, device)) {
            return ServerReply::failure(404, 404, QStringLiteral("No such device"));
        }
        return ServerReply::ok();
    });
    // One handler serves both paths below, and the token that made the request is the one kept.
    const auto endOthers = [b](const Call &call) {
        DeviceDesk::of(*b).endOthers(call.userId, call.request.bearerToken());
        return ServerReply::ok();
    };
    routes.add("POST", QStringLiteral("/user/devices/terminate-others"), Access::SignedIn, endOthers);
    routes.add("POST", QStringLiteral("/user/sessions/terminate-others"), Access::SignedIn, endOthers);
}

} // namespace device_routes

// The device ids contain the user id, so accounts do not share them. No tokens belong to these
// sessions: ending one just takes it off the list. A second call for the same user would list both
// devices twice.
void seedDemoDevices(Backend &backend, const QString &userId, const QString &nickname)
{
    constexpr qint64 kPhoneIdleSeconds = 20 * 60;
    constexpr qint64 kWebIdleSeconds = 3 * 24 * 3600;
    const QDateTime now = clock().now().toUTC();
    DeviceDesk &desk = DeviceDesk::of(backend);
    desk.addSession(userId, {.deviceId = QStringLiteral("demo-phone-") + userId,
                             .type = QStringLiteral("ios"),
                             .name = QStringLiteral("%1's iPhone").arg(nickname),
                             .ip = QStringLiteral("192.0.2.24"),
                             .lastActive = now.addSecs(-kPhoneIdleSeconds)});
    desk.addSession(userId, {.deviceId = QStringLiteral("demo-web-") + userId,
                             .type = QStringLiteral("web"),
                             .name = QStringLiteral("Web browser on Linux"),
                             .ip = QStringLiteral("198.51.100.7"),
                             .lastActive = now.addSecs(-kWebIdleSeconds)});
}

} // namespace nimbrel::server
