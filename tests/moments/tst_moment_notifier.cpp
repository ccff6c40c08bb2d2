/*
 * Drives the moments feed's state holder through a signed-in account whose requests go to a local
 * test server, then checks both the state it shows and the requests that went out. A test builds
 * its own SignedInAccount, sets canned replies with override(), runs one of the holder's
 * coroutines with QCoro::waitFor and compares holder.state(). Where the moment before the reply
 * matters, the reply hangs: the test keeps the task, waits until the server holds the request,
 * looks at the state in between and then releases it. Replies have to be set before the call that
 * asks for them. Some tests use the server's own MomentDesk instead, so that posts, comments and
 * events follow its rules.
 */
#include "support/recording_alerts.h"
#include "support/recording_preference_store.h"
#include "support/server/moment_routes.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/auth_service.h>
#include <core/services/api/websocket_provider.h>
#include <core/state/account_session.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/moments/providers/moment_provider.h>

#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::FireImmediately;
using nimbrel::Json;
using nimbrel::Moment;
using nimbrel::MomentNotifier;
using nimbrel::MomentState;
using nimbrel::server::MomentDesk;
using nimbrel::server::ServerReply;
using nimbrel::test::RecordingAlerts;
using nimbrel::test::RecordingPreferenceStore;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

namespace {

const QString kMomentNotifierList = u"/moment/list"_s;
// Has to match the prefix the holder writes under. cacheWrites() filters by it, so with a stale
// prefix the tests that expect an empty list would pass without checking anything.
const QString kCachePrefix = u"moment_feed_cache_v1_"_s;
// Upper limit for waiting on WebSocket events, which arrive on their own and leave the test no
// task to wait for.
constexpr auto kWait = 5s;

// Builds one moment as the server would send it. The defaults are no likes and not liked, so in
// tests that keep them a single accepted like shows up as a count of 1.
Json momentNotifierMomentJson(const QString &id, const QString &author = u"u1"_s, qint64 likes = 0,
                              bool liked = false)
{
    return {{"id", id},
            {"user_id", author},
            {"user_name", "Ann"},
            {"content", "hello"},
            {"created_at", "2026-01-15T08:00:00Z"},
            {"like_count", likes},
            {"is_liked", liked}};
}

// A page of `count` moments with ids prefix0, prefix1, ...
Json page(int count, const QString &prefix = u"p"_s, const QString &author = u"u1"_s)
{
    // Starts as an explicit array, so a count of 0 would still give [] and not null.
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(momentNotifierMomentJson(prefix + QString::number(i), author));
    }
    return list;
}

ServerReply momentNotifierListReply(const Json &list)
{
    return ServerReply::ok({{"list", list}});
}

// Keeps the feed's order and any repeats, so comparing two of these lists checks order and
// duplicates as well as membership.
QStringList momentNotifierIdsOf(const MomentState &state)
{
    QStringList ids;
    for (const Moment &m : state.moments) {
        ids.append(m.id);
    }
    return ids;
}

// The cast is unchecked: it relies on the registered PreferenceStore being the recording one. The
// tests call this after their account is set up.
RecordingPreferenceStore &momentNotifierPreferences()
{
    return *static_cast<RecordingPreferenceStore *>(nimbrel::platform().find<nimbrel::PreferenceStore>());
}

// Lists the feed's cache keys in the order they were written, one entry per write, so a page
// cached twice appears twice. Other preferences written by the app are left out.
QStringList cacheWrites()
{
    QStringList keys;
    for (const auto &write : momentNotifierPreferences().writes()) {
        if (write.key.startsWith(kCachePrefix)) {
            keys.append(write.key);
        }
    }
    return keys;
}

} // namespace

// The moments feed against the local server: pages and their cache, the like paths with their
// in-flight guard and roll-back, the operations that wait for the server, the notification events
// and the sign-out reset.
class TestMomentNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs firstPage() once for each row that firstPage_data() adds; the shared name with
    // the _data suffix is what pairs them.
    void firstPage_data();
    void firstPage();
    void failedLoadKeepsTheList();
    void refusedLikeRollsBackOnTheCurrentCounts();
    void secondLikeInFlightIsIgnoredAcrossBothPaths();
    void likeOutsideTheFeedSendsNothing();
    void likeWithStateOutsideTheFeed();
    void oneLikeNotifiesOneMomentAndKeepsTheStructure();
    void blockUserRemovesLaterPages();
    void repeatedIdOnPageTwoIsListedOnce();
    void failedPageKeepsThePageCounter();
    void operationsWaitForTheServer();
    void emptyIdSendsNothing();
    void noCacheWithoutAUser();
    void cacheRestoredOnInitialize();
    void eventsCountAfterReset();
    void replyReachesTheCommentAuthor_data();
    void replyReachesTheCommentAuthor();
    void replyAfterSignOutAndAnotherSignInChangesNothing();

private:
    // The holder comes from the account's container, so the reference is not to be used once the
    // account is gone.
    static MomentNotifier &feed(SignedInAccount &account)
    {
        return account.container().read(nimbrel::momentProvider);
    }
    // The holder after a first page holding `list`.
    static MomentNotifier &loadedFeed(SignedInAccount &account, const Json &list)
    {
        // The reply is set first because the load below asks for it. The length of the list
        // matters to later steps: 20 moments leave hasMore set, while fewer clear it and
        // loadMoreMoments() then sends nothing.
        account.server()->override("GET", kMomentNotifierList, momentNotifierListReply(list), 1);
        MomentNotifier &holder = feed(account);
        QCoro::waitFor(holder.loadMoments());
        return holder;
    }
    // Needs a signed-in user, since the optional is dereferenced. The key follows whoever is
    // signed in at the time of the call, so a test that changes accounts has to save the old key
    // beforehand.
    static QString cacheKey(SignedInAccount &account)
    {
        return kCachePrefix + account.container().read(nimbrel::authServiceProvider).state().user->id;
    }
    // Counts what the server has received for the method and path, including requests whose reply
    // is still held back.
    static int requestsTo(SignedInAccount &account, QByteArrayView method, const QString &path)
    {
        return int(account.server()->requestsTo(method, path).size());
    }
};

void TestMomentNotifier::firstPage_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<QString>("cached");

    // 20 is the page size the holder asks for, so a full page means another may follow. 19 is one
    // short and ends the feed.
    QTest::newRow("20 moments") << momentNotifierListReply(page(20)) << 20 << true
                                << nimbrel::dumpJsonText(page(20));
    QTest::newRow("19 moments") << momentNotifierListReply(page(19)) << 19 << false
                                << nimbrel::dumpJsonText(page(19));
    // A successful reply without the list key counts as an empty page: no error, nothing more to
    // load, and an empty array in the cache.
    QTest::newRow("no list") << ServerReply::ok(Json::object()) << 0 << false << u"[]"_s;
}

void TestMomentNotifier::firstPage()
{
    QFETCH(ServerReply, reply);
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = feed(account);
    // An earlier list is replaced, not merged.
    account.server()->override("GET", kMomentNotifierList, momentNotifierListReply(page(3, u"old"_s)), 1);
    QCoro::waitFor(holder.loadMoments());
    // With these three in place, merging would give 23, 22 and 3 moments for the rows instead of
    // 20, 19 and 0.
    QCOMPARE(holder.state().moments.size(), 3);

    account.server()->override("GET", kMomentNotifierList, reply);
    QCoro::waitFor(holder.refresh());
    QTEST(int(holder.state().moments.size()), "count");
    QTEST(holder.state().hasMore, "hasMore");
    QVERIFY(holder.state().isInitialized);
    QVERIFY(!holder.state().isLoading);
    QCOMPARE(holder.state().error, std::nullopt);
    // The last request is the refresh; the one before it belongs to the earlier load. A refresh
    // starts again at page 1.
    const auto sent = account.server()->requestsTo("GET", kMomentNotifierList).last();
    QCOMPARE(sent.queryValue(u"page"_s), u"1"_s);
    QCOMPARE(sent.queryValue(u"page_size"_s), u"20"_s);
    // The test settles before it reads the store, so it does not depend on the cache write being
    // done when refresh() returns.
    account.settle();
    QTEST(momentNotifierPreferences().value(cacheKey(account)).toString(), "cached");
}

void TestMomentNotifier::failedLoadKeepsTheList()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, page(3));
    // A copy and not a reference, so it keeps the loaded state to compare with while the holder's
    // own state moves on.
    const MomentState loaded = holder.state();

    account.server()->override("GET", kMomentNotifierList, ServerReply::envelope(5001, u"feed is resting"_s),
                               1);
    QCoro::waitFor(holder.loadMoments());
    QCOMPARE(momentNotifierIdsOf(holder.state()), momentNotifierIdsOf(loaded));
    // The message of the server's refusal is taken over as it is, while the list and isInitialized
    // stay as the good load left them.
    QCOMPARE(holder.state().error, std::optional(u"feed is resting"_s));
    QVERIFY(holder.state().isInitialized);
    QVERIFY(!holder.state().isLoading);

    // An unreadable page fails the same way.
    account.server()->override(
        "GET", kMomentNotifierList,
        momentNotifierListReply(Json::array({momentNotifierMomentJson(u"x"_s), {{"like_count", "9"}}})), 1);
    // The page mixes a good entry with one that has no id and a like_count given as text. It is
    // rejected as a whole: the good x is not added either, and the three loaded moments stay.
    QCoro::waitFor(holder.loadMoments());
    QCOMPARE(momentNotifierIdsOf(holder.state()), momentNotifierIdsOf(loaded));
    QVERIFY(holder.state().error);

    // The next change clears the error.
    holder.incrementUnreadCount();
    QCOMPARE(holder.state().error, std::nullopt);
}

// A like is shown before the server answers, so a refusal has to be undone. This test changes the
// list between the two to see which count the undoing starts from.
void TestMomentNotifier::refusedLikeRollsBackOnTheCurrentCounts()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, Json::array({momentNotifierMomentJson(u"a"_s, u"u1"_s, 5)}));

    account.server()->override("POST", u"/moment/a/like"_s, ServerReply::hang());
    // The task runs up to its request and stays suspended there. It is kept in a variable so that
    // the test can wait for its end after the reload.
    QCoro::Task<> liking = holder.toggleLike(u"a"_s);
    QVERIFY(account.server().waitForHanging());
    // The feed counts the like at once, 5 + 1 = 6, with the request still unanswered.
    QCOMPARE(holder.state().moments[0].likeCount, 6);
    QVERIFY(holder.state().moments[0].isLiked);

    // Meanwhile a reload brings a count others changed; the roll-back applies to that one.
    account.server()->override(
        "GET", kMomentNotifierList,
        momentNotifierListReply(Json::array({momentNotifierMomentJson(u"a"_s, u"u1"_s, 9, true)})), 1);
    QCoro::waitFor(holder.loadMoments());
    account.server()->releaseHanging(ServerReply::envelope(1, u"no"_s));
    QCoro::waitFor(liking);
    // The refusal takes back one like from the list as it is now: 9 - 1 = 8, not liked. Putting
    // back the state from before the like would give 5 and lose what the reload brought.
    QCOMPARE(holder.state().moments[0].likeCount, 8);
    QVERIFY(!holder.state().moments[0].isLiked);
}

// toggleLike() and toggleLikeWithState() share one guard per moment, so a second tap through
// either is dropped while the first is unanswered.
void TestMomentNotifier::secondLikeInFlightIsIgnoredAcrossBothPaths()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, Json::array({momentNotifierMomentJson(u"a"_s, u"u1"_s, 1)}));

    account.server()->override("POST", u"/moment/a/like"_s, ServerReply::hang(), 1);
    QCoro::Task<> first = holder.toggleLike(u"a"_s);
    QVERIFY(account.server().waitForHanging());
    QCoro::waitFor(holder.toggleLike(u"a"_s));
    // The ignored call hands back the state it was given, true, so the caller's button stays as it
    // is.
    QCOMPARE(QCoro::waitFor(holder.toggleLikeWithState(u"a"_s, true)), true);
    // Both paths are counted because the moment already shows as liked: a second tap that slipped
    // through would go out as an unlike and not as another like.
    QCOMPARE(requestsTo(account, "POST", u"/moment/a/like"_s) +
                 requestsTo(account, "POST", u"/moment/a/unlike"_s),
             1);
    QCOMPARE(holder.state().moments[0].likeCount, 2);

    account.server()->releaseHanging(ServerReply::ok());
    QCoro::waitFor(first);
    // The accepted reply adds nothing on top of the early change: the count was 1, became 2 with
    // the tap and stays 2.
    QCOMPARE(holder.state().moments[0].likeCount, 2);
    // Once it ended, the next one goes: an unlike.
    account.server()->override("POST", u"/moment/a/unlike"_s, ServerReply::ok(), 1);
    QCoro::waitFor(holder.toggleLike(u"a"_s));
    QCOMPARE(requestsTo(account, "POST", u"/moment/a/unlike"_s), 1);
    QCOMPARE(holder.state().moments[0].likeCount, 1);
    QVERIFY(!holder.state().moments[0].isLiked);
}

// toggleLike() takes the present state from the feed's own copy, so for an id the feed does not
// hold it does nothing.
void TestMomentNotifier::likeOutsideTheFeedSendsNothing()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, page(2));
    const MomentState before = holder.state();
    // The load that filled the feed was a request too; it is cleared so that the count below can
    // be zero.
    account.server()->clearRequests();
    QCoro::waitFor(holder.toggleLike(u"elsewhere"_s));
    QCOMPARE(account.server()->requests().size(), 0);
    QCOMPARE(holder.state(), before);
}

// Here the caller passes the present state, so a like also works for a moment the feed does not
// hold. The result is the state afterwards: a refused like returns the false it was given, an
// accepted one true.
void TestMomentNotifier::likeWithStateOutsideTheFeed()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, page(2));
    const MomentState before = holder.state();

    account.server()->override("POST", u"/moment/far/like"_s, ServerReply::envelope(3, u"no"_s), 1);
    QCOMPARE(QCoro::waitFor(holder.toggleLikeWithState(u"far"_s, false)), false);
    account.server()->override("POST", u"/moment/far/like"_s, ServerReply::ok(), 1);
    QCOMPARE(QCoro::waitFor(holder.toggleLikeWithState(u"far"_s, false)), true);
    QCOMPARE(holder.state(), before);

    // Inside the feed the accepted one moves the feed's copy after the server.
    account.server()->override("POST", u"/moment/p1/like"_s, ServerReply::ok(), 1);
    QCOMPARE(QCoro::waitFor(holder.toggleLikeWithState(u"p1"_s, false)), true);
    // p1 stands at index 1 and came with no likes, so the accepted like makes it 1.
    QCOMPARE(holder.state().moments[1].likeCount, 1);
    QVERIFY(holder.state().moments[1].isLiked);
}

// Checks how finely changes are reported: a like concerns one card, while adding or removing
// moments concerns the list. A like that also moved the structure would make the whole list
// rebuild.
void TestMomentNotifier::oneLikeNotifiesOneMomentAndKeepsTheStructure()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    nimbrel::ProviderContainer &c = account.container();
    MomentNotifier &holder = loadedFeed(account, page(3));

    int structureChanges = 0;
    QHash<QString, int> cardChanges;
    auto structure = c.listen(nimbrel::momentsStructureProvider, [&](quint64) { ++structureChanges; });
    std::vector<nimbrel::Subscription> cards;
    for (const QString &id : {u"p0"_s, u"p1"_s, u"p2"_s}) {
        // The id is captured by value because the loop variable is gone when the callback runs.
        // The counters are captured by reference, and the subscriptions are kept in the vector to
        // the end of the test.
        cards.push_back(c.listen(nimbrel::momentByIdProvider(id),
                                 [&, id](const std::optional<Moment> &) { ++cardChanges[id]; }));
    }
    account.server()->override("POST", u"/moment/p1/like"_s, ServerReply::ok(), 1);
    QCoro::waitFor(holder.toggleLike(u"p1"_s));
    QCOMPARE(structureChanges, 0);
    // An entry appears in the hash when its callback first runs, so equality with a single entry
    // also proves that p0 and p2 were not notified. It also shows that the early change and the
    // server's acceptance together notify p1 once.
    QCOMPARE(cardChanges, (QHash<QString, int>{{u"p1"_s, 1}}));
    QCOMPARE(c.read(nimbrel::momentByIdProvider(u"p1"_s)).state()->likeCount, 1);

    holder.removeMomentLocally(u"p0"_s);
    // Removing p0 changes the structure once and tells p0's own listener, whose value is now
    // empty. p2 moves up by one place but its content is the same, so it hears nothing.
    QCOMPARE(structureChanges, 1);
    QCOMPARE(cardChanges.value(u"p0"_s), 1);
    QCOMPARE(c.read(nimbrel::momentByIdProvider(u"p0"_s)).state(), std::nullopt);
    QCOMPARE(cardChanges.value(u"p2"_s), 0);
}

void TestMomentNotifier::blockUserRemovesLaterPages()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = feed(account);
    Json first = page(19, u"a"_s);
    // The twentieth entry makes the first page full. With only 19 the feed would count as ended,
    // loadMoreMoments() would ask for nothing and x2 would not arrive.
    first.push_back(momentNotifierMomentJson(u"x1"_s, u"troll"_s));
    account.server()->override("GET", kMomentNotifierList, momentNotifierListReply(first), 1);
    QCoro::waitFor(holder.loadMoments());
    account.server()->override(
        "GET", kMomentNotifierList,
        momentNotifierListReply(
            Json::array({momentNotifierMomentJson(u"x2"_s, u"troll"_s), momentNotifierMomentJson(u"b1"_s)})),
        1);
    QCoro::waitFor(holder.loadMoreMoments());
    QCOMPARE(holder.state().moments.size(), 22);

    // Refused: nothing changes.
    account.server()->override("POST", u"/moment/block-user/troll"_s, ServerReply::envelope(7, u"no"_s), 1);
    QVERIFY(!QCoro::waitFor(holder.blockUser(u"troll"_s)));
    QCOMPARE(holder.state().moments.size(), 22);

    account.server()->override("POST", u"/moment/block-user/troll"_s, ServerReply::ok(), 1);
    QVERIFY(QCoro::waitFor(holder.blockUser(u"troll"_s)));
    QVERIFY(!momentNotifierIdsOf(holder.state()).contains(u"x1"_s));
    QVERIFY(!momentNotifierIdsOf(holder.state()).contains(u"x2"_s));
    // 20 from page one and 2 from page two make 22; without x1 and x2, one from either page, 20
    // remain.
    QCOMPARE(holder.state().moments.size(), 20);
}

void TestMomentNotifier::repeatedIdOnPageTwoIsListedOnce()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, page(20));
    // A post published meanwhile pushed p19 onto page two.
    Json second = Json::array({momentNotifierMomentJson(u"p19"_s), momentNotifierMomentJson(u"q0"_s),
                               momentNotifierMomentJson(u"q0"_s)});
    account.server()->override("GET", kMomentNotifierList, momentNotifierListReply(second), 1);
    // Page two repeats p19 from page one and lists q0 twice, so ids have to be checked against the
    // loaded list and within the new page.
    QCoro::waitFor(holder.loadMoreMoments());
    QCOMPARE(account.server()->requestsTo("GET", kMomentNotifierList).last().queryValue(u"page"_s), u"2"_s);
    const QStringList ids = momentNotifierIdsOf(holder.state());
    // 20 moments plus q0 make 21. The new page's own length, three entries and so fewer than 20,
    // is what ends the feed below.
    QCOMPARE(ids.size(), 21);
    QCOMPARE(ids.count(u"p19"_s), 1);
    QCOMPARE(ids.last(), u"q0"_s);
    QVERIFY(!holder.state().hasMore);
    QVERIFY(!holder.state().isLoadingMore);
    // No more pages: nothing is asked.
    QCoro::waitFor(holder.loadMoreMoments());
    // The first load and page two make two requests; the call above added none.
    QCOMPARE(requestsTo(account, "GET", kMomentNotifierList), 2);
}

// The page number may advance only once a page has arrived. Otherwise a retry after a failure
// would skip a page and leave a gap in the feed.
void TestMomentNotifier::failedPageKeepsThePageCounter()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, page(20));
    account.server()->override("GET", kMomentNotifierList, ServerReply::failure(500, 500, u"down"_s), 1);
    QCoro::waitFor(holder.loadMoreMoments());
    QCOMPARE(holder.state().moments.size(), 20);
    QVERIFY(!holder.state().isLoadingMore);
    account.server()->override("GET", kMomentNotifierList, momentNotifierListReply(page(1, u"q"_s)), 1);
    QCoro::waitFor(holder.loadMoreMoments());
    // The retry asks for page 2 again and not page 3.
    QCOMPARE(account.server()->requestsTo("GET", kMomentNotifierList).last().queryValue(u"page"_s), u"2"_s);
    QCOMPARE(holder.state().moments.size(), 21);
}

// Runs the operations in sequence against the server's own MomentDesk, with no canned replies.
// Each step builds on what the one before left, so their order matters: comment while bob's post
// is still listed, hide it, delete the user's own, then publish into an empty feed.
void TestMomentNotifier::operationsWaitForTheServer()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    TestServer &server = account.server();
    server.signIn(u"bob"_s);
    const QString bob = server.userId(u"bob"_s);
    MomentDesk &desk = MomentDesk::of(server.backend());
    const QDateTime now = account.clock().now();
    // Bob's post is dated 60 seconds earlier, so the feed, newest first, shows it second although
    // it was posted first.
    const QString bobs = desk.post({.author = bob, .content = u"Bob's"_s, .at = now.addSecs(-60)});
    const QString mine = desk.post({.author = account.uuid(), .content = u"Mine"_s, .at = now});
    desk.addComment(bobs, bob, u"first"_s, now);

    MomentNotifier &holder = feed(account);
    QCoro::waitFor(holder.loadMoments());
    QCOMPARE(momentNotifierIdsOf(holder.state()), QStringList({mine, bobs}));

    // Bob's post cannot be deleted by the user: the server refuses and the feed keeps it.
    QVERIFY(!QCoro::waitFor(holder.deleteMoment(bobs)));
    QCOMPARE(holder.state().moments.size(), 2);

    const std::optional<nimbrel::Comment> comment = QCoro::waitFor(holder.addComment(bobs, u"Nice!"_s));
    QVERIFY(comment);
    QCOMPARE(comment->content, u"Nice!"_s);
    // Bob's own comment was there already, so the new one makes two. The feed's copy is updated
    // along with the server's.
    QCOMPARE(holder.momentById(bobs)->commentCount, 2);
    const QList<nimbrel::Comment> comments = QCoro::waitFor(holder.getComments(bobs));
    QCOMPARE(comments.size(), 2);
    QCOMPARE(comments.last().userId, account.uuid());

    QVERIFY(QCoro::waitFor(holder.setPrivate(mine)));
    QCOMPARE(holder.momentById(mine)->visibility, nimbrel::MomentVisibility::Private);
    // The desk keeps posts in the order they were made, so index 1 is the user's own. Checking it
    // shows that the change reached the server and not just the feed.
    QCOMPARE(desk.posts()[1].visibility, int(MomentDesk::Private));

    QVERIFY(QCoro::waitFor(holder.blockMoment(bobs)));
    QCOMPARE(momentNotifierIdsOf(holder.state()), QStringList({mine}));
    QVERIFY(QCoro::waitFor(holder.deleteMoment(mine)));
    QVERIFY(holder.state().moments.isEmpty());

    QVERIFY(QCoro::waitFor(holder.publishMoment(u"Hello #trail"_s, nimbrel::MomentContentType::Text, {},
                                                {u"trail"_s}, std::nullopt,
                                                nimbrel::MomentVisibility::Contacts)));
    const Json body = *server->requestsTo("POST", u"/moment/publish"_s).last().json;
    // The whole body is compared, so an extra key would fail too: without a thumbnail none is
    // sent. The enums go out as numbers, Text as 1 and Contacts as 2.
    QCOMPARE(body, (Json{{"content", "Hello #trail"},
                         {"content_type", 1},
                         {"media_urls", Json::array()},
                         {"topics", {"trail"}},
                         {"visibility", 2}}));
    // The feed was empty before, so the one moment in it now comes from the publish.
    QCOMPARE(holder.state().moments.size(), 1);
    QCOMPARE(holder.state().moments[0].content, u"Hello #trail"_s);

    QCoro::waitFor(holder.loadHotTopics());
    // The posts made directly on the desk name no topics, so the single hot topic is that of the
    // moment just published.
    QCOMPARE(holder.state().hotTopics.size(), 1);
    QCOMPARE(holder.state().hotTopics[0].name, u"trail"_s);
}

void TestMomentNotifier::emptyIdSendsNothing()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // The feed holds a moment whose id is itself empty. Looking the id up would therefore find it,
    // so the operations have to refuse an empty id on its own account.
    MomentNotifier &holder = loadedFeed(account, Json::array({momentNotifierMomentJson(u""_s)}));
    const MomentState before = holder.state();
    account.server()->clearRequests();
    QCoro::waitFor(holder.toggleLike(QString()));
    QCOMPARE(QCoro::waitFor(holder.toggleLikeWithState(QString(), false)), false);
    QVERIFY(!QCoro::waitFor(holder.addComment(QString(), u"hi"_s)));
    QVERIFY(!QCoro::waitFor(holder.deleteMoment(QString())));
    QVERIFY(!QCoro::waitFor(holder.setPrivate(QString())));
    QVERIFY(!QCoro::waitFor(holder.blockMoment(QString())));
    QVERIFY(!QCoro::waitFor(holder.blockUser(QString())));
    QVERIFY(QCoro::waitFor(holder.getComments(QString())).isEmpty());
    QCOMPARE(account.server()->requests().size(), 0);
    QCOMPARE(holder.state(), before);
}

// The cache key contains the user's id, so with nobody signed in there is no key to write under.
// The page itself is still loaded and shown.
void TestMomentNotifier::noCacheWithoutAUser()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = feed(account);
    QCoro::waitFor(account.container().read(nimbrel::authServiceProvider).logout());
    QVERIFY(!account.container().read(nimbrel::authServiceProvider).state().user);
    momentNotifierPreferences().clearWrites();
    account.server()->override("GET", kMomentNotifierList, momentNotifierListReply(page(2)), 1);
    QCoro::waitFor(holder.loadMoments());
    QCOMPARE(holder.state().moments.size(), 2);
    account.settle();
    // cacheKey() cannot be used here, as it needs a user; the check goes by the prefix instead and
    // so covers a key with an empty id as well.
    QCOMPARE(cacheWrites(), QStringList());
}

void TestMomentNotifier::cacheRestoredOnInitialize()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // The cached ids begin with c and the server's with p, so the checks below can tell which page
    // is showing. The store is filled before the holder starts.
    momentNotifierPreferences().seed(cacheKey(account), nimbrel::dumpJsonText(page(20, u"c"_s)));
    MomentNotifier &holder = feed(account);
    account.server()->override("GET", kMomentNotifierList, ServerReply::hang(), 1);
    QCoro::Task<> starting = holder.initialize();
    QVERIFY(account.server().waitForHanging());
    // The cached page shows while the server's is on its way.
    QCOMPARE(holder.state().moments.size(), 20);
    // hasMore follows from the cached page in the same way as from a fresh one: it holds 20
    // moments.
    QVERIFY(holder.state().hasMore);
    QVERIFY(holder.state().isLoading);
    account.server()->releaseHanging(momentNotifierListReply(page(2)));
    QCoro::waitFor(starting);
    // The server's page replaces the cached one; none of the c ids remain.
    QCOMPARE(momentNotifierIdsOf(holder.state()), QStringList({u"p0"_s, u"p1"_s}));
    // initialize() asks for the hot topics as well as the first page.
    QCOMPARE(requestsTo(account, "GET", u"/moment/topics/hot"_s), 1);
    // Initialized: a second start asks nothing.
    QCoro::waitFor(holder.initialize());
    QCOMPARE(requestsTo(account, "GET", kMomentNotifierList), 1);
}

void TestMomentNotifier::eventsCountAfterReset()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    RecordingAlerts alerts;
    alerts.setAppActive(false);
    MomentNotifier &holder = feed(account);
    // The WebSocket session has to be up before bob acts, otherwise his like would have no
    // connection to arrive on.
    QVERIFY(account.server().waitForSession());
    TestServer &server = account.server();
    server.signIn(u"bob"_s);
    const QString bob = server.userId(u"bob"_s);
    MomentDesk &desk = MomentDesk::of(server.backend());
    const QString post =
        desk.post({.author = account.uuid(), .content = u"Mine"_s, .at = account.clock().now()});

    // Bob's like reaches the author over the WebSocket.
    desk.like(bob, post, true);
    QVERIFY(TestServer::waitUntil([&] { return holder.state().unreadCount == 1; }, kWait));
    desk.comment(bob, post, {{"content", "Hi"}});
    QVERIFY(TestServer::waitUntil([&] { return holder.state().unreadCount == 2; }, kWait));
    QCOMPARE(alerts.sounds(), 2);
    holder.clearUnreadCount();
    QCOMPARE(holder.state().unreadCount, 0);

    // Runs the registered sign-out steps directly, without logout(), to look at the reset by
    // itself.
    for (const nimbrel::SignOutStep &step : nimbrel::signOutSteps()) {
        step.run(account.container());
    }
    QCOMPARE(holder.state(), MomentState{});
    alerts.clear();
    // Handed straight to the registry, so there is nothing to wait for. It shows that the reset
    // clears the state but leaves the holder's event handlers in place.
    account.container()
        .read(nimbrel::webSocketServiceProvider)
        .registry()
        .dispatch({{"type", "moment_like"}});
    QCOMPARE(holder.state().unreadCount, 1);
    // The recorder was cleared after the first two sounds, so the one counted here belongs to the
    // event after the reset.
    QCOMPARE(alerts.sounds(), 1);
    account.container()
        .read(nimbrel::webSocketServiceProvider)
        .registry()
        .dispatch({{"type", "moment_reply"}});
    QCOMPARE(holder.state().unreadCount, 2);
}

// The rows hold names and not ids, because the users' ids are not known until the server is up;
// the test turns the names into ids.
void TestMomentNotifier::replyReachesTheCommentAuthor_data()
{
    QTest::addColumn<QString>("replier");
    QTest::addColumn<int>("unread");
    QTest::newRow("another user answers") << u"bob"_s << 1;
    QTest::newRow("the commenter answers themselves") << u"self"_s << 0;
}

void TestMomentNotifier::replyReachesTheCommentAuthor()
{
    QFETCH(QString, replier);
    QFETCH(int, unread);
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = feed(account);
    QVERIFY(account.server().waitForSession());
    TestServer &server = account.server();
    server.signIn(u"bob"_s);
    server.signIn(u"carol"_s);
    const QString bob = server.userId(u"bob"_s);
    const QString carol = server.userId(u"carol"_s);
    MomentDesk &desk = MomentDesk::of(server.backend());
    // Carol's post, commented on by the signed-in user.
    const QString post = desk.post({.author = carol, .content = u"Carol's"_s, .at = account.clock().now()});
    desk.addComment(post, account.uuid(), u"Nice"_s, account.clock().now());
    // Carol's post is the newest and the user's comment the last on it, so this reads the id of
    // the comment just added. It has to come before the next desk.post().
    const qint64 commentId = desk.posts().back().comments.back().id;
    const QString who = replier == u"self"_s ? account.uuid() : bob;
    // The reply names the comment it answers. The post is Carol's, so the signed-in user hears of
    // it as the comment's author and not as the post's.
    desk.comment(who, post, {{"content", "Thanks"}, {"reply_to_id", QString::number(commentId)}});
    // A later event is the marker that everything before it has arrived.
    desk.comment(bob,
                 desk.post({.author = account.uuid(), .content = u"Mine"_s, .at = account.clock().now()}),
                 {{"content", "Hi"}});
    QVERIFY(TestServer::waitUntil([&] { return holder.state().unreadCount >= unread + 1; }, kWait));
    // With bob replying the count ends at 2, the reply and the marker; with the user's own reply
    // it ends at 1, the marker alone.
    QCOMPARE(holder.state().unreadCount, unread + 1);
}

// Leaves a like and a page load unanswered, changes the account, and only then lets the server
// answer. Replies to one account's requests must not touch the next one's feed or cache.
void TestMomentNotifier::replyAfterSignOutAndAnotherSignInChangesNothing()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    MomentNotifier &holder = loadedFeed(account, page(2));
    account.server()->override("POST", u"/moment/p0/like"_s, ServerReply::hang(), 1);
    QCoro::Task<> liking = holder.toggleLike(u"p0"_s);
    account.server()->override("GET", kMomentNotifierList, ServerReply::hang(), 1);
    QCoro::Task<> loading = holder.loadMoments();
    // Both requests have to be at the server before the sign-out, or the late replies would not be
    // tested.
    QVERIFY(account.server().waitForHanging(2));
    // Saved now because cacheKey() reads the current user, which is bob further down.
    const QString aliceKey = cacheKey(account);

    nimbrel::AuthService &auth = account.container().read(nimbrel::authServiceProvider);
    QCoro::waitFor(auth.logout());
    QCOMPARE(holder.state(), MomentState{});
    const QString token = account.server().signIn(u"bob"_s);
    const auto *bob = account.server().backend().user(account.server().userId(u"bob"_s));
    QVERIFY(QCoro::waitFor(auth.loginWithToken(token, account.server().backend().userJson(*bob))));
    // What was written up to here does not matter; from now on a cache write could come only from
    // a late reply.
    momentNotifierPreferences().clearWrites();

    // The late page has five alice ids, so it would be plain to see in the state or in the cache
    // if it were applied.
    account.server()->releaseHanging(momentNotifierListReply(page(5, u"alice"_s)));
    QCoro::waitFor(loading);
    QCoro::waitFor(liking);
    account.settle();
    QCOMPARE(holder.state(), MomentState{});
    QCOMPARE(cacheWrites(), QStringList());
    QVERIFY(cacheKey(account) != aliceKey);
    // The like's guard went with the reset: bob's first like of the same id goes out.
    account.server()->override("GET", kMomentNotifierList, momentNotifierListReply(page(1)), 1);
    QCoro::waitFor(holder.loadMoments());
    account.server()->override("POST", u"/moment/p0/like"_s, ServerReply::ok(), 1);
    QCoro::waitFor(holder.toggleLike(u"p0"_s));
    // The id is the one whose like was left hanging. Had its guard survived, this tap would be
    // dropped and the count would stay 0.
    QCOMPARE(holder.state().moments[0].likeCount, 1);
    account.settle();
    // One write since the clearing, under bob's key: the page is cached, and the like after it
    // adds no second write.
    QCOMPARE(cacheWrites(), QStringList({cacheKey(account)}));
}

// The class has Q_OBJECT inside a .cpp file, so moc's output is included at the end, where the
// class is already declared.
NIMBREL_TEST_MAIN(TestMomentNotifier)
#include "tst_moment_notifier.moc"
