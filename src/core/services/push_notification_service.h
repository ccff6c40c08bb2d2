#pragma once

#include "core/platform/method_channel.h"
#include "core/services/server_calls.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace nimbrel {

class Ref;

// The application's side of the push bridge: takes the device's push token from the host,
// registers it with the server and removes it at sign-out. This desktop host sends no token, so
// the service stays idle unless a host does.
class PushNotificationService : public QObject {
    Q_OBJECT
public:
    static const QString kChannel;

    // `deviceType`: the running platform's, as the server knows it ("linux", "macos").
    PushNotificationService(ServerCalls server, QString deviceType);
    ~PushNotificationService() override;

    // Asks the platform for push registration; desktops have none, so this only logs.
    void registerForPush();
    // At sign-out: unregisters a known token from the server and forgets it.
    QCoro::Task<> clearToken();

    bool hasToken() const { return m_token.has_value(); }

private:
    void handleMethodCall(const MethodCall &call);
    void handleToken(const QString &token);
    QCoro::Task<> uploadToken(QString token);

    ServerCalls m_server;
    QString m_deviceType;
    MethodChannel m_channel;
    std::optional<QString> m_token;
    // Bumped when the token is forgotten, so uploads still retrying stop.
    int m_generation = 0;
};

// The platform's device type, as the server knows it.
QString pushDeviceType();

inline const Provider<PushNotificationService> pushNotificationServiceProvider(
    [](Ref &ref) {
        return std::make_unique<PushNotificationService>(ServerCalls::fromContainer(ref), pushDeviceType());
    },
    "pushNotificationService");

// A second push provider of other platforms. On the desktop it holds nothing and its sign-out does
// nothing; it counts them, so the sign-out sequence can be seen to reach it.
class JPushService {
public:
    void onSignOut() { ++m_signOuts; }
    int signOuts() const { return m_signOuts; }

private:
    int m_signOuts = 0;
};

inline const Provider<JPushService>
    jpushServiceProvider([](Ref &) { return std::make_unique<JPushService>(); }, "jpushService");

} // namespace nimbrel
