/*
 * Runs AuthService and ApiClient against a local test server, with a fake credential store, a
 * preference file in a temporary directory and a recorder in place of the session services. Each
 * test gets a fresh set from init(). A test that needs a stored session seeds it and arranges the
 * server's answers before makeAuth(), because constructing the service starts the restore from
 * whatever is stored. The tests then compare the service's state, the client's token, both stores
 * and the requests the server received. Afterwards cleanup() also checks that no token listed in
 * m_tokensSeen was written to the log.
 */
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/recording_session_services.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/avatar/avatar_identity.h>
#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/services/api/api_config.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <json_preference_store.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::ApiResponse;
using nimbrel::AuthService;
using nimbrel::AuthState;
using nimbrel::AuthStatus;
using nimbrel::Json;
using nimbrel::User;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;
using nimbrel::test::RecordingSessionServices;
using nimbrel::test::TestServer;

namespace {

// Has to match the password signIn() gives its users, since the login tests sign in on the server
// first and then log in with this one.
constexpr auto kPassword = "secret1";
const QString kStaleToken = u"stale-tok-00aa11"_s;

// How a restore ends, by what "/user/me" answers.
enum class MeReply { Valid, Unauthorized, Forbidden, ServerError, NoData };

// Gives id and uuid different texts, so a test can see which of them was stored: id 5 yields
// uuid-5 and user5.
Json userJson(const QString &id, const QString &nickname)
{
    return Json{{"id", id}, {"uuid", u"uuid-"_s + id}, {"username", u"user"_s + id}, {"nickname", nickname}};
}

} // namespace

// Lets a test table carry MeReply as a column type. The macro specialises a Qt template, so it
// stands outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(MeReply)

class TestAuthService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these two around every test function and around every row of its table, so no
    // row sees what another stored.
    void init();
    void cleanup();

    void readsTheUser_data();
    void readsTheUser();
    void userIdIsTheTextOfAnyValue_data();
    void userIdIsTheTextOfAnyValue();
    void copyWithKeepsAllButTheError();

    void restoreWithoutTokenSendsNothing();
    void providerRestoresOnFirstRead();
    void restoreMatrix_data();
    void restoreMatrix();
    void offlineStartThenNetworkReturns_data();
    void offlineStartThenNetworkReturns();
    void signOutWinsOverALateLoad();
    void stateTokenFollowsARenewal();

    void login_data();
    void login();
    void registerUser_data();
    void registerUser();
    void loginWithToken();

    void updateProfileMergesTheUser();
    void bindPhone_data();
    void bindPhone();
    void emojiStatusOlderAnswerDoesNotRollBack();
    void emojiStatusSameValueSendsNothing();

    void signOutRunsItsStepsInOrder();
    void oneFailingResetKeepsTheOthers();
    void expiryClearsTheAccountBeforeTheNextSignIn();

private:
    AuthService &makeAuth();
    void seedStoredToken(const QString &token);
    void seedCachedUser(const Json &user);
    QString cachedUserText() const;
    int meRequests() const { return int(m_server->server().requestsTo("GET", u"/user/me"_s).size()); }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<nimbrel::PluginRegistry> m_registry;
    // Borrowed: the registry owns the store, so this pointer and m_prefs are valid only as long as
    // m_registry.
    nimbrel::test::FakeCredentialStore *m_store = nullptr;
    nimbrel::host::JsonPreferenceStore *m_prefs = nullptr;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<AuthService> m_auth;
    // Borrowed from m_auth, which owns the recorder; it is set anew whenever a test builds the
    // service.
    RecordingSessionServices *m_services = nullptr;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
    QStringList m_log;
    // Tokens that must not show up in the log. A token obtained other than through
    // seedStoredToken() has to be added by the test itself.
    QStringList m_tokensSeen;
};

// Builds the surroundings from the outside in: server, stores, platform, log sink, and the client
// last. The service is left to the tests, which need to seed the stores first.
void TestAuthService::init()
{
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
    m_registry = std::make_unique<nimbrel::PluginRegistry>();
    auto prefs = std::make_unique<nimbrel::host::JsonPreferenceStore>(m_dir->filePath(u"prefs.json"_s));
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
    m_prefs = prefs.get();
    m_registry->registerService(std::move(prefs));
    auto store = std::make_unique<nimbrel::test::FakeCredentialStore>();
    m_store = store.get();
    m_registry->registerService(std::move(store));
    // Makes the registry the process-wide platform; cleanup() has to take it back before the
    // registry goes.
    nimbrel::setPlatform(m_registry.get());
    m_log.clear();
    m_tokensSeen.clear();
    // Collects log lines from here on, so the client's own start is already covered by the token
    // check.
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_client = std::make_unique<ApiClient>();
}

void TestAuthService::cleanup()
{
    // The service was built on a reference to the client, so it goes first. Both go before the log
    // is checked, so lines written during their destruction are checked too.
    m_auth.reset();
    m_client.reset();
    for (const QString &line : std::as_const(m_log)) {
        for (const QString &token : std::as_const(m_tokensSeen)) {
            QVERIFY2(!line.contains(token), qPrintable(line));
        }
    }
    m_sink.reset();
    // The global pointer is cleared before the registry is destroyed, so it never points at a dead
    // object.
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
    m_server.reset();
}

// Builds the service and returns once its restore has ended, so a test sees a settled start. A
// test that must act during the restore cannot use this and builds the service itself.
AuthService &TestAuthService::makeAuth()
{
    auto services = std::make_unique<RecordingSessionServices>();
    m_services = services.get();
    m_auth = std::make_unique<AuthService>(*m_client, std::move(services));
    QCoro::waitFor(m_auth->restored());
    return *m_auth;
}

// Writes straight into the fake store, as if an earlier run had saved the token, and lists it for
// the log check.
void TestAuthService::seedStoredToken(const QString &token)
{
    m_tokensSeen.append(token);
    m_store->values.insert(u"auth_token"_s, token);
}

// Leaves a user record as an earlier run would have. It only influences a restore if it is written
// before makeAuth().
void TestAuthService::seedCachedUser(const Json &user)
{
    QVERIFY(QCoro::waitFor(m_prefs->setString(u"cached_current_user"_s, nimbrel::dumpJsonText(user))));
}

// Returns an empty text both when nothing is cached and when the cached text is empty; the tests
// treat the two alike.
QString TestAuthService::cachedUserText() const
{
    return m_prefs->getString(u"cached_current_user"_s).valueOr(QString());
}

// --- records -------------------------------------------------------------------------------------

void TestAuthService::readsTheUser_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    // An id may be a number, whereas the uuid in the next row must be text: one wrong type there
    // makes the whole record unreadable.
    QTest::newRow("numeric id") << QByteArray("{\"id\": 7, \"uuid\": \"u-7\"}") << true;
    QTest::newRow("uuid not text") << QByteArray("{\"id\": \"1\", \"uuid\": 5}") << false;
    QTest::newRow("status not an integer") << QByteArray("{\"id\": \"1\", \"status\": 1.5}") << false;
    QTest::newRow("time that does not parse")
        << QByteArray("{\"id\": \"1\", \"created_at\": \"soon\"}") << false;
    // Null fields count as missing and take their defaults, so this record is readable although
    // status: 1.5 above is not.
    QTest::newRow("nulls are absent")
        << QByteArray("{\"id\": \"1\", \"phone\": null, \"status\": null}") << true;
}

void TestAuthService::readsTheUser()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);

    // Time stands still in this scope, so the default creation time can be compared exactly.
    nimbrel::test::ScopedManualClock clock;
    const std::optional<User> user = User::fromJson(*nimbrel::parseJson(json));
    QCOMPARE(user.has_value(), readable);
    if (!user) {
        return;
    }
    QVERIFY(!user->id.isEmpty());
    // Neither readable row gives a status or a creation time: the first defaults to 1, the second
    // to the current time.
    QCOMPARE(user->status, qint64(1));
    QCOMPARE(user->createdAt, clock.now());
    QVERIFY(!user->phone);
    // Written and read back, the record is the same.
    QCOMPARE(User::fromJson(user->toJson()), user);
}

void TestAuthService::userIdIsTheTextOfAnyValue_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QByteArray("\"u1\"") << u"u1"_s;
    QTest::newRow("integer") << QByteArray("7") << u"7"_s;
    QTest::newRow("decimal") << QByteArray("4.5") << u"4.5"_s;
    QTest::newRow("boolean") << QByteArray("true") << u"true"_s;
    // Objects and arrays become compact JSON, so the spaces of the input are gone from the id.
    QTest::newRow("object") << QByteArray("{\"a\": [1, 2]}") << u"{\"a\":[1,2]}"_s;
    QTest::newRow("array") << QByteArray("[\"x\", null]") << u"[\"x\",null]"_s;
    // An absent id does not make the record unreadable; it gives an empty id.
    QTest::newRow("null is absent") << QByteArray("null") << QString();
}

void TestAuthService::userIdIsTheTextOfAnyValue()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, expected);

    // The row's text is pasted into the JSON unquoted, so each row has to be a complete JSON
    // value, with its own quotes if it is text.
    const std::optional<User> user =
        User::fromJson(*nimbrel::parseJson("{\"id\": " + id + ", \"uuid\": \"u\"}"));
    QVERIFY(user);
    QCOMPARE(user->id, expected);
}

// The error is the one field a copy does not inherit: the Loading status survives, while "boom" is
// gone because the copy did not name an error.
void TestAuthService::copyWithKeepsAllButTheError()
{
    AuthState state;
    state.status = AuthStatus::Loading;
    state.error = u"boom"_s;
    const User user = *User::fromJson(userJson(u"1"_s, u"Ann"_s));
    const AuthState next = state.copyWith({.user = user});
    QCOMPARE(next.status, AuthStatus::Loading);
    QCOMPARE(next.user, std::optional(user));
    QVERIFY(!next.error);
}

// --- restore -------------------------------------------------------------------------------------

void TestAuthService::restoreWithoutTokenSendsNothing()
{
    // Without a stored token the restore ends signed out on local knowledge alone; not a single
    // request may reach the server.
    AuthService &auth = makeAuth();
    QCOMPARE(auth.state(), AuthState::signedOut());
    QCOMPARE(m_server->server().requests().size(), 0);
    QVERIFY(!m_client->token());
}

void TestAuthService::providerRestoresOnFirstRead()
{
    const QString token = m_server->signIn(u"tess"_s);
    // Seeded before the container is read, because that first read creates the service and starts
    // its restore.
    seedStoredToken(token);
    nimbrel::ProviderContainer container;
    AuthService &auth = container.read(nimbrel::authServiceProvider);
    QCoro::waitFor(auth.restored());
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    // The shared client carries the restored token and ends the session through this holder.
    ApiClient &shared = container.read(nimbrel::apiClientProvider);
    // The client looked at here is the container's own, not m_client.
    QCOMPARE(shared.token(), std::optional(token));
    QVERIFY(shared.onTokenExpired);
}

void TestAuthService::restoreMatrix_data()
{
    QTest::addColumn<MeReply>("reply");
    QTest::addColumn<bool>("cachedUser");
    // The nickname tells where the user came from: Tess is the server's record, Cached the one
    // seeded locally.
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<QString>("nickname"); // of the user shown; empty for none
    QTest::addColumn<QString>("error");    // "key:" + localisation key, or empty
    QTest::addColumn<bool>("tokenKept");

    QTest::newRow("valid") << MeReply::Valid << false << AuthStatus::Authenticated << u"Tess"_s << QString()
                           << true;
    // The only row that ends with an error text. The cached user does not help, because the server
    // has rejected the session itself.
    QTest::newRow("401: renewal fails, session expired")
        << MeReply::Unauthorized << true << AuthStatus::Unauthenticated << QString()
        << u"key:session_expired"_s << false;
    // A 403 ends the session just as a 401 does, but without an error text.
    QTest::newRow("403: signed out") << MeReply::Forbidden << true << AuthStatus::Unauthenticated << QString()
                                     << QString() << false;
    // A server fault says nothing about the token, so it is kept and the cached user is shown.
    QTest::newRow("server error, cached user")
        << MeReply::ServerError << true << AuthStatus::Authenticated << u"Cached"_s << QString() << true;
    // With neither an answer nor a cached user there is nobody to show, so the state stays at
    // loading and the token is kept for a later try.
    QTest::newRow("server error, no cached user")
        << MeReply::ServerError << false << AuthStatus::Loading << QString() << QString() << true;
    // A successful answer without data is handled like a server fault, not like a rejected
    // session.
    QTest::newRow("no data, cached user")
        << MeReply::NoData << true << AuthStatus::Authenticated << u"Cached"_s << QString() << true;
}

// Places a token and perhaps a cached user, sets what "/user/me" answers, then starts the service
// and compares state, client and stores with the row.
void TestAuthService::restoreMatrix()
{
    QFETCH(MeReply, reply);
    QFETCH(bool, cachedUser);
    QFETCH(AuthStatus, status);
    QFETCH(QString, nickname);
    QFETCH(QString, error);
    QFETCH(bool, tokenKept);

    const QString token = m_server->signIn(u"tess"_s);
    m_server->backend().updateUser(m_server->userId(u"tess"_s), Json{{"nickname", "Tess"}});
    // A session of an earlier version: the token is still in the preference store.
    m_tokensSeen.append(token);
    // The token goes into the preferences, not the credential store, so each row also passes
    // through the move between the two.
    QVERIFY(QCoro::waitFor(m_prefs->setString(u"auth_token"_s, token)));
    if (cachedUser) {
        seedCachedUser(userJson(u"99"_s, u"Cached"_s));
    }
    switch (reply) {
    case MeReply::Valid:
        break;
    case MeReply::Unauthorized:
        // Revoking the token, rather than overriding one route, makes the renewal fail as well,
        // which is what ends the session.
        m_server->backend().revokeToken(token);
        break;
    case MeReply::Forbidden:
        m_server->server().override("GET", u"/user/me"_s, ServerReply::failure(403, 403, u"banned"_s));
        break;
    case MeReply::ServerError:
        m_server->server().override("GET", u"/user/me"_s, ServerReply::failure(503, 503, u"down"_s));
        break;
    case MeReply::NoData:
        m_server->server().override("GET", u"/user/me"_s, ServerReply::ok());
        break;
    }

    AuthService &auth = makeAuth();
    QVERIFY(
        TestServer::waitUntil([&] { return auth.state().status == status; }, TestServer::kDefaultTimeout));
    // The plain copy moved into the credential store on the way.
    QVERIFY(!m_prefs->containsKey(u"auth_token"_s));
    QCOMPARE(auth.state().user ? auth.state().user->nickname : QString(), nickname);
    // The table holds a localisation key; mid(4) cuts off the "key:" in front before it is
    // translated.
    QCOMPARE(auth.state().error.value_or(QString()), error.isEmpty() ? QString() : nimbrel::tr(error.mid(4)));
    // The client and the credential store must agree: either both still have the token or neither
    // does.
    QCOMPARE(m_client->token().has_value(), tokenKept);
    QCOMPARE(m_store->values.contains(u"auth_token"_s), tokenKept);
    // Where the token is dropped, the account's local data has to go with it, including the cached
    // user and the local store.
    if (!tokenKept) {
        QVERIFY(cachedUserText().isEmpty());
        QVERIFY(m_services->calls.contains(u"wipeLocalStore"_s));
    }
    if (reply == MeReply::Valid) {
        // The user is kept for offline starts, and the token renewed once.
        QVERIFY(TestServer::waitUntil([&] { return cachedUserText().contains(u"Tess"_s); },
                                      TestServer::kDefaultTimeout));
        // Only the valid row renews the token; the request is waited for because the renewal can
        // run on after the restore has ended.
        QVERIFY(m_server->waitForRequests("POST", u"/auth/refresh"_s));
    }
}

void TestAuthService::offlineStartThenNetworkReturns_data()
{
    QTest::addColumn<bool>("cachedUser");
    QTest::newRow("cached user shown") << true;
    QTest::newRow("no cached user: loading") << false;
}

// Starts with every "/user/me" connection dropped, then lifts that and retries. The start itself
// must still end, with the token kept in the state and in the store.
void TestAuthService::offlineStartThenNetworkReturns()
{
    QFETCH(bool, cachedUser);

    const QString token = m_server->signIn(u"tess"_s);
    seedStoredToken(token);
    if (cachedUser) {
        seedCachedUser(userJson(u"99"_s, u"Cached"_s));
    }
    // No answer at all: every connection is dropped (the client re-sends, then gives up).
    const int offline = m_server->server().override("GET", u"/user/me"_s, ServerReply::drop());
    AuthService &auth = makeAuth();
    // Both outcomes are reached without a server answer: the cached user counts as signed in, no
    // cached user as loading.
    QCOMPARE(auth.state().status, cachedUser ? AuthStatus::Authenticated : AuthStatus::Loading);
    QCOMPARE(auth.state().user ? auth.state().user->nickname : QString(),
             cachedUser ? u"Cached"_s : QString());
    QCOMPARE(auth.token(), std::optional(token));
    QCOMPARE(m_store->values.value(u"auth_token"_s), token);

    // The override had no limit, so it has to be removed by its handle before a retry can succeed.
    m_server->server().removeOverride(offline);
    QCoro::waitFor(auth.retryLoadUserIfNeeded());
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    // In the cached row the status was already Authenticated, so the username is the proof: user99
    // has been replaced by the server's tess.
    QCOMPARE(auth.state().user->username, u"tess"_s);
}

// Signs out while the restore still waits for the user, then lets that answer arrive. It must not
// sign the account in again.
void TestAuthService::signOutWinsOverALateLoad()
{
    seedStoredToken(m_server->signIn(u"tess"_s));
    m_server->server().override("GET", u"/user/me"_s, ServerReply::hang(), 1);
    auto services = std::make_unique<RecordingSessionServices>();
    m_services = services.get();
    // Built by hand, because makeAuth() waits for the restore, which cannot end while the request
    // is held.
    m_auth = std::make_unique<AuthService>(*m_client, std::move(services));
    // The request has to be open at the server before the sign-out, otherwise there would be no
    // late answer to ignore.
    QVERIFY(m_server->waitForHanging());

    QCoro::waitFor(m_auth->logout());
    QCOMPARE(m_auth->state(), AuthState::signedOut());
    m_server->server().releaseHanging();
    // Waiting for the restore to end makes sure the late answer has been dealt with before the
    // state is compared a second time.
    QCoro::waitFor(m_auth->restored());
    QCOMPARE(m_auth->state(), AuthState::signedOut());
}

void TestAuthService::stateTokenFollowsARenewal()
{
    const QString token = m_server->signIn(u"tess"_s);
    seedStoredToken(token);
    AuthService &auth = makeAuth();
    // A restore with a valid token also renews it, and the new token may arrive after makeAuth()
    // has returned, so it is polled for.
    QVERIFY(TestServer::waitUntil([&] { return auth.token() != std::optional(token); },
                                  TestServer::kDefaultTimeout));
    // The renewed token must stay out of the log just like the first one.
    m_tokensSeen.append(*auth.token());
    // A renewal happens in the client, and the service's state has to follow it; otherwise the two
    // would hold different tokens.
    QCOMPARE(auth.token(), m_client->token());
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
}

// --- sign-in -------------------------------------------------------------------------------------

void TestAuthService::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("right password") << QString::fromLatin1(kPassword) << true;
    QTest::newRow("wrong password") << u"nope"_s << false;
}

void TestAuthService::login()
{
    QFETCH(QString, password);
    QFETCH(bool, succeeds);

    // Only creates the account on the server; the token returned is not used, so the service
    // starts signed out.
    m_server->signIn(u"tess"_s);
    AuthService &auth = makeAuth();
    QList<AuthStatus> seen;
    // Connected after makeAuth(), so the list leaves out the restore and begins with the login's
    // own first change.
    connect(&auth, &AuthService::changed, this, [&] { seen.append(auth.state().status); });

    const ApiResponse<Json> reply =
        QCoro::waitFor(auth.login(u"tess"_s, password, u"dev-1"_s, u"My Laptop"_s));
    QCOMPARE(reply.isSuccess(), succeeds);
    // The state shows loading before the server's answer, whether or not the password turns out
    // right.
    QCOMPARE(seen.first(), AuthStatus::Loading);
    const ServerRequest sent = m_server->server().requestsTo("POST", u"/auth/login"_s).last();
    const Json body = *nimbrel::parseJson(sent.body);
    // The caller gives only the device id and name; the device type is added by the service.
    QCOMPARE(body.at("device_type").get<std::string>(), std::string("linux"));
    QCOMPARE(body.at("device_id").get<std::string>(), std::string("dev-1"));
    QCOMPARE(body.at("device_name").get<std::string>(), std::string("My Laptop"));
    if (!succeeds) {
        QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
        // The server's own message becomes the state's error, and nothing is written to the
        // credential store.
        QCOMPARE(auth.state().error, std::optional(u"Invalid username or password"_s));
        QVERIFY(m_store->values.isEmpty());
        return;
    }
    const QString token = QString::fromStdString(reply.data->at("token").get<std::string>());
    m_tokensSeen.append(token);
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    QCOMPARE(auth.state().user->username, u"tess"_s);
    QCOMPARE(auth.token(), std::optional(token));
    // After a login the token is in three places, the state, the client and the credential store,
    // and all must hold the same one.
    QCOMPARE(m_client->token(), std::optional(token));
    QCOMPARE(m_store->values.value(u"auth_token"_s), token);
    QCOMPARE(m_store->values.value(u"user_id"_s), m_server->userId(u"tess"_s));
    // The cached user may be written after login() has returned, so it is polled for and not read
    // once.
    QVERIFY(TestServer::waitUntil([&] { return cachedUserText().contains(u"tess"_s); },
                                  TestServer::kDefaultTimeout));
}

void TestAuthService::registerUser_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<ServerReply>("override");
    QTest::addColumn<qint64>("code");   // 0 signed in, -1 an unreadable reply, 1 refused by the server
    QTest::addColumn<QString>("error"); // the state's error ("key:" + localisation key)

    QTest::newRow("new user") << u"newbie"_s << ServerReply() << qint64(0) << QString();
    // The name is taken because the test signs tess in on the server before it registers.
    QTest::newRow("name taken") << u"tess"_s << ServerReply() << qint64(1) << QString();
    // A token that is a number makes the reply unreadable although the server reported success;
    // the caller then sees code -1.
    QTest::newRow("unreadable reply")
        << u"newbie"_s << ServerReply::ok({{"token", 5}}) << qint64(-1) << u"key:sv_register_failed_retry"_s;
}

void TestAuthService::registerUser()
{
    QFETCH(QString, username);
    QFETCH(ServerReply, override);
    QFETCH(qint64, code);
    QFETCH(QString, error);

    m_server->signIn(u"tess"_s);
    // Only this row replaces the route. The default replies in the other rows are placeholders,
    // and the ordinary route answers there.
    if (code == -1) {
        m_server->server().override("POST", u"/auth/register"_s, override);
    }
    AuthService &auth = makeAuth();
    const ApiResponse<Json> reply = QCoro::waitFor(
        auth.registerUser(username, QString::fromLatin1(kPassword), u"New One"_s, u"dev-1"_s, u"Laptop"_s));
    const Json body =
        *nimbrel::parseJson(m_server->server().requestsTo("POST", u"/auth/register"_s).last().body);
    // The nickname goes out as given, and the device type is added as it is for a login.
    QCOMPARE(body.at("nickname").get<std::string>(), std::string("New One"));
    QCOMPARE(body.at("device_type").get<std::string>(), std::string("linux"));
    if (code == 0) {
        m_tokensSeen.append(QString::fromStdString(reply.data->at("token").get<std::string>()));
        QCOMPARE(auth.state().status, AuthStatus::Authenticated);
        QCOMPARE(auth.state().user->nickname, u"New One"_s);
        // No avatar prefetch for a new account.
        QVERIFY(m_services->calls.filter(u"prefetchAvatar"_s).isEmpty());
        return;
    }
    QCOMPARE(auth.state().status, AuthStatus::Unauthenticated);
    if (code == -1) {
        QCOMPARE(reply.code, qint64(-1));
        // The caller and the state get different texts for the same failure: the reply has the
        // short message, the state the one of the retry key.
        QCOMPARE(reply.message, std::optional(nimbrel::tr(u"sv_register_failed"_s)));
        QCOMPARE(auth.state().error, std::optional(nimbrel::tr(error.mid(4))));
    } else {
        // The server's refusal reaches the caller and the state unchanged.
        QVERIFY(!reply.isSuccess());
        QCOMPARE(auth.state().error, reply.message);
        QVERIFY(!reply.message.value_or(QString()).isEmpty());
    }
}

// Takes a token and user that are already known, so it goes straight to signed in, without the
// loading step that login() shows.
void TestAuthService::loginWithToken()
{
    const QString token = m_server->signIn(u"tess"_s);
    m_tokensSeen.append(token);
    AuthService &auth = makeAuth();
    QList<AuthStatus> seen;
    connect(&auth, &AuthService::changed, this, [&] { seen.append(auth.state().status); });

    Json user = userJson(u"5"_s, u"Quick"_s);
    // The path has no host; the state must hold it with the API origin in front, and the avatar
    // prefetch must use that full address.
    user["avatar"] = "/uploads/q.png";
    QVERIFY(QCoro::waitFor(auth.loginWithToken(token, user)));
    QCOMPARE(seen, QList<AuthStatus>{AuthStatus::Authenticated});
    QCOMPARE(auth.state().user->avatar, std::optional(nimbrel::ApiConfig::apiOrigin() + u"/uploads/q.png"_s));
    QVERIFY(m_services->calls.contains(u"prefetchAvatar:"_s + *auth.state().user->avatar));
    // The id kept in the credential store is the uuid, here uuid-5, and not the plain id 5.
    QCOMPARE(m_store->values.value(u"user_id"_s), u"uuid-5"_s);

    // An unreadable user leaves the state as it was.
    QVERIFY(!QCoro::waitFor(auth.loginWithToken(token, Json{{"id", "6"}, {"uuid", 6}})));
    // The user with the numeric uuid was rejected as a whole, so neither its id nor any other
    // field of it reached the state.
    QCOMPARE(auth.state().user->nickname, u"Quick"_s);
}

// --- account calls -------------------------------------------------------------------------------

void TestAuthService::updateProfileMergesTheUser()
{
    const QString token = m_server->signIn(u"tess"_s);
    // Gives the account values that a partial update must leave alone, such as the old avatar.
    m_server->backend().updateUser(m_server->userId(u"tess"_s),
                                   Json{{"nickname", "Tess"}, {"avatar", "/uploads/old.png"}, {"bio", "hi"}});
    // Seeded after the server's record was changed, so the restore loads that record.
    seedStoredToken(token);
    AuthService &auth = makeAuth();
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    const QString origin = nimbrel::ApiConfig::apiOrigin();

    // Only what is given is sent, in a fixed order; the rest of the user stays.
    AuthService::ProfileChanges changes;
    // Set in the opposite order to the one expected in the request, so the exact comparison of the
    // body shows that the order is the service's own.
    changes.bio = u"new bio"_s;
    changes.nickname = u"Tessa"_s;
    QVERIFY(QCoro::waitFor(auth.updateProfile(changes)).isSuccess());
    QCOMPARE(m_server->server().requestsTo("PUT", u"/user/me"_s).last().body,
             QByteArray("{\"nickname\":\"Tessa\",\"bio\":\"new bio\"}"));
    QCOMPARE(auth.state().user->nickname, u"Tessa"_s);
    QCOMPARE(auth.state().user->bio, std::optional(u"new bio"_s));
    QCOMPARE(auth.state().user->avatar, std::optional(origin + u"/uploads/old.png"_s));
    // An update that does not name an avatar must leave the avatar cache alone.
    QVERIFY(m_services->calls.filter(u"removeAvatar"_s).isEmpty());

    // A new avatar replaces the old one in the avatar cache; an empty one removes it.
    m_services->calls.clear();
    QVERIFY(QCoro::waitFor(auth.updateProfile({.avatar = u"/uploads/new.png"_s})).isSuccess());
    QCOMPARE(auth.state().user->avatar, std::optional(origin + u"/uploads/new.png"_s));
    // The whole list is compared, so the removal has to come first and nothing else may be called.
    // That is why the calls were cleared just before.
    QCOMPARE(m_services->calls, QStringList({u"removeAvatar:"_s + origin + u"/uploads/old.png"_s,
                                             u"prefetchAvatar:"_s + origin + u"/uploads/new.png"_s}));
    // An empty text counts as given and is sent, unlike a field left out. The state then holds an
    // empty avatar, not a missing one.
    QVERIFY(QCoro::waitFor(auth.updateProfile({.avatar = QString()})).isSuccess());
    QCOMPARE(auth.state().user->avatar, std::optional(QString()));
    QVERIFY(TestServer::waitUntil([&] { return cachedUserText().contains(u"Tessa"_s); },
                                  TestServer::kDefaultTimeout));
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    // Profile changes must not disturb the session: state and client still share one token.
    QCOMPARE(auth.token(), m_client->token());
}

void TestAuthService::bindPhone_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("phone");

    // The server's spelling of the number wins over the one typed, 138000.
    QTest::newRow("server's phone") << ServerReply::ok({{"phone", "+86 138"}}) << u"+86 138"_s;
    // A phone that is not text is ignored although the call succeeded, so the number typed is
    // kept.
    QTest::newRow("no phone in reply") << ServerReply::ok({{"phone", 138}}) << u"138000"_s;
    // An empty expected phone also marks the refused row: the test derives the expected success
    // from it.
    QTest::newRow("refused") << ServerReply::failure(400, 40010, u"bad code"_s) << QString();
}

void TestAuthService::bindPhone()
{
    QFETCH(ServerReply, reply);
    QFETCH(QString, phone);

    seedStoredToken(m_server->signIn(u"tess"_s));
    m_server->server().override("POST", u"/user/phone/bind"_s, reply);
    AuthService &auth = makeAuth();
    const ApiResponse<Json> answer = QCoro::waitFor(auth.bindPhone(u"138000"_s, u"4321"_s));
    // After a refusal the user keeps having no phone; the number typed is not shown in advance.
    QCOMPARE(auth.state().user->phone.value_or(QString()), phone);
    QCOMPARE(answer.isSuccess(), !phone.isEmpty());
    QCOMPARE(m_server->server().requestsTo("POST", u"/user/phone/bind"_s).last().body,
             QByteArray("{\"phone\":\"138000\",\"code\":\"4321\"}"));
}

// Each change shows at once and is undone if refused. A refusal of the older change that arrives
// late would restore the value from before both, wiping out the newer one, so it must be ignored.
void TestAuthService::emojiStatusOlderAnswerDoesNotRollBack()
{
    seedStoredToken(m_server->signIn(u"tess"_s));
    AuthService &auth = makeAuth();
    // The first change is held and then refused; the second is accepted meanwhile.
    m_server->server().override("PUT", u"/user/me"_s, ServerReply::hang(), 1);
    QCoro::Task<bool> first = auth.setEmojiStatus(u"😀"_s);
    // Makes sure the first change took the held answer; the hold covers one request, so the second
    // change gets the ordinary route.
    QVERIFY(m_server->waitForHanging());
    // Shown while the request is still open, before the server has agreed.
    QCOMPARE(auth.state().user->emojiAvatar, std::optional(u"😀"_s));
    QVERIFY(QCoro::waitFor(auth.setEmojiStatus(u"🎉"_s)));
    m_server->server().releaseHanging(ServerReply::failure(500, 500, u"boom"_s));
    // The older call still reports its own failure to its caller, even though the state is left as
    // the newer one set it.
    QVERIFY(!QCoro::waitFor(std::move(first)));
    QCOMPARE(auth.state().user->emojiAvatar, std::optional(u"🎉"_s));

    // A lone refused change goes back to what was there.
    m_server->server().override("PUT", u"/user/me"_s, ServerReply::failure(500, 500, u"boom"_s), 1);
    QVERIFY(!QCoro::waitFor(auth.setEmojiStatus(u"🔥"_s)));
    // Going back means the last accepted value, the second emoji, not an empty status.
    QCOMPARE(auth.state().user->emojiAvatar, std::optional(u"🎉"_s));
}

void TestAuthService::emojiStatusSameValueSendsNothing()
{
    seedStoredToken(m_server->signIn(u"tess"_s));
    AuthService &auth = makeAuth();
    // The account has no emoji status yet, and an empty text counts as the same value, so the call
    // succeeds without asking the server.
    QVERIFY(QCoro::waitFor(auth.setEmojiStatus(QString())));
    QCOMPARE(m_server->server().requestsTo("PUT", u"/user/me"_s).size(), 0);
}

// --- ending a session ----------------------------------------------------------------------------

void TestAuthService::signOutRunsItsStepsInOrder()
{
    const QString token = m_server->signIn(u"tess"_s);
    seedStoredToken(token);
    AuthService &auth = makeAuth();
    QCOMPARE(auth.state().status, AuthStatus::Authenticated);
    // A preference that belongs to the account, placed here so that its removal at sign-out can be
    // seen.
    QVERIFY(QCoro::waitFor(m_prefs->setString(u"recent_emojis"_s, u"😀"_s)));
    // Without this wait the cached user might not exist yet, and finding it absent later would
    // show nothing.
    QVERIFY(TestServer::waitUntil([&] { return !cachedUserText().isEmpty(); }, TestServer::kDefaultTimeout));
    // Drops the calls made by the restore, since the full list is compared below.
    m_services->calls.clear();

    // What has been cleared when the local store is wiped, and what the state is at each step.
    bool clearedBeforeWipe = false;
    QList<AuthStatus> statusAtStep;
    // The hook looks at the stores at the moment of the wipe, not afterwards; only that shows that
    // token, cached user and preference went first.
    m_services->onCall = [&](const QString &entry) {
        statusAtStep.append(auth.state().status);
        if (entry == u"wipeLocalStore"_s) {
            clearedBeforeWipe = m_store->values.isEmpty() && !m_client->token() &&
                                cachedUserText().isEmpty() && !m_prefs->containsKey(u"recent_emojis"_s);
        }
    };
    QCoro::waitFor(auth.logout());

    // The call and its notifications end before the resets, and the local store is wiped only
    // after every reset, with the account session closed last.
    QStringList expected = {u"endActiveCall:logout"_s, u"cancelDesktopNotifications"_s, u"clearPushToken"_s,
                            u"disconnectWebSocket"_s};
    // The resets are taken from the recorder's own list of names, so both their number and their
    // order have to match it.
    for (const QString &name : RecordingSessionServices::kResetNames) {
        expected.append(u"reset:"_s + name);
    }
    expected += {u"wipeLocalStore"_s, u"clearImageCaches"_s, u"endAccountSession"_s};
    QCOMPARE(m_services->calls, expected);
    QVERIFY(clearedBeforeWipe);
    // The signed-out state comes last, after every step.
    QVERIFY(!statusAtStep.contains(AuthStatus::Unauthenticated));
    // The whole state is compared, so a leftover user, token or error would fail here.
    QCOMPARE(auth.state(), AuthState::signedOut());
}

// Makes one reset and the wipe of the local store fail. Neither may stop the remaining steps or
// keep the account signed in.
void TestAuthService::oneFailingResetKeepsTheOthers()
{
    seedStoredToken(m_server->signIn(u"tess"_s));
    AuthService &auth = makeAuth();
    m_services->seedAccountData();
    m_services->failingReset = u"chatDetail"_s;
    m_services->wipeFails = true;
    QCoro::waitFor(auth.logout());
    // Exactly the two parts that were made to fail are left; a sign-out that stopped at the
    // failing reset would leave more.
    QCOMPARE(m_services->accountData, QSet<QString>({u"chatDetail"_s, u"localStore"_s}));
    // The failure is logged once and names the reset concerned.
    QCOMPARE(m_log.filter(u"[Auth] Failed to invalidate providers: chatDetail"_s).size(), 1);
    QCOMPARE(auth.state(), AuthState::signedOut());
}

// Lets a session run out instead of signing out, then signs in another account, which must find
// nothing of the first.
void TestAuthService::expiryClearsTheAccountBeforeTheNextSignIn()
{
    const QString first = m_server->signIn(u"tess"_s);
    seedStoredToken(first);
    AuthService &auth = makeAuth();
    QCOMPARE(auth.state().user->username, u"tess"_s);
    // The first user must really be cached, otherwise its absence further down would prove
    // nothing.
    QVERIFY(TestServer::waitUntil([&] { return cachedUserText().contains(u"tess"_s); },
                                  TestServer::kDefaultTimeout));
    m_services->seedAccountData();
    m_services->calls.clear();
    QList<AuthStatus> statusAtStep;
    // Notes the state at each clearing step, to show later that the signed-out state did not
    // appear too early.
    m_services->onCall = [&](const QString &) { statusAtStep.append(auth.state().status); };

    // Every token of the session stops working: the renewal fails, the session has expired.
    m_server->backend().revokeTokensOf(m_server->userId(u"tess"_s));
    // The restore may have renewed the token, so the client's current one is listed as well,
    // before the expiry clears it.
    m_tokensSeen.append(*m_client->token());
    // An ordinary request is enough to discover the expiry; its caller still gets the 401 while
    // the service ends the session.
    QCOMPARE(QCoro::waitFor(m_client->get(u"/user/me"_s)).code, qint64(401));
    // The clearing can go on after the request has returned, so the state is polled for.
    QVERIFY(TestServer::waitUntil([&] { return auth.state().status == AuthStatus::Unauthenticated; },
                                  TestServer::kDefaultTimeout));
    // Unlike a sign-out by the user, an expiry leaves an error text in the state.
    QCOMPARE(auth.state(), AuthState::signedOut(nimbrel::tr(u"session_expired"_s)));
    // Nothing of the first account is left, and it was gone before the signed-out state showed.
    QVERIFY(m_services->accountData.isEmpty());
    QVERIFY(!statusAtStep.contains(AuthStatus::Unauthenticated));
    QVERIFY(cachedUserText().isEmpty());
    QVERIFY(m_store->values.isEmpty());

    m_server->signIn(u"mia"_s);
    // The same service object is used again, so this also shows that an expired session does not
    // block a later login.
    const ApiResponse<Json> reply =
        QCoro::waitFor(auth.login(u"mia"_s, QString::fromLatin1(kPassword), u"dev-1"_s, u"Laptop"_s));
    m_tokensSeen.append(QString::fromStdString(reply.data->at("token").get<std::string>()));
    QCOMPARE(auth.state().user->username, u"mia"_s);
    QVERIFY(TestServer::waitUntil([&] { return cachedUserText().contains(u"mia"_s); },
                                  TestServer::kDefaultTimeout));
    // The cached record must be the new user's alone, since an offline start would show whoever is
    // cached.
    QVERIFY(!cachedUserText().contains(u"tess"_s));
}

NIMBREL_TEST_MAIN(TestAuthService)
#include "tst_auth_service.moc"
