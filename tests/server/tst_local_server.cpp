/*
 * Exercises a local HTTP and WebSocket server from the outside: real requests go over loopback
 * sockets, and the tests compare the answers with what the server recorded. Client covers the HTTP
 * side and WsClient the WebSocket side. Both wait through TestServer::waitUntil, so a missing
 * answer ends in a time-out instead of a hang. On TestServer, the dot reaches waiting and URL
 * helpers, while the arrow reaches the server itself for overrides, files and records. The usual
 * order is to install overrides or files, send, wait until the server has seen the traffic, and
 * only then read its records.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QWebSocket>

#include <QCoroTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::server::LocalServer;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;
using nimbrel::server::WsSession;
using nimbrel::test::TestServer;

namespace {

// Real time given to things that must not happen. A wrongly sent answer has this long to arrive
// before a test asserts that nothing came; each use adds the full wait to the run.
constexpr auto kShortWait = 150ms;

// Values copied out of a finished reply, so tests need not touch the QNetworkReply again. A status
// of 0 means that no HTTP status line was received.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QList<QNetworkReply::RawHeaderPair> headers;
};

// Sends one request with a plain QNetworkAccessManager and waits for the answer.
class Client {
public:
    // Returns at once; the request makes progress only while an event loop runs. That lets a test
    // keep several requests open or move a clock before it calls finish(). The reply belongs to
    // the access manager and so lives no longer than this Client.
    QNetworkReply *start(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                         const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(url);
        for (const auto &[name, value] : headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
        reply->setParent(&m_nam);
        return reply;
    }

    // Gives nullopt only when the reply is still unfinished after the timeout. A network failure
    // or an HTTP error still yields an Answer, so callers check error and status themselves. Call
    // it once per reply: readAll() drains the body, and a second call would return an empty one.
    static std::optional<Answer> finish(QNetworkReply *reply, std::chrono::milliseconds timeout = 5s)
    {
        if (!TestServer::waitUntil([reply] { return reply->isFinished(); }, timeout)) {
            return std::nullopt;
        }
        Answer a;
        a.error = reply->error();
        // Without an HTTP response the attribute is an invalid QVariant, which toInt() turns into
        // 0; dropsTheConnection relies on this.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.contentType = reply->rawHeader("Content-Type");
        a.headers = reply->rawHeaderPairs();
        return a;
    }

    std::optional<Answer> send(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                               const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        return finish(start(method, url, body, headers));
    }

    QNetworkAccessManager &nam() { return m_nam; }

private:
    QNetworkAccessManager m_nam;
};

// A body that does not parse becomes a default Json, so a broken answer shows up as a failed
// comparison in the test rather than as access to an empty optional.
Json bodyJson(const Answer &a)
{
    return nimbrel::parseJson(a.body).value_or(Json());
}

// A connected client WebSocket that keeps what it receives.
struct WsClient {
    QWebSocket socket;
    QStringList texts;
    // Means something only once closed is true, because the initial value is also a valid close
    // code.
    QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;
    bool closed = false;
    QString error;

    // The handlers capture this, so the object has to stay where it was built. Using the socket as
    // context ties the connections to its lifetime.
    WsClient()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &t) { texts << t; });
        // qOverload is needed because QWebSocket has both a getter and a signal called error. The
        // text is kept because a refused handshake carries its HTTP status only there.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
                         [this] { error = socket.errorString(); });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] {
            closed = true;
            closeCode = socket.closeCode();
        });
    }

    // Waits for either outcome, so a refused connection returns as soon as the socket reports it
    // instead of using up the 5 s. The second state check then tells the two apart. Since closed
    // is never set back to false, use a new WsClient for each attempt.
    bool open(const QUrl &url)
    {
        socket.open(url);
        return TestServer::waitUntil(
                   [this] { return socket.state() == QAbstractSocket::ConnectedState || closed; }, 5s) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }

    // Rescans everything received so far on each poll, so a frame that came in before the call
    // also counts. Frames are not consumed: asking twice for the same type returns the same first
    // match.
    std::optional<Json> waitForType(const QString &type, std::chrono::milliseconds timeout = 5s)
    {
        std::optional<Json> found;
        TestServer::waitUntil(
            [&] {
                for (const QString &t : std::as_const(texts)) {
                    auto frame = nimbrel::parseJson(t.toUtf8());
                    // The is_object() test must come first, as value() throws on arrays, strings
                    // and numbers. Texts that are not JSON are passed over.
                    if (frame && frame->is_object() && frame->value("type", "") == type.toStdString()) {
                        found = frame;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
};

} // namespace

// Each test builds its own TestServer, so overrides, recorded requests and sessions start empty
// and exact counts can be asserted.
class TestLocalServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listensOnLoopbackAndSetsApiHost();
    // Qt Test finds the rows by name: the slot with the _data suffix runs first, then its partner
    // runs once per row. Rename both together.
    void answersWithOverrides_data();
    void answersWithOverrides();
    void newestOverrideWinsAndCountsRunOut();
    void handlerOverridesSeeTheRequest();
    void throwingHandlerAnswers500();
    void awaitsRequestsSessionsAndFrames();
    void recordsRequests();
    void recordsMultipartUploads();
    void delaysOnTheApplicationClock();
    void dropsTheConnection();
    void holdsRequestsUntilReleased();
    void servesStaticFiles_data();
    void servesStaticFiles();
    void webSocketRecordsFramesAndAnswersPings();
    void webSocketPushesClosesAndStalls();
    void refusesUpgradesElsewhere();
};

void TestLocalServer::listensOnLoopbackAndSetsApiHost()
{
    TestServer server;
    QVERIFY(server.isListening());
    // Constructing TestServer is enough to point the variable at this server, so code that reads
    // it must run after that.
    QCOMPARE(qEnvironmentVariable("NIMBREL_API_HOST"), server.origin());
    QVERIFY(server.origin().startsWith(u"http://127.0.0.1:"_s));
    // Checks the address each socket is really bound to, since the origin is only a string.
    for (QTcpServer *tcp : server->servers()) {
        QCOMPARE(tcp->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    }
}

void TestLocalServer::answersWithOverrides_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    // Bodies are compared byte for byte, so the key order code, message, data is part of what is
    // checked, not just the values.
    QTest::newRow("success envelope") << ServerReply::ok({{"n", 1}}) << 200
                                      << QByteArray(R"({"code":0,"message":"success","data":{"n":1}})")
                                      << QByteArray("application/json; charset=utf-8");
    // A business error travels with HTTP status 200 and shows only in the envelope's code. The
    // next row sets both numbers to 500.
    QTest::newRow("business code") << ServerReply::envelope(40301, u"verify"_s) << 200
                                   << QByteArray(R"({"code":40301,"message":"verify","data":null})")
                                   << QByteArray("application/json; charset=utf-8");
    QTest::newRow("failing status") << ServerReply::failure(500, 500, u"boom"_s) << 500
                                    << QByteArray(R"({"code":500,"message":"boom","data":null})")
                                    << QByteArray("application/json; charset=utf-8");
    QTest::newRow("plain text") << ServerReply::raw(502, "Bad Gateway") << 502 << QByteArray("Bad Gateway")
                                << QByteArray("text/plain; charset=utf-8");
    // rawHeader() returns an empty array for an absent header, which is what an empty content type
    // is expected to give.
    QTest::newRow("empty body") << ServerReply::raw(200, {}, {}) << 200 << QByteArray() << QByteArray();
    // Compared as text because 10.0 and 10 are equal as numbers; only the bytes show that the
    // decimal was kept.
    QTest::newRow("decimal kept") << ServerReply::json(Json::parse(R"({"amount":10.0})")) << 200
                                  << QByteArray(R"({"amount":10.0})")
                                  << QByteArray("application/json; charset=utf-8");
}

void TestLocalServer::answersWithOverrides()
{
    QFETCH(ServerReply, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);

    TestServer server;
    // QFETCH made a local copy, so moving from reply leaves the row's data intact. The :id segment
    // has to match the 42 requested below.
    server->override("GET", u"/thing/:id"_s, std::move(reply).withHeader("X-Extra", "yes"));
    Client client;
    const auto answer = client.send("GET", server.apiUrl(u"/thing/42"_s));
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->body, body);
    QCOMPARE(answer->contentType, contentType);
    QVERIFY(answer->headers.contains({"X-Extra", "yes"}));
}

void TestLocalServer::newestOverrideWinsAndCountsRunOut()
{
    TestServer server;
    const int always = server->override("*", u"/x"_s, ServerReply::ok("always"));
    // The last argument limits this override to one use. The first GET takes it and gets "once",
    // the second falls back to the older "*" entry and gets "always", and DELETE matches only "*".
    server->override("GET", u"/x"_s, ServerReply::ok("once"), 1);
    Client client;

    QCOMPARE(bodyJson(*client.send("GET", server.apiUrl(u"/x"_s)))["data"], "once");
    QCOMPARE(bodyJson(*client.send("GET", server.apiUrl(u"/x"_s)))["data"], "always");
    QCOMPARE(bodyJson(*client.send("DELETE", server.apiUrl(u"/x"_s)))["data"], "always");
    server->removeOverride(always);
    const auto unknown = client.send("GET", server.apiUrl(u"/x"_s));
    QCOMPARE(unknown->status, 404);
    QCOMPARE(bodyJson(*unknown)["code"], 404);
    // Three overridden answers plus the 404 make four: requests that match nothing are recorded
    // too.
    QCOMPARE(server->requests().size(), 4);
}

void TestLocalServer::handlerOverridesSeeTheRequest()
{
    TestServer server;
    int calls = 0;
    // Runs for each matching request and builds the answer from it, so calls counts invocations. A
    // request without JSON would echo a default Json instead of reading an empty optional.
    server->override("POST", u"/echo/:id"_s, [&](const ServerRequest &r) {
        ++calls;
        return ServerReply::ok({{"id", r.path}, {"call", calls}, {"body", r.json.value_or(Json())}});
    });
    Client client;
    const auto answer = client.send("POST", server.apiUrl(u"/echo/a%2Fb"_s), R"({"k":[1,2]})",
                                    {{"Content-Type", "application/json"}});
    // The path comes without the API prefix and still percent-encoded. Decoding %2F early would
    // turn a/b into two segments, and the single :id would no longer match.
    QCOMPARE(bodyJson(*answer)["data"], Json::parse(R"({"id":"/echo/a%2Fb","call":1,"body":{"k":[1,2]}})"));
}

void TestLocalServer::throwingHandlerAnswers500()
{
    TestServer server;
    server->override("GET", u"/boom"_s,
                     [](const ServerRequest &) -> ServerReply { throw std::runtime_error("boom"); });
    Client client;
    const auto answer = client.send("GET", server.apiUrl(u"/boom"_s));
    QVERIFY(answer);
    QCOMPARE(answer->status, 500);
    QCOMPARE(bodyJson(*answer)["code"], 500);
    // The exception has to stay within the one request and leave the server running.
    QVERIFY(server.isListening());
}

void TestLocalServer::awaitsRequestsSessionsAndFrames()
{
    TestServer server;
    Client client;
    WsClient ws;
    // The captures live in the lambda object, not in the coroutine frame, so flow must stay a
    // named variable until waitFor() below has returned.
    const auto flow = [&]() -> QCoro::Task<QStringList> {
        QStringList seen;
        client.start("GET", server.apiUrl(u"/a"_s));
        client.start("GET", server.apiUrl(u"/a"_s));
        auto untilRequestsTask = server.untilRequests("GET", u"/a"_s, 2);
        if (co_await untilRequestsTask) {
            seen << u"requests"_s;
        }
        ws.socket.open(server.webSocketUrl(server.signIn()));
        auto untilSessionTask = server.untilSession();
        WsSession *session = co_await untilSessionTask;
        if (session) {
            seen << u"session"_s;
            // The server records the session at the upgrade, which can be before the client has
            // seen its socket connect; a frame sent before that is dropped.
            const QDeadlineTimer connecting(TestServer::kDefaultTimeout);
            // Sleeping hands control back to the event loop so the handshake can finish. The
            // deadline bounds the loop; if it runs out, the frame is lost and "typing" is missing
            // from the result.
            while (ws.socket.state() != QAbstractSocket::ConnectedState && !connecting.hasExpired()) {
                auto sleepForTask = QCoro::sleepFor(5ms);
                co_await sleepForTask;
            }
            ws.socket.sendTextMessage(uR"({"type":"typing","seq":1})"_s);
            auto untilFrameTask = server.untilFrame(session, u"typing"_s);
            if (const auto frame = co_await untilFrameTask) {
                seen << QString::fromStdString((*frame)["type"].get<std::string>());
            }
            // Time-outs give a clear "no".
            auto untilFrameTask2 = server.untilFrame(session, u"typing"_s, 2, 50ms);
            if (!co_await untilFrameTask2) {
                seen << u"timeout"_s;
            }
        }
        co_return seen;
    };
    // Each step adds its word only on success, so a failed comparison shows which step went wrong.
    QCOMPARE(QCoro::waitFor(flow()), (QStringList{u"requests"_s, u"session"_s, u"typing"_s, u"timeout"_s}));
}

void TestLocalServer::recordsRequests()
{
    TestServer server;
    Client client;
    // Each send() waits for its answer before the next begins, which fixes the order in
    // requests(): GET at 0, PUT at 1, POST at 2.
    QUrl url = server.apiUrl(u"/message/list"_s);
    url.setQuery(u"chat_id=c%201&limit=30"_s);
    client.send("GET", url, {}, {{"Authorization", "Bearer tok-1"}});
    client.send("PUT", server.apiUrl(u"/user/me"_s), R"({"nickname":"Ann"})",
                {{"Content-Type", "application/json"}});
    client.send("POST", server.apiUrl(u"/bad"_s), "{not json", {{"Content-Type", "application/json"}});
    QVERIFY(server.waitForRequests(3));

    const ServerRequest &get = server->requests()[0];
    QCOMPARE(get.method, QByteArray("GET"));
    // path has the /api/v1 prefix removed and is what overrides match; rawPath keeps it.
    QCOMPARE(get.path, u"/message/list"_s);
    QCOMPARE(get.rawPath, u"/api/v1/message/list"_s);
    QVERIFY(get.isApi);
    // Query values are decoded: c%201 in the URL reads back as "c 1".
    QCOMPARE(get.queryValue(u"chat_id"_s), u"c 1"_s);
    QCOMPARE(get.queryValue(u"limit"_s), u"30"_s);
    QCOMPARE(get.bearerToken(), u"tok-1"_s);
    // Looked up in lower case although it was sent as "Authorization", so header names must match
    // regardless of case.
    QCOMPARE(get.header("authorization"), QByteArray("Bearer tok-1"));
    QVERIFY(!get.json);

    const ServerRequest &put = server->requests()[1];
    QCOMPARE(put.json.value_or(Json()), Json::parse(R"({"nickname":"Ann"})"));
    QVERIFY(put.bearerToken().isEmpty());

    const ServerRequest &bad = server->requests()[2];
    // Invalid JSON leaves json empty despite the Content-Type, while the raw bytes stay available
    // in body.
    QVERIFY(!bad.json);
    QCOMPARE(bad.body, QByteArray("{not json"));
    QCOMPARE(server->requestsTo("PUT", u"/user/me"_s).size(), 1);
}

void TestLocalServer::recordsMultipartUploads()
{
    TestServer server;
    Client client;
    // Bytes that look like part boundaries and line breaks must survive as they are.
    QByteArray bytes("\x89PNG\r\n\x1a\n--boundary\r\n\r\n", 22);
    // Brings the part to 70022 bytes, so the upload is larger than 64 KiB.
    bytes.append(QByteArray(70000, 'x'));
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   R"(form-data; name="file"; filename="my \"pic\".png")");
    file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    file.setBody(bytes);
    QHttpPart duration;
    duration.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="duration")");
    duration.setBody("1500");
    form->append(file);
    form->append(duration);
    QNetworkReply *reply = client.nam().post(QNetworkRequest(server.apiUrl(u"/upload/voice"_s)), form);
    // The form must outlive the upload because the reply reads from it while sending; as a child
    // it is freed with the reply.
    form->setParent(reply);
    QVERIFY(Client::finish(reply));

    const ServerRequest &r = server->requests().last();
    QVERIFY(!r.multipartMalformed);
    QCOMPARE(r.parts.size(), 2);
    const auto *filePart = r.part(u"file"_s);
    QVERIFY(filePart);
    // The header carries the quotes escaped with backslashes; the parsed name has them unescaped.
    QCOMPARE(filePart->fileName, uR"(my "pic".png)"_s);
    QCOMPARE(filePart->contentType, QByteArray("image/png"));
    QCOMPARE(filePart->data, bytes);
    QCOMPARE(r.part(u"duration"_s)->text(), u"1500"_s);
}

void TestLocalServer::delaysOnTheApplicationClock()
{
    // Declared before the server so that the manual clock is in place for the server's whole life
    // and goes away after it.
    nimbrel::test::ScopedManualClock clock;
    TestServer server;
    server->override("GET", u"/slow"_s, ServerReply::ok("late").after(30s));
    Client client;
    QNetworkReply *reply = client.start("GET", server.apiUrl(u"/slow"_s));
    // The request must have arrived before the clock moves. Otherwise the 30 s would start from a
    // later point, and the advances below would not add up to the delay.
    QVERIFY(server.waitForRequests(1));
    QTest::qWait(int(kShortWait.count()));
    QVERIFY(!reply->isFinished());

    // 29 s of the 30 s delay must not be enough; the extra 1 s below reaches it exactly. The real
    // waits between only give a premature answer time to show up.
    clock.advance(29s);
    QTest::qWait(int(kShortWait.count()));
    QVERIFY(!reply->isFinished());
    clock.advance(1s);
    const auto answer = Client::finish(reply);
    QVERIFY(answer);
    QCOMPARE(bodyJson(*answer)["data"], "late");
}

void TestLocalServer::dropsTheConnection()
{
    TestServer server;
    server->override("GET", u"/gone"_s, ServerReply::drop());
    Client client;
    const auto answer = client.send("GET", server.apiUrl(u"/gone"_s));
    QVERIFY(answer);
    QVERIFY(answer->error != QNetworkReply::NoError);
    QCOMPARE(answer->status, 0);
    // Tests for at least one record, not exactly one, as the client may repeat a request whose
    // connection was dropped.
    QVERIFY(!server->requestsTo("GET", u"/gone"_s).isEmpty());
}

void TestLocalServer::holdsRequestsUntilReleased()
{
    TestServer server;
    // The file and the hanging override share a path. The override wins while the request is held,
    // and the file is what remains once it is released.
    server->setFile(u"/files/a.txt"_s, "file body", "text/plain");
    server->override("GET", u"/files/a.txt"_s, ServerReply::hang());
    server->override("GET", u"/held"_s, ServerReply::hang());
    Client client;
    QNetworkReply *first = client.start("GET", QUrl(server.origin() + u"/files/a.txt"_s));
    QNetworkReply *second = client.start("GET", server.apiUrl(u"/held"_s));
    // Both requests must be held before the release; one arriving later would hang, since the
    // overrides stay installed.
    QVERIFY(server.waitForHanging(2));
    QTest::qWait(int(kShortWait.count()));
    QVERIFY(!first->isFinished());
    QVERIFY(!second->isFinished());

    // Released without a reply of its own, a held request is answered as if it had no override.
    server->releaseHanging();
    const auto a = Client::finish(first);
    const auto b = Client::finish(second);
    QVERIFY(a && b);
    QCOMPARE(a->body, QByteArray("file body"));
    // Nothing but the override was registered for /held, so falling through ends in the 404.
    QCOMPARE(b->status, 404);
    QCOMPARE(server->hangingCount(), 0);

    QNetworkReply *third = client.start("GET", server.apiUrl(u"/held"_s));
    QNetworkReply *fourth = client.start("GET", server.apiUrl(u"/held"_s));
    QVERIFY(server.waitForHanging(2));
    server->releaseHanging(ServerReply::ok("released"));
    const auto c = Client::finish(third);
    const auto d = Client::finish(fourth);
    QVERIFY(c && d);
    QCOMPARE(bodyJson(*c)["data"], "released");
    QCOMPARE(bodyJson(*d)["data"], "released");

    // QNetworkAccessManager re-sends a request whose connection closed before any answer, so each
    // attempt is held and dropped in turn.
    QNetworkReply *fifth = client.start("GET", server.apiUrl(u"/held"_s));
    // Each pass drops one held attempt. The loop ends when the client gives up and the reply
    // finishes, or when no new attempt arrives within 1 s.
    while (!fifth->isFinished() && server.waitForHanging(1, 1s)) {
        server->dropHanging();
    }
    const auto e = Client::finish(fifth);
    QVERIFY(e);
    QVERIFY(e->error != QNetworkReply::NoError);
}

void TestLocalServer::servesStaticFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("file") << u"/files/report.pdf"_s << 200 << QByteArray("%PDF-1.4 body");
    QTest::newRow("empty file") << u"/files/empty.bin"_s << 200 << QByteArray();
    QTest::newRow("encoded name") << u"/files/two%20words.txt"_s << 200 << QByteArray("spaced");
    // A missing file gets a plain text body, whereas an unknown path under /api/v1 gets the JSON
    // envelope in the next row.
    QTest::newRow("missing") << u"/files/nothing.bin"_s << 404 << QByteArray("Not Found");
    QTest::newRow("api path is not a file")
        << u"/api/v1/files/report.pdf"_s << 404
        << QByteArray(R"({"code":404,"message":"Not found","data":null})");
}

void TestLocalServer::servesStaticFiles()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    TestServer server;
    server->setFile(u"/files/report.pdf"_s, "%PDF-1.4 body", "application/pdf");
    server->setFile(u"/files/empty.bin"_s, {});
    // Registered under the decoded name, while the row requests two%20words.txt; the server has to
    // decode the path before the lookup.
    server->setFile(u"/files/two words.txt"_s, "spaced", "text/plain");
    Client client;
    const auto answer = client.send("GET", QUrl(server.origin() + path));
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    QCOMPARE(answer->body, body);
}

void TestLocalServer::webSocketRecordsFramesAndAnswersPings()
{
    TestServer server;
    WsClient client;
    const QString token = server.signIn();
    QVERIFY(client.open(server.webSocketUrl(token, u"linux"_s)));
    WsSession *session = server.waitForSession();
    QVERIFY(session);
    QCOMPARE(session->deviceType(), u"linux"_s);
    QCOMPARE(session->token(), token);
    QCOMPARE(session->userId(), server.userId());

    client.socket.sendTextMessage(uR"({"type":"ping","seq":1})"_s);
    client.socket.sendTextMessage(uR"({"type":"subscribe","seq":2,"data":{"chat_ids":["c1","c2"]}})"_s);
    // Overlaps with the previous subscription on c2, which must be listed once: c1, c2, c3 in
    // order of first appearance.
    client.socket.sendTextMessage(uR"({"type":"subscribe","seq":3,"data":{"chat_ids":["c2","c3"]}})"_s);
    client.socket.sendTextMessage(u"not json"_s);
    const auto pong = client.waitForType(u"pong"_s);
    QVERIFY(pong);
    // The pong repeats the seq of the ping it answers.
    QCOMPARE((*pong)["seq"], 1);
    QVERIFY(server.waitForFrame(session, u"subscribe"_s, 2));
    // The invalid text was sent last, so waiting for the two subscribe frames alone could return
    // before it arrives.
    QVERIFY(TestServer::waitUntil([&] { return session->receivedTexts().size() == 4; }, 5s));

    // Four texts came in but only three are frames: text that is not JSON is kept raw and not
    // parsed.
    QCOMPARE(session->receivedFrames().size(), 3);
    QCOMPARE(session->receivedTexts().last(), u"not json"_s);
    QCOMPARE(session->subscribedChats(), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s}));
    QCOMPARE(session->receivedFrames(u"ping"_s).first()["seq"], 1);
}

void TestLocalServer::webSocketPushesClosesAndStalls()
{
    TestServer server;
    WsClient client;
    QVERIFY(client.open(server.webSocketUrl(server.signIn())));
    WsSession *session = server.waitForSession();
    QVERIFY(session);

    // The fields are merged into the frame beside type and seq instead of being nested. The double
    // braces around msg_id matter: with one pair it would become an array of two strings.
    session->push(u"new_message"_s, {{"chat_id", "c1"}, {"message", {{"msg_id", "m1"}}}});
    const auto pushed = client.waitForType(u"new_message"_s);
    QVERIFY(pushed);
    QCOMPARE(*pushed,
             Json::parse(R"({"type":"new_message","seq":1,"chat_id":"c1","message":{"msg_id":"m1"}})"));

    session->setStalled(true);
    // Sending only queues the ping until the event loop runs, whereas push() acts on the session
    // directly. The server therefore produces typing first and pong second, although the ping is
    // written first here.
    client.socket.sendTextMessage(uR"({"type":"ping","seq":1})"_s);
    session->push(u"typing"_s, {{"chat_id", "c1"}});
    // Shows that a stalled session still receives. Without this, a missing pong could just mean
    // that the ping had not arrived.
    QVERIFY(server.waitForFrame(session, u"ping"_s));
    QTest::qWait(int(kShortWait.count()));
    QVERIFY(!client.waitForType(u"pong"_s, 0ms));
    session->setStalled(false);
    QVERIFY(client.waitForType(u"typing"_s));
    QVERIFY(client.waitForType(u"pong"_s));
    // Held frames go out in the order the server produced them: the push came before the ping.
    const auto typeAt = [&](qsizetype i) {
        // The return type is deduced as a value, so the element is copied before the temporary
        // Json goes away.
        return nimbrel::parseJson(client.texts[i].toUtf8()).value_or(Json())["type"];
    };
    // Counted from the end: with new_message at 0, typing is at 1 and pong at 2.
    QCOMPARE(typeAt(client.texts.size() - 2), "typing");
    QCOMPARE(typeAt(client.texts.size() - 1), "pong");

    session->close(QWebSocketProtocol::CloseCodeGoingAway, u"bye"_s);
    QVERIFY(TestServer::waitUntil([&] { return client.closed; }, 5s));
    QCOMPARE(client.closeCode, QWebSocketProtocol::CloseCodeGoingAway);
    // The two ends notice the close separately, so the client being closed does not mean the
    // server has finished its side.
    QVERIFY(server.waitForClose(session));
    QVERIFY(server->openSessions().isEmpty());
    // A closed session leaves openSessions() but stays in sessions(), so its records can still be
    // read.
    QCOMPARE(server->sessions().size(), 1);
}

void TestLocalServer::refusesUpgradesElsewhere()
{
    TestServer server;
    WsClient client;
    // The token is valid here, so only the path can cause the refusal. The second client reverses
    // this with the right path and an unknown token.
    QUrl url = server.webSocketUrl(server.signIn());
    url.setPath(u"/api/v1/other"_s);
    QVERIFY(!client.open(url));

    WsClient unknownToken;
    QVERIFY(!unknownToken.open(server.webSocketUrl(u"not-a-token"_s)));
    QVERIFY2(unknownToken.error.contains(u"401"_s), qPrintable(unknownToken.error));
    // Gives a wrongly accepted session time to be recorded before the list is checked. Signing in
    // alone must not create one.
    QTest::qWait(int(kShortWait.count()));
    QVERIFY(server->sessions().isEmpty());
}

NIMBREL_TEST_MAIN(TestLocalServer)
#include "tst_local_server.moc"
#include <core/utils/json.h>
