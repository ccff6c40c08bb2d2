/*
 * Drives MediaPickerPage against a FakePhotoLibrary that records the requests it gets and can hold
 * its answers back. Before each test, init starts a signed-in environment, hands a new library to
 * the platform and points the app's directories at a temporary one. A test fills the library with
 * albums first, since loading the page is what asks for assets, then calls open, waits for loaded
 * and acts on the page. What the picker returns is read from the page's outcome, or in one test
 * from the awaited route.
 */
#include "support/fake_photo_library.h"
#include "support/moment_screen_env.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/temp_files.h>
#include <core/utils/async.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/snack_bar_host.h>
#include <features/moments/widgets/media_picker_page.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

// The composer's picker offscreen over a library in memory: how much of an album it lists, which
// answers it keeps, its selection and what "done" turns the selection into.
class TestMediaPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsAtMostTheFirst2000_data();
    void listsAtMostTheFirst2000();
    void noAlbumShowsTheEmptyView_data();
    void noAlbumShowsTheEmptyView();
    void staleAlbumAnswerIsDropped();
    void answerAfterClosingIsDropped();
    void limitZeroRefusesEveryPick();
    void deselectingRenumbers();
    void selectionSurvivesAnAlbumSwitch();
    void thumbnailsAreAskedForCellsInSightAndKept();
    void confirmTurnsTheSelectionIntoFiles();
    void confirmWithNothingUsableClosesWithAnEmptyList();
    void crossClosesWithoutResult();
    void openAnswersThroughTheRoute();
    void screenshots();

private:
    MediaPickerPage *open(MediaPickerOptions options = {});
    bool loaded()
    {
        // The pointer is tested first because m_page turns null once the page is deleted; the
        // condition then stays false instead of reading a dead page.
        return m_env.waitUntil([this] { return m_page && !m_page->isLoading(); });
    }
    QString snackText();

    MomentScreenEnv m_env;
    // Made once with the test object, so all tests share it; its contents go when the object is
    // destroyed.
    QTemporaryDir m_dirs;
    // Borrowed: ownership goes to the platform in init. Usable only between init and cleanup.
    FakePhotoLibrary *m_library = nullptr;
    // Clears itself when the page is deleted, which lets a test delete the page and cleanup delete
    // it again without harm.
    QPointer<MediaPickerPage> m_page;
};

void TestMediaPicker::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
    auto library = std::make_unique<FakePhotoLibrary>();
    // The raw pointer is taken before the move, which leaves `library` null.
    m_library = library.get();
    QVERIFY(platform().registerService(std::move(library)));
    platform().setDirectories(AppDirectories::under(m_dirs.path()));
}

void TestMediaPicker::cleanup()
{
    // The page goes while the environment that shows it still exists. If the test has deleted it
    // already, this deletes null and does nothing.
    delete m_page;
    m_env.reset();
    m_library = nullptr;
}

MediaPickerPage *TestMediaPicker::open(MediaPickerOptions options)
{
    m_page = m_env.showAlone(new MediaPickerPage(options));
    // A fixed size keeps the number of cells in sight stable, which the limits on thumbnail
    // requests depend on.
    m_page->window()->resize(420, 760);
    return m_page;
}

QString TestMediaPicker::snackText()
{
    SnackBarHost *bars = SnackBarHost::of(m_page);
    // Gives an empty string both when there is no snack bar host and when the host shows nothing,
    // so a comparison with a message fails in either case.
    const std::optional<SnackBarOptions> shown = bars ? bars->currentOptions() : std::nullopt;
    return shown ? shown->message : QString();
}

void TestMediaPicker::listsAtMostTheFirst2000_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("askedEnd");
    QTest::addColumn<int>("listed");
    // `askedEnd` is the exclusive end of the range that starts at 0: 5000 items are cut to 0..2000
    // and give 2000 rows. With 12 items the end is the album's own size, 12, not the limit.
    QTest::newRow("5000 items") << 5000 << 2000 << 2000;
    QTest::newRow("12 items") << 12 << 12 << 12;
}

void TestMediaPicker::listsAtMostTheFirst2000()
{
    QFETCH(int, count);
    QFETCH(int, askedEnd);
    QFETCH(int, listed);
    m_library->addAlbum(u"Camera"_s, count);
    open();
    QVERIFY(loaded());
    QCOMPARE(m_library->assetCalls.size(), 1);
    QCOMPARE(m_library->assetCalls[0].start, 0);
    QCOMPARE(m_library->assetCalls[0].end, askedEnd);
    QCOMPARE(m_page->assets().size(), listed);
    QCOMPARE(m_page->assets().first().id, u"Camera/0"_s);
    QCOMPARE(m_page->grid()->model()->rowCount(), listed);
    // Painted cells: the grid holds no widget per item.
    QCOMPARE(m_page->grid()->viewport()->findChildren<QWidget *>().size(), 0);
}

void TestMediaPicker::noAlbumShowsTheEmptyView_data()
{
    // The `text` column holds a translation key; the test looks it up before comparing it with the
    // label.
    QTest::addColumn<bool>("videoOnly");
    QTest::addColumn<QString>("text");
    QTest::newRow("pictures") << false << u"mo_no_photos"_s;
    QTest::newRow("videos") << true << u"mo_no_videos"_s;
}

void TestMediaPicker::noAlbumShowsTheEmptyView()
{
    QFETCH(bool, videoOnly);
    QFETCH(QString, text);
    // No album is added, so the page has to finish loading without asking for assets at all.
    // `videoOnly` decides both the wording and the kind of media requested.
    open({.maxCount = 1, .includeVideos = videoOnly, .videoOnly = videoOnly});
    QVERIFY(loaded());
    QVERIFY(m_page->assets().isEmpty());
    QVERIFY(m_page->emptyView()->isVisible());
    QCOMPARE(m_page->findChild<QLabel *>(u"mediaPickerEmptyText"_s)->text(), nimbrel::tr(text));
    QVERIFY(m_library->assetCalls.isEmpty());
    QCOMPARE(m_page->requestType(), videoOnly ? PhotoRequestType::Video : PhotoRequestType::Image);
}

void TestMediaPicker::staleAlbumAnswerIsDropped()
{
    // The sizes 3, 4 and 5 differ, so the number of listed assets tells which album's answer the
    // page has taken.
    m_library->addAlbum(u"A"_s, 3);
    m_library->addAlbum(u"B"_s, 4);
    m_library->addAlbum(u"C"_s, 5);
    m_library->holdAssets = true;
    open();
    QVERIFY(m_env.waitUntil([this] { return m_library->heldCount() == 1; }));
    m_library->releaseAssets(0);
    QVERIFY(loaded());
    QCOMPARE(m_page->assets().size(), 3);

    // Both switches are started without waiting, as waiting on the first would block on its held
    // answer. A released answer keeps its place in the count, so the indexes stay 0 for A, 1 for B
    // and 2 for C, and heldCount is 3 here.
    spawn(u"test", m_page->switchAlbum(1)); // B, held
    spawn(u"test", m_page->switchAlbum(2)); // C, held
    QCOMPARE(m_library->heldCount(), 3);
    m_library->releaseAssets(2);
    QVERIFY(loaded());
    QCOMPARE(m_page->assets().size(), 5);
    m_library->releaseAssets(1); // B's answer comes last: no longer current
    QCOMPARE(m_page->assets().size(), 5);
    QCOMPARE(m_page->currentAlbum()->id, u"C"_s);
    QVERIFY(!m_page->isLoading());
}

void TestMediaPicker::answerAfterClosingIsDropped()
{
    m_library->addAlbum(u"A"_s, 3);
    m_library->holdAssets = true;
    open();
    // Makes sure a request is really pending before the page is deleted; otherwise the release
    // below would have no answer to deliver.
    QVERIFY(m_env.waitUntil([this] { return m_library->heldCount() == 1; }));
    delete m_page;
    m_library->releaseAssets(0); // nothing left to fill: no crash
    QVERIFY(!m_page);
}

void TestMediaPicker::limitZeroRefusesEveryPick()
{
    m_library->addAlbum(u"A"_s, 3);
    // Zero is a real limit and does not mean "unlimited": the first pick is refused with the
    // message for 0, and with nothing selected the done button stays hidden.
    open({.maxCount = 0});
    QVERIFY(loaded());
    m_page->toggleSelect(0);
    QCOMPARE(m_page->selection().size(), 0);
    QCOMPARE(snackText(), nimbrel::tr(u"mo_max_select"_s, {{u"n", u"0"_s}}));
    QVERIFY(!m_page->doneButton()->isVisible());
}

void TestMediaPicker::deselectingRenumbers()
{
    m_library->addAlbum(u"A"_s, 5);
    open({.maxCount = 3});
    QVERIFY(loaded());
    // With a limit of 3, rows 2, 0 and 4 take the numbers 1, 2 and 3 in the order of picking. Row
    // 1 is then refused. Dropping row 2 moves A/0 from 2 to 1 and A/4 from 3 to 2, and numberOf
    // gives 0 for the asset that is no longer selected.
    for (int row : {2, 0, 4}) {
        m_page->toggleSelect(row);
    }
    m_page->toggleSelect(1);
    QCOMPARE(snackText(), nimbrel::tr(u"mo_max_select"_s, {{u"n", u"3"_s}}));
    m_page->toggleSelect(2);
    QCOMPARE(m_page->selection().numberOf(u"A/0"_s), 1);
    QCOMPARE(m_page->selection().numberOf(u"A/4"_s), 2);
    QCOMPARE(m_page->selection().numberOf(u"A/2"_s), 0);
    QCOMPARE(m_page->doneButton()->text(), nimbrel::tr(u"mo_done_count"_s, {{u"n", u"2"_s}}));
}

void TestMediaPicker::selectionSurvivesAnAlbumSwitch()
{
    m_library->addAlbum(u"A"_s, 3);
    m_library->addAlbum(u"B"_s, 3);
    open();
    QVERIFY(loaded());
    // Selections are kept by asset id, not by row: row 1 of A and row 0 of B stay apart as A/1 and
    // B/0, in the order they were picked.
    m_page->toggleSelect(1);
    QCoro::waitFor(m_page->switchAlbum(1));
    QCOMPARE(m_page->currentAlbum()->id, u"B"_s);
    m_page->toggleSelect(0);
    QCOMPARE(m_page->selection().ids(), (QStringList{u"A/1"_s, u"B/0"_s}));
    QCOMPARE(m_page->doneButton()->text(), nimbrel::tr(u"mo_done_count"_s, {{u"n", u"2"_s}}));
    QCOMPARE(m_page->albumChip()->text(), u"B"_s);
}

void TestMediaPicker::thumbnailsAreAskedForCellsInSightAndKept()
{
    m_library->addAlbum(u"A"_s, 2000);
    open();
    QVERIFY(loaded());
    m_env.account().clock().advance(1ms); // the grid at its final size asks again
    QVERIFY(m_env.waitUntil([this] { return m_page->hasThumbnail(u"A/0"_s); }));
    const int first = m_page->thumbnailRequests();
    // The album has 2000 items, so a count under 200 shows that only the cells near the top were
    // asked for.
    QVERIFY2(first > 0 && first < 200, qPrintable(QString::number(first)));
    QCOMPARE(m_library->lastThumbnailSize, QSize(300, 300));
    QCOMPARE(m_library->lastThumbnailQuality, 85);
    QScrollBar *bar = m_page->grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QVERIFY(m_env.waitUntil([this] { return m_page->hasThumbnail(u"A/1999"_s); }));
    const int afterBottom = m_page->thumbnailRequests();
    bar->setValue(0);
    // Asked for directly, so the count compared next is taken after a request for the top cells
    // has really run. It stays the same because their thumbnails were kept.
    m_page->requestVisibleThumbnails();
    QCOMPARE(m_page->thumbnailRequests(), afterBottom);
    // The limit is 500. Both ends of the album have been shown by now, yet the rows jumped over in
    // between were not asked for.
    QVERIFY(afterBottom < 2000 / 4);
}

void TestMediaPicker::confirmTurnsTheSelectionIntoFiles()
{
    QTemporaryDir pictures;
    const QString onDisk = pictures.filePath(u"kept.jpg"_s);
    {
        // The block closes the file, so its bytes are on disk before the picker looks at the path.
        QFile f(onDisk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    m_library->addAlbum(u"A"_s, 2);
    m_library->addAlbum(u"Clips"_s, 1, PhotoAssetType::Video);
    m_library->setPath(u"A"_s, 0, onDisk);
    // The path's file is missing but its extension still counts: the copy is named after the id,
    // with the slash replaced, plus the extension in lower case, so Clips/0 and clip.MOV give
    // Clips_0.mov.
    m_library->setPath(u"Clips"_s, 0, u"/gone/clip.MOV"_s);
    m_library->missingFiles << u"Clips/0"_s << u"A/1"_s;
    m_library->noSource << u"A/1"_s;
    open({.maxCount = 9, .includeVideos = true});
    QVERIFY(loaded());
    // Results follow the order of picking: A/1, Clips/0, A/0. Once A/1 drops out, the clip is at
    // index 0 and A/0 at index 1.
    m_page->toggleSelect(1); // A/1: no file, no source bytes: left out
    QCoro::waitFor(m_page->switchAlbum(1));
    m_page->toggleSelect(0); // the clip: written from its source bytes
    QCoro::waitFor(m_page->switchAlbum(0));
    m_page->toggleSelect(0); // A/0: its own file
    QCoro::waitFor(m_page->confirm());
    // The outcome is an optional inside an optional: the outer one is set once the page has
    // closed, the inner one only if it closed with a list.
    QVERIFY(m_page->outcome().has_value());
    const std::optional<QList<SelectedMedia>> result = *m_page->outcome();
    QVERIFY(result);
    QCOMPARE(result->size(), 2);
    const SelectedMedia clip = result->at(0);
    QVERIFY(clip.isVideo);
    const QFileInfo written(clip.path);
    QCOMPARE(written.fileName(), u"Clips_0.mov"_s);
    QVERIFY(written.absolutePath().startsWith(privateTemporaryDirectory() + u"/media_"_s));
    // Masked down to the two read bits, the directory's permissions must be empty: neither the
    // group nor others may read the copied media.
    QCOMPARE(QFileInfo(written.absolutePath()).permissions() &
                 (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    QFile f(clip.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The fake's source bytes spell the asset's id, which proves that the copy came from the
    // library and not from the missing path.
    QCOMPARE(f.readAll(), QByteArray("source of Clips/0"));
    QCOMPARE(result->at(1), (SelectedMedia{onDisk, false}));
}

void TestMediaPicker::confirmWithNothingUsableClosesWithAnEmptyList()
{
    m_library->addAlbum(u"A"_s, 1);
    m_library->missingFiles << u"A/0"_s;
    m_library->noSource << u"A/0"_s;
    open();
    QVERIFY(loaded());
    m_page->toggleSelect(0);
    QCoro::waitFor(m_page->confirm());
    QVERIFY(m_page->outcome().has_value());
    QVERIFY(m_page->outcome()->has_value());
    // An empty list is still an answer and differs from a cancel: here the inner optional is set,
    // while the close button leaves it unset.
    QVERIFY(m_page->outcome()->value().isEmpty());
}

void TestMediaPicker::crossClosesWithoutResult()
{
    m_library->addAlbum(u"A"_s, 3);
    open();
    QVERIFY(loaded());
    // Something is selected first, so the missing result shows that the close button drops a
    // selection that exists.
    m_page->toggleSelect(0);
    m_page->closeButton()->click();
    QVERIFY(m_page->outcome().has_value());
    QVERIFY(!m_page->outcome()->has_value());
}

void TestMediaPicker::openAnswersThroughTheRoute()
{
    m_library->addAlbum(u"A"_s, 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.jpg"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    m_library->setPath(u"A"_s, 2, path);
    // The outer optional says that the coroutine below has finished, the inner one is the picker's
    // own answer. Without the outer one, a dismissal would look the same as no answer yet.
    std::optional<std::optional<QList<SelectedMedia>>> answer;
    // The closure is a named local because the coroutine reaches its captures through it after
    // suspending; a temporary lambda would be gone by then.
    auto run = [&]() -> QCoro::Task<> {
        auto opening = MediaPickerPage::open(&m_env.window(), {});
        answer = co_await opening;
    };
    spawn(u"test", run());
    MediaPickerPage *page = nullptr;
    QVERIFY(m_env.waitUntil([&] {
        page = m_env.window().findChild<MediaPickerPage *>();
        // Each turn of the wait moves the account's clock on by 50 ms, so that work timed on that
        // clock can finish while the page is loading.
        m_env.account().clock().advance(50ms);
        return page && !page->isLoading();
    }));
    page->toggleSelect(2);
    page->doneButton()->click();
    QVERIFY(m_env.waitUntil([&] {
        m_env.account().clock().advance(50ms);
        return answer.has_value();
    }));
    QCOMPARE(**answer, (QList<SelectedMedia>{{path, false}}));
}

void TestMediaPicker::screenshots()
{
    m_library->addAlbum(u"Trips"_s, 40);
    m_library->addAlbum(u"Clips"_s, 6, PhotoAssetType::Video);
    for (const bool dark : {false, true}) {
        open({.dark = dark, .includeVideos = true});
        QVERIFY(loaded());
        QVERIFY(m_env.waitUntil([this] { return m_page->hasThumbnail(u"Trips/0"_s); }));
        // Row 3 is picked before row 1, so the picture shows numbers that follow the picking order
        // and not the grid's.
        m_page->toggleSelect(3);
        m_page->toggleSelect(1);
        QVERIFY(saveScreenshot(*m_page->window(), dark ? u"media_picker_dark"_s : u"media_picker_light"_s));
        // Deleted here because the next pass through open overwrites m_page and would leave this
        // page behind.
        delete m_page;
    }
}

NIMBREL_TEST_MAIN(TestMediaPicker)
#include "tst_media_picker.moc"
