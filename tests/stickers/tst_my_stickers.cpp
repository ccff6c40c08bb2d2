/*
 * Drives the notifier that holds a user's installed packs and recent stickers, with requests going
 * to a local server, and compares its state, the server's request log and the preference store. A
 * fresh platform, server, client and notifier are built for each test, with two users signed in
 * and the demo packs given to Alice. The notifier learns whose packs it handles from a callback
 * that reads m_user. Tests about overlapping calls let the server hold a reply, look at the state
 * while the coroutine is suspended, then release the reply and wait for the task; waiting before
 * the release would leave the task without its answer.
 */
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/server/sticker_routes.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/api/api_client.h>
#include <core/state/account_session.h>
#include <core/utils/json.h>
#include <features/stickers/providers/sticker_provider.h>
#include <shared/widgets/sticker_cache.h>

#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

namespace {

// Pack ids of the demo catalogue (sticker_routes.cpp), in the order they are added.
constexpr qint64 kMyStickersShapes = 1;
constexpr qint64 kMyStickersFaces = 2;
constexpr qint64 kMyStickersParty = 3;
constexpr qint64 kRainbow = 4; // 24 stickers; the store shows 5 of them

// Serves both as a server reply and as the stored copy. Sticker ids are id * 100 + i, so
// storedPack(5, 2) holds 501 and 502. The count always equals the length of the list, and with 0
// stickers the list is still an empty array, not null.
Json storedPack(qint64 id, int stickers)
{
    Json list = Json::array();
    for (int i = 1; i <= stickers; ++i) {
        list.push_back({{"id", id * 100 + i},
                        {"pack_id", id},
                        {"url", "/uploads/stickers/" + std::to_string(id) + "/s.png"}});
    }
    return {{"id", id}, {"name", "stored"}, {"sticker_count", stickers}, {"stickers", list}};
}

// Keeps the order of the packs, so a comparison with the result checks their positions as well as
// which packs are there.
QList<qint64> idsOf(const QList<StickerPack> &packs)
{
    QList<qint64> ids;
    for (const StickerPack &p : packs) {
        ids.append(p.id);
    }
    return ids;
}

} // namespace

// The user's packs against the local server, with the preference store recording what is kept.
class TestMyStickers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void storedPacksShowBeforeTheReply_data();
    void storedPacksShowBeforeTheReply();
    void ensureLoadedRefreshesOncePerFiveMinutes();
    void incompletePackIsFetchedWholeAndGoesFirst();
    void installingAListedPackLeavesOneCopyInFront();
    void refreshOvertakenByAnInstallStillEndsLoading();
    void refreshOvertakenByANewerRefreshLeavesLoadingToIt();
    void anotherUserSeesNoneOfTheFirstUsersPacks();
    void endOfTheAccountDropsTheHolder();
    void recents_data();
    void recents();
    void failedInstallChangesNothing();

private:
    QString keyOf(const char *prefix, const QString &user) const { return QLatin1String(prefix) + user; }
    int requestsTo(QByteArrayView method, const QString &path) const
    {
        return int(m_server->server().requestsTo(method, path).size());
    }
    MyStickersNotifier &notifier() { return *m_notifier; }

    // The notifier is built with a reference to the client, so it is declared after it and would
    // also be destroyed before it.
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<MyStickersNotifier> m_notifier;
    // The user id that the notifier's callback returns; assigning to it switches the user under an
    // existing notifier.
    QString m_user;
    QString m_alice;
    QString m_bob;
    QString m_aliceToken;
    QString m_bobToken;
};

void TestMyStickers::init()
{
    m_platform = std::make_unique<FakePlatform>();
    m_server = std::make_unique<TestServer>();
    m_aliceToken = m_server->signIn(u"alice"_s);
    m_bobToken = m_server->signIn(u"bob"_s);
    // The ids are read after the sign-ins, and Alice's is needed for the seeding below. Bob starts
    // with no packs of his own.
    m_alice = m_server->userId(u"alice"_s);
    m_bob = m_server->userId(u"bob"_s);
    server::seedDemoStickerPacks(m_server->backend(), {m_alice});
    m_api = std::make_unique<ApiClient>();
    m_api->setToken(m_aliceToken);
    m_user = m_alice;
    // The callback captures this and reads m_user whenever it is called, so it follows a later
    // change of user instead of keeping Alice's id.
    m_notifier = std::make_unique<MyStickersNotifier>(*m_api, [this] { return m_user; });
}

void TestMyStickers::cleanup()
{
    // Torn down in the reverse order of init(): the notifier refers to the client, so it has to go
    // first. The sticker cache is static and would otherwise carry its state into the next test.
    m_notifier.reset();
    m_api.reset();
    m_server.reset();
    m_platform.reset();
    StickerCache::resetForTesting();
}

void TestMyStickers::storedPacksShowBeforeTheReply_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::newRow("the server answers") << true;
    QTest::newRow("the server is down") << false;
}

void TestMyStickers::storedPacksShowBeforeTheReply()
{
    QFETCH(bool, serverUp);
    // Of the five entries only 5 and 7 are usable: 0 is no valid id, 6 has no stickers and "junk"
    // is not an object. One bad entry must not cost the user the good ones around it.
    const Json stored = {storedPack(5, 2), storedPack(0, 1), storedPack(6, 0), "junk", storedPack(7, 1)};
    m_platform->prefs().seed(keyOf(MyStickersNotifier::kPacksKeyPrefix, m_alice), dumpJsonText(stored));
    m_server->server().override("GET", u"/sticker/mine"_s,
                                serverUp ? ServerReply::hang() : ServerReply::failure(500, 500, u"down"_s),
                                1);

    // A QCoro task runs at once up to its first suspension, so the checks below see the stored
    // packs without the event loop having turned.
    QCoro::Task<> refreshing = notifier().refresh();
    // Shown at once, before the server said anything: the packs with an id and stickers.
    QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{5, 7}));
    QVERIFY(notifier().state().loaded);
    QVERIFY(notifier().state().loading);

    if (serverUp) {
        // The request must have reached the server before the reply is released, or there would be
        // no held request to answer.
        QVERIFY(m_server->waitForHanging());
        // The server's list is used whole, even a pack the stored copy would drop.
        const Json mine = Json::array({storedPack(9, 1), storedPack(0, 0)});
        m_server->server().releaseHanging(ServerReply::ok(mine));
    }
    QCoro::waitFor(refreshing);
    QVERIFY(!notifier().state().loading);
    if (serverUp) {
        QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{9, 0}));
        QVERIFY(notifier().lastRefreshMs().has_value());
    } else {
        // A failed refresh leaves the stored packs on show and records no refresh time, but it
        // still ends the loading.
        QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{5, 7}));
        QVERIFY(!notifier().lastRefreshMs().has_value());
    }
}

// Pins the limit from both sides: at 4:59 after the first load no request is made, and one second
// later, at exactly 5:00, the second one goes out.
void TestMyStickers::ensureLoadedRefreshesOncePerFiveMinutes()
{
    ScopedManualClock clock;
    QCoro::waitFor(notifier().ensureLoaded());
    QCOMPARE(requestsTo("GET", u"/sticker/mine"_s), 1);
    QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{kMyStickersShapes, kMyStickersFaces}));

    clock.advance(4min + 59s);
    QCoro::waitFor(notifier().ensureLoaded());
    QCOMPARE(requestsTo("GET", u"/sticker/mine"_s), 1);

    clock.advance(1s);
    m_server->server().override("GET", u"/sticker/mine"_s, ServerReply::hang(), 1);
    // The task is kept rather than waited for, because its reply is held; the number 2 below
    // includes the request of the first load.
    QCoro::Task<> second = notifier().ensureLoaded();
    QVERIFY(m_server->waitForRequests("GET", u"/sticker/mine"_s, 2));
    QVERIFY(notifier().state().loading);

    // While that refresh runs, asking again does nothing.
    QCoro::waitFor(notifier().ensureLoaded());
    QCoro::waitFor(notifier().ensureLoaded());
    // Both extra calls have returned by now although the reply is still held, so ensureLoaded()
    // does not wait for a refresh that is already running.
    m_server->server().releaseHanging(ServerReply::ok(Json::array()));
    QCoro::waitFor(second);
    QCOMPARE(requestsTo("GET", u"/sticker/mine"_s), 2);
    QVERIFY(!notifier().state().loading);
}

// The store page carries only 5 of the pack's 24 stickers. Installing such a preview therefore
// takes one POST for the install and one GET for the whole pack, and the complete pack is what
// ends up in the state and in the preference store.
void TestMyStickers::incompletePackIsFetchedWholeAndGoesFirst()
{
    QCoro::waitFor(notifier().refresh());
    const ApiResponse<StickerStoreResult> page = QCoro::waitFor(notifier().fetchStore(1));
    QVERIFY(page.isSuccess());
    // Demo ids start at 1 and the page lists the packs in that order, so id 4 is found at index 3.
    const StickerPack preview = page.data->packs[int(kRainbow - 1)];
    QCOMPARE(preview.id, kRainbow);
    QCOMPARE(preview.stickers.size(), 5);
    QCOMPARE(preview.stickerCount, 24);
    // Forgets what the refresh wrote, so that the wait further down can only be ended by a later
    // write.
    m_platform->prefs().clearWrites();

    QVERIFY(QCoro::waitFor(notifier().install(preview)));
    QCOMPARE(requestsTo("POST", u"/sticker/packs/4/install"_s), 1);
    QCOMPARE(requestsTo("GET", u"/sticker/packs/4"_s), 1);
    const StickerPack &first = notifier().state().packs.first();
    QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{kRainbow, kMyStickersShapes, kMyStickersFaces}));
    QCOMPARE(first.stickers.size(), 24);
    QVERIFY(first.installed);

    // What is kept holds the whole pack too.
    QTRY_VERIFY(!m_platform->prefs().writes().isEmpty());
    const QString key = keyOf(MyStickersNotifier::kPacksKeyPrefix, m_alice);
    const Json kept = *parseJson(m_platform->prefs().value(key).toString().toUtf8());
    QCOMPARE(kept[0]["id"].get<qint64>(), kRainbow);
    QCOMPARE(kept[0]["stickers"].size(), std::size_t(24));
}

void TestMyStickers::installingAListedPackLeavesOneCopyInFront()
{
    QCoro::waitFor(notifier().refresh());
    // Taken as a copy, since install() rearranges the list this pack comes from.
    const StickerPack faces = notifier().state().packs.at(1);
    QCOMPARE(faces.id, kMyStickersFaces);
    QVERIFY(QCoro::waitFor(notifier().install(faces)));
    // The list was 1, 2 and becomes 2, 1: the old entry is removed when the pack goes to the
    // front, so it is not listed twice.
    QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{kMyStickersFaces, kMyStickersShapes}));
    QCOMPARE(requestsTo("GET", u"/sticker/packs/2"_s), 0); // complete already
}

void TestMyStickers::refreshOvertakenByAnInstallStillEndsLoading()
{
    QCoro::waitFor(notifier().refresh());
    m_server->server().override("GET", u"/sticker/mine"_s, ServerReply::hang(), 1);
    // This second refresh is the one overtaken; the one before it only provides a loaded list to
    // start from.
    QCoro::Task<> refreshing = notifier().refresh();
    QVERIFY(m_server->waitForHanging());

    // Party is not among Alice's packs, so it is fetched by id first.
    const std::optional<StickerPack> party = QCoro::waitFor(notifier().fetchPack(kMyStickersParty));
    QVERIFY(party);
    QVERIFY(QCoro::waitFor(notifier().install(*party)));
    QCOMPARE(idsOf(notifier().state().packs),
             (QList<qint64>{kMyStickersParty, kMyStickersShapes, kMyStickersFaces}));
    // The install leaves the flag alone, because the refresh that set it has not ended yet.
    QVERIFY(notifier().state().loading);

    // The refresh answers with the list from before the install: it writes no packs, yet ends the loading.
    m_server->server().releaseHanging(ServerReply::ok(Json::array({storedPack(kMyStickersShapes, 1)})));
    QCoro::waitFor(refreshing);
    // Two rules meet here. Had the late reply been written, the list would be just pack 1 and
    // Party would be lost; had the refresh merely stopped on noticing the install, loading would
    // stay set with nobody left to clear it.
    QVERIFY(!notifier().state().loading);
    QCOMPARE(idsOf(notifier().state().packs),
             (QList<qint64>{kMyStickersParty, kMyStickersShapes, kMyStickersFaces}));
}

void TestMyStickers::refreshOvertakenByANewerRefreshLeavesLoadingToIt()
{
    // The REST client sends the two identical requests once; both get the same answer.
    m_server->server().override("GET", u"/sticker/mine"_s, ServerReply::hang(), 1);
    // Both refreshes start before the event loop runs, so they overlap. Loading is checked only
    // after both tasks have ended, since the older one leaves the flag to the newer.
    QCoro::Task<> first = notifier().refresh();
    QCoro::Task<> second = notifier().refresh();
    QVERIFY(m_server->waitForHanging(1));
    m_server->server().releaseHanging(ServerReply::ok(Json::array({storedPack(8, 1)})));
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    QVERIFY(!notifier().state().loading);
    // Only the newer one wrote its list.
    QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{8}));
}

void TestMyStickers::anotherUserSeesNoneOfTheFirstUsersPacks()
{
    QCoro::waitFor(notifier().ensureLoaded());
    QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{kMyStickersShapes, kMyStickersFaces}));

    // Sign-out, then Bob signs in on the same device.
    notifier().reset();
    QCOMPARE(notifier().state(), MyStickersState{});
    // User and token change together: the callback's user picks the preference key, while the
    // token tells the server whose list to send.
    m_user = m_bob;
    m_api->setToken(m_bobToken);
    // Installed directly in the backend, so the notifier can learn of the pack only by loading.
    m_server->backend().stickers().install(m_bob, kMyStickersParty);
    // Far less than five minutes have passed since Alice's load, so this fetches only because
    // reset() also forgot the time of the last refresh.
    QCoro::waitFor(notifier().ensureLoaded());
    QCOMPARE(idsOf(notifier().state().packs), (QList<qint64>{kMyStickersParty}));

    // Each user's copy is kept under their own uuid.
    const auto keptIds = [this](const QString &user) {
        // Text that does not parse gives an empty list, which lets the check for Bob be repeated
        // until his copy has been written.
        const QString text =
            m_platform->prefs().value(keyOf(MyStickersNotifier::kPacksKeyPrefix, user)).toString();
        QList<qint64> ids;
        const Json kept = parseJson(text.toUtf8()).value_or(Json::array());
        for (const Json &pack : kept) {
            ids.append(pack["id"].get<qint64>());
        }
        return ids;
    };
    QTRY_COMPARE(keptIds(m_bob), (QList<qint64>{kMyStickersParty}));
    // reset() clears the state in memory only; Alice's stored copy is still there for her next
    // sign-in.
    QCOMPARE(keptIds(m_alice), (QList<qint64>{kMyStickersShapes, kMyStickersFaces}));
}

void TestMyStickers::endOfTheAccountDropsTheHolder()
{
    // Works on the client and notifier that the container provides, not on the ones built in
    // init().
    ScopedContainer container;
    container.read(apiClientProvider).setToken(m_aliceToken);
    QCoro::waitFor(container.read(myStickersProvider).refresh());
    QCOMPARE(container.read(myStickersProvider).state().packs.size(), 2);

    endAccountSession(container);
    // Read from the container again after the session has ended, so that the check does not look
    // at a holder from before.
    const MyStickersState &after = container.read(myStickersProvider).state();
    QVERIFY(after.packs.isEmpty());
    QVERIFY(!after.loaded);
}

void TestMyStickers::recents_data()
{
    QTest::addColumn<QList<qint64>>("added");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("newest first") << QList<qint64>{1, 2, 3} << QList<qint64>{3, 2, 1};
    QTest::newRow("the same twice: once, in front") << QList<qint64>{1, 2, 1} << QList<qint64>{1, 2};
    // Adding 1 to 21 must leave 21 down to 2, which is 20 entries: the first one added falls out.
    QList<qint64> many;
    QList<qint64> kept;
    for (qint64 i = 1; i <= 21; ++i) {
        many.append(i);
    }
    for (qint64 i = 21; i >= 2; --i) {
        kept.append(i);
    }
    QTest::newRow("a 21st drops the oldest") << many << kept;
}

void TestMyStickers::recents()
{
    QFETCH(QList<qint64>, added);
    QFETCH(QList<qint64>, expected);
    for (qint64 id : added) {
        QCoro::waitFor(notifier().addRecent(Sticker{id, 1, {}, {}, u"/s/%1.png"_s.arg(id), {}}));
    }
    QList<qint64> ids;
    for (const Sticker &s : notifier().state().recent) {
        ids.append(s.id);
    }
    QCOMPARE(ids, expected);

    // Kept for the next start, where unusable entries are dropped.
    const QString key = keyOf(MyStickersNotifier::kRecentKeyPrefix, m_alice);
    Json kept = *parseJson(m_platform->prefs().value(key).toString().toUtf8());
    QCOMPARE(kept.size(), std::size_t(expected.size()));
    // Two entries that must not come back: one has the id 0, the other an empty url. Neither may
    // disturb the good entries stored before them.
    kept.push_back({{"id", 0}, {"url", "/s/zero.png"}});
    kept.push_back({{"id", 99}, {"url", ""}});
    m_platform->prefs().seed(key, dumpJsonText(kept));
    // A second notifier for the same user stands in for the next start: it has no state of its
    // own, so its recents can only come from the store.
    MyStickersNotifier fresh(*m_api, [this] { return m_user; });
    QCoro::waitFor(fresh.refresh());
    QCOMPARE(fresh.state().recent, notifier().state().recent);

    QCoro::waitFor(notifier().clearRecent());
    QVERIFY(notifier().state().recent.isEmpty());
    // Clearing removes the key itself instead of storing an empty list.
    QVERIFY(!m_platform->prefs().containsKey(key));
}

void TestMyStickers::failedInstallChangesNothing()
{
    QCoro::waitFor(notifier().refresh());
    // A copy of the whole state, so the comparison below also covers the loading flag and the
    // recents, not just the packs.
    const MyStickersState before = notifier().state();
    m_server->server().override("POST", u"/sticker/packs/:id/install"_s,
                                ServerReply::failure(500, 500, u"no"_s));
    StickerPack party;
    party.id = kMyStickersParty;
    QVERIFY(!QCoro::waitFor(notifier().install(party)));
    QCOMPARE(notifier().state(), before);
    // The pack is not fetched once the install request has failed.
    QCOMPARE(requestsTo("GET", u"/sticker/packs/3"_s), 0);
}

NIMBREL_TEST_MAIN(TestMyStickers)
#include "tst_my_stickers.moc"
