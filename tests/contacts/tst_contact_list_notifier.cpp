/*
 * Drives a ContactListNotifier against a test server and checks what it shows, what it stores and
 * which requests it sends. Each test builds its own SignedInAccount, seeds the store or overrides
 * a route, then loads and compares state() with the expected contacts. That order matters, because
 * a reply or stored row has to be in place before the load meant to meet it. The account's clock
 * moves only when a test advances it, so throttling and last-seen stamps can be checked exactly.
 * Events are mostly dispatched straight into the web socket registry; one test sends them through
 * a real socket.
 */
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/services/api/websocket_provider.h>
#include <core/services/storage/models/user_model.h>
#include <core/utils/json.h>
#include <features/contacts/providers/contact_list_provider.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QWebSocket>

#include <QCoroTask>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::ContactItem;
using nimbrel::ContactListNotifier;
using nimbrel::Json;
using nimbrel::server::ServerReply;
using nimbrel::test::SignedInAccount;

namespace {

const QString kList = u"/contact/list"_s;

// Blocks the test until the task is done. QCoro::waitFor spins an event loop meanwhile, so network
// replies and timers still get through.
void wait(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}

QStringList idsOf(const QList<ContactItem> &contacts)
{
    QStringList ids;
    for (const ContactItem &c : contacts) {
        ids.append(c.id);
    }
    return ids;
}

// Every text is derived from the id but with its own prefix: id 2 gives uuid-2, user2 and Nick 2,
// so a failed comparison shows which field was used. The prefix uuid- also differs from the u- of
// contactJson, which keeps stored and served contacts apart. Without a sortOrder the user has no
// place of its own in the list; with contact false the row is a known user who must not be listed.
nimbrel::storage::UserModel storedUser(const QString &id, std::optional<qint64> sortOrder,
                                       bool contact = true)
{
    nimbrel::storage::UserModel user;
    user.id = id;
    user.uuid = u"uuid-"_s + id;
    user.username = u"user"_s + id;
    user.nickname = u"Nick "_s + id;
    user.sortOrder = sortOrder;
    user.isContact = contact;
    return user;
}

// The id goes out as a number although ContactItem holds it as text, so each load also covers that
// conversion. There is no username, which is why the stored copy is later expected to have an
// empty one.
Json contactJson(const QString &id, const QString &nickname)
{
    return {{"id", id.toLongLong()}, {"uuid", u"u-"_s + id}, {"nickname", nickname}, {"is_online", false}};
}

} // namespace

// The contact list against the local server: throttled loads, the stored copy, removal and the two
// server events.
class TestContactListNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsAreThrottledButAForcedRefreshGoes();
    void silentRefreshBeforeAnyLoadPaintsTheStoredListFirst();
    void replyWithoutListEmptiesTheListAndTheStore();
    void identicalReplyKeepsTheListButRewritesTheStore();
    void failedLoadKeepsTheStoredList();
    void unreadableEntryFailsTheWholeReply();
    void storedListIsReadBackInOrder();
    void statusEvent_data();
    void statusEvent();
    void profileEvent_data();
    void profileEvent();
    void serverTellsContactsOfPresenceAndProfile();
    void removeContact_data();
    void removeContact();
    void resetLoadsAgain();

private:
    // The notifier comes from the account's own container, so two tests never share a list. The
    // reference is only good while that account is in scope.
    ContactListNotifier &contacts(SignedInAccount &account)
    {
        return account.container().read(nimbrel::contactListProvider);
    }
    // Alice's friend with this username.
    QString befriend(SignedInAccount &account, const QString &username)
    {
        // The sign-in has to come first, because the next line asks the server for the id of this
        // very name. The returned uuid is what the list later shows for the friend.
        account.server().signIn(username);
        const QString uuid = account.server().userId(username);
        account.server().backend().contacts().befriend(account.uuid(), uuid);
        return uuid;
    }
    // Runs the event handlers without a socket. Callers read the list on the next line without
    // waiting, so they rely on the event being applied before dispatch returns.
    void dispatch(SignedInAccount &account, const Json &frame)
    {
        account.container().read(nimbrel::webSocketServiceProvider).registry().dispatch(frame);
    }
    // Three contacts as the server lists them: ids 1 to 3, with uuids u-1 to u-3.
    void listThree(SignedInAccount &account)
    {
        // The position in this array becomes the stored sortOrder, counted from 0: Cid, the third,
        // is stored with 2.
        account.server()->override("GET", kList,
                                   ServerReply::ok({{"list", Json::array({contactJson(u"1"_s, u"Ann"_s),
                                                                          contactJson(u"2"_s, u"Ben"_s),
                                                                          contactJson(u"3"_s, u"Cid"_s)})}}));
    }
};

// Only 100 ms pass on the clock after the first load, so the second load and the silent refresh
// must send nothing and the count stays at 1. The forced refresh ignores the throttle and brings
// it to 2.
void TestContactListNotifier::loadsAreThrottledButAForcedRefreshGoes()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    const QString bob = befriend(account, u"bob"_s);
    ContactListNotifier &list = contacts(account);

    wait(list.loadFromServer());
    account.clock().advance(100ms);
    wait(list.loadFromServer());
    wait(list.silentRefresh());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 1);
    wait(list.forceRefresh());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 2);

    QCOMPARE(list.state().size(), 1);
    const ContactItem &c = list.state().first();
    QCOMPARE(c.uuid, std::optional(bob));
    QCOMPARE(c.name, u"bob"_s);
    QCOMPARE(c.username, std::optional(u"bob"_s));
    QVERIFY(list.isLoaded());
}

void TestContactListNotifier::silentRefreshBeforeAnyLoadPaintsTheStoredListFirst()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QVERIFY(
        account.write([](nimbrel::storage::WriteTxn &txn) { txn.userModels().put(storedUser(u"7"_s, 0)); }));
    // The server takes the request but does not answer, so whatever appears in the list before the
    // release can only come from the store.
    account.server()->override("GET", kList, ServerReply::hang());
    ContactListNotifier &list = contacts(account);

    // The task is kept and not awaited yet. Waiting here would never end, since the reply is
    // released only further down.
    QCoro::Task<> refreshing = list.silentRefresh();
    QVERIFY(nimbrel::test::TestServer::waitUntil([&] { return !list.state().isEmpty(); }, 5s));
    QCOMPARE(idsOf(list.state()), QStringList{u"7"_s});
    // The request must have reached the server before the release, or there would be no held
    // request to answer.
    QVERIFY(account.server().waitForHanging());
    account.server()->releaseHanging(
        ServerReply::ok({{"list", Json::array({contactJson(u"8"_s, u"Eve"_s)})}}));
    QCoro::waitFor(refreshing);
    QCOMPARE(idsOf(list.state()), QStringList{u"8"_s});
}

// A successful reply without a list counts as an empty list and not as a failure, so isLoaded() is
// true. Only contacts leave the store: user 7 goes, while user 9, who is no contact, stays.
void TestContactListNotifier::replyWithoutListEmptiesTheListAndTheStore()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QVERIFY(account.write([](nimbrel::storage::WriteTxn &txn) {
        txn.userModels().putAll({storedUser(u"7"_s, 0), storedUser(u"9"_s, std::nullopt, false)});
    }));
    account.server()->override("GET", kList, ServerReply::ok(Json::object()));
    ContactListNotifier &list = contacts(account);
    wait(list.loadFromServer());

    QVERIFY(list.state().isEmpty());
    QVERIFY(list.isLoaded());
    const QList<nimbrel::storage::UserModel> stored = account.storedUsers();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].id, u"9"_s);
}

void TestContactListNotifier::identicalReplyKeepsTheListButRewritesTheStore()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    listThree(account);
    ContactListNotifier &list = contacts(account);
    wait(list.loadFromServer());
    // This copy shares its data with the notifier's list. isSharedWith() below therefore holds
    // only if the notifier kept its list, and fails if it put an equal new one in its place.
    const QList<ContactItem> before = list.state();
    int changes = 0;
    QObject::connect(&list, &ContactListNotifier::changed, &list, [&] { ++changes; });
    // With the store emptied behind the notifier's back, the three rows found later can only have
    // been written by the second reply.
    QVERIFY(account.write([](nimbrel::storage::WriteTxn &txn) { txn.userModels().clear(); }));

    wait(list.forceRefresh());
    QVERIFY(list.state().isSharedWith(before));
    QCOMPARE(changes, 0);
    QList<nimbrel::storage::UserModel> stored = account.storedUsers();
    // The order in which the store returns its rows is not relied on, so they are sorted before
    // being read by index.
    std::sort(stored.begin(), stored.end(),
              [](const auto &a, const auto &b) { return a.sortOrder < b.sortOrder; });
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored[2].id, u"3"_s);
    QCOMPARE(stored[2].sortOrder, std::optional<qint64>(2));
    QCOMPARE(stored[2].nickname, std::optional(u"Cid"_s));
    QCOMPARE(stored[2].username, QString());
    QVERIFY(stored[2].isContact);
    // The clock is not advanced in this test, so the creation time can be compared for equality.
    QCOMPARE(stored[2].createdAt, account.clock().now());
}

// The load reads the stored list first, then gets an error envelope. The error must neither clear
// the list nor touch the store, and the list still counts as loaded.
void TestContactListNotifier::failedLoadKeepsTheStoredList()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QVERIFY(
        account.write([](nimbrel::storage::WriteTxn &txn) { txn.userModels().put(storedUser(u"7"_s, 0)); }));
    account.server()->override("GET", kList, ServerReply::envelope(5001, u"Later"_s));
    ContactListNotifier &list = contacts(account);
    wait(list.initialize());
    QCOMPARE(idsOf(list.state()), QStringList{u"7"_s});
    QVERIFY(list.isLoaded());
    QCOMPARE(account.storedUsers().size(), 1);
}

// A reply is taken whole or not at all. Contact 4 is readable, but contact 5 is not, so neither is
// added and the list keeps 1, 2 and 3 from the first load.
void TestContactListNotifier::unreadableEntryFailsTheWholeReply()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    listThree(account);
    ContactListNotifier &list = contacts(account);
    wait(list.loadFromServer());

    Json bad = contactJson(u"5"_s, u"Bad"_s);
    // A word cannot be read as a time, and this one field is enough to spoil the entry.
    bad["last_seen"] = "yesterday";
    account.server()->override(
        "GET", kList, ServerReply::ok({{"list", Json::array({contactJson(u"4"_s, u"Dee"_s), bad})}}));
    wait(list.forceRefresh());
    QCOMPARE(idsOf(list.state()), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
}

void TestContactListNotifier::storedListIsReadBackInOrder()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // With neither uuid nor nickname the reader has to fall back: the id 4 serves as uuid and the
    // username user4 as name.
    nimbrel::storage::UserModel bare = storedUser(u"4"_s, 1);
    bare.uuid = std::nullopt;
    bare.nickname = std::nullopt;
    // Sort orders come first, ascending, and users without one follow: 4 has 1, 2 has 5 and 1 has
    // none, which gives 4, 2, 1. User 3 is no contact and is left out.
    QVERIFY(account.write([&](nimbrel::storage::WriteTxn &txn) {
        txn.userModels().putAll({storedUser(u"1"_s, std::nullopt), storedUser(u"2"_s, 5), bare,
                                 storedUser(u"3"_s, std::nullopt, false)});
    }));
    account.server()->override("GET", kList, ServerReply::hang());
    ContactListNotifier &list = contacts(account);
    QCoro::Task<> loading = list.loadFromServer();
    QVERIFY(nimbrel::test::TestServer::waitUntil([&] { return !list.state().isEmpty(); }, 5s));

    QCOMPARE(idsOf(list.state()), (QStringList{u"4"_s, u"2"_s, u"1"_s}));
    const ContactItem &fallback = list.state().first();
    QCOMPARE(fallback.uuid, std::optional(u"4"_s));
    QCOMPARE(fallback.name, u"user4"_s);
    QCOMPARE(list.state()[1].uuid, std::optional(u"uuid-2"_s));
    QCOMPARE(list.state()[1].name, u"Nick 2"_s);
    QVERIFY(account.server().waitForHanging());
    // The held request now fails, and the list read from the store must survive that unchanged.
    account.server()->releaseHanging(ServerReply::envelope(5001, u"Later"_s));
    QCoro::waitFor(loading);
    QCOMPARE(idsOf(list.state()), (QStringList{u"4"_s, u"2"_s, u"1"_s}));
}

// Contact 1 is already online when a row's frame arrives, so it stays in the online column unless
// the frame concerns it. The seenNow column names the contacts whose last seen must equal the
// current clock.
void TestContactListNotifier::statusEvent_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("online");
    QTest::addColumn<QStringList>("seenNow");

    QTest::newRow("online by id") << QByteArray(R"({"type":"user_status","user_id":2,"is_online":true})")
                                  << QStringList{u"1"_s, u"2"_s} << QStringList{};
    // Contact 3 was never online, yet an offline event still stamps its last seen.
    QTest::newRow("offline by uuid") << QByteArray(
                                            R"({"type":"user_status","user_id":"u-3","is_online":false})")
                                     << QStringList{u"1"_s} << QStringList{u"3"_s};
    // A missing is_online reads as false, so contact 1 goes offline and is stamped.
    QTest::newRow("no flag is offline")
        << QByteArray(R"({"type":"user_status","user_id":"1"})") << QStringList{} << QStringList{u"1"_s};
    // Without a user_id the event changes nobody: contact 1 stays online and no last seen is set.
    QTest::newRow("nobody named") << QByteArray(R"({"type":"user_status","is_online":false})")
                                  << QStringList{u"1"_s} << QStringList{};
}

void TestContactListNotifier::statusEvent()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, online);
    QFETCH(QStringList, seenNow);

    SignedInAccount account;
    QVERIFY(account.isReady());
    listThree(account);
    ContactListNotifier &list = contacts(account);
    wait(list.loadFromServer());
    dispatch(account, {{"type", "user_status"}, {"user_id", "1"}, {"is_online", true}});
    // Moving the clock between the two frames keeps a stamp from the first from passing as one
    // from the second.
    account.clock().advance(1s);

    dispatch(account, *nimbrel::parseJson(frame));
    for (const ContactItem &c : list.state()) {
        QCOMPARE(c.isOnline, online.contains(c.id));
        QCOMPARE(c.lastSeen, seenNow.contains(c.id) ? std::optional(account.clock().now()) : std::nullopt);
    }
}

void TestContactListNotifier::profileEvent_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("name");
    // Optional, because unset and empty are different results here: Text() means Ben never got an
    // avatar, Text(u""_s) that the event set an empty one.
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<std::optional<QString>>("bio");

    using Text = std::optional<QString>;
    QTest::newRow("new name by uuid") << QByteArray(R"({"user_id":"u-2","nickname":"Benny","bio":"hi"})")
                                      << u"Benny"_s << Text() << Text(u"hi"_s);
    // An empty nickname is ignored, whereas an empty avatar further down is taken over.
    QTest::newRow("empty nickname keeps the name")
        << QByteArray(R"({"user_id":"2","nickname":""})") << u"Ben"_s << Text() << Text();
    // The field name is read when the event has no nickname. The user is named by a number here
    // and by text in other rows, and both must find Ben.
    QTest::newRow("name when no nickname")
        << QByteArray(R"({"user_id":2,"name":"B."})") << u"B."_s << Text() << Text();
    QTest::newRow("empty avatar clears it")
        << QByteArray(R"({"user_id":"2","avatar":""})") << u"Ben"_s << Text(u""_s) << Text();
    QTest::newRow("absolute avatar") << QByteArray(R"({"user_id":"2","avatar":"https://cdn.example/a.png"})")
                                     << u"Ben"_s << Text(u"https://cdn.example/a.png"_s) << Text();
    QTest::newRow("nobody named") << QByteArray(R"({"nickname":"Who"})") << u"Ben"_s << Text() << Text();
}

void TestContactListNotifier::profileEvent()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, avatar);
    QFETCH(std::optional<QString>, bio);

    SignedInAccount account;
    QVERIFY(account.isReady());
    listThree(account);
    ContactListNotifier &list = contacts(account);
    wait(list.loadFromServer());

    Json event = *nimbrel::parseJson(frame);
    event["type"] = "user_profile";
    dispatch(account, event);
    // Taken only after the dispatch, since changing the list may replace its items and leave an
    // earlier reference dangling.
    const ContactItem &ben = list.state()[1];
    QCOMPARE(ben.name, name);
    QCOMPARE(ben.avatar, avatar);
    QCOMPARE(ben.bio, bio);
    QCOMPARE(list.state()[0].name, u"Ann"_s);
}

void TestContactListNotifier::serverTellsContactsOfPresenceAndProfile()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    const QString bob = befriend(account, u"bob"_s);
    ContactListNotifier &list = contacts(account);
    wait(list.loadFromServer());
    // The account's own socket session must be up before bob connects, or the presence event would
    // have nowhere to arrive.
    QVERIFY(account.server().waitForSession());
    QVERIFY(!list.state().first().isOnline);

    // Bob needs a token of his own, both to open his socket and to change his profile.
    const QString token = account.server().signIn(u"bob"_s);
    QWebSocket socket;
    socket.open(account.server().webSocketUrl(token));
    QVERIFY(nimbrel::test::TestServer::waitUntil([&] { return list.state().first().isOnline; }, 5s));
    socket.close();
    QVERIFY(nimbrel::test::TestServer::waitUntil([&] { return !list.state().first().isOnline; }, 5s));
    QCOMPARE(list.state().first().lastSeen, std::optional(account.clock().now()));

    QNetworkAccessManager network;
    QNetworkRequest request(account.server().apiUrl(u"/user/me"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // The reply itself is not checked; success shows in the profile event that renames the
    // contact. It is held because destroying it would drop the request, and it is declared after
    // the manager so that it goes first.
    std::unique_ptr<QNetworkReply> reply(
        network.put(request, QByteArrayLiteral(R"({"nickname":"Bobby","bio":"new"})")));
    QVERIFY(
        nimbrel::test::TestServer::waitUntil([&] { return list.state().first().name == u"Bobby"_s; }, 5s));
    QCOMPARE(list.state().first().bio, std::optional(u"new"_s));
    QCOMPARE(list.state().first().uuid, std::optional(bob));
}

// Contacts can be named by id or by uuid. The refused column also stands for the empty id, where
// the result is false although no request is sent.
void TestContactListNotifier::removeContact_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("by id") << u"2"_s << false << QStringList{u"1"_s, u"3"_s};
    QTest::newRow("by uuid") << u"u-3"_s << false << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("refused") << u"2"_s << true << QStringList{u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("empty id sends nothing") << QString() << true << QStringList{u"1"_s, u"2"_s, u"3"_s};
}

void TestContactListNotifier::removeContact()
{
    QFETCH(QString, named);
    QFETCH(bool, refused);
    QFETCH(QStringList, kept);

    SignedInAccount account;
    QVERIFY(account.isReady());
    listThree(account);
    // The route pattern matches whatever id follows, so one override serves all rows. A refusal
    // must leave the contact in the list.
    account.server()->override("DELETE", u"/contact/:id"_s,
                               refused ? ServerReply::envelope(4004, u"No"_s) : ServerReply::ok());
    ContactListNotifier &list = contacts(account);
    wait(list.loadFromServer());

    QCoro::Task<bool> removing = list.removeContact(named);
    QCOMPARE(QCoro::waitFor(removing), !refused);
    QCOMPARE(idsOf(list.state()), kept);
    // Looked up under the text the caller gave, so for u-3 the request must carry the uuid and not
    // the id 3.
    const auto sent = account.server()->requestsTo("DELETE", u"/contact/"_s + named);
    QCOMPARE(sent.size(), named.isEmpty() ? 0 : 1);
}

// A second initialize() sends nothing. After reset() the list is empty and not loaded, so once the
// clock has moved on, the next initialize() asks the server again and the count goes from 1 to 2.
void TestContactListNotifier::resetLoadsAgain()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    befriend(account, u"bob"_s);
    ContactListNotifier &list = contacts(account);
    wait(list.initialize());
    wait(list.initialize());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 1);

    list.reset();
    QVERIFY(list.state().isEmpty());
    QVERIFY(!list.isLoaded());
    account.clock().advance(1s);
    wait(list.initialize());
    QCOMPARE(account.server()->requestsTo("GET", kList).size(), 2);
    QCOMPARE(list.state().size(), 1);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source and
// not in a header.
NIMBREL_TEST_MAIN(TestContactListNotifier)
#include "tst_contact_list_notifier.moc"
