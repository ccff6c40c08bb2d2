/*
 * Serves small sticker files from a local test server, builds StickerView widgets on them and
 * watches the StickerPlayer inside each through load, play, stop and failure. Downloading and
 * parsing are waited for with stickerPlayerWaitUntil, while playing time moves when a test
 * advances the manual clock, so loop boundaries are hit exactly. The pool of StickerPlayback and
 * StickerCache are shared by the whole process: init() resets the cache, and cleanup() demands
 * that the pool is empty again. Tests therefore keep their widgets as locals, which are gone
 * before cleanup() runs.
 */
#include "stickers/sticker_files.h"
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/server/sticker_art.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <shared/widgets/lottie_animation.h>
#include <shared/widgets/sticker_cache.h>
#include <shared/widgets/sticker_playback.h>
#include <shared/widgets/sticker_player.h>
#include <shared/widgets/sticker_view.h>

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// One loop lasts 1000 ms, which the clock steps below rely on: 900 ms stays inside a loop, 1100 ms
// is past its end. The middle frame is 30 / 2 = 15 and the last is 29.
constexpr int kFrames = 30; // one second at 30 frames a second

bool stickerPlayerWaitUntil(const std::function<bool()> &condition)
{
    return TestServer::waitUntil(condition, 10s);
}

} // namespace

// Animated stickers on screen, offscreen: when they play, what they show, and what they share.
class TestStickerPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void stillStickerShowsTheMiddleFrameAndNeverPlays();
    void scrolledOutOfSightItStopsAndFreesItsTurn();
    void thirteenVisibleTakeTurnsAfterEachLoop();
    void twoViewsOfOneAddressShareOneDownloadAndOneParse();
    void unreadableFileShowsTheBrokenMark_data();
    void unreadableFileShowsTheBrokenMark();
    void pixelRatioIsCapped_data();
    void pixelRatioIsCapped();

private:
    QString serve(const QByteArray &bytes) { return serveStickerFile(*m_server, bytes); }
    // The namespace must be spelled out: inside the class the bare name finds this method, which
    // hides the free function with the same name.
    int downloadsOf(const QString &url) const { return test::downloadsOf(*m_server, url); }

    // Declared in the order of creation, so that destruction also runs from the server back to the
    // clock.
    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestServer> m_server;
};

void TestStickerPlayer::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    m_platform = std::make_unique<FakePlatform>();
    m_server = std::make_unique<TestServer>();
    // Tests compare the number of parses with exactly 1, so nothing parsed by an earlier test may
    // remain.
    StickerCache::resetForTesting();
}

void TestStickerPlayer::cleanup()
{
    // Any player that is still active or in line here kept its turn after its view was destroyed,
    // and would take a place from the next test.
    QCOMPARE(StickerPlayback::pool().activeCount(), 0);
    QCOMPARE(StickerPlayback::pool().waitingCount(), 0);
    m_server.reset();
    m_platform.reset();
    m_clock.reset();
}

QByteArray animation()
{
    return server::gzipBytes(server::lottieStickerJson(server::StickerShape::Star,
                                                       server::StickerMotion::Spin, Qt::blue, kFrames, 128));
}

void TestStickerPlayer::stillStickerShowsTheMiddleFrameAndNeverPlays()
{
    QWidget window;
    // The false in the last field asks for a still sticker; the tests that expect playing pass
    // true there.
    auto *view = new StickerView({serve(animation()), u"tgs"_s, 64, false}, &window);
    window.resize(100, 100);
    window.show();
    StickerPlayer *player = view->player();
    QVERIFY(player);
    QVERIFY(stickerPlayerWaitUntil([&] { return player->shownFrame() == kFrames / 2; }));
    QCOMPARE(player->state(), StickerPlayer::State::Idle);
    // Two seconds are two whole loops, so a sticker that played would have left frame 15. Nothing
    // is expected to change, so there is no condition to wait for; draining the events gives a
    // wrong start its chance to show.
    m_clock->advance(2s);
    drainEvents();
    QCOMPARE(player->state(), StickerPlayer::State::Idle);
    QCOMPARE(player->shownFrame(), kFrames / 2);
    QVERIFY(!StickerPlayback::pool().isActive(player));
    // The frame is on screen: the middle of the square differs from the background in its corner.
    const QImage shown = view->grab().toImage();
    QVERIFY(shown.pixelColor(32, 32) != shown.pixelColor(1, 1));
}

// Pins the share of a sticker that must be in sight for it to play: with 4 of 100 rows it stops,
// with 6 it starts. Stopping must also take it out of the pool altogether, neither active nor
// waiting.
void TestStickerPlayer::scrolledOutOfSightItStopsAndFreesItsTurn()
{
    QWidget window;
    auto *area = new QScrollArea(&window);
    area->setGeometry(0, 0, 200, 200);
    // Hidden bars take no room from the viewport, yet their value can still be set from code,
    // which is how the test scrolls.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() hands it to the scroll area, which deletes it.
    auto *content = new QWidget;
    content->resize(200, 1000);
    auto *view = new StickerView({serve(animation()), u"tgs"_s, 100, true}, content);
    view->move(0, 0);
    area->setWidget(content);
    window.resize(200, 200);
    window.show();
    StickerPlayer *player = view->player();
    QVERIFY(stickerPlayerWaitUntil([&] { return player->state() == StickerPlayer::State::Playing; }));
    QVERIFY(StickerPlayback::pool().isActive(player));

    area->verticalScrollBar()->setValue(96); // 4 of 100 rows show
    QVERIFY(stickerPlayerWaitUntil([&] { return player->state() == StickerPlayer::State::Idle; }));
    QVERIFY(!StickerPlayback::pool().isActive(player));
    QVERIFY(!StickerPlayback::pool().isWaiting(player));

    // Time passes while the sticker is out of sight, so that position 0.0 below shows a fresh
    // start, not a loop that ran on or resumed. The clock then stands still, which makes the exact
    // comparison possible.
    m_clock->advance(300ms);
    area->verticalScrollBar()->setValue(94); // 6 rows: in sight again, from the start
    QVERIFY(stickerPlayerWaitUntil([&] { return player->state() == StickerPlayer::State::Playing; }));
    QCOMPARE(player->position(), 0.0);

    // Hiding the whole window counts as out of sight too, although the scroll position has not
    // changed.
    window.hide();
    QVERIFY(stickerPlayerWaitUntil([&] { return player->state() == StickerPlayer::State::Idle; }));
    QVERIFY(!StickerPlayback::pool().isActive(player));
}

// Thirteen stickers are one more than the twelve that may play at once, so exactly one waits. The
// test follows that place in line across a loop's end, then removes one sticker to see that turns
// stop changing.
void TestStickerPlayer::thirteenVisibleTakeTurnsAfterEachLoop()
{
    const QString url = serve(animation());
    QWidget window;
    auto *grid = new QGridLayout(&window);
    QList<StickerPlayer *> players;
    for (int i = 0; i < 13; ++i) {
        auto *view = new StickerView({url, u"tgs"_s, 40, true}, &window);
        grid->addWidget(view, i / 5, i % 5);
        players.append(view->player());
    }
    window.show();
    // Counts over the list as it is at the call, since it is captured by reference; after the
    // removal below it looks at twelve players.
    const auto playing = [&] {
        return int(
            std::count_if(players.begin(), players.end(), [](StickerPlayer *p) { return p->isPlaying(); }));
    };
    QVERIFY(stickerPlayerWaitUntil(
        [&] { return playing() == 12 && StickerPlayback::pool().waitingCount() == 1; }));
    // The iterator can be dereferenced without a check: the wait above ended with 12 of 13
    // playing, so one that does not play exists.
    StickerPlayer *waiting =
        *std::find_if(players.begin(), players.end(), [](StickerPlayer *p) { return !p->isPlaying(); });

    // Within the loop nobody changes places.
    m_clock->advance(900ms);
    drainEvents();
    QCOMPARE(playing(), 12);
    QVERIFY(!waiting->isPlaying());

    // A finished loop goes to the back of the line; the one waiting plays.
    m_clock->advance(200ms);
    // 900 + 200 = 1100 ms is past the loop's end at 1000 ms. Only one sticker waits, so only one
    // gives up its turn and the count stays at 12.
    QVERIFY(stickerPlayerWaitUntil([&] { return waiting->isPlaying() && playing() == 12; }));
    StickerPlayer *stopped =
        *std::find_if(players.begin(), players.end(), [](StickerPlayer *p) { return !p->isPlaying(); });
    QVERIFY(StickerPlayback::pool().isWaiting(stopped));
    QVERIFY(
        stickerPlayerWaitUntil([&] { return stopped->shownFrame() == kFrames - 1; })); // on its last frame
    // Thirteen views of one address, and still a single parse.
    QCOMPARE(StickerCache::stats().parses, 1);

    // With twelve or fewer, each loops on.
    delete stopped->parentWidget();
    players.removeOne(stopped);
    // More than two loops pass with nobody in line, so no player has to stop at a loop's end.
    m_clock->advance(2500ms);
    QVERIFY(stickerPlayerWaitUntil([&] { return playing() == 12; }));
    QCOMPARE(StickerPlayback::pool().waitingCount(), 0);
}

void TestStickerPlayer::twoViewsOfOneAddressShareOneDownloadAndOneParse()
{
    const QString url = serve(animation());
    QWidget window;
    auto *first = new StickerView({url, u"tgs"_s, 64, true}, &window);
    auto *second = new StickerView({url, u"tgs"_s, 32, false}, &window);
    second->move(70, 0);
    window.resize(120, 80);
    window.show();
    // Both must be set before they are compared, as two null pointers would be equal as well.
    QVERIFY(stickerPlayerWaitUntil(
        [&] { return first->player()->animation() && second->player()->animation(); }));
    // Same object, although the views differ in size and only one of them plays.
    QCOMPARE(first->player()->animation(), second->player()->animation());
    QCOMPARE(downloadsOf(url), 1);
    QCOMPARE(StickerCache::stats().parses, 1);

    // A view made later takes the parsed animation at once.
    StickerView third({url, u"tgs"_s, 48, false});
    QCOMPARE(third.player()->animation(), first->player()->animation());
}

void TestStickerPlayer::unreadableFileShowsTheBrokenMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("not an animation") << QByteArray(R"({"v": 1})");
    // The length is given because the fourth byte is zero; without it the array would end there
    // and hold 3 bytes instead of 8.
    QTest::newRow("bad gzip") << QByteArray("\x1f\x8b\x08\x00junk", 8);
}

void TestStickerPlayer::unreadableFileShowsTheBrokenMark()
{
    QFETCH(QByteArray, bytes);
    QWidget window;
    auto *view = new StickerView({serve(bytes), u"tgs"_s, 64, true}, &window);
    window.resize(64, 64);
    window.show();
    QVERIFY(stickerPlayerWaitUntil([&] { return view->player()->state() == StickerPlayer::State::Failed; }));
    // The view asked to play, but a failed file must not hold one of the twelve turns.
    QVERIFY(!StickerPlayback::pool().isActive(view->player()));
    const QImage shown = view->grab().toImage();
    QVERIFY(shown.pixelColor(32, 32) != shown.pixelColor(1, 1)); // the mark's diagonal crosses the middle
}

// The expected side is the size times the ratio, with the ratio capped lower for larger stickers:
// 160 at 3x is held to 1.5 and 120 at 3x to 2, and both give 240. Ratios under the cap pass
// unchanged, as in 160 * 1.25 = 200.
void TestStickerPlayer::pixelRatioIsCapped_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("bubble on a 3x screen: 1.5") << 160.0 << 3.0 << 240;
    QTest::newRow("120 on a 3x screen: 2") << 120.0 << 3.0 << 240;
    QTest::newRow("small on a 2x screen") << 64.0 << 2.0 << 128;
    QTest::newRow("a lower ratio is kept") << 160.0 << 1.0 << 160;
    QTest::newRow("1.25 below the cap") << 160.0 << 1.25 << 200;
}

void TestStickerPlayer::pixelRatioIsCapped()
{
    QFETCH(double, size);
    QFETCH(double, ratio);
    QFETCH(int, pixels);
    QCOMPARE(StickerPlayer::framePixels(size, ratio), QSize(pixels, pixels));
}

NIMBREL_TEST_MAIN(TestStickerPlayer)
#include "tst_sticker_player.moc"
