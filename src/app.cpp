/*
 * Builds the root widget, a page navigator inside the call overlay, and connects the application's
 * services to what is on screen. The constructor sets up theme, language and layout; the rest
 * waits for the first showEvent(), which queues wireAfterFirstFrame() once. Services come as a set
 * of functions that may be unset, so they are tested before each call, mostly through callIfSet().
 * Once wired, server events, sign-in changes, notification taps, calls and lifecycle changes lead
 * to methods that open pages, show messages or refresh data. Callbacks given to the services hold
 * a QPointer or copies, since they may outlive this widget.
 */
#include "app.h"

#include "core/i18n/app_localizations.h"
#include "core/i18n/language_notifier.h"
#include "core/models/chat_type.h"
#include "core/router/navigator.h"
#include "core/router/navigator_key.h"
#include "core/router/router.h"
#include "core/services/user_notices.h"
#include "core/state/provider_container.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/theme/theme_service.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/overlay_host.h"
#include "features/call/widgets/call_overlay_wrapper.h"
#include "shared/navigation/app_navigation.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kAppArea = u"App";
constexpr auto kThemeSwitchDuration = 200ms;

const QString kCallPrefix = QStringLiteral("call:");
const QString kFriendRequests = QStringLiteral("friend_requests");
const QString kJoinRequestsPrefix = QStringLiteral("join_requests:");
// The word join_requests, the chat type and the chat id, separated by colons.
constexpr int kJoinRequestParts = 3;

// Calling an empty std::function throws, so an unset service is skipped here instead. A return
// value is dropped, which is why callers that need a result test the function themselves.
template <typename F, typename... Args> void callIfSet(const F &function, Args &&...args)
{
    if (function) {
        function(std::forward<Args>(args)...);
    }
}

// A picture of the window as it was before a theme switch, fading out over the new theme.
class ThemeSwitchFade : public QWidget {
public:
    // Covers the parent at its present size and removes itself when the fade ends, so nobody has
    // to keep a pointer to it. Mouse events pass through to the page below. The explicit show() is
    // needed because a child added to a visible parent stays hidden, and raise() puts it above the
    // page.
    ThemeSwitchFade(QWidget *parent, QPixmap before)
        : QWidget(parent)
        , m_before(std::move(before))
        , m_fade(new AnimationController(kThemeSwitchDuration, this))
    {
        setObjectName(QStringLiteral("themeSwitchFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        QObject::connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        QObject::connect(m_fade, &AnimationController::finished, this, &QObject::deleteLater);
        m_fade->forward();
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // At a value of 0.25 the old picture is drawn at an opacity of 0.75 over the new theme,
        // which shows through more as the value grows.
        painter.setOpacity(1.0 - m_fade->value());
        painter.drawPixmap(rect(), m_before);
    }

private:
    QPixmap m_before;
    AnimationController *m_fade;
};

} // namespace

TarvikIMApp::TarvikIMApp(Router *router, RootViewServices services, QWidget *parent)
    : QWidget(parent)
    , m_router(router)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("rootView"));
    setWindowTitle(nimbrel::tr(QStringLiteral("app_name")));

    ThemeService::instance().attachToApplication();
    followThemeSwitches();
    ProviderContainer &container = providerContainer();
    // Fires at once, so the current mode is applied before the navigator below is created.
    m_themeMode = container.listen(
        themeModeProvider,
        [](const std::optional<ThemeMode> &, ThemeMode mode) { ThemeService::instance().setThemeMode(mode); },
        FireImmediately::Yes);
    m_language = container.listen(
        languageProvider,
        [this](const std::optional<AppLanguage> &previous, AppLanguage) {
            // The call made at once during construction comes before the navigator is created, so
            // there is nothing to rebuild then.
            if (previous && m_navigator) {
                // Every screen is built again, in the new language, on the same stack.
                m_navigator->rebuildPages();
            }
        },
        FireImmediately::Yes);

    m_navigator = new Navigator(m_router, &rootNavigatorKey, this);
    // The floating call window lies above every page.
    m_callOverlay = new CallOverlayWrapper(m_navigator, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_callOverlay);

    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            &TarvikIMApp::onAppLifecycleStateChanged);
}

TarvikIMApp::~TarvikIMApp() = default;

// Pairs two signals of the theme service: the picture is taken while the old theme is still drawn
// and laid over the window once the new one is in place.
void TarvikIMApp::followThemeSwitches()
{
    ThemeService &themes = ThemeService::instance();
    connect(&themes, &ThemeService::themeAboutToChange, this, [this] {
        // A hidden window takes no picture, and the switch then happens without a fade.
        if (isVisible()) {
            m_themeBefore = grab();
        }
    });
    connect(&themes, &ThemeService::themeChanged, this, [this] {
        if (!m_themeBefore.isNull()) {
            // The exchange empties the stored picture, so a later change without a new picture
            // cannot fade out an old one. The fade belongs to this widget and deletes itself.
            new ThemeSwitchFade(this, std::exchange(m_themeBefore, QPixmap()));
        }
    });
}

// Runs on each show. The overlay is installed here and not in the constructor because window()
// gives the final top-level window only once this widget has its place in it. The flag keeps the
// wiring to a single run.
void TarvikIMApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Snack bars, toasts and dialogs of every screen live in the main window's overlay.
    OverlayHost::install(window());
    if (!m_wiringScheduled) {
        m_wiringScheduled = true;
        afterNextFrame([this] { wireAfterFirstFrame(); });
    }
}

// The callback is queued on this object: it runs when control is back in the event loop, and is
// dropped if the widget is destroyed first.
void TarvikIMApp::afterNextFrame(std::function<void()> callback)
{
    QMetaObject::invokeMethod(this, std::move(callback), Qt::QueuedConnection);
}

void TarvikIMApp::wireAfterFirstFrame()
{
    if (m_wired) {
        return;
    }
    setupCallCallbacks();
    setupPushNotifications();
    setupForceLogout();
    setupAppUpdateListener();
    checkForAppUpdate();
    setupRealName();
    setupFriendRequests();
    setupAnnouncements();
    setupUserNotices();
    // Set only after every setup step, because onAppLifecycleStateChanged() ignores changes until
    // then, and before wired(), so that listeners find the wiring complete.
    m_wired = true;
    Q_EMIT wired();
}

void TarvikIMApp::setupUserNotices()
{
    // What was posted during the start (a keyring that did not answer) shows now, the rest as it comes.
    connect(&UserNotices::instance(), &UserNotices::posted, this, &TarvikIMApp::showUserNotices);
    showUserNotices();
}

void TarvikIMApp::showUserNotices()
{
    // Tested before the notices are taken, since showSnackBar() silently drops its text without a
    // navigator.
    if (!rootNavigatorKey.currentNavigator()) {
        return; // kept for the next post
    }
    for (const UserNotice notice : UserNotices::instance().takePending()) {
        showSnackBar(nimbrel::tr(UserNotices::textKey(notice)));
    }
}

void TarvikIMApp::setupCallCallbacks()
{
    // Guards the overlay itself, the one object this callback touches.
    callIfSet(m_services.followCallService, [overlay = QPointer(m_callOverlay)](CallService *calls) {
        if (overlay) {
            overlay->setCallService(calls);
        }
    });
    callIfSet(m_services.setIncomingCallHandler, [self = QPointer(this)](const IncomingCallInfo &call) {
        if (self) {
            self->onIncomingCall(call);
        }
    });
}

void TarvikIMApp::setupPushNotifications()
{
    callIfSet(m_services.setNotificationTapHandler,
              [self = QPointer(this)](const std::optional<QString> &payload) {
                  if (self) {
                      self->onNotificationTap(payload);
                  }
              });
}

void TarvikIMApp::setupForceLogout()
{
    callIfSet(m_services.onServerEvent, QStringLiteral("force_logout"),
              [self = QPointer(this)](const Json &) {
                  if (self) {
                      self->onForceLogout();
                  }
              });
}

void TarvikIMApp::setupAppUpdateListener()
{
    callIfSet(m_services.onServerEvent, QStringLiteral("app_update_changed"),
              [self = QPointer(this)](const Json &) {
                  if (self) {
                      // The server has just reported a change, so this check runs with no delay,
                      // unlike the one at start-up.
                      self->checkForAppUpdate(Millis(0));
                  }
              });
}

void TarvikIMApp::checkForAppUpdate(Millis delay)
{
    // Noted when the check is scheduled, not when the timer fires, so a return to the foreground
    // during the delay does not schedule a second one.
    m_lastUpdateCheck = clock().monotonicMs();
    // The check itself has nothing to fetch or show: only the time of the check matters.
    Timer::singleShot(delay, this, [] { log(kAppArea, QStringLiteral("update check")); });
}

void TarvikIMApp::setupRealName()
{
    // Captures a copy of the services and not this widget, so the hook keeps working after the
    // widget is gone. The requirement is marked before the prompt opens, and the refresh comes
    // last.
    callIfSet(m_services.setRealNameRequiredHook, [services = m_services](const std::optional<QString> &) {
        log(kAppArea, QStringLiteral("real-name verification required"));
        callIfSet(services.markRealNameRequired);
        callIfSet(services.promptRealName);
        callIfSet(services.refreshRealName);
    });
    callIfSet(m_services.onServerEvent, QStringLiteral("real_name_changed"),
              [services = m_services](const Json &) { callIfSet(services.refreshRealName); });
    followSignIn(m_services.refreshRealName, m_services.resetRealName);
}

void TarvikIMApp::setupFriendRequests()
{
    callIfSet(m_services.setFriendshipRequiredHook,
              [self = QPointer(this), services = m_services](const std::optional<QString> &message) {
                  // Needs no widget, so it runs even when `self` is gone; only the message depends
                  // on it. A missing or empty message shows nothing.
                  callIfSet(services.invalidateChatDetails);
                  if (self && message && !message->isEmpty()) {
                      self->showSnackBar(*message);
                  }
              });
    // Sign-out empties the requests by its own steps.
    followSignIn(m_services.loadFriendRequestUnread, {});
}

void TarvikIMApp::setupAnnouncements()
{
    for (const QString &event :
         {QStringLiteral("announcement_new"), QStringLiteral("announcement_changed")}) {
        callIfSet(m_services.onServerEvent, event,
                  [services = m_services](const Json &) { callIfSet(services.refreshAnnouncements); });
    }
    followSignIn(m_services.refreshAnnouncements, m_services.resetAnnouncements);
}

// Runs onSignIn when the status becomes Authenticated from anything else, including no previous
// status, and onSignOut on each report of Unauthenticated. A repeated Authenticated does nothing,
// so data is not loaded again. Either function may be empty.
void TarvikIMApp::followSignIn(const std::function<void()> &onSignIn, const std::function<void()> &onSignOut)
{
    callIfSet(m_services.listenAuthStatus,
              [onSignIn, onSignOut](std::optional<AuthStatus> previous, AuthStatus next) {
                  if (next == AuthStatus::Authenticated && previous != AuthStatus::Authenticated) {
                      callIfSet(onSignIn);
                  } else if (next == AuthStatus::Unauthenticated) {
                      callIfSet(onSignOut);
                  }
              });
    // Covers a user who was already signed in when the wiring ran, without waiting for a change of
    // status.
    if (currentStatus() == AuthStatus::Authenticated) {
        callIfSet(onSignIn);
    }
}

AuthStatus TarvikIMApp::currentStatus() const
{
    // Without a status service the user counts as signed out, so refreshes meant for signed-in
    // users do not run.
    return m_services.authStatus ? m_services.authStatus() : AuthStatus::Unauthenticated;
}

void TarvikIMApp::onIncomingCall(const IncomingCallInfo &call)
{
    log(kAppArea, QStringLiteral("onIncomingCall triggered, showing IncomingCallPage"));
    // The notification goes out before the navigator is looked up, so the call is announced even
    // if no page can open. Call 42 carries the payload "call:42", which onNotificationTap()
    // ignores.
    callIfSet(m_services.showIncomingCallNotification, call, kCallPrefix + QString::number(call.callId));
    Navigator *navigator = rootNavigatorKey.currentNavigator();
    log(kAppArea,
        QStringLiteral("Navigator: ") + (navigator ? navigator->objectName() : QStringLiteral("none")));
    if (!navigator) {
        log(kAppArea, QStringLiteral("ERROR: Navigator is null!"));
        return;
    }
    callIfSet(m_services.openIncomingCallPage, *navigator, call);
}

// Sorts a tap by its payload. Empty ones and calls are ignored, and "friend_requests" opens its
// panel. "join_requests:private:42" leads to chat 42 of type private, while anything else is taken
// whole as the id of a private chat.
void TarvikIMApp::onNotificationTap(const std::optional<QString> &payload)
{
    log(u"DesktopNotification", QStringLiteral("Notification tapped: ") + payload.value_or(QString()));
    if (!payload || payload->isEmpty() || payload->startsWith(kCallPrefix)) {
        return;
    }
    if (*payload == kFriendRequests) {
        callIfSet(m_services.openFriendRequestsPanel);
        return;
    }
    QString chatId = *payload;
    QString typeName = QStringLiteral("private");
    if (payload->startsWith(kJoinRequestsPrefix)) {
        const QStringList parts = payload->split(QLatin1Char(':'));
        // Too few or too many parts, as with an id that itself contains a colon, end the tap
        // without navigation.
        if (parts.size() != kJoinRequestParts) {
            return;
        }
        typeName = parts.at(1);
        chatId = parts.at(2);
    }
    // The id and type are copied into the callback because the payload is only a reference and may
    // be gone when the timer fires.
    Timer::singleShot(kNotificationNavigationDelay, this,
                      [this, chatId, typeName] { navigateToChat(chatId, typeName); });
}

void TarvikIMApp::navigateToChat(const QString &chatId, const QString &typeName)
{
    log(u"Push", QStringLiteral("Navigating to chat: ") + chatId + QStringLiteral(" (type: ") + typeName +
                     QLatin1Char(')'));
    if (!m_router) {
        return;
    }
    // Going through the enum and back gives the router a name that chatTypeName() produces, not
    // the raw text from the payload.
    AppNavigation::openChatWithRouter(*m_router, chatId, chatTypeName(chatTypeFromName(typeName)));
}

// The flag stays set while a forced sign-out runs, so repeated events from the server start only
// one.
void TarvikIMApp::onForceLogout()
{
    if (m_forcedSignOut) {
        return;
    }
    m_forcedSignOut = true;
    spawn(kAppArea, runForcedSignOut());
}

// The widget can be destroyed while the sign-out is awaited. The services are therefore copied and
// the widget is watched through a QPointer; after the await no member is touched without testing
// it.
QCoro::Task<> TarvikIMApp::runForcedSignOut()
{
    const QPointer<TarvikIMApp> self(this);
    const RootViewServices services = m_services;
    log(kAppArea, QStringLiteral("force_logout received, logging out"));
    // A failure while emptying the lists is logged and must not keep the sign-out itself from
    // running.
    try {
        callIfSet(services.resetChatList);
        callIfSet(services.resetContactList);
    } catch (...) {
        log(kAppArea, QStringLiteral("resetting the lists before the sign-out failed"));
    }
    // Shown before the sign-out is awaited, so the user learns the reason while it is still under
    // way.
    if (Navigator *navigator = rootNavigatorKey.currentNavigator()) {
        callIfSet(services.showSnackBar, navigator,
                  nimbrel::tr(QStringLiteral("ui_device_session_terminated_relogin")));
    }
    if (services.logout) {
        try {
            auto logoutTask = services.logout();
            co_await logoutTask;
        } catch (...) {
            log(kAppArea, QStringLiteral("the forced sign-out failed"));
        }
    }
    // Cleared after a failed sign-out too, so the next force_logout event can try again.
    if (self) {
        self->m_forcedSignOut = false;
    }
}

void TarvikIMApp::showSnackBar(const QString &text)
{
    Navigator *navigator = rootNavigatorKey.currentNavigator();
    if (navigator) {
        callIfSet(m_services.showSnackBar, navigator, text);
    }
}

void TarvikIMApp::onAppLifecycleStateChanged(AppLifecycleState state)
{
    // The window becoming active for the first time is the start, not a return to the foreground.
    if (!m_wired) {
        return;
    }
    switch (state) {
    case AppLifecycleState::Resumed: {
        const qint64 now = clock().monotonicMs();
        // The first check counts as due, later ones only after more than kResumeCheckInterval.
        // Because checkForAppUpdate() records the time, switching quickly between windows does not
        // repeat these requests. The monotonic clock keeps changes of the system time out of it.
        if (!m_lastUpdateCheck || now - *m_lastUpdateCheck > kResumeCheckInterval.count()) {
            checkForAppUpdate(kResumeUpdateCheckDelay);
            if (currentStatus() == AuthStatus::Authenticated) {
                callIfSet(m_services.refreshRealName);
                callIfSet(m_services.refreshAnnouncements);
            }
        }
        // Happens on every return, whatever the interval above says. The ringing call is asked for
        // when the callback runs, so one that ended in the meantime opens no page.
        afterNextFrame([this] {
            Navigator *navigator = rootNavigatorKey.currentNavigator();
            if (!navigator || !m_services.ringingCall) {
                return;
            }
            if (const std::optional<IncomingCallInfo> call = m_services.ringingCall()) {
                callIfSet(m_services.openIncomingCallPage, *navigator, *call);
            }
        });
        break;
    }
    // Losing the focus is enough to make sure the background service runs; the window need not be
    // hidden.
    case AppLifecycleState::Paused:
    case AppLifecycleState::Inactive:
        afterNextFrame([this] { ensureBackgroundPersistence(); });
        break;
    case AppLifecycleState::Hidden:
    case AppLifecycleState::Detached:
        break;
    }
}

void TarvikIMApp::ensureBackgroundPersistence()
{
    try {
        // If the running state cannot be asked, the service counts as stopped and a start is
        // attempted.
        const bool running = m_services.isBackgroundServiceRunning && m_services.isBackgroundServiceRunning();
        if (!running) {
            callIfSet(m_services.startBackgroundService);
        }
    } catch (...) {
        log(kAppArea, QStringLiteral("keeping the connection in the background failed"));
    }
}

} // namespace nimbrel
