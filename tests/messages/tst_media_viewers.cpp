/*
 * Drives the video bubble, the full-screen players and picture viewers, and the album codec, grid
 * and viewer, from pure figures up to whole windows. Each test gets a new fake platform, a local
 * server and a service container from init(); the fake player and gallery record what the pages
 * ask of them, so the tests can report positions or refuse a save. Timed behaviour runs on a
 * manual clock, while anything that touches sockets spins the real event loop through waitFor().
 * Two tests use the Linux gallery saver and video player directly. The last test renders pages in
 * both themes and saves screenshots.
 */
#include "support/fake_platform.h"
#include "support/fake_video_player.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/server/avatar_art.h"
#include "support/server/demo_video.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/services/media_file_cache.h>
#include <core/services/temp_files.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/utils/album_content.h>
#include <features/chat/utils/album_local_overrides.h>
#include <features/messages/widgets/album_bubble/album_bubble_view.h>
#include <features/messages/widgets/album_bubble/album_grid.h>
#include <features/messages/widgets/album_bubble/album_preview_page.h>
#include <features/messages/widgets/message_bubble/chat_picture.h>
#include <features/messages/widgets/message_bubble/glass_kit.h>
#include <features/messages/widgets/message_bubble/image_viewer_pages.h>
#include <features/messages/widgets/message_bubble/media_metrics.h>
#include <features/messages/widgets/message_bubble/media_viewer_math.h>
#include <features/messages/widgets/message_bubble/message_bubble.h>
#include <features/messages/widgets/message_bubble/video_bubble_view.h>
#include <features/messages/widgets/message_bubble/video_player_page.h>
#include <linux_gallery_saver.h>
#include <linux_video_player.h>

#include <QDir>
#include <QFile>
#include <QMediaFormat>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

// Needed for the table of player reports: QTest::addColumn takes only types known to the meta type
// system.
Q_DECLARE_METATYPE(nimbrel::PlayerReport)

namespace {

// A fixed moment in local time, so its hour and minute read 8:42 in whatever time zone the tests
// run.
const QDateTime kMediaViewersAt(QDate(2026, 1, 15), QTime(8, 42), Qt::LocalTime);

// Returns the plain fields and not a finished message, so a test can set type, address and size
// before it builds the MessageItem. Messages are confirmed (seq 10), which makes paths in them
// server paths even when `own` is set.
MessageItem::Fields mediaViewersBase(bool own = false)
{
    MessageItem::Fields f;
    f.id = u"m1"_s;
    f.chatId = u"c1"_s;
    f.senderId = own ? u"me"_s : u"u-bob"_s;
    f.senderName = own ? u"Me"_s : u"Bob"_s;
    f.isMe = own;
    f.status = MessageStatus::Read;
    f.createdAt = kMediaViewersAt;
    f.seq = 10;
    return f;
}

// Makes the parent folders, then writes and closes the file, so the returned path can be read at
// once. An empty string means that the file could not be opened.
QString mediaViewersWriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return {};
    }
    out.write(bytes);
    return path;
}

// Spins the event loop until `done` or the time is up (real time: sockets need it).
template <typename F> bool waitFor(F done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the first pass, so one that already holds costs no time. It
    // is called over and over and must therefore have no side effects.
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asked once more after the loop, so a condition that came true during the last pass still
    // counts.
    return done();
}

} // namespace

// The video bubble's figures, the player's choices and controls, the picture viewers' drags, the
// album text and grid, the album viewer, and the backends behind them.
class TestMediaViewers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() and cleanup() around each test and around each row of a table, so no row
    // sees the player, gallery or server of the one before.
    void init();
    void cleanup();

    void videoLength_data();
    void videoLength();
    void fileSize_data();
    void fileSize();
    void videoBox_data();
    void videoBox();
    void playerTimes_data();
    void playerTimes();
    void seekClamps_data();
    void seekClamps();
    void playerRebuilds_data();
    void playerRebuilds();
    void viewerDrag_data();
    void viewerDrag();

    void albumCodec_data();
    void albumCodec();
    void albumRoundTrip();
    void albumCachesFailuresAndEvictsTheOldest();
    void albumGrid_data();
    void albumGrid();

    void videoBubbleChipsAndLayout();
    void videoBubbleTapOpensThePlayer();
    void playerFallsBackFromADeletedFileToTheNetworkOnce();
    void playerPrefersTheCachedFile();
    void playerStartsAtZeroThenPlays();
    void playerControls();
    void playerSavesThroughThePrivateFolder();
    void imageViewerDrags();
    void localViewerDragsAndTitle();
    void imageViewerSavesOnceOrAgainAfterAFailure();
    void albumOverrideShowsItsFile();
    void albumViewerCountsTheFirstNine();
    void serverAnswersRanges();
    void gallerySaverKeepsEveryCopy();
    void realPlayerPlaysTheDemoClip();
    void screenshots_data();
    void screenshots();

private:
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ScopedContainer> m_container;
    // Borrowed pointers to objects held by m_platform. They are valid from init() until cleanup()
    // resets the platform, and a test must not keep them longer.
    FakeVideoPlayer *m_player = nullptr;
    FakeGallerySaver *m_gallery = nullptr;
};

void TestMediaViewers::init()
{
    // Several tests compare English texts, so the language is set before anything is built.
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
    m_platform = std::make_unique<FakePlatform>();
    // One set of folders for the whole run: the media file cache keeps the folder it found first.
    static QTemporaryDir folders;
    m_platform->registry().setDirectories(AppDirectories::under(folders.path()));
    // The platform owns both fakes; the pointers kept here let the tests steer them and read what
    // they recorded.
    m_player = &m_platform->add<FakeVideoPlayer>();
    m_gallery = &m_platform->add<FakeGallerySaver>();
    m_server = std::make_unique<TestServer>();
    // The server has to exist before the sign-in, and the token has to be handed to the new
    // container's API client, because each test starts with a fresh container.
    const QString token = m_server->signIn(u"alice"_s);
    m_container = std::make_unique<ScopedContainer>();
    m_container->read(apiClientProvider).setToken(token);
}

void TestMediaViewers::cleanup()
{
    // Taken down in the reverse order of init(), so nothing outlives what was built before it.
    m_container.reset();
    m_server.reset();
    m_platform.reset();
}

// Lengths round to the nearest second before they are split: 59500 ms becomes 60 s and reads 1:00,
// while 59400 ms stays at 0:59. Minutes do not roll over into hours, so 3600000 ms reads 60:00.
void TestMediaViewers::videoLength_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0:00"_s;
    QTest::newRow("75.4 s") << qint64(75400) << u"1:15"_s;
    QTest::newRow("59.5 s rounds up") << qint64(59500) << u"1:00"_s;
    QTest::newRow("59.4 s") << qint64(59400) << u"0:59"_s;
    QTest::newRow("an hour") << qint64(3600000) << u"60:00"_s;
}

void TestMediaViewers::videoLength()
{
    QFETCH(qint64, ms);
    QTEST(formatVideoLength(ms), "text");
}

// The unit is picked from the exact byte count and the number is rounded afterwards. That is why
// 1048575 bytes, one short of a megabyte, read 1024.0 KB and not 1.0 MB.
void TestMediaViewers::fileSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Zero gives an empty text, not "0 B".
    QTest::newRow("zero") << qint64(0) << QString();
    QTest::newRow("bytes") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1.5 KB") << qint64(1536) << u"1.5 KB"_s;
    QTest::newRow("just under a MB") << qint64(1048575) << u"1024.0 KB"_s;
    // 209715 bytes are a fifth of 1048576, so the sum is 3.2 MB.
    QTest::newRow("MB") << qint64(3 * 1048576 + 209715) << u"3.2 MB"_s;
    QTest::newRow("GB") << qint64(1073741824) << u"1.0 GB"_s;
}

void TestMediaViewers::fileSize()
{
    QFETCH(qint64, bytes);
    QTEST(formatFileSize(bytes), "text");
}

// The width is fixed at 280 and the height is 280 divided by the shape, with the shape held
// between 0.5 and 2. For example, 500x2000 is 0.25, raised to 0.5, which gives 560; 4000x500 is 8,
// lowered to 2, which gives 140.
void TestMediaViewers::videoBox_data()
{
    QTest::addColumn<std::optional<qint64>>("w");
    QTest::addColumn<std::optional<qint64>>("h");
    QTest::addColumn<double>("height");
    using O = std::optional<qint64>;
    QTest::newRow("1920x1080") << O(1920) << O(1080) << 280 / (1920.0 / 1080.0);
    QTest::newRow("1080x1920") << O(1080) << O(1920) << 280 / 0.5625;
    QTest::newRow("500x2000 clamps to 0.5") << O(500) << O(2000) << 560.0;
    QTest::newRow("4000x500 clamps to 2") << O(4000) << O(500) << 140.0;
    // A missing or zero height cannot give a shape, so 16:9 stands in: 280 / (16 / 9) = 157.5.
    // This also keeps a division by zero out.
    QTest::newRow("no height: 16:9") << O(1920) << O() << 157.5;
    QTest::newRow("height 0: 16:9") << O(1920) << O(0) << 157.5;
}

void TestMediaViewers::videoBox()
{
    QFETCH(std::optional<qint64>, w);
    QFETCH(std::optional<qint64>, h);
    QFETCH(double, height);
    const QSizeF box = videoBubbleSize(w, h);
    QCOMPARE(box.width(), 280.0);
    // The expected heights are quotients such as 497.78, so they are compared with a tolerance.
    QVERIFY(qAbs(box.height() - height) < 0.01);
}

// The hours appear only when there are any. The remaining time is the length minus the position,
// and it stops at zero.
void TestMediaViewers::playerTimes_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("elapsed");
    QTest::addColumn<QString>("remaining");
    // 1:02:05 written out: 3600 + 120 + 5 = 3725 seconds, or 3725000 ms.
    const qint64 long_ = (3600 + 2 * 60 + 5) * 1000;
    QTest::newRow("start of 1:02:05") << qint64(0) << long_ << u"00:00"_s << u"-01:02:05"_s;
    // 400000 - 303000 leaves 97000 ms, shown as -01:37.
    QTest::newRow("5 min 3 s") << qint64(303000) << qint64(400000) << u"05:03"_s << u"-01:37"_s;
    // Only the remaining time is held at zero. The elapsed time shows the position as reported,
    // 500 s or 08:20, although the length is 400 s.
    QTest::newRow("past the end") << qint64(500000) << qint64(400000) << u"08:20"_s << u"-00:00"_s;
    QTest::newRow("length unknown") << qint64(0) << qint64(0) << u"00:00"_s << u"-00:00"_s;
}

void TestMediaViewers::playerTimes()
{
    QFETCH(qint64, position);
    QFETCH(qint64, length);
    QTEST(playerTimeText(position), "elapsed");
    QTEST(playerRemainingText(position, length), "remaining");
}

// Position and length are in milliseconds and the step is in seconds. The target is kept between 0
// and the length: 7000 - 15000 would be -8000 and becomes 0, and 55000 + 15000 would be 70000 and
// becomes 60000.
void TestMediaViewers::seekClamps_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("target");
    QTest::newRow("back from 00:07 stops at 0") << qint64(7000) << qint64(-15) << qint64(60000) << qint64(0);
    QTest::newRow("forward near the end stops at the length")
        << qint64(55000) << qint64(15) << qint64(60000) << qint64(60000);
    QTest::newRow("forward in the middle") << qint64(20000) << qint64(15) << qint64(60000) << qint64(35000);
    // With the length still unknown (0) the upper bound is 0 as well, so a step forward stays at
    // the start.
    QTest::newRow("unknown length") << qint64(0) << qint64(15) << qint64(0) << qint64(0);
}

void TestMediaViewers::seekClamps()
{
    QFETCH(qint64, position);
    QFETCH(qint64, seconds);
    QFETCH(qint64, length);
    QTEST(seekTarget(position, seconds, length), "target");
}

// Decides which reports are worth redrawing. A change of position counts from 250 ms in either
// direction; a change of playing, buffering or length counts at once.
void TestMediaViewers::playerRebuilds_data()
{
    QTest::addColumn<PlayerReport>("reported");
    QTest::addColumn<bool>("dragging");
    QTest::addColumn<bool>("rebuild");
    // Shown: paused, not buffering, at 1000 of 60000.
    QTest::newRow("moved 249 ms") << PlayerReport{false, false, 1249, 60000} << false << false;
    QTest::newRow("moved 250 ms") << PlayerReport{false, false, 1250, 60000} << false << true;
    QTest::newRow("moved back 250 ms") << PlayerReport{false, false, 750, 60000} << false << true;
    // While the slider is held its position belongs to the user, so even a jump of 4000 ms from
    // the player is ignored.
    QTest::newRow("moved while the slider is held")
        << PlayerReport{false, false, 5000, 60000} << true << false;
    QTest::newRow("started playing") << PlayerReport{true, false, 1000, 60000} << false << true;
    // The held slider hides moves of the position only; the change to buffering still gets
    // through.
    QTest::newRow("buffering") << PlayerReport{false, true, 1000, 60000} << true << true;
    QTest::newRow("new length") << PlayerReport{false, false, 1000, 61000} << false << true;
}

void TestMediaViewers::playerRebuilds()
{
    QFETCH(PlayerReport, reported);
    QFETCH(bool, dragging);
    const PlayerReport shown{false, false, 1000, 60000};
    QTEST(playerNeedsRebuild(shown, reported, dragging), "rebuild");
}

// The rows fit three straight lines in the distance dragged, up or down alike. The scale loses 1
// per 1000 px and stops at 0.7, the background starts at 0.9 and stops at 0.45, and the local
// viewer's scale loses 1 per 500 px and stops at 0.5. At 150 px that gives 0.85, 0.9 * 0.75 =
// 0.675 and 0.7.
void TestMediaViewers::viewerDrag_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("background");
    QTest::addColumn<double>("localScale");
    QTest::newRow("at rest") << 0.0 << 1.0 << 0.9 << 1.0;
    QTest::newRow("150 px down") << 150.0 << 0.85 << 0.675 << 0.7;
    QTest::newRow("150 px up") << -150.0 << 0.85 << 0.675 << 0.7;
    QTest::newRow("250 px") << 250.0 << 0.75 << 0.525 << 0.5;
    QTest::newRow("300 px") << 300.0 << 0.7 << 0.45 << 0.5;
    QTest::newRow("600 px stays") << 600.0 << 0.7 << 0.45 << 0.5;
}

void TestMediaViewers::viewerDrag()
{
    QFETCH(double, offset);
    const ViewerDragLook look = imageViewerDragLook(offset);
    QTEST(look.scale, "scale");
    QFETCH(double, background);
    QVERIFY(qAbs(look.backgroundOpacity - background) < 1e-9);
    // The viewer for local files has a curve of its own: at 250 px it is already at its floor of
    // 0.5, while the other viewer is at 0.75.
    QTEST(localViewerDragScale(offset), "localScale");
}

// Decoding is strict about types and lenient about absence: a missing list of items gives an empty
// album, but a list, item or number of the wrong kind rejects the whole text.
void TestMediaViewers::albumCodec_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<int>("items");
    QTest::addColumn<std::optional<QString>>("caption");
    using C = std::optional<QString>;
    QTest::newRow("no items") << u"{\"items\":[]}"_s << true << 0 << C();
    QTest::newRow("items missing") << u"{}"_s << true << 0 << C();
    // An empty caption is kept as an empty text, which is not the same as no caption.
    QTest::newRow("empty caption kept")
        << u"{\"caption\":\"\",\"items\":[{\"url\":\"a\"}]}"_s << true << 1 << C(u""_s);
    QTest::newRow("w integer") << u"{\"items\":[{\"url\":\"a\",\"w\":1080,\"h\":720,\"dur\":5}]}"_s << true
                               << 1 << C();
    // 1080.0 has the value of a whole number but is not written as one, and that alone fails the
    // album. The exponent 1e3 in the next row fails for the same reason.
    QTest::newRow("w decimal") << u"{\"items\":[{\"url\":\"a\",\"w\":1080.0}]}"_s << false << 0 << C();
    QTest::newRow("dur exponent") << u"{\"items\":[{\"url\":\"a\",\"dur\":1e3}]}"_s << false << 0 << C();
    QTest::newRow("not JSON") << u"hello"_s << false << 0 << C();
    QTest::newRow("array") << u"[1,2]"_s << false << 0 << C();
    QTest::newRow("items a string") << u"{\"items\":\"a\"}"_s << false << 0 << C();
    QTest::newRow("item not an object") << u"{\"items\":[1]}"_s << false << 0 << C();
    QTest::newRow("empty text") << QString() << false << 0 << C();
}

void TestMediaViewers::albumCodec()
{
    QFETCH(QString, text);
    QFETCH(bool, decodes);
    const std::optional<AlbumContent> album = AlbumContent::tryDecode(text);
    QCOMPARE(album.has_value(), decodes);
    if (album) {
        QTEST(int(album->items.size()), "items");
        // Compares the optionals themselves, so a caption that is absent and one that is empty
        // count as different.
        QTEST(album->caption, "caption");
    }
}

// Pins the exact text that is written, down to the order of the keys, and then reads it back.
void TestMediaViewers::albumRoundTrip()
{
    // A caption of two spaces is written as it is, since only a truly empty one is left out. The
    // empty thumb is written too.
    const AlbumContent blank{.caption = u"  "_s,
                             .items = {{.url = u"/uploads/a.jpg"_s, .thumb = u""_s, .w = 4, .h = 3}}};
    // The empty caption disappears from the output, and so do the thumb, width and height that
    // were not set.
    const AlbumContent empty{.caption = u""_s,
                             .items = {{.url = u"/uploads/v.mp4"_s, .video = true, .dur = 1500}}};
    QCOMPARE(empty.encode(), u"{\"items\":[{\"url\":\"/uploads/v.mp4\",\"video\":true,\"dur\":1500}]}"_s);
    QCOMPARE(
        blank.encode(),
        u"{\"caption\":\"  \",\"items\":[{\"url\":\"/uploads/a.jpg\",\"thumb\":\"\",\"w\":4,\"h\":3,\"video\":false}]}"_s);
    const std::optional<AlbumContent> back = AlbumContent::tryDecode(blank.encode());
    QVERIFY(back);
    QCOMPARE(*back, blank);
    QCOMPARE(back->items.first().thumb, std::optional<QString>(u""_s));
    // An item without any keys still decodes: the address becomes an empty text and video becomes
    // false.
    const std::optional<AlbumContent> item = AlbumContent::tryDecode(u"{\"items\":[{}]}"_s);
    QCOMPARE(item->items.first().url, QString());
    QCOMPARE(item->items.first().video, false);
}

// Watches the decoder's cache through its count of real parses. The count is shared by the whole
// program, so the test compares differences and not absolute values.
void TestMediaViewers::albumCachesFailuresAndEvictsTheOldest()
{
    const qint64 start = AlbumContent::parseCount();
    QVERIFY(!AlbumContent::tryDecode(u"not an album at all"_s));
    QVERIFY(!AlbumContent::tryDecode(u"not an album at all"_s));
    // Two calls with the same bad text cost one parse, so failures are remembered like successes.
    QCOMPARE(AlbumContent::parseCount(), start + 1);
    // Empty text is turned away before the parser and leaves the count as it was.
    QVERIFY(!AlbumContent::tryDecode(QString()));
    QCOMPARE(AlbumContent::parseCount(), start + 1);

    // Each number gives a different text and therefore an entry of its own in the cache.
    const auto text = [](int i) { return u"{\"items\":[{\"url\":\"/uploads/%1.jpg\"}]}"_s.arg(i); };
    const qint64 before = AlbumContent::parseCount();
    // The count of 257 is one more than the cache holds: after the loop the entries 1 to 256
    // remain and entry 0 is gone.
    for (int i = 0; i < 257; ++i) {
        QVERIFY(AlbumContent::tryDecode(text(i)));
    }
    QCOMPARE(AlbumContent::parseCount(), before + 257);
    // The second is still there; the first was pushed out by the 257th.
    QVERIFY(AlbumContent::tryDecode(text(1)));
    QCOMPARE(AlbumContent::parseCount(), before + 257);
    // Entry 0 has to be parsed again, which raises the count by one. It is asked last because
    // storing it again pushes out another entry.
    QVERIFY(AlbumContent::tryDecode(text(0)));
    QCOMPARE(AlbumContent::parseCount(), before + 258);
}

// The grid is 264 wide with gaps of 1. Two cells in a row are (264 - 1) / 2 = 131.5 wide and three
// are (264 - 2) / 3 = 87.33. The total height is the heights of the rows plus one gap between
// neighbouring rows.
void TestMediaViewers::albumGrid_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSizeF>("firstCell");
    QTest::addColumn<QSizeF>("lastCell");
    const double third = (264 - 2) / 3.0;
    QTest::newRow("1 without size") << 1 << QList<int>{1} << 198.0 << QSizeF(264, 198) << QSizeF(264, 198);
    // A lone pair gets cells taller than wide, 131.5 by 168.32, while pairs in larger albums are
    // square.
    QTest::newRow("2") << 2 << QList<int>{2} << 168.32 << QSizeF(131.5, 168.32) << QSizeF(131.5, 168.32);
    // The full-width first cell is as tall as half a row, so 131.5 + 1 + 131.5 gives 264.
    QTest::newRow("3") << 3 << QList<int>{1, 2} << 264.0 << QSizeF(264, 131.5) << QSizeF(131.5, 131.5);
    QTest::newRow("4") << 4 << QList<int>{2, 2} << 264.0 << QSizeF(131.5, 131.5) << QSizeF(131.5, 131.5);
    QTest::newRow("5") << 5 << QList<int>{2, 3} << 131.5 + 1 + third << QSizeF(131.5, 131.5)
                       << QSizeF(third, third);
    QTest::newRow("6") << 6 << QList<int>{3, 3} << 2 * third + 1 << QSizeF(third, third)
                       << QSizeF(third, third);
    // One wide row, two rows of three and two gaps: 131.5 + 2 * 87.33 + 2 = 308.17.
    QTest::newRow("7") << 7 << QList<int>{1, 3, 3} << 131.5 + 2 * third + 2 << QSizeF(264, 131.5)
                       << QSizeF(third, third);
    QTest::newRow("8") << 8 << QList<int>{2, 3, 3} << 131.5 + 2 * third + 2 << QSizeF(131.5, 131.5)
                       << QSizeF(third, third);
    QTest::newRow("9") << 9 << QList<int>{3, 3, 3} << 264.0 << QSizeF(third, third) << QSizeF(third, third);
    QTest::newRow("12 draws nine") << 12 << QList<int>{3, 3, 3} << 264.0 << QSizeF(third, third)
                                   << QSizeF(third, third);
}

void TestMediaViewers::albumGrid()
{
    QFETCH(int, count);
    QFETCH(double, height);
    QFETCH(QSizeF, firstCell);
    QFETCH(QSizeF, lastCell);
    QList<AlbumMediaItem> items(count, AlbumMediaItem{.url = u"/uploads/a.jpg"_s});
    // The nimbrel:: prefix is needed because the test method has the same name and would hide the
    // function.
    const AlbumGrid grid = nimbrel::albumGrid(items);
    // Items after the ninth get no cell, and the row pattern is asked for the shortened count as
    // well.
    QCOMPARE(grid.cells.size(), std::min(count, 9));
    QTEST(albumRowPattern(std::min(count, 9)), "rows");
    QVERIFY2(qAbs(grid.height - height) < 0.01, qPrintable(QString::number(grid.height)));
    QVERIFY(qAbs(grid.cells.first().width() - firstCell.width()) < 0.01);
    QVERIFY(qAbs(grid.cells.first().height() - firstCell.height()) < 0.01);
    QVERIFY(qAbs(grid.cells.last().width() - lastCell.width()) < 0.01);
    QVERIFY(qAbs(grid.cells.last().height() - lastCell.height()) < 0.01);
    // The last cell must end exactly at the right and bottom edges. A gap counted twice or left
    // out would show up here even if the sizes of the cells were right.
    QVERIFY(qAbs(grid.cells.last().right() - 264) < 0.01);
    QVERIFY(qAbs(grid.cells.last().bottom() - height) < 0.01);

    // One item follows its shape: square 264, 16:9 165, 3:4 352, 9:16 360.
    const auto single = [](qint64 w, qint64 h) {
        return nimbrel::albumGrid({AlbumMediaItem{.url = u"a"_s, .w = w, .h = h}}).height;
    };
    QCOMPARE(single(100, 100), 264.0);
    // Scaling to the full width alone would give 264 * 9 / 16 = 148.5 here and 264 * 16 / 9 =
    // 469.3 for the 9:16 item. The expected 165 and 360 show that a single picture is kept from
    // getting too flat or too tall.
    QCOMPARE(single(1600, 900), 165.0);
    QCOMPARE(single(300, 400), 352.0);
    QCOMPARE(single(900, 1600), 360.0);
}

// Checks one bubble twice, first with every figure known and no caption, then with the figures
// gone and a caption added through setInputs(), so the second half also shows that old chips are
// cleared.
void TestMediaViewers::videoBubbleChipsAndLayout()
{
    MessageItem::Fields f = mediaViewersBase();
    f.type = MessageItemType::Video;
    f.mediaUrl = u"/uploads/v.mp4"_s;
    f.width = 1920;
    f.height = 1080;
    f.duration = 75400;
    f.mediaSize = 1536;
    MessageBubble::Inputs in;
    in.message = MessageItem(f);
    MessageBubble bubble(in);
    bubble.resize(640, bubble.heightForWidth(640));
    bubble.show();
    QCOMPARE(bubble.kind(), nimbrel::BubbleKind::Video);
    QVERIFY(bubble.video());
    QCOMPARE(bubble.video()->lengthChip(), u"1:15"_s);
    QCOMPARE(bubble.video()->sizeChip(), u"1.5 KB"_s);
    QVERIFY(bubble.video()->timeOnVideo());
    // 1920x1080 gives a height of 157.5, which toSize() rounds up to 158.
    QCOMPARE(bubble.bubbleRect().size().toSize(), QSize(280, 158));

    f.duration = 0;
    f.mediaSize = std::nullopt;
    f.content = u"  A caption  "_s;
    in.message = MessageItem(f);
    bubble.setInputs(in);
    // The length formatter would turn 0 into 0:00, but the bubble shows no chip at all for a
    // length of zero.
    QCOMPARE(bubble.video()->lengthChip(), QString());
    QCOMPARE(bubble.video()->sizeChip(), QString());
    // The time sits on the video only while there is no caption.
    QVERIFY(!bubble.video()->timeOnVideo());
    // The caption spreads over the column; the video keeps its 280 px.
    QCOMPARE(bubble.video()->videoRect().width(), 280.0);
    QVERIFY(bubble.bubbleRect().width() > 280);
}

// Uses real mouse events on a shown window, since the press, the move and the release are judged
// by the bubble itself.
void TestMediaViewers::videoBubbleTapOpensThePlayer()
{
    QWidget window;
    window.resize(800, 600);
    // The player page is looked up below as a child of this window, so the window needs an overlay
    // host before the click.
    OverlayHost::install(&window);
    MessageItem::Fields f = mediaViewersBase();
    f.type = MessageItemType::Video;
    f.mediaUrl = u"/uploads/v.mp4"_s;
    MessageBubble::Inputs in;
    in.message = MessageItem(f);
    auto *bubble = new MessageBubble(in, &window);
    bubble->setGeometry(0, 0, 640, bubble->heightForWidth(640));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint center = bubble->bubbleRect().center().toPoint();
    // A press that drags off is no tap: the bubble springs back and nothing opens.
    QTest::mousePress(bubble, Qt::LeftButton, {}, center);
    QVERIFY(bubble->video()->isPressed());
    // Moving 40 px sideways ends the press before the button is released, and the release then
    // finds nothing to open.
    QTest::mouseMove(bubble, center + QPoint(40, 0));
    QVERIFY(!bubble->video()->isPressed());
    QTest::mouseRelease(bubble, Qt::LeftButton, {}, center + QPoint(40, 0));
    QVERIFY(!window.findChild<VideoPlayerPage *>());

    // The page is there as soon as the click returns; no waiting is needed before the lookup.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, center);
    auto *player = window.findChild<VideoPlayerPage *>();
    QVERIFY(player);
    // The message holds only a path, and the request handed to the player already carries the
    // server's origin.
    QCOMPARE(player->request().videoUrl, m_server->origin() + u"/uploads/v.mp4"_s);
    QCOMPARE(player->request().title, std::optional<QString>(u"Bob"_s));

    f.mediaUrl = u""_s;
    in.message = MessageItem(f);
    auto *silent = new MessageBubble(in, &window);
    silent->setGeometry(0, 300, 640, silent->heightForWidth(640));
    silent->show();
    // A video message with an empty address yields no request, so a tap on it would have nothing
    // to open.
    QVERIFY(!silent->video()->playerRequest());
}

// The local path names a file that does not exist, so the page has to open the network address,
// and open it once.
void TestMediaViewers::playerFallsBackFromADeletedFileToTheNetworkOnce()
{
    const QByteArray bytes(4096, 'v');
    // storeFile() returns the path on the server, and the origin in front makes it a full address.
    const QString url =
        m_server->origin() + m_server->backend().storeFile(u"video"_s, u"clip.mp4"_s, bytes, "video/mp4");
    QTemporaryDir dir;
    const QString gone = dir.filePath(u"deleted.mp4"_s);
    VideoPlayerPage page({.videoUrl = url, .localPath = gone, .thumbnail = {}, .title = {}, .subtitle = {}});
    QCOMPARE(page.source(), QUrl(url));
    QCOMPARE(m_player->opened, QList<QUrl>{QUrl(url)});
    // The cache fetches the file once in the background.
    QVERIFY(waitFor([&] { return MediaFileCache::instance().cachedPathSync(url).has_value(); }));
    const auto gets = [&] {
        int n = 0;
        // Counts only downloads of stored videos, because the server's log may hold other requests
        // too.
        for (const auto &request : m_server->server().requests()) {
            n += request.method == "GET" && request.rawPath.startsWith(u"/uploads/video/"_s) ? 1 : 0;
        }
        return n;
    };
    QCOMPARE(gets(), 1);
}

// The order of preference has three steps: an existing local copy, then the cached file, then the
// network. This test covers the first two.
void TestMediaViewers::playerPrefersTheCachedFile()
{
    const QByteArray bytes(2048, 'c');
    const QString url =
        m_server->origin() + m_server->backend().storeFile(u"video"_s, u"cached.mp4"_s, bytes, "video/mp4");
    spawn(u"Test", MediaFileCache::instance().getOrDownload(url));
    // The page looks in the cache without waiting, so the download has to be finished before the
    // page is built.
    QVERIFY(waitFor([&] { return MediaFileCache::instance().cachedPathSync(url).has_value(); }));
    // Taken after the download, so any later growth could only come from the page.
    const qsizetype requests = m_server->server().requests().size();
    VideoPlayerPage page(
        {.videoUrl = url, .localPath = std::nullopt, .thumbnail = {}, .title = {}, .subtitle = {}});
    QVERIFY(page.source().isLocalFile());
    QCOMPARE(page.source().toLocalFile(), *MediaFileCache::instance().cachedPathSync(url));
    // Gives a stray request time to reach the server before the count is compared.
    QTest::qWait(50);
    QCOMPARE(m_server->server().requests().size(), requests);

    QTemporaryDir dir;
    const QString local = mediaViewersWriteFile(dir.filePath(u"mine.mp4"_s), "local");
    // The address is the one already cached, yet the message's own file wins.
    VideoPlayerPage own({.videoUrl = url, .localPath = local, .thumbnail = {}, .title = {}, .subtitle = {}});
    QCOMPARE(own.source(), QUrl::fromLocalFile(local));
}

// Follows the start step by step: loading ends, the player is sent to 0 at once, and play comes
// 100 ms later.
void TestMediaViewers::playerStartsAtZeroThenPlays()
{
    // Made before the page, so that the page's timers run on this clock and move only with
    // advance().
    ScopedManualClock clock;
    VideoPlayerPage page({.videoUrl = u"http://127.0.0.1:1/v.mp4"_s,
                          .localPath = {},
                          .thumbnail = {},
                          .title = u""_s,
                          .subtitle = u"Today 08:42"_s});
    // An empty title counts as none, so no pill is built even though there is a subtitle.
    QVERIFY(!page.titlePill());
    FakeVideoController *video = m_player->last();
    QVERIFY(video);
    QVERIFY(!page.isInitialized());
    // Before the length is known the slider runs from 0 to 1, so its range is not empty.
    QCOMPARE(page.sliderMaximum(), qint64(1));
    QCOMPARE(page.sliderValue(), qint64(0));
    video->finishLoading(3725000);
    QVERIFY(page.isInitialized());
    QCOMPARE(video->seeks, QList<qint64>{0});
    QCOMPARE(video->plays, 0);
    // 99 ms are just short of the delay, and the next single millisecond completes it.
    clock.advance(99ms);
    QCOMPARE(video->plays, 0);
    clock.advance(1ms);
    QCOMPARE(video->plays, 1);
    QCOMPARE(page.remainingText(), u"-01:02:05"_s);
}

// Runs seeking, redrawing, the slider, the controls and the closing flick on one page, so each
// part starts from the position the one before left behind.
void TestMediaViewers::playerControls()
{
    ScopedManualClock clock;
    // Set before the page opens its video, because the page starts loading when it is built.
    m_player->autoLoadDuration = 60000;
    VideoPlayerPage page({.videoUrl = u"http://127.0.0.1:1/v.mp4"_s,
                          .localPath = {},
                          .thumbnail = {},
                          .title = u"Bob"_s,
                          .subtitle = u"Today 08:42"_s});
    FakeVideoController *video = m_player->last();
    // Gets past the 100 ms delay before play, so that the start does not disturb what follows.
    clock.advance(100ms);
    video->report(7000);
    page.seekBy(-15);
    // 7 s minus 15 s would be negative, so the seek goes to 0.
    QCOMPARE(video->seeks.last(), qint64(0));
    video->report(55000);
    page.seekBy(15);
    QCOMPARE(video->seeks.last(), qint64(60000));

    // Moves under 250 ms are not drawn; the one that reaches it is.
    const int rebuilds = page.rebuildCount();
    video->report(60100);
    video->report(60249);
    QCOMPARE(page.rebuildCount(), rebuilds);
    // Only 1 ms after the previous report but 250 ms from the position drawn last. Small steps
    // therefore add up and the display cannot fall far behind.
    video->report(60250);
    QCOMPARE(page.rebuildCount(), rebuilds + 1);

    page.beginSliderDrag();
    page.moveSlider(30000);
    // Arrives while the slider is held: the elapsed text must keep the user's 00:30 and not jump
    // to the player's position.
    video->report(61000);
    QCOMPARE(page.elapsedText(), u"00:30"_s);
    page.endSliderDrag();
    // The player is sent to the chosen position when the slider is let go.
    QCOMPARE(video->seeks.last(), qint64(30000));

    QVERIFY(page.controlsShown());
    page.toggleControls();
    QVERIFY(!page.controlsShown());
    QVERIFY(!page.findChild<QWidget *>(u"videoPlayPause"_s)->isVisible());
    page.toggleControls();

    QSignalSpy closed(&page, &VideoPlayerPage::closeRequested);
    // 250 is too slow to close the page, and -900 is fast but in the wrong direction. The 301
    // below is enough.
    page.fling(250);
    page.fling(-900);
    QCOMPARE(closed.size(), 0);
    page.fling(301);
    QCOMPARE(closed.size(), 1);
}

// A save from the network goes through a temporary file that is removed afterwards; a save of a
// local copy hands over the original and leaves it in place.
void TestMediaViewers::playerSavesThroughThePrivateFolder()
{
    const QString url =
        m_server->origin() +
        m_server->backend().storeFile(u"video"_s, u"s.avi"_s, QByteArray(500, 's'), "video/x-msvideo");
    VideoPlayerPage page({.videoUrl = url, .localPath = {}, .thumbnail = {}, .title = {}, .subtitle = {}});
    const auto save = [&] {
        bool done = false;
        // The lambda captures nothing and takes pointers as parameters. Parameters are copied into
        // the coroutine's frame, while captures would stay in the temporary lambda object, which
        // is gone once this statement ends.
        spawn(u"Test", [](VideoPlayerPage *p, bool *d) -> QCoro::Task<> {
            auto pending = p->saveVideo();
            co_await pending;
            *d = true;
        }(&page, &done));
        // The coroutine writes to the local flag through a pointer, so the lambda waits here for
        // it to finish before it returns.
        return waitFor([&] { return done; });
    };
    // Refused access saves nothing.
    m_gallery->access = false;
    // The access is missing and the request for it is refused as well, so the page asks once and
    // then gives up.
    m_gallery->grantOnRequest = false;
    QVERIFY(save());
    QCOMPARE(m_gallery->accessRequests, 1);
    QVERIFY(m_gallery->videos.isEmpty());
    // A refused save must also end the busy state, or the next attempt would not start.
    QVERIFY(!page.isSaving());

    m_gallery->grantOnRequest = true;
    // Saved twice in a row: a video may be saved again, and each save uses a file name of its own.
    QVERIFY(save());
    QVERIFY(save());
    QCOMPARE(m_gallery->videos.size(), 2);
    QVERIFY(m_gallery->videos[0] != m_gallery->videos[1]);
    for (const QString &file : m_gallery->videos) {
        const QFileInfo info(file);
        QCOMPARE(info.absolutePath(), privateTemporaryDirectory());
        QVERIFY(info.fileName().startsWith(u"video_"_s));
        // The extension follows the address, s.avi, so the saved copy keeps its type.
        QCOMPARE(info.suffix(), u"avi"_s);
        // Handed over whole, then removed from the private folder.
        QVERIFY(!info.exists());
    }
    // The files are gone by now; the sizes were noted by the fake gallery at the moment of handing
    // over, so they prove that the files were complete then.
    QCOMPARE(m_gallery->sizes, (QList<qint64>{500, 500}));

    // A local copy is saved as it is and kept.
    QTemporaryDir dir;
    const QString local = mediaViewersWriteFile(dir.filePath(u"mine.mp4"_s), "mine");
    VideoPlayerPage own({.videoUrl = url, .localPath = local, .thumbnail = {}, .title = {}, .subtitle = {}});
    bool done = false;
    spawn(u"Test", [](VideoPlayerPage *p, bool *d) -> QCoro::Task<> {
        auto pending = p->saveVideo();
        co_await pending;
        *d = true;
    }(&own, &done));
    QVERIFY(waitFor([&] { return done; }));
    // The gallery receives the path of the original and no temporary copy is made.
    QCOMPARE(m_gallery->videos.last(), local);
    QVERIFY(QFile::exists(local));
}

// A drag closes the viewer if it ends more than 100 px away or fast enough, in either direction;
// otherwise the picture returns to its place.
void TestMediaViewers::imageViewerDrags()
{
    ScopedManualClock clock;
    ImagePreviewPage page(
        {.address = u"http://127.0.0.1:1/a.jpg"_s, .localMode = false, .title = {}, .subtitle = {}});
    page.resize(800, 600);
    QVERIFY(!page.titlePill());
    QSignalSpy closed(&page, &ImagePreviewPage::closeRequested);

    page.beginDrag();
    QVERIFY(page.isDragging());
    page.dragBy(150);
    QCOMPARE(page.pictureScale(), 0.85);
    QVERIFY(qAbs(page.backgroundOpacity() - 0.675) < 1e-9);
    // 150 - 51 leaves 99 px, just inside the limit, and a speed of 100 is too slow to close.
    page.dragBy(-51);
    page.endDrag(100);
    QCOMPARE(closed.size(), 0);
    QVERIFY(!page.isDragging());
    // Springs back over 200 ms.
    clock.advance(100ms);
    // Halfway through the 200 ms the picture has to be on its way, neither still at 99 px nor back
    // at 0.
    QVERIFY(page.dragOffset() > 0 && page.dragOffset() < 99);
    clock.advance(100ms);
    QCOMPARE(page.dragOffset(), 0.0);

    page.beginDrag();
    // One pixel past the limit, and upwards: the distance counts without its sign, even at no
    // speed.
    page.dragBy(-101);
    page.endDrag(0);
    QCOMPARE(closed.size(), 1);

    ImagePreviewPage flick({.address = u"http://127.0.0.1:1/a.jpg"_s,
                            .localMode = false,
                            .title = u"Bob"_s,
                            .subtitle = u"Today 08:42"_s});
    QSignalSpy flicked(&flick, &ImagePreviewPage::closeRequested);
    QVERIFY(flick.titlePill());
    flick.beginDrag();
    flick.dragBy(20);
    // Only 20 px from the start but fast: the speed alone closes the page. Its sign is opposite to
    // that of the drag, which does not matter.
    flick.endDrag(-501);
    QCOMPARE(flicked.size(), 1);
}

// The viewer for local files shares the 100 px limit but has its own scale, and it puts the
// picture back at once without an animation.
void TestMediaViewers::localViewerDragsAndTitle()
{
    QTemporaryDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(u"p.png"_s);
    QVERIFY(image.save(path));
    LocalImagePreviewPage page(path, u"p.png"_s);
    page.resize(800, 600);
    // The picture is loaded while the page is being built, so the result can be read right away.
    QVERIFY(!page.loadFailed());
    QSignalSpy closed(&page, &LocalImagePreviewPage::closeRequested);
    page.dragBy(99);
    page.endDrag(0);
    // No clock has moved between the release and this check, so the offset was reset directly.
    QCOMPARE(page.dragOffset(), 0.0);
    QCOMPARE(closed.size(), 0);
    page.dragBy(150);
    // 1 - 150 / 500 = 0.7, where the other viewer would show 0.85.
    QCOMPARE(page.pictureScale(), 0.7);
    page.endDrag(0);
    QCOMPARE(closed.size(), 1);

    // A file that is missing gives a page in its failed state, and the title is still shown.
    LocalImagePreviewPage broken(dir.filePath(u"missing.png"_s), nimbrel::tr(u"photo"_s));
    QVERIFY(broken.loadFailed());
    QCOMPARE(broken.titlePill()->title(), nimbrel::tr(u"photo"_s));
}

// The gallery refuses the first copy and takes the second. A failed save may be repeated, and a
// successful one turns later saves into no-ops.
void TestMediaViewers::imageViewerSavesOnceOrAgainAfterAFailure()
{
    const QString url = m_server->origin() + m_server->backend().storeFile(u"image"_s, u"a.png"_s,
                                                                           QByteArray(300, 'p'), "image/png");
    ImagePreviewPage page({.address = url, .localMode = false, .title = {}, .subtitle = {}});
    // The fake gallery's answers, used in order: the first save fails and the second succeeds.
    m_gallery->answers = {false, true};
    const auto save = [&] {
        bool done = false;
        spawn(u"Test", [](ImagePreviewPage *p, bool *d) -> QCoro::Task<> {
            auto pending = p->saveImage();
            co_await pending;
            *d = true;
        }(&page, &done));
        return waitFor([&] { return done; });
    };
    QVERIFY(save());
    QVERIFY(!page.isSaved());
    QCOMPARE(m_gallery->images.size(), 1);
    QVERIFY(save());
    QCOMPARE(m_gallery->images.size(), 2);
    QVERIFY(page.isSaved());
    QVERIFY(save());
    // The third save finishes without handing anything over, so the count stays at two.
    QCOMPARE(m_gallery->images.size(), 2);
    for (const QString &file : m_gallery->images) {
        // Downloaded into the private temporary folder, each under a name of its own.
        QVERIFY2(file.startsWith(privateTemporaryDirectory() + u'/'), qPrintable(file));
        QVERIFY(QFileInfo(file).fileName().startsWith(u"Nimbrel_"_s));
    }
    // A retry downloads under a new name and does not reuse the file of the failed attempt.
    QVERIFY(m_gallery->images[0] != m_gallery->images[1]);
    QCOMPARE(m_gallery->sizes, (QList<qint64>{300, 300}));
}

// An album the user has just sent shows the picked file in place of the uploaded one. The same
// local path in someone else's album must not be read from disk.
void TestMediaViewers::albumOverrideShowsItsFile()
{
    QTemporaryDir dir;
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString local = dir.filePath(u"picked.png"_s);
    QVERIFY(image.save(local));
    // The overrides are taken from the container that the bubble reads from, so the entry has to
    // be added here and before the bubble is built.
    AlbumLocalOverrides &overrides = m_container->read(albumLocalOverridesProvider);
    overrides.insert(u"/uploads/image/sent.png"_s, local);
    // Only the first address has an override. The second shows that its neighbours still resolve
    // to the server.
    const AlbumContent album{
        .caption = {},
        .items = {{.url = u"/uploads/image/sent.png"_s}, {.url = u"/uploads/image/other.png"_s}}};
    MessageItem::Fields f = mediaViewersBase(true);
    f.type = MessageItemType::Album;
    f.content = album.encode();
    MessageBubble::Inputs in;
    in.message = MessageItem(f);
    MessageBubble bubble(in);
    bubble.resize(640, bubble.heightForWidth(640));
    bubble.show();
    QCOMPARE(bubble.kind(), nimbrel::BubbleKind::Album);
    QVERIFY(bubble.album());
    QCOMPARE(bubble.album()->cells().first()->source(), MediaSource::localFile(local));
    QCOMPARE(bubble.album()->cells().last()->source(),
             MediaSource::network(m_server->origin() + u"/uploads/image/other.png"_s));
    QVERIFY(!bubble.album()->hasCaption());
    // Without a caption there is no text row for the time, so it is drawn as a chip.
    QVERIFY(!bubble.album()->timeChip().isNull());

    // A peer's album naming a path of this computer is a server path, not a file.
    MessageItem::Fields p = mediaViewersBase(false);
    p.type = MessageItemType::Album;
    // The file exists and was shown a moment ago for the user's own album. Here the path arrives
    // as an address from someone else, which is what makes it a server path.
    p.content = AlbumContent{.caption = u"Hi"_s, .items = {{.url = local}}}.encode();
    in.message = MessageItem(p);
    bubble.setInputs(in);
    QCOMPARE(bubble.album()->cells().first()->source(), MediaSource::network(m_server->origin() + local));
    QVERIFY(bubble.album()->hasCaption());
}

// The grid and the viewer have to agree on the same nine items, although the album holds twelve.
void TestMediaViewers::albumViewerCountsTheFirstNine()
{
    QWidget window;
    window.resize(800, 600);
    OverlayHost::install(&window);
    QList<AlbumMediaItem> items;
    for (int i = 0; i < 12; ++i) {
        // Only the item with index 4 is a video, so it can be found again by its page number
        // further down.
        items.append({.url = u"/uploads/%1.jpg"_s.arg(i), .video = i == 4});
    }
    MessageItem::Fields f = mediaViewersBase();
    f.type = MessageItemType::Album;
    f.content = AlbumContent{.caption = {}, .items = items}.encode();
    MessageBubble::Inputs in;
    in.message = MessageItem(f);
    auto *bubble = new MessageBubble(in, &window);
    bubble->setGeometry(0, 0, 640, bubble->heightForWidth(640));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bubble->album()->grid().cells.size(), 9);
    // The cells are measured from the corner of the bubble, so that corner is added to get a point
    // in the widget.
    const QPointF origin = bubble->bubbleRect().topLeft();
    QTest::mouseClick(bubble, Qt::LeftButton, {},
                      (origin + bubble->album()->grid().cells[0].center()).toPoint());
    auto *viewer = window.findChild<AlbumPreviewPage *>();
    QVERIFY(viewer);
    QCOMPARE(viewer->count(), 9);
    QCOMPARE(viewer->counterText(), u"1/9"_s);
    // Eleven steps from the first page would lead past the end; the viewer stops at the ninth.
    for (int i = 1; i < 12; ++i) {
        viewer->next();
    }
    QCOMPARE(viewer->counterText(), u"9/9"_s);
    // Page 4 counts from zero and is the video item, so activating it opens the player.
    viewer->showPage(4);
    viewer->activate();
    QVERIFY(window.findChild<VideoPlayerPage *>());

    // A video cell opens the player straight away; one without an address does nothing.
    QCOMPARE(albumVideoRequest({.url = u""_s, .video = true}, MessageItem(f),
                               m_container->read(albumLocalOverridesProvider)),
             std::nullopt);
    AlbumPreviewPage single({{.url = u"/uploads/x.jpg"_s}}, 0, MessageItem(f), {});
    // With a single item the counter text is empty instead of 1/1.
    QCOMPARE(single.counterText(), QString());
}

// A video player reads parts of a file by byte range, so the test server has to answer them the
// HTTP way: both ends inclusive, 206 for a part and 416 for a start beyond the end.
void TestMediaViewers::serverAnswersRanges()
{
    QByteArray body;
    for (int i = 0; i < 100; ++i) {
        // Changing letters make a slice from the wrong place differ from the expected one, which a
        // run of equal bytes would not.
        body.append(char('a' + i % 26));
    }
    const QString url =
        m_server->origin() + m_server->backend().storeFile(u"video"_s, u"r.mp4"_s, body, "video/mp4");
    QNetworkAccessManager http;
    const auto get = [&](const QByteArray &range) {
        QNetworkRequest request{QUrl(url)};
        // Without the header the server is expected to send the whole body with 200 and no
        // Content-Range.
        if (!range.isEmpty()) {
            request.setRawHeader("Range", range);
        }
        QNetworkReply *reply = http.get(request);
        waitFor([reply] { return reply->isFinished(); });
        // deleteLater() only schedules the deletion for a later turn of the event loop, so the
        // reply can still be read in the next statement.
        reply->deleteLater();
        return std::tuple{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          reply->readAll(), reply->rawHeader("Content-Range")};
    };
    QCOMPARE(get(""), std::tuple(200, body, QByteArray()));
    // Both ends count, so 10-19 is ten bytes, not nine.
    QCOMPARE(get("bytes=10-19"), std::tuple(206, body.mid(10, 10), QByteArray("bytes 10-19/100")));
    QCOMPARE(get("bytes=90-"), std::tuple(206, body.mid(90), QByteArray("bytes 90-99/100")));
    // A range without a start asks for the last five bytes, 95 to 99.
    QCOMPARE(get("bytes=-5"), std::tuple(206, body.mid(95), QByteArray("bytes 95-99/100")));
    // The last byte has index 99, so a start at 100 is already outside.
    QCOMPARE(std::get<0>(get("bytes=100-")), 416);
}

// Saves the same file three times: the first copy keeps the name and the later ones get (2) and
// (3) before the extension, so no copy replaces another.
void TestMediaViewers::gallerySaverKeepsEveryCopy()
{
    QTemporaryDir dir;
    const QString source = mediaViewersWriteFile(dir.filePath(u"in/clip.mp4"_s), "video");
    // The folder does not exist yet; copying into it has to create it.
    const QString videos = dir.filePath(u"Videos"_s);
    const QString first = host::LinuxGallerySaver::copyUnique(source, videos);
    const QString second = host::LinuxGallerySaver::copyUnique(source, videos);
    QCOMPARE(QFileInfo(first).fileName(), u"clip.mp4"_s);
    QCOMPARE(QFileInfo(second).fileName(), u"clip (2).mp4"_s);
    QVERIFY(QFile::exists(source));
    host::LinuxGallerySaver saver(dir.filePath(u"Pictures"_s), videos);
    bool saved = false;
    bool done = false;
    // The path is taken by value, so the coroutine has its own copy for as long as it runs.
    spawn(u"Test", [](host::LinuxGallerySaver *s, QString path, bool *out, bool *d) -> QCoro::Task<> {
        auto pending = s->saveVideo(path);
        *out = co_await pending;
        *d = true;
    }(&saver, source, &saved, &done));
    QVERIFY(waitFor([&] { return done; }));
    QVERIFY(saved);
    QVERIFY(QFile::exists(videos + u"/clip (3).mp4"_s));
}

// Plays a generated clip with the real backend. Whether that works depends on the machine, so
// missing decoders or a clip that does not load skip the test, and only a clip that loads is held
// to the checks below.
void TestMediaViewers::realPlayerPlaysTheDemoClip()
{
    if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty()) {
        QSKIP("no video decoders are installed here");
    }
    // Played over HTTP from the local server, which answers the player's byte ranges.
    const server::DemoVideo clip = server::makeDemoVideo(160, 90, 3, 10);
    const QString url = m_server->origin() +
                        m_server->backend().storeFile(u"video"_s, u"clip.avi"_s, clip.avi, "video/x-msvideo");
    host::LinuxVideoPlayer player;
    std::unique_ptr<VideoController> video = player.open(QUrl(url));
    QWidget host;
    video->createView(&host);
    // Three states: empty while loading, then true or false with the result.
    std::optional<bool> loaded;
    spawn(u"Test", [](VideoController *v, std::optional<bool> *out) -> QCoro::Task<> {
        auto pending = v->initialize();
        *out = co_await pending;
    }(video.get(), &loaded));
    // The order of the two conditions matters: the value is read only after the wait has confirmed
    // that there is one.
    if (!waitFor([&] { return loaded.has_value(); }, 10000) || !*loaded) {
        QSKIP("no media backend plays the clip here");
    }
    QVERIFY(waitFor([&] { return video->duration() > 0; }, 5000));
    // The backend's length may differ a little from the generated one, so 300 ms of difference are
    // allowed.
    QVERIFY(qAbs(video->duration() - clip.durationMs) < 300);
    video->play();
    // Playing is proved by a position that moves, as the call to play() itself returns no result.
    QVERIFY(waitFor([&] { return video->position() > 0; }, 10000));
    bool sought = false;
    spawn(u"Test", [](VideoController *v, bool *done) -> QCoro::Task<> {
        auto pending = v->seekTo(2000);
        co_await pending;
        *done = true;
    }(video.get(), &sought));
    QVERIFY(waitFor([&] { return sought; }, 5000));
    // Backends may land slightly before the requested point, so 100 ms short of 2000 is accepted.
    QVERIFY(waitFor([&] { return video->position() >= 1900; }, 5000));
}

// The whole gallery is rendered once per row, and the row's mode becomes the ending of the file
// names.
void TestMediaViewers::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

// Prepares pictures on the local server, then draws the bubbles as long columns and the
// full-screen views in windows of their own. Waiting for loaded pictures before each shot is what
// keeps the images from showing placeholders.
void TestMediaViewers::screenshots()
{
    QFETCH(ThemeMode, mode);
    ThemeService::instance().setThemeMode(mode);
    const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
    const bool dark = mode == ThemeMode::Dark;
    server::Backend &backend = m_server->backend();
    const server::DemoVideo clip = server::makeDemoVideo(320, 180, 1, 5);
    // The first frame of the clip serves as poster, so the bubbles have a picture without decoding
    // the video.
    const QString poster =
        backend.storeFile(u"image"_s, u"poster.png"_s, server::pngBytes(clip.firstFrame), "image/png");
    QList<QString> pictures;
    for (int i = 0; i < 9; ++i) {
        const QColor color = QColor::fromHsv((i * 37) % 360, 120, 200);
        // Every third picture, starting with the second, is upright (600x800), and the others are
        // wide (900x600). The album items below state their sizes by the same rule, and the two
        // must be changed together.
        QImage image(i % 3 == 1 ? 600 : 900, i % 3 == 1 ? 800 : 600, QImage::Format_RGB32);
        image.fill(color);
        QPainter p(&image);
        p.setPen(QPen(Qt::white, 12));
        p.drawEllipse(image.rect().center(), 120, 120);
        // The painter has to let go of the image before its pixels are encoded.
        p.end();
        pictures.append(
            backend.storeFile(u"image"_s, u"p%1.png"_s.arg(i), server::pngBytes(image), "image/png"));
    }
    const QColor outgoing = dark ? QColor::fromRgb(0xFF2B5278) : QColor::fromRgb(0xFF2A7AF8);
    const QColor incoming = dark ? QColor::fromRgb(0xFF182533) : QColor(Qt::white);

    // Builds a column of bubbles, waits for their pictures and saves one shot. QVERIFY returns
    // from the enclosing function, so in here a failed check leaves this lambda and not the test
    // method.
    const auto page = [&](const QList<MessageItem> &items, const QString &name, int width) {
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, dark ? QColor::fromRgb(0xFF0E1621) : QColor::fromRgb(0xFFDCE3EA));
        host.setPalette(palette);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        QList<MessageBubble *> bubbles;
        for (const MessageItem &item : items) {
            MessageBubble::Inputs in;
            in.message = item;
            in.outgoingColor = outgoing;
            in.incomingColor = incoming;
            // Made without a parent; adding it to the layout gives it to the host, which deletes
            // it at the end of the lambda.
            auto *bubble = new MessageBubble(in);
            bubbles.append(bubble);
            column->addWidget(bubble);
        }
        // The width is set first and the height is then taken from the size hint, so the window
        // becomes as tall as the column.
        host.resize(width, 200);
        host.resize(width, host.sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (MessageBubble *bubble : bubbles) {
            QList<ChatPicture *> loading;
            if (bubble->video()) {
                loading.append(bubble->video()->poster());
            }
            if (bubble->album()) {
                loading += bubble->album()->cells();
            }
            for (ChatPicture *picture : loading) {
                // Waits for the end of loading, whatever the result, so a picture that cannot be
                // loaded does not hold up the shot.
                QTRY_VERIFY_WITH_TIMEOUT(picture->state() != ChatPicture::State::Loading, 10000);
            }
        }
        QTest::qWait(200);
        QVERIFY(saveScreenshot(host, name + u"_"_s + suffix));
    };

    QList<MessageItem> videos;
    {
        MessageItem::Fields a = mediaViewersBase();
        a.type = MessageItemType::Video;
        a.mediaUrl = u"/uploads/video/clip.avi"_s;
        a.thumbnail = poster;
        a.width = 320;
        a.height = 180;
        a.duration = 75400;
        // The same number of bytes as in the size table, shown as 3.2 MB.
        a.mediaSize = 3 * 1048576 + 209715;
        videos.append(MessageItem(a));
        MessageItem::Fields b = mediaViewersBase(true);
        b.type = MessageItemType::Video;
        b.mediaUrl = u"/uploads/video/clip.avi"_s;
        b.thumbnail = poster;
        b.width = 320;
        b.height = 180;
        b.duration = 6000;
        b.content = u"Sunrise from the ridge"_s;
        b.status = MessageStatus::Delivered;
        videos.append(MessageItem(b));
        MessageItem::Fields c = mediaViewersBase();
        // An upright video without thumbnail, so the shot also shows an empty poster. Its length
        // of 59500 ms reads 1:00.
        c.type = MessageItemType::Video;
        c.mediaUrl = u"/uploads/video/none.mp4"_s;
        c.width = 1080;
        c.height = 1920;
        c.duration = 59500;
        videos.append(MessageItem(c));
    }
    page(videos, u"video_bubbles"_s, 560);

    // Four pages come out of the two loops, with and without captions, for others and for the
    // user.
    for (const bool captioned : {false, true}) {
        for (const bool own : {false, true}) {
            QList<MessageItem> albums;
            // Others' albums get 1, 3, 5, 7 and 9 items and the user's get 2, 4, 6 and 8, so the
            // two pages together cover each grid from one to nine.
            for (int n = own ? 2 : 1; n <= 9; n += 2) {
                QList<AlbumMediaItem> items;
                for (int i = 0; i < n; ++i) {
                    // Albums of five or more carry a video as their third item, which needs the
                    // poster as its thumb.
                    const bool video = n >= 5 && i == 2;
                    items.append({.url = video ? u"/uploads/video/clip.avi"_s : pictures[i],
                                  .thumb = video ? std::optional<QString>(poster) : std::nullopt,
                                  .w = i % 3 == 1 ? 600 : 900,
                                  .h = i % 3 == 1 ? 800 : 600,
                                  .video = video});
                }
                MessageItem::Fields f = mediaViewersBase(own);
                f.type = MessageItemType::Album;
                f.content =
                    AlbumContent{.caption = captioned ? std::optional<QString>(u"%1 from the hike"_s.arg(n))
                                                      : std::nullopt,
                                 .items = items}
                        .encode();
                albums.append(MessageItem(f));
            }
            page(albums,
                 u"album_bubbles_%1_%2"_s.arg(own ? u"own_even"_s : u"others_odd"_s,
                                              captioned ? u"caption"_s : u"plain"_s),
                 560);
        }
    }

    // The full-screen views, each over a window of their own.
    const auto fullScreen = [&](QWidget *content, const QString &name, const std::function<bool()> &ready) {
        QWidget window;
        window.resize(900, 600);
        OverlayHost::install(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModalRoute *route = ModalRoute::push(&window, content, mediaViewerRouteOptions(QColor(0, 0, 0, 222)));
        QVERIFY(route);
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 10000);
        // Leaves time for the opening animation and a last repaint before the shot.
        QTest::qWait(400);
        QVERIFY(saveScreenshot(window, name + u"_"_s + suffix));
    };
    // Has to be set before the player page is built. It makes the fake report a loaded video of
    // 1:02:05, so the page becomes ready without decoding anything.
    m_player->autoLoadDuration = 3725000;
    auto *player = new VideoPlayerPage({.videoUrl = m_server->origin() + u"/uploads/video/clip.avi"_s,
                                        .localPath = {},
                                        .thumbnail = MediaSource::network(m_server->origin() + poster),
                                        .title = u"Bob"_s,
                                        .subtitle = u"Yesterday 23:50"_s});
    fullScreen(player, u"video_player"_s, [&] { return player->isInitialized(); });
    auto *viewer = new ImagePreviewPage({.address = m_server->origin() + pictures[0],
                                         .localMode = false,
                                         .title = u"Bob"_s,
                                         .subtitle = u"Today 08:42"_s});
    // Ready as soon as loading has ended, whether or not the picture came through.
    fullScreen(viewer, u"image_viewer"_s,
               [&] { return viewer->loadState() != ImagePreviewPage::LoadState::Loading; });
    QTemporaryDir dir;
    const QString local = dir.filePath(u"local.png"_s);
    QImage localImage(500, 700, QImage::Format_RGB32);
    localImage.fill(QColor(0x8d, 0x6e, 0x63));
    QVERIFY(localImage.save(local));
    // A local file is loaded while the page is being built, so there is nothing to wait for.
    fullScreen(new LocalImagePreviewPage(local, u"receipt.png"_s), u"local_image_viewer"_s,
               [] { return true; });
    QList<AlbumMediaItem> items;
    for (int i = 0; i < 9; ++i) {
        items.append({.url = pictures[i]});
    }
    auto *album = new AlbumPreviewPage(items, 2, MessageItem(mediaViewersBase()), {});
    // The album viewer counts as ready once the current page has a source; the pause in the lambda
    // gives the picture time to arrive.
    fullScreen(album, u"album_viewer"_s, [&] { return !album->currentSource().isNone(); });
}

// As the class is defined in this .cpp, the moc output for its slots has to be included below it.
NIMBREL_TEST_MAIN(TestMediaViewers)
#include "tst_media_viewers.moc"
