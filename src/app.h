#pragma once

// The root view: the router's root navigator with every screen, the theme and the language, and the
// process-wide reactions wired after its first frame (ringing calls, clicked notifications, a
// sign-out forced by the server, update notices, the real-name and friendship hooks, the
// friend-request count and the announcement summary) and to the application moving between the
// foreground and the background.

#include "root_view_services.h"

#include "core/platform/app_lifecycle.h"
#include "core/router/router.h"
#include "core/state/subscription.h"
#include "core/theme/theme_mode.h"
#include "core/utils/clock.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace nimbrel {

class CallOverlayWrapper;
class Navigator;

class TarvikIMApp : public QWidget {
    Q_OBJECT
public:
    // Returning to the foreground later than this after the last update check checks again.
    static constexpr Millis kResumeCheckInterval{30000};
    static constexpr Millis kFirstUpdateCheckDelay{1000};
    static constexpr Millis kResumeUpdateCheckDelay{300};
    // Opening a conversation from a clicked notification waits this long.
    static constexpr Millis kNotificationNavigationDelay{300};

    TarvikIMApp(Router *router, RootViewServices services, QWidget *parent = nullptr);
    ~TarvikIMApp() override;

    Navigator *navigator() const { return m_navigator; }
    // Holds the navigator and, during a call, the floating call window above it.
    CallOverlayWrapper *callOverlay() const { return m_callOverlay; }
    Router *router() const { return m_router; }

    // The reactions, public so that the platform's events reach them (and tests drive them).
    void onAppLifecycleStateChanged(AppLifecycleState state);
    void onNotificationTap(const std::optional<QString> &payload);
    void onIncomingCall(const IncomingCallInfo &call);
    void onForceLogout();

    bool isForcedSignOutRunning() const { return m_forcedSignOut; }
    // Monotonic milliseconds of the last update check, if one was scheduled.
    std::optional<qint64> lastUpdateCheck() const { return m_lastUpdateCheck; }
    // Whether the wiring after the first frame has run.
    bool isWired() const { return m_wired; }

Q_SIGNALS:
    // The wiring after the first frame is done.
    void wired();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void wireAfterFirstFrame();
    void setupCallCallbacks();
    void setupPushNotifications();
    void setupForceLogout();
    void setupAppUpdateListener();
    void checkForAppUpdate(Millis delay = kFirstUpdateCheckDelay);
    void setupRealName();
    void setupFriendRequests();
    void setupAnnouncements();
    // Notices of the services that no screen asked for (keyring, full disk): a snack bar each.
    void setupUserNotices();
    void showUserNotices();
    // Runs `onSignIn` on every new sign-in and `onSignOut` on every sign-out from now on, and
    // `onSignIn` at once when signed in now. Either may be empty.
    void followSignIn(const std::function<void()> &onSignIn, const std::function<void()> &onSignOut);
    void navigateToChat(const QString &chatId, const QString &typeName);
    void ensureBackgroundPersistence();
    void showSnackBar(const QString &text);
    QCoro::Task<> runForcedSignOut();
    // A switch between light and dark fades from a picture of the old look.
    void followThemeSwitches();
    AuthStatus currentStatus() const;
    void afterNextFrame(std::function<void()> callback);

    QPointer<Router> m_router;
    RootViewServices m_services;
    Navigator *m_navigator = nullptr;
    CallOverlayWrapper *m_callOverlay = nullptr;
    Subscription m_themeMode;
    QPixmap m_themeBefore;
    Subscription m_language;
    std::optional<qint64> m_lastUpdateCheck;
    bool m_forcedSignOut = false;
    bool m_wired = false;
    bool m_wiringScheduled = false;
};

} // namespace nimbrel
