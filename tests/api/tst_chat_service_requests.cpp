/*
 * Drives ChatService through a real ApiClient against a local test server and checks what goes
 * over the wire. Two static tables hold the cases. One pairs a service call with the request it
 * must produce, the other lists calls whose path id is empty and which must fail without any
 * request. The _data slots turn table positions into Qt Test rows, and the matching slot looks the
 * case up again by index and waits for the coroutine. It then reads the server's request log, so
 * the server, client and service are rebuilt for each row to keep that log to one call.
 */
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/services/api/chat_service.h>
#include <core/utils/json.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::ChatService;
using nimbrel::Json;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;
using namespace nimbrel::wire;
using nimbrel::ChatType;

namespace {

// One call and the request it must send: method, path as sent (percent-encoded), query in order and body with
// its key order ("" for none).
struct CallCase {
    // Doubles as the Qt Test data tag, so a failure report names the case and one row can be run
    // on its own.
    const char *name;
    // Starts the call on the service it is given; the result type is already erased, so calls with
    // different replies fit in one list.
    std::function<QCoro::Task<>(ChatService &)> call;
    QByteArray method;
    // Kept encoded because decoding would hide the difference between a slash inside an id (%2F)
    // and a real segment separator.
    QString rawPath;
    // Rows that pass {} expect no query at all; a null and an empty QString compare equal here.
    QString query;
    QByteArray body;
};

// Turns a task with any result type into a plain Task<>, which lets CallCase::call have a single
// signature. The reply is dropped, so these rows check only the request. The task is taken by
// value so that the coroutine frame owns it across suspension; a reference to the caller's
// temporary would dangle.
template <typename T> QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Wraps a ChatService call in a lambda, so nothing is sent while the table is built and the
// arguments are created only when the row runs. Commas in the expression are harmless as long as
// they sit inside the call's own parentheses, which also covers the braced option lists.
#define CALL(expr) [](ChatService &s) { return discard(s.expr); }

// Both the _data slot and the test slot read this list, so an index stored in a row refers to the
// same case later.
const QList<CallCase> &callCases()
{
    // Paired rows show which keys may be left out. An empty keyword drops out of the query, while
    // "an n" becomes keyword=an%20n. An empty client id removes client_msg_id, yet an empty
    // description and an empty sender_id in a reply are still sent, as are false flags. Values the
    // call does not pass, such as page_size=50 for getMembersPage, limit=30 for getMessages and
    // limit=20 for getChatMedia, pin the service's defaults, so changing a default means changing
    // these rows.
    static const QList<CallCase> cases{
        // conversations
        {"getChatList", CALL(getChatList(60)), "GET", u"/api/v1/chat/list"_s, u"page=1&page_size=60"_s, ""},
        {"getChat", CALL(getChat(u"c1"_s)), "GET", u"/api/v1/chat/c1"_s, {}, ""},
        {"createChat private",
         CALL(createChat(ChatType::Private, {.memberIds = QStringList{u"u-2"_s}})),
         "POST",
         u"/api/v1/chat/create"_s,
         {},
         R"({"type":1,"member_ids":["u-2"],"is_public":false})"},
        {"createChat group",
         CALL(createChat(ChatType::Group, {.name = u"Team"_s,
                                           .memberIds = QStringList{u"u-2"_s, u"u-3"_s},
                                           .isPublic = true,
                                           .avatar = u"/uploads/t.png"_s})),
         "POST",
         u"/api/v1/chat/create"_s,
         {},
         R"({"type":2,"name":"Team","member_ids":["u-2","u-3"],"is_public":true,"avatar":"/uploads/t.png"})"},
        {"createChat channel",
         CALL(createChat(ChatType::Channel, {.name = u"News"_s, .description = u"daily"_s})),
         "POST",
         u"/api/v1/chat/create"_s,
         {},
         R"({"type":3,"name":"News","description":"daily","is_public":false})"},
        {"updateChat without optional keys",
         CALL(updateChat(u"c1"_s, {.name = u"Team"_s, .description = u""_s, .canAddMembers = true})),
         "PUT",
         u"/api/v1/chat/c1"_s,
         {},
         R"({"name":"Team","description":"","is_public":false,"join_approval":false,"can_send_message":true,)"
         R"("can_send_media":true,"can_send_links":true,"can_add_members":true,"can_pin_messages":false})"},
        {"updateChat with every key",
         CALL(updateChat(u"c1"_s, {.name = u"T"_s,
                                   .description = u"d"_s,
                                   .avatar = u"a.png"_s,
                                   .username = u"team"_s,
                                   .isPublic = true,
                                   .joinApproval = true,
                                   .canSendMessage = false,
                                   .canSendMedia = false,
                                   .canSendLinks = false,
                                   .canAddMembers = true,
                                   .canPinMessages = true,
                                   .allowViewProfile = false})),
         "PUT",
         u"/api/v1/chat/c1"_s,
         {},
         R"({"name":"T","description":"d","avatar":"a.png","username":"team","is_public":true,"join_approval":true,)"
         R"("can_send_message":false,"can_send_media":false,"can_send_links":false,"can_add_members":true,)"
         R"("can_pin_messages":true,"allow_view_profile":false})"},
        {"joinChat", CALL(joinChat(u"c1"_s)), "POST", u"/api/v1/chat/c1/join"_s, {}, ""},
        {"leaveChat", CALL(leaveChat(u"c1"_s)), "POST", u"/api/v1/chat/c1/leave"_s, {}, ""},
        {"hideChat", CALL(hideChat(u"c1"_s)), "POST", u"/api/v1/chat/c1/hide"_s, {}, ""},
        {"togglePin", CALL(togglePin(u"c1"_s)), "POST", u"/api/v1/chat/c1/pin"_s, {}, ""},
        {"toggleMuteChat", CALL(toggleMuteChat(u"c1"_s)), "POST", u"/api/v1/chat/c1/mute-chat"_s, {}, ""},
        {"toggleUnread", CALL(toggleUnread(u"c1"_s)), "POST", u"/api/v1/chat/c1/toggle-unread"_s, {}, ""},
        {"getMembers", CALL(getMembers(u"c1"_s)), "GET", u"/api/v1/chat/c1/members"_s, {}, ""},
        {"getMembersPage without keyword", CALL(getMembersPage(u"c1"_s, u""_s, 2)), "GET",
         u"/api/v1/chat/c1/members"_s, u"page=2&page_size=50"_s, ""},
        {"getMembersPage with keyword", CALL(getMembersPage(u"c1"_s, u"an n"_s, 1)), "GET",
         u"/api/v1/chat/c1/members"_s, u"page=1&page_size=50&keyword=an%20n"_s, ""},
        {"getMuteStatus", CALL(getMuteStatus(u"c1"_s, u"u-5"_s)), "GET", u"/api/v1/chat/c1/mute-status"_s,
         u"user_id=u-5"_s, ""},
        {"getJoinRequests",
         CALL(getJoinRequests(u"c1"_s)),
         "GET",
         u"/api/v1/chat/c1/join-requests"_s,
         {},
         ""},
        {"reviewJoinRequest",
         CALL(reviewJoinRequest(u"c1"_s, u"31"_s, true)),
         "POST",
         u"/api/v1/chat/c1/join-requests/31/review"_s,
         {},
         R"({"approve":true})"},
        {"searchMessages", CALL(searchMessages(u"c1"_s, u"hello"_s)), "GET", u"/api/v1/chat/c1/search"_s,
         u"keyword=hello"_s, ""},
        // messages
        {"sendMessage text",
         CALL(sendMessage(u"c1"_s, u"e-1"_s, {.text = u"hi"_s}, WireMessageType::kText)),
         "POST",
         u"/api/v1/message/send"_s,
         {},
         R"({"chat_id":"c1","type":1,"content":{"text":"hi"},"client_msg_id":"e-1"})"},
        {"sendMessage without client id",
         CALL(sendMessage(u"c1"_s, u""_s, {.text = u"hi"_s}, WireMessageType::kText)),
         "POST",
         u"/api/v1/message/send"_s,
         {},
         R"({"chat_id":"c1","type":1,"content":{"text":"hi"}})"},
        {"sendMessage reply",
         CALL(sendMessage(u"c1"_s, u"e-2"_s, {.text = u"yes"_s}, WireMessageType::kText,
                          ReplyInfo{.msgId = u"m-1"_s, .senderName = u"Bo"_s, .content = u"ok?"_s})),
         "POST",
         u"/api/v1/message/send"_s,
         {},
         R"({"chat_id":"c1","type":1,"content":{"text":"yes"},"client_msg_id":"e-2",)"
         R"("reply_to":{"msg_id":"m-1","sender_id":"","sender_name":"Bo","content":"ok?"}})"},
        {"sendMessage image",
         CALL(sendMessage(u"c1"_s, u"e-3"_s,
                          {.media = MediaInfo{.url = u"/u/a.jpg"_s, .size = 5, .mimeType = u"image/jpeg"_s}},
                          WireMessageType::kImage)),
         "POST",
         u"/api/v1/message/send"_s,
         {},
         R"({"chat_id":"c1","type":2,"content":{"media":{"url":"/u/a.jpg","size":5,"mime_type":"image/jpeg"}},)"
         R"("client_msg_id":"e-3"})"},
        {"getMessages newest", CALL(getMessages(u"c1"_s)), "GET", u"/api/v1/message/list"_s,
         u"chat_id=c1&limit=30"_s, ""},
        {"getMessages before", CALL(getMessages(u"c1"_s, 120)), "GET", u"/api/v1/message/list"_s,
         u"chat_id=c1&before_seq=120&limit=30"_s, ""},
        {"syncMessages",
         CALL(syncMessages(u"c1"_s, 77)),
         "POST",
         u"/api/v1/message/sync"_s,
         {},
         R"({"chat_id":"c1","last_seq":77})"},
        {"markAsRead",
         CALL(markAsRead(u"c1"_s, 9)),
         "POST",
         u"/api/v1/message/read"_s,
         {},
         R"({"chat_id":"c1","msg_seq":9})"},
        {"markAsRead without seq",
         CALL(markAsRead(u"c1"_s)),
         "POST",
         u"/api/v1/message/read"_s,
         {},
         R"({"chat_id":"c1"})"},
        {"editMessage",
         CALL(editMessage(u"c1"_s, u"m-1"_s, u"new"_s)),
         "POST",
         u"/api/v1/message/edit"_s,
         {},
         R"({"chat_id":"c1","msg_id":"m-1","content":"new"})"},
        {"deleteMessageForMe",
         CALL(deleteMessageForMe(u"c1"_s, u"m-1"_s)),
         "POST",
         u"/api/v1/message/delete"_s,
         {},
         R"({"chat_id":"c1","msg_id":"m-1"})"},
        {"revokeMessage",
         CALL(revokeMessage(u"c1"_s, u"m-1"_s)),
         "POST",
         u"/api/v1/message/revoke"_s,
         {},
         R"({"chat_id":"c1","msg_id":"m-1"})"},
        {"forwardMessage",
         CALL(forwardMessage(u"c1"_s, u"m-1"_s, u"c2"_s)),
         "POST",
         u"/api/v1/message/forward"_s,
         {},
         R"({"source_chat_id":"c1","source_msg_id":"m-1","target_chat_id":"c2"})"},
        {"addReaction",
         CALL(addReaction(u"c1"_s, u"m-1"_s, u"👍"_s)),
         "POST",
         u"/api/v1/message/reaction/add"_s,
         {},
         R"({"chat_id":"c1","msg_id":"m-1","emoji":"👍"})"},
        {"removeReaction",
         CALL(removeReaction(u"c1"_s, u"m-1"_s, u"👍"_s)),
         "POST",
         u"/api/v1/message/reaction/remove"_s,
         {},
         R"({"chat_id":"c1","msg_id":"m-1","emoji":"👍"})"},
        {"pinMessage",
         CALL(pinMessage(u"c1"_s, u"m-1"_s)),
         "POST",
         u"/api/v1/message/pin"_s,
         {},
         R"({"chat_id":"c1","msg_id":"m-1"})"},
        {"unpinMessage",
         CALL(unpinMessage(u"c1"_s, u"m-1"_s)),
         "POST",
         u"/api/v1/message/unpin"_s,
         {},
         R"({"chat_id":"c1","msg_id":"m-1"})"},
        {"unpinAllMessages",
         CALL(unpinAllMessages(u"c1"_s)),
         "POST",
         u"/api/v1/message/unpin/all"_s,
         {},
         R"({"chat_id":"c1"})"},
        {"getPinnedMessages", CALL(getPinnedMessages(u"c1"_s)), "GET", u"/api/v1/message/pinned"_s,
         u"chat_id=c1"_s, ""},
        {"getChatMediaCounts", CALL(getChatMediaCounts(u"c1"_s)), "GET", u"/api/v1/message/media/count"_s,
         u"chat_id=c1"_s, ""},
        {"getChatMedia", CALL(getChatMedia(u"c1"_s, ChatMediaKind::kFile, 3)), "GET",
         u"/api/v1/message/media"_s, u"chat_id=c1&type=file&page=3&limit=20"_s, ""},
        // ids in paths
        {"id with slash and space is one segment",
         CALL(getChat(u"a/b c"_s)),
         "GET",
         u"/api/v1/chat/a%2Fb%20c"_s,
         {},
         ""},
        {"both review ids encoded",
         CALL(reviewJoinRequest(u"c?1"_s, u"r#2"_s, false)),
         "POST",
         u"/api/v1/chat/c%3F1/join-requests/r%232/review"_s,
         {},
         R"({"approve":false})"},
    };
    return cases;
}

// The code and message of a reply, whatever its payload.
struct Outcome {
    // A qint64, so the expected value in the comparison is written as qint64(-1).
    qint64 code = 0;
    // Optional so that a reply with no message stays distinct from one with an empty message.
    std::optional<QString> message;
};

// Reduces ApiResponse<T> to the two fields that do not depend on T, so calls with different
// payloads share one function type. Unlike discard, it keeps the result, because the empty-id test
// judges the reply itself.
template <typename T> QCoro::Task<Outcome> outcomeOf(QCoro::Task<nimbrel::ApiResponse<T>> task)
{
    const nimbrel::ApiResponse<T> reply = co_await std::move(task);
    co_return Outcome{reply.code, reply.message};
}

// Expands to a braced name and lambda pair for EmptyIdCase. As with CALL, the service call runs
// only when the lambda is invoked.
#define EMPTY_ID(name, expr)                                                                                 \
    {                                                                                                        \
        name, [](ChatService &s) { return outcomeOf(s.expr); }                                               \
    }

using EmptyIdCase = std::pair<const char *, std::function<QCoro::Task<Outcome>(ChatService &)>>;

// Covers the calls that place an id in the URL path. Calls that carry the chat id in the query or
// body, such as getMessages or markAsRead, are not listed. reviewJoinRequest appears twice because
// its path holds two ids, and either one being empty must stop the call.
const QList<EmptyIdCase> &emptyIdCases()
{
    static const QList<EmptyIdCase> cases{
        EMPTY_ID("getChat", getChat({})),
        EMPTY_ID("updateChat", updateChat({}, {})),
        EMPTY_ID("joinChat", joinChat({})),
        EMPTY_ID("leaveChat", leaveChat({})),
        EMPTY_ID("hideChat", hideChat({})),
        EMPTY_ID("togglePin", togglePin({})),
        EMPTY_ID("toggleMuteChat", toggleMuteChat({})),
        EMPTY_ID("toggleUnread", toggleUnread({})),
        EMPTY_ID("getMembers", getMembers({})),
        EMPTY_ID("getMembersPage", getMembersPage({}, {}, 1)),
        EMPTY_ID("getMuteStatus", getMuteStatus({}, u"u-1"_s)),
        EMPTY_ID("getJoinRequests", getJoinRequests({})),
        EMPTY_ID("reviewJoinRequest without chat", reviewJoinRequest({}, u"31"_s, true)),
        EMPTY_ID("reviewJoinRequest without request", reviewJoinRequest(u"c1"_s, {}, true)),
        EMPTY_ID("searchMessages", searchMessages({}, u"x"_s)),
    };
    return cases;
}

#undef EMPTY_ID
#undef CALL

} // namespace

// Qt Test finds the slots by name: init and cleanup run around each data row, and a slot ending in
// _data supplies the rows for the slot of the same name without the suffix.
class TestChatServiceRequests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sendsTheRequest_data();
    void sendsTheRequest();
    void emptyPathIdSendsNothing_data();
    void emptyPathIdSendsNothing();

private:
    // Declared in build order, so even implicit destruction would take down the service first and
    // the server last.
    std::unique_ptr<nimbrel::test::TestServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ChatService> m_service;
};

// Gives each row a new server with an empty request log. sendsTheRequest relies on this when it
// expects exactly one entry, and emptyPathIdSendsNothing when it expects none.
void TestChatServiceRequests::init()
{
    // The catch-all override below answers any method and path with an ok reply, so a wrong path
    // still reaches the log and shows up as a readable mismatch there.
    m_server = std::make_unique<nimbrel::test::TestServer>();
    (*m_server)->override("*", u"/*"_s, ServerReply::ok());
    m_api = std::make_unique<ApiClient>();
    // Built from a reference to the client, so the client has to exist first.
    m_service = std::make_unique<ChatService>(*m_api);
}

// Tears down in the reverse order of init, so the service goes before the client it was built on,
// and the client before the server it talks to.
void TestChatServiceRequests::cleanup()
{
    m_service.reset();
    m_api.reset();
    m_server.reset();
}

void TestChatServiceRequests::sendsTheRequest_data()
{
    // Only the index travels through Qt's data table, which avoids handing it a struct that holds
    // a std::function. The column type must match the one in QFETCH.
    QTest::addColumn<int>("index");
    for (qsizetype i = 0; i < callCases().size(); ++i) {
        // The cast is needed because the loop counter is qsizetype while the column is declared as
        // int; streaming another type would not match the column.
        QTest::newRow(callCases()[i].name) << int(i);
    }
}

void TestChatServiceRequests::sendsTheRequest()
{
    QFETCH(int, index);
    const CallCase &c = callCases()[index];

    // Spins an event loop until the coroutine finishes, so the exchange is over before the log is
    // read.
    QCoro::waitFor(c.call(*m_service));

    const QList<ServerRequest> &log = (*m_server)->requests();
    // Catches a repeated or additional request as well as a missing one. QCOMPARE leaves the
    // function on failure, so first() below never runs on an empty list.
    QCOMPARE(log.size(), 1);
    const ServerRequest &request = log.first();
    QCOMPARE(request.method, c.method);
    QCOMPARE(request.rawPath, c.rawPath);
    // FullyEncoded keeps escapes as text; a decoded form would turn keyword=an%20n into "an n" and
    // fail against the table.
    QCOMPARE(request.query.toString(QUrl::FullyEncoded), c.query);
    // An empty expected body is an assertion too: whitespace is tolerated, but a stray payload
    // such as {} fails and is printed.
    if (c.body.isEmpty()) {
        QVERIFY2(request.body.trimmed().isEmpty(), request.body.constData());
    } else {
        // Must come before the dereference below: when the body did not parse as JSON, the test
        // stops here and prints the raw bytes.
        QVERIFY2(request.json, request.body.constData());
        // Compares the parsed body written out again, so spacing in the sent text does not matter,
        // while key order, missing keys and extra keys do.
        QCOMPARE(nimbrel::dumpJson(*request.json), c.body);
    }
}

void TestChatServiceRequests::emptyPathIdSendsNothing_data()
{
    QTest::addColumn<int>("index");
    // Same index scheme as the request rows, but over the empty-id table.
    for (qsizetype i = 0; i < emptyIdCases().size(); ++i) {
        QTest::newRow(emptyIdCases()[i].first) << int(i);
    }
}

void TestChatServiceRequests::emptyPathIdSendsNothing()
{
    QFETCH(int, index);

    // The reply is needed here, so waitFor hands back the Outcome from outcomeOf; the call must
    // still complete normally, with the failure reported in its fields.
    const Outcome outcome = QCoro::waitFor(emptyIdCases()[index].second(*m_service));
    QCOMPARE(outcome.code, qint64(-1));
    // The expected text is looked up through the same translation key at run time, so the check
    // does not depend on the active language. Wrapping it in an optional makes a reply without a
    // message fail as well.
    QCOMPARE(outcome.message, std::optional<QString>(nimbrel::tr(u"sv_unknown_error_occurred"_s)));
    // Shows that the error was produced locally: the server would have logged any request,
    // whatever its path.
    QVERIFY((*m_server)->requests().isEmpty());
}

// The .moc include below has to stay, because a Q_OBJECT class declared in a .cpp file gets its
// meta-object code from there; without it the test does not link.
NIMBREL_TEST_MAIN(TestChatServiceRequests)
#include "tst_chat_service_requests.moc"
