/*
 * Drives the root view, TarvikIMApp, with its outside services replaced by closures over a
 * Recorder, and checks which calls it makes, in what order and when. Most tests build a
 * RootFixture, which shows the view, lets the first frame pass so that it is wired, and empties
 * the call log. The test then fires a kept hook, handler, server event or status change and
 * compares what the log gained. The Recorder holds the state these closures share, so it has to
 * outlive the view. Tests that depend on delays create a manual clock before the view and step it
 * by hand.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/test_main.h"

#include <app.h>
#include <core/i18n/app_localizations.h>
#include <core/i18n/language_notifier.h>
#include <core/router/navigator.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_mode_notifier.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <routes/app_routes.h>

#include <QSignalSpy>

#include <QCoroTask>
#include <QCoroTimer>

#include <optional>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace std::chrono_literals;

namespace {

// The services of the root view as recorders: every call is written to `calls` by name; the sign-in
// status is whatever the test sets; hooks and handlers are kept so the test can fire them.
struct Recorder {
    // Kept in call order, registrations included: `on:` marks a server event and `hook:` a message
    // hook. Snack bars and notifications go to lists of their own, so their order relative to
    // these calls is not recorded.
    QStringList calls;
    // The view and the fixture's router both read this field through closures when they need it.
    // Writing it directly tells no listener; setStatus does.
    AuthStatus status = AuthStatus::Unauthenticated;
    QList<RootViewServices::StatusListener> statusListeners;
    // A list for each event, because two views can register on one recorder, as in
    // forcedSignOutToleratesFailures.
    QHash<QString, QList<RootViewServices::EventHandler>> events;
    RootViewServices::MessageHook realNameHook;
    RootViewServices::MessageHook friendshipHook;
    RootViewServices::PayloadHandler tapHandler;
    RootViewServices::CallHandler callHandler;
    std::optional<IncomingCallInfo> ringing;
    QStringList snackBars;
    QStringList notifications;
    // Counted when a sign-out starts, not when it ends.
    int logouts = 0;
    // A sign-out takes this long.
    Millis logoutDuration = 1s;

    // The closures keep a pointer to this recorder, so it must stay at its address for as long as
    // the returned struct or a copy of it is in use. A test may replace single members before it
    // hands the struct to a view.
    RootViewServices services()
    {
        RootViewServices s;
        // Makes a closure that logs one fixed name, for services without arguments. The name is
        // copied into the closure, since it is called long after services() has returned.
        const auto record = [this](const QString &name) { return [this, name] { calls.append(name); }; };
        s.authStatus = [this] { return status; };
        s.listenAuthStatus = [this](RootViewServices::StatusListener l) {
            statusListeners.append(std::move(l));
        };
        // The count and the log entry come before the first suspension, so a test sees the call
        // while the sign-out is still running; the status changes only once logoutDuration has
        // passed. A coroutine lambda reads its captures through the closure object, which
        // therefore has to live until the coroutine ends.
        s.logout = [this]() -> QCoro::Task<> {
            ++logouts;
            calls.append(u"logout"_s);
            auto delayTask = delay(logoutDuration);
            co_await delayTask;
            setStatus(AuthStatus::Unauthenticated);
        };
        s.onServerEvent = [this](const QString &event, RootViewServices::EventHandler h) {
            calls.append(u"on:"_s + event);
            events[event].append(std::move(h));
        };
        s.setRealNameRequiredHook = [this](RootViewServices::MessageHook h) {
            calls.append(u"hook:40301"_s);
            realNameHook = std::move(h);
        };
        s.setFriendshipRequiredHook = [this](RootViewServices::MessageHook h) {
            calls.append(u"hook:40302"_s);
            friendshipHook = std::move(h);
        };
        s.setNotificationTapHandler = [this](RootViewServices::PayloadHandler h) {
            calls.append(u"tapHandler"_s);
            tapHandler = std::move(h);
        };
        s.setIncomingCallHandler = [this](RootViewServices::CallHandler h) {
            calls.append(u"callHandler"_s);
            callHandler = std::move(h);
        };
        // Caller and payload are joined so that one comparison covers both: Carol with `call:77`
        // gives `Carol|call:77`.
        s.showIncomingCallNotification = [this](const IncomingCallInfo &call, const QString &payload) {
            notifications.append(call.callerName + u"|"_s + payload);
        };
        s.ringingCall = [this] { return ringing; };
        s.openIncomingCallPage = [this](Navigator &, const IncomingCallInfo &call) {
            calls.append(u"incomingCallPage:"_s + QString::number(call.callId));
        };
        s.showSnackBar = [this](QWidget *, const QString &text) { snackBars.append(text); };
        s.resetChatList = record(u"resetChatList"_s);
        s.resetContactList = record(u"resetContactList"_s);
        s.invalidateChatDetails = record(u"invalidateChatDetails"_s);
        s.openFriendRequestsPanel = record(u"openFriendRequestsPanel"_s);
        s.markRealNameRequired = record(u"markRealNameRequired"_s);
        s.promptRealName = record(u"promptRealName"_s);
        s.refreshRealName = record(u"refreshRealName"_s);
        s.resetRealName = record(u"resetRealName"_s);
        s.loadFriendRequestUnread = record(u"loadFriendRequestUnread"_s);
        s.refreshAnnouncements = record(u"refreshAnnouncements"_s);
        s.resetAnnouncements = record(u"resetAnnouncements"_s);
        // Stays false even after startBackgroundService was called, so a test that expects a
        // single start relies on the view and not on this answer.
        s.isBackgroundServiceRunning = [] { return false; };
        s.startBackgroundService = record(u"startBackgroundService"_s);
        return s;
    }

    // The field changes before the listeners run, so one that asks for authStatus already gets the
    // new value. An unchanged status is passed on as well, with previous equal to next; telling
    // the two cases apart is left to the listener.
    void setStatus(AuthStatus next)
    {
        const AuthStatus previous = std::exchange(status, next);
        for (const auto &listener : statusListeners) {
            listener(previous, next);
        }
    }

    // Runs the handlers registered for the event, in registration order, with a payload that holds
    // just the type. value() returns a copy of the list, and an empty one for an event nobody
    // registered, so such a push does nothing.
    void push(const QString &event)
    {
        for (const auto &handler : events.value(event)) {
            handler(Json::object({{"type", event.toStdString()}}));
        }
    }

    // The calls made since the last take.
    QStringList take() { return std::exchange(calls, {}); }
};

// A shown root view over the application's router, wired.
struct RootFixture {
    // The status is set before the router and the view are built, as both can ask for it. The
    // drained events include the first frame, after which the view registers its handlers; take()
    // then drops those calls, so that a test sees only what it causes itself.
    explicit RootFixture(AuthStatus status = AuthStatus::Authenticated)
    {
        recorder.status = status;
        router = createAppRouter([this] { return recorder.status; });
        app = std::make_unique<TarvikIMApp>(router.get(), recorder.services());
        app->resize(800, 600);
        app->show();
        test::drainEvents();
        recorder.take();
    }

    // The order of these members matters: they are destroyed in reverse, so the view goes before
    // the router it points to, and both go before the recorder that their closures read.
    Recorder recorder;
    std::unique_ptr<Router> router;
    std::unique_ptr<TarvikIMApp> app;
};

} // namespace

class TestRootView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so every one gets a newly built platform.
    // m_container is not renewed here and lasts as long as the test object.
    void init() { m_platform.emplace(); }
    void cleanup() { m_platform.reset(); }
    void wiresAfterTheFirstFrameInOrder();
    void routesNotificationClicks_data();
    void routesNotificationClicks();
    void notificationReusesAnOpenConversation();
    void forcedSignOutRunsOnce();
    void forcedSignOutToleratesFailures();
    void resumeChecksAfterMoreThanThirtySeconds_data();
    void resumeChecksAfterMoreThanThirtySeconds();
    void resumeReopensARingingCall();
    void updateNoticeRecordsACheck();
    void realNameHookMarksPromptsAndReloads();
    void friendshipHookReloadsDetailsAndShowsTheMessage();
    void signInAndOutRefreshAndReset();
    void incomingCallNotifiesAndOpensThePage();
    void backgroundKeepsTheConnection();
    void themeSwitchFadesOverTwoHundredMilliseconds();
    void languageChangeRebuildsTheScreens();

private:
    // The platform the start-up installs before the root view is built (the language is read from
    // its preferences).
    std::optional<test::FakePlatform> m_platform;
    // The home the router opens reads its state and services through the container.
    test::ScopedContainer m_container;
};

// Builds the view by hand, because RootFixture would drain the events and discard the very calls
// that are checked here. Neither the constructor nor show() may register anything; that waits for
// the event pass.
void TestRootView::wiresAfterTheFirstFrameInOrder()
{
    test::ScopedManualClock clock;
    Recorder recorder;
    recorder.status = AuthStatus::Authenticated;
    auto router = createAppRouter([&recorder] { return recorder.status; });
    TarvikIMApp app(router.get(), recorder.services());
    QVERIFY(!app.isWired());
    QVERIFY(recorder.calls.isEmpty());
    app.show();
    QVERIFY2(!app.isWired(), "not before the first frame");
    test::drainEvents();
    QVERIFY(app.isWired());
    // The whole list is compared, so an added, missing or moved call fails. A change to the wiring
    // has to be repeated here in the same place.
    QCOMPARE(recorder.take(),
             (QStringList{u"callHandler"_s, u"tapHandler"_s, u"on:force_logout"_s, u"on:app_update_changed"_s,
                          u"hook:40301"_s, u"on:real_name_changed"_s, u"refreshRealName"_s, u"hook:40302"_s,
                          u"loadFriendRequestUnread"_s, u"on:announcement_new"_s,
                          u"on:announcement_changed"_s, u"refreshAnnouncements"_s}));
    // Wiring counts as an update check, and the resume tests measure their thirty seconds from it.
    QVERIFY(app.lastUpdateCheck().has_value());
}

// Each row gives a payload, the location expected after the delay, and whether the friend requests
// panel opens. `none` is where the test already stands, so those rows show that nothing was
// navigated.
void TestRootView::routesNotificationClicks_data()
{
    QTest::addColumn<std::optional<QString>>("payload");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("friendPanel");

    const auto none = u"/home"_s;
    QTest::newRow("no payload") << std::optional<QString>() << none << false;
    QTest::newRow("empty payload") << std::optional<QString>(u""_s) << none << false;
    QTest::newRow("call does nothing") << std::optional<QString>(u"call:12"_s) << none << false;
    QTest::newRow("friend requests panel") << std::optional<QString>(u"friend_requests"_s) << none << true;
    QTest::newRow("join requests of a group")
        << std::optional<QString>(u"join_requests:group:g1"_s) << u"/chat/g1?type=group"_s << false;
    QTest::newRow("join requests of a channel")
        << std::optional<QString>(u"join_requests:channel:k1"_s) << u"/chat/k1?type=channel"_s << false;
    QTest::newRow("join requests, unknown type is private")
        << std::optional<QString>(u"join_requests:team:t1"_s) << u"/chat/t1?type=private"_s << false;
    // Exactly three parts are needed. With two or four the payload is dropped, and it is not taken
    // for a bare chat id either, which would have led to a private chat.
    QTest::newRow("join requests, two parts")
        << std::optional<QString>(u"join_requests:group"_s) << none << false;
    QTest::newRow("join requests, four parts")
        << std::optional<QString>(u"join_requests:group:g1:x"_s) << none << false;
    QTest::newRow("bare id is a private chat")
        << std::optional<QString>(u"c42"_s) << u"/chat/c42?type=private"_s << false;
}

void TestRootView::routesNotificationClicks()
{
    QFETCH(std::optional<QString>, payload);
    QFETCH(QString, location);
    QFETCH(bool, friendPanel);

    test::ScopedManualClock clock;
    RootFixture f;
    f.router->go(u"/home"_s);
    QVERIFY(f.recorder.tapHandler);
    f.recorder.tapHandler(payload);
    // The panel is expected from the handler call itself, before the clock moves, while navigation
    // still waits for its delay.
    QCOMPARE(f.recorder.take().contains(u"openFriendRequestsPanel"_s), friendPanel);
    // One millisecond short of the delay the location must be unchanged, and the last millisecond
    // brings the change. Together the two checks pin the exact delay.
    clock.advance(TarvikIMApp::kNotificationNavigationDelay - 1ms);
    QCOMPARE(f.router->location(), u"/home"_s);
    clock.advance(1ms);
    QCOMPARE(f.router->location(), location);
}

// The stack is home, chat c1, user u1. A tap for c1 goes back to the open chat instead of adding a
// second one, which leaves two matches. The kept `name=Ann` proves it is the old entry, as a fresh
// one would be `/chat/c1?type=private`.
void TestRootView::notificationReusesAnOpenConversation()
{
    test::ScopedManualClock clock;
    RootFixture f;
    f.router->go(u"/home"_s);
    f.router->push(u"/chat/c1?name=Ann&type=private"_s);
    f.router->push(u"/user/u1"_s);
    f.recorder.tapHandler(u"c1"_s);
    clock.advance(TarvikIMApp::kNotificationNavigationDelay);
    QCOMPARE(f.router->location(), u"/chat/c1?name=Ann&type=private"_s);
    QCOMPARE(f.router->matches().size(), 2);
}

void TestRootView::forcedSignOutRunsOnce()
{
    test::ScopedManualClock clock;
    RootFixture f;
    f.router->go(u"/home"_s);
    // The second event arrives while the first sign-out is still waiting in its delay, so it must
    // add no reset, no snack bar and no logout.
    f.recorder.push(u"force_logout"_s);
    f.recorder.push(u"force_logout"_s);
    QVERIFY(f.app->isForcedSignOutRunning());
    QCOMPARE(f.recorder.take(), (QStringList{u"resetChatList"_s, u"resetContactList"_s, u"logout"_s}));
    QCOMPARE(f.recorder.snackBars.size(), 1);
    QCOMPARE(f.recorder.snackBars.first(), nimbrel::tr(u"ui_device_session_terminated_relogin"_s));

    clock.advance(f.recorder.logoutDuration);
    QVERIFY(!f.app->isForcedSignOutRunning());
    QCOMPARE(f.recorder.logouts, 1);
    // The recorder tells its status listeners of a change but not the router, so refresh() makes
    // the router ask again. It now reads Unauthenticated and leaves `/home` for `/login`.
    f.router->refresh();
    QCOMPARE(f.router->location(), u"/login"_s);

    // The guard covers only a running sign-out: once that has ended, a new event starts another.
    f.recorder.push(u"force_logout"_s);
    QCOMPARE(f.recorder.logouts, 2);
    // The second one ends too, before the test's clock goes.
    clock.advance(f.recorder.logoutDuration);
    QVERIFY(!f.app->isForcedSignOutRunning());
}

// Two failures in one run: a reset that throws at once must not keep the sign-out from starting,
// and a logout that throws after 10 ms must not leave the running flag set.
void TestRootView::forcedSignOutToleratesFailures()
{
    test::ScopedManualClock clock;
    RootFixture f;
    RootViewServices services = f.recorder.services();
    services.resetChatList = [] { throw std::runtime_error("disposed"); };
    services.logout = []() -> QCoro::Task<> {
        auto delayTask = delay(10ms);
        co_await delayTask;
        throw std::runtime_error("network");
    };
    auto router = createAppRouter([] { return AuthStatus::Authenticated; });
    TarvikIMApp app(router.get(), services);
    app.show();
    test::drainEvents();
    // The fixture's own view registered for this event first and the view under test second, so
    // the last handler is the right one. push() would run both.
    f.recorder.events.value(u"force_logout"_s).constLast()(Json::object());
    QVERIFY(app.isForcedSignOutRunning());
    clock.advance(10ms);
    QVERIFY2(!app.isForcedSignOutRunning(), "the flag is cleared after a failed sign-out");
}

// The rows at 30000 and 30001 ms pin the limit as strictly more than thirty seconds. The
// signed-out row shows that the update check does not depend on the sign-in, while the refreshes
// do.
void TestRootView::resumeChecksAfterMoreThanThirtySeconds_data()
{
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("checks");
    QTest::addColumn<bool>("refreshes");

    QTest::newRow("exactly 30 s: nothing") << AuthStatus::Authenticated << 30000 << false << false;
    QTest::newRow("a little over: checks and refreshes")
        << AuthStatus::Authenticated << 30001 << true << true;
    QTest::newRow("signed out: checks only") << AuthStatus::Unauthenticated << 45000 << true << false;
    QTest::newRow("soon after: nothing") << AuthStatus::Authenticated << 5000 << false << false;
}

void TestRootView::resumeChecksAfterMoreThanThirtySeconds()
{
    QFETCH(AuthStatus, status);
    QFETCH(int, afterMs);
    QFETCH(bool, checks);
    QFETCH(bool, refreshes);

    test::ScopedManualClock clock;
    RootFixture f(status);
    // Set during wiring, and the clock has stood still since, so the gap at the resume is exactly
    // afterMs.
    const qint64 first = *f.app->lastUpdateCheck();
    clock.advance(Millis(afterMs));
    f.app->onAppLifecycleStateChanged(AppLifecycleState::Resumed);
    test::drainEvents();
    QCOMPARE(*f.app->lastUpdateCheck() != first, checks);
    const QStringList calls = f.recorder.take();
    QCOMPARE(calls.contains(u"refreshRealName"_s), refreshes);
    QCOMPARE(calls.contains(u"refreshAnnouncements"_s), refreshes);
}

// The first resume, with nothing ringing, must open no page. Its take() also empties the log, so
// the checks below see the second resume alone. The clock never moves, which keeps the
// thirty-second check and its refreshes out of the final list.
void TestRootView::resumeReopensARingingCall()
{
    test::ScopedManualClock clock;
    RootFixture f;
    f.app->onAppLifecycleStateChanged(AppLifecycleState::Resumed);
    test::drainEvents();
    QVERIFY(!f.recorder.take().contains(u"incomingCallPage:5"_s));
    f.recorder.ringing = IncomingCallInfo{5, u"Bob"_s, true};
    f.app->onAppLifecycleStateChanged(AppLifecycleState::Resumed);
    QVERIFY2(f.recorder.calls.isEmpty(), "after the next frame");
    test::drainEvents();
    QCOMPARE(f.recorder.take(), QStringList{u"incomingCallPage:5"_s});
}

// A notice from the server moves the time of the last check. With wiring at 0 s, the notice at 10
// s and the resume at 40 s, forty seconds have passed since wiring but exactly thirty since the
// notice, so no new check is recorded.
void TestRootView::updateNoticeRecordsACheck()
{
    test::ScopedManualClock clock;
    RootFixture f;
    clock.advance(10s);
    f.recorder.push(u"app_update_changed"_s);
    const qint64 noticed = *f.app->lastUpdateCheck();
    QCOMPARE(noticed, clock.monotonicMs());
    clock.advance(30s);
    f.app->onAppLifecycleStateChanged(AppLifecycleState::Resumed);
    test::drainEvents();
    QCOMPARE(*f.app->lastUpdateCheck(), noticed);
}

// The hook marks, prompts and reloads in that order, whereas the server event only reloads and
// must not prompt.
void TestRootView::realNameHookMarksPromptsAndReloads()
{
    RootFixture f;
    f.recorder.realNameHook(u"please verify"_s);
    QCOMPARE(f.recorder.take(),
             (QStringList{u"markRealNameRequired"_s, u"promptRealName"_s, u"refreshRealName"_s}));
    f.recorder.push(u"real_name_changed"_s);
    QCOMPARE(f.recorder.take(), QStringList{u"refreshRealName"_s});
}

void TestRootView::friendshipHookReloadsDetailsAndShowsTheMessage()
{
    RootFixture f;
    f.recorder.friendshipHook(u"add them as a friend first"_s);
    QCOMPARE(f.recorder.take(), QStringList{u"invalidateChatDetails"_s});
    QCOMPARE(f.recorder.snackBars, QStringList{u"add them as a friend first"_s});
}

// Starts in Loading so that the first Authenticated is a real change. The repeated Authenticated
// reaches the view too, which has to compare previous with next and do nothing.
void TestRootView::signInAndOutRefreshAndReset()
{
    RootFixture f(AuthStatus::Loading);
    QVERIFY(!f.recorder.calls.contains(u"refreshRealName"_s));
    f.recorder.setStatus(AuthStatus::Authenticated);
    QCOMPARE(f.recorder.take(),
             (QStringList{u"refreshRealName"_s, u"loadFriendRequestUnread"_s, u"refreshAnnouncements"_s}));
    f.recorder.setStatus(AuthStatus::Authenticated);
    QVERIFY2(f.recorder.take().isEmpty(), "a new user profile is no new sign-in");
    f.recorder.setStatus(AuthStatus::Unauthenticated);
    QCOMPARE(f.recorder.take(), (QStringList{u"resetRealName"_s, u"resetAnnouncements"_s}));
}

// The notification carries `call:` and the call's id, a payload that does nothing when tapped (see
// routesNotificationClicks_data). The page is opened by this handler, without waiting for a tap.
void TestRootView::incomingCallNotifiesAndOpensThePage()
{
    RootFixture f;
    f.recorder.callHandler(IncomingCallInfo{77, u"Carol"_s, false});
    QCOMPARE(f.recorder.notifications, QStringList{u"Carol|call:77"_s});
    QCOMPARE(f.recorder.take(), QStringList{u"incomingCallPage:77"_s});
}

// Paused followed by Hidden must lead to one start of the background service, not two, and to no
// other call.
void TestRootView::backgroundKeepsTheConnection()
{
    RootFixture f;
    f.app->onAppLifecycleStateChanged(AppLifecycleState::Paused);
    f.app->onAppLifecycleStateChanged(AppLifecycleState::Hidden);
    test::drainEvents();
    QCOMPARE(f.recorder.take(), QStringList{u"startBackgroundService"_s});
}

void TestRootView::themeSwitchFadesOverTwoHundredMilliseconds()
{
    test::ScopedManualClock clock;
    test::FakePlatform platform;
    ProviderContainer container;
    // The notifier read below and the view must share one container, so this one is made current
    // before the fixture is built. The inner block destroys the fixture before the container is
    // taken away again.
    setProviderContainer(&container);
    {
        RootFixture f;
        ThemeModeNotifier &themeMode = container.read(themeModeProvider);
        // Picks the look that is not showing now, since setting the same one again would leave
        // nothing to fade.
        const ThemeMode other = ThemeService::instance().isDark() ? ThemeMode::Light : ThemeMode::Dark;
        spawn(u"Test", themeMode.setThemeMode(other));
        test::drainEvents();
        QCOMPARE(ThemeService::instance().themeMode(), other);
        // The old look fades out over the new one.
        QVERIFY(f.app->findChild<QWidget *>(u"themeSwitchFade"_s));
        clock.advance(199ms);
        QVERIFY(f.app->findChild<QWidget *>(u"themeSwitchFade"_s));
        clock.advance(1ms);
        // Deferred deletions are carried out only when their events are delivered. Without this
        // line the faded widget could still be found as a child after its time is up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.app->findChild<QWidget *>(u"themeSwitchFade"_s));
    }
    // No container is current after this, so a test placed behind this one has to set its own, as
    // languageChangeRebuildsTheScreens does.
    setProviderContainer(nullptr);
}

void TestRootView::languageChangeRebuildsTheScreens()
{
    test::ScopedManualClock clock;
    test::FakePlatform platform;
    ProviderContainer container;
    setProviderContainer(&container);
    {
        RootFixture f;
        f.router->go(u"/home"_s);
        f.router->push(u"/settings"_s);
        test::drainEvents();
        // These pointers serve only for comparing addresses. The pages may be gone after the
        // switch, so they must not be dereferenced.
        const QList<QWidget *> before = f.app->navigator()->pages();
        // Thai if the interface is in English, otherwise English, so the language really changes
        // whatever the test starts with.
        const AppLanguage other = container.read(languageProvider).state() == AppLanguage::en
                                      ? AppLanguage(AppLanguage::th)
                                      : AppLanguage(AppLanguage::en);
        spawn(u"Test", container.read(languageProvider).setLanguage(other));
        test::drainEvents();
        const QList<QWidget *> after = f.app->navigator()->pages();
        // The screens are new but the stack is not: the same number of pages, with settings still
        // on top of home.
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            QVERIFY2(!before.contains(after.at(i)), "every screen is built anew");
        }
        QCOMPARE(f.router->location(), u"/settings"_s);
    }
    setProviderContainer(nullptr);
}

NIMBREL_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
