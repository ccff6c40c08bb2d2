#pragma once

#include "support/server/route_table.h"

#include <core/utils/json.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <vector>

namespace nimbrel::server {

class Backend;
class LocalServer;

// The devices an account is signed in on. A sign-in records its device ("device_id", type, name,
// address) and every request with that device's token marks it active. Ending a device's session
// revokes its tokens and tells its open WebSocket sessions with "force_logout" before closing them.
//
//   DeviceDesk &desk = DeviceDesk::of(server.backend());
//   desk.addSession(aliceUuid, {.deviceId = u"phone-1"_s, .type = u"ios"_s, .name = u"Alice's phone"_s});
//   desk.endDevice(aliceUuid, u"phone-1"_s);
class DeviceDesk : public QObject {
    Q_OBJECT
public:
    struct Session {
        QString deviceId;
        QString type;
        QString name;
        QString ip = QStringLiteral("127.0.0.1");
        QDateTime lastActive; // invalid: now
        QDateTime createdAt;
        qint64 id = 0;
    };

    // The desk of a backend, made on first use (it belongs to the backend).
    static DeviceDesk &of(Backend &backend);

    // A sign-in with a body of "device_id", "device_type" and "device_name"; a sign-in without a
    // device id gets one of its own.
    void recordSignIn(const QString &userId, const QString &token, const Json &body);
    // A session of a device that signed in elsewhere (demo data): a token of its own, never handed out.
    void addSession(const QString &userId, Session session);
    // The device of a refreshed token keeps the new one.
    void carry(const QString &oldToken, const QString &newToken);
    // A request or a WebSocket connection made with a valid token of the user.
    void touch(const QString &token, const QString &userId);
    // Where the sessions of ended devices are closed.
    void setServer(LocalServer *server);

    const std::vector<Session> &sessionsOf(const QString &userId) const;
    QString deviceOfToken(const QString &token) const { return m_deviceOfToken.value(token); }

    // Ends every session of the device; false when the user has none on it.
    bool endDevice(const QString &userId, const QString &deviceId);
    // Ends the sessions of every device but the one of `keepToken`, also the user's tokens of no known
    // device that have been used.
    void endOthers(const QString &userId, const QString &keepToken);

    // GET "/user/devices" for a caller.
    Json devicesJson(const QString &userId, const QString &callerToken) const;

private:
    explicit DeviceDesk(Backend &backend);
    void endTokens(const QStringList &tokens);

    Backend &m_backend;
    QPointer<LocalServer> m_server;
    QHash<QString, std::vector<Session>> m_sessions; // user -> sessions, oldest sign-in first
    QHash<QString, QString> m_deviceOfToken;         // token -> device id
    QHash<QString, QString> m_userOfToken;
    qint64 m_nextId = 0;
};

namespace device_routes {
void install(RouteTable &routes, Backend &backend);
}

// Demo data: the user is also signed in on a phone (active 20 minutes ago) and in a browser (3 days
// ago).
void seedDemoDevices(Backend &backend, const QString &userId, const QString &nickname);

} // namespace nimbrel::server
