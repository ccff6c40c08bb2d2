/*
 * Drives a chat server end to end: each test starts its own TestServer, calls it over HTTP through
 * Api and over WebSockets through Socket, then checks the replies, the pushed frames and sometimes
 * the backend's own state. Accounts and tokens come from signIn, and conversations are either
 * seeded straight into the backend or made through the routes. Sockets are opened before the
 * action whose push is expected, because a Socket only collects frames that arrive while it is
 * connected. Replies and pushes are awaited with a five-second limit, while the absence of a push
 * is checked after a short pause or after later frames have arrived.
 */
#include "support/server/demo_data.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::server::Backend;
using nimbrel::test::TestServer;

namespace {

// One finished HTTP exchange. The bytes are kept in raw as well as parsed into body, so a download
// that is not JSON can still be compared; its body is then null.
struct Reply {
    int status = 0;
    Json body;
    QByteArray raw;
    QByteArray contentType;

    // Gives -1 when the body is not an object or has no "code", so a missing or binary reply
    // cannot pass for the success code 0.
    qint64 code() const { return body.is_object() ? body.value("code", qint64(-1)) : -1; }
    // Needs an object body with a "data" key, since const indexing does not create one. The result
    // points into this Reply, so a caller that keeps the reference must keep the Reply in a named
    // variable.
    const Json &data() const { return body["data"]; }
};

// A plain HTTP client of the API: JSON bodies, an optional bearer token.
class Api {
public:
    explicit Api(TestServer &server)
        : m_server(server)
    {
    }

    // Read again for each request, so a test can switch identity between calls or clear it to call
    // anonymously.
    QString token;

    // The query is an already joined string such as "chat_id=X&limit=30"; when it is left out, the
    // URL carries none.
    Reply get(const QString &path, const QString &query = {})
    {
        QUrl url = m_server.apiUrl(path);
        url.setQuery(query);
        return finish(m_nam.get(request(url)));
    }
    // Without a body the request goes out empty, which suits routes such as /auth/refresh and
    // /chat/X/leave.
    Reply post(const QString &path, const Json &body = nullptr) { return send("POST", path, body); }
    Reply put(const QString &path, const Json &body) { return send("PUT", path, body); }

    // Sends a multipart form with a single part named "file". The file name goes into the header
    // unescaped, so a name like ../../etc/passwd reaches the server as written; it must not
    // contain a double quote.
    Reply upload(const QString &path, const QByteArray &bytes, const QString &fileName,
                 const QByteArray &type)
    {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral(R"(form-data; name="file"; filename="%1")").arg(fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, type);
        part.setBody(bytes);
        form->append(part);
        QNetworkReply *reply = m_nam.post(request(m_server.apiUrl(path)), form);
        // The network manager reads the form while sending, so it has to live as long as the
        // reply. As a child of the reply it is deleted together with it, by the deleteLater() in
        // finish().
        form->setParent(reply);
        return finish(reply);
    }

    // Takes either an absolute URL or a path starting with a slash, the two forms a server may
    // hand out for a file. It builds a bare request, so no token is sent even when one is set.
    Reply fetch(const QString &pathOrUrl)
    {
        const QUrl url =
            pathOrUrl.startsWith(u"http") ? QUrl(pathOrUrl) : QUrl(m_server.origin() + pathOrUrl);
        return finish(m_nam.get(QNetworkRequest(url)));
    }

private:
    // An empty token leaves the Authorization header out altogether instead of sending an empty
    // bearer value.
    QNetworkRequest request(const QUrl &url) const
    {
        QNetworkRequest r(url);
        if (!token.isEmpty()) {
            r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        }
        return r;
    }

    // Shared by post() and put(). A null body becomes zero bytes, not the JSON text "null".
    Reply send(const QByteArray &method, const QString &path, const Json &body)
    {
        QNetworkRequest r = request(m_server.apiUrl(path));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(
            m_nam.sendCustomRequest(r, method, body.is_null() ? QByteArray() : nimbrel::dumpJson(body)));
    }

    // Turns the asynchronous reply into a blocking call. A timeout is not reported on its own: the
    // Reply is filled from whatever has arrived, so a server that never answers shows up as status
    // 0 and code -1.
    static Reply finish(QNetworkReply *reply)
    {
        TestServer::waitUntil([reply] { return reply->isFinished(); }, 5s);
        Reply r;
        // The attribute is unset when no HTTP response came, and toInt() then gives 0.
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.raw = reply->readAll();
        r.contentType = reply->rawHeader("Content-Type");
        // A payload that does not parse becomes null instead of failing here, since fetch() also
        // passes images and raw files through.
        r.body = nimbrel::parseJson(r.raw).value_or(Json());
        // Also frees an upload's form, which is a child of the reply. Everything needed has been
        // copied into r by now.
        reply->deleteLater();
        return r;
    }

    // Held by reference, so the server must outlive the client; the tests declare it first.
    TestServer &m_server;
    QNetworkAccessManager m_nam;
};

// A client WebSocket that keeps the frames it receives.
struct Socket {
    QWebSocket ws;
    // In order of arrival and never cleared, so first() on a filtered list is the oldest frame and
    // sizes count from the moment the socket opened.
    QList<Json> frames;

    // The handler is attached before open() can be called, so a frame pushed right after
    // connecting is not lost. Each text frame has to be valid JSON, because the parse result is
    // dereferenced unchecked. The lambda captures this, so a Socket must stay where it was built.
    Socket()
    {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, &ws,
                         [this](const QString &t) { frames << *nimbrel::parseJson(t.toUtf8()); });
    }

    // True once the client side is connected, false after five seconds. The server may register
    // the session slightly later, so a test that depends on that has to poll the backend.
    bool open(const QUrl &url)
    {
        ws.open(url);
        return TestServer::waitUntil([this] { return ws.state() == QAbstractSocket::ConnectedState; }, 5s);
    }

    // Returns copies in a temporary list, which is why callers store a frame by value. A frame
    // without a "type" counts as having an empty one.
    QList<Json> ofType(const std::string &type) const
    {
        QList<Json> out;
        for (const Json &f : frames) {
            if (f.value("type", "") == type) {
                out << f;
            }
        }
        return out;
    }

    // Counts all frames of the type since the socket opened, not just new ones: to await a second
    // "read" frame, pass 2, because 1 would succeed at once on the first.
    bool waitFor(const std::string &type, int count = 1)
    {
        return TestServer::waitUntil([&] { return ofType(type).size() >= count; }, 5s);
    }
};

// Gives an empty string for null or any non-string value instead of throwing, so a missing field
// fails the following comparison, not the whole test run.
QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

// Qt Test runs each private slot as a test. A slot with the _data suffix is not a test itself: it
// fills the table from which the slot of the same name fetches one row per run.
class TestBackend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logsInAndReceivesPushedFrames();
    void login_data();
    void login();
    void registers_data();
    void registers();
    void refusesBadTokensAndRefreshes();
    void updatesTheProfile();
    void sendsStoresAndPushesMessages();
    void privateChatCountsOnlyThePeerOnline();
    void refusesSendsThatBreakTheRules_data();
    void refusesSendsThatBreakTheRules();
    void pagesHistoryAndSyncs();
    void countsUnreadAndReportsReads();
    void uploadsRoundTrip_data();
    void uploadsRoundTrip();
    void refusesBadUploads();
    void relaysTyping();
    void demoDataSignsInWithHistory();
    void conversationRoutesPushTheirEvents();
    void friendRequestsBetweenUsers();
};

// Follows one message the whole way: log in through the route, open a socket with the token
// received, send as the other user and see the push arrive.
void TestBackend::logsInAndReceivesPushedFrames()
{
    TestServer server;
    server.signIn(u"ann"_s); // creates ann with password "secret1"
    server.signIn(u"ben"_s);
    const QString chatId = server.backend().addPrivateChat(server.userId(u"ann"_s), server.userId(u"ben"_s));

    Api ann(server);
    const Reply login = ann.post(u"/auth/login"_s, {{"username", "ann"},
                                                    {"password", "secret1"},
                                                    {"device_id", "d1"},
                                                    {"device_type", "linux"},
                                                    {"device_name", "box"}});
    QCOMPARE(login.status, 200);
    QCOMPARE(login.code(), 0);
    ann.token = text(login.data()["token"]);
    QVERIFY(!ann.token.isEmpty());
    QCOMPARE(login.data()["user"]["username"], "ann");

    Socket socket;
    QVERIFY(socket.open(server.webSocketUrl(ann.token)));
    // The pong shows that the socket carries frames both ways before the test relies on it for the
    // push.
    socket.ws.sendTextMessage(uR"({"type":"ping","seq":1})"_s);
    QVERIFY(socket.waitFor("pong"));

    Api ben(server);
    // Signing in again under an existing name yields another token for the same account, so ben is
    // still the member added to the chat above.
    ben.token = server.signIn(u"ben"_s);
    const Reply sent = ben.post(
        u"/message/send"_s,
        {{"chat_id", chatId}, {"type", 1}, {"content", {{"text", "hi ann"}}}, {"client_msg_id", "local-1"}});
    QCOMPARE(sent.code(), 0);
    QVERIFY(socket.waitFor("new_message"));
    const Json frame = socket.ofType("new_message").first();
    QCOMPARE(frame["chat_id"], chatId.toStdString());
    // The pushed message must equal the one in the sender's HTTP reply, field for field.
    QCOMPARE(frame["message"], sent.data());
    // This seq belongs to the frame and sits beside the message, which has a seq of its own. Only
    // its type is checked here.
    QVERIFY(frame["seq"].is_number_integer());
}

// Missing or wrongly typed fields and a non-object body expect 400. A wrong password and an
// unknown name both expect 401, so the status does not tell the two apart.
void TestBackend::login_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("right password") << QByteArray(R"({"username":"ann","password":"secret1"})") << 200;
    QTest::newRow("name in other case") << QByteArray(R"({"username":"ANN","password":"secret1"})") << 200;
    QTest::newRow("wrong password") << QByteArray(R"({"username":"ann","password":"secret2"})") << 401;
    QTest::newRow("unknown user") << QByteArray(R"({"username":"zed","password":"secret1"})") << 401;
    QTest::newRow("missing password") << QByteArray(R"({"username":"ann"})") << 400;
    QTest::newRow("password not text") << QByteArray(R"({"username":"ann","password":1})") << 400;
    QTest::newRow("not an object") << QByteArray(R"(["ann"])") << 400;
}

void TestBackend::login()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    TestServer server;
    // Creates the one account the rows refer to; "zed" stays unknown.
    server.signIn(u"ann"_s);
    Api api(server);
    const Reply reply = api.post(u"/auth/login"_s, *nimbrel::parseJson(body));
    QCOMPARE(reply.status, status);
    // Success is code 0 with HTTP 200; a failure repeats its HTTP status as the code, for example
    // 401 and 401.
    QCOMPARE(reply.code(), status == 200 ? 0 : status);
    QVERIFY(reply.body["message"].is_string());
    if (status == 200) {
        api.token = text(reply.data()["token"]);
        // Proves that the token belongs to ann, also in the row that logs in as "ANN".
        QCOMPARE(api.get(u"/user/me"_s).data()["uuid"], server.userId(u"ann"_s).toStdString());
    }
}

// The "open" column feeds the allow_register setting. The password rows sit on either side of the
// limit: five characters are refused, six accepted.
void TestBackend::registers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("status");

    QTest::newRow("new user") << QByteArray(
                                     R"({"username":"new_one","password":"123456","nickname":"用户12345"})")
                              << true << 200;
    QTest::newRow("taken name") << QByteArray(R"({"username":"ann","password":"123456","nickname":"A"})")
                                << true << 409;
    QTest::newRow("short password") << QByteArray(
                                           R"({"username":"new_one","password":"12345","nickname":"A"})")
                                    << true << 400;
    QTest::newRow("bad name") << QByteArray(R"({"username":"a b","password":"123456","nickname":"A"})")
                              << true << 400;
    QTest::newRow("registration closed")
        << QByteArray(R"({"username":"new_one","password":"123456"})") << false << 403;
}

void TestBackend::registers()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, open);
    QFETCH(int, status);

    TestServer server;
    // Takes the name "ann", which the "taken name" row needs for its 409.
    server.signIn(u"ann"_s);
    // Settings are changed on the live backend, so this has to come before the request.
    server.backend().settings()["allow_register"] = open;
    Api api(server);
    const Reply reply = api.post(u"/auth/register"_s, *nimbrel::parseJson(body));
    QCOMPARE(reply.status, status);
    if (status == 200) {
        // The nickname has non-ASCII characters and must come back unchanged. The comparison is
        // fixed to the "new user" row, the only one that expects 200.
        QCOMPARE(reply.data()["user"]["nickname"], "用户12345");
        api.token = text(reply.data()["token"]);
        QCOMPARE(api.get(u"/user/me"_s).data()["username"], "new_one");
    }
}

// Covers four kinds of token: none, made up, expired and revoked. Only the expired one can still
// be exchanged for a new token.
void TestBackend::refusesBadTokensAndRefreshes()
{
    TestServer server;
    Api api(server);
    QCOMPARE(api.get(u"/user/me"_s).status, 401);
    api.token = u"made-up"_s;
    const Reply refused = api.get(u"/user/me"_s);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.code(), 401);
    // The made-up token is still set here, so this shows that refreshing needs a token the server
    // once issued.
    QCOMPARE(api.post(u"/auth/refresh"_s).status, 401);

    // An expired token answers 401 everywhere but can still be refreshed; the new one works.
    const QString old = server.signIn();
    server.backend().expireToken(old);
    api.token = old;
    QCOMPARE(api.get(u"/chat/list"_s).status, 401);
    const Reply refreshed = api.post(u"/auth/refresh"_s);
    QCOMPARE(refreshed.code(), 0);
    api.token = text(refreshed.data()["token"]);
    QVERIFY(api.token != old);
    QCOMPARE(api.get(u"/user/me"_s).code(), 0);

    // A refresh leaves a valid old token valid (a WebSocket may still be using it).
    Api other(server);
    other.token = server.signIn();
    QCOMPARE(other.post(u"/auth/refresh"_s).code(), 0);
    QCOMPARE(other.get(u"/user/me"_s).code(), 0);

    // Unlike expiry, revoking also ends the right to refresh.
    server.backend().revokeToken(other.token);
    QCOMPARE(other.post(u"/auth/refresh"_s).status, 401);
    // Public calls need no token.
    other.token.clear();
    QCOMPARE(other.get(u"/app/settings"_s).data()["max_image_size"], 10);
    QCOMPARE(other.get(u"/ping"_s).code(), 0);
}

void TestBackend::updatesTheProfile()
{
    TestServer server;
    // Exists only so that the rename to "taken" below collides and gives 409.
    server.signIn(u"taken"_s);
    Api api(server);
    api.token = server.signIn();
    // The nickname is trimmed before it is stored, so " Tess " becomes "Tess". By the same rule "
    // " is left empty, which is refused with 400.
    const Reply updated =
        api.put(u"/user/me"_s, {{"nickname", " Tess "}, {"bio", "hi"}, {"emoji_avatar", "🌿"}});
    QCOMPARE(updated.code(), 0);
    QCOMPARE(updated.data()["nickname"], "Tess");
    QCOMPARE(updated.data()["bio"], "hi");
    // Read back through a second request, which shows that the change was stored and not just
    // echoed.
    QCOMPARE(api.get(u"/user/me"_s).data()["emoji_avatar"], "🌿");
    QCOMPARE(api.put(u"/user/me"_s, {{"username", "taken"}}).status, 409);
    QCOMPARE(api.put(u"/user/me"_s, {{"nickname", "   "}}).status, 400);
    // "tester" is the name signIn() uses by default; the refused rename must have left it in
    // place.
    QCOMPARE(api.get(u"/user/me"_s).data()["username"], "tester");
}

void TestBackend::sendsStoresAndPushesMessages()
{
    TestServer server;
    Api ann(server);
    ann.token = server.signIn(u"ann"_s);
    const QString benToken = server.signIn(u"ben"_s);
    server.signIn(u"cat"_s);
    Backend::NewChat group;
    group.name = u"Trip"_s;
    group.ownerId = server.userId(u"ann"_s);
    // Only ben is listed, yet member_count is 2 below: the owner is counted as a member without
    // being named here.
    group.memberIds = {server.userId(u"ben"_s)};
    const QString chatId = server.backend().addChat(group);

    Socket annOther, ben, cat;
    QVERIFY(annOther.open(server.webSocketUrl(server.signIn(u"ann"_s))));
    QVERIFY(ben.open(server.webSocketUrl(benToken)));
    // Cat is online but not a member, so a push sent to everyone connected would show up on her
    // socket.
    QVERIFY(cat.open(server.webSocketUrl(server.signIn(u"cat"_s))));

    const Json body = {
        {"chat_id", chatId},
        {"type", 1},
        {"content", {{"text", "see you"}}},
        {"client_msg_id", "c-1"},
        {"reply_to", {{"msg_id", "m0"}, {"sender_id", ""}, {"sender_name", "Ben"}, {"content", "ok?"}}}};
    const Reply sent = ann.post(u"/message/send"_s, body);
    QCOMPARE(sent.code(), 0);
    const Json &m = sent.data();
    QCOMPARE(m["chat_id"], chatId.toStdString());
    // Sequence numbers start at 1 in a new conversation.
    QCOMPARE(m["seq"], 1);
    QCOMPARE(m["sender_id"], server.userId(u"ann"_s).toStdString());
    QCOMPARE(m["client_msg_id"], "c-1");
    QCOMPARE(m["content"], body["content"]);
    // The quoted reply comes back exactly as sent, although this conversation has no earlier
    // message it could refer to.
    QCOMPARE(m["reply_to"], body["reply_to"]);
    QVERIFY(m["msg_id"].is_string() && !m["msg_id"].get<std::string>().empty());

    // Every session of every member gets it, the sender's other sessions included; others do not.
    QVERIFY(ben.waitFor("new_message"));
    QVERIFY(annOther.waitFor("new_message"));
    QCOMPARE(ben.ofType("new_message").first()["message"], m);
    // Absence cannot be awaited. Ben's frame has already arrived, so a short pause gives a stray
    // frame to cat time to show up too.
    QTest::qWait(100);
    QVERIFY(cat.ofType("new_message").isEmpty());

    // A repeated client id (a retried send) stores and pushes nothing new.
    const Reply again = ann.post(u"/message/send"_s, body);
    QCOMPARE(again.data()["msg_id"], m["msg_id"]);
    // Checked in the backend itself, since the reply alone could hide a second stored copy.
    QCOMPARE(server.backend().chat(chatId)->messages.size(), size_t(1));

    const Reply detail = ann.get(u"/chat/"_s + chatId);
    QCOMPARE(detail.data()["uuid"], chatId.toStdString());
    QCOMPARE(detail.data()["type"], 2);
    // Ann owns the group, which is role 3; an ordinary member has role 1, as the join test shows.
    QCOMPARE(detail.data()["my_role"], 3);
    QCOMPARE(detail.data()["member_count"], 2);
    // Ann and ben. Ann counts herself here, through her other session's socket, while cat is
    // online but not a member.
    QCOMPARE(detail.data()["online_count"], 2);
}

void TestBackend::privateChatCountsOnlyThePeerOnline()
{
    TestServer server;
    Api ann(server);
    ann.token = server.signIn(u"ann"_s);
    const QString benToken = server.signIn(u"ben"_s);
    const QString chatId = server.backend().addPrivateChat(server.userId(u"ann"_s), server.userId(u"ben"_s));
    Socket annLink;
    QVERIFY(annLink.open(server.webSocketUrl(server.signIn(u"ann"_s))));

    // Whoever asks is online themselves: a one-to-one conversation counts its peer alone.
    QTRY_VERIFY(server.backend().isOnline(server.userId(u"ann"_s)));
    QCOMPARE(ann.get(u"/chat/"_s + chatId).data()["online_count"], 0);
    Socket ben;
    QVERIFY(ben.open(server.webSocketUrl(benToken)));
    // Each retry sends a new request, so the count may rise from 0 to 1 a little after ben's
    // socket connects.
    QTRY_COMPARE(ann.get(u"/chat/"_s + chatId).data()["online_count"], 1);
}

// GROUP and CHANNEL are placeholders: the real ids exist only once the test has created the
// conversations, so the test swaps them in before parsing.
void TestBackend::refusesSendsThatBreakTheRules_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // The tail shared by several bodies; each row puts its chat_id in front and closes the object
    // with "}".
    const QByteArray text = R"("type":1,"content":{"text":"x"})";
    QTest::newRow("not a member") << u"cat"_s << R"({"chat_id":"GROUP",)" + text + "}" << 403;
    QTest::newRow("unknown conversation") << u"ann"_s << R"({"chat_id":"nope",)" + text + "}" << 404;
    // Ben belongs to the channel but does not own it, so membership alone does not allow posting
    // there.
    QTest::newRow("member posting in a channel")
        << u"ben"_s << R"({"chat_id":"CHANNEL",)" + text + "}" << 403;
    QTest::newRow("blank text") << u"ann"_s
                                << QByteArray(R"({"chat_id":"GROUP","type":1,"content":{"text":"  "}})")
                                << 400;
    QTest::newRow("server-only type")
        << u"ann"_s << QByteArray(R"({"chat_id":"GROUP","type":99,"content":{"text":"x"}})") << 400;
    QTest::newRow("content not an object")
        << u"ann"_s << QByteArray(R"({"chat_id":"GROUP","type":1,"content":"x"})") << 400;
    QTest::newRow("no chat id") << u"ann"_s << QByteArray(R"({"type":1,"content":{"text":"x"}})") << 400;
}

void TestBackend::refusesSendsThatBreakTheRules()
{
    QFETCH(QString, sender);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    TestServer server;
    for (const QString &name : {u"ann"_s, u"ben"_s, u"cat"_s}) {
        server.signIn(name);
    }
    // One description serves both conversations, with the same owner and members; only the type
    // changes before the second addChat().
    Backend::NewChat chat;
    chat.ownerId = server.userId(u"ann"_s);
    chat.memberIds = {server.userId(u"ben"_s)};
    const QString group = server.backend().addChat(chat);
    chat.type = Backend::ChatType::Channel;
    const QString channel = server.backend().addChat(chat);
    // Must happen before the body is parsed below. Bodies without a placeholder pass through
    // unchanged.
    body.replace("GROUP", group.toUtf8()).replace("CHANNEL", channel.toUtf8());

    Api api(server);
    api.token = server.signIn(sender);
    const Reply reply = api.post(u"/message/send"_s, *nimbrel::parseJson(body));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.code(), status);
    // A refused send must leave nothing stored, whichever conversation it was aimed at.
    QVERIFY(server.backend().chat(group)->messages.empty());
    QVERIFY(server.backend().chat(channel)->messages.empty());
}

void TestBackend::pagesHistoryAndSyncs()
{
    TestServer server;
    Api api(server);
    api.token = server.signIn(u"ann"_s);
    server.signIn(u"ben"_s);
    const QString chatId = server.backend().addPrivateChat(server.userId(u"ann"_s), server.userId(u"ben"_s));
    // Gives sequence numbers 1 to 45, with ann sending the odd ones and ben the even ones.
    for (int i = 1; i <= 45; ++i) {
        server.backend().addMessage(chatId, server.userId(i % 2 ? u"ann"_s : u"ben"_s), 1,
                                    {{"text", QString::number(i)}}, nimbrel::clock().now());
    }
    // Keeps the order of the reply, so the comparisons below check sorting as well as content.
    const auto seqs = [](const Json &list) {
        QList<qint64> out;
        for (const Json &m : list) {
            out << m["seq"].get<qint64>();
        }
        return out;
    };

    // Without a limit the newest 30 come back, newest first: 45 down to 16, as 45 - 30 + 1 = 16.
    const Reply first = api.get(u"/message/list"_s, u"chat_id="_s + chatId);
    QCOMPARE(first.data().size(), size_t(30));
    QCOMPARE(seqs(first.data()).first(), 45);
    QCOMPARE(seqs(first.data()).last(), 16);
    // before_seq is exclusive, so passing the oldest number already held, 16, continues at 15.
    // Just 15 messages are left although 30 are asked for.
    const Reply older = api.get(u"/message/list"_s, u"chat_id=%1&before_seq=16&limit=30"_s.arg(chatId));
    QCOMPARE(seqs(older.data()), (QList<qint64>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // Paging past the start gives an empty array, not null or an error.
    QCOMPARE(api.get(u"/message/list"_s, u"chat_id=%1&before_seq=1"_s.arg(chatId)).data(), Json::array());
    // A limit that is not a number is refused, not replaced by the default.
    QCOMPARE(api.get(u"/message/list"_s, u"chat_id=%1&limit=ten"_s.arg(chatId)).status, 400);

    // Syncing runs the other way from paging: it returns what follows last_seq, oldest first, so
    // 42 gives 43, 44 and 45.
    const Reply synced = api.post(u"/message/sync"_s, {{"chat_id", chatId}, {"last_seq", 42}});
    QCOMPARE(seqs(synced.data()), (QList<qint64>{43, 44, 45}));

    // Someone else's conversation stays closed.
    Api cat(server);
    cat.token = server.signIn(u"cat"_s);
    // An outsider to a private chat gets 404 when reading it, as if it did not exist, whereas
    // sending to a group one is not in gives 403.
    QCOMPARE(cat.get(u"/message/list"_s, u"chat_id="_s + chatId).status, 404);
    QCOMPARE(cat.get(u"/chat/"_s + chatId).status, 404);
}

// Ben sends three messages and ann reads them in steps. The test follows her unread count, the
// status ben sees on his messages and the "read" frames.
void TestBackend::countsUnreadAndReportsReads()
{
    TestServer server;
    Api ann(server), ben(server);
    ann.token = server.signIn(u"ann"_s);
    ben.token = server.signIn(u"ben"_s);
    const QString chatId = server.backend().addPrivateChat(server.userId(u"ann"_s), server.userId(u"ben"_s));
    Socket annSocket;
    QVERIFY(annSocket.open(server.webSocketUrl(ann.token)));
    for (const char *t : {"one", "two", "three"}) {
        QCOMPARE(ben.post(u"/message/send"_s, {{"chat_id", chatId}, {"type", 1}, {"content", {{"text", t}}}})
                     .code(),
                 0);
    }

    const Reply list = ann.get(u"/chat/list"_s, u"page=1&page_size=30"_s);
    QCOMPARE(list.data()["list"].size(), size_t(1));
    const Json &row = list.data()["list"][0];
    QCOMPARE(row["chat_id"], chatId.toStdString());
    QCOMPARE(row["unread_count"], 3);
    QCOMPARE(row["last_msg_text"], "three");
    // The row gives the sender as a number, not as the uuid used in most other fields. The backend
    // keeps that id as text, hence the conversion.
    QCOMPARE(row["last_msg_sender_id"], server.backend().user(server.userId(u"ben"_s))->id.toLongLong());
    // The private chat was created without a name, so ann's row shows the name of the other
    // person.
    QCOMPARE(row["name"], "ben");
    QCOMPARE(row["target_uuid"], server.userId(u"ben"_s).toStdString());
    // Ben wrote all three messages, and one's own do not count as unread.
    QCOMPARE(ben.get(u"/chat/list"_s).data()["list"][0]["unread_count"], 0);

    Socket benSocket;
    // Has to be open before ann reads, or the first "read" frame would be missed and the count of
    // two below would never be reached.
    QVERIFY(benSocket.open(server.webSocketUrl(ben.token)));
    // Reading up to 2 leaves just message 3 unread, so the count drops from 3 to 1.
    QCOMPARE(ann.post(u"/message/read"_s, {{"chat_id", chatId}, {"msg_seq", 2}}).code(), 0);
    QCOMPARE(ann.get(u"/chat/list"_s).data()["list"][0]["unread_count"], 1);
    QVERIFY(benSocket.waitFor("read"));
    const Json read = benSocket.ofType("read").first();
    QCOMPARE(read["chat_id"], chatId.toStdString());
    QCOMPARE(read["user_id"], server.userId(u"ann"_s).toStdString());
    QCOMPARE(read["msg_seq"], 2);
    // The list is newest first, so index 1 is message 2, which ann has read (status 3), and index
    // 0 is message 3, which she has not (status 1).
    QCOMPARE(ben.get(u"/message/list"_s, u"chat_id="_s + chatId).data()[1]["status"], 3);
    QCOMPARE(ben.get(u"/message/list"_s, u"chat_id="_s + chatId).data()[0]["status"], 1);

    // Reading without a sequence number reads everything; reading backwards changes nothing.
    QCOMPARE(ann.post(u"/message/read"_s, {{"chat_id", chatId}}).code(), 0);
    QCOMPARE(ann.post(u"/message/read"_s, {{"chat_id", chatId}, {"msg_seq", 1}}).code(), 0);
    QCOMPARE(ann.get(u"/chat/list"_s).data()["list"][0]["unread_count"], 0);
    // The first frame came from reading up to 2, the second from reading everything. The backward
    // read must add none, so after a pause the total is still exactly 2.
    QVERIFY(benSocket.waitFor("read", 2));
    QTest::qWait(100);
    QCOMPARE(benSocket.ofType("read").size(), 2);
    // Ann did the reading, and her own socket is not told about it.
    QVERIFY(annSocket.ofType("read").isEmpty());
}

// "type" is what the client declares and "servedType" what the download must answer. In the rows
// of kind "file" the declared type is dropped for application/octet-stream, so uploaded HTML is
// not delivered as a page.
void TestBackend::uploadsRoundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("servedType");

    QTest::newRow("image") << u"image"_s << u"pic.PNG"_s << QByteArray("image/png")
                           << QByteArray("image/png");
    QTest::newRow("avatar") << u"avatar"_s << u"me.jpg"_s << QByteArray("image/jpeg")
                            << QByteArray("image/jpeg");
    QTest::newRow("video") << u"video"_s << u"clip.mp4"_s << QByteArray("video/mp4")
                           << QByteArray("video/mp4");
    QTest::newRow("voice") << u"voice"_s << u"voice_1.m4a"_s << QByteArray("audio/mp4")
                           << QByteArray("audio/mp4");
    QTest::newRow("file") << u"file"_s << u"notes.pdf"_s << QByteArray("application/pdf")
                          << QByteArray("application/octet-stream");
    QTest::newRow("page is not served as a page")
        << u"file"_s << u"x.html"_s << QByteArray("text/html") << QByteArray("application/octet-stream");
    // The name tries to climb out of the upload folder; the test checks that no ".." ends up in
    // the URL.
    QTest::newRow("odd file name") << u"file"_s << u"../../etc/passwd"_s << QByteArray("text/plain")
                                   << QByteArray("application/octet-stream");
}

void TestBackend::uploadsRoundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, servedType);

    TestServer server;
    Api api(server);
    api.token = server.signIn();
    QByteArray bytes(5000, '\0');
    // Since 7 and 256 share no factor, every byte value occurs, zero included. Cutting at a zero
    // byte or converting to text would change the data.
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 7);
    }
    const Reply reply = api.upload(u"/upload/"_s + kind, bytes, fileName, type);
    QCOMPARE(reply.code(), 0);
    const QString url = text(reply.data()["url"]);
    QVERIFY2(url.startsWith(u"/uploads/"_s + kind + u'/'), qPrintable(url));
    QVERIFY(!url.contains(u".."_s));
    QCOMPARE(reply.data()["size"], 5000);

    // Files are served without signing in; fetch() sends no token in any case.
    api.token.clear();
    const Reply served = api.fetch(url);
    QCOMPARE(served.status, 200);
    QCOMPARE(served.raw, bytes);
    QCOMPARE(served.contentType, servedType);
}

// Walks through the refusals one by one: no token, too large, not a form, unknown kind, and a
// download that does not exist.
void TestBackend::refusesBadUploads()
{
    TestServer server;
    // The setting counts in units of 1024 * 1024 bytes. With 1, an image of exactly that size is
    // accepted and one byte more gives 413.
    server.backend().settings()["max_image_size"] = 1;
    Api api(server);
    QCOMPARE(api.upload(u"/upload/image"_s, "x", u"a.png"_s, "image/png").status, 401);
    api.token = server.signIn();
    QCOMPARE(api.upload(u"/upload/image"_s, QByteArray(1024 * 1024 + 1, 'x'), u"a.png"_s, "image/png").status,
             413);
    QCOMPARE(api.upload(u"/upload/image"_s, QByteArray(1024 * 1024, 'x'), u"a.png"_s, "image/png").status,
             200);
    // Sends JSON where a multipart form is expected.
    QCOMPARE(api.post(u"/upload/file"_s, {{"file", "x"}}).status, 400);
    QCOMPARE(api.upload(u"/upload/sticker"_s, "x", u"a.png"_s, "image/png").status, 404);
    QCOMPARE(api.fetch(u"/uploads/image/nothing.png"_s).status, 404);
}

void TestBackend::relaysTyping()
{
    TestServer server;
    const QString annToken = server.signIn(u"ann"_s);
    const QString benToken = server.signIn(u"ben"_s);
    const QString catToken = server.signIn(u"cat"_s);
    const QString chatId = server.backend().addPrivateChat(server.userId(u"ann"_s), server.userId(u"ben"_s));
    Socket ann, ben, cat;
    QVERIFY(ann.open(server.webSocketUrl(annToken)));
    QVERIFY(ben.open(server.webSocketUrl(benToken)));
    QVERIFY(cat.open(server.webSocketUrl(catToken)));

    // The client nests chat_id and action under "data", while the relayed frame carries them at
    // the top level. It also names the sender, which the client's frame does not contain.
    ann.ws.sendTextMessage(
        uR"({"type":"typing","seq":1,"data":{"chat_id":"%1","action":"start"}})"_s.arg(chatId));
    // An outsider cannot type into the conversation.
    cat.ws.sendTextMessage(
        uR"({"type":"typing","seq":1,"data":{"chat_id":"%1","action":"start"}})"_s.arg(chatId));
    QVERIFY(ben.waitFor("typing"));
    // Leaves time for cat's frame to come through as well; a size of 1 afterwards shows that only
    // ann's was relayed.
    QTest::qWait(100);
    QCOMPARE(ben.ofType("typing").size(), 1);
    const Json typing = ben.ofType("typing").first();
    QCOMPARE(typing["chat_id"], chatId.toStdString());
    QCOMPARE(typing["user_id"], server.userId(u"ann"_s).toStdString());
    QCOMPARE(typing["action"], "start");
    // The typist does not get the event back.
    QVERIFY(ann.ofType("typing").isEmpty());
}

// Logs in to every seeded account through the normal route, then goes through alice's
// conversations, contact requests and avatar in detail.
void TestBackend::demoDataSignsInWithHistory()
{
    TestServer server;
    const QList<nimbrel::server::DemoAccount> accounts = nimbrel::server::seedDemoData(server.backend());
    QVERIFY(accounts.size() >= 3);
    Api api(server);
    // Taken after seeding, which is what fills in the official users and channels.
    const Json &settings = server.backend().settings();
    QCOMPARE(settings["official_users"].size(), size_t(1));
    QCOMPARE(settings["official_channels"].size(), size_t(1));
    const QString official = text(settings["official_users"][0]);
    for (const auto &account : accounts) {
        const Reply login =
            api.post(u"/auth/login"_s, {{"username", account.username},
                                        {"password", nimbrel::server::kDemoPassword.toString()}});
        QCOMPARE(login.code(), 0);
        QCOMPARE(login.data()["user"]["nickname"], account.nickname.toStdString());
        // Every account has contacts; all but the official account itself have the official one.
        Api own(server);
        own.token = text(login.data()["token"]);
        const Reply listed = own.get(u"/contact/list"_s);
        QStringList contacts;
        for (const Json &contact : listed.data()["list"]) {
            contacts << text(contact["uuid"]);
        }
        QVERIFY2(!contacts.isEmpty(), qPrintable(account.username));
        // Compares two booleans to cover both cases: the official account must not list itself,
        // and each other account must list it.
        QCOMPARE(contacts.contains(official), text(login.data()["user"]["uuid"]) != official);
    }

    // The login is written out literally instead of using kDemoPassword, so a change to that
    // constant has to be repeated here.
    api.token = text(
        api.post(u"/auth/login"_s, {{"username", "alice"}, {"password", "nimbrel-demo"}}).data()["token"]);
    const Json rows = api.get(u"/chat/list"_s, u"page=1&page_size=30"_s).data()["list"];
    QSet<int> kinds;
    qint64 unread = 0;
    for (const Json &row : rows) {
        kinds << row["type"].get<int>();
        unread += row["unread_count"].get<qint64>();
        const Reply history = api.get(u"/message/list"_s, u"chat_id="_s + text(row["chat_id"]));
        // Recognised by its name, so renaming this conversation in the demo data makes the checks
        // for non-empty history below fail.
        if (text(row["name"]) == u"Quiet Corner") {
            // The one conversation without a message, for the conversation screen's empty view.
            QVERIFY(history.data().empty());
            continue;
        }
        QVERIFY(!history.data().empty());
        QVERIFY(history.data()[0]["content"].is_object());
    }
    // Alice's list must hold at least one conversation of each type 1, 2 and 3, and no other type.
    QCOMPARE(kinds, (QSet<int>{1, 2, 3}));
    QVERIFY(unread > 0);

    // One request waits for Alice's answer, one of hers for someone else's.
    const Json requests = api.get(u"/contact/requests"_s).data();
    // Two requests are listed but one counts as unread: the outgoing request does not add to the
    // number.
    QCOMPARE(requests["unread"], 1);
    QCOMPARE(requests["list"].size(), size_t(2));
    QCOMPARE(requests["list"][0]["direction"], "in");
    QCOMPARE(requests["list"][1]["direction"], "out");
    QCOMPARE(requests["list"][0]["status"], 0);
    QCOMPARE(requests["list"][1]["status"], 0);

    const Reply me = api.get(u"/user/me"_s);
    const Reply avatar = api.fetch(text(me.data()["avatar"]));
    QCOMPARE(avatar.contentType, QByteArray("image/png"));
    // Decoded strictly as PNG. Data that fails to decode gives a null image, whose size cannot
    // match.
    const QImage image = QImage::fromData(avatar.raw, "PNG");
    QCOMPARE(image.size(), QSize(256, 256));
}

// Takes one group through its life: created, edited, asked to join, approved and left. Each step
// relies on the one before it.
void TestBackend::conversationRoutesPushTheirEvents()
{
    TestServer server;
    Api ann(server);
    Api ben(server);
    Api cat(server);
    ann.token = server.signIn(u"ann"_s);
    ben.token = server.signIn(u"ben"_s);
    cat.token = server.signIn(u"cat"_s);
    Socket annWs;
    Socket benWs;
    Socket catWs;
    QVERIFY(annWs.open(server.webSocketUrl(ann.token)));
    QVERIFY(benWs.open(server.webSocketUrl(ben.token)));
    QVERIFY(catWs.open(server.webSocketUrl(cat.token)));

    // Created: the other members hear of it, the creator does not.
    const Reply created = ann.post(
        u"/chat/create"_s, {{"type", 2}, {"name", "Club"}, {"member_ids", {server.userId(u"ben"_s)}}});
    const QString chatId = text(created.data()["uuid"]);
    QVERIFY(benWs.waitFor("new_chat"));
    // This frame holds the conversation under "message" with its id as "id"; the later frames name
    // it by a top-level "chat_id".
    QCOMPARE(text(benWs.ofType("new_chat").first()["message"]["id"]), chatId);
    QCOMPARE(text(benWs.ofType("new_chat").first()["message"]["name"]), u"Club"_s);
    QCOMPARE(benWs.ofType("new_chat").first()["message"]["type"], 2);

    // Edited: every member hears of it.
    QCOMPARE(ann.put(u"/chat/"_s + chatId, {{"name", "Club"}, {"is_public", true}, {"join_approval", true}})
                 .code(),
             0);
    QVERIFY(benWs.waitFor("chat_update"));
    QVERIFY(annWs.waitFor("chat_update"));
    QCOMPARE(text(benWs.ofType("chat_update").first()["chat_id"]), chatId);

    // A join that needs approval reaches the admins; the requester waits.
    const Reply asked = cat.post(u"/chat/%1/join"_s.arg(chatId));
    QCOMPARE(asked.data()["requires_approval"], true);
    QVERIFY(annWs.waitFor("join_request"));
    const Json request = annWs.ofType("join_request").first();
    QCOMPARE(text(request["chat_id"]), chatId);
    QCOMPARE(text(request["nickname"]), u"cat"_s);
    QCOMPARE(request["chat_type"], 2);
    QCOMPARE(ann.get(u"/chat/"_s + chatId).data()["pending_join_count"], 1);

    const Reply pending = ann.get(u"/chat/%1/join-requests"_s.arg(chatId));
    QCOMPARE(pending.data()["list"].size(), size_t(1));
    QCOMPARE(text(pending.data()["list"][0]["user_id"]), server.userId(u"cat"_s));
    // The id is text here, unlike the numeric ids of contact requests; text() would turn a number
    // into an empty string.
    const QString requestId = text(pending.data()["list"][0]["id"]);
    // Ben is an ordinary member and may not decide. This comes before ann's approval, while the
    // request is still open.
    QCOMPARE(
        ben.post(u"/chat/%1/join-requests/%2/review"_s.arg(chatId, requestId), {{"approve", true}}).status,
        403);
    QCOMPARE(
        ann.post(u"/chat/%1/join-requests/%2/review"_s.arg(chatId, requestId), {{"approve", true}}).code(),
        0);
    QVERIFY(catWs.waitFor("join_approved"));
    QCOMPARE(text(catWs.ofType("join_approved").first()["chat_id"]), chatId);
    // Role 1: approval made cat an ordinary member.
    QCOMPARE(cat.get(u"/chat/"_s + chatId).data()["my_role"], 1);
    // By now later events have gone through, so a request frame meant for ben would have arrived.
    QVERIFY(benWs.ofType("join_request").isEmpty());

    // Left: the leaver is told, the others learn who left by numeric id.
    QCOMPARE(ben.post(u"/chat/%1/leave"_s.arg(chatId)).code(), 0);
    QVERIFY(benWs.waitFor("chat_left"));
    QVERIFY(annWs.waitFor("member_removed"));
    QVERIFY(catWs.waitFor("member_removed"));
    // The id is sent as text and compared with the backend's own id, not with the uuid that
    // userId() returns.
    QCOMPARE(text(annWs.ofType("member_removed").first()["user_id"]),
             server.backend().user(server.userId(u"ben"_s))->id);
    QVERIFY(benWs.ofType("member_removed").isEmpty());
}

// Plays out the ways a friend request can end: accepted, rejected after being repeated, and
// settled at once because both sides asked.
void TestBackend::friendRequestsBetweenUsers()
{
    TestServer server;
    Api ann(server), ben(server), cat(server);
    ann.token = server.signIn(u"ann"_s);
    ben.token = server.signIn(u"ben"_s);
    cat.token = server.signIn(u"cat"_s);
    // Kept as std::string so the ids can be put into request bodies and compared with Json values
    // directly.
    const std::string annId = server.userId(u"ann"_s).toStdString();
    const std::string benId = server.userId(u"ben"_s).toStdString();
    const std::string catId = server.userId(u"cat"_s).toStdString();
    Socket annWs, benWs, catWs;
    QVERIFY(annWs.open(server.webSocketUrl(ann.token)));
    QVERIFY(benWs.open(server.webSocketUrl(ben.token)));
    QVERIFY(catWs.open(server.webSocketUrl(cat.token)));

    // Ann asks Ben: he is told with his count, both list it, each from their side.
    const Reply asked = ann.post(u"/contact/add"_s, {{"user_id", benId}, {"message", "hi"}, {"remark", "B"}});
    QCOMPARE(asked.data()["status"], "requested");
    QVERIFY(benWs.waitFor("friend_request"));
    const Json request = benWs.ofType("friend_request").first();
    QCOMPARE(request["user_id"], annId);
    QCOMPARE(request["nickname"], "ann");
    QCOMPARE(request["unread"], 1);
    QCOMPARE(ben.get(u"/contact/requests/unread"_s).data()["unread"], 1);
    const Json benList = ben.get(u"/contact/requests"_s).data();
    QCOMPARE(benList["list"].size(), size_t(1));
    QCOMPARE(benList["list"][0]["direction"], "in");
    QCOMPARE(benList["list"][0]["user_id"], annId);
    QCOMPARE(benList["list"][0]["message"], "hi");
    // The remark is ann's own note about ben, so the receiver must not see it.
    QVERIFY(!benList["list"][0].contains("remark"));
    QCOMPARE(ann.get(u"/contact/requests"_s).data()["list"][0]["direction"], "out");
    // The list gives the id as a number, while the routes below need it as text in the path.
    const QString id = QString::number(benList["list"][0]["id"].get<qint64>());

    // Only the receiver decides; to anyone else the request does not exist.
    QCOMPARE(cat.post(u"/contact/requests/%1/accept"_s.arg(id)).status, 404);
    QCOMPARE(ann.post(u"/contact/requests/%1/accept"_s.arg(id)).status, 404);
    // Marking requests as read clears the count but decides nothing, so the accept below still
    // works.
    QCOMPARE(ben.post(u"/contact/requests/read"_s).code(), 0);
    QCOMPARE(ben.get(u"/contact/requests/unread"_s).data()["unread"], 0);
    QCOMPARE(ben.post(u"/contact/requests/%1/accept"_s.arg(id)).code(), 0);
    QVERIFY(annWs.waitFor("friend_accepted"));
    QCOMPARE(annWs.ofType("friend_accepted").first()["nickname"], "ben");
    QVERIFY(benWs.waitFor("contacts_changed"));
    QVERIFY(server.backend().contacts().areFriends(server.userId(u"ann"_s), server.userId(u"ben"_s)));
    QCOMPARE(ben.post(u"/contact/requests/%1/reject"_s.arg(id)).status, 409);
    // Adding someone who is already a friend answers "added" and not "requested".
    QCOMPARE(ann.post(u"/contact/add"_s, {{"user_id", benId}}).data()["status"], "added");

    // Cat asks Ben twice: one request, back on top. Ben rejects it and Cat is told.
    cat.post(u"/contact/add"_s, {{"user_id", benId}, {"message", "one"}});
    cat.post(u"/contact/add"_s, {{"user_id", benId}, {"message", "two"}});
    const Json twice = ben.get(u"/contact/requests"_s).data();
    // Ann's accepted request stays in the list, and cat's two calls make one entry, so there are
    // two in all. The newer message replaced "one".
    QCOMPARE(twice["list"].size(), size_t(2));
    QCOMPARE(twice["list"][0]["message"], "two");
    QCOMPARE(twice["unread"], 1);
    const QString catRequest = QString::number(twice["list"][0]["id"].get<qint64>());
    QCOMPARE(ben.post(u"/contact/requests/%1/reject"_s.arg(catRequest)).code(), 0);
    QVERIFY(catWs.waitFor("friend_rejected"));
    // The frame names the person who rejected, ben, and not cat who had asked.
    QCOMPARE(catWs.ofType("friend_rejected").first()["user_id"], benId);

    // Asking someone who asked you first makes you friends at once.
    cat.post(u"/contact/add"_s, {{"user_id", annId}});
    QCOMPARE(ann.post(u"/contact/add"_s, {{"user_id", catId}}).data()["status"], "added");
    // Cat's first frame of this type, since ben rejected her request, so the wait cannot be
    // satisfied by an older one.
    QVERIFY(catWs.waitFor("friend_accepted"));
    QVERIFY(server.backend().contacts().areFriends(server.userId(u"ann"_s), server.userId(u"cat"_s)));

    // Adding oneself is a bad request, as is leaving the user out; a user id that is well placed
    // but unknown gives 404.
    QCOMPARE(ann.post(u"/contact/add"_s, {{"user_id", annId}}).status, 400);
    QCOMPARE(ann.post(u"/contact/add"_s, {{"user_id", "nobody"}}).status, 404);
    QCOMPARE(ann.post(u"/contact/add"_s, Json::object()).status, 400);
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it for
// its meta-object code to be compiled in.
NIMBREL_TEST_MAIN(TestBackend)
#include "tst_backend.moc"
#include <core/utils/json.h>
