/*
 * Runs the whole application on one restored session, from its start to a sign-out forced by the
 * server. The tests report clicks and lifecycle changes, let the server answer or push, and read
 * the results from the route, the desktop panel, the snack bar, the stored credentials and the
 * captured log. They share that one session and run in the order of their declaration, so the
 * forced sign-out has to stay last: a test after it would no longer find alice signed in.
 */
#include "support/app_harness.h"
#include "support/manual_clock.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <app.h>
#include <core/i18n/app_localizations.h>
#include <core/platform/app_lifecycle.h>
#include <core/router/router.h>
#include <core/services/api/api_client.h>
#include <core/services/offline_message_queue.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/log.h>
#include <core/widgets/snack_bar_host.h>
#include <shared/navigation/desktop_state.h>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The whole application, started with the session a previous run left behind, against the local
// server. Virtual time drives the application's own timers; the sockets run in real time.
class TestAppSignedIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void restoresTheSessionAndLandsOnHome();
    void routesNotificationClicks_data();
    void routesNotificationClicks();
    void realNameAndFriendshipCodesReachTheRootView();
    void returningToTheForegroundChecksAfterMoreThanThirtySeconds();
    void forcedSignOutTwiceSignsOutOnceAndLandsOnLogin();

private:
    // Lets zero-delay timers and the sockets run until the condition holds (real time bound).
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s);
    void resume();

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
    // Filled by m_sink and shared by the tests, so a test clears it before it counts lines.
    QStringList m_log;
    std::unique_ptr<ScopedLogSink> m_sink;
};

bool TestAppSignedIn::settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return settleApp(*m_clock, condition, timeout);
}

// Leaves the foreground and comes back in one go; the step to Inactive makes the second report a
// change of state and not a repeat.
void TestAppSignedIn::resume()
{
    AppLifecycle::instance().report(AppLifecycleState::Inactive);
    AppLifecycle::instance().report(AppLifecycleState::Resumed);
}

void TestAppSignedIn::initTestCase()
{
    // Both stay until the process ends, with the application they serve.
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    m_sink = std::make_unique<ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_app->storeSession(u"alice"_s);
    m_app->start();
}

void TestAppSignedIn::restoresTheSessionAndLandsOnHome()
{
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    QVERIFY(m_app->server().waitForRequests("GET", u"/user/me"_s));
    // The offline queue sends for the signed-in user only.
    QCOMPARE(OfflineMessageQueue::instance().owner(),
             std::optional<QString>(m_app->server().userId(u"alice"_s)));
    QVERIFY(settle([this] { return m_app->app()->isWired(); }));
    // The realtime link opens with the restored session.
    QVERIFY(settle([this] { return !m_app->server()->openSessions().isEmpty(); }));
    QVERIFY(settle([this] { return m_app->app()->isVisible(); }));
    QVERIFY(saveScreenshot(m_app->view(), u"app_signed_in"_s));
}

void TestAppSignedIn::routesNotificationClicks_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("friendRequestsPanel");

    const auto home = u"/home"_s;
    QTest::newRow("empty") << u""_s << home << false;
    QTest::newRow("a ringing call") << u"call:12"_s << home << false;
    QTest::newRow("friend requests") << u"friend_requests"_s << home << true;
    // The parts of the payload become the route: join_requests:group:g7 names the kind group and
    // the id g7, which gives /chat/g7?type=group.
    QTest::newRow("group join requests") << u"join_requests:group:g7"_s << u"/chat/g7?type=group"_s << false;
    QTest::newRow("channel join requests")
        << u"join_requests:channel:k2"_s << u"/chat/k2?type=channel"_s << false;
    QTest::newRow("join requests without an id") << u"join_requests:group"_s << home << false;
    // A payload without one of the prefixes above is taken as a conversation id and opened as a
    // private chat.
    QTest::newRow("a conversation") << u"c42"_s << u"/chat/c42?type=private"_s << false;
}

// Checks when a click takes effect as well as where it leads: the panel opens at once, the route
// changes only when the navigation delay is over. Every row first returns to /home and closes the
// panel, because the rows share one application.
void TestAppSignedIn::routesNotificationClicks()
{
    QFETCH(QString, payload);
    QFETCH(QString, location);
    QFETCH(bool, friendRequestsPanel);

    m_app->router()->go(u"/home"_s);
    QCOMPARE(m_app->location(), u"/home"_s);
    DesktopProfileNotifier &panel = providerContainer().read(desktopProfileProvider);
    closeDesktopPanel(providerContainer());
    m_app->notifications().click(payload.isEmpty() ? std::nullopt : std::optional<QString>(payload));
    // The friend-request panel opens at once.
    QCOMPARE(panel.state().type == DesktopPanelType::friendRequests, friendRequestsPanel);
    if (friendRequestsPanel) {
        QCOMPARE(panel.state().id, u"friend_requests"_s);
    }
    // One millisecond short of the delay the route must still be /home; the last millisecond then
    // brings the change.
    m_clock->advance(TarvikIMApp::kNotificationNavigationDelay - 1ms);
    QCOMPARE(m_app->location(), u"/home"_s);
    m_clock->advance(1ms);
    QCOMPARE(m_app->location(), location);
    // A click brings the window to the front.
    QVERIFY(m_app->platform().window().state.visible);
}

// Two probe routes on the server answer with the codes 40301 and 40302 in the reply envelope. The
// first must show up as a log line of the application, the second as a snack bar with the server's
// own message.
void TestAppSignedIn::realNameAndFriendshipCodesReachTheRootView()
{
    m_app->router()->go(u"/home"_s);
    TestServer &server = m_app->server();
    server->override("GET", u"/probe/real-name"_s, server::ServerReply::envelope(40301, u"verify first"_s));
    server->override("GET", u"/probe/friendship"_s,
                     server::ServerReply::envelope(40302, u"add them as a friend first"_s));
    ApiClient &api = providerContainer().read(apiClientProvider);

    bool done = false;
    // Named, so that its captures outlive the call it makes.
    const auto probe = [&api, &done](QString path) -> QCoro::Task<> {
        auto getTask = api.get(path);
        co_await getTask;
        done = true;
    };
    m_log.clear();
    spawn(u"Test", probe(u"/probe/real-name"_s));
    QVERIFY(settle([&] { return done; }));
    QCOMPARE(m_log.count(u"[App] real-name verification required"_s), 1);

    // Without this reset the next wait would end at once on the result of the first probe.
    done = false;
    spawn(u"Test", probe(u"/probe/friendship"_s));
    QVERIFY(settle([&] { return done; }));
    SnackBarHost *snackBars = SnackBarHost::of(&m_app->view());
    QVERIFY(snackBars);
    QCOMPARE(snackBars->currentOptions().value_or(SnackBarOptions()).message,
             u"add them as a friend first"_s);
    snackBars->clear();
}

// The first resume() leaves the last check at most one interval old, however much virtual time the
// earlier tests used. From there the clock goes exactly to the limit and then 1 ms past it.
void TestAppSignedIn::returningToTheForegroundChecksAfterMoreThanThirtySeconds()
{
    TarvikIMApp *root = m_app->app();
    resume();
    const qint64 checked = *root->lastUpdateCheck();
    const qint64 sinceCheck = m_clock->monotonicMs() - checked;
    QVERIFY(sinceCheck <= TarvikIMApp::kResumeCheckInterval.count());

    // Exactly thirty seconds later: no new check.
    m_clock->advance(TarvikIMApp::kResumeCheckInterval - Millis(sinceCheck));
    QVERIFY(settle([] { return true; }));
    resume();
    QCOMPARE(*root->lastUpdateCheck(), checked);

    // A little more: a new check from now.
    m_clock->advance(1ms);
    resume();
    QCOMPARE(*root->lastUpdateCheck(), m_clock->monotonicMs());
}

// Two force_logout messages are pushed back to back, and the second must not start another
// sign-out. The single log line and the single removal of auth_token show that it did not.
void TestAppSignedIn::forcedSignOutTwiceSignsOutOnceAndLandsOnLogin()
{
    m_app->router()->go(u"/home"_s);
    QVERIFY(settle([this] { return !m_app->server()->openSessions().isEmpty(); }));
    server::WsSession *session = m_app->server()->openSessions().constLast();
    // An open panel gives the check near the end something to find closed.
    providerContainer()
        .read(desktopProfileProvider)
        .set({.type = DesktopPanelType::friendRequests, .id = u"friend_requests"_s});
    m_log.clear();
    m_app->credentials().calls.clear();

    session->push(u"force_logout"_s);
    session->push(u"force_logout"_s);

    QVERIFY(settle([this] { return m_app->location() == u"/login"_s; }));
    // Reaching /login does not yet mean that the sign-out has finished, so the counts below wait
    // for the flag too.
    QVERIFY(settle([this] { return !m_app->app()->isForcedSignOutRunning(); }));
    QCOMPARE(m_log.count(u"[App] force_logout received, logging out"_s), 1);
    QCOMPARE(m_app->credentials().calls.count(u"remove auth_token"_s), 1);
    QVERIFY(!m_app->credentials().values.contains(u"auth_token"_s));
    QCOMPARE(OfflineMessageQueue::instance().owner(), std::nullopt);
    // The next account starts on an empty home.
    QVERIFY(providerContainer().read(desktopProfileProvider).state().isClosed());
    SnackBarHost *snackBars = SnackBarHost::of(&m_app->view());
    QVERIFY(snackBars);
    QCOMPARE(snackBars->currentOptions().value_or(SnackBarOptions()).message,
             nimbrel::tr(u"ui_device_session_terminated_relogin"_s));
}

NIMBREL_TEST_MAIN(TestAppSignedIn)
#include "tst_app_signed_in.moc"
