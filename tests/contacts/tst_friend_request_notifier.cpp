/*
 * Runs the FriendRequestNotifier of a signed-in account against a test server and checks its
 * state, the requests it sends and the alerts it raises. Events reach it by two paths:
 * FriendRequestDesk changes the server's data as another user, or a frame is dispatched straight
 * into the client's websocket registry. Replies are overridden per path, and a hanging reply holds
 * a call open so that the state can be read halfway, until releaseHanging ends it. Effects arrive
 * asynchronously, so the tests take a request count first, wait for it to grow, and settle before
 * they claim that nothing more was sent.
 */
#include "support/recording_alerts.h"
#include "support/server/friend_request_routes.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/websocket_provider.h>
#include <core/state/account_session.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/chat/providers/chat_detail_provider.h>
#include <features/contacts/providers/contact_list_provider.h>
#include <features/contacts/providers/friend_request_provider.h>

#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::AddFriendResult;
using nimbrel::AddFriendStatus;
using nimbrel::FriendRequestItem;
using nimbrel::FriendRequestNotifier;
using nimbrel::FriendRequestState;
using nimbrel::Json;
using nimbrel::server::FriendRequestDesk;
using nimbrel::server::ServerReply;
using nimbrel::test::RecordingAlerts;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

// Lets the status be a column type in addFriend_data and be fetched again by QFETCH.
Q_DECLARE_METATYPE(AddFriendStatus)

namespace {

const QString kFriendRequestNotifierRequests = u"/contact/requests"_s;
const QString kRead = u"/contact/requests/read"_s;
const QString kFriendRequestNotifierAdd = u"/contact/add"_s;
const QString kContacts = u"/contact/list"_s;
// Upper limit for a wait on an asynchronous effect. The waits sit inside QVERIFY, so running out
// of time fails the test.
constexpr auto kFriendRequestNotifierWait = 5s;

// Builds one list element as the server would send it. The user id is derived from the request id,
// so 7 gives "u-7", and the same number serves as user_num_id. Status 0 is a pending request.
Json friendRequestNotifierRequestJson(qint64 id, const QString &direction, qint64 status)
{
    return {
        {"id", id},          {"user_id", u"u-%1"_s.arg(id)}, {"direction", direction}, {"user_num_id", id},
        {"nickname", "Ann"}, {"message", "hello"},           {"status", status}};
}

} // namespace

// The friend requests against the local server: loading, the count, accepting and rejecting,
// adding, the four server events with their alerts, and the sign-out reset.
class TestFriendRequestNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots in the order of declaration. A slot with a _data partner runs
    // once for each row that the partner adds.
    void anotherUserAsksAcceptsAndRejects();
    void requestEvent_data();
    void requestEvent();
    void contactsChangedRefreshesContactsAndDetails();
    void markRead_data();
    void markRead();
    void addFriend_data();
    void addFriend();
    void failedLoadKeepsTheListAndEndsLoading();
    void failedHandleLeavesTheRequestPending();
    void readsRequestItems_data();
    void readsRequestItems();
    void signOutEmptiesTheHolderAndDropsLateReplies();

private:
    // Hands out the container's own notifier by reference. The sign-out test relies on a second
    // call giving the same object.
    static FriendRequestNotifier &requests(SignedInAccount &account)
    {
        return account.container().read(nimbrel::friendRequestProvider);
    }
    // Bypasses the server, so the handler sees exactly these fields plus the type. The fields are
    // taken by value, which leaves the caller's frame unchanged.
    static void dispatch(SignedInAccount &account, const QString &type, Json fields)
    {
        fields["type"] = type;
        account.container().read(nimbrel::webSocketServiceProvider).registry().dispatch(fields);
    }
    // Counts what the server has received so far for this method and path. The result is an int
    // because QCOMPARE wants both sides of one type and the expected counts are int.
    static int requestsTo(SignedInAccount &account, QByteArrayView method, const QString &path)
    {
        return int(account.server()->requestsTo(method, path).size());
    }
};

// One continuous story on a single holder. The steps build on each other: the unread count, the
// positions in the list and the indices into the desk's requests all depend on who asked before.
void TestFriendRequestNotifier::anotherUserAsksAcceptsAndRejects()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    RecordingAlerts alerts;
    alerts.setAppActive(true);
    FriendRequestNotifier &holder = requests(account);
    // Bob's request reaches this client only as a pushed event, so the session has to stand before
    // he asks.
    QVERIFY(account.server().waitForSession());
    TestServer &server = account.server();
    server.signIn(u"bob"_s);
    server.signIn(u"carol"_s);
    server.signIn(u"dave"_s);
    const QString bob = server.userId(u"bob"_s);
    const QString carol = server.userId(u"carol"_s);
    const QString dave = server.userId(u"dave"_s);
    FriendRequestDesk &desk = FriendRequestDesk::of(server.backend());

    // Bob asks: the count grows and the alert opens the requests, even in front; the list was never
    // loaded, so it is not fetched.
    desk.add(bob, {{"user_id", account.uuid()}, {"message", "Hi, it's Bob"}});
    // The count is raised by the event alone, since no load has happened yet.
    QVERIFY(TestServer::waitUntil([&] { return holder.state().unread == 1; }, kFriendRequestNotifierWait));
    QCOMPARE(alerts.notifications().size(), 1);
    QCOMPARE(alerts.notifications()[0].title, nimbrel::tr(u"ct_new_friends"_s));
    QCOMPARE(alerts.notifications()[0].body,
             nimbrel::tr(u"ct_friend_request_received"_s, {{u"name"_s, u"bob"_s}}));
    QCOMPARE(alerts.notifications()[0].payload, std::optional(u"friend_requests"_s));
    QCOMPARE(requestsTo(account, "GET", kFriendRequestNotifierRequests), 0);

    QCoro::waitFor(holder.load());
    QCOMPARE(holder.state().list.size(), 1);
    // A copy, not a reference: later reloads replace the list, and the id is still needed for
    // accepting.
    const FriendRequestItem asked = holder.state().list[0];
    QCOMPARE(asked.userId, bob);
    QVERIFY(!asked.outgoing);
    QCOMPARE(asked.message, u"Hi, it's Bob"_s);
    QVERIFY(holder.state().loaded);

    // Once loaded, the next request reloads the list.
    desk.add(carol, {{"user_id", account.uuid()}});
    QVERIFY(
        TestServer::waitUntil([&] { return holder.state().list.size() == 2; }, kFriendRequestNotifierWait));
    // Bob's and Carol's requests both count. Fetching the list does not mark anything read.
    QCOMPARE(holder.state().unread, 2);

    // Accepting: the item turns accepted, the contacts are fetched, Bob's side hears of it.
    const int contactLoads = requestsTo(account, "GET", kContacts);
    // handle() gives back the failure message, so nullopt means that the decision went through.
    QCOMPARE(QCoro::waitFor(holder.handle(asked.id, true)), std::nullopt);
    // The list runs newest first. Carol's later request took the front, which leaves Bob's at the
    // end.
    QCOMPARE(holder.state().list.last().status, qint64(FriendRequestItem::Accepted));
    // The wait is for a total, not for new requests, hence the count taken before the decision
    // plus one.
    QVERIFY(server.waitForRequests("GET", kContacts, contactLoads + 1));
    QVERIFY(server.backend().contacts().areFriends(account.uuid(), bob));

    // The user asks Dave, who accepts: the alert carries no payload, the contacts are refreshed.
    const AddFriendResult sent = QCoro::waitFor(holder.addFriend(dave, {}, {}));
    QCOMPARE(sent.status, AddFriendStatus::Requested);
    // Drops the earlier alerts, so that a size of 1 below can only mean the alert for Dave's
    // answer.
    alerts.clear();
    // The desk appends, so its newest request is at the back, while the holder's list has it at
    // the front.
    const qint64 toDave = desk.requests().back().id;
    const int beforeAccept = requestsTo(account, "GET", kContacts);
    // Decides as Dave, the receiver of the request, without any request from this client.
    desk.decide(dave, QString::number(toDave), true);
    QVERIFY(TestServer::waitUntil([&] { return alerts.notifications().size() == 1; },
                                  kFriendRequestNotifierWait));
    QCOMPARE(alerts.notifications()[0].body,
             nimbrel::tr(u"ct_friend_request_accepted"_s, {{u"name"_s, u"dave"_s}}));
    QCOMPARE(alerts.notifications()[0].payload, std::nullopt);
    QVERIFY(server.waitForRequests("GET", kContacts, beforeAccept + 1));
    // The alert can come before the reloaded list does, so the status is waited for on its own.
    // The check for an empty list guards the access to its first element.
    QVERIFY(TestServer::waitUntil(
        [&] {
            return !holder.state().list.isEmpty() &&
                   holder.state().list[0].status == FriendRequestItem::Accepted;
        },
        kFriendRequestNotifierWait));

    // Carol's request rejected by the user; then a request of the user rejected by Erin: the list
    // reloads and nothing is shown.
    QCOMPARE(QCoro::waitFor(holder.handle(desk.requests()[1].id, false)), std::nullopt);
    server.signIn(u"erin"_s);
    const QString erin = server.userId(u"erin"_s);
    QCOMPARE(QCoro::waitFor(holder.addFriend(erin, u"hi"_s, {})).status, AddFriendStatus::Requested);
    alerts.clear();
    // Counted right before the decision, so the wait below is for a load that comes after it.
    const int loads = requestsTo(account, "GET", kFriendRequestNotifierRequests);
    desk.decide(erin, QString::number(desk.requests().back().id), false);
    QVERIFY(TestServer::waitUntil(
        [&] { return requestsTo(account, "GET", kFriendRequestNotifierRequests) > loads; },
        kFriendRequestNotifierWait));
    // A request counted by the server is not yet a reply applied by the holder, so the new status
    // needs its own wait.
    QVERIFY(
        TestServer::waitUntil([&] { return holder.state().list[0].status == FriendRequestItem::Rejected; },
                              kFriendRequestNotifierWait));
    // Checked only once the rejected status has arrived. By then the event has been handled, and
    // an alert raised by it would have been recorded.
    QVERIFY(alerts.notifications().isEmpty());
}

// Each row gives the event's extra fields, whether the list was loaded before, and what is
// expected: the count afterwards and the number of further list requests. The count starts at 3 in
// every row.
void TestFriendRequestNotifier::requestEvent_data()
{
    QTest::addColumn<Json>("frame");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<int>("loads");
    QTest::addColumn<bool>("alert");

    // Without a count in the frame the holder adds one to its own: 3 + 1 = 4.
    QTest::newRow("no count: one more") << Json{{"nickname", "Ann"}} << false << qint64(4) << 0 << true;
    QTest::newRow("the server's count") << Json{{"unread", 5}} << false << qint64(5) << 0 << true;
    // The fraction is cut off, so 2.9 gives 2. Rounding would give 3, which is also the starting
    // count and would look like an ignored event.
    QTest::newRow("a decimal count") << Json{{"unread", 2.9}} << false << qint64(2) << 0 << true;
    // The server's count replaces the local one even when it is lower, here 1 instead of 3. A list
    // loaded earlier is fetched once more.
    QTest::newRow("a loaded list reloads") << Json{{"unread", 1}} << true << qint64(1) << 1 << true;
}

void TestFriendRequestNotifier::requestEvent()
{
    QFETCH(Json, frame);
    QFETCH(bool, loaded);
    QFETCH(qint64, unread);
    QFETCH(int, loads);
    QFETCH(bool, alert);

    SignedInAccount account;
    QVERIFY(account.isReady());
    RecordingAlerts alerts;
    FriendRequestNotifier &holder = requests(account);
    if (loaded) {
        QCoro::waitFor(holder.load());
    }
    // Set after the load, because a load can bring a count of its own and would overwrite the 3.
    holder.setUnread(3);
    // Already includes the request of the load above, if there was one.
    const int before = requestsTo(account, "GET", kFriendRequestNotifierRequests);
    dispatch(account, u"friend_request"_s, frame);
    // Read straight after the dispatch without waiting: the count has to change while the event is
    // being handled, not after the reload.
    QCOMPARE(holder.state().unread, unread);
    QVERIFY(account.server().waitForRequests("GET", kFriendRequestNotifierRequests, before + loads));
    // The wait above is met as soon as enough requests are there, and at once when none are
    // expected. Settling gives a surplus request time to show up in the exact comparison.
    account.settle();
    QCOMPARE(requestsTo(account, "GET", kFriendRequestNotifierRequests), before + loads);
    QVERIFY(TestServer::waitUntil([&] { return alerts.notifications().size() == (alert ? 1 : 0); },
                                  kFriendRequestNotifierWait));
    // A frame without a nickname still gives an alert, with an empty name put into the text.
    QCOMPARE(alerts.notifications()[0].body,
             nimbrel::tr(u"ct_friend_request_received"_s,
                         {{u"name"_s, frame.contains("nickname") ? u"Ann"_s : QString()}}));
}

void TestFriendRequestNotifier::contactsChangedRefreshesContactsAndDetails()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    RecordingAlerts alerts;
    FriendRequestNotifier &holder = requests(account);
    const QString chatDetail = u"/chat/c1"_s;
    // Watching the chat gives the events a detail to refresh. Its first load is awaited so that
    // the count of detail requests starts at exactly 1.
    auto details = account.container().watch(nimbrel::chatDetailProvider(u"c1"_s));
    const auto fetched = [&] { return !details->state().isLoading; };
    QVERIFY(TestServer::waitUntil(fetched, kFriendRequestNotifierWait));
    QCOMPARE(requestsTo(account, "GET", chatDetail), 1);
    const int contacts = requestsTo(account, "GET", kContacts);

    dispatch(account, u"contacts_changed"_s, Json::object());
    // A total of 2: the first load and the refresh caused by this event.
    QVERIFY(account.server().waitForRequests("GET", chatDetail, 2));
    QVERIFY(account.server().waitForRequests("GET", kContacts, contacts + 1));
    // Lets the second fetch end before the next event, so that the third one is a fetch of its
    // own.
    QVERIFY(TestServer::waitUntil(fetched, kFriendRequestNotifierWait));
    dispatch(account, u"friend_rejected"_s, Json::object());
    QVERIFY(account.server().waitForRequests("GET", chatDetail, 3));
    // Neither shows anything nor touches the count.
    account.settle();
    QVERIFY(alerts.notifications().isEmpty());
    QCOMPARE(holder.state().unread, 0);
}

void TestFriendRequestNotifier::markRead_data()
{
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<int>("posts");
    QTest::newRow("nothing unread sends nothing") << qint64(0) << 0;
    QTest::newRow("three unread") << qint64(3) << 1;
}

// The reply is held back so that the count can be checked while the request is under way, and then
// it fails on purpose: the local reset is not rolled back.
void TestFriendRequestNotifier::markRead()
{
    QFETCH(qint64, unread);
    QFETCH(int, posts);

    SignedInAccount account;
    QVERIFY(account.isReady());
    FriendRequestNotifier &holder = requests(account);
    holder.setUnread(unread);
    account.server()->override("POST", kRead, ServerReply::hang());
    // A QCoro task starts running at the call and returns at its first suspension, so the count
    // can be checked on the very next line.
    QCoro::Task<> marking = holder.markRead();
    // 0 before the server has answered; a failure leaves it at 0.
    QCOMPARE(holder.state().unread, 0);
    // With nothing unread no request is sent, and waiting for a hanging one would run into the
    // time limit.
    if (posts > 0) {
        QVERIFY(account.server().waitForHanging());
        QVERIFY(account.server()->requestsTo("POST", kRead).first().body.isEmpty());
        account.server()->releaseHanging(ServerReply::failure(500, 500, u"down"_s));
    }
    QCoro::waitFor(marking);
    QCOMPARE(requestsTo(account, "POST", kRead), posts);
    QCOMPARE(holder.state().unread, 0);
}

// The rows pair the arguments with the exact body that must be sent, and the server's reply with
// the status, the failure message and the number of contact loads that must follow from it.
void TestFriendRequestNotifier::addFriend_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("body");
    QTest::addColumn<Json>("reply");
    QTest::addColumn<AddFriendStatus>("status");
    QTest::addColumn<std::optional<QString>>("failure");
    QTest::addColumn<int>("contactLoads");

    // Three replies, three outcomes: code 0 with the status "requested" means that the other side
    // still has to agree, code 0 without data counts as added at once, and any other code here is
    // a failure that carries the server's message.
    const Json requested = {{"code", 0}, {"data", {{"status", "requested"}}}};
    const Json noData = {{"code", 0}};
    const Json refused = {{"code", 4003}, {"message", "Not allowed"}};
    // Empty texts are left out of the body instead of being sent as empty strings.
    QTest::newRow("empty message and remark")
        << QString() << QString() << uR"({"user_id":"u-9"})"_s << requested << AddFriendStatus::Requested
        << std::optional<QString>() << 0;
    QTest::newRow("message and remark")
        << u"I am Ann"_s << u"Ann from work"_s
        << uR"({"user_id":"u-9","message":"I am Ann","remark":"Ann from work"})"_s << requested
        << AddFriendStatus::Requested << std::optional<QString>() << 0;
    // The only row that reloads the contacts, because only here has the friend been added already.
    // A mere request changes no contact.
    QTest::newRow("remark only") << QString() << u"r"_s << uR"({"user_id":"u-9","remark":"r"})"_s << noData
                                 << AddFriendStatus::Added << std::optional<QString>() << 1;
    QTest::newRow("refused") << u"m"_s << QString() << uR"({"user_id":"u-9","message":"m"})"_s << refused
                             << AddFriendStatus::Failed << std::optional(u"Not allowed"_s) << 0;
}

void TestFriendRequestNotifier::addFriend()
{
    QFETCH(QString, message);
    QFETCH(QString, remark);
    QFETCH(QString, body);
    QFETCH(Json, reply);
    QFETCH(AddFriendStatus, status);
    QFETCH(std::optional<QString>, failure);
    QFETCH(int, contactLoads);

    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("POST", kFriendRequestNotifierAdd, ServerReply::json(reply));
    FriendRequestNotifier &holder = requests(account);
    const int before = requestsTo(account, "GET", kContacts);

    const AddFriendResult result = QCoro::waitFor(holder.addFriend(u"u-9"_s, message, remark));
    QCOMPARE(result.status, status);
    QCOMPARE(result.message, failure);
    const QList<nimbrel::server::ServerRequest> sent =
        account.server()->requestsTo("POST", kFriendRequestNotifierAdd);
    QCOMPARE(sent.size(), 1);
    // Compared as text, so the order of the keys matters as well: user_id, message, remark.
    QCOMPARE(QString::fromUtf8(sent[0].body), body);
    // Gives a contact load that follows the reply time to arrive before the exact count is taken.
    account.settle();
    QCOMPARE(requestsTo(account, "GET", kContacts), before + contactLoads);
    // The list was never loaded: nothing reloads it.
    QCOMPARE(requestsTo(account, "GET", kFriendRequestNotifierRequests), 0);
}

void TestFriendRequestNotifier::failedLoadKeepsTheListAndEndsLoading()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override(
        "GET", kFriendRequestNotifierRequests,
        ServerReply::ok(
            {{"list", Json::array({friendRequestNotifierRequestJson(1, u"in"_s, 0)})}, {"unread", 1}}),
        1);
    FriendRequestNotifier &holder = requests(account);
    QCoro::waitFor(holder.load());
    // A snapshot of the whole state, against which both failed loads below are compared.
    const FriendRequestState loaded = holder.state();
    QCOMPARE(loaded.list.size(), 1);

    account.server()->override("GET", kFriendRequestNotifierRequests, ServerReply::hang());
    QCoro::Task<> loading = holder.load();
    // While the second load is under way the flag is set, yet the old list stays available.
    QVERIFY(holder.state().loading);
    QCOMPARE(holder.state().list, loaded.list);
    QVERIFY(account.server().waitForHanging());
    account.server()->releaseHanging(ServerReply::envelope(5000, u"busy"_s));
    QCoro::waitFor(loading);
    // Comparing the whole state also shows that the loading flag is off again and that the count
    // is still 1.
    QCOMPARE(holder.state(), loaded);

    // An element that cannot be read fails the whole reply.
    account.server()->override(
        "GET", kFriendRequestNotifierRequests,
        ServerReply::ok(
            {{"list", Json::array({friendRequestNotifierRequestJson(2, u"in"_s, 0), {{"id", "x"}}})},
             {"unread", 7}}));
    QCoro::waitFor(holder.load());
    // Neither the readable request 2 nor the count of 7 gets in: a reply is applied as a whole or
    // not at all.
    QCOMPARE(holder.state(), loaded);
}

void TestFriendRequestNotifier::failedHandleLeavesTheRequestPending()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // This reply has no unread count, and its list is still accepted.
    account.server()->override(
        "GET", kFriendRequestNotifierRequests,
        ServerReply::ok({{"list", Json::array({friendRequestNotifierRequestJson(7, u"in"_s, 0)})}}));
    account.server()->override("POST", u"/contact/requests/7/accept"_s, ServerReply::envelope(4009, {}));
    FriendRequestNotifier &holder = requests(account);
    QCoro::waitFor(holder.load());
    const int contacts = requestsTo(account, "GET", kContacts);
    // A failure without a text is an optional holding an empty string, which is not the same as
    // nullopt. Callers have to test whether there is a value, not whether the text is empty.
    QCOMPARE(QCoro::waitFor(holder.handle(7, true)), std::optional(QString()));
    QVERIFY(holder.state().list[0].isPending());
    account.settle();
    // A failed decision makes no new contact, so the contacts are not fetched.
    QCOMPARE(requestsTo(account, "GET", kContacts), contacts);
    const QList<nimbrel::server::ServerRequest> sent =
        account.server()->requestsTo("POST", u"/contact/requests/7/accept"_s);
    QCOMPARE(sent.size(), 1);
    // The decision carries an empty JSON object, unlike marking as read, which sends no body at
    // all.
    QCOMPARE(sent[0].body, QByteArray("{}"));
}

void TestFriendRequestNotifier::readsRequestItems_data()
{
    QTest::addColumn<Json>("element");
    QTest::addColumn<bool>("readable");
    // In these fields "-" stands for a missing value and "abs" for an avatar that became an
    // absolute address.
    QTest::addColumn<QStringList>("fields"); // outgoing, status, userNumId, avatar, createdAt

    // An id is enough. Without the other fields the request counts as incoming with status 0, and
    // the optional ones stay unset.
    QTest::newRow("incoming, bare") << Json{{"id", 1}} << true
                                    << QStringList{u"in"_s, u"0"_s, u"-"_s, u"-"_s, u"-"_s};
    // A status of 1.9 becomes 1, the numeric user id 42 becomes text, and the relative avatar path
    // is turned into a full address.
    QTest::newRow("outgoing, numbers truncated, relative avatar")
        << Json{{"id", 2.7},         {"direction", "out"}, {"status", 1.9},
                {"user_num_id", 42}, {"avatar", "/a.png"}, {"created_at", "2024-05-01T10:00:00Z"}}
        << true << QStringList{u"out"_s, u"1"_s, u"42"_s, u"abs"_s, u"2024-05-01T10:00:00Z"_s};
    // The direction is compared with its case, so "OUT" is not outgoing. A bad time costs only the
    // time, not the whole item.
    QTest::newRow("unreadable time is left out")
        << Json{{"id", 3}, {"direction", "OUT"}, {"created_at", "yesterday"}} << true
        << QStringList{u"in"_s, u"0"_s, u"-"_s, u"-"_s, u"-"_s};
    // The id has to be a number. Text is refused even when it looks like one.
    QTest::newRow("id as text") << Json{{"id", "4"}} << false << QStringList{};
    QTest::newRow("not an object") << Json::array({1}) << false << QStringList{};
}

void TestFriendRequestNotifier::readsRequestItems()
{
    QFETCH(Json, element);
    QFETCH(bool, readable);
    QFETCH(QStringList, fields);

    const std::optional<FriendRequestItem> item = FriendRequestItem::fromJson(element);
    QCOMPARE(item.has_value(), readable);
    // Rows with an unreadable element have no fields, so the comparisons below would index an
    // empty list.
    if (!item) {
        return;
    }
    QCOMPARE(item->outgoing ? u"out"_s : u"in"_s, fields[0]);
    QCOMPARE(QString::number(item->status), fields[1]);
    QCOMPARE(item->userNumId.value_or(u"-"_s), fields[2]);
    // An avatar that is neither missing nor absolute is passed on as it is, so a failed comparison
    // shows its actual text.
    QCOMPARE(!item->avatar                       ? u"-"_s
             : item->avatar->startsWith(u"http") ? u"abs"_s
                                                 : *item->avatar,
             fields[3]);
    // Converted to UTC so that the result does not depend on the time zone of the machine.
    QCOMPARE(item->createdAt ? item->createdAt->toUTC().toString(Qt::ISODate) : u"-"_s, fields[4]);
}

void TestFriendRequestNotifier::signOutEmptiesTheHolderAndDropsLateReplies()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override(
        "GET", kFriendRequestNotifierRequests,
        ServerReply::ok(
            {{"list", Json::array({friendRequestNotifierRequestJson(1, u"in"_s, 0)})}, {"unread", 3}}),
        1);
    FriendRequestNotifier &holder = requests(account);
    QCoro::waitFor(holder.load());
    QCOMPARE(holder.state().unread, 3);

    account.server()->override("GET", kFriendRequestNotifierRequests, ServerReply::hang());
    // Started for the old account and still unanswered when the sign-out steps run.
    QCoro::Task<> late = holder.load();
    QVERIFY(account.server().waitForHanging());
    // Runs the registered steps directly on the container, without going through a whole sign-out.
    for (const nimbrel::SignOutStep &step : nimbrel::signOutSteps()) {
        step.run(account.container());
    }
    // The reset does not wait for the hanging request: the state is back to its defaults at once.
    QCOMPARE(holder.state(), FriendRequestState{});
    account.server()->releaseHanging(ServerReply::ok(
        {{"list", Json::array({friendRequestNotifierRequestJson(2, u"in"_s, 0)})}, {"unread", 9}}));
    // The old load must still run to its end, but the list and the count of 9 that it brings must
    // not reach the emptied state.
    QCoro::waitFor(late);
    QCOMPARE(holder.state(), FriendRequestState{});
    // The same holder serves the next account.
    QVERIFY(&requests(account) == &holder);
}

NIMBREL_TEST_MAIN(TestFriendRequestNotifier)
#include "tst_friend_request_notifier.moc"
