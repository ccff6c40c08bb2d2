/*
 * Opens the picture viewer on demo pictures and plays the demo video in place, checking what is
 * visible, how a viewer closes and how input reaches the player. For pictures, openViewer() shows
 * the addresses from pictures() and waits for the load and the fade in, and closed() runs the
 * manual clock until the viewer is deleted. For video, makePlayer() registers a fake backend once
 * per test and builds a player on it. The test then plays the backend's part through
 * m_fake->last(), reporting load, failure and progress. One test uses the real Linux player
 * instead and skips itself where nothing can decode or play the clip.
 */
#include "support/fake_video_player.h"
#include "support/manual_clock.h"
#include "support/moment_screen_env.h"
#include "support/screenshots.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/api_config.h>
#include <core/theme/theme_service.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/progress_spinner.h>
#include <features/messages/widgets/message_bubble/chat_picture.h>
#include <features/moments/widgets/moment_glyphs.h>
#include <features/moments/widgets/moment_picture_viewer.h>
#include <features/moments/widgets/moment_pictures.h>
#include <features/moments/widgets/moment_video_player.h>
#include <features/profiles/widgets/profile_media_viewers.h>

#include <linux_video_player.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMediaFormat>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

// Lets addColumn and QFETCH carry the two enums as test data. The macro belongs at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(MomentPictureViewer::Style)
Q_DECLARE_METATYPE(MomentVideoPlayer::State)

namespace {

const QString kMomentViewersPalette = u"New palette"_s; // carol's, four pictures
const QString kMomentViewersTrail = u"Six seconds"_s;   // dave's, the video

} // namespace

// The moments' picture viewers and the video played in place, offscreen against the local server's
// demo pictures and clip (a fake video player unless the test says otherwise).
class TestMomentViewers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void positionAndDots_data();
    void positionAndDots();
    void eachStyleHasItsClose_data();
    void eachStyleHasItsClose();
    void clickOnAZoomedPictureCloses();
    void zoomsOutToHalfItsSize();
    void moreDoesNothing();
    void failedPictureDoesNotStopPaging();

    void playerStates_data();
    void playerStates();
    void missingThumbnailShowsTheVideoOffMark();
    void finishedVideoShowsPlayAgain();
    void hidingControls_data();
    void hidingControls();
    void sliderRangeAndSeeking();
    void times_data();
    void times();
    void realPlayerPlaysTheDemoClip();
    void screenshots();

private:
    MomentPictureViewer *openViewer(const QStringList &urls, int index, MomentPictureViewer::Style style);
    QStringList pictures();
    // The route's fade out run on the clock; whether the viewer is gone then.
    bool closed(const QPointer<MomentPictureViewer> &viewer);
    MomentVideoPlayer *makePlayer(bool withThumbnail = true);

    MomentScreenEnv m_env;
    // Owned by the platform registry once makePlayer() has handed it over, and only watched from
    // here. Null means this test has not registered a fake yet.
    FakeVideoPlayer *m_fake = nullptr;
    // Owned here, since the player is built without a parent. Declared after m_env, so it is also
    // destroyed before it.
    std::unique_ptr<MomentVideoPlayer> m_player;
};

void TestMomentViewers::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

void TestMomentViewers::cleanup()
{
    // The player goes first, while the environment and the video service it was built on still
    // exist.
    m_player.reset();
    // Makes the next test's makePlayer() register a fake of its own.
    m_fake = nullptr;
    m_env.reset();
}

// An empty list stands for a post that was not found, which leaves the failing check to the
// caller.
QStringList TestMomentViewers::pictures()
{
    const std::optional<Moment> moment = m_env.feedMoment(kMomentViewersPalette);
    return moment ? moment->mediaUrls : QStringList();
}

// Returns null when no viewer appeared, so callers verify the result. The wait ends when the
// current page is no longer loading, which can mean Ready or Failed: tests that need a picture
// check for Ready themselves.
MomentPictureViewer *TestMomentViewers::openViewer(const QStringList &urls, int index,
                                                   MomentPictureViewer::Style style)
{
    openMomentPictureViewer(m_env.navigator().topPage(), urls, index, style);
    // Takes the first viewer found in the window, so an earlier one has to be gone before another
    // is opened.
    auto *viewer = m_env.window().findChild<MomentPictureViewer *>();
    if (viewer) {
        m_env.waitUntil(
            [viewer] { return viewer->page()->loadState() != ProfileImageViewer::LoadState::Loading; });
        m_env.account().clock().advance(1s); // the fade in
        drainEvents();
    }
    return viewer;
}

// Takes a QPointer because it turns null when the viewer is deleted, which a plain pointer would
// not show.
bool TestMomentViewers::closed(const QPointer<MomentPictureViewer> &viewer)
{
    return m_env.waitUntil([this, &viewer] {
        // Every poll moves the clock on by another 100 ms, so the length of the fade need not be
        // known here.
        m_env.account().clock().advance(100ms);
        return !viewer;
    });
}

// Builds a new player on the trail video and keeps it in m_player, replacing the one before.
// Returns null if the demo post is missing.
MomentVideoPlayer *TestMomentViewers::makePlayer(bool withThumbnail)
{
    // Registered once per test: further calls reuse the fake, so m_fake stays valid across several
    // players.
    if (!m_fake) {
        auto players = std::make_unique<FakeVideoPlayer>();
        // Taken before the move, which leaves the unique_ptr empty.
        m_fake = players.get();
        platform().registerService(std::move(players));
    }
    const std::optional<Moment> moment = m_env.feedMoment(kMomentViewersTrail);
    if (!moment) {
        return nullptr;
    }
    m_player = std::make_unique<MomentVideoPlayer>(moment->mediaUrls.first(),
                                                   withThumbnail ? moment->videoThumbnail : std::nullopt);
    // A fixed size, so that a click at (10, 10) lands in a corner, away from the middle and the
    // lower edge.
    m_player->resize(360, 240);
    m_player->show();
    return m_player.get();
}

void TestMomentViewers::positionAndDots_data()
{
    QTest::addColumn<MomentPictureViewer::Style>("style");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("position");
    QTest::addColumn<bool>("dots");
    using Style = MomentPictureViewer::Style;
    // The position text counts from one, so index 2 reads 3 / 3. Dots belong to the Viewer style
    // alone, and a single picture gets neither dots nor a position.
    QTest::newRow("viewer, index 2 of 3") << Style::Viewer << 3 << 2 << u"3 / 3"_s << true;
    QTest::newRow("preview, index 2 of 3") << Style::Preview << 3 << 2 << u"3 / 3"_s << false;
    QTest::newRow("viewer, one picture") << Style::Viewer << 1 << 0 << QString() << false;
    QTest::newRow("preview, one picture") << Style::Preview << 1 << 0 << QString() << false;
    // An index past the end is clamped to the last picture: 5 with two pictures becomes 1, shown
    // as 2 / 2.
    QTest::newRow("viewer, index past the end") << Style::Viewer << 2 << 5 << u"2 / 2"_s << true;
}

void TestMomentViewers::positionAndDots()
{
    QFETCH(MomentPictureViewer::Style, style);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, position);
    QFETCH(bool, dots);
    const QStringList urls = pictures().mid(0, count);
    // mid() quietly returns fewer entries when the post has too few pictures, so the count is
    // checked before it is relied on.
    QCOMPARE(urls.size(), count);
    MomentPictureViewer *viewer = openViewer(urls, index, style);
    QVERIFY(viewer);
    QCOMPARE(viewer->index(), std::min(index, count - 1));
    QCOMPARE(viewer->page()->url(), ApiConfig::getMediaUrl(urls[viewer->index()]));
    auto *label = viewer->findChild<QLabel *>(u"momentViewerPosition"_s);
    // An empty expected text means the label is hidden. The label itself has to exist even then,
    // as it is looked up and used in every row.
    QCOMPARE(label->isVisible(), !position.isEmpty());
    if (!position.isEmpty()) {
        QCOMPARE(label->text(), position);
    }
    QCOMPARE(viewer->showsDots(), dots);
    if (dots) {
        QCOMPARE(viewer->highlightedDot(), viewer->index());
    }
}

void TestMomentViewers::eachStyleHasItsClose_data()
{
    QTest::addColumn<MomentPictureViewer::Style>("style");
    QTest::addColumn<bool>("atTheRight");
    QTest::newRow("viewer: top left") << MomentPictureViewer::Style::Viewer << false;
    QTest::newRow("preview: round, top right") << MomentPictureViewer::Style::Preview << true;
}

void TestMomentViewers::eachStyleHasItsClose()
{
    QFETCH(MomentPictureViewer::Style, style);
    QFETCH(bool, atTheRight);
    QPointer<MomentPictureViewer> viewer = openViewer(pictures(), 0, style);
    QVERIFY(viewer);
    QAbstractButton *close = viewer->closeButton();
    QVERIFY(close && close->isVisible());
    // Mapped into the viewer's coordinates, because the button's own rectangle starts at its own
    // origin.
    const QPoint centre = close->mapTo(viewer.data(), close->rect().center());
    QCOMPARE(centre.x() > viewer->width() / 2, atTheRight);
    QVERIFY(centre.y() < viewer->height() / 4);
    // Preview has no more button at all: the getter returns null there.
    QCOMPARE(viewer->moreButton() != nullptr, style == MomentPictureViewer::Style::Viewer);
    close->click();
    QVERIFY(closed(viewer));
}

void TestMomentViewers::clickOnAZoomedPictureCloses()
{
    QPointer<MomentPictureViewer> viewer = openViewer(pictures(), 0, MomentPictureViewer::Style::Viewer);
    QVERIFY(viewer);
    ProfileImageViewer *page = viewer->page();
    QCOMPARE(page->loadState(), ProfileImageViewer::LoadState::Ready);
    page->zoomBy(2.5, QRectF(page->rect()).center());
    // Makes sure the zoom took hold before the click. From the fitted size a factor of 2.5 clears
    // the doubled fit.
    QVERIFY(page->zoom() > page->fitZoom() * 2);
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    // Still open right after the click, because it could be the first half of a double click.
    QVERIFY(viewer);
    // One millisecond past the double click interval settles it as a single click: with an
    // interval of 400 ms the clock moves 401.
    m_env.account().clock().advance(std::chrono::milliseconds(QApplication::doubleClickInterval() + 1));
    QVERIFY(closed(viewer));
}

void TestMomentViewers::zoomsOutToHalfItsSize()
{
    MomentPictureViewer *viewer = openViewer(pictures(), 0, MomentPictureViewer::Style::Preview);
    QVERIFY(viewer);
    ProfileImageViewer *page = viewer->page();
    QCOMPARE(page->loadState(), ProfileImageViewer::LoadState::Ready);
    // Opens fitted, uncropped.
    const QRectF fitted = page->pictureRect();
    // Half a pixel of slack on each side allows for rounding when the picture is centred and
    // scaled.
    QVERIFY(QRectF(page->rect()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(fitted));
    // Fitted means that at least one side fills the page. Which one depends on the picture's
    // proportions.
    QVERIFY(qFuzzyCompare(fitted.width(), qreal(page->width())) ||
            qFuzzyCompare(fitted.height(), qreal(page->height())));
    // Asks for a tenth of the fitted size and gets half, the lower limit: a picture fitted at 400
    // wide ends at 200, not 40.
    page->zoomBy(0.1, QRectF(page->rect()).center());
    QVERIFY(qFuzzyCompare(page->zoom(), page->fitZoom() * 0.5));
    QVERIFY(qFuzzyCompare(page->pictureRect().width(), fitted.width() * 0.5));
}

void TestMomentViewers::moreDoesNothing()
{
    QPointer<MomentPictureViewer> viewer = openViewer(pictures(), 1, MomentPictureViewer::Style::Viewer);
    QVERIFY(viewer);
    // Remembered instead of assumed null, so a popup that was already up does not count against
    // the button.
    QWidget *overlayBefore = QApplication::activePopupWidget();
    viewer->moreButton()->click();
    // Runs pending events, so a menu or a close that was only queued would show in the checks
    // below.
    drainEvents();
    QVERIFY(viewer);
    QCOMPARE(viewer->index(), 1);
    QCOMPARE(QApplication::activePopupWidget(), overlayBefore);
    QVERIFY(viewer->findChildren<QMenu *>().isEmpty());
}

void TestMomentViewers::failedPictureDoesNotStopPaging()
{
    QStringList urls = pictures().mid(0, 2);
    urls.prepend(u"/uploads/image/missing-picture.png"_s);
    MomentPictureViewer *viewer = openViewer(urls, 0, MomentPictureViewer::Style::Viewer);
    QVERIFY(viewer);
    // openViewer() stops waiting on a failure as well, so the missing picture has already been
    // given up here.
    QCOMPARE(viewer->page()->loadState(), ProfileImageViewer::LoadState::Failed);
    QTest::keyClick(viewer, Qt::Key_Right);
    // The index moves at once with the key. Only the picture's loading has to be waited for.
    QCOMPARE(viewer->index(), 1);
    QVERIFY(m_env.waitUntil(
        [viewer] { return viewer->page()->loadState() == ProfileImageViewer::LoadState::Ready; }));
    // The failed picture keeps its place in the count: three addresses, the second one shown.
    QCOMPARE(viewer->findChild<QLabel *>(u"momentViewerPosition"_s)->text(), u"2 / 3"_s);
}

void TestMomentViewers::playerStates_data()
{
    // What the fake backend does after the player is built: nothing, fail to load, or finish
    // loading.
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("withThumbnail");
    QTest::addColumn<MomentVideoPlayer::State>("state");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<bool>("spinner");
    QTest::addColumn<bool>("playButton");
    QTest::addColumn<bool>("bar");
    using S = MomentVideoPlayer::State;
    QTest::newRow("loading with thumbnail")
        << u"none"_s << true << S::Loading << true << true << false << false;
    QTest::newRow("loading without thumbnail")
        << u"none"_s << false << S::Loading << false << true << false << false;
    // A failure clears thumbnail, spinner, button and bar together and leaves the failure label,
    // which the test derives from the state instead of a column.
    QTest::newRow("failed") << u"fail"_s << true << S::Failed << false << false << false << false;
    QTest::newRow("ready") << u"load"_s << true << S::Ready << false << false << true << true;
}

void TestMomentViewers::playerStates()
{
    QFETCH(QString, step);
    QFETCH(bool, withThumbnail);
    QFETCH(MomentVideoPlayer::State, state);
    QFETCH(bool, thumbnail);
    QFETCH(bool, spinner);
    QFETCH(bool, playButton);
    QFETCH(bool, bar);
    MomentVideoPlayer *player = makePlayer(withThumbnail);
    QVERIFY(player);
    if (step == u"fail") {
        m_fake->last()->failLoading(u"no codec"_s);
    } else if (step == u"load") {
        m_fake->last()->finishLoading(6000);
    }
    // True at once for the loading rows, where the fake reports nothing.
    QVERIFY(m_env.waitUntil([player, state] { return player->state() == state; }));
    // The null check comes first because a player without a thumbnail address may have no such
    // widget.
    QCOMPARE(player->thumbnail() != nullptr && player->thumbnail()->isVisible(), thumbnail);
    QCOMPARE(player->findChild<ProgressSpinner *>()->isVisible(), spinner);
    QCOMPARE(player->playButton()->isVisible(), playButton);
    QCOMPARE(player->controlBar()->isVisible(), bar);
    QCOMPARE(player->findChild<QLabel *>(u"momentVideoFailure"_s)->isVisible(),
             state == MomentVideoPlayer::State::Failed);
    // Nothing plays by itself.
    QCOMPARE(m_fake->last()->plays, 0);
}

void TestMomentViewers::missingThumbnailShowsTheVideoOffMark()
{
    // Called for registering the fake. Its player is replaced right away by one with a thumbnail
    // address that does not exist.
    MomentVideoPlayer *player = makePlayer();
    m_player = std::make_unique<MomentVideoPlayer>(u"/uploads/video/clip.avi"_s,
                                                   QString(u"/uploads/image/no-such-thumbnail.png"_s));
    m_player->resize(360, 240);
    m_player->show();
    player = m_player.get();
    QVERIFY(m_env.waitUntil([player] { return player->thumbnailFailed(); }));
    // A failed thumbnail is not a failed video: the backend has reported nothing, so the player
    // goes on loading with its spinner.
    QCOMPARE(player->state(), MomentVideoPlayer::State::Loading);
    QVERIFY(!player->thumbnail()->isVisible());
    QVERIFY(player->findChild<ProgressSpinner *>()->isVisible());
}

void TestMomentViewers::finishedVideoShowsPlayAgain()
{
    MomentVideoPlayer *player = makePlayer();
    m_fake->last()->finishLoading(5000);
    QVERIFY(m_env.waitUntil([player] { return player->state() == MomentVideoPlayer::State::Ready; }));
    player->playButton()->click();
    QVERIFY(player->isPlaying());
    QCOMPARE(player->playButton()->glyph(), MomentGlyph::Pause);
    // The backend reaches the end and stops playing.
    m_fake->last()->report(5000);
    // Stopping at 5000 of 5000 ms is what makes this the end of the video and not a pause midway,
    // so the order of these two calls matters.
    m_fake->last()->pause();
    QVERIFY(player->playButton()->isVisible());
    QCOMPARE(player->playButton()->glyph(), MomentGlyph::Play);
    // Play again starts from the beginning.
    player->playButton()->click();
    // The default of -1 covers an empty list: a missing seek then fails the comparison instead of
    // reading past the end.
    QCOMPARE(m_fake->last()->seeks.value(0, -1), 0);
    // One play from the first click and one from playing again.
    QCOMPARE(m_fake->last()->plays, 2);
}

void TestMomentViewers::hidingControls_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("buttonAfter");
    // The bar hides in both rows. The button stays while paused, so that the video can still be
    // started.
    QTest::newRow("while playing") << true << false;
    QTest::newRow("while paused") << false << true;
}

void TestMomentViewers::hidingControls()
{
    QFETCH(bool, playing);
    QFETCH(bool, buttonAfter);
    MomentVideoPlayer *player = makePlayer();
    m_fake->last()->finishLoading(5000);
    QVERIFY(m_env.waitUntil([player] { return player->state() == MomentVideoPlayer::State::Ready; }));
    if (playing) {
        player->togglePlay();
    }
    // A click on the picture area toggles the controls, so the same click further down brings them
    // back.
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!player->controlsShown());
    QVERIFY(!player->controlBar()->isVisible());
    QCOMPARE(player->playButton()->isVisible(), buttonAfter);
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(player->controlsShown());
    QVERIFY(player->controlBar()->isVisible());
}

void TestMomentViewers::sliderRangeAndSeeking()
{
    MomentVideoPlayer *player = makePlayer();
    FakeVideoController *video = m_fake->last();
    // A length of 0 still counts as loaded: the player becomes ready and the length may follow
    // later.
    video->finishLoading(0);
    QVERIFY(m_env.waitUntil([player] { return player->state() == MomentVideoPlayer::State::Ready; }));
    // Length not known yet.
    QCOMPARE(player->slider()->minimum(), 0);
    // An unknown length gives the slider the range 0 to 1, so it is not empty.
    QCOMPARE(player->slider()->maximum(), 1);
    // The player's progress moves the slider without seeking.
    video->report(2500, 8000);
    QCOMPARE(player->slider()->maximum(), 8000);
    QCOMPARE(player->slider()->value(), 2500);
    QVERIFY(video->seeks.isEmpty());
    // A position past the length stays inside the range.
    video->report(9000);
    QCOMPARE(player->slider()->value(), 8000);
    // Every move by the user seeks at once.
    player->slider()->triggerAction(QAbstractSlider::SliderPageStepSub);
    // A page step and a directly set value both seek, while the reports above moved the same
    // slider without one. Keeping these apart stops playback from seeking to its own progress.
    player->slider()->setValue(4321);
    QCOMPARE(video->seeks.size(), 2);
    // Slider values are milliseconds and go to the backend unchanged.
    QCOMPARE(video->seeks.last(), 4321);
}

void TestMomentViewers::times_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // The qint64 is spelled out because Qt Test expects each value to have exactly its column's
    // type.
    QTest::newRow("5 s") << qint64(5000) << u"0:05"_s;
    QTest::newRow("75 s") << qint64(75000) << u"1:15"_s;
    // Minutes are not carried into hours: 3660000 ms are 3660 s, shown as 61:00.
    QTest::newRow("61 min") << qint64(61 * 60000) << u"61:00"_s;
    // Seconds are cut off and not rounded, so 999 ms is still 0:00.
    QTest::newRow("just under a second") << qint64(999) << u"0:00"_s;
}

void TestMomentViewers::times()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    MomentVideoPlayer *player = makePlayer();
    m_fake->last()->finishLoading(ms);
    QVERIFY(m_env.waitUntil([player] { return player->state() == MomentVideoPlayer::State::Ready; }));
    // Position and length are the same value, so one expected text covers both labels.
    m_fake->last()->report(ms);
    QCOMPARE(player->durationText(), text);
    QCOMPARE(player->positionText(), text);
    QCOMPARE(player->findChild<QLabel *>(u"momentVideoDuration"_s)->text(), text);
}

void TestMomentViewers::realPlayerPlaysTheDemoClip()
{
    if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty()) {
        QSKIP("no video decoders are installed here");
    }
    // makePlayer() is not used in this test, since it would register the fake.
    QVERIFY(platform().registerService(std::make_unique<host::LinuxVideoPlayer>()));
    const std::optional<Moment> moment = m_env.feedMoment(kMomentViewersTrail);
    QVERIFY(moment);
    m_player = std::make_unique<MomentVideoPlayer>(moment->mediaUrls.first(), moment->videoThumbnail);
    m_player->resize(360, 240);
    m_player->show();
    MomentVideoPlayer *player = m_player.get();
    // Any end of loading counts, so a failure leads to the skip below without using up the ten
    // seconds.
    const auto settled = [player] { return player->state() != MomentVideoPlayer::State::Loading; };
    if (!TestServer::waitUntil(settled, 10s) || player->state() != MomentVideoPlayer::State::Ready) {
        QSKIP("no media backend plays the clip here");
    }
    // The length can arrive after the player is ready, so it gets a wait of its own.
    QVERIFY(TestServer::waitUntil([player] { return player->durationText() != u"0:00"_s; }, 5s));
    player->playButton()->click();
    // A slider that moves shows that progress really comes from the backend, not just that play
    // was requested.
    QVERIFY(TestServer::waitUntil([player] { return player->slider()->value() > 0; }, 10s));
    QVERIFY(player->isPlaying());
}

void TestMomentViewers::screenshots()
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        for (const auto style : {MomentPictureViewer::Style::Viewer, MomentPictureViewer::Style::Preview}) {
            QPointer<MomentPictureViewer> viewer = openViewer(pictures(), 1, style);
            QVERIFY(viewer);
            const QString name = style == MomentPictureViewer::Style::Viewer ? u"viewer"_s : u"preview"_s;
            QVERIFY(saveScreenshot(m_env.window(), u"moment_picture_%1_%2"_s.arg(name, suffix)));
            ModalRoute::of(viewer)->close();
            // The viewer must be deleted before the next style opens, or openViewer() would find
            // this one again.
            QVERIFY(closed(viewer));
        }
        MomentVideoPlayer *player = makePlayer();
        m_fake->last()->finishLoading(75000);
        QVERIFY(m_env.waitUntil([player] { return player->state() == MomentVideoPlayer::State::Ready; }));
        // Part of the way in, so the picture shows both times and a partly filled slider: 0:21 of
        // 1:15.
        m_fake->last()->report(21000);
        QVERIFY(saveScreenshot(*player, u"moment_video_player_"_s + suffix));
        // Only the player goes. The fake stays registered and serves the next theme's player.
        m_player.reset();
    }
    // The theme outlives this test in its shared service, so it is set back to light.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestMomentViewers)
#include "tst_moment_viewers.moc"
