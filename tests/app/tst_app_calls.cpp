/*
 * Exercises the call service in the running application with a fake media engine, the other party
 * being played through the server's call desk. Bob's calls are created there and must reach
 * alice's service, notification and ringing page; alice's own calls go out through
 * placeCallToBob(). The tests share one application and run in declaration order, so those before
 * the last wait for the idle state before they finish. The sign-out test has to stay last, because
 * it leaves the application on the sign-in screen.
 */
#include "support/app_harness.h"
#include "support/fake_rtc_engine.h"
#include "support/manual_clock.h"
#include "support/server/call_routes.h"
#include "support/test_main.h"

#include <app.h>
#include <core/router/navigator.h>
#include <core/services/api/auth_service.h>
#include <core/services/call_service.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <features/call/pages/incoming_call_page.h>
#include <features/call/widgets/call_overlay_wrapper.h>
#include <features/call/widgets/desktop_call_window.h>

using namespace nimbrel;
using namespace nimbrel::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Calls inside the whole application: the signed-in account's call service is there without any
// screen asking for it, so a call from another user rings at once (the notification, the ringing
// state the root view reopens its page from); unanswered it is declined after 30 s and the server
// records it; signing out ends a call in progress.
class TestAppCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aCallFromAnotherUserRingsWithoutAnyScreen();
    void theRingingPageOpensAndClosesWithTheCall();
    void aPlacedCallShowsTheFloatingWindow();
    void signingOutEndsTheCall();

private:
    // Alice calls Bob; true once the call is placed.
    bool placeCallToBob()
    {
        bool placed = false;
        // The lambda captures nothing and takes its inputs as parameters: these are copied into
        // the coroutine's frame, while captures would go with the temporary lambda at the end of
        // this statement.
        spawn(u"test", [](bool *out, QString bob) -> QCoro::Task<> {
            QCoro::Task<bool> starting = providerContainer()
                                             .read(callServiceProvider)
                                             .startCall(std::nullopt, u"Bob"_s, bob, CallType::Voice);
            *out = co_await starting;
        }(&placed, m_bob));
        // A refused call and one that does not finish in time look the same to the caller: false.
        return settle([&] { return placed; });
    }
    bool settle(const std::function<bool()> &condition) { return settleApp(*m_clock, condition); }
    CallService &calls() const { return providerContainer().read(callServiceProvider); }
    server::CallDesk &desk() const { return server::CallDesk::of(m_app->server().backend()); }

    ManualClock *m_clock = nullptr;
    AppHarness *m_app = nullptr;
    QString m_alice;
    QString m_bob;
};

void TestAppCalls::initTestCase()
{
    m_clock = new ScopedManualClock();
    m_app = &AppHarness::create();
    // Registered before start(), so the application comes up with the fake engine already among
    // its platform services.
    m_app->platform().add<FakeRtcEngineService>();
    m_app->storeSession(u"alice"_s);
    m_alice = m_app->server().userId(u"alice"_s);
    m_app->server().signIn(u"bob"_s);
    m_bob = m_app->server().userId(u"bob"_s);
    m_app->start();
    QVERIFY(settle([this] { return m_app->location() == u"/home"_s; }));
    QVERIFY(settle([this] {
        const QList<server::WsSession *> open = m_app->server()->openSessions();
        return std::any_of(open.begin(), open.end(),
                           [this](server::WsSession *s) { return s->userId() == m_alice; });
    }));
}

void TestAppCalls::aCallFromAnotherUserRingsWithoutAnyScreen()
{
    // Only growth over this count is checked, so notifications shown earlier do not matter.
    const int shownBefore = int(m_app->notifications().shown.size());
    desk().create(m_bob, Json{{"target_user_id", m_alice}, {"call_type", "video"}});
    const qint64 id = desk().lastCallId();
    QVERIFY(settle([&] { return calls().state().state == CallState::Incoming; }));
    QCOMPARE(calls().state().callInfo->callId, id);
    QVERIFY(settle([&] { return int(m_app->notifications().shown.size()) > shownBefore; }));

    // The jump uses the service's own constant, so the test follows if the timeout changes. The
    // server's record must turn to rejected, and the client must also drop its call info.
    m_clock->advance(CallService::kIncomingCallTimeout);
    QVERIFY(settle([&] { return desk().call(id)->state == server::CallDesk::State::Rejected; }));
    QVERIFY(settle([&] { return calls().state().state == CallState::Idle && !calls().state().callInfo; }));
    // The ringing page goes with the call it rang for (the next test's call must not find it).
    Navigator *navigator = m_app->app()->navigator();
    QVERIFY(settle([&] { return navigator->topRouteName() != u"/incoming_call"_s; }));
}

void TestAppCalls::theRingingPageOpensAndClosesWithTheCall()
{
    Navigator *navigator = m_app->app()->navigator();
    desk().create(m_bob, Json{{"target_user_id", m_alice}, {"call_type", "voice"}});
    const qint64 id = desk().lastCallId();
    IncomingCallPage *page = nullptr;
    // The top page is cast only when its route is the ringing one; otherwise the poll goes on with
    // null. Comparing the call id keeps a page of another call from passing.
    QVERIFY(settle([&] {
        page = navigator->topRouteName() == u"/incoming_call"_s
                   ? qobject_cast<IncomingCallPage *>(navigator->topPage())
                   : nullptr;
        return page && page->record().callId == id;
    }));
    QCOMPARE(page->record().callerId, m_bob);
    QVERIFY(!m_app->app()->callOverlay()->callWindow()); // ringing shows no window
    // Here the caller gives up, so page and state must both clear without any action by alice.
    desk().cancel(m_bob, QString::number(id));
    QVERIFY(settle([&] { return navigator->topRouteName() != u"/incoming_call"_s; }));
    QVERIFY(settle([&] { return calls().state().state == CallState::Idle; }));
}

void TestAppCalls::aPlacedCallShowsTheFloatingWindow()
{
    CallOverlayWrapper *overlay = m_app->app()->callOverlay();
    // The overlay wraps the navigator itself, not a single page, so the window does not belong to
    // the page on top.
    QCOMPARE(overlay->child(), m_app->app()->navigator());
    QVERIFY(placeCallToBob());
    DesktopCallWindow *window = overlay->callWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->panelGeometry().size(), QSize(460, 400));
    window->hangUp();
    // The overlay is asked again instead of using the old pointer, since the window may be gone
    // after hanging up.
    QVERIFY(settle([&] { return !overlay->callWindow(); }));
    QVERIFY(settle([&] { return calls().state().state == CallState::Idle; }));
}

void TestAppCalls::signingOutEndsTheCall()
{
    QVERIFY(placeCallToBob());
    // Taken before the sign-out, which ends the call and with it the client's call info.
    const qint64 id = calls().state().callInfo->callId;
    spawn(u"test", providerContainer().read(authServiceProvider).logout());
    QVERIFY(settle([this] { return m_app->location() == u"/login"_s; }));
    // There is no wait here: the server must already have the call as ended when the sign-in
    // screen appears, so an end sent later would fail.
    QCOMPARE(desk().call(id)->state, server::CallDesk::State::Ended);
    const auto ends = m_app->server()->requestsTo("POST", u"/call/end"_s);
    QVERIFY(!ends.isEmpty());
    // The newest request is the one that counts, as an earlier hang-up may be in the list too.
    QCOMPARE(Json::parse(ends.last().body.toStdString()).value("reason", std::string()),
             std::string("logout"));
}

NIMBREL_TEST_MAIN(TestAppCalls)
#include "tst_app_calls.moc"
