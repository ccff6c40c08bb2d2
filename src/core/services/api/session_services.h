#pragma once

// What the sign-in state asks of the other features' services: the avatar cache around a
// sign-in, and the teardown of a session (sign-out, token expiry). The application's own
// implementation (AppSessionServices) reaches the real services through the state container;
// tests give a recording one.

#include <QCoroTask>

#include <QList>
#include <QString>

#include <functional>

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
    // The per-account state holders to discard or reset, in order: message lists, pinned messages,
    // conversation details, the conversation list, the contact list, the wallet, the moments feed.
    virtual QList<FeatureReset> featureResets() = 0;
    // Removes every record of the local store in one write transaction; false when it failed.
    virtual QCoro::Task<bool> wipeLocalStore() = 0;
    // Empties the in-memory picture cache, then the avatar file cache.
    virtual void clearImageCaches() = 0;
};

} // namespace nimbrel
