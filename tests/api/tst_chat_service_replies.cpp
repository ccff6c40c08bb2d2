/*
 * Checks how ChatService turns raw server replies into typed results, including broken and failing
 * ones. The test server answers any request with one canned reply, so what matters is the body and
 * status, not the request. Table rows name a call, a reply and the expected outcome; a dispatcher
 * makes the call by name and boils the typed result down to a code, a message and a number. That
 * lets calls with different result types share one comparison in expectReply(). Two further tests
 * look at the contents of records and at the log line for an unreadable reply, and the calls with
 * an untyped payload have a table of their own.
 */
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/services/api/chat_service.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::ApiResponse;
using nimbrel::ChatService;
using nimbrel::Json;
using nimbrel::server::ServerReply;
using namespace nimbrel::wire;
using nimbrel::ChatType;

namespace {

const QString kUnknownError = u"sv_unknown_error_occurred"_s;

// What a test compares of a reply: its code, its message and a short form of its payload.
struct Seen {
    // The code the caller sees: 0 for success, the server's own code for a failure, or -1 when the
    // reply could not be read.
    qint64 code = 0;
    // A reply without a message is expected to give an empty text here, not a missing one.
    std::optional<QString> message;
    std::optional<qint64> size; // list length, or the value of a flag or count; none without payload
};

// Keeps "no list" apart from "empty list": a reply without data gives no size, one with an empty
// list gives size 0. The rows for getJoinRequests depend on this difference.
template <typename T> Seen seenList(const ApiResponse<QList<T>> &reply)
{
    return {reply.code, reply.message, reply.data ? std::optional<qint64>(reply.data->size()) : std::nullopt};
}

// Maps the name in a row to a real call with fixed arguments; their values don't matter, as the
// canned reply fits any request. The name is taken by value so that the coroutine keeps its own
// copy while suspended. The service is a reference and must outlive the task, which holds because
// expectReply() waits for it.
QCoro::Task<Seen> callList(ChatService &s, QString call)
{
    if (call == u"getChatList") {
        auto getChatListTask = s.getChatList(30);
        co_return seenList(co_await getChatListTask);
    }
    if (call == u"getMembers") {
        auto getMembersTask = s.getMembers(u"c1"_s);
        co_return seenList(co_await getMembersTask);
    }
    if (call == u"getMessages") {
        auto getMessagesTask = s.getMessages(u"c1"_s);
        co_return seenList(co_await getMessagesTask);
    }
    if (call == u"getPinnedMessages") {
        auto getPinnedMessagesTask = s.getPinnedMessages(u"c1"_s);
        co_return seenList(co_await getPinnedMessagesTask);
    }
    if (call == u"syncMessages") {
        auto syncMessagesTask = s.syncMessages(u"c1"_s, 0);
        co_return seenList(co_await syncMessagesTask);
    }
    if (call == u"getJoinRequests") {
        auto getJoinRequestsTask = s.getJoinRequests(u"c1"_s);
        co_return seenList(co_await getJoinRequestsTask);
    }
    // A mistyped name in a row ends the program here, so it can't pass as a result. A new list
    // call needs a branch above as well as rows.
    qFatal("unknown call");
}

// Same scheme as callList(), for calls whose payload is a single flag or count.
QCoro::Task<Seen> callValue(ChatService &s, QString call)
{
    if (call == u"togglePin") {
        auto togglePinTask = s.togglePin(u"c1"_s);
        const ApiResponse<bool> r = co_await togglePinTask;
        // The flag becomes a number: true gives 1, false gives 0, and no data gives no payload.
        // Without that split a missing flag would look like false.
        co_return Seen{r.code, r.message, r.data ? std::optional<qint64>(*r.data) : std::nullopt};
    }
    if (call == u"toggleMuteChat") {
        auto toggleMuteChatTask = s.toggleMuteChat(u"c1"_s);
        const ApiResponse<bool> r = co_await toggleMuteChatTask;
        co_return Seen{r.code, r.message, r.data ? std::optional<qint64>(*r.data) : std::nullopt};
    }
    if (call == u"toggleUnread") {
        auto toggleUnreadTask = s.toggleUnread(u"c1"_s);
        const ApiResponse<qint64> r = co_await toggleUnreadTask;
        // The count already is an optional number, so it passes through as it is.
        co_return Seen{r.code, r.message, r.data};
    }
    qFatal("unknown call");
}

// Reduces a record of whatever type to "there" (1) or "not there" (none). The contents are not
// compared here; readsTheRecords() does that for some of the types. The task is moved in, so this
// coroutine owns it until the reply has come.
template <typename T> QCoro::Task<Seen> seenRecord(QCoro::Task<ApiResponse<T>> task)
{
    const ApiResponse<T> r = co_await std::move(task);
    co_return Seen{r.code, r.message, r.data ? std::optional<qint64>(1) : std::nullopt};
}

// Same scheme as callList(), for calls that return one record. Each call has its own result type,
// and seenRecord() brings them to the common form.
QCoro::Task<Seen> callRecord(ChatService &s, QString call)
{
    if (call == u"getChat") {
        auto seenRecordTask = seenRecord(s.getChat(u"c1"_s));
        co_return co_await seenRecordTask;
    }
    if (call == u"createChat") {
        auto seenRecordTask2 = seenRecord(s.createChat(ChatType::Group, {.name = u"T"_s}));
        co_return co_await seenRecordTask2;
    }
    if (call == u"updateChat") {
        auto seenRecordTask3 = seenRecord(s.updateChat(u"c1"_s, {.name = u"T"_s}));
        co_return co_await seenRecordTask3;
    }
    if (call == u"getMuteStatus") {
        auto seenRecordTask4 = seenRecord(s.getMuteStatus(u"c1"_s, u"u1"_s));
        co_return co_await seenRecordTask4;
    }
    if (call == u"sendMessage") {
        auto seenRecordTask5 =
            seenRecord(s.sendMessage(u"c1"_s, u"e1"_s, {.text = u"hi"_s}, WireMessageType::kText));
        co_return co_await seenRecordTask5;
    }
    if (call == u"forwardMessage") {
        auto seenRecordTask6 = seenRecord(s.forwardMessage(u"c1"_s, u"m1"_s, u"c2"_s));
        co_return co_await seenRecordTask6;
    }
    if (call == u"pinMessage") {
        auto seenRecordTask7 = seenRecord(s.pinMessage(u"c1"_s, u"m1"_s));
        co_return co_await seenRecordTask7;
    }
    if (call == u"getMembersPage") {
        auto seenRecordTask8 = seenRecord(s.getMembersPage(u"c1"_s, {}, 1));
        co_return co_await seenRecordTask8;
    }
    if (call == u"searchMessages") {
        auto seenRecordTask9 = seenRecord(s.searchMessages(u"c1"_s, u"x"_s));
        co_return co_await seenRecordTask9;
    }
    if (call == u"getChatMediaCounts") {
        auto seenRecordTask10 = seenRecord(s.getChatMediaCounts(u"c1"_s));
        co_return co_await seenRecordTask10;
    }
    if (call == u"getChatMedia") {
        auto seenRecordTask11 = seenRecord(s.getChatMedia(u"c1"_s, ChatMediaKind::kMedia, 1));
        co_return co_await seenRecordTask11;
    }
    qFatal("unknown call");
}

} // namespace

class TestChatServiceReplies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs a function named with _data first and then the matching test once per row.
    // init() and cleanup() run around every row, so no canned reply is left over from the row
    // before.
    void listCalls_data();
    void listCalls();
    void valueCalls_data();
    void valueCalls();
    void recordCalls_data();
    void recordCalls();
    void readsTheRecords();
    void rawCalls_data();
    void rawCalls();
    void unreadableReplyLogsOneLineNamingTheCall();

private:
    using Caller = QCoro::Task<Seen> (*)(ChatService &, QString);

    void reply(int status, const QByteArray &body);
    // Runs the row's call against the row's reply and compares what the caller gets.
    void expectReply(Caller caller);

    // Same order as in init(): destruction runs backwards, so the service goes before the client
    // it was built on.
    std::unique_ptr<nimbrel::test::TestServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ChatService> m_service;
};

// Runs once before the tests. The rows compare the unknown-error message with its English text, so
// the language must be fixed and not depend on the machine.
void TestChatServiceReplies::initTestCase()
{
    nimbrel::AppLocalizations::setCurrent(nimbrel::AppLanguage::en);
}

// No user is signed in and no token is set, because the canned replies do not depend on who asks.
void TestChatServiceReplies::init()
{
    m_server = std::make_unique<nimbrel::test::TestServer>();
    m_api = std::make_unique<ApiClient>();
    m_service = std::make_unique<ChatService>(*m_api);
}

void TestChatServiceReplies::cleanup()
{
    // The service was built on *m_api, so it is dropped before the client.
    m_service.reset();
    m_api.reset();
    m_server.reset();
}

// The wildcards match any method and path, so this one reply answers whatever call comes next. A
// test may call it repeatedly, as readsTheRecords() does, and the latest reply counts.
void TestChatServiceReplies::reply(int status, const QByteArray &body)
{
    (*m_server)->override("*", u"/*"_s, ServerReply::raw(status, body, "application/json"));
}

// Rows: the call, the HTTP status and body of the reply, then what the caller gets.
#define REPLY_COLUMNS()                                                                                      \
    QTest::addColumn<QString>("call");                                                                       \
    QTest::addColumn<int>("status");                                                                         \
    QTest::addColumn<QByteArray>("body");                                                                    \
    QTest::addColumn<qint64>("code");                                                                        \
    QTest::addColumn<std::optional<QString>>("message");                                                     \
    QTest::addColumn<std::optional<qint64>>("payload")

namespace {
using Msg = std::optional<QString>;
using Payload = std::optional<qint64>;
// The message expected together with code -1 when a reply can't be read. It is the English text,
// which is why initTestCase() sets the language.
const Msg kUnknown(u"An unknown error occurred"_s);

// A row whose reply has HTTP status 200.
void successRow(const QString &call, const char *what, const QByteArray &body, qint64 code,
                const Msg &message, const Payload &payload)
{
    // The order of the values must follow the columns of REPLY_COLUMNS(): call, status, body,
    // code, message, payload. The call goes into the row name too, so a failure shows which call
    // it was.
    QTest::addRow("%s: %s", qPrintable(call), what) << call << 200 << body << code << message << payload;
}
} // namespace

// Groups the list calls by the shape they accept: a list inside an object, a bare list, or either.
// Within a group the same replies are tried on each call, so a difference between calls shows up
// in the expected payload.
void TestChatServiceReplies::listCalls_data()
{
    REPLY_COLUMNS();

    // One numeric and one text id, with nothing else set. That both entries count in the results
    // shows that an element may leave out its other fields.
    const QByteArray two = R"([{"id":1},{"id":"2"}])";
    const auto row = [](const QString &call, const char *what, int status, const QByteArray &body,
                        qint64 code, const Msg &message, const Payload &payload) {
        QTest::addRow("%s: %s", qPrintable(call), what)
            << call << status << body << code << message << payload;
    };

    // Lists under "list" in an object.
    for (const QString &call : {u"getChatList"_s, u"getJoinRequests"_s}) {
        // Where no list can be delivered, getChatList still gives an empty list (0) while
        // getJoinRequests gives no payload. The rows below that use "missing" therefore expect
        // different things of the two calls.
        const bool emptyWhenMissing = call == u"getChatList";
        const Payload missing = emptyWhenMissing ? Payload(0) : Payload();
        row(call, "list", 200, R"({"code":0,"message":"ok","data":{"list":)" + two + R"(,"total":2}})", 0,
            Msg(u"ok"_s), Payload(2));
        // An object that merely lacks "list" is not an error: both calls give code 0 and an empty
        // list.
        row(call, "object without list", 200, R"({"code":0,"data":{"total":0}})", 0, Msg(u""_s), Payload(0));
        row(call, "without data", 200, R"({"code":0,"message":"ok"})", 0, Msg(u"ok"_s), missing);
        // The body holds two readable entries, yet the caller must not get 2: with a failure code
        // the list is ignored.
        row(call, "business failure", 200, R"({"code":500,"message":"boom","data":{"list":)" + two + "}}",
            500, Msg(u"boom"_s), missing);
        row(call, "failing status", 503, R"({"code":503,"message":"down"})", 503, Msg(u"down"_s), missing);
        // For these calls a list directly under "data" is the wrong shape and gives -1, although
        // the server's code was 0.
        row(call, "bare list is unreadable", 200, R"({"code":0,"data":)" + two + "}", -1, kUnknown, missing);
        row(call, "element not an object", 200, R"({"code":0,"data":{"list":[{"id":1},"x"]}})", -1, kUnknown,
            missing);
        row(call, "list not a list", 200, R"({"code":0,"data":{"list":{"id":1}}})", -1, kUnknown, missing);
    }
    // Bare lists.
    for (const QString &call : {u"getMembers"_s, u"getMessages"_s, u"getPinnedMessages"_s}) {
        // The opposite of the group above: here the bare list is right and the object around it is
        // unreadable. A missing list comes out as empty for these three calls, so their payload is
        // 0 even on failure.
        row(call, "bare list", 200, R"({"code":0,"message":"ok","data":)" + two + "}", 0, Msg(u"ok"_s),
            Payload(2));
        row(call, "without data", 200, R"({"code":0})", 0, Msg(u""_s), Payload(0));
        row(call, "business failure", 200, R"({"code":403,"message":"no","data":)" + two + "}", 403,
            Msg(u"no"_s), Payload(0));
        row(call, "object is unreadable", 200, R"({"code":0,"data":{"list":)" + two + "}}", -1, kUnknown,
            Payload(0));
        row(call, "element not an object", 200, R"({"code":0,"data":[{"id":1},7]})", -1, kUnknown,
            Payload(0));
    }
    // The first message is fine and the second has a number where text is needed. The result is 0
    // messages, not 1, so a page is never shown with a silent gap.
    row(u"getMessages"_s, "one unreadable message fails the page", 200,
        R"({"code":0,"data":[{"msg_id":"m1"},{"msg_id":2}]})", -1, kUnknown, Payload(0));
    row(u"getMembers"_s, "one unreadable member fails the list", 200,
        R"({"code":0,"data":[{"user_id":"u1"},{"role":"admin"}]})", -1, kUnknown, Payload(0));
    // Either shape.
    const QString sync = u"syncMessages"_s;
    row(sync, "bare list", 200, R"({"code":0,"data":)" + two + "}", 0, Msg(u""_s), Payload(2));
    row(sync, "object with messages", 200, R"({"code":0,"data":{"messages":)" + two + "}}", 0, Msg(u""_s),
        Payload(2));
    // A missing "messages" counts as an empty list, whereas one of the wrong type, as in the last
    // row, makes the reply unreadable.
    row(sync, "object without messages", 200, R"({"code":0,"data":{"has_more":false}})", 0, Msg(u""_s),
        Payload(0));
    row(sync, "without data", 200, R"({"code":0})", 0, Msg(u""_s), Payload(0));
    row(sync, "text is unreadable", 200, R"({"code":0,"data":"none"})", -1, kUnknown, Payload(0));
    row(sync, "messages not a list", 200, R"({"code":0,"data":{"messages":{}}})", -1, kUnknown, Payload(0));
}

void TestChatServiceReplies::expectReply(Caller caller)
{
    // QFETCH looks a column up by name, and the type must match the one given to addColumn
    // exactly, so a change in REPLY_COLUMNS() has to be repeated here.
    QFETCH(QString, call);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, code);
    QFETCH(std::optional<QString>, message);
    QFETCH(std::optional<qint64>, payload);

    // The reply must be in place before the call goes out, or the server would answer in its usual
    // way.
    reply(status, body);
    const Seen seen = QCoro::waitFor(caller(*m_service, call));
    QCOMPARE(seen.code, code);
    QCOMPARE(seen.message, message);
    QCOMPARE(seen.size, payload);
}

void TestChatServiceReplies::listCalls()
{
    expectReply(callList);
}

void TestChatServiceReplies::valueCalls_data()
{
    REPLY_COLUMNS();

    const auto row = successRow;
    // Pairs each toggle with the field its flag arrives in. The rows splice that name into the
    // body, so togglePin gets {"is_pinned":true} as its data.
    const std::pair<QString, QByteArray> flags[] = {{u"togglePin"_s, "is_pinned"},
                                                    {u"toggleMuteChat"_s, "is_muted"}};
    for (const auto &[call, key] : flags) {
        row(call, "true", R"({"code":0,"message":"ok","data":{")" + key + R"(":true}})", 0, Msg(u"ok"_s),
            Payload(1));
        // A mute reply without the flag leaves the new state to the caller (it flips its own).
        const bool leftOut = call == u"toggleMuteChat"_s;
        row(call, leftOut ? "empty object has no flag" : "empty object is false", R"({"code":0,"data":{}})",
            0, Msg(u""_s), leftOut ? Payload() : Payload(0));
        // Without "data" there is no payload for either toggle. That is not the same as an empty
        // object, which togglePin reads as false (0).
        row(call, "without data", R"({"code":0})", 0, Msg(u""_s), Payload());
        // The flag is readable, but the failure code wins and the caller gets no new state.
        row(call, "business failure", R"({"code":404,"message":"gone","data":{")" + key + R"(":true}})", 404,
            Msg(u"gone"_s), Payload());
        // Flags are read strictly: a text such as "yes" is not turned into true but makes the
        // reply unreadable.
        row(call, "text flag is unreadable", R"({"code":0,"data":{")" + key + R"(":"yes"}})", -1, kUnknown,
            Payload());
        row(call, "bare value is unreadable", R"({"code":0,"data":true})", -1, kUnknown, Payload());
    }
    const QString unread = u"toggleUnread"_s;
    row(unread, "count", R"({"code":0,"data":{"unread_count":3}})", 0, Msg(u""_s), Payload(3));
    row(unread, "empty object is 0", R"({"code":0,"data":{}})", 0, Msg(u""_s), Payload(0));
    row(unread, "without data", R"({"code":0})", 0, Msg(u""_s), Payload());
    // 1.0 is a whole number in value but written as a decimal, and the count accepts integers
    // only.
    row(unread, "decimal is unreadable", R"({"code":0,"data":{"unread_count":1.0}})", -1, kUnknown,
        Payload());
}

void TestChatServiceReplies::valueCalls()
{
    expectReply(callValue);
}

// Tries four standard replies on each call in the table, then adds rows for calls that depart from
// the pattern.
void TestChatServiceReplies::recordCalls_data()
{
    REPLY_COLUMNS();

    const auto row = successRow;
    // A readable record, and one whose field has the wrong type.
    const std::pair<QString, std::pair<QByteArray, QByteArray>> records[] = {
        {u"getChat"_s, {R"({"uuid":"c1","type":2})", R"({"type":9})"}},
        {u"createChat"_s, {R"({"uuid":"c1","type":2})", R"({"uuid":1})"}},
        {u"updateChat"_s, {R"({"uuid":"c1"})", R"({"can_message":"no"})"}},
        {u"getMuteStatus"_s, {R"({"is_muted":true})", R"({"is_muted":1})"}},
        {u"sendMessage"_s, {R"({"msg_id":"m1","seq":5})", R"({"seq":"5"})"}},
        {u"forwardMessage"_s, {R"({"msg_id":"m2"})", R"({"content":"x"})"}},
        {u"pinMessage"_s, {R"({"msg_id":"m1"})", R"({"created_at":"later"})"}},
        {u"getMembersPage"_s, {R"({"list":[],"total":0})", R"({"list":[1]})"}},
        {u"searchMessages"_s, {R"({"list":[{"id":1}],"total":1})", R"({"list":[{"content":[]}]})"}},
        {u"getChatMediaCounts"_s, {R"({"media":1})", R"({"file":"2"})"}},
        {u"getChatMedia"_s, {R"({"list":[],"total":0})", R"({"total":true})"}},
    };
    // The first body of a pair must give payload 1, the second code -1 and no payload. For
    // sendMessage, "seq":5 is readable while "seq":"5" is not, so numbers in quotes are refused
    // there.
    for (const auto &[call, data] : records) {
        row(call, "readable", R"({"code":0,"message":"ok","data":)" + data.first + "}", 0, Msg(u"ok"_s),
            Payload(1));
        row(call, "unreadable", R"({"code":0,"data":)" + data.second + "}", -1, kUnknown, Payload());
        row(call, "without data", R"({"code":0})", 0, Msg(u""_s), Payload());
        // The code comes from the body and goes to the caller as it is, even when it lies far
        // outside the range of HTTP statuses, as 40301 does.
        row(call, "business failure without data", R"({"code":40301,"message":"verify"})", 40301,
            Msg(u"verify"_s), Payload());
    }
    // The REST client reads "data" whatever the code for the calls that hand it the record's reader.
    row(u"getChat"_s, "business failure with data", R"({"code":1001,"message":"m","data":{"uuid":"c1"}})",
        1001, Msg(u"m"_s), Payload(1));
    // Contrast with getChat in the row above: the same code 1001 with readable data gives a
    // payload there and none here.
    row(u"getChatMedia"_s, "business failure with data", R"({"code":1001,"message":"m","data":{"list":[]}})",
        1001, Msg(u"m"_s), Payload());
    // A list in place of the page object gives no payload but keeps code 0 and the message, unlike
    // the -1 that the list calls report for a wrong shape.
    row(u"getMembersPage"_s, "list is no page", R"({"code":0,"message":"ok","data":[]})", 0, Msg(u"ok"_s),
        Payload());
    // The 500 is the code inside the body; successRow() sends it with HTTP status 200.
    row(u"getMembersPage"_s, "failing status", R"({"code":500,"message":"down"})", 500, Msg(u"down"_s),
        Payload());
}

void TestChatServiceReplies::recordCalls()
{
    expectReply(callRecord);
}

// Looks inside the records, which the tables above reduce to a number. Each step sets a new reply
// just before its call.
void TestChatServiceReplies::readsTheRecords()
{
    // Covers two conversions: the numeric chat id 900 becomes the text "900", and a last sender id
    // of 0 is read as no sender.
    reply(200, R"({"code":0,"data":{"list":[{"chat_id":900,"unread_count":4,"last_msg_sender_id":0}]}})");
    const ApiResponse<QList<UserChat>> rows = QCoro::waitFor(m_service->getChatList(30));
    QCOMPARE(rows.data->size(), 1);
    QCOMPARE(rows.data->first().chatId, u"900"_s);
    QCOMPARE(rows.data->first().unreadCount, 4);
    QCOMPARE(rows.data->first().lastMsgSenderId, std::optional<QString>());

    // The reply has no "total", so the length of the list stands in for it: two members give 2.
    reply(200, R"({"code":0,"data":{"list":[{"user_id":"a"},{"user_id":"b"}],"has_more":true}})");
    const ApiResponse<MemberPage> page = QCoro::waitFor(m_service->getMembersPage(u"c1"_s, {}, 1));
    QCOMPARE(page.data->total, 2);
    QVERIFY(page.data->hasMore);
    QCOMPARE(page.data->list[1].userId, u"b"_s);

    reply(200, R"({"code":0,"data":{"msg_id":"m1","seq":12,"client_msg_id":"e1","content":{"text":"hi"}}})");
    const ApiResponse<Message> sent =
        QCoro::waitFor(m_service->sendMessage(u"c1"_s, u"e1"_s, {.text = u"hi"_s}, WireMessageType::kText));
    QCOMPARE(sent.data->seq, 12);
    QCOMPARE(sent.data->content.text, std::optional<QString>(u"hi"_s));

    // Counts that the reply leaves out, here file and link, are read as 0.
    reply(200, R"({"code":0,"data":{"media":4,"voice":1}})");
    const ApiResponse<ChatMediaCounts> counts = QCoro::waitFor(m_service->getChatMediaCounts(u"c1"_s));
    QCOMPARE(*counts.data, (ChatMediaCounts{.media = 4, .file = 0, .link = 0, .voice = 1}));
}

// These calls hand "data" on as plain JSON without reading it into a record, so any shape is
// accepted and must arrive unchanged.
void TestChatServiceReplies::rawCalls_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<QByteArray>("data"); // "" for none

    const QString calls[] = {u"joinChat"_s,           u"leaveChat"_s,     u"hideChat"_s,
                             u"reviewJoinRequest"_s,  u"markAsRead"_s,    u"editMessage"_s,
                             u"deleteMessageForMe"_s, u"revokeMessage"_s, u"addReaction"_s,
                             u"removeReaction"_s,     u"unpinMessage"_s,  u"unpinAllMessages"_s};
    for (const QString &call : calls) {
        // The body is chosen to reveal a careless round trip: 2.0 must not become 2, "b" must stay
        // ahead of "a", and the null must not be dropped.
        QTest::addRow("%s: data untouched", qPrintable(call))
            << call << QByteArray(R"({"code":0,"message":"ok","data":{"b":[1,2.0,"x"],"a":null}})")
            << qint64(0) << Msg(u"ok"_s) << QByteArray(R"({"b":[1,2.0,"x"],"a":null})");
        QTest::addRow("%s: bare list untouched", qPrintable(call))
            << call << QByteArray(R"({"code":0,"data":[true]})") << qint64(0) << Msg(u""_s)
            << QByteArray("[true]");
        QTest::addRow("%s: without data", qPrintable(call))
            << call << QByteArray(R"({"code":0})") << qint64(0) << Msg(u""_s) << QByteArray();
        QTest::addRow("%s: business failure", qPrintable(call))
            << call << QByteArray(R"({"code":40302,"message":"add friend first"})") << qint64(40302)
            << Msg(u"add friend first"_s) << QByteArray();
    }
}

void TestChatServiceReplies::rawCalls()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, body);
    QFETCH(qint64, code);
    QFETCH(std::optional<QString>, message);
    QFETCH(QByteArray, data);

    reply(200, body);
    ChatService &s = *m_service;
    // Building the table sends nothing. A call starts when its lambda is invoked, and just the one
    // named in the row is. The lambdas capture s by reference, which is fine as they are used
    // within this function.
    const QHash<QString, std::function<QCoro::Task<ApiResponse<Json>>()>> calls{
        {u"joinChat"_s, [&] { return s.joinChat(u"c1"_s); }},
        {u"leaveChat"_s, [&] { return s.leaveChat(u"c1"_s); }},
        {u"hideChat"_s, [&] { return s.hideChat(u"c1"_s); }},
        {u"reviewJoinRequest"_s, [&] { return s.reviewJoinRequest(u"c1"_s, u"r1"_s, false); }},
        {u"markAsRead"_s, [&] { return s.markAsRead(u"c1"_s, 3); }},
        {u"editMessage"_s, [&] { return s.editMessage(u"c1"_s, u"m1"_s, u"new"_s); }},
        {u"deleteMessageForMe"_s, [&] { return s.deleteMessageForMe(u"c1"_s, u"m1"_s); }},
        {u"revokeMessage"_s, [&] { return s.revokeMessage(u"c1"_s, u"m1"_s); }},
        {u"addReaction"_s, [&] { return s.addReaction(u"c1"_s, u"m1"_s, u"👍"_s); }},
        {u"removeReaction"_s, [&] { return s.removeReaction(u"c1"_s, u"m1"_s, u"👍"_s); }},
        {u"unpinMessage"_s, [&] { return s.unpinMessage(u"c1"_s, u"m1"_s); }},
        {u"unpinAllMessages"_s, [&] { return s.unpinAllMessages(u"c1"_s); }},
    };
    // value() gives an empty function for an unknown name, and invoking that throws, so each name
    // in rawCalls_data() needs an entry in the table.
    const ApiResponse<Json> r = QCoro::waitFor(calls.value(call)());
    QCOMPARE(r.code, code);
    QCOMPARE(r.message, message);
    // Written back to bytes so that number format and key order are compared too. No data gives an
    // empty array, matching the rows without data.
    QCOMPARE(r.data ? nimbrel::dumpJson(*r.data) : QByteArray(), data);
}

void TestChatServiceReplies::unreadableReplyLogsOneLineNamingTheCall()
{
    QStringList lines;
    // Collects the log lines while it is in scope. It is declared after the list it writes to, so
    // it is gone before the list is destroyed.
    nimbrel::ScopedLogSink sink([&lines](const QString &line) { lines << line; });

    // The same kind of broken page as in listCalls_data(): one good message and one whose msg_id
    // is a number.
    reply(200, R"({"code":0,"data":[{"msg_id":"m1"},{"msg_id":2}]})");
    const ApiResponse<QList<Message>> reply = QCoro::waitFor(m_service->getMessages(u"c1"_s));
    QCOMPARE(reply.code, -1);

    // Other log lines are allowed; exactly one may mention the call, so a bad reply does not flood
    // the log.
    const QStringList about = lines.filter(u"getMessages"_s);
    QCOMPARE(about.size(), 1);
    QVERIFY2(about.first().startsWith(u"[API] "_s), qPrintable(about.first()));
    // The line must also name the field that could not be read, so the cause can be found from the
    // log alone.
    QVERIFY2(about.first().contains(u"msg_id"_s), qPrintable(about.first()));
}

// As the Q_OBJECT class is defined in a .cpp, its moc output is included below it.
NIMBREL_TEST_MAIN(TestChatServiceReplies)
#include "tst_chat_service_replies.moc"
