/*
 * Covers what an animated sticker goes through: the download and parse that StickerCache shares
 * between callers, the decoding in LottieAnimation, the turns handed out by PlaybackPool and the
 * byte budget of StickerFrameCache. The pool tests count grants and run the event loop by hand,
 * because a grant arrives through the loop and not inside request(). The cache tests give each
 * file its own address, so the number of requests for it shows whether the copy on disk was used.
 * StickerCache is static and is reset before each test, which lets the tests compare its counters
 * with fixed numbers.
 */
#include "stickers/sticker_files.h"
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/server/sticker_art.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/utils/log.h>
#include <shared/widgets/lottie_animation.h>
#include <shared/widgets/sticker_cache.h>
#include <shared/widgets/sticker_playback.h>

#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::ServerReply;

namespace {

// Counts its grants, so a test can tell a repeated grant from a single one.
class Client : public PlaybackClient {
public:
    void onPlaybackGranted() override { ++grants; }
    int grants = 0;
};

// Returns plain JSON; tests that want a compressed file gzip it themselves. The default 30 frames
// play for 1000 ms, as decode() checks.
QByteArray animationJson(int frames = 30)
{
    return server::lottieStickerJson(server::StickerShape::Circle, server::StickerMotion::Pulse, Qt::red,
                                     frames, 64);
}

} // namespace

// The playback pool, the decoding of sticker files and the cache of files and parsed animations.
class TestStickerCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void twelvePlayAndTheThirteenthWaits();
    void aLoopYieldsToTheOneWaiting();
    void releasePromotesTheOldestWaiting();
    void aGrantToAReleasedClientIsDropped();

    void decode_data();
    void decode();
    void framesAreDrawnAtTheirSize();

    void twoLoadsOfOneAddressShareOneDownloadAndOneParse();
    void theEightyFirstAnimationEvictsTheLeastRecentlyUsed();
    void aWorkerFailureFallsBackToTheGuiThreadForGood();
    void prefetchRunsThreeAtATimeAndEachAddressOnce();
    void frameCacheKeepsItsBudget();

private:
    QString serve(const QByteArray &bytes) { return serveStickerFile(*m_server, bytes); }
    // The qualified name is needed: this member hides the free function of the same name, so an
    // unqualified call would look no further than the class.
    int downloadsOf(const QString &url) const { return test::downloadsOf(*m_server, url); }

    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestServer> m_server;
};

void TestStickerCache::init()
{
    m_platform = std::make_unique<FakePlatform>();
    m_server = std::make_unique<TestServer>();
    StickerCache::resetForTesting();
}

void TestStickerCache::cleanup()
{
    m_server.reset();
    m_platform.reset();
}

void TestStickerCache::twelvePlayAndTheThirteenthWaits()
{
    PlaybackPool pool;
    Client clients[13];
    for (Client &c : clients) {
        pool.request(&c);
    }
    // Turns are counted as soon as they are assigned, before any client has been told.
    QCOMPARE(pool.activeCount(), 12);
    QCOMPARE(pool.waitingCount(), 1);
    // Never granted during the request itself.
    QCOMPARE(clients[0].grants, 0);
    drainEvents();
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(clients[i].grants, 1);
    }
    QCOMPARE(clients[12].grants, 0);
    pool.request(&clients[12]); // asking again changes nothing
    pool.request(&clients[0]);
    drainEvents();
    // Client 12 is still in line just once, and client 0 gets no second grant for a turn it
    // already holds.
    QCOMPARE(pool.waitingCount(), 1);
    QCOMPARE(clients[0].grants, 1);
}

void TestStickerCache::aLoopYieldsToTheOneWaiting()
{
    PlaybackPool pool;
    Client clients[13];
    for (Client &c : clients) {
        pool.request(&c);
    }
    drainEvents();
    // Clients 0 to 11 hold turns and 12 waits. When 3 yields, 12 takes over its turn and 3 joins
    // the line, so the number playing stays at twelve.
    QVERIFY(pool.yieldTurn(&clients[3]));
    QVERIFY(pool.isWaiting(&clients[3]));
    QVERIFY(pool.isActive(&clients[12]));
    drainEvents();
    QCOMPARE(clients[12].grants, 1);
    // The next loop to finish hands the turn back to the one that yielded first.
    QVERIFY(pool.yieldTurn(&clients[5]));
    drainEvents();
    QCOMPARE(clients[3].grants, 2);

    // With nobody waiting a finished loop keeps its turn.
    pool.release(&clients[5]);
    QCOMPARE(pool.waitingCount(), 0);
    QVERIFY(!pool.yieldTurn(&clients[0]));
    QVERIFY(pool.isActive(&clients[0]));
    QVERIFY(!pool.yieldTurn(&clients[5])); // not holding a turn
}

void TestStickerCache::releasePromotesTheOldestWaiting()
{
    PlaybackPool pool;
    Client clients[14];
    for (Client &c : clients) {
        pool.request(&c);
    }
    drainEvents();
    // Clients 12 and 13 are waiting. With 13 gone, the turn that client 0 gives up can only pass
    // to 12.
    pool.release(&clients[13]); // leaves the line
    QCOMPARE(pool.waitingCount(), 1);
    pool.release(&clients[0]);
    // The turn passes on inside release(); only the callback has to wait for the event loop.
    QVERIFY(pool.isActive(&clients[12]));
    QCOMPARE(pool.activeCount(), 12);
    drainEvents();
    QCOMPARE(clients[12].grants, 1);
    QCOMPARE(clients[13].grants, 0);
}

void TestStickerCache::aGrantToAReleasedClientIsDropped()
{
    PlaybackPool pool;
    Client a;
    Client b;
    // Both get a turn at once, as twelve are free, and their grants are still queued when a is
    // released. The grant has to be dropped on delivery, because a client that has let go of its
    // turn must not be called, while b still receives its own.
    pool.request(&a);
    pool.request(&b);
    pool.release(&a);
    drainEvents();
    QCOMPARE(a.grants, 0);
    QCOMPARE(b.grants, 1);
}

void TestStickerCache::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parses");
    const QByteArray json = animationJson();
    QTest::newRow("gzip") << server::gzipBytes(json) << true;
    QTest::newRow("plain JSON") << json << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one byte") << QByteArray("{") << false;
    // The length is 10: three bytes of gzip header and the seven letters of "garbage". The start
    // looks like gzip, so the failure comes from unpacking and not from the check of the format.
    QTest::newRow("gzip magic, then garbage") << QByteArray("\x1f\x8b\x08garbage", 10) << false;
    // The first 40 bytes keep the header intact, but the data stops early; a partly unpacked file
    // must not pass as an animation.
    QTest::newRow("truncated gzip") << server::gzipBytes(json).left(40) << false;
    QTest::newRow("JSON that is not an animation") << QByteArray(R"({"hello": "world"})") << false;
    // Files come from other users: a small file may inflate to far more than any sticker needs.
    const QByteArray padding(LottieAnimation::kMaxJsonBytes + 1, ' ');
    // Spaces after a JSON document are valid, so size is the only reason to refuse these two rows.
    // The compressed one is small as a file and goes over the cap only while it is being unpacked.
    QTest::newRow("inflates beyond the cap") << server::gzipBytes(json + padding) << false;
    QTest::newRow("plain file beyond the cap") << json + padding << false;
}

void TestStickerCache::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parses);
    QString error;
    const std::shared_ptr<LottieAnimation> animation = LottieAnimation::decode(bytes, &error);
    QCOMPARE(bool(animation), parses);
    // The error text is set exactly when no animation is returned.
    QCOMPARE(error.isEmpty(), parses);
    if (animation) {
        QCOMPARE(animation->frameCount(), 30);
        QCOMPARE(animation->duration().count(), 1000);
    }
}

void TestStickerCache::framesAreDrawnAtTheirSize()
{
    const auto animation = LottieAnimation::decode(animationJson());
    const QImage frame = animation->render(animation->frameAt(0.5), QSize(96, 96));
    QCOMPARE(frame.size(), QSize(96, 96));
    QCOMPARE(frame.pixelColor(48, 48).red(), 255); // the red face fills the middle
    QCOMPARE(frame.pixelColor(1, 1).alpha(), 0);   // the corners stay transparent
    QCOMPARE(animation->frameAt(0), 0);
    // Progress 1 maps to the last index, 29, and not to the frame count, which would be one past
    // the end.
    QCOMPARE(animation->frameAt(1), 29);
}

void TestStickerCache::twoLoadsOfOneAddressShareOneDownloadAndOneParse()
{
    const QString url = serve(server::gzipBytes(animationJson()));
    // Both loads start before the event loop runs, so the second finds the first still pending and
    // joins it instead of starting its own.
    QCoro::Task<std::shared_ptr<LottieAnimation>> first = StickerCache::load(url);
    QCoro::Task<std::shared_ptr<LottieAnimation>> second = StickerCache::load(url);
    QCOMPARE(StickerCache::stats().pendingLoads, 1);
    const auto a = QCoro::waitFor(first);
    const auto b = QCoro::waitFor(second);
    QVERIFY(a);
    // Compares the pointers: both callers hold the very same animation, not two equal ones.
    QCOMPARE(a, b);
    QCOMPARE(downloadsOf(url), 1);
    QCOMPARE(StickerCache::stats().parses, 1);
    QCOMPARE(StickerCache::stats().pendingLoads, 0);
    QCOMPARE(StickerCache::peek(url), a);
}

void TestStickerCache::theEightyFirstAnimationEvictsTheLeastRecentlyUsed()
{
    const QByteArray file = server::gzipBytes(animationJson(10));
    QStringList urls;
    // The loop includes the limit itself, so there is one address more than the cache may hold.
    // The bytes are identical, but entries are kept by address.
    for (int i = 0; i <= StickerCache::kMaxCompositions; ++i) {
        urls.append(serve(file));
    }
    for (int i = 0; i < StickerCache::kMaxCompositions; ++i) {
        QVERIFY(QCoro::waitFor(StickerCache::load(urls[i])));
    }
    QVERIFY(StickerCache::peek(urls[0])); // now the most recently used
    // Reading address 0 above made address 1 the oldest, so this load pushes out 1 and not 0.
    QVERIFY(QCoro::waitFor(StickerCache::load(urls[StickerCache::kMaxCompositions])));
    QCOMPARE(StickerCache::stats().compositions, StickerCache::kMaxCompositions);
    QVERIFY(StickerCache::peek(urls[0]));
    QVERIFY(!StickerCache::peek(urls[1])); // the least recently used went

    // The baseline is taken here because every earlier load has added to the counter.
    const int parses = StickerCache::stats().parses;
    QVERIFY(QCoro::waitFor(StickerCache::load(urls[1])));
    QCOMPARE(StickerCache::stats().parses, parses + 1);
    QCOMPARE(downloadsOf(urls[1]), 1); // the file itself stays on disk
}

void TestStickerCache::aWorkerFailureFallsBackToTheGuiThreadForGood()
{
    QStringList lines;
    // Declared after lines, so the sink is gone before the list it writes to.
    const ScopedLogSink sink([&lines](const QString &line) { lines.append(line); });
    const QString first = serve(animationJson());
    const QString second = serve(animationJson());
    StickerCache::failNextWorkerForTesting();
    QVERIFY(QCoro::waitFor(StickerCache::load(first)));
    // The failed worker costs the caller nothing: the load still returns an animation, parsed on
    // the GUI thread.
    QVERIFY(!StickerCache::stats().workersUsable);
    QVERIFY(QCoro::waitFor(StickerCache::load(second)));
    QVERIFY(!StickerCache::stats().workersUsable);
    const auto fallbacks = std::count_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.contains(u"worker parse unavailable"_s);
    });
    // Only one failure was ordered, yet the second load does not go back to a worker, so the
    // fallback is logged once while both files are parsed.
    QCOMPARE(fallbacks, 1);
    QCOMPARE(StickerCache::stats().parses, 2);
}

void TestStickerCache::prefetchRunsThreeAtATimeAndEachAddressOnce()
{
    QStringList urls;
    for (int i = 0; i < 5; ++i) {
        urls.append(serve(animationJson()));
    }
    m_server->server().override("GET", u"/uploads/stickers/1/:name"_s, ServerReply::hang(), 3);
    // Seven entries go in, but the repeated address and the empty one are left out, which leaves
    // five: three running and two queued.
    StickerCache::prefetch(urls + QStringList{urls[0], QString()});
    QVERIFY(m_server->waitForHanging(3));
    QCOMPARE(StickerCache::stats().prefetchActive, 3);
    QCOMPARE(StickerCache::stats().prefetchQueued, 2);
    // Gives a fourth download time to show up, if one were started too early.
    QTest::qWait(100);
    QCOMPARE(int(m_server->server().requests().size()), 3);

    // Three failures: those may be tried again later.
    m_server->server().releaseHanging(ServerReply::failure(404, 404, u"gone"_s));
    // The failures free the three places. The override is used up after three requests, so the two
    // queued files are served normally, making five requests in total.
    QTRY_COMPARE(StickerCache::stats().prefetchActive, 0);
    QCOMPARE(StickerCache::stats().prefetchQueued, 0);
    QCOMPARE(int(m_server->server().requests().size()), 5);

    const qsizetype before = m_server->server().requests().size();
    StickerCache::prefetch(urls);
    QTRY_COMPARE(StickerCache::stats().prefetchActive, 0);
    // The two that arrived are not asked for again, so the total goes from 5 to 8.
    QCOMPARE(m_server->server().requests().size(), before + 3); // only the three that failed
}

void TestStickerCache::frameCacheKeepsItsBudget()
{
    // Four bytes per pixel make 40,000 bytes a frame, so the budget of 120,000 holds three. The
    // fourth insert would bring it to 160,000, and frame 0 is dropped.
    const qint64 frameBytes = 100 * 100 * 4;
    StickerFrameCache cache(frameBytes * 3);
    QImage frame(100, 100, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 4; ++i) {
        cache.insert({1, QSize(100, 100), i}, frame);
    }
    QCOMPARE(cache.count(), 3);
    QVERIFY(cache.bytes() <= frameBytes * 3);
    QVERIFY(cache.find({1, QSize(100, 100), 0}).isNull());
    // Finding a frame counts as using it: the order, oldest first, turns from 1, 2, 3 into 2, 3,
    // 1, which decides what the next insert drops.
    QVERIFY(!cache.find({1, QSize(100, 100), 1}).isNull());
    cache.insert({1, QSize(100, 100), 4}, frame); // drops 2, which was used longest ago
    QVERIFY(cache.find({1, QSize(100, 100), 2}).isNull());
    QVERIFY(!cache.find({1, QSize(100, 100), 1}).isNull());
}

NIMBREL_TEST_MAIN(TestStickerCache)
#include "tst_sticker_cache.moc"
