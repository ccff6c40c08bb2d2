/*
 * Drives a WebSocketService against a local server while its timeouts and reconnect delays run on
 * a clock the tests advance by hand. The service gets its address, token and session confirmation
 * through lambdas over the fixture's fields, so a test steers it by changing those fields. Network
 * traffic still takes real time, so tests wait for a session, frame or state before they advance
 * the clock. Results are read from the service's state, the frames the server received and the
 * captured log lines.
 */
#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <algorithm>

#include <core/platform/plugin_registry.h>
#include <core/services/api/websocket_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QTcpServer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::PluginRegistry;
using nimbrel::WebSocketService;
using nimbrel::WSConnectionState;
using nimbrel::server::WsSession;
using nimbrel::test::FakeConnectivity;
using nimbrel::test::ScopedManualClock;
using nimbrel::test::TestServer;
using ClearToken = WebSocketService::ClearToken;
using SignInView = WebSocketService::SignInView;

namespace {

QString typeOf(const Json &frame)
{
    return QString::fromStdString(frame.value("type", std::string()));
}

// Gives -1 for a frame without a number, which cannot be mistaken for a sent one because the
// client's numbers start at 1.
qint64 seqOf(const Json &frame)
{
    return frame.value("seq", qint64(-1));
}

// "type:seq" of every frame the client sent on the session.
QStringList framesOf(WsSession *session)
{
    QStringList out;
    for (const Json &frame : session->receivedFrames()) {
        out << typeOf(frame) + u':' + QString::number(seqOf(frame));
    }
    return out;
}

// A port nobody listens on: connections to it are refused at once.
quint16 closedPort()
{
    // Listening on port 0 lets the system pick a free port, and closing the probe releases it
    // again before the number is used.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Qt Test runs each private slot as a test, except that init() and cleanup() run around every test
// and every data row, and a slot ending in _data supplies the rows for the slot it is named after.
class TestWebSocketService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connectsWithEncodedTokenAndPlatform();
    void handshakeTimesOutAfter15Seconds();
    void concurrentConnectsShareOneAttempt();
    void flushesQueueThenResubscribesThenDispatchesReconnected();
    void queueKeepsTheFirstHundredFrames();
    void reconnectDelaysFollowTheTableThenTheMonitor();
    void heartbeatForcesReconnectWhenPongsStop_data();
    void heartbeatForcesReconnectWhenPongsStop();
    void resumeAfterLongSilenceReconnects_data();
    void resumeAfterLongSilenceReconnects();
    void threeMissedResumePingsReconnect_data();
    void threeMissedResumePingsReconnect();
    void networkRestoredConnectsAtOnce();
    void disconnectForgetsOnlyWhenClearingToken_data();
    void disconnectForgetsOnlyWhenClearingToken();
    void oneLossSchedulesOneReconnect();
    void disconnectDuringHandshakeDoesNotReconnect();
    void malformedFramesReachNoHandler();
    void oversizedFrameClosesTheLinkUnread();
    void renewedTokenIsUsedOnReconnect();
    void followsTheSignInState();
    void refusedHandshakeConfirmsTheSessionOnce_data();
    void refusedHandshakeConfirmsTheSessionOnce();

private:
    std::unique_ptr<WebSocketService> makeService(QString address = {});
    void connectNow();
    // Sessions are numbered from 0 in the order the server accepted them, so session(1) is the
    // link made by the first successful reconnect.
    WsSession *session(int index) { return m_server->waitForSession(index); }
    bool logged(const QString &line) const { return m_log.contains(line); }

    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<PluginRegistry> m_platform;
    // Not owned: the registry in m_platform holds the object, so this pointer is good only while
    // m_platform lives.
    FakeConnectivity *m_net = nullptr;
    std::unique_ptr<TestServer> m_server;
    QString m_token;
    // Read by the service through its currentToken option, so a change here is seen the next time
    // the service asks. An empty optional means there is no token.
    std::optional<QString> m_currentToken;
    int m_confirmations = 0;
    // Runs inside confirmSession, after the count has gone up, and lets a test change the token or
    // sign out at that moment.
    std::function<void()> m_onConfirm;
    QStringList m_log;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
    std::unique_ptr<WebSocketService> m_ws;
};

void TestWebSocketService::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    m_platform = std::make_unique<PluginRegistry>();
    auto net = std::make_unique<FakeConnectivity>();
    // The plain pointer is taken before the move, because net is empty once the registry owns the
    // object.
    m_net = net.get();
    m_platform->registerService(std::move(net));
    nimbrel::setPlatform(m_platform.get());
    m_server = std::make_unique<TestServer>();
    m_server->server().setLogging(false);
    m_token = m_server->signIn();
    m_currentToken = m_token;
    m_confirmations = 0;
    m_onConfirm = nullptr;
    m_log.clear();
    // Installed before the service is built, so that lines logged from its constructor onwards are
    // kept too.
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log << line; });
    m_ws = makeService();
}

void TestWebSocketService::cleanup()
{
    // The service goes first because its lambdas point into this fixture. Draining the event loop
    // next lets leftover events run while the sink, server, platform and clock still exist.
    m_ws.reset();
    nimbrel::test::drainEvents();
    m_sink.reset();
    m_server.reset();
    nimbrel::setPlatform(nullptr);
    m_platform.reset();
    m_clock.reset();
}

std::unique_ptr<WebSocketService> TestWebSocketService::makeService(QString address)
{
    if (address.isEmpty()) {
        address = m_server->origin().replace(u"http"_s, u"ws"_s) + u"/api/v1/ws"_s;
    }
    WebSocketService::Options options;
    // The address is captured by value because the parameter is gone when this function returns,
    // while the service keeps the lambda.
    options.address = [address] { return address; };
    options.currentToken = [this] { return m_currentToken; };
    // A QCoro task starts running when it is called, and this one never suspends, so the count and
    // the hook are done before the service gets the task back.
    options.confirmSession = [this]() -> QCoro::Task<> {
        ++m_confirmations;
        if (m_onConfirm) {
            m_onConfirm();
        }
        co_return;
    };
    return std::make_unique<WebSocketService>(std::move(options));
}

void TestWebSocketService::connectNow()
{
    // connect() is started without waiting for it. The check below turns the event loop, which the
    // handshake needs in order to finish.
    nimbrel::spawn(u"test", m_ws->connect());
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);
}

void TestWebSocketService::connectsWithEncodedTokenAndPlatform()
{
    // Each special character would damage an unencoded query: a plus can be read as a space, an
    // ampersand or hash ends the value, and a percent sign starts an escape.
    const QString odd = u"a+b&c=d/é %x#"_s;
    // Only the exact token is accepted, so a wrongly encoded one would be refused and connectNow()
    // would never see the connected state.
    m_server->server().setTokenResolver([odd](const QString &token) -> std::optional<QString> {
        return token == odd ? std::optional(u"u1"_s) : std::nullopt;
    });
    m_token = odd;
    m_currentToken = odd;
    connectNow();

    WsSession *ws = session(0);
    QVERIFY(ws);
    QCOMPARE(ws->token(), odd);
    QCOMPARE(ws->deviceType(), u"linux"_s);
    const QString address = m_server->origin().replace(u"http"_s, u"ws"_s) + u"/api/v1/ws"_s;
    QVERIFY2(logged(u"[WS] Connecting to: "_s + address), qPrintable(m_log.join(u'\n')));
    // The address may be logged but the query may not, so both the start of the token and the
    // parameter name are looked for in each line.
    for (const QString &line : std::as_const(m_log)) {
        QVERIFY2(!line.contains(u"a+b"_s) && !line.contains(u"token="_s), qPrintable(line));
    }
    QVERIFY(logged(u"[WS] Connected successfully"_s));
}

void TestWebSocketService::handshakeTimesOutAfter15Seconds()
{
    // Accepts the TCP connection and never answers the upgrade.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    m_ws = makeService(u"ws://127.0.0.1:%1/api/v1/ws"_s.arg(silent.serverPort()));

    nimbrel::spawn(u"test", m_ws->connect());
    // The state has changed already, without a turn of the event loop, because connect() runs up
    // to its first wait when it is called.
    QCOMPARE(m_ws->state(), WSConnectionState::Connecting);
    QTRY_VERIFY(silent.hasPendingConnections());
    // Real time for the client to get past the TCP connection and into its wait for the upgrade,
    // before the clock moves.
    QTest::qWait(50);

    // The two steps pin the limit exactly: at 14999 ms the attempt is still open, and at 15000 ms
    // it has failed and the first retry is planned.
    m_clock->advance(14999ms);
    QCOMPARE(m_ws->state(), WSConnectionState::Connecting);
    m_clock->advance(1ms);
    QCOMPARE(m_ws->state(), WSConnectionState::Reconnecting);
    QCOMPARE(m_ws->reconnectAttempts(), 1);
    QVERIFY(logged(u"[WS] Connection timeout: WebSocket connection timeout"_s));
    QVERIFY(logged(u"[WS] Reconnecting in 2s (attempt 1)"_s));
}

void TestWebSocketService::concurrentConnectsShareOneAttempt()
{
    bool firstDone = false;
    bool secondDone = false;
    // The service and the flag are parameters rather than captures, because a coroutine copies its
    // parameters into its own frame but leaves captures in the lambda object.
    const auto connectAndMark = [](WebSocketService *ws, bool *done) -> QCoro::Task<> {
        auto connectTask = ws->connect();
        co_await connectTask;
        *done = true;
    };
    nimbrel::spawn(u"test", connectAndMark(m_ws.get(), &firstDone));
    nimbrel::spawn(u"test", connectAndMark(m_ws.get(), &secondDone));
    // Checked before the event loop turns, so the second call must have found the first one still
    // under way.
    QVERIFY(logged(u"[WS] Connection in progress, waiting..."_s));
    QTRY_VERIFY(firstDone && secondDone);
    QCOMPARE(m_ws->state(), WSConnectionState::Connected);

    // A third call on an open link returns early. The wait after it gives an unwanted second
    // session time to appear before the sessions are counted.
    nimbrel::spawn(u"test", m_ws->connect());
    QVERIFY(logged(u"[WS] Already connected"_s));
    QTest::qWait(100);
    QCOMPARE(m_server->server().sessions().size(), 1);
}

void TestWebSocketService::flushesQueueThenResubscribesThenDispatchesReconnected()
{
    // While down: frames are numbered, queued, and a dropped ping still takes a number.
    m_ws->registry().registerHandler(u"reconnected"_s, [this](const Json &) { m_ws->send(u"probe"_s); });
    QCOMPARE(m_ws->send(u"typing"_s, Json{{"chat_id", "c1"}, {"action", "start"}}), false);
    QCOMPARE(m_ws->send(u"ping"_s), false);
    m_ws->subscribeChats({u"c1"_s, u"c2"_s});
    // Three numbers are used but only two frames wait: typing has 1, the dropped ping had 2, and
    // the subscription has 3.
    QCOMPARE(m_ws->queuedCount(), 2);

    connectNow();
    WsSession *ws = session(0);
    QVERIFY(m_server->waitForFrame(ws, u"probe"_s));
    // The queue goes out first with its old numbers 1 and 3. The whole set of chats is then
    // subscribed again as 4, and the handler's probe follows as 5. The missing 2 is the dropped
    // ping.
    QCOMPARE(framesOf(ws), (QStringList{u"typing:1"_s, u"subscribe:3"_s, u"subscribe:4"_s, u"probe:5"_s}));
    QCOMPARE(ws->receivedFrames().at(2)["data"], (Json{{"chat_ids", {"c1", "c2"}}}));
    QCOMPARE(m_ws->queuedCount(), 0);

    // A subscription while connected sends only the new ids and grows the set.
    m_ws->subscribeChats({u"c3"_s});
    // The last argument counts frames of that type from 1. Two subscriptions went out while
    // connecting, so the one for c3 is the third.
    const auto sub = m_server->waitForFrame(ws, u"subscribe"_s, 3);
    QVERIFY(sub);
    QCOMPARE((*sub)["data"], (Json{{"chat_ids", {"c3"}}}));
    QCOMPARE(m_ws->subscribedChats(), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s}));

    // Each list load passes all its rows again: ids already in the set are not sent twice, and a
    // load that adds none sends no frame.
    m_ws->subscribeChats({u"c1"_s, u"c2"_s, u"c3"_s});
    // c1 and c2 are known and c4 is named twice, so exactly one c4 is left to send.
    m_ws->subscribeChats({u"c2"_s, u"c4"_s, u"c4"_s, u"c1"_s});
    const auto grown = m_server->waitForFrame(ws, u"subscribe"_s, 4);
    QVERIFY(grown);
    QCOMPARE((*grown)["data"], (Json{{"chat_ids", {"c4"}}}));
    QCOMPARE(m_ws->subscribedChats(), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s}));
    m_ws->sendTyping(u"c3"_s, false);
    const auto typing = m_server->waitForFrame(ws, u"typing"_s, 2);
    QVERIFY(typing);
    // The number 8 proves that the load without new ids used none: c3 took 6, c4 took 7, and
    // typing comes next.
    QCOMPARE(*typing,
             (Json{{"type", "typing"}, {"seq", 8}, {"data", {{"chat_id", "c3"}, {"action", "stop"}}}}));
    const QStringList frames = framesOf(ws);
    // The four are the queued frame, the resubscription on connect, and one each for c3 and c4.
    QCOMPARE(int(std::count_if(frames.cbegin(), frames.cend(),
                               [](const QString &f) { return f.startsWith(u"subscribe:"_s); })),
             4);
}

void TestWebSocketService::queueKeepsTheFirstHundredFrames()
{
    // With room for 100, it is the newest frame that is dropped. The older ones keep their place
    // and their numbers.
    for (int i = 1; i <= 101; ++i) {
        m_ws->send(u"f%1"_s.arg(i));
    }
    QCOMPARE(m_ws->queuedCount(), 100);
    QVERIFY(logged(u"[WS] Queue full, dropping: f101"_s));

    connectNow();
    WsSession *ws = session(0);
    QVERIFY(m_server->waitForFrame(ws, u"f100"_s));
    // Time for a wrongly kept f101 to arrive, since the comparison would otherwise run too early
    // to notice it.
    QTest::qWait(50);
    QStringList expected;
    for (int i = 1; i <= 100; ++i) {
        // arg() replaces both markers with the same value, so 7 gives "f7:7".
        expected << u"f%1:%1"_s.arg(i);
    }
    QCOMPARE(framesOf(ws), expected);
}

void TestWebSocketService::reconnectDelaysFollowTheTableThenTheMonitor()
{
    m_ws = makeService(u"ws://127.0.0.1:%1/api/v1/ws"_s.arg(closedPort()));
    nimbrel::spawn(u"test", m_ws->connect());

    QList<qint64> delays;
    for (int attempt = 1; attempt <= nimbrel::ReconnectSchedule::kMaxAttempts; ++attempt) {
        // The refusal comes over a real socket, so its effect is awaited before the clock is asked
        // for the next timer.
        QTRY_COMPARE(m_ws->reconnectAttempts(), attempt);
        QCOMPARE(m_ws->state(), WSConnectionState::Reconnecting);
        const auto due = m_clock->nextDue();
        QVERIFY(due);
        delays << due->count() / 1000;
        // Advancing by exactly the time due fires the retry. It is refused in turn and raises the
        // count for the next pass.
        m_clock->advance(*due);
    }
    // The delay doubles from 2 to 32 seconds and then stays at 60 for the remaining attempts.
    QList<qint64> expected{2, 4, 8, 16, 32};
    while (expected.size() < nimbrel::ReconnectSchedule::kMaxAttempts) {
        expected << 60;
    }
    QCOMPARE(delays, expected);

    QTRY_VERIFY(logged(u"[WS] Max reconnect attempts reached, will retry when app resumes"_s));
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);
    // With the attempts used up, the next timer due is the monitor's, two minutes away.
    QCOMPARE(m_clock->nextDue(), std::optional<nimbrel::Millis>(120s));

    m_clock->advance(120s);
    QVERIFY(logged(u"[WS] Reconnect monitor: attempting reconnect..."_s));
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Reconnecting);
    // The monitor's attempt starts the count afresh, so its refusal is attempt 1 again with the
    // first delay of 2 seconds.
    QCOMPARE(m_ws->reconnectAttempts(), 1);
    QCOMPARE(m_clock->nextDue(), std::optional<nimbrel::Millis>(2s));
}

void TestWebSocketService::heartbeatForcesReconnectWhenPongsStop_data()
{
    QTest::addColumn<bool>("pongs");
    QTest::newRow("pongs arrive") << true;
    QTest::newRow("no pongs") << false;
}

void TestWebSocketService::heartbeatForcesReconnectWhenPongsStop()
{
    QFETCH(bool, pongs);
    int pongCount = 0;
    m_ws->registry().registerHandler(u"pong"_s, [&](const Json &) { ++pongCount; });
    connectNow();
    WsSession *first = session(0);
    // Set before the clock first moves, so it applies from the first heartbeat ping at 30 seconds.
    first->setAutoPong(pongs);

    for (int tick = 1; tick <= 2; ++tick) {
        m_clock->advance(30s);
        QVERIFY(m_server->waitForFrame(first, u"ping"_s, tick));
        if (pongs) {
            // The pong must be handled before the clock moves on, or the next tick would judge the
            // link without it.
            QTRY_COMPARE(pongCount, tick);
        }
    }
    QCOMPARE(m_server->server().sessions().size(), 1);

    // This is the tick at 90 seconds. With pongs it sends a third ping. Without them it replaces
    // the link instead, which is why the first session ends with only two pings.
    m_clock->advance(30s);
    if (pongs) {
        QVERIFY(m_server->waitForFrame(first, u"ping"_s, 3));
        QCOMPARE(m_server->server().sessions().size(), 1);
    } else {
        QVERIFY(logged(u"[WS] Pong timeout detected, forcing reconnect"_s));
        QVERIFY(session(1));
        QVERIFY(m_server->waitForClose(first));
        QCOMPARE(first->receivedFrames(u"ping"_s).size(), 2);
        QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);
    }
}

void TestWebSocketService::resumeAfterLongSilenceReconnects_data()
{
    QTest::addColumn<int>("silentSeconds");
    QTest::addColumn<bool>("reconnects");
    // The two rows sit on either side of the limit: exactly 120 seconds of silence is still
    // accepted, one second more is not.
    QTest::newRow("120 s") << 120 << false;
    QTest::newRow("121 s") << 121 << true;
}

void TestWebSocketService::resumeAfterLongSilenceReconnects()
{
    QFETCH(int, silentSeconds);
    QFETCH(bool, reconnects);
    connectNow();
    WsSession *first = session(0);
    first->setAutoPong(false);

    // In the background the heartbeat keeps pinging and never judges the silence.
    m_ws->didChangeAppLifecycleState(nimbrel::AppLifecycleState::Paused);
    m_clock->advance(std::chrono::seconds(silentSeconds));
    // Paused, the service pings every 15 seconds. Whole-number division gives 8 pings for 120
    // seconds and also for 121.
    QVERIFY(m_server->waitForFrame(first, u"ping"_s, silentSeconds / 15));
    QCOMPARE(m_ws->state(), WSConnectionState::Connected);

    m_ws->didChangeAppLifecycleState(nimbrel::AppLifecycleState::Resumed);
    if (reconnects) {
        QVERIFY(logged(u"[WS] Connection seems stale, reconnecting..."_s));
        QVERIFY(session(1));
        QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);
    } else {
        // Resuming sends one ping of its own, the ninth here, and keeps the same session.
        QVERIFY(m_server->waitForFrame(first, u"ping"_s, silentSeconds / 15 + 1));
        QTest::qWait(50);
        QCOMPARE(m_server->server().sessions().size(), 1);
    }
}

void TestWebSocketService::threeMissedResumePingsReconnect_data()
{
    QTest::addColumn<bool>("pongAfterSecond");
    QTest::newRow("all missed") << false;
    QTest::newRow("a pong in between") << true;
}

void TestWebSocketService::threeMissedResumePingsReconnect()
{
    QFETCH(bool, pongAfterSecond);
    connectNow();
    WsSession *first = session(0);
    first->setAutoPong(false);

    // Each entry is the count after one resume check. Without pongs it goes 1, 2, and the third
    // miss forces a reconnect that leaves it at 0. With a pong during the second check it goes 1,
    // 0, 1 and never reaches three.
    const QList<int> expectedMisses = pongAfterSecond ? QList<int>{1, 0, 1} : QList<int>{1, 2, 0};
    for (int check = 1; check <= 3; ++check) {
        m_ws->didChangeAppLifecycleState(nimbrel::AppLifecycleState::Resumed);
        QVERIFY(m_server->waitForFrame(first, u"ping"_s, check));
        if (pongAfterSecond && check == 2) {
            // Automatic pongs are off, so this one is sent by hand. The count was 1 from the first
            // check, so seeing 0 shows that the pong has been handled.
            first->push(u"pong"_s, nullptr);
            QTRY_COMPARE(m_ws->missedPongs(), 0);
        }
        // A resume ping that has no pong after 10 seconds counts as missed.
        m_clock->advance(10s);
        QCOMPARE(m_ws->missedPongs(), expectedMisses[check - 1]);
    }
    if (pongAfterSecond) {
        QTest::qWait(50);
        QCOMPARE(m_server->server().sessions().size(), 1);
    } else {
        QVERIFY(logged(u"[WS] Too many pong timeouts, reconnecting..."_s));
        QVERIFY(session(1));
    }
}

void TestWebSocketService::networkRestoredConnectsAtOnce()
{
    connectNow();
    session(0)->close();
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Reconnecting);
    QCOMPARE(m_ws->reconnectAttempts(), 1);

    // Going offline alone changes nothing. It is the return to online that starts an attempt,
    // without the clock having moved.
    m_net->setOnline(false);
    QCOMPARE(m_ws->state(), WSConnectionState::Reconnecting);
    m_net->setOnline(true);
    QVERIFY(logged(u"[WS] Network restored, attempting reconnect..."_s));
    QVERIFY(session(1));
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);
    QCOMPARE(m_ws->reconnectAttempts(), 0);

    // The reconnect that was waiting is gone.
    m_clock->advance(5s);
    QTest::qWait(50);
    QCOMPARE(m_server->server().sessions().size(), 2);
}

void TestWebSocketService::disconnectForgetsOnlyWhenClearingToken_data()
{
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QStringList>("framesAfter");
    // Signing out forgets the queue, the chats and the numbering, so the next frame is 1 with no
    // resubscription. Otherwise numbering goes on: 1 and 2 were used on the first link, the queued
    // typing takes 3 and the resubscription 4.
    QTest::newRow("sign-out") << true << QStringList{u"typing:1"_s};
    QTest::newRow("session ended") << false << QStringList{u"typing:3"_s, u"subscribe:4"_s};
}

void TestWebSocketService::disconnectForgetsOnlyWhenClearingToken()
{
    QFETCH(bool, clear);
    QFETCH(QStringList, framesAfter);
    connectNow();
    m_ws->subscribeChats({u"c1"_s});
    m_ws->sendTyping(u"c1"_s, true);
    QVERIFY(m_server->waitForFrame(session(0), u"typing"_s));

    QCoro::waitFor(m_ws->disconnect(clear ? ClearToken::Yes : ClearToken::No));
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);
    QVERIFY(m_server->waitForClose(session(0)));
    QCOMPARE(m_ws->followsSession(), !clear);
    QCOMPARE(m_ws->subscribedChats().isEmpty(), clear);

    // Nothing reconnects by itself.
    m_clock->advance(300s);
    QTest::qWait(50);
    QCOMPARE(m_server->server().sessions().size(), 1);
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);

    // Sent while the link is down, so it is queued and leaves before any resubscription.
    m_ws->sendTyping(u"c1"_s, true);
    connectNow();
    WsSession *second = session(1);
    QVERIFY(m_server->waitForFrame(second, u"typing"_s));
    QTest::qWait(50);
    QCOMPARE(framesOf(second), framesAfter);
}

void TestWebSocketService::oneLossSchedulesOneReconnect()
{
    connectNow();
    session(0)->abort();
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Reconnecting);
    // Time for any second notice of the same loss to arrive. It would raise the count to 2.
    QTest::qWait(100);
    QCOMPARE(m_ws->reconnectAttempts(), 1);
    m_clock->advance(2s);
    QVERIFY(session(1));
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);
    QCOMPARE(m_ws->reconnectAttempts(), 0);
}

void TestWebSocketService::disconnectDuringHandshakeDoesNotReconnect()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    m_ws = makeService(u"ws://127.0.0.1:%1/api/v1/ws"_s.arg(silent.serverPort()));
    nimbrel::spawn(u"test", m_ws->connect());
    QTRY_VERIFY(silent.hasPendingConnections());

    QCoro::waitFor(m_ws->disconnect());
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);
    // Covers both the 15 second handshake timeout and a first reconnect delay, neither of which
    // may act after the disconnect.
    m_clock->advance(60s);
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);
    QCOMPARE(m_ws->reconnectAttempts(), 0);
}

void TestWebSocketService::malformedFramesReachNoHandler()
{
    QList<Json> seen;
    m_ws->registry().registerHandler(u"e"_s, [&](const Json &frame) { seen << frame; });
    // Frames without a type are dispatched under the empty name, so this handler would catch a bad
    // frame that lost its type on the way.
    m_ws->registry().registerHandler(u""_s, [&](const Json &frame) { seen << frame; });
    connectNow();
    WsSession *ws = session(0);
    // The content is valid, but it arrives as a binary message and is refused for that.
    ws->sendBinary("{\"type\":\"e\"}");
    ws->sendText(u"e"_s);
    ws->sendText(u"[{\"type\":\"e\"}]"_s);
    ws->sendFrame(Json{{"type", "e"}, {"seq", "1"}});
    ws->sendFrame(Json{{"type", "e"}, {"seq", 1.5}});
    // The one good frame comes last. Frames arrive in order, so once it is seen the five before it
    // have been dealt with.
    ws->sendFrame(Json{{"type", "e"}, {"seq", 2}, {"chat_id", "c"}});
    QTRY_COMPARE(seen.size(), 1);
    QCOMPARE(seen.first(), (Json{{"type", "e"}, {"seq", 2}, {"chat_id", "c"}}));
    QCOMPARE(m_log.filter(u"[WS] Parse error: "_s).size(), 5);
    QCOMPARE(m_ws->state(), WSConnectionState::Connected);
}

void TestWebSocketService::oversizedFrameClosesTheLinkUnread()
{
    QList<Json> seen;
    m_ws->registry().registerHandler(u"e"_s, [&seen](const Json &frame) { seen << frame; });
    connectNow();
    WsSession *ws = session(0);

    // Just under the limit is read; past it the link closes without reading it, and comes back.
    const QString text = uR"({"type":"e","data":{"t":")"_s;
    // The 3 is the closing quote and two braces. Filling the text with exactly room characters
    // gives 8 MiB, so the first frame stays 1024 bytes below the limit and the second goes one
    // byte over.
    const qsizetype room = 8 * 1024 * 1024 - text.size() - 3;
    ws->sendText(text + QString(room - 1024, u'x') + uR"("}})"_s);
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    ws->sendText(text + QString(room + 1, u'x') + uR"("}})"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_ws->state(), WSConnectionState::Reconnecting, 10000);
    QCOMPARE(seen.size(), 1);
    m_clock->advance(2s);
    QVERIFY(session(1));
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);
}

void TestWebSocketService::renewedTokenIsUsedOnReconnect()
{
    // Any token is accepted, so the test depends only on which token the client sends.
    m_server->server().setTokenResolver([](const QString &) { return std::optional(u"u1"_s); });
    connectNow();
    QCOMPARE(session(0)->token(), m_token);

    // The open link is unaffected. The service asks for the token again when it makes the next
    // handshake.
    m_currentToken = u"renewed-token"_s;
    session(0)->close();
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Reconnecting);
    m_clock->advance(2s);
    QVERIFY(session(1));
    QCOMPARE(session(1)->token(), u"renewed-token"_s);
}

void TestWebSocketService::followsTheSignInState()
{
    const SignInView loading{u"loading"_s, false};
    const SignInView signedIn{u"authenticated"_s, true};
    const SignInView signedOut{u"unauthenticated"_s, false};

    // Built while signed in: connects on the next turn of the event loop.
    m_ws->startFromSignIn(signedIn);
    QVERIFY(logged(u"[WS Provider] Initial auth state: authenticated, token: present"_s));
    // Checked straight after the call: nothing has started yet, and the connection needs the event
    // loop to run.
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);

    // A new token while connected changes nothing.
    m_currentToken = u"other"_s;
    m_ws->followSignIn(signedIn, signedIn);
    QTest::qWait(50);
    QCOMPARE(m_server->server().sessions().size(), 1);
    // The token from init() is put back because the later reconnect has to be accepted by the
    // server.
    m_currentToken = m_token;

    // Leaving the signed-in state closes the link but keeps the token.
    m_ws->followSignIn(signedIn, signedOut);
    QVERIFY(logged(u"[WS Provider] Auth state changed: authenticated -> unauthenticated"_s));
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);
    QVERIFY(m_ws->followsSession());
    QVERIFY(m_server->waitForClose(session(0)));

    // Loading with a token is not signed in yet.
    m_ws->followSignIn(signedOut, loading);
    QCOMPARE(m_ws->state(), WSConnectionState::Disconnected);
    m_ws->followSignIn(loading, signedIn);
    QVERIFY(logged(u"[WS Provider] Connecting due to auth change..."_s));
    QVERIFY(session(1));
    QTRY_COMPARE(m_ws->state(), WSConnectionState::Connected);
}

void TestWebSocketService::refusedHandshakeConfirmsTheSessionOnce_data()
{
    QTest::addColumn<QString>("confirmation"); // what confirming the session does
    QTest::addColumn<bool>("connects");
    QTest::addColumn<int>("attempts"); // handshakes in all

    // A renewed token is refused once and then accepted on the retry. Signing out cancels the
    // retry, leaving one handshake. An unchanged token is refused a second time, and the service
    // then stops without confirming again.
    QTest::newRow("token renewed") << u"renew"_s << true << 2;
    QTest::newRow("session ended") << u"sign out"_s << false << 1;
    QTest::newRow("same token confirmed") << u"nothing"_s << false << 2;
}

void TestWebSocketService::refusedHandshakeConfirmsTheSessionOnce()
{
    QFETCH(QString, confirmation);
    QFETCH(bool, connects);
    QFETCH(int, attempts);

    // The server has forgotten the session's token: it refuses the handshake with 401.
    const QString renewed = m_server->signIn(u"other"_s);
    m_currentToken = u"forgotten"_s;
    m_onConfirm = [&] {
        if (confirmation == u"renew"_s) {
            m_currentToken = renewed;
        } else if (confirmation == u"sign out"_s) {
            m_currentToken.reset();
            // Spawned rather than waited for, because this hook runs inside the confirmation that
            // the service is itself waiting on.
            nimbrel::spawn(u"test", m_ws->disconnect(ClearToken::Yes));
        }
    };
    // Counted from the log because a refused handshake creates no session on the server.
    const auto handshakes = [this] { return int(m_log.filter(u"[WS] Connecting to: "_s).size()); };

    nimbrel::spawn(u"test", m_ws->connect());
    QTRY_COMPARE(m_confirmations, 1);
    if (confirmation != u"sign out"_s) {
        QCOMPARE(m_ws->reconnectAttempts(), 1);
        // The refusal plans the usual first retry. Signing out is left out above because it
        // cancels that retry.
        QCOMPARE(m_clock->nextDue(), std::optional<nimbrel::Millis>(2s));
    }
    // Whatever happens next, it settles: no handshake and no confirmation follows the last one,
    // through many rounds of the reconnect table and the monitor.
    for (int i = 0; i < 30 && m_ws->state() != WSConnectionState::Connected; ++i) {
        m_clock->advance(120s);
        QTest::qWait(20);
    }
    QCOMPARE(m_confirmations, 1);
    QCOMPARE(handshakes(), attempts);
    QCOMPARE(m_ws->state(), connects ? WSConnectionState::Connected : WSConnectionState::Disconnected);
    if (connects) {
        QCOMPARE(session(0)->token(), renewed);
    }
    // Neither the refused token nor the renewed one may appear in any line.
    for (const QString &line : std::as_const(m_log)) {
        QVERIFY2(!line.contains(u"forgotten"_s) && !line.contains(renewed), qPrintable(line));
    }
}

// The test class is declared in this source file, so the moc output is included here to define its
// meta-object code.
NIMBREL_TEST_MAIN(TestWebSocketService)
#include "tst_websocket_service.moc"
