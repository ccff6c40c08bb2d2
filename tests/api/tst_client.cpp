/*
 * Checks how ApiClient turns HTTP exchanges into ApiResponse values. init() gives each test row
 * its own server, stores and client; the test scripts the server's replies with override(), awaits
 * the client's coroutines, then compares the answer with the requests the server recorded and the
 * lines the client logged. Tests in which time matters install a ScopedManualClock before the
 * first request, so timeouts and re-send pauses pass by clock.advance() while network traffic
 * still runs on the real event loop. cleanup() destroys the client first and then searches the
 * collected log for the session tokens.
 */
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/state/provider_container.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <json_preference_store.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::ApiQuery;
using nimbrel::ApiResponse;
using nimbrel::Json;
using nimbrel::Millis;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;
using nimbrel::test::TestServer;
using namespace std::chrono_literals;

namespace {

// The two tokens differ so that the bearer token of a recorded request shows whether it went out
// before or after a renewal. cleanup() also looks for both in the log, so they must not be strings
// that could turn up there by chance.
const QString kOldToken = u"old-tok-9d8c7b6a"_s;
const QString kNewToken = u"new-tok-1f2e3d4c"_s;
const QString kUnauthorizedMessage = u"token expired"_s;

using Task = QCoro::Task<ApiResponse<Json>>;

// "key:<localisation key>" for a text of the tables, anything else as written.
QString expectedText(const QString &text)
{
    // mid(4) cuts the four characters of "key:", so "key:server_error" is looked up as
    // "server_error". The data tables hold keys rather than finished texts, which keeps the rows
    // independent of the wording of the translations.
    return text.startsWith(u"key:"_s) ? nimbrel::tr(text.mid(4)) : text;
}

struct ClientPoint {
    qint64 x = 0;
};

// Payload reader for the typed get<ClientPoint>(). The reader is asked ok() after the field has
// been read, because the integer alone does not tell whether the read worked; a failed read gives
// nullopt instead of a point.
std::optional<ClientPoint> clientReadPoint(const Json &data)
{
    nimbrel::JsonReader reader(data);
    const ClientPoint point{reader.integer("x")};
    return reader.ok() ? std::optional(point) : std::nullopt;
}

// A resource that answers 401 until it sees the renewed token.
ServerReply unauthorizedUntilRenewed(const ServerRequest &request)
{
    // Decides by the token of the request alone and keeps no state, so several resources can be
    // asked concurrently and re-sent in any order with the same result.
    if (request.bearerToken() == kNewToken) {
        return ServerReply::ok({{"path", request.path.toStdString()}});
    }
    // The message is one the tests recognise: a caller that receives it was given the resource's
    // own refusal, not the answer to the renewal request.
    return ServerReply::failure(401, 401, kUnauthorizedMessage);
}

// Waits, spinning the event loop, without moving a manual clock.
bool waitUntil(const std::function<bool()> &condition)
{
    // The limit is real time, so a condition that depends on a manual timer never comes true here
    // unless the caller advances the clock. Callers wrap the result in QVERIFY to stop when the
    // wait fails.
    return TestServer::waitUntil(condition, TestServer::kDefaultTimeout);
}

} // namespace

// Qt Test runs the private slots as tests, takes the rows for a slot from the slot of the same
// name with _data appended, and calls init() and cleanup() around each row. Helpers stay in the
// plain private section, since a slot there would be run as a test.
class TestApiClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void mapsStatusAndBody_data();
    void mapsStatusAndBody();
    void retriesTransportFailuresOnSchedule_data();
    void retriesTransportFailuresOnSchedule();
    void droppedConnectionArrivesAtMostFourTimes_data();
    void droppedConnectionArrivesAtMostFourTimes();
    void largeAndDeepReplies_data();
    void largeAndDeepReplies();
    void disposeCancelsWithoutRetry_data();
    void disposeCancelsWithoutRetry();
    void afterDisposeNothingIsSent();
    void containerDisposesTheSharedClient();

    void sharesIdenticalGets();
    void sharesOnlyIdenticalGets_data();
    void sharesOnlyIdenticalGets();
    void sharedGetGivesEveryCallerTheFinalAnswer();
    void nextAccountsGetIsNotShared();

    void concurrentUnauthorizedRequestsShareOneRefresh();
    void failedRefreshEndsTheSessionOnce_data();
    void failedRefreshEndsTheSessionOnce();
    void startsNoRefresh_data();
    void startsNoRefresh();
    void renewsAtMostOncePerCall();
    void renewedResendFailingOtherwiseKeepsTheSession_data();
    void renewedResendFailingOtherwiseKeepsTheSession();
    void lateAnswerOfAnEndedAccountEndsNothing_data();
    void lateAnswerOfAnEndedAccountEndsNothing();
    void proactiveRefresh_data();
    void proactiveRefresh();

    void businessCodeCallbacks_data();
    void businessCodeCallbacks();

    void sendsBodiesAndQueries_data();
    void sendsBodiesAndQueries();
    void uploadsMultipartForms();
    void refusesUnreadableUploads();

private:
    std::unique_ptr<ApiClient> makeClient();
    int count(QByteArrayView method, const QString &path) const;
    void seedSession();

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<nimbrel::PluginRegistry> m_registry;
    // Both raw pointers refer to services owned by m_registry. They are set in init() and must not
    // be used once cleanup() has reset the registry.
    nimbrel::test::FakeCredentialStore *m_store = nullptr;
    nimbrel::host::JsonPreferenceStore *m_prefs = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Collects the client's log lines through m_sink. Several tests count lines by their text, so
    // rewording a log message in the client can fail them.
    QStringList m_log;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
    std::unique_ptr<ApiClient> m_client;
    // Number of onTokenExpired calls since init(). A session that ends must raise it by exactly
    // one, however many requests were waiting.
    int m_expired = 0;
};

// Builds the surroundings from the bottom up. The client comes last, when the platform services
// are registered and the log sink is listening, so that what it does from its construction on is
// served and recorded.
void TestApiClient::init()
{
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
    m_registry = std::make_unique<nimbrel::PluginRegistry>();
    auto store = std::make_unique<nimbrel::test::FakeCredentialStore>();
    // The pointer is taken before the move, because the unique_ptr is empty once registerService()
    // has been given the object.
    m_store = store.get();
    m_registry->registerService(std::move(store));
    auto prefs = std::make_unique<nimbrel::host::JsonPreferenceStore>(m_dir->path() + u"/prefs.json"_s);
    m_prefs = prefs.get();
    m_registry->registerService(std::move(prefs));
    nimbrel::setPlatform(m_registry.get());
    m_log.clear();
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_expired = 0;
    m_client = makeClient();
}

void TestApiClient::cleanup()
{
    // Destroyed while the sink, the registry and the server still exist, so that lines logged
    // during its destruction are searched below as well.
    m_client.reset();
    // Whatever happened, no token reached the log.
    for (const QString &line : std::as_const(m_log)) {
        QVERIFY2(!line.contains(kOldToken) && !line.contains(kNewToken), qPrintable(line));
    }
    m_sink.reset();
    // The global platform pointer is cleared before the registry it points to is destroyed.
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
    m_server.reset();
}

// Wires the expiry callback to m_expired. The callback captures this test object, which outlives
// the client because cleanup() resets it.
std::unique_ptr<ApiClient> TestApiClient::makeClient()
{
    auto client = std::make_unique<ApiClient>();
    client->onTokenExpired = [this] { ++m_expired; };
    return client;
}

// Counts arrivals at the server, which can exceed the attempts the client logged when the network
// layer re-sends by itself. The cast to int is needed because QCOMPARE wants the same type on both
// sides.
int TestApiClient::count(QByteArrayView method, const QString &path) const
{
    return int(m_server->server().requestsTo(method, path).size());
}

// Puts the old token in the three places a session leaves it: the client, the credential store and
// the preferences. Call it before the first request of a test. A failing QVERIFY in here leaves
// this helper but does not stop the calling test.
void TestApiClient::seedSession()
{
    m_client->setToken(kOldToken);
    m_store->values.insert(u"auth_token"_s, kOldToken);
    m_store->values.insert(u"user_id"_s, u"uuid-1"_s);
    // A preference that is not a credential, so that failedRefreshEndsTheSessionOnce() can check
    // that the end of a session removes more than the tokens.
    QVERIFY(QCoro::waitFor(m_prefs->setString(u"recent_emojis"_s, u"😀"_s)));
    QVERIFY(QCoro::waitFor(m_prefs->setString(u"fallback_auth_token"_s, kOldToken)));
}

// --- status, body and failure mapping ------------------------------------------------------------

void TestApiClient::mapsStatusAndBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("success") << 200 << QByteArray(R"({"code":0,"message":"ok","data":{}})") << qint64(0)
                             << u"ok"_s;
    // A success reply without a code counts as code 0, and its missing message becomes an empty
    // text rather than a fallback.
    QTest::newRow("success without code") << 201 << QByteArray(R"({"data":1})") << qint64(0) << u""_s;
    // The HTTP status alone does not make a success: status 200 with code 20001 reaches the caller
    // as code 20001, and isSuccess() is false.
    QTest::newRow("business code on success")
        << 200 << QByteArray(R"({"code":20001,"message":"full"})") << qint64(20001) << u"full"_s;
    QTest::newRow("success, text body")
        << 200 << QByteArray("OK") << qint64(-1) << u"key:sv_invalid_response_format"_s;
    // Valid JSON, but not an object, so it is refused in the same way as plain text.
    QTest::newRow("success, list body")
        << 200 << QByteArray("[]") << qint64(-1) << u"key:sv_invalid_response_format"_s;
    QTest::newRow("success, empty body")
        << 200 << QByteArray() << qint64(-1) << u"key:sv_invalid_response_format"_s;
    // The text "0" is not taken for the number 0. The body is an object, so the message differs
    // from the one for bodies that are no envelope at all.
    QTest::newRow("success, code not integer")
        << 200 << QByteArray(R"({"code":"0"})") << qint64(-1) << u"key:sv_unknown_error_occurred"_s;
    QTest::newRow("failing status keeps body code and message")
        << 403 << QByteArray(R"({"code":40301,"message":"verify first"})") << qint64(40301)
        << u"verify first"_s;
    // Code 0 would read as success, so on a failing status it is replaced: status 400 with body
    // code 0 gives 400, while the body's message is kept.
    QTest::newRow("failing status, body code 0 gives the status")
        << 400 << QByteArray(R"({"code":0,"message":"bad"})") << qint64(400) << u"bad"_s;
    QTest::newRow("failing status, no body code gives the status")
        << 422 << QByteArray(R"({"message":"bad field"})") << qint64(422) << u"bad field"_s;
    // Code and message are judged separately. The integer 50001 is kept, and the number given as
    // message is replaced by a text that is not the one used for a 500 with a plain text body.
    QTest::newRow("failing status, message not text")
        << 500 << QByteArray(R"({"code":50001,"message":5})") << qint64(50001) << u"key:server_error"_s;
    // From here on the bodies are no JSON objects, so both the code and the message come from the
    // HTTP status.
    QTest::newRow("401 text") << 401 << QByteArray("Unauthorized") << qint64(401) << u"key:session_expired"_s;
    QTest::newRow("403 text") << 403 << QByteArray("Forbidden") << qint64(403) << u"key:sv_no_permission"_s;
    QTest::newRow("404 text") << 404 << QByteArray("Not Found") << qint64(404)
                              << u"key:sv_resource_not_found"_s;
    QTest::newRow("418 text") << 418 << QByteArray("teapot") << qint64(418) << u"key:sv_request_failed"_s;
    // Statuses that clients often re-send on. Here they must reach the caller after a single
    // arrival, which mapsStatusAndBody() checks with count().
    QTest::newRow("408 is not re-sent") << 408 << QByteArray() << qint64(408) << u"key:sv_request_failed"_s;
    QTest::newRow("429 is not re-sent") << 429 << QByteArray() << qint64(429) << u"key:sv_request_failed"_s;
    QTest::newRow("500 is not re-sent")
        << 500 << QByteArray("boom") << qint64(500) << u"key:sv_server_busy_retry_later"_s;
    QTest::newRow("502 text") << 502 << QByteArray("Bad Gateway") << qint64(502)
                              << u"key:sv_server_busy_retry_later"_s;
}

void TestApiClient::mapsStatusAndBody()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    (*m_server)->override("GET", u"/probe"_s, ServerReply::raw(status, body, "application/json"));
    const ApiResponse<Json> response = QCoro::waitFor(m_client->get(u"/probe"_s));
    QCOMPARE(response.code, code);
    QCOMPARE(response.message, std::optional(expectedText(message)));
    QCOMPARE(response.isSuccess(), code == 0);
    // Answered at once: a reply with any status is never sent again.
    QCOMPARE(count("GET", u"/probe"_s), 1);
}

void TestApiClient::retriesTransportFailuresOnSchedule_data()
{
    QTest::addColumn<bool>("timeOut"); // else the connection is dropped
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("attempts"); // as the client makes them
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    // Three failures use up the three re-sends, and the fourth attempt brings the answer. With
    // four failures, as in the next row, nothing is left to try and the caller gets the timeout.
    QTest::newRow("timed out three times, then answered") << true << 3 << 4 << qint64(0) << u"success"_s;
    QTest::newRow("timed out every time")
        << true << 4 << 4 << qint64(-1) << u"key:sv_server_response_timeout"_s;
    // The network layer sends the first attempt into the dropped connection a second time by itself,
    // which counts as one of the re-sends: four arrivals in all.
    QTest::newRow("dropped every time") << false << 4 << 3 << qint64(-1) << u"key:sv_cannot_connect_server"_s;
}

// Steps through the attempts one at a time. Each round waits until the client has logged the
// attempt, makes it fail, then moves the clock to just before and exactly onto the planned
// re-send. With three timeouts the rounds send at once, after 500 ms, after 1000 ms and after 1500
// ms, and the fourth is answered.
void TestApiClient::retriesTransportFailuresOnSchedule()
{
    QFETCH(bool, timeOut);
    QFETCH(int, failures);
    QFETCH(int, attempts);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    // Must exist before the request starts, so that the client's timers are set on this clock and
    // not in real time.
    nimbrel::test::ScopedManualClock clock;
    (*m_server)->override("GET", u"/flaky"_s, ServerReply::ok());
    // An override given a count is used up before the standing one. With 3 failures the fourth
    // request falls through to ok(); with 4 the failure stays in place for good, so that an
    // attempt too many could not succeed by accident.
    const int times = failures >= 4 ? nimbrel::server::LocalServer::kAlways : failures;
    (*m_server)->override("GET", u"/flaky"_s, timeOut ? ServerReply::hang() : ServerReply::drop(), times);
    // Attempts as the client made them (the network layer may itself re-send into a dropped connection).
    const auto made = [this] { return int(m_log.filter(u"[API] GET "_s).size()); };

    Task task = m_client->get(u"/flaky"_s);
    const Millis schedule[] = {500ms, 1000ms, 1500ms};
    // There is no end condition in the loop head because the break below ends it. It comes at the
    // latest when sent equals attempts, at most 4, so schedule[sent - 1] is read at index 2 at
    // most.
    for (int sent = 1;; ++sent) {
        QVERIFY(waitUntil([&] { return made() == sent; }));
        if (timeOut && sent <= failures) {
            // The log line is written on the client's side, so the request may not have arrived
            // yet. Waiting for it to hang ensures that the advance below times out a request the
            // server really holds.
            QVERIFY(waitUntil([&] { return (*m_server)->hangingCount() == 1; }));
            // Thirty seconds is the time limit of one attempt. The hanging request is dropped
            // afterwards so that the next round again expects a count of exactly 1.
            clock.advance(30s);
            (*m_server)->dropHanging();
        }
        if (sent > failures || sent == attempts) {
            break;
        }
        const Millis wait = schedule[sent - 1];
        // nextDue() is the time left until the earliest timer, not a point in time, so it can be
        // compared directly with the pause from the schedule.
        QVERIFY2(waitUntil([&] { return clock.nextDue() == wait; }), "the re-send is not scheduled");
        // One millisecond short of the pause nothing may go out. The short real wait that follows
        // gives a re-send made too early the chance to show up in the log.
        clock.advance(wait - 1ms);
        QTest::qWait(20);
        QCOMPARE(made(), sent);
        clock.advance(1ms);
    }
    const ApiResponse<Json> response = QCoro::waitFor(std::move(task));
    QCOMPARE(response.code, code);
    QCOMPARE(response.message, std::optional(expectedText(message)));
    // One attempt per failure plus the answered one, capped at the limit: min(3 + 1, 4) is 4 for
    // the first row, and min(4 + 1, 3) is 3 for the dropped connection.
    QCOMPARE(made(), std::min(failures + 1, attempts));
    // One retry line for each attempt after the first: 3 for both timeout rows, and min(4, 3 - 1)
    // = 2 for the dropped connection.
    QCOMPARE(m_log.filter(u"[API] Retrying request (attempt "_s).size(), std::min(failures, attempts - 1));
    QVERIFY(count("GET", u"/flaky"_s) <= 4);
    // A finished request leaves neither a re-send nor a transfer timeout behind.
    QCOMPARE(clock.pendingTimers(), 0);
}

// The limit on arrivals holds for the writing verbs as well as for GET, so each verb gets a row.
void TestApiClient::droppedConnectionArrivesAtMostFourTimes_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::newRow("GET") << QByteArray("GET");
    QTest::newRow("PUT") << QByteArray("PUT");
    QTest::newRow("DELETE") << QByteArray("DELETE");
    QTest::newRow("POST") << QByteArray("POST");
}

void TestApiClient::droppedConnectionArrivesAtMostFourTimes()
{
    QFETCH(QByteArray, verb);

    nimbrel::test::ScopedManualClock clock;
    (*m_server)->override(verb, u"/flaky"_s, ServerReply::drop(), nimbrel::server::LocalServer::kAlways);
    Task task = verb == "GET"      ? m_client->get(u"/flaky"_s)
                : verb == "PUT"    ? m_client->put(u"/flaky"_s, Json::object())
                : verb == "DELETE" ? m_client->del(u"/flaky"_s)
                                   : m_client->post(u"/flaky"_s, Json::object());
    bool done = false;
    ApiResponse<Json> response;
    // A coroutine lambda without captures: the task and the two pointers are parameters, which
    // live in the coroutine frame, while captures would live in the lambda object. The flag is set
    // after the response is stored, so seeing done means the response is complete.
    const auto wait = [](Task call, bool *flag, ApiResponse<Json> *out) -> QCoro::Task<> {
        *out = co_await call;
        *flag = true;
    };
    // Run beside the test instead of being awaited, because this function has to keep advancing
    // the clock while the call is under way.
    nimbrel::spawn(u"test", wait(std::move(task), &done, &response));
    // The re-send delays pass on the manual clock (the transfer timeouts, far longer, never do);
    // whatever the connection layer re-sends on its own arrives in between.
    QVERIFY(waitUntil([&] {
        if (const auto due = clock.nextDue(); due && *due <= 1500ms) {
            clock.advance(*due);
        }
        return done;
    }));
    QCOMPARE(response.code, qint64(-1));
    // Real time for a fifth request to arrive, if one had been sent. Without this pause the exact
    // count below could be taken too early.
    QTest::qWait(100);
    QCOMPARE(count(verb, u"/flaky"_s), 4);
}

void TestApiClient::largeAndDeepReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");

    // {"code":0,"message":"ok","data":{"text":"xxxx..."}} of about the given size.
    const auto wellFormed = [](qsizetype size) {
        // The size is that of the text alone; the envelope adds a few dozen bytes.
        return QByteArray(R"({"code":0,"message":"ok","data":{"text":")") + QByteArray(size, 'x') +
               QByteArray(R"("}})");
    };
    constexpr qsizetype kMiB = 1024 * 1024;
    const QString invalid = u"key:sv_invalid_response_format"_s;
    QTest::newRow("1 MiB") << wellFormed(kMiB) << qint64(0) << u"ok"_s;
    QTest::newRow("4 MiB") << wellFormed(4 * kMiB) << qint64(0) << u"ok"_s;
    // Together with the 4 MiB row this brackets the size limit: a body just over 4 MiB is still
    // read, one just over 16 MiB is refused although it is well formed.
    QTest::newRow("16 MiB, past the limit") << wellFormed(16 * kMiB) << qint64(-1) << invalid;
    // chopped(3) takes away the closing quote and both braces, so the body ends in the middle of
    // the string.
    QTest::newRow("1 MiB truncated") << wellFormed(kMiB).chopped(3) << qint64(-1) << invalid;
    QTest::newRow("4 MiB truncated") << wellFormed(4 * kMiB).chopped(3) << qint64(-1) << invalid;
    QTest::newRow("16 MiB truncated") << wellFormed(16 * kMiB).chopped(3) << qint64(-1) << invalid;
    // 100000 brackets opened and closed again make valid JSON of about 200 kB, so it is the depth
    // and not the size or the syntax that gets it refused. The next row never closes its brackets.
    QTest::newRow("nested past the limit")
        << QByteArray(R"({"code":0,"data":)") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"
        << qint64(-1) << invalid;
    QTest::newRow("nested past the limit, unclosed")
        << QByteArray(R"({"code":0,"data":)") + QByteArray(200000, '[') << qint64(-1) << invalid;
}

void TestApiClient::largeAndDeepReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, code);
    QFETCH(QString, message);

    (*m_server)->override("GET", u"/big"_s, ServerReply::raw(200, body, "application/json"));
    const ApiResponse<Json> response = QCoro::waitFor(m_client->get(u"/big"_s));
    QCOMPARE(response.code, code);
    QCOMPARE(response.message, std::optional(expectedText(message)));
    if (code == 0) {
        // What remains after subtracting the envelope with an empty text is the length of the
        // text, 1048576 for the 1 MiB row, which proves that nothing was cut off. get_ref compares
        // without copying the string.
        QCOMPARE(qsizetype(response.data->at("text").get_ref<const std::string &>().size()),
                 body.size() -
                     qsizetype(std::string_view(R"({"code":0,"message":"ok","data":{"text":""}})").size()));
    }
    // Sent once, and the client goes on working.
    QCOMPARE(count("GET", u"/big"_s), 1);
    (*m_server)->override("GET", u"/small"_s, ServerReply::ok({{"n", 1}}));
    // A second, ordinary request shows that a refused body leaves the client usable.
    QCOMPARE(QCoro::waitFor(m_client->get(u"/small"_s)).code, qint64(0));
}

// Disposing of the client, or destroying it while requests wait for their answers (the session
// ends), answers each caller at once as cancelled, without a re-send and with nothing left waiting.
void TestApiClient::disposeCancelsWithoutRetry_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("disposed") << false;
    QTest::newRow("destroyed") << true;
}

// The second GET is identical to the first and shares its request, so a caller that started the
// request and one that merely waits for it are both covered, and one hanging request is all the
// server sees.
void TestApiClient::disposeCancelsWithoutRetry()
{
    QFETCH(bool, destroy);
    // Keeps the hanging request from timing out during the test, and lets the end of the test
    // check that its timeout timer is gone.
    nimbrel::test::ScopedManualClock clock;
    (*m_server)->override("GET", u"/slow"_s, ServerReply::hang());
    Task first = m_client->get(u"/slow"_s);
    Task waiter = m_client->get(u"/slow"_s);
    QVERIFY(m_server->waitForHanging(1));

    if (destroy) {
        m_client.reset();
    } else {
        m_client->dispose();
    }
    for (Task *task : {&first, &waiter}) {
        // Checked without a turn of the event loop since the disposal: the answers must be there
        // when dispose() or the destructor returns. In the destroyed row the tasks outlive the
        // client.
        QVERIFY(task->isReady());
        const ApiResponse<Json> response = QCoro::waitFor(std::move(*task));
        QCOMPARE(response.code, qint64(-1));
        QCOMPARE(response.message, std::optional(nimbrel::tr(u"sv_request_cancelled"_s)));
    }
    QCOMPARE(clock.pendingTimers(), 0);
    QCOMPARE(count("GET", u"/slow"_s), 1);
}

// After dispose() each kind of call still returns a response instead of hanging, with a message of
// its own that differs from the one for requests cancelled in flight.
void TestApiClient::afterDisposeNothingIsSent()
{
    m_client->setToken(kOldToken);
    m_client->dispose();
    // Disposal also drops the expiry callback, so the owner is not called back afterwards.
    QVERIFY(!m_client->onTokenExpired);
    const QString disposed = nimbrel::tr(u"sv_client_disposed"_s);
    const std::vector<ApiResponse<Json>> responses = {
        QCoro::waitFor(m_client->get(u"/a"_s)),
        QCoro::waitFor(m_client->post(u"/a"_s, Json{{"k", 1}})),
        QCoro::waitFor(m_client->put(u"/a"_s, Json::object())),
        QCoro::waitFor(m_client->del(u"/a"_s)),
        QCoro::waitFor(m_client->upload(u"/a"_s, {})),
    };
    for (const ApiResponse<Json> &response : responses) {
        QCOMPARE(response.code, qint64(-1));
        QCOMPARE(response.message, std::optional(disposed));
    }
    // The token was set before the disposal, so there was a session to renew. The call must still
    // complete, and the server must have seen none of the six calls.
    QCoro::waitFor(m_client->refreshTokenProactively());
    QCOMPARE((*m_server)->requests().size(), 0);
}

void TestApiClient::containerDisposesTheSharedClient()
{
    (*m_server)->override("GET", u"/slow"_s, ServerReply::hang());
    // Declared outside the block because the task has to outlive the container and the client in
    // it.
    std::optional<Task> pending;
    {
        nimbrel::ProviderContainer container;
        ApiClient &shared = container.read(nimbrel::apiClientProvider);
        QCOMPARE(&container.read(nimbrel::apiClientProvider), &shared);
        pending = shared.get(u"/slow"_s);
        // The request must be in flight when the block ends; the end of the container then has to
        // cancel it.
        QVERIFY(m_server->waitForHanging(1));
    }
    const ApiResponse<Json> response = QCoro::waitFor(std::move(*pending));
    QCOMPARE(response.message, std::optional(nimbrel::tr(u"sv_request_cancelled"_s)));
}

// --- shared GETs ---------------------------------------------------------------------------------

void TestApiClient::sharesIdenticalGets()
{
    (*m_server)->override("GET", u"/shared"_s, ServerReply::ok());
    (*m_server)->override("GET", u"/shared"_s, ServerReply::hang(), 1);
    // The typed and the raw call share one request although their results differ in type: each
    // caller gets the same reply in its own form, here a point with x = 3 and the JSON {"x":3}.
    QCoro::Task<ApiResponse<ClientPoint>> typed = m_client->get<ClientPoint>(
        u"/shared"_s, {{u"q"_s, 1}}, nimbrel::PayloadReader<ClientPoint>(&clientReadPoint));
    Task raw = m_client->get(u"/shared"_s, {{u"q"_s, 1}});
    QVERIFY(m_server->waitForHanging(1));
    // Time for a second request to arrive, so that the count of 1 means sharing and not just a
    // slow start.
    QTest::qWait(50);
    QCOMPARE(count("GET", u"/shared"_s), 1);

    (*m_server)->releaseHanging(ServerReply::ok({{"x", 3}}));
    const ApiResponse<ClientPoint> point = QCoro::waitFor(std::move(typed));
    const ApiResponse<Json> json = QCoro::waitFor(std::move(raw));
    QCOMPARE(point.code, qint64(0));
    QCOMPARE(point.data->x, qint64(3));
    QCOMPARE(json.code, qint64(0));
    QCOMPARE(nimbrel::dumpJson(*json.data), QByteArray(R"({"x":3})"));
    QCOMPARE(count("GET", u"/shared"_s), 1);
    // The caller that joined is logged, the one that sent the request is not: two calls, one line.
    QCOMPARE(m_log.filter(u"[API] Request dedup: waiting for GET:"_s).size(), 1);

    // Once answered, the same GET goes out again.
    QCOMPARE(QCoro::waitFor(m_client->get(u"/shared"_s, {{u"q"_s, 1}})).code, qint64(0));
    QCOMPARE(count("GET", u"/shared"_s), 2);
}

// The first request is always GET /same with page=1. The rows differ from it in method, in query
// and in path, since a difference in one of them is enough to need a request of its own.
void TestApiClient::sharesOnlyIdenticalGets_data()
{
    QTest::addColumn<QByteArray>("secondMethod");
    QTest::addColumn<QString>("secondPath");
    QTest::addColumn<ApiQuery>("secondQuery");

    QTest::newRow("GET and POST") << QByteArray("POST") << u"/same"_s << ApiQuery{};
    QTest::newRow("other query") << QByteArray("GET") << u"/same"_s << ApiQuery{{u"page"_s, 2}};
    QTest::newRow("other path") << QByteArray("GET") << u"/other"_s << ApiQuery{{u"page"_s, 1}};
}

void TestApiClient::sharesOnlyIdenticalGets()
{
    QFETCH(QByteArray, secondMethod);
    QFETCH(QString, secondPath);
    QFETCH(ApiQuery, secondQuery);

    (*m_server)->override("*", u"/*"_s, ServerReply::hang());
    Task first = m_client->get(u"/same"_s, {{u"page"_s, 1}});
    Task second =
        secondMethod == "POST" ? m_client->post(secondPath) : m_client->get(secondPath, secondQuery);
    // Both requests must be held by the server at the same time. Had the second joined the first,
    // this wait would fail with one hanging.
    QVERIFY(m_server->waitForHanging(2));
    (*m_server)->releaseHanging(ServerReply::ok());
    QCOMPARE(QCoro::waitFor(std::move(first)).code, qint64(0));
    QCOMPARE(QCoro::waitFor(std::move(second)).code, qint64(0));
    QCOMPARE((*m_server)->requests().size(), 2);
}

// The caller that joined sees the outcome after the re-send and not the timeout of the first
// attempt. Two arrivals are expected in all, the original and one re-send, not one of each per
// caller.
void TestApiClient::sharedGetGivesEveryCallerTheFinalAnswer()
{
    nimbrel::test::ScopedManualClock clock;
    (*m_server)->override("GET", u"/list"_s, ServerReply::ok({{"x", 1}}));
    (*m_server)->override("GET", u"/list"_s, ServerReply::hang(), 1);
    Task first = m_client->get(u"/list"_s);
    Task waiter = m_client->get(u"/list"_s);
    QVERIFY(m_server->waitForHanging(1));
    clock.advance(30s); // the first attempt times out
    QVERIFY(waitUntil([&] { return clock.nextDue() == 500ms; }));
    clock.advance(500ms);

    const ApiResponse<Json> a = QCoro::waitFor(std::move(first));
    const ApiResponse<Json> b = QCoro::waitFor(std::move(waiter));
    QCOMPARE(a.code, qint64(0));
    QCOMPARE(b.code, qint64(0));
    QCOMPARE(b.data, a.data);
    QCOMPARE(count("GET", u"/list"_s), 2);
}

// Sharing ends with the account. The same GET made after a change of token must go out again, or
// the next account would be shown the data of the last one.
void TestApiClient::nextAccountsGetIsNotShared()
{
    nimbrel::test::ScopedManualClock clock; // the hanging GET never times out
    (*m_server)->override("GET", u"/unread"_s, ServerReply::ok({{"unread", 1}}));
    (*m_server)->override("GET", u"/unread"_s, ServerReply::hang(), 1);
    m_client->setToken(kOldToken);
    Task last = m_client->get(u"/unread"_s);
    QVERIFY(m_server->waitForHanging(1));

    // The account ends and another signs in while the last one's GET still hangs.
    m_client->setToken(std::nullopt);
    m_client->setToken(kNewToken);
    Task next = m_client->get(u"/unread"_s);
    QVERIFY(waitUntil([&] { return count("GET", u"/unread"_s) == 2; }));
    const ApiResponse<Json> answer = QCoro::waitFor(std::move(next));
    QCOMPARE(answer.code, qint64(0));
    QCOMPARE(answer.data->value("unread", 0), 1);
    // Index 1 is the second arrival, which has to carry the token of the account now signed in.
    QCOMPARE((*m_server)->requestsTo("GET", u"/unread"_s).at(1).bearerToken(), kNewToken);

    (*m_server)->releaseHanging(ServerReply::ok({{"unread", 0}}));
    // The earlier caller is not cancelled by the change of account: it receives its own late
    // answer.
    QCOMPARE(QCoro::waitFor(std::move(last)).code, qint64(0));
}

// --- token renewal -------------------------------------------------------------------------------

void TestApiClient::concurrentUnauthorizedRequestsShareOneRefresh()
{
    seedSession();
    (*m_server)->override("GET", u"/res/:n"_s, &unauthorizedUntilRenewed);
    (*m_server)->override("POST", u"/auth/refresh"_s, ServerReply::hang());

    std::vector<Task> calls;
    for (const QString &n : {u"1"_s, u"2"_s, u"3"_s}) {
        calls.push_back(m_client->get(u"/res/"_s + n));
    }
    // The renewal is held open until the other two calls have logged that they are waiting. If it
    // were answered at once, they might come too late to share it and the test would prove
    // nothing.
    QVERIFY(m_server->waitForHanging(1));
    QVERIFY(waitUntil(
        [&] { return m_log.filter(u"[API] Waiting for existing token refresh..."_s).size() == 2; }));
    (*m_server)->releaseHanging(ServerReply::ok({{"token", kNewToken.toStdString()}}));

    for (Task &call : calls) {
        QCOMPARE(QCoro::waitFor(std::move(call)).code, qint64(0));
    }
    QCOMPARE(count("POST", u"/auth/refresh"_s), 1);
    const ServerRequest refresh = (*m_server)->requestsTo("POST", u"/auth/refresh"_s).first();
    // The renewal identifies itself by the old token in the header alone; its body is empty.
    QCOMPARE(refresh.bearerToken(), kOldToken);
    QVERIFY(refresh.body.isEmpty());
    for (const QString &n : {u"1"_s, u"2"_s, u"3"_s}) {
        const QList<ServerRequest> sent = (*m_server)->requestsTo("GET", u"/res/"_s + n);
        // Each resource is asked exactly twice, first with the old token and then with the renewed
        // one.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].bearerToken(), kOldToken);
        QCOMPARE(sent[1].bearerToken(), kNewToken);
    }
    QCOMPARE(m_client->token(), std::optional(kNewToken));
    // The new token is written to the credential store too, so the stored session does not fall
    // behind the client's.
    QCOMPARE(m_store->values.value(u"auth_token"_s), kNewToken);
    QCOMPARE(m_expired, 0);
}

void TestApiClient::failedRefreshEndsTheSessionOnce_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // empty: the connection is dropped

    QTest::newRow("refresh refused") << 401 << QByteArray(R"({"code":401,"message":"no"})");
    QTest::newRow("server error") << 500 << QByteArray("boom");
    // The body is a valid renewal, but a status other than 200 is not accepted.
    QTest::newRow("status 201") << 201 << QByteArray(R"({"code":0,"data":{"token":"t-201"}})");
    QTest::newRow("empty token") << 200 << QByteArray(R"({"code":0,"data":{"token":""}})");
    QTest::newRow("token not text") << 200 << QByteArray(R"({"code":0,"data":{"token":5}})");
    QTest::newRow("business code") << 200 << QByteArray(R"({"code":7,"data":{"token":"t-7"}})");
    // Stricter than for ordinary replies: mapsStatusAndBody() expects a missing code to count as
    // 0, while a renewal without a code is refused.
    QTest::newRow("no code") << 200 << QByteArray(R"({"data":{"token":"t-x"}})");
    QTest::newRow("not JSON") << 200 << QByteArray("token=t");
    // Status 0 is no HTTP status; it tells the test to drop the connection instead of sending a
    // reply.
    QTest::newRow("connection dropped") << 0 << QByteArray();
}

void TestApiClient::failedRefreshEndsTheSessionOnce()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    seedSession();
    (*m_server)->override("GET", u"/res/:n"_s, &unauthorizedUntilRenewed);
    (*m_server)->override("POST", u"/auth/refresh"_s,
                          status == 0 ? ServerReply::drop()
                                      : ServerReply::raw(status, body, "application/json"));

    std::vector<Task> calls;
    for (const QString &n : {u"1"_s, u"2"_s, u"3"_s}) {
        calls.push_back(m_client->get(u"/res/"_s + n));
    }
    for (Task &call : calls) {
        const ApiResponse<Json> response = QCoro::waitFor(std::move(call));
        // The callers get the 401 of their own resource back. Whatever went wrong with the
        // renewal, including a 500 or a dropped connection, does not show in their answers.
        QCOMPARE(response.code, qint64(401));
        QCOMPARE(response.message, std::optional(kUnauthorizedMessage));
    }
    QCOMPARE(m_expired, 1);
    QCOMPARE(m_client->token(), std::optional<QString>());
    // The stored data may be removed after the callers have been answered, so this is waited for
    // and not compared at once.
    QVERIFY(waitUntil([&] { return m_store->values.isEmpty(); }));
    QVERIFY(waitUntil([&] { return !m_prefs->containsKey(u"recent_emojis"_s); }));
    QVERIFY(!m_prefs->containsKey(u"fallback_auth_token"_s));
    // Counted in the log rather than at the server, because in the dropped row the network layer
    // may send the same attempt again.
    QCOMPARE(m_log.filter(u"[API] Refreshing the session token"_s).size(), 1);
    for (const QString &n : {u"1"_s, u"2"_s, u"3"_s}) {
        QCOMPARE(count("GET", u"/res/"_s + n), 1);
    }
    QCOMPARE(m_log.filter(u"[API] Token expired, triggering logout"_s).size(), 1);
}

// A 401 starts a renewal when a token is held and the path is neither a login nor the renewal
// itself. Renewing on a refused renewal would go round in circles.
void TestApiClient::startsNoRefresh_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");

    QTest::newRow("login path") << u"/auth/login"_s << true << 401;
    QTest::newRow("refresh path") << u"/auth/refresh"_s << true << 401;
    // The login path is recognised inside a longer path too, not just as the whole of it.
    QTest::newRow("path containing login") << u"/v2/auth/login/qr"_s << true << 401;
    QTest::newRow("no token") << u"/user/me"_s << false << 401;
    QTest::newRow("403 is not 401") << u"/user/me"_s << true << 403;
}

void TestApiClient::startsNoRefresh()
{
    QFETCH(QString, path);
    QFETCH(bool, withToken);
    QFETCH(int, status);

    if (withToken) {
        seedSession();
    }
    (*m_server)->override("*", path, ServerReply::failure(status, status, u"no"_s));
    const ApiResponse<Json> response = QCoro::waitFor(m_client->post(path));
    QCOMPARE(response.code, qint64(status));
    // In the refresh row the single arrival is the test's own POST, so the count of 1 still means
    // that no renewal was added to it.
    QCOMPARE(count("POST", u"/auth/refresh"_s), path == u"/auth/refresh"_s ? 1 : 0);
    QCOMPARE(count("POST", path), 1);
    // None of these refusals ends the session: the callback stays silent and a token that was held
    // is kept.
    QCOMPARE(m_expired, 0);
    QCOMPARE(m_client->token().has_value(), withToken);
}

// The renewal succeeds but the resource refuses the new token as well. The order is 401, renewal,
// re-send, 401, and then the session ends; a second renewal could repeat this without end.
void TestApiClient::renewsAtMostOncePerCall()
{
    seedSession();
    (*m_server)->override("GET", u"/stubborn"_s, ServerReply::failure(401, 401, kUnauthorizedMessage));
    (*m_server)->override("POST", u"/auth/refresh"_s, ServerReply::ok({{"token", kNewToken.toStdString()}}));

    const ApiResponse<Json> response = QCoro::waitFor(m_client->get(u"/stubborn"_s));
    QCOMPARE(response.code, qint64(401));
    QCOMPARE(count("POST", u"/auth/refresh"_s), 1);
    QCOMPARE(count("GET", u"/stubborn"_s), 2);
    QCOMPARE(m_expired, 1);
    QCOMPARE(m_client->token(), std::optional<QString>());
}

void TestApiClient::renewedResendFailingOtherwiseKeepsTheSession_data()
{
    QTest::addColumn<int>("status");

    QTest::newRow("not found") << 404;
    QTest::newRow("forbidden") << 403;
}

// The counterpart of renewsAtMostOncePerCall(): here the re-send fails with something other than
// 401, which says nothing against the token, so the session goes on.
void TestApiClient::renewedResendFailingOtherwiseKeepsTheSession()
{
    QFETCH(int, status);

    seedSession();
    (*m_server)->override("GET", u"/gone"_s, [status](const ServerRequest &request) {
        return request.bearerToken() == kNewToken ? ServerReply::failure(status, status, u"no"_s)
                                                  : ServerReply::failure(401, 401, kUnauthorizedMessage);
    });
    (*m_server)->override("POST", u"/auth/refresh"_s, ServerReply::ok({{"token", kNewToken.toStdString()}}));

    // The renewed token was taken; the resource's own answer is what the caller sees.
    const ApiResponse<Json> response = QCoro::waitFor(m_client->get(u"/gone"_s));
    QCOMPARE(response.code, qint64(status));
    QCOMPARE(count("GET", u"/gone"_s), 2);
    QCOMPARE(m_expired, 0);
    QCOMPARE(m_client->token(), std::optional(kNewToken));
}

void TestApiClient::lateAnswerOfAnEndedAccountEndsNothing_data()
{
    QTest::addColumn<bool>("timesOut"); // else it is refused

    QTest::newRow("refused as unauthorized") << false; // would renew and re-send at once
    QTest::newRow("timed out") << true;                // would re-send after a pause
}

// The request belongs to an account that has ended by the time it fails. A renewal, a re-send or
// an expiry now would hit the account that has signed in since, so the failure goes to the caller
// and nothing else happens.
void TestApiClient::lateAnswerOfAnEndedAccountEndsNothing()
{
    QFETCH(bool, timesOut);

    nimbrel::test::ScopedManualClock clock;
    seedSession();
    (*m_server)->override("GET", u"/pinned"_s, ServerReply::failure(404, 404, u"not a member"_s));
    (*m_server)->override("GET", u"/pinned"_s, ServerReply::hang(), 1);
    (*m_server)->override("POST", u"/auth/refresh"_s,
                          ServerReply::ok({{"token", u"renewed"_s.toStdString()}}));
    Task last = m_client->get(u"/pinned"_s);
    // The request has to be at the server before the tokens change; otherwise it might not have
    // been sent for the first account.
    QVERIFY(m_server->waitForHanging(1));

    // The account ends and another signs in before the answer comes.
    m_client->setToken(std::nullopt);
    m_client->setToken(kNewToken);
    if (timesOut) {
        clock.advance(30s);
    } else {
        (*m_server)->releaseHanging(ServerReply::failure(401, 401, u"late"_s));
    }
    QVERIFY(waitUntil([&] { return last.isReady(); }));
    QVERIFY(!QCoro::waitFor(std::move(last)).isSuccess());

    QCOMPARE(count("POST", u"/auth/refresh"_s), 0);
    // The standing 404 override would have answered a re-send at once, so a second request would
    // show up in this count.
    QCOMPARE(count("GET", u"/pinned"_s), 1); // never sent with the next account's token
    QCOMPARE(clock.nextDue(), std::nullopt); // nor waiting to be
    QCOMPARE(m_expired, 0);
    QCOMPARE(m_client->token(), std::optional(kNewToken));
}

void TestApiClient::proactiveRefresh_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("renewed") << true;
    QTest::newRow("refused") << false;
}

// A renewal nobody's request asked for. If it is refused, the old token stays in the client and in
// the store and m_expired stays 0, unlike a refused renewal that follows a 401.
void TestApiClient::proactiveRefresh()
{
    QFETCH(bool, succeeds);

    seedSession();
    (*m_server)->override("POST", u"/auth/refresh"_s,
                          succeeds ? ServerReply::ok({{"token", kNewToken.toStdString()}})
                                   : ServerReply::failure(401, 401, u"no"_s));
    // Set up before the call, because a spy records only the signals emitted after it was created.
    QSignalSpy renewed(m_client.get(), &ApiClient::tokenRenewed);
    QCoro::waitFor(m_client->refreshTokenProactively());
    QCOMPARE(m_client->token(), std::optional(succeeds ? kNewToken : kOldToken));
    // Holders of the session (the sign-in state) learn the new token.
    QCOMPARE(renewed.size(), succeeds ? 1 : 0);
    if (succeeds) {
        QCOMPARE(renewed.first().first().toString(), kNewToken);
    }
    QCOMPARE(m_store->values.value(u"auth_token"_s), succeeds ? kNewToken : kOldToken);
    QCOMPARE(m_expired, 0);
    QCOMPARE(count("POST", u"/auth/refresh"_s), 1);
}

// --- business codes ------------------------------------------------------------------------------

void TestApiClient::businessCodeCallbacks_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QStringList>("calls");

    // The hook is called for two codes, and for them just on a success status. The same codes with
    // 403 or 400, and a neighbouring code with 200, reach the caller without a call.
    QTest::newRow("real name on success") << 200 << qint64(40301) << QStringList{u"realName:msg"_s};
    QTest::newRow("friendship on success") << 200 << qint64(40302) << QStringList{u"friendship:msg"_s};
    QTest::newRow("real name on 403") << 403 << qint64(40301) << QStringList{};
    QTest::newRow("friendship on 400") << 400 << qint64(40302) << QStringList{};
    QTest::newRow("other code") << 200 << qint64(40303) << QStringList{};
}

void TestApiClient::businessCodeCallbacks()
{
    QFETCH(int, status);
    QFETCH(qint64, code);
    QFETCH(QStringList, calls);

    QStringList seen;
    m_client->setRefusalHook([&seen](ApiClient::BusinessRefusal refusal, const std::optional<QString> &m) {
        const bool realName = refusal == ApiClient::BusinessRefusal::RealNameRequired;
        // A missing message would appear as "-", so the expected "realName:msg" also proves that
        // the server's text was handed to the hook.
        seen.append((realName ? u"realName:"_s : u"friendship:"_s) + m.value_or(u"-"_s));
    });
    (*m_server)->override("POST", u"/message/send"_s, ServerReply::envelope(code, u"msg"_s, nullptr, status));
    const ApiResponse<Json> response = QCoro::waitFor(m_client->post(u"/message/send"_s, Json::object()));
    // The hook comes in addition to the normal answer: the caller receives code and message in all
    // rows.
    QCOMPARE(response.code, code);
    QCOMPARE(response.message, std::optional(u"msg"_s));
    QCOMPARE(seen, calls);
}

// --- what goes on the wire -----------------------------------------------------------------------

void TestApiClient::sendsBodiesAndQueries_data()
{
    QTest::addColumn<ApiQuery>("query");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("none") << ApiQuery{} << u""_s;
    QTest::newRow("numbers and booleans")
        << ApiQuery{{u"page"_s, 2}, {u"page_size"_s, 30}, {u"all"_s, true}, {u"f"_s, 1.5}}
        << u"page=2&page_size=30&all=true&f=1.5"_s;
    // Spaces become %20 and not a plus sign, the separators & and = and the slash are escaped, and
    // é goes out as its two UTF-8 bytes, %C3%A9.
    QTest::newRow("text is encoded") << ApiQuery{{u"keyword"_s, u"a b&c=d/é"_s}}
                                     << u"keyword=a%20b%26c%3Dd%2F%C3%A9"_s;
    QTest::newRow("list repeats its key")
        << ApiQuery{{u"ids"_s, QStringList{u"x"_s, u"y"_s}}} << u"ids=x&ids=y"_s;
    // A null value removes the key from the query, while an empty text keeps it, as "b=".
    QTest::newRow("null left out") << ApiQuery{{u"a"_s, QVariant()}, {u"b"_s, u""_s}} << u"b="_s;
}

void TestApiClient::sendsBodiesAndQueries()
{
    QFETCH(ApiQuery, query);
    QFETCH(QString, encoded);

    m_client->setToken(kOldToken);
    // Nothing is scripted for this path, so 404 is the expected answer; the request is recorded
    // all the same, and that is what matters here.
    QCOMPARE(QCoro::waitFor(m_client->get(u"/search"_s, query)).code, qint64(404));
    const ServerRequest get = (*m_server)->requests().last();
    // The client puts /api/v1 before the path it is given.
    QCOMPARE(get.rawPath, u"/api/v1/search"_s);
    QCOMPARE(get.query.query(QUrl::FullyEncoded), encoded);
    QCOMPARE(get.bearerToken(), kOldToken);

    // Bodies keep their key order and number kinds.
    (*m_server)->override("*", u"/echo"_s, ServerReply::ok());
    // The keys are out of alphabetical order and 10.0 stands beside 2, so sorting the keys or
    // writing 10.0 as 10 would show up when the bytes are compared.
    const Json body = Json::parse(R"({"z":1,"a":[10.0,2],"m":"我"})");
    QCOMPARE(QCoro::waitFor(m_client->put(u"/echo"_s, body)).code, qint64(0));
    QCOMPARE((*m_server)->requests().last().body, nimbrel::dumpJson(body));
    QCOMPARE((*m_server)->requests().last().header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(QCoro::waitFor(m_client->post(u"/echo"_s)).code, qint64(0));
    // A POST without a body argument sends no bytes at all, not an empty JSON object.
    QCOMPARE((*m_server)->requests().last().body, QByteArray());
    QCOMPARE(QCoro::waitFor(m_client->del(u"/echo"_s)).code, qint64(0));
    QCOMPARE((*m_server)->requests().last().method, QByteArray("DELETE"));
}

void TestApiClient::uploadsMultipartForms()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo.jpg"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is no real image, so the image/jpeg expected below must come from the file name.
    file.write(QByteArray(3000, 'j'));
    // Closing writes out the buffered bytes before the client reads the file.
    file.close();

    m_client->setToken(kOldToken);
    (*m_server)->override("POST", u"/upload/:kind"_s, ServerReply::ok({{"url", "/uploads/1.jpg"}}));
    nimbrel::MultipartForm form;
    form.addFile(u"file"_s, path);
    form.addField(u"duration"_s, u"5300"_s);
    const ApiResponse<Json> response = QCoro::waitFor(m_client->upload(u"/upload/voice"_s, form));
    QCOMPARE(response.code, qint64(0));
    QCOMPARE(response.data->at("url").get<std::string>(), std::string("/uploads/1.jpg"));

    const ServerRequest sent = (*m_server)->requests().last();
    QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(sent.bearerToken(), kOldToken);
    QCOMPARE(sent.parts.size(), 2);
    const auto *part = sent.part(u"file"_s);
    // Stops the test if the part is missing, before the pointer is used.
    QVERIFY(part);
    QCOMPARE(part->fileName, u"photo.jpg"_s);
    QCOMPARE(part->contentType, QByteArray("image/jpeg"));
    QCOMPARE(part->data, QByteArray(3000, 'j'));
    QCOMPARE(sent.part(u"duration"_s)->text(), u"5300"_s);

    nimbrel::MultipartForm bytes;
    // The length is given explicitly because the bytes are binary data and not text. Parts made
    // from bytes get their content type from the file name too, and an unknown ending falls back
    // to application/octet-stream.
    bytes.addBytes(u"file"_s, QByteArray("\xff\xd8", 2), u"video_thumb.jpg"_s);
    bytes.addBytes(u"extra"_s, QByteArray("?"), u"blob.unknownext"_s);
    QCOMPARE(QCoro::waitFor(m_client->upload(u"/upload/image"_s, bytes)).code, qint64(0));
    const ServerRequest second = (*m_server)->requests().last();
    QCOMPARE(second.part(u"file"_s)->contentType, QByteArray("image/jpeg"));
    QCOMPARE(second.part(u"extra"_s)->contentType, QByteArray("application/octet-stream"));
}

// A file that cannot be read fails the upload before anything is sent. The caller gets code -1
// with a general message, and the path of the request appears in the log line.
void TestApiClient::refusesUnreadableUploads()
{
    nimbrel::MultipartForm form;
    form.addFile(u"file"_s, u"/nonexistent/photo.jpg"_s);
    const ApiResponse<Json> response = QCoro::waitFor(m_client->upload(u"/upload/image"_s, form));
    QCOMPARE(response.code, qint64(-1));
    QCOMPARE(response.message, std::optional(nimbrel::tr(u"sv_unknown_error_occurred"_s)));
    QCOMPARE((*m_server)->requests().size(), 0);
    QCOMPARE(m_log.filter(u"[API] Unexpected error in UPLOAD /upload/image: "_s).size(), 1);
}

// The moc output is included after it because a class with Q_OBJECT is defined in this source file
// and not in a header.
NIMBREL_TEST_MAIN(TestApiClient)
#include "tst_client.moc"
