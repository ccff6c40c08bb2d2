/*
 * Opens the data and storage page over a temporary folder tree and a signed-in test account, and
 * compares the sizes it shows with the files put there. Tests write their files before the page is
 * opened, because the page scans on its own once it exists; waitForScan() then turns the event
 * loop until a result is there. The table tests and the probe test call the plain functions behind
 * the page directly. init() deletes and rebuilds the tree before each test, so files of one test
 * do not count in the next.
 */
#include "contacts/contacts_screen_env.h"
#include "support/manual_clock.h"
#include "support/recording_preference_store.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/app_directories.h>
#include <core/platform/plugin_registry.h>
#include <core/services/chat_image_cache_manager.h>
#include <core/services/image_cache_manager.h>
#include <core/services/media_file_cache.h>
#include <core/services/temp_files.h>
#include <core/utils/async.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/settings/pages/data_storage_page.h>
#include <features/settings/utils/storage_scan.h>
#include <features/settings/widgets/storage_summary.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

// Makes the enum a metatype, so that QTest::addColumn and QFETCH can carry it as a column in
// categories(). The macro has to stand at global scope, outside the namespace of the type.
Q_DECLARE_METATYPE(nimbrel::StorageCategory)

namespace {

constexpr auto kDataStoragePageWait = 5s;
const QSize kDataStoragePageWindowSize(480, 1300);

// Fills the file with the given number of bytes, so its size is exactly the figure a test later
// expects in a sum. An existing file is truncated first. A failed open or a short write gives
// false, and callers wrap the call in QVERIFY so that a broken fixture stops the test before any
// size is compared.
bool writeFile(const QString &path, qint64 bytes)
{
    // The result is not looked at here: without the folder the open below fails, and that already
    // gives false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

} // namespace

// The data and storage page: what it counts where, how sizes read, what clearing the cache removes
// and keeps, and the download modes it shows.
class TestDataStoragePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void formatSize_data();
    void formatSize();
    void categories_data();
    void categories();
    void countsTheFixtureTree();
    void aWalkThatFailsPartWayKeepsItsCounts();
    void unknownFoldersGiveZeros();
    void beforeTheFirstScan();
    void clearingEmptiesTheCachesAndKeepsTheRest();
    void anUnknownModeShowsRawAndUnchecked();
    void lastReset_data();
    void lastReset();
    void screenshots();

private:
    SignedInAccount &account() { return m_env.account(); }
    // Tests pass paths that start with documents, cache or tmp, so they rely on
    // AppDirectories::under() placing those folders directly below the same root.
    QString under(const QString &relative) const { return m_root.path() + u'/' + relative; }
    // Replaces m_page with the newest page; screenshots() does this once for each theme.
    void openPage()
    {
        m_page = m_env.show(new DataStoragePage(Presentation::Embedded), kDataStoragePageWindowSize);
    }
    // Needs m_page, so openPage() comes first. A result alone is not enough to be done: while a
    // clearing runs, the page may still hold the figures of the scan before it. Gives false if the
    // time runs out.
    bool waitForScan()
    {
        return TestServer::waitUntil(
            [this] {
                account().settle();
                return m_page->storageInfo().has_value() && !m_page->isClearing();
            },
            kDataStoragePageWait);
    }
    // An empty string stands for no host as well as for no message, so a polling condition can
    // compare the text without checking for null.
    QString snack() const
    {
        SnackBarHost *host = SnackBarHost::of(m_page);
        const auto options = host ? host->currentOptions() : std::nullopt;
        return options ? options->message : QString();
    }

    QTemporaryDir m_root;
    // A second tree that the application's folders reach only through symbolic links, which shows
    // whether scanning and clearing follow them. init() does not empty it, so its files outlast
    // the test that wrote them.
    QTemporaryDir m_outside;
    // Worked out once and left unchanged. unknownFoldersGiveZeros() hands the platform an empty
    // set instead of altering this one, so the next init() can put the right folders back.
    AppDirectories m_dirs;
    // Declared after the temporary folders and so destroyed before them.
    ContactsScreenEnv m_env;
    DataStoragePage *m_page = nullptr;
};

void TestDataStoragePage::initTestCase()
{
    QVERIFY(m_root.isValid() && m_outside.isValid());
    m_dirs = AppDirectories::under(m_root.path());
}

// The folders are handed to the platform after m_env.start(), so they replace whatever the start
// may have set. If a check in here fails, QTest does not run the test function.
void TestDataStoragePage::init()
{
    QVERIFY(m_env.start(u"alice"_s));
    // One root for the whole run: the caches keep the folder they were first made in.
    QDir(m_root.path()).removeRecursively();
    // removeRecursively() deletes the root folder itself along with its contents, so the tree has
    // to be made again before a test writes into it.
    QVERIFY(m_dirs.ensureCreated());
    platform().setDirectories(m_dirs);
}

// The page was shown through m_env, so the pointer is dropped first and is not left dangling by
// the reset.
void TestDataStoragePage::cleanup()
{
    m_page = nullptr;
    m_env.reset();
}

// The rows sit on the borders between units. Bytes are shown whole, KB and MB with one decimal, GB
// with two. The unit is chosen from the byte count before rounding: 1048575 / 1024 is about
// 1023.999, which rounds to 1024.0 but stays in KB.
void TestDataStoragePage::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
    QTest::newRow("1048575 rounds up in KB") << qint64(1048575) << u"1024.0 KB"_s;
    QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("1073741824") << qint64(1073741824) << u"1.00 GB"_s;
}

void TestDataStoragePage::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatStorageSize(bytes), text);
}

// Only the text after the last dot decides, in either case: clip.mp4.part is judged by "part" and
// so counts as a plain file. The paths are mere text; no file is made for them.
void TestDataStoragePage::categories_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<StorageCategory>("category");

    QTest::newRow("capital JPG") << u"/a/PHOTO.JPG"_s << StorageCategory::Image;
    QTest::newRow("webp") << u"/a/s.webp"_s << StorageCategory::Image;
    QTest::newRow("mov") << u"/a/clip.MOV"_s << StorageCategory::Video;
    QTest::newRow("a video with a further extension") << u"/a/clip.mp4.part"_s << StorageCategory::File;
    QTest::newRow("no extension") << u"/a/default.sqlite-wal"_s << StorageCategory::File;
}

void TestDataStoragePage::categories()
{
    QFETCH(QString, path);
    QFETCH(StorageCategory, category);
    QCOMPARE(storageCategoryOf(path), category);
}

// Builds one tree in which each size can be told apart in the sums. Documents and downloads are
// sorted by extension: 100 for images, 40 for videos, and 50 + 7 + 30 = 87 for other files.
void TestDataStoragePage::countsTheFixtureTree()
{
    QVERIFY(writeFile(under(u"documents/PHOTO.JPG"_s), 100));
    QVERIFY(writeFile(under(u"documents/clip.mp4.part"_s), 50));
    QVERIFY(writeFile(under(u"documents/x.jpg/inner.bin"_s), 7)); // a folder named like a picture
    QVERIFY(writeFile(m_dirs.downloads() + u"/42/report.pdf"_s, 30));
    QVERIFY(writeFile(m_dirs.downloads() + u"/43/movie.mp4"_s, 40));
    QVERIFY(writeFile(m_outside.path() + u"/huge.png"_s, 5000));
    // Both links lead to the 5000-byte picture outside. Following the first would add 5000 to the
    // images, following the second would add it to the cache.
    QVERIFY(QFile::link(m_outside.path(), under(u"documents/outside"_s)));
    QVERIFY(QFile::link(m_outside.path() + u"/huge.png"_s, under(u"cache/huge.png"_s)));
    QVERIFY(writeFile(under(u"cache/avatarCache/a.png"_s), 10));
    QVERIFY(writeFile(under(u"tmp/voice_1.m4a"_s), 20));
    QVERIFY(writeFile(m_dirs.mediaCache() + u"/m1/att.bin"_s, 5));

    openPage();
    QVERIFY(waitForScan());
    const StorageInfo info = *m_page->storageInfo();
    QCOMPARE(info.images, 100);
    QCOMPARE(info.videos, 40);
    QCOMPARE(info.files, 50 + 7 + 30);
    // Place decides here, not extension: the png under cache, the m4a under tmp and the bin in the
    // media cache all count as cache, 35 in sum.
    QCOMPARE(info.cache, 10 + 20 + 5);
    // The cache is left out of the total: 227, not 262.
    QCOMPARE(info.total, 100 + 40 + 87);
    // The summary counts the cache too; the clear row shows the cache alone.
    QCOMPARE(m_page->summary()->usedText(), formatStorageSize(227 + 35));
    QCOMPARE(m_page->rowValue(u"clear_cache"_s), formatStorageSize(35));
}

// The refusals come from the probe's two callbacks instead of file permissions, so the outcome
// does not depend on the rights of the user who runs the test. A refused folder ends its walk and
// is recorded as an error; a refused file is passed over without one.
void TestDataStoragePage::aWalkThatFailsPartWayKeepsItsCounts()
{
    QVERIFY(writeFile(under(u"documents/a.jpg"_s), 10));
    QVERIFY(writeFile(under(u"documents/locked/b.jpg"_s), 99));
    QVERIFY(writeFile(under(u"documents/secret.png"_s), 77));
    QVERIFY(writeFile(under(u"tmp/t.bin"_s), 3));
    StorageProbe probe;
    probe.canList = [](const QString &folder) { return !folder.endsWith(u"/locked"); };
    probe.canRead = [](const QString &file) { return !file.endsWith(u"secret.png"); };
    const StorageScan scan = scanStorage(StorageFolders::of(m_dirs), probe);
    QCOMPARE(scan.info.images, 10); // the unreadable file skipped, the walk ended at the locked folder
    QCOMPARE(scan.info.cache, 3);   // the next walk went on
    QCOMPARE(scan.errors.size(), 1);
}

void TestDataStoragePage::unknownFoldersGiveZeros()
{
    QVERIFY(writeFile(under(u"documents/a.jpg"_s), 10));
    // The picture stays on disk, but no folder leads to it any more. The scan must still finish
    // with a result of zeros, or the page would go on calculating.
    platform().setDirectories(AppDirectories{});
    openPage();
    QVERIFY(waitForScan());
    QCOMPARE(*m_page->storageInfo(), StorageInfo{});
    QVERIFY(!m_page->isCalculating());
}

void TestDataStoragePage::beforeTheFirstScan()
{
    QVERIFY(writeFile(under(u"documents/a.jpg"_s), 10));
    // The scan's answer comes through the event loop, which does not turn before the checks.
    QWidget window;
    window.resize(kDataStoragePageWindowSize);
    OverlayHost::install(&window);
    // The window on the stack owns this page and deletes it at the end of the test, so m_page
    // stays null here.
    auto *page = new DataStoragePage(Presentation::Embedded, &window);
    QVERIFY(!page->storageInfo());
    QVERIFY(page->isCalculating());
    QVERIFY(page->summary()->usedText().isEmpty()); // a spinner instead
    QCOMPARE(page->rowValue(u"clear_cache"_s), nimbrel::tr(u"calculating"_s));
    QCOMPARE(page->summary()->legendSizes(), QStringList(4, u"0 B"_s));
    QCOMPARE(page->summary()->segments().size(), 1); // all remainder
    QCOMPARE(page->summary()->segments().first().weight, 1);
    // The sheet is looked up on the next line without the event loop turning, so the coroutine has
    // to build it before it first suspends.
    spawn(u"test", page->showManageStorageSheet());
    QWidget *sheet = window.findChild<QWidget *>(u"manageStorageSheet"_s);
    QVERIFY(sheet);
    QVERIFY(!sheet->findChild<QWidget *>(u"storageRow_images"_s));
    QVERIFY(sheet->findChild<QPushButton *>(u"clearAllCache"_s));
}

void TestDataStoragePage::clearingEmptiesTheCachesAndKeepsTheRest()
{
    // Picture and clip are stored on the test server and fetched through the two cache managers,
    // so that the managers know them by URL. The checks after the clearing ask the managers again,
    // not only the disk.
    const QString picture =
        account().server().backend().storeFile(u"images"_s, u"p.png"_s, QByteArray(300, 'p'), "image/png");
    const QString clip =
        account().server().backend().storeFile(u"videos"_s, u"c.mp4"_s, QByteArray(400, 'v'), "video/mp4");
    const QString pictureUrl = account().server().origin() + picture;
    const QString clipUrl = account().server().origin() + clip;
    QVERIFY(QCoro::waitFor(ChatImageCacheManager::instance().getSingleFile(pictureUrl)).has_value());
    QVERIFY(QCoro::waitFor(MediaFileCache::instance().getOrDownload(clipUrl)).has_value());
    // No download made this folder, yet it has to go with the rest of the media cache.
    QVERIFY(writeFile(m_dirs.mediaCache() + u"/msg-1/palette-notes.txt"_s, 12));
    QVERIFY(writeFile(under(u"tmp/old.bin"_s), 20));
    QVERIFY(writeFile(under(u"tmp/work/part.bin"_s), 21));
    QVERIFY(writeFile(under(u"tmp/recording.m4a"_s), 22));
    QVERIFY(writeFile(m_outside.path() + u"/keep.txt"_s, 5));
    QVERIFY(QFile::link(m_outside.path(), under(u"tmp/outside"_s)));
    QVERIFY(writeFile(under(u"documents/default.sqlite"_s), 64));
    QVERIFY(writeFile(m_dirs.downloads() + u"/9/report.pdf"_s, 30));
    // Marks the recording as in use for as long as this object lives, which is until the test ends
    // and so past the checks below.
    const FileInUse recording(under(u"tmp/recording.m4a"_s));

    openPage();
    QVERIFY(waitForScan());
    // The listed files make 775 bytes. This is a lower bound, because the caches' own index files
    // are counted as well.
    QVERIFY(m_page->storageInfo()->cache >= 300 + 400 + 12 + 20 + 21 + 22);
    spawn(u"test", m_page->clearCache());
    QVERIFY(TestServer::waitUntil(
        [this] {
            account().settle();
            return !m_page->isClearing() && snack() == nimbrel::tr(u"cache_cleared"_s);
        },
        kDataStoragePageWait));

    QVERIFY(!ChatImageCacheManager::instance().getFileFromCache(pictureUrl));
    QVERIFY(!MediaFileCache::instance().cachedPathSync(clipUrl));
    QVERIFY(!QFileInfo::exists(m_dirs.mediaCache() + u"/msg-1"_s));
    QVERIFY(!QFileInfo::exists(under(u"tmp/old.bin"_s)));
    QVERIFY(!QFileInfo::exists(under(u"tmp/work"_s)));
    QVERIFY(QFileInfo::exists(under(u"tmp/recording.m4a"_s)));           // in use
    // QFileInfo::exists() would follow the link and answer for its target, so the link itself is
    // asked for.
    QVERIFY(!QFileInfo(under(u"tmp/outside"_s)).isSymLink());            // the link went
    QVERIFY(QFileInfo::exists(m_outside.path() + u"/keep.txt"_s));       // not what it pointed to
    QVERIFY(QFileInfo::exists(under(u"documents/default.sqlite"_s)));    // the store stays
    QVERIFY(QFileInfo::exists(m_dirs.downloads() + u"/9/report.pdf"_s)); // downloads stay
    // The sizes are those of what stayed: the recording and the caches' own indexes.
    QCOMPARE(*m_page->storageInfo(), scanStorage(StorageFolders::of(m_dirs)).info);
    QCOMPARE(m_page->rowValue(u"clear_cache"_s), formatStorageSize(m_page->storageInfo()->cache));
}

void TestDataStoragePage::anUnknownModeShowsRawAndUnchecked()
{
    // The unchecked cast relies on the environment having installed a RecordingPreferenceStore.
    // The value is seeded before the page opens, so that the page finds it when it loads.
    static_cast<RecordingPreferenceStore &>(*platform().find<PreferenceStore>())
        .seed(u"storage_wifi_mode"_s, u"Only on weekends"_s);
    openPage();
    QVERIFY(TestServer::waitUntil(
        [this] { return m_page->rowValue(u"when_using_wifi"_s) == u"Only on weekends"; },
        kDataStoragePageWait));
    // Nothing is stored for mobile data, so the default appears with its translated label, while
    // the unknown Wi-Fi value above appears as it was stored.
    QCOMPARE(m_page->rowValue(u"when_using_mobile"_s), nimbrel::tr(u"download_images_only"_s));
    spawn(u"test", m_page->showNetworkPicker(DataStoragePage::Network::Wifi));
    QWidget *sheet = nullptr;
    QVERIFY(TestServer::waitUntil(
        [&] { return (sheet = m_env.window().findChild<QWidget *>(u"settingsOptions"_s)) != nullptr; },
        kDataStoragePageWait));
    // An unknown value matches none of the four options, so none may be marked as current.
    const QList<QAbstractButton *> options = sheet->findChildren<QAbstractButton *>();
    QCOMPARE(options.size(), 4);
    for (QAbstractButton *option : options) {
        QVERIFY2(!option->property("current").toBool(), qPrintable(option->objectName()));
    }
    ModalRoute::of(sheet)->close();
}

// Only the date part is shown, and text that cannot be read as a moment counts as no reset. The
// row with six decimals lies just before midnight: rounding it up would show 2027-01-01.
void TestDataStoragePage::lastReset_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("never") << std::optional<QString>() << nimbrel::tr(u"never_reset"_s);
    QTest::newRow("a moment") << std::optional<QString>(u"2026-03-05T10:20:30.123"_s) << u"2026-03-05"_s;
    QTest::newRow("with microseconds")
        << std::optional<QString>(u"2026-12-31T23:59:59.999123"_s) << u"2026-12-31"_s;
    QTest::newRow("unreadable") << std::optional<QString>(u"yesterday"_s) << nimbrel::tr(u"never_reset"_s);
}

void TestDataStoragePage::lastReset()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, shown);
    QCOMPARE(DataStoragePage::lastResetText(stored), shown);
}

void TestDataStoragePage::screenshots()
{
    QVERIFY(writeFile(under(u"documents/PHOTO.JPG"_s), 3 * 1024 * 1024));
    QVERIFY(writeFile(m_dirs.downloads() + u"/1/movie.mp4"_s, 2 * 1024 * 1024));
    QVERIFY(writeFile(under(u"documents/default.sqlite"_s), 1536 * 1024));
    QVERIFY(writeFile(under(u"tmp/voice.m4a"_s), 900 * 1024));
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        openPage();
        QVERIFY(waitForScan());
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        QVERIFY(saveScreenshot(m_env.window(), u"data_storage_"_s + suffix));
        spawn(u"test", m_page->showManageStorageSheet());
        // Time is moved by hand, so the sheet needs this second to finish opening before the
        // picture is taken.
        account().clock().advance(1s);
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"data_storage_manage_"_s + suffix));
        // The sheet is closed and given time to go, so that the lookup by name in the dark round
        // does not find the one from the light round.
        ModalRoute::of(m_env.window().findChild<QWidget *>(u"manageStorageSheet"_s))->close();
        account().clock().advance(1s);
        drainEvents();
    }
}

NIMBREL_TEST_MAIN(TestDataStoragePage)
#include "tst_data_storage_page.moc"
