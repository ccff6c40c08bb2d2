/*
 * Tests how WebSocketService connects, reconnects and ends together with the sign-in state, using
 * a local TestServer. init() puts up the manual clock, the platform and the server; each test then
 * creates its own ProviderContainer and reads the services from it. Some tests use
 * webSocketServiceProvider, partly with the AuthService, others a provider that follows a fake
 * sign-in holder. Network events arrive through the event loop and are awaited with QTRY_ or the
 * server's wait calls, whereas reconnect delays pass only when the clock is advanced.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include "support/fake_credential_store.h"
#include <core/platform/plugin_registry.h>
#include <core/utils/json.h>

#include <core/services/api/api_client.h>
#include <core/services/api/auth_service.h>
#include <core/services/api/websocket_provider.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/log.h>
#include <json_preference_store.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::ProviderContainer;
using nimbrel::Ref;
using nimbrel::WebSocketService;
using nimbrel::WSConnectionState;
using nimbrel::test::TestServer;

namespace {

// A stand-in for the sign-in state holder.
struct FakeSignIn {
    QString status = u"initial"_s;
    std::optional<QString> token;
    bool operator==(const FakeSignIn &) const = default;
};

// Makes setState() callable from a test, which can then play a sign-in or sign-out at a chosen
// moment.
class FakeSignInNotifier : public nimbrel::Notifier<FakeSignIn> {
public:
    FakeSignInNotifier() = default;
    void set(FakeSignIn next) { setState(std::move(next)); }
};

// Read when a container creates the holder, so a test sets it before its first read of
// followingProvider. init() puts it back, as it would otherwise carry over to the next test.
FakeSignIn g_initialSignIn;

const nimbrel::Provider<FakeSignInNotifier> fakeSignInProvider([](Ref &) {
    auto holder = std::make_unique<FakeSignInNotifier>();
    holder->set(g_initialSignIn);
    return holder;
});

// Only "authenticated" counts as signed in; "initial" and "unauthenticated" both give false. The
// token is not part of the view: the tests hand it to the ApiClient, and the link takes it from
// there.
WebSocketService::SignInView viewOf(const FakeSignIn &s)
{
    return {s.status, s.status == u"authenticated"_s};
}

// Builds the service as usual but ties it to the fake holder, so the following can be tested
// without an AuthService.
const nimbrel::Provider<WebSocketService> followingProvider([](Ref &ref) {
    auto service = nimbrel::createWebSocketService(ref);
    nimbrel::followSignInState(ref, *service, fakeSignInProvider, &viewOf);
    return service;
});

} // namespace

class TestWebSocketProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void connectsToTheApiHostWithTheClientsToken();
    void followsTheSignInHolder();
    void disposedWithTheContainer();
    void signInOpensAndSignOutForgetsTheLink();
    void serverThatForgotTheSessionRenewsOrSignsOut_data();
    void serverThatForgotTheSessionRenewsOrSignsOut();

private:
    // Created first and released last, so the clock is there for as long as the server and the
    // platform are.
    std::unique_ptr<nimbrel::test::ScopedManualClock> m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<nimbrel::PluginRegistry> m_platform;
    std::unique_ptr<TestServer> m_server;
};

void TestWebSocketProvider::init()
{
    m_clock = std::make_unique<nimbrel::test::ScopedManualClock>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_platform = std::make_unique<nimbrel::PluginRegistry>();
    m_platform->registerService(
        std::make_unique<nimbrel::host::JsonPreferenceStore>(m_dir->filePath(u"prefs.json"_s)));
    m_platform->registerService(std::make_unique<nimbrel::test::FakeCredentialStore>());
    // Set once both stores are registered and before a test creates its container, whose services
    // may look them up.
    nimbrel::setPlatform(m_platform.get());
    m_server = std::make_unique<TestServer>();
    m_server->server().setLogging(false);
    g_initialSignIn = FakeSignIn{};
}

// Containers are locals of the tests and already gone here. Remaining events are handled first,
// while the server and platform they may touch still exist; the platform pointer is cleared before
// its registry is destroyed.
void TestWebSocketProvider::cleanup()
{
    nimbrel::test::drainEvents();
    m_server.reset();
    nimbrel::setPlatform(nullptr);
    m_platform.reset();
    m_dir.reset();
    m_clock.reset();
}

void TestWebSocketProvider::connectsToTheApiHostWithTheClientsToken()
{
    ProviderContainer container;
    nimbrel::ApiClient &api = container.read(nimbrel::apiClientProvider);
    const QString first = m_server->signIn(u"alice"_s);
    api.setToken(first);
    WebSocketService &ws = container.read(nimbrel::webSocketServiceProvider);
    // Reading the provider only creates the service; without a sign-in, the link opens on
    // connect().
    QCOMPARE(ws.state(), WSConnectionState::Disconnected);

    nimbrel::spawn(u"test", ws.connect());
    nimbrel::server::WsSession *session = m_server->waitForSession(0);
    QVERIFY(session);
    QCOMPARE(session->token(), first);
    QCOMPARE(session->userId(), m_server->userId(u"alice"_s));
    QTRY_COMPARE(ws.state(), WSConnectionState::Connected);

    // A renewed token is used on the next connection.
    const QString renewed = m_server->backend().issueToken(m_server->userId(u"alice"_s));
    // The open link keeps its old token. Only after the close does the new one matter, which shows
    // that the token is looked up per connection and not stored at the first.
    api.setToken(renewed);
    session->close();
    QTRY_COMPARE(ws.state(), WSConnectionState::Reconnecting);
    // The first reconnect waits 2 s, so the second session appears only after this step.
    m_clock->advance(2s);
    QVERIFY(m_server->waitForSession(1));
    QCOMPARE(m_server->waitForSession(1)->token(), renewed);
}

void TestWebSocketProvider::followsTheSignInHolder()
{
    const QString token = m_server->signIn(u"bob"_s);
    g_initialSignIn = FakeSignIn{u"authenticated"_s, token};
    ProviderContainer container;
    container.read(nimbrel::apiClientProvider).setToken(token);
    WebSocketService &ws = container.read(followingProvider);
    // The holder is already signed in, but connecting waits for the event loop, so the state right
    // after the read is still Disconnected.
    QCOMPARE(ws.state(), WSConnectionState::Disconnected);
    QTRY_COMPARE(ws.state(), WSConnectionState::Connected);
    QCOMPARE(m_server->waitForSession(0)->token(), token);

    FakeSignInNotifier &signIn = container.read(fakeSignInProvider);
    signIn.set(FakeSignIn{u"unauthenticated"_s, std::nullopt});
    // Checked without waiting: signing out has to change the state within set() itself. The server
    // learns of the close later, hence the wait below.
    QCOMPARE(ws.state(), WSConnectionState::Disconnected);
    QVERIFY(m_server->waitForClose(m_server->waitForSession(0)));

    signIn.set(FakeSignIn{u"authenticated"_s, token});
    // Signing in again opens a new session at index 1; the closed one keeps index 0.
    QVERIFY(m_server->waitForSession(1));
    QTRY_COMPARE(ws.state(), WSConnectionState::Connected);
}

void TestWebSocketProvider::disposedWithTheContainer()
{
    const QString token = m_server->signIn(u"carol"_s);
    g_initialSignIn = FakeSignIn{u"authenticated"_s, token};
    // A QPointer turns null when its object is destroyed, so it can be checked after the
    // container's scope has ended.
    QPointer<WebSocketService> service;
    {
        ProviderContainer container;
        container.read(nimbrel::apiClientProvider).setToken(token);
        service = &container.read(followingProvider);
        QTRY_COMPARE(service->state(), WSConnectionState::Connected);
        service->registry().registerHandler(u"e"_s, [](const nimbrel::Json &) {});
    }
    QVERIFY(!service);
    QVERIFY(m_server->waitForClose(m_server->waitForSession(0)));
    // Nothing comes back by itself.
    m_clock->advance(300s);
    // Moving the clock would fire a leftover reconnect timer; these 50 ms of real time let such a
    // connection reach the server. Closed sessions stay in the list, so a size of 1 means that no
    // second one came.
    QTest::qWait(50);
    QCOMPARE(m_server->server().sessions().size(), 1);
}

void TestWebSocketProvider::signInOpensAndSignOutForgetsTheLink()
{
    ProviderContainer container;
    // Read before the login, so the service exists when the sign-in state changes. Nothing in this
    // test calls connect().
    WebSocketService &ws = container.read(nimbrel::webSocketServiceProvider);
    nimbrel::AuthService &auth = container.read(nimbrel::authServiceProvider);
    // Waits for the restore to end. The stores are new and empty, so it ends signed out, and the
    // login below starts from a settled state.
    QCoro::waitFor(auth.restored());
    QCOMPARE(auth.state().status, nimbrel::AuthStatus::Unauthenticated);
    QCOMPARE(ws.state(), WSConnectionState::Disconnected);

    const QString token = m_server->signIn(u"dave"_s);
    const QString uuid = m_server->userId(u"dave"_s);
    const nimbrel::Json user = {{"id", "7"}, {"uuid", uuid}, {"username", "dave"}, {"nickname", "Dave"}};
    QVERIFY(QCoro::waitFor(auth.loginWithToken(token, user)));
    QVERIFY(m_server->waitForSession(0));
    QCOMPARE(m_server->waitForSession(0)->userId(), uuid);
    QTRY_COMPARE(ws.state(), WSConnectionState::Connected);
    // Gives the logout something to forget; otherwise the check for empty subscriptions would hold
    // anyway.
    ws.subscribeChats({u"c1"_s});

    QCoro::waitFor(auth.logout());
    QCOMPARE(ws.state(), WSConnectionState::Disconnected);
    QVERIFY(!ws.followsSession());
    QVERIFY(ws.subscribedChats().isEmpty());
    QVERIFY(m_server->waitForClose(m_server->waitForSession(0)));
}

void TestWebSocketProvider::serverThatForgotTheSessionRenewsOrSignsOut_data()
{
    QTest::addColumn<bool>("refreshable"); // the server still renews the forgotten token
    QTest::newRow("renewed") << true;
    QTest::newRow("signed out") << false;
}

// Both rows start alike: the link drops, the attempt after 2 s is refused with 401, and the
// service asks GET /user/me whether the session still holds. If the token can be renewed, the next
// attempt connects with the new one; if not, the sign-in ends and no further attempt follows.
void TestWebSocketProvider::serverThatForgotTheSessionRenewsOrSignsOut()
{
    QFETCH(bool, refreshable);

    ProviderContainer container;
    WebSocketService &ws = container.read(nimbrel::webSocketServiceProvider);
    nimbrel::AuthService &auth = container.read(nimbrel::authServiceProvider);
    nimbrel::ApiClient &api = container.read(nimbrel::apiClientProvider);
    QCoro::waitFor(auth.restored());
    const QString token = m_server->signIn(u"erin"_s);
    const QString uuid = m_server->userId(u"erin"_s);
    const nimbrel::Json user = {{"id", "8"}, {"uuid", uuid}, {"username", "erin"}, {"nickname", "Erin"}};
    QVERIFY(QCoro::waitFor(auth.loginWithToken(token, user)));
    QTRY_COMPARE(ws.state(), WSConnectionState::Connected);
    QStringList log;
    // Installed after the first connection, so handshakes() counts reconnect attempts only. It is
    // declared after log, which it writes to by reference, and so is destroyed before it.
    const nimbrel::ScopedLogSink sink([&log](const QString &line) { log << line; });

    // The server restarts: the link drops and the token is no longer accepted (401), renewable or not.
    if (refreshable) {
        m_server->backend().expireToken(token);
    } else {
        m_server->backend().revokeToken(token);
    }
    m_server->waitForSession(0)->close();
    QTRY_COMPARE(ws.state(), WSConnectionState::Reconnecting);
    m_clock->advance(2s);
    QVERIFY(m_server->waitForRequests("GET", u"/user/me"_s));
    const auto handshakes = [&log] { return int(log.filter(u"[WS] Connecting to: "_s).size()); };

    if (refreshable) {
        // Renewed by the confirmation; the next attempt, as scheduled, uses the new token.
        QTRY_VERIFY(log.contains(u"[WS] Reconnecting in 4s (attempt 2)"_s));
        QVERIFY(api.token() && *api.token() != token);
        m_clock->advance(4s);
        QTRY_COMPARE(ws.state(), WSConnectionState::Connected);
        // The refused handshake created no session, so the renewed link is number 1. The 2
        // handshakes below are the refused one and this one.
        QCOMPARE(m_server->waitForSession(1)->token(), *api.token());
        QCOMPARE(auth.state().status, nimbrel::AuthStatus::Authenticated);
        QCOMPARE(handshakes(), 2);
    } else {
        // The session ends through the client's expiry path, and the link with it.
        QTRY_COMPARE(auth.state().status, nimbrel::AuthStatus::Unauthenticated);
        QCOMPARE(ws.state(), WSConnectionState::Disconnected);
        QVERIFY(!api.token());
        // Taken as a baseline, since what matters is that no more confirmations follow, not how
        // many there were.
        const qsizetype confirmations = m_server->server().requestsTo("GET", u"/user/me"_s).size();
        // 10 steps of 120 s make 20 minutes on the manual clock, far beyond the 2 s and 4 s delays
        // seen above. The short real wait in each step lets network events through.
        for (int i = 0; i < 10; ++i) {
            m_clock->advance(120s);
            QTest::qWait(10);
        }
        QCOMPARE(m_server->server().requestsTo("GET", u"/user/me"_s).size(), confirmations);
        QCOMPARE(handshakes(), 1);
        QCOMPARE(m_server->server().sessions().size(), 1);
    }
    // Holds for both rows: one refusal leads to one confirmation, whether the session is renewed
    // or ends.
    QCOMPARE(log.filter(u"[WS] Handshake refused (401), confirming the session"_s).size(), 1);
}

NIMBREL_TEST_MAIN(TestWebSocketProvider)
#include "tst_websocket_provider.moc"
