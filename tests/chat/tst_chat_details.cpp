/*
 * Checks what the chat detail, member, mute status and pinned message holders show and how many
 * requests they cost, against a test server. A test signs in an account, usually sets the server's
 * answers, watches a provider through the account's container and then compares its state with the
 * requests the server recorded. Answers have to be set before the watch, because watching starts
 * the first fetch. Two kinds of time are in play: caching, delays and refresh timers follow
 * account.clock(), which moves only when a test advances it, while server answers take real time
 * and are waited for with waitUntil().
 */
#include "support/server/server_reply.h"
#include "support/server/server_request.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/services/api/websocket_provider.h>
#include <core/state/account_session.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <features/chat/providers/chat_detail_provider.h>
#include <features/chat/providers/mute_status_provider.h>
#include <features/chat/providers/paged_members_provider.h>
#include <features/chat/providers/pinned_messages_provider.h>

#include <QCoroTask>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::Json;
using nimbrel::PagedMembersNotifier;
using nimbrel::PinnedMessagesNotifier;
using nimbrel::server::ServerReply;
using nimbrel::server::ServerRequest;
using nimbrel::test::SignedInAccount;
using nimbrel::test::TestServer;

namespace {

// No test adds this chat to the backend. Where its content matters, the server's answers are
// overridden.
const QString kChat = u"g1"_s;
// Route patterns, for overriding answers. Counting requests takes the real path instead, such as
// /chat/g1/members.
const QString kMembers = u"/chat/:id/members"_s;
const QString kPinned = u"/message/pinned"_s;

// The number makes the identity: member(7) is u7, "Member 7". Pages that overlap in numbers
// therefore repeat the same users.
Json member(int i)
{
    return {{"user_id", u"u%1"_s.arg(i)}, {"nickname", u"Member %1"_s.arg(i)}};
}

// A page of members `from` to `to` - 1.
ServerReply page(int from, int to, bool hasMore, int total = 200)
{
    // `total` and `hasMore` are sent as given and not worked out from the list, so page(45, 95,
    // false) holds u45 to u94, fifty members, and still says 200 in all.
    Json list = Json::array();
    for (int i = from; i < to; ++i) {
        list.push_back(member(i));
    }
    return ServerReply::ok({{"list", list}, {"total", total}, {"has_more", hasMore}});
}

// The text repeats the id, and the sequence number is 1 for each of them.
Json pinnedMessage(const QString &id)
{
    return {{"msg_id", id}, {"chat_id", kChat}, {"seq", 1}, {"content", {{"text", id}}}};
}

QStringList chatDetailsIdsOf(const QList<nimbrel::MessageItem> &items)
{
    QStringList ids;
    for (const nimbrel::MessageItem &item : items) {
        ids << item->id;
    }
    return ids;
}

QStringList userIdsOf(const QList<nimbrel::wire::ChatMember> &members)
{
    QStringList ids;
    for (const nimbrel::wire::ChatMember &m : members) {
        ids << m.userId;
    }
    return ids;
}

// Counts everything recorded since the start or the last clearRequests(), the first fetch
// included. The cast lets QCOMPARE set it against a plain int.
int countTo(SignedInAccount &account, QByteArrayView method, const QString &path)
{
    return int(account.server()->requestsTo(method, path).size());
}

} // namespace

// The per-conversation holders: details and members kept a minute, the mute status that fetches itself
// again when the mute ends, the paged member list and the pinned messages.
class TestChatDetails : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detailsAndMembersAreKeptAMinute();
    void failedFetchesGiveEmptyValues();
    void muteStatusRefreshesWhenTheMuteEnds_data();
    void muteStatusRefreshesWhenTheMuteEnds();

    void nextPageAddsOnlyNewMembers();
    void onlyTheLastKeywordIsLoaded();
    void aStaleFirstPageIsDropped();
    void aCurrentFirstPageEndsTheNextPageItOutdated_data();
    void aCurrentFirstPageEndsTheNextPageItOutdated();
    void aFailedNextPageWaitsThreeSeconds();

    void pinnedEventsDuringAFetchCostOneMoreFetch();
    void unpinnedEvent_data();
    void unpinnedEvent();
    void pinAndUnpinThroughTheServer();
    void signOutDiscardsDetailsAndPinnedListsAfterTheMessages();
};

void TestChatDetails::detailsAndMembersAreKeptAMinute()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    const QString chatId = account.server().backend().addChat(
        {.type = nimbrel::server::Backend::ChatType::Group, .name = u"Team"_s, .ownerId = account.uuid()});
    const QString detailPath = u"/chat/"_s + chatId;
    const QString membersPath = detailPath + u"/members"_s;
    nimbrel::ProviderContainer &c = account.container();

    auto details = c.watch(nimbrel::chatDetailProvider(chatId));
    auto members = c.watch(nimbrel::chatMembersProvider(chatId));
    // Watching alone starts the fetch, so the state is loading before any answer can have come.
    QVERIFY(details->state().isLoading);
    QVERIFY(TestServer::waitUntil([&] { return !details->state().isLoading && !members->state().isLoading; },
                                  5s));
    QCOMPARE(details->state().value->name, std::optional(u"Team"_s));
    QCOMPARE(userIdsOf(members->state().value), QStringList{account.uuid()});

    // Back within a minute: the same values, no request.
    details = {};
    members = {};
    // Letting go of both handles removed the last watchers, and the minute runs from there. 59 s
    // is just short of it, so both values must still be there, with one request each.
    account.clock().advance(59s);
    details = c.watch(nimbrel::chatDetailProvider(chatId));
    members = c.watch(nimbrel::chatMembersProvider(chatId));
    QVERIFY(!details->state().isLoading);
    QVERIFY(!members->state().isLoading);
    QCOMPARE(countTo(account, "GET", detailPath), 1);
    QCOMPARE(countTo(account, "GET", membersPath), 1);

    // A minute after the last watcher left: fetched anew.
    details = {};
    members = {};
    // Exactly 60 s without a watcher is already too long: the values are gone and watching again
    // starts from loading.
    account.clock().advance(60s);
    details = c.watch(nimbrel::chatDetailProvider(chatId));
    members = c.watch(nimbrel::chatMembersProvider(chatId));
    QVERIFY(details->state().isLoading);
    QVERIFY(account.server().waitForRequests("GET", detailPath, 2));
    QVERIFY(account.server().waitForRequests("GET", membersPath, 2));

    // Discarding a watched value fetches it again at once.
    QVERIFY(TestServer::waitUntil([&] { return !details->state().isLoading; }, 5s));
    // The fetch above has to be finished first, or the loading state below could be left over from
    // it. With a watcher present, the third request goes out without anyone watching anew.
    c.invalidate(nimbrel::chatDetailProvider(chatId));
    QVERIFY(details->state().isLoading);
    QVERIFY(account.server().waitForRequests("GET", detailPath, 3));
}

void TestChatDetails::failedFetchesGiveEmptyValues()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // "*" answers every method on the route. Both requests get an error envelope, so this covers a
    // refusal by the server, not a lost connection.
    account.server()->override("*", u"/chat/:id"_s, ServerReply::envelope(5001, u"no"_s));
    account.server()->override("*", kMembers, ServerReply::envelope(5001, u"no"_s));
    auto details = account.container().watch(nimbrel::chatDetailProvider(kChat));
    auto members = account.container().watch(nimbrel::chatMembersProvider(kChat));
    QVERIFY(TestServer::waitUntil([&] { return !details->state().isLoading && !members->state().isLoading; },
                                  5s));
    // Loading still ends after a failure. The details then have no value at all, while the members
    // are an empty list, so users of the list need no extra case.
    QCOMPARE(details->state().value, std::nullopt);
    QVERIFY(members->state().value.isEmpty());
}

void TestChatDetails::muteStatusRefreshesWhenTheMuteEnds_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<qint64>("endsInMs");       // 0: no end time
    QTest::addColumn<qint64>("refreshAfterMs"); // 0: no refresh
    // The rows fit one rule: end time plus 1 s, kept between 5 s and 60 s. 10 + 1 gives 11 s, 59 +
    // 1 gives 60 s, 300 + 1 is cut to 60 s, and -3 + 1 is raised to 5 s, so a mute that is already
    // over does not cause one fetch after another.
    QTest::newRow("ends in 10 s: after 11 s") << true << qint64(10'000) << qint64(11'000);
    QTest::newRow("ends in 5 min: after 60 s") << true << qint64(300'000) << qint64(60'000);
    QTest::newRow("ends in 59 s: after 60 s") << true << qint64(59'000) << qint64(60'000);
    QTest::newRow("ended 3 s ago: after 5 s, not at once") << true << qint64(-3'000) << qint64(5'000);
    QTest::newRow("muted without end: never") << true << qint64(0) << qint64(0);
    // The end time lies ahead here, yet nothing is planned, because the user is not muted.
    QTest::newRow("not muted: never") << false << qint64(10'000) << qint64(0);
}

void TestChatDetails::muteStatusRefreshesWhenTheMuteEnds()
{
    QFETCH(bool, muted);
    QFETCH(qint64, endsInMs);
    QFETCH(qint64, refreshAfterMs);
    SignedInAccount account;
    QVERIFY(account.isReady());
    Json status{{"is_muted", muted}, {"mute_end_time", nullptr}};
    // With 0 the end time stays null, which stands for a mute without end.
    if (endsInMs != 0) {
        // Worked out from the account's clock, the one the holder's timer follows. The machine's
        // own time would not match the advances below.
        status["mute_end_time"] = nimbrel::formatIsoTime(account.clock().now().addMSecs(endsInMs).toUTC());
    }
    account.server()->override("GET", u"/chat/:id/mute-status"_s, ServerReply::ok(status));
    const nimbrel::MuteStatusKey key{kChat, u"u-me"_s};
    auto mute = account.container().watch(nimbrel::myMuteStatusProvider(key));
    QVERIFY(TestServer::waitUntil([&] { return !mute->state().isLoading; }, 5s));
    QCOMPARE(mute->state().value->isMuted, muted);
    // The key's second part must reach the server as the user_id of the query.
    QCOMPARE(account.server()->requests().last().queryValue(u"user_id"_s), u"u-me"_s);

    if (refreshAfterMs == 0) {
        // Ten minutes are far beyond the longest delay of 60 s, so a planned refresh would have
        // replaced the holder by then.
        const nimbrel::MuteStatusNotifier *first = &*mute;
        account.clock().advance(10min);
        QCOMPARE(&*mute, first);
        return;
    }
    // The holder discards itself when the timer fires: a new one fetches (its answer may come back
    // while the clock delivers what the timer posted, so the holder, not its state, tells).
    const nimbrel::MuteStatusNotifier *first = &*mute;
    // One millisecond early the old holder must still be there, and the next millisecond must
    // replace it. This pins the delay exactly: for the first row nothing at 10,999 ms and a new
    // holder at 11,000 ms.
    account.clock().advance(std::chrono::milliseconds(refreshAfterMs - 1));
    QCOMPARE(&*mute, first);
    account.clock().advance(1ms);
    // `first` may point to a destroyed holder by now. It is only compared as an address and must
    // not be followed.
    QVERIFY(&*mute != first);
    // The second request shows that the new holder really asked the server again.
    QVERIFY(account.server().waitForRequests("GET", u"/chat/%1/mute-status"_s.arg(kChat), 2));
    QVERIFY(TestServer::waitUntil([&] { return !mute->state().isLoading; }, 5s));
}

void TestChatDetails::nextPageAddsOnlyNewMembers()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // The answer depends on the page asked for, so the test also shows that loadMore() asks for a
    // page other than the first.
    account.server()->override("GET", kMembers, [](const ServerRequest &r) {
        // The list shifted on the server between the pages: the second repeats five members.
        return r.queryValue(u"page"_s) == u"1"_s ? page(0, 50, true) : page(45, 95, false);
    });
    auto paged = account.container().watch(nimbrel::pagedMembersProvider(kChat));
    QVERIFY(TestServer::waitUntil([&] { return !paged->state().loading; }, 5s));
    QCOMPARE(paged->state().members.size(), 50);
    QCOMPARE(account.server()->requests().last().queryValue(u"page_size"_s), u"50"_s);
    QCOMPARE(account.server()->requests().last().queryValue(u"keyword"_s), QString());

    QCoro::waitFor(paged->loadMore());
    // 50 members plus 50 more, less the repeated u45 to u49, makes 95. The new ones go at the end,
    // so u94 is last.
    QCOMPARE(paged->state().members.size(), 95);
    QCOMPARE(paged->state().members.last().userId, u"u94"_s);
    QVERIFY(!paged->state().hasMore);
    QVERIFY(!paged->state().loadingMore);
    // Nothing more to load.
    QCoro::waitFor(paged->loadMore());
    // The first page and the second: the third call sent nothing, since hasMore was already false.
    QCOMPARE(countTo(account, "GET", u"/chat/%1/members"_s.arg(kChat)), 2);
}

void TestChatDetails::onlyTheLastKeywordIsLoaded()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMembers, page(0, 3, false));
    auto paged = account.container().watch(nimbrel::pagedMembersProvider(kChat));
    QVERIFY(TestServer::waitUntil([&] { return !paged->state().loading; }, 5s));
    // Forgets the first load, so the count below covers only what searching sends.
    account.server()->clearRequests();

    paged->search(u"an"_s);
    account.clock().advance(200ms);
    // Starts the 300 ms again. After the next 299 ms the first keyword is 499 ms old but the
    // second only 299 ms, so nothing may have been taken over yet.
    paged->search(u"  ann "_s);
    account.clock().advance(299ms);
    QCOMPARE(paged->state().keyword, QString());
    account.clock().advance(1ms);
    // The blanks around the keyword are cut off before it is shown or sent.
    QCOMPARE(paged->state().keyword, u"ann"_s);
    QVERIFY(account.server().waitForRequests("GET", u"/chat/%1/members"_s.arg(kChat)));
    // A single request in all: "an" was replaced before its time was up and never reached the
    // server.
    QCOMPARE(account.server()->requests().size(), 1);
    QCOMPARE(account.server()->requests().first().queryValue(u"keyword"_s), u"ann"_s);

    // Typed and taken back within 300 ms: the list already shows that keyword.
    QVERIFY(TestServer::waitUntil([&] { return !paged->state().loading; }, 5s));
    paged->search(u"anne"_s);
    paged->search(u"ann"_s);
    // Well past the 300 ms. The last word typed equals the keyword already shown, so the list
    // neither changes nor loads again.
    account.clock().advance(1s);
    QCOMPARE(paged->state().keyword, u"ann"_s);
    QVERIFY(!paged->state().loading);
}

void TestChatDetails::aStaleFirstPageIsDropped()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMembers, [](const ServerRequest &r) {
        return r.queryValue(u"keyword"_s) == u"b"_s ? page(100, 102, false) : page(0, 50, true);
    });
    // An override with a count goes before the lasting one and is then used up. The first request
    // hangs, and later ones get the answers set above.
    account.server()->override("GET", kMembers, ServerReply::hang(), 1);
    auto paged = account.container().watch(nimbrel::pagedMembersProvider(kChat));
    QVERIFY(account.server().waitForHanging());

    paged->search(u"b"_s);
    account.clock().advance(300ms);
    QVERIFY(TestServer::waitUntil([&] { return !paged->state().loading; }, 5s));
    QCOMPARE(userIdsOf(paged->state().members), (QStringList{u"u100"_s, u"u101"_s}));

    // The first load, for no keyword, answers last: dropped.
    account.server()->releaseHanging();
    QVERIFY(TestServer::waitUntil([&] { return account.server()->hangingCount() == 0; }, 5s));
    // A hanging count of zero only says that the server has let the answer go. This gives it time
    // to reach the client, where a list that took it would change.
    QTest::qWait(100);
    QCOMPARE(userIdsOf(paged->state().members), (QStringList{u"u100"_s, u"u101"_s}));
    QCOMPARE(paged->state().total, 200);
}

void TestChatDetails::aCurrentFirstPageEndsTheNextPageItOutdated_data()
{
    QTest::addColumn<bool>("firstPageFails");
    QTest::newRow("the first page fails") << true;
    QTest::newRow("the first page arrives") << false;
}

// A next page is held back while the list is loaded anew from the start, so its answer belongs to
// a list that is no longer current. The reload must end that wait whether it succeeds or fails.
void TestChatDetails::aCurrentFirstPageEndsTheNextPageItOutdated()
{
    QFETCH(bool, firstPageFails);
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMembers, [](const ServerRequest &r) {
        return r.queryValue(u"page"_s) == u"1"_s ? page(0, 50, true) : page(50, 60, false);
    });
    auto paged = account.container().watch(nimbrel::pagedMembersProvider(kChat));
    QVERIFY(TestServer::waitUntil([&] { return !paged->state().loading; }, 5s));

    account.server()->override("GET", kMembers, ServerReply::hang(), 1);
    // Kept as a task and not waited for, since its answer hangs. The call itself already sends the
    // request and sets loadingMore.
    QCoro::Task<> outdated = paged->loadMore();
    QVERIFY(account.server().waitForHanging());
    QVERIFY(paged->state().loadingMore);

    // Set only after the next page is known to hang, so this single answer goes to the refresh and
    // not to that page.
    account.server()->override(
        "GET", kMembers, firstPageFails ? ServerReply::envelope(5001, u"busy"_s) : page(0, 50, true), 1);
    QCoro::waitFor(paged->refresh());
    QVERIFY(!paged->state().loading);
    QVERIFY(!paged->state().failed); // members stay on show after a failure too
    // Already cleared while the old request still hangs at the server. Otherwise the list could
    // not load further until that request came back.
    QVERIFY(!paged->state().loadingMore);
    QCOMPARE(paged->state().members.size(), 50);

    // A next page may go again; the outdated one's answer is dropped, this one's taken once.
    QCoro::Task<> again = paged->loadMore();
    QVERIFY(paged->state().loadingMore);
    // Gives the held request an answer of its own. The new request is answered by the lasting
    // override, so both bring u50 to u59.
    account.server()->releaseHanging(page(50, 60, false));
    QCoro::waitFor(std::move(again));
    // The outdated task has to end as well, and the checks below look at the list after both
    // answers: 50 + 10 = 60 members.
    QCoro::waitFor(std::move(outdated));
    QCOMPARE(paged->state().members.size(), 60);
    QVERIFY(!paged->state().loadingMore);
}

void TestChatDetails::aFailedNextPageWaitsThreeSeconds()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Good for one request only. The first page arrives, and every load after it meets the error
    // set below.
    account.server()->override("GET", kMembers, page(0, 50, true), 1);
    auto paged = account.container().watch(nimbrel::pagedMembersProvider(kChat));
    QVERIFY(TestServer::waitUntil([&] { return !paged->state().loading; }, 5s));
    account.server()->override("GET", kMembers, ServerReply::envelope(5001, u"busy"_s));
    const QString path = u"/chat/%1/members"_s.arg(kChat);

    QCoro::waitFor(paged->loadMore());
    // The first page and the attempt that failed. The list is free again afterwards, but the pause
    // has begun.
    QCOMPARE(countTo(account, "GET", path), 2);
    QVERIFY(!paged->state().loadingMore);
    account.clock().advance(2999ms);
    // One millisecond short of three seconds: the call finishes without sending anything, so the
    // count stays at 2.
    QCoro::waitFor(paged->loadMore());
    QCOMPARE(countTo(account, "GET", path), 2);
    account.clock().advance(1ms);
    // At 3000 ms exactly the next attempt goes out. The pause only holds loading back; it does not
    // start an attempt by itself.
    QCoro::waitFor(paged->loadMore());
    QCOMPARE(countTo(account, "GET", path), 3);
}

void TestChatDetails::pinnedEventsDuringAFetchCostOneMoreFetch()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kPinned, ServerReply::ok(Json::array({pinnedMessage(u"p1"_s)})));
    // Holds the first fetch open so that the events below arrive in the middle of it. The fetch
    // that follows gets the lasting answer above.
    account.server()->override("GET", kPinned, ServerReply::hang(), 1);
    auto pinned = account.container().watch(nimbrel::pinnedMessagesProvider(kChat));
    QVERIFY(account.server().waitForHanging());
    QCOMPARE(account.server()->requests().last().queryValue(u"chat_id"_s), kChat);

    auto &registry = account.container().read(nimbrel::webSocketServiceProvider).registry();
    // Two events, to show that they are gathered: what matters is that something changed during
    // the fetch, not how often.
    for (int i = 0; i < 2; ++i) {
        registry.dispatch({{"type", "message_pinned"}, {"chat_id", kChat}, {"msg_id", "p1"}});
    }
    // Another conversation's event is not this list's.
    registry.dispatch({{"type", "message_pinned"}, {"chat_id", "other"}});
    // The events are handled inside dispatch(), so the count can be checked at once. Nothing new
    // may start while the first fetch is still running.
    QCOMPARE(pinned->fetchCount(), 1);

    account.server()->releaseHanging();
    QVERIFY(
        TestServer::waitUntil([&] { return pinned->fetchCount() == 2 && pinned->state().size() == 1; }, 5s));
    // Leaves room for a third fetch to show itself, which would mean one fetch for each event and
    // not one for both.
    QTest::qWait(100);
    QCOMPARE(pinned->fetchCount(), 2);
    QCOMPARE(countTo(account, "GET", kPinned), 2);
    QVERIFY(pinned->isPinned(u"p1"_s));
}

void TestChatDetails::unpinnedEvent_data()
{
    QTest::addColumn<Json>("frame");
    QTest::addColumn<QStringList>("left");
    // Counts the first load too: 1 means that the event was settled from the list at hand, 2 that
    // the list was fetched again.
    QTest::addColumn<int>("fetches");
    QTest::addColumn<bool>("logged");
    const QStringList both{u"p1"_s, u"p2"_s};
    const auto frame = [](Json fields) {
        fields["type"] = "message_unpinned";
        return fields;
    };
    QTest::newRow("all") << frame({{"chat_id", kChat}, {"all", true}}) << QStringList{} << 1 << false;
    QTest::newRow("one of them") << frame({{"chat_id", kChat}, {"msg_id", "p1"}}) << QStringList{u"p2"_s} << 1
                                 << false;
    // An id that is not in the list needs no fetch, as there is nothing to remove.
    QTest::newRow("an unknown id") << frame({{"chat_id", kChat}, {"msg_id", "zz"}}) << both << 1 << false;
    // An event that does not say what was unpinned leaves only a new fetch. Both messages stay
    // because the server's answer is still the same two.
    QTest::newRow("neither: fetched again") << frame({{"chat_id", kChat}}) << both << 2 << false;
    QTest::newRow("an empty id: fetched again")
        << frame({{"chat_id", kChat}, {"msg_id", ""}}) << both << 2 << false;
    // Only a real boolean counts for `all`. The text "true" is treated like a missing field and
    // leads to a fetch, so it does not empty the list.
    QTest::newRow("all as text is not all")
        << frame({{"chat_id", kChat}, {"all", "true"}}) << both << 2 << false;
    QTest::newRow("another conversation")
        << frame({{"chat_id", "other"}, {"all", true}}) << both << 1 << false;
    // An id of the wrong type makes the handler fail. The error is logged, and the list stays as
    // it was without another fetch.
    QTest::newRow("a numeric id") << frame({{"chat_id", kChat}, {"msg_id", 7}}) << both << 1 << true;
}

void TestChatDetails::unpinnedEvent()
{
    QFETCH(Json, frame);
    QFETCH(QStringList, left);
    QFETCH(int, fetches);
    QFETCH(bool, logged);
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override(
        "GET", kPinned, ServerReply::ok(Json::array({pinnedMessage(u"p1"_s), pinnedMessage(u"p2"_s)})));
    auto pinned = account.container().watch(nimbrel::pinnedMessagesProvider(kChat));
    QVERIFY(TestServer::waitUntil([&] { return pinned->state().size() == 2; }, 5s));

    QStringList lines;
    nimbrel::ScopedLogSink sink([&](const QString &line) {
        // Only handler errors are kept, so other lines logged meanwhile do not upset the check on
        // `logged`.
        if (line.startsWith(u"[WS] Handler error"_s)) {
            lines << line;
        }
    });
    account.container().read(nimbrel::webSocketServiceProvider).registry().dispatch(frame);
    // Checked straight after dispatch(): a new fetch is counted when it starts, not when its
    // answer arrives.
    QCOMPARE(pinned->fetchCount(), fetches);
    QVERIFY(TestServer::waitUntil([&] { return countTo(account, "GET", kPinned) == fetches; }, 5s));
    // Lets the answer of a second fetch arrive before the list is compared.
    QTest::qWait(50);
    QCOMPARE(chatDetailsIdsOf(pinned->state()), left);
    QCOMPARE(!lines.isEmpty(), logged);
}

void TestChatDetails::pinAndUnpinThroughTheServer()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    nimbrel::server::Backend &backend = account.server().backend();
    const QString chatId = backend.addChat(
        {.type = nimbrel::server::Backend::ChatType::Group, .name = u"Team"_s, .ownerId = account.uuid()});
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        // The messages lie one second apart in the past, from 100 s ago for m0 to 98 s ago for m2,
        // so their order by time is clear.
        const auto sent =
            backend.addMessage(chatId, account.uuid(), 1, {{"text", u"m%1"_s.arg(i).toStdString()}},
                               account.clock().now().addSecs(-100 + i));
        // std::get throws if addMessage() gave back something other than the message, so a failed
        // setup ends the test here.
        ids << QString::fromStdString(std::get<Json>(sent)["msg_id"].get<std::string>());
    }
    // No answer is overridden in this test: the list loads from the backend, and the pins go to it
    // as well.
    auto pinned = account.container().watch(nimbrel::pinnedMessagesProvider(chatId));
    QVERIFY(TestServer::waitUntil(
        [&] { return pinned->fetchCount() == 1 && countTo(account, "GET", kPinned) == 1; }, 5s));

    QVERIFY(QCoro::waitFor(pinned->pin(ids[0])));
    QVERIFY(QCoro::waitFor(pinned->pin(ids[2])));
    QVERIFY(pinned->isPinned(ids[0]));
    // ids[2] comes first; it is both the newer message and the one pinned later.
    QCOMPARE(chatDetailsIdsOf(pinned->state()), (QStringList{ids[2], ids[0]}));

    QVERIFY(QCoro::waitFor(pinned->unpin(ids[2])));
    QCOMPARE(chatDetailsIdsOf(pinned->state()), QStringList{ids[0]});
    // A pin the server refuses gives false and must leave the list untouched.
    QVERIFY(!QCoro::waitFor(pinned->pin(u"no-such-message"_s)));
    QCOMPARE(chatDetailsIdsOf(pinned->state()), QStringList{ids[0]});

    QVERIFY(QCoro::waitFor(pinned->unpinAll()));
    QVERIFY(pinned->state().isEmpty());
}

void TestChatDetails::signOutDiscardsDetailsAndPinnedListsAfterTheMessages()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    QStringList names;
    for (const nimbrel::SignOutStep &step : nimbrel::signOutSteps()) {
        names << QString::fromLatin1(step.name);
    }
    // indexOf() gives -1 for a name that is not there. Because messageList is checked to be at 0
    // or above, the chain of comparisons below also proves that the other three steps exist.
    const auto at = [&names](const char16_t *name) { return names.indexOf(QString::fromUtf16(name)); };
    QVERIFY(at(u"messageList") >= 0);
    QVERIFY(at(u"messageList") < at(u"pinnedMessages"));
    QVERIFY(at(u"pinnedMessages") < at(u"chatDetail"));
    QVERIFY(at(u"chatDetail") < at(u"chatList"));

    nimbrel::ProviderContainer &c = account.container();
    auto details = c.watch(nimbrel::chatDetailProvider(kChat));
    auto pinned = c.watch(nimbrel::pinnedMessagesProvider(kChat));
    auto &registry = c.read(nimbrel::webSocketServiceProvider).registry();
    // The list listens for pin events while it lives. The same count must be zero at the end, or a
    // discarded list would still be called for new events.
    QCOMPARE(registry.handlerCount(u"message_pinned"_s), 1);
    for (const nimbrel::SignOutStep &step : nimbrel::signOutSteps()) {
        const QString name = QString::fromLatin1(step.name);
        // Only these two steps run, in the order of the list, so the result cannot come from some
        // other step.
        if (name == u"pinnedMessages"_s || name == u"chatDetail"_s) {
            step.run(c);
        }
    }
    // Both are gone although `details` and `pinned` still hold their watches. This differs from
    // invalidate() on a watched value, which fetches it again at once.
    QVERIFY(!c.find(nimbrel::chatDetailProvider(kChat)));
    QVERIFY(!c.find(nimbrel::pinnedMessagesProvider(kChat)));
    QCOMPARE(registry.handlerCount(u"message_pinned"_s), 0);
    QCOMPARE(registry.handlerCount(u"message_unpinned"_s), 0);
}

NIMBREL_TEST_MAIN(TestChatDetails)
#include "tst_chat_details.moc"
