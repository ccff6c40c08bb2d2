#pragma once

// What the sign-in state asks of the other services: the avatar cache around a sign-in, and the
// teardown of a session (sign-out, token expiry). The application's own implementation
// (src/session/app_session_services.h) installs itself with installSessionServices() and reaches the
// real services through the state container; tests hand AuthService a recording one.
//
// A feature does not add itself here: it joins the account session (core/state/account_session.h).

#include <QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace nimbrel {

class SessionServices {
public:
    // One reset of the feature state, run and guarded on its own.
    struct FeatureReset {
        QString name;
        std::function<void()> run;
    };

    virtual ~SessionServices() = default;

    // Avatar file cache: fetch ahead, drop one picture. Neither is awaited by the callers.
    virtual void prefetchAvatar(const QString &url) = 0;
    virtual void removeAvatar(const QString &url) = 0;

    // Ends the active call, if any, with this reason.
    virtual QCoro::Task<> endActiveCall(QString reason) = 0;
    // Removes every desktop notification the application has shown.
    virtual QCoro::Task<> cancelDesktopNotifications() = 0;
    // Forgets the push token (and tells the server when one was registered).
    virtual QCoro::Task<> clearPushToken() = 0;
    // Closes the WebSocket and makes it forget its token, send queue, subscriptions and frame
    // numbering.
    virtual QCoro::Task<> disconnectWebSocket() = 0;
    // The per-account state to discard or reset, in order: the features' sign-out steps, then the
    // end of the account session.
    virtual QList<FeatureReset> featureResets() = 0;
    // Removes every record of the local store in one write transaction; false when it failed.
    virtual QCoro::Task<bool> wipeLocalStore() = 0;
    // Ends the account session once more as the signed-out state is set: a holder that a screen
    // built again while the sign-out ran started with the old account's token or store.
    virtual void endAccountSession() = 0;
    // Empties the in-memory picture cache, then the avatar file cache and the other caches of the
    // account's pictures and media.
    virtual QCoro::Task<> clearImageCaches() = 0;
};

class ProviderContainer;
using SessionServicesFactory = std::function<std::unique_ptr<SessionServices>(ProviderContainer &)>;

// The session services the sign-in state of a container is built with.
void installSessionServices(SessionServicesFactory factory);
std::unique_ptr<SessionServices> makeSessionServices(ProviderContainer &container);

} // namespace nimbrel
