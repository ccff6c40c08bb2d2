/*
 * Runs the device count provider against a local test server and checks the number it settles on.
 * Each test gets its own signed-in account from init, and cleanup ends it. A test first fixes what
 * GET /user/devices will answer and only then reads the notifier through the account's container,
 * because that first read sends the request. It then polls until the phase it expects appears.
 * Later tests hold a reply open, drop the socket or replace the provider to see how an old and a
 * new count mix.
 */
#include "support/manual_clock.h"
#include "support/server/device_routes.h"
#include "support/server/server_reply.h"
#include "support/server/ws_session.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/services/api/api_client.h>
#include <core/services/api/websocket_provider.h>
#include <core/state/account_session.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <features/settings/providers/device_count_provider.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

namespace {

const QString kDeviceCountDevices = u"/user/devices"_s;
constexpr auto kDeviceCountWait = 5s;

// Builds reply data with ids from 1 and device ids from d0: devices(2) gives 1/d0 and 2/d1. The
// list starts as an array, so devices(0) holds an empty list and not a null.
Json devices(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"id", i + 1}, {"device_id", u"d%1"_s.arg(i).toStdString()}});
    }
    return {{"devices", list}};
}

} // namespace

// The number of signed-in devices: how a reply counts, when it is counted again, and that a count in
// progress neither hides the last one nor loses to an older answer.
class TestDeviceCount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void counts_data();
    void counts();
    void theLocalServerCountsTheDemoSessions();
    void countsAgainWhenTheSocketDropsAndReconnects();
    void keepsTheLastValueWhileReloading();
    void anAnswerForADisposedCountIsDropped();
    void theNextAccountStartsAfresh();

private:
    // Reads from the container on every call, since invalidating a provider or ending the session
    // builds a new notifier that a kept reference would miss.
    DeviceCountNotifier &count() { return m_account->container().read(deviceCountProvider); }
    // Returns false when the wait runs out. A phase left over from an earlier count also satisfies
    // it, so a test that triggers a recount waits for the request or the hanging reply first.
    bool waitForPhase(DeviceCountState::Phase phase)
    {
        return TestServer::waitUntil([&] { return count().state().phase == phase; }, kDeviceCountWait);
    }
    // Counts all such requests since the server started, so tests compare with an earlier value.
    int requests() { return m_account->server()->requestsTo("GET", kDeviceCountDevices).size(); }

    std::unique_ptr<SignedInAccount> m_account;
};

void TestDeviceCount::init()
{
    m_account = std::make_unique<SignedInAccount>(u"alice"_s);
    QVERIFY(m_account->isReady());
}

void TestDeviceCount::cleanup()
{
    // Held replies are let go while the server and its client still exist, so no request is left
    // waiting when the account is destroyed.
    m_account->server()->releaseHanging();
    m_account.reset();
}

// The device in use counts even when the server lists none, so missing, null and empty all give 1.
// A value of the wrong type fails instead.
void TestDeviceCount::counts_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<int>("expected");  // -1: failed
    QTest::addColumn<QString>("error"); // of a failure

    QTest::newRow("missing") << ServerReply::ok(Json::object()) << 1 << QString();
    QTest::newRow("null") << ServerReply::ok({{"devices", nullptr}}) << 1 << QString();
    QTest::newRow("empty") << ServerReply::ok(devices(0)) << 1 << QString();
    QTest::newRow("three") << ServerReply::ok(devices(3)) << 3 << QString();
    QTest::newRow("not a list") << ServerReply::ok({{"devices", "three"}}) << -1 << QString();
    QTest::newRow("refused") << ServerReply::envelope(4001, u"Not allowed"_s) << -1 << u"Not allowed"_s;
    // No data at all fails, unlike "missing", where the data is an object without the list.
    QTest::newRow("no data") << ServerReply::ok() << -1 << QString();
}

void TestDeviceCount::counts()
{
    QFETCH(ServerReply, reply);
    QFETCH(int, expected);
    QFETCH(QString, error);

    m_account->server()->override("GET", kDeviceCountDevices, reply);
    // Waits for the end of loading and not for one phase, because the rows end in Ready or in
    // Failed. The first poll starts the count.
    QVERIFY(TestServer::waitUntil([&] { return !count().state().isLoading(); }, kDeviceCountWait));
    const DeviceCountState &state = count().state();
    if (expected < 0) {
        QCOMPARE(state.phase, DeviceCountState::Phase::Failed);
        // A failed first count still shows 1.
        QCOMPARE(state.shownCount(), 1);
        if (!error.isEmpty()) {
            QCOMPARE(state.error, error);
        }
    } else {
        QCOMPARE(state.phase, DeviceCountState::Phase::Ready);
        QCOMPARE(state.value, std::optional<int>(expected));
    }
}

void TestDeviceCount::theLocalServerCountsTheDemoSessions()
{
    // No reply is scripted, so the server's own route answers. The sessions go in before the first
    // read of the count; the test's own sign-in is not recorded and adds nothing to the 2.
    server::DeviceDesk &desk = server::DeviceDesk::of(m_account->server().backend());
    desk.addSession(m_account->uuid(), {.deviceId = u"phone"_s, .type = u"ios"_s});
    desk.addSession(m_account->uuid(), {.deviceId = u"web"_s, .type = u"web"_s});
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));
    QCOMPARE(count().state().value, std::optional<int>(2));
}

void TestDeviceCount::countsAgainWhenTheSocketDropsAndReconnects()
{
    m_account->server()->override("GET", kDeviceCountDevices, ServerReply::ok(devices(2)));
    count();
    WebSocketService &socket = m_account->container().read(webSocketServiceProvider);
    QVERIFY(TestServer::waitUntil([&] { return socket.state() == WSConnectionState::Connected; },
                                  kDeviceCountWait));
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));
    // Taken once the socket is up and a count is ready, as connecting starts a count of its own.
    const int before = requests();

    server::WsSession *session = m_account->server().waitForSession(0);
    QVERIFY(session);
    session->abort();
    // The client must be seen leaving Connected, or the wait for the reconnect would pass on the
    // old connection.
    QVERIFY(TestServer::waitUntil([&] { return socket.state() != WSConnectionState::Connected; },
                                  kDeviceCountWait));
    // The drop costs one request and the reconnect another: from 2 the total goes to 3 here and to
    // 4 below.
    QVERIFY(TestServer::waitUntil([&] { return requests() == before + 1; }, kDeviceCountWait));
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));

    QVERIFY(TestServer::waitUntil(
        [&] {
            // Reconnecting waits on the manual clock, so each poll moves it on by a second.
            m_account->clock().advance(1s);
            return socket.state() == WSConnectionState::Connected;
        },
        kDeviceCountWait));
    QVERIFY(TestServer::waitUntil([&] { return requests() == before + 2; }, kDeviceCountWait));
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));
    QCOMPARE(count().state().value, std::optional<int>(2));
}

void TestDeviceCount::keepsTheLastValueWhileReloading()
{
    // The count runs again when the socket connects: that happens first, so that no count of its
    // own meets the hanging answer below.
    m_account->server()->override("GET", kDeviceCountDevices, ServerReply::ok(devices(3)));
    count();
    WebSocketService &socket = m_account->container().read(webSocketServiceProvider);
    QVERIFY(TestServer::waitUntil([&] { return socket.state() == WSConnectionState::Connected; },
                                  kDeviceCountWait));
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));
    m_account->server()->override("GET", kDeviceCountDevices, ServerReply::hang());
    // Spawned and not awaited, because the reload cannot finish while its reply hangs.
    spawn(u"test", count().reload());
    QVERIFY(m_account->server().waitForHanging());
    QVERIFY(count().state().isLoading());
    QCOMPARE(count().state().value, std::optional<int>(3));

    // After the failure the value is still 3 but shownCount() gives 1: what is shown depends on
    // the phase, not just on the stored value.
    m_account->server()->releaseHanging(ServerReply::envelope(500, u"busy"_s));
    QVERIFY(waitForPhase(DeviceCountState::Phase::Failed));
    QCOMPARE(count().state().value, std::optional<int>(3));
    QCOMPARE(count().state().shownCount(), 1);
}

void TestDeviceCount::anAnswerForADisposedCountIsDropped()
{
    // The trailing 1 limits this reply to one request. Waiting for it to hang makes sure the first
    // count has used it before the next reply is set.
    m_account->server()->override("GET", kDeviceCountDevices, ServerReply::hang(), 1);
    count();
    QVERIFY(m_account->server().waitForHanging());
    // A new REST client builds a new count, which asks again; the first answer comes late.
    m_account->server()->override("GET", kDeviceCountDevices, ServerReply::ok(devices(4)));
    m_account->container().invalidate(apiClientProvider);
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));
    QCOMPARE(count().state().value, std::optional<int>(4));
    // No other reply has 7 devices, so a 7 could only come from the disposed count. The settling
    // gives it time to arrive before the check.
    m_account->server()->releaseHanging(ServerReply::ok(devices(7)));
    m_account->settle();
    QCOMPARE(count().state().value, std::optional<int>(4));
}

void TestDeviceCount::theNextAccountStartsAfresh()
{
    m_account->server()->override("GET", kDeviceCountDevices, ServerReply::ok(devices(3)), 1);
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));
    m_account->server()->override("GET", kDeviceCountDevices, ServerReply::ok(devices(2)));
    endAccountSession(m_account->container());
    // Checked without a wait, so the old account's 3 may not show even for a moment.
    QVERIFY(count().state().isLoading());
    QCOMPARE(count().state().value, std::nullopt);
    QVERIFY(waitForPhase(DeviceCountState::Phase::Ready));
    QCOMPARE(count().state().value, std::optional<int>(2));
}

NIMBREL_TEST_MAIN(TestDeviceCount)
#include "tst_device_count.moc"
