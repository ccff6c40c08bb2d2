/*
 * Runs ImageCacheManager against a local test server, a temporary folder and a clock moved by
 * hand. A test puts pictures on the server, builds a cache over one fixed folder, asks for URLs,
 * and then compares the answers with the files on disk and the requests the server recorded. Where
 * timing matters, a hanging reply keeps a download open until the test releases it. A second cache
 * over the same folder, built after the first is destroyed, plays the next run of the application.
 * Ages and limits follow the manual clock, while waits for background work use real time.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/chat_image_cache_manager.h>
#include <core/services/image_cache_manager.h>

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::CachedFile;
using nimbrel::ChatImageCacheManager;
using nimbrel::ImageCacheConfig;
using nimbrel::ImageCacheManager;
using nimbrel::server::ServerReply;
using nimbrel::test::ScopedManualClock;
using nimbrel::test::TestServer;

namespace {

// Makes a single-coloured picture as PNG bytes. The buffer writes straight into the byte array,
// which is complete once save() returns.
QByteArray pngOf(QSize size, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The default body for serve(). Tests compare length and content on disk with it, so it is encoded
// once and shared.
const QByteArray kPicture = pngOf(QSize(4, 4));

} // namespace

class TestImageCacheManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void chatCacheSettings();
    void downloadsOnceThenServesFromDisk();
    void keepsFilesAcrossRuns();
    void failedFetchesStoreNothing_data();
    void failedFetchesStoreNothing();
    void concurrentCallsForOneKeyShareADownload();
    void boundsParallelFetches();
    void keepsTheMostRecentlyUsedFiles();
    void dropsFilesUnusedForTheStalePeriod();
    void removeFileAndEmptyCache();
    void removalDuringADownloadWins();
    void resizedVariants_data();
    void resizedVariants();
    void damagedIndexIsRebuilt();
    void leftoverFilesAreSwept();
    void closingEndsTheDownloadsInFlight();

private:
    // The full URL is both the address to download from and the key under which getSingleFile()
    // stores the picture.
    QString url(const QString &path) const { return m_server->origin() + path; }
    std::unique_ptr<ImageCacheManager> makeCache(ImageCacheConfig config);
    std::optional<CachedFile> fetch(ImageCacheManager &cache, const QString &path);
    // Hidden files are listed too, so a leftover with a leading dot would be noticed. The index
    // lies one folder higher and is not counted, and a folder that does not exist gives an empty
    // list.
    QStringList filesOnDisk() const
    {
        return QDir(m_dir->filePath(u"cache/files"_s)).entryList(QDir::Files | QDir::Hidden);
    }
    void serve(const QString &path, const QByteArray &body = kPicture)
    {
        (*m_server)->setFile(path, body, "image/png");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ScopedManualClock> m_clock;
};

void TestImageCacheManager::init()
{
    // The clock comes first so that whatever is built afterwards already reads manual time;
    // cleanup() takes things down in reverse.
    m_clock = std::make_unique<ScopedManualClock>();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestImageCacheManager::cleanup()
{
    // Caches are local to the tests, so they are destroyed before this runs and never outlive
    // their server or clock.
    m_server.reset();
    m_clock.reset();
}

std::unique_ptr<ImageCacheManager> TestImageCacheManager::makeCache(ImageCacheConfig config)
{
    // The braced configs in the tests give, in order, the cache key, the most files to keep, the
    // stale period and, optionally, the number of parallel fetches. So {"test", 10, 24h, 2} keeps
    // 10 files for 24 hours and downloads two at a time.
    return std::make_unique<ImageCacheManager>(std::move(config), m_dir->filePath(u"cache"_s));
}

std::optional<CachedFile> TestImageCacheManager::fetch(ImageCacheManager &cache, const QString &path)
{
    // waitFor() keeps the event loop turning until the task ends, which the network reply needs in
    // order to arrive.
    return QCoro::waitFor(cache.getSingleFile(url(path)));
}

void TestImageCacheManager::chatCacheSettings()
{
    const ImageCacheConfig &config = ChatImageCacheManager::config();
    QCOMPARE(config.cacheKey, u"chat_image_cache_v1"_s);
    QCOMPARE(config.maxFiles, 5000);
    // 180 days of 86,400 seconds each make 15,552,000 seconds.
    QCOMPARE(config.stalePeriod, std::chrono::seconds(15'552'000));
    QCOMPARE(config.maxConcurrentFetches, 10);
    // Comparing addresses shows that both calls return the same shared object and not equal
    // copies.
    QCOMPARE(&ChatImageCacheManager::instance(), &ChatImageCacheManager::instance());
    QVERIFY(ChatImageCacheManager::instance().directory().endsWith(u"/chat_image_cache_v1"_s));
}

void TestImageCacheManager::downloadsOnceThenServesFromDisk()
{
    serve(u"/img/a.png"_s);
    auto cache = makeCache({u"test"_s, 10, 24h});
    // getFileFromCache() only looks at what is already held: it answers at once and starts no
    // download.
    QCOMPARE(cache->getFileFromCache(url(u"/img/a.png"_s)), std::nullopt);

    const std::optional<CachedFile> file = fetch(*cache, u"/img/a.png"_s);
    QVERIFY(file);
    QCOMPARE(file->key, url(u"/img/a.png"_s));
    QCOMPARE(file->length, kPicture.size());
    QFile onDisk(file->path);
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    QCOMPARE(onDisk.readAll(), kPicture);

    QCOMPARE(cache->getFileFromCache(url(u"/img/a.png"_s))->path, file->path);
    QCOMPARE(fetch(*cache, u"/img/a.png"_s)->path, file->path);
    const auto requests = (*m_server)->requestsTo("GET", u"/img/a.png"_s);
    // Two fetches and two lookups lead to a single request, so the second fetch was answered from
    // disk.
    QCOMPARE(requests.size(), 1);
    // Picture requests must go out without login data.
    QVERIFY(requests.first().header("Authorization").isEmpty());
}

void TestImageCacheManager::keepsFilesAcrossRuns()
{
    serve(u"/img/a.png"_s);
    // The inner block destroys the first cache before the next one opens the folder, so whatever
    // nextRun finds must have been saved to disk.
    QString path;
    {
        auto cache = makeCache({u"test"_s, 10, 24h});
        path = fetch(*cache, u"/img/a.png"_s)->path;
    }
    auto nextRun = makeCache({u"test"_s, 10, 24h});
    const std::optional<CachedFile> found = nextRun->getFileFromCache(url(u"/img/a.png"_s));
    QVERIFY(found);
    QCOMPARE(found->path, path);
    QCOMPARE(nextRun->fileCount(), 1);
}

void TestImageCacheManager::failedFetchesStoreNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("not found") << 404 << QByteArray("missing");
    QTest::newRow("server error") << 502 << QByteArray("bad gateway");
    // A success status alone is not enough: a reply without content must not become a cached file
    // either.
    QTest::newRow("empty body") << 200 << QByteArray();
}

void TestImageCacheManager::failedFetchesStoreNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    (*m_server)->override("GET", u"/img/x.png"_s, ServerReply::raw(status, body, "image/png"));
    auto cache = makeCache({u"test"_s, 10, 24h});
    QCOMPARE(fetch(*cache, u"/img/x.png"_s), std::nullopt);
    QCOMPARE(cache->fileCount(), 0);
    QCOMPARE(filesOnDisk(), QStringList());
}

void TestImageCacheManager::concurrentCallsForOneKeyShareADownload()
{
    serve(u"/img/a.png"_s);
    (*m_server)->override("GET", u"/img/a.png"_s, ServerReply::hang(), 1);
    auto cache = makeCache({u"test"_s, 10, 24h});

    // Both calls are made before any answer exists, so the second has to join the first one's
    // download. The hanging override covers one request only; once released, that request is
    // answered with the served picture.
    auto first = cache->getSingleFile(url(u"/img/a.png"_s));
    auto second = cache->getSingleFile(url(u"/img/a.png"_s));
    QVERIFY(m_server->waitForHanging(1));
    (*m_server)->releaseHanging();

    const std::optional<CachedFile> a = QCoro::waitFor(std::move(first));
    QVERIFY(a);
    QCOMPARE(QCoro::waitFor(std::move(second))->path, a->path);
    QCOMPARE((*m_server)->requestsTo("GET", u"/img/a.png"_s).size(), 1);
}

void TestImageCacheManager::boundsParallelFetches()
{
    constexpr int kPictures = 5;
    auto cache = makeCache({u"test"_s, 10, 24h, 2});
    std::vector<QCoro::Task<std::optional<CachedFile>>> tasks;
    // All five are asked for at once, and each first request hangs, so the server can show how
    // many are open at the same time.
    for (int i = 0; i < kPictures; ++i) {
        const QString path = u"/img/%1.png"_s.arg(i);
        serve(path);
        (*m_server)->override("GET", path, ServerReply::hang(), 1);
        tasks.push_back(cache->getSingleFile(url(path)));
    }

    int answered = 0;
    while (answered < kPictures) {
        // With 5 pictures and a limit of 2 the rounds are 2, 2 and 1: the last one is min(2, 5 -
        // 4).
        const int expectedNow = qMin(2, kPictures - answered);
        QVERIFY(m_server->waitForHanging(expectedNow));
        QTest::qWait(50); // time for a third request to arrive, if one were sent
        QCOMPARE((*m_server)->hangingCount(), expectedNow);
        // The running total must be 2, then 4, then 5. This also catches a request sent too early
        // that is no longer hanging.
        QCOMPARE(int((*m_server)->requests().size()), answered + expectedNow);
        (*m_server)->releaseHanging();
        answered += expectedNow;
    }
    for (auto &task : tasks) {
        QVERIFY(QCoro::waitFor(std::move(task)));
    }
    QCOMPARE(cache->fileCount(), kPictures);
}

void TestImageCacheManager::keepsTheMostRecentlyUsedFiles()
{
    // The fetches happen at 0, 2 and 4 hours, and the clock then stands at 6. After "a" is used
    // again and "d" is added, "b" was last used at 2 hours and "c" at 4. All are well within the
    // 24 hours, so only the limit of 3 files can remove anything.
    auto cache = makeCache({u"test"_s, 3, 24h});
    QMap<QString, QString> paths;
    for (const QString &name : {u"a"_s, u"b"_s, u"c"_s}) {
        serve(u"/img/"_s + name);
        paths[name] = fetch(*cache, u"/img/"_s + name)->path;
        m_clock->advance(2h);
    }
    // Using "a" again makes "b" the least recently used.
    QVERIFY(cache->getFileFromCache(url(u"/img/a"_s)));
    serve(u"/img/d"_s);
    paths[u"d"_s] = fetch(*cache, u"/img/d"_s)->path;
    // The cache may exceed its limit for a short time: fetching does not remove old files itself.
    QCOMPARE(cache->fileCount(), 4);

    // The limits are applied by themselves shortly after new files arrive.
    m_clock->advance(1min);
    // The minute on the manual clock makes the clean-up due, but nothing here awaits it, so the
    // test polls for up to 2 real seconds.
    QVERIFY(TestServer::waitUntil([&] { return !QFile::exists(paths[u"b"_s]); }, 2s));
    QCOMPARE(cache->fileCount(), 3);
    QCOMPARE(cache->getFileFromCache(url(u"/img/b"_s)), std::nullopt);
    for (const QString &name : {u"a"_s, u"c"_s, u"d"_s}) {
        QVERIFY2(cache->getFileFromCache(url(u"/img/"_s + name)), qPrintable(name));
        QVERIFY(QFile::exists(paths[name]));
    }
    QCOMPARE(filesOnDisk().size(), 3);
    // prune() answers how many files it removed; zero shows that the automatic pass had already
    // done the whole job.
    QCOMPARE(QCoro::waitFor(cache->prune()), 0);
}

void TestImageCacheManager::dropsFilesUnusedForTheStalePeriod()
{
    serve(u"/img/a.png"_s);
    serve(u"/img/b.png"_s);
    auto cache = makeCache({u"test"_s, 10, 24h});
    const QString oldPath = fetch(*cache, u"/img/a.png"_s)->path;
    m_clock->advance(20h);
    QVERIFY(fetch(*cache, u"/img/b.png"_s));
    // The clock now stands at 25 hours: "a.png" has gone unused for 25, over the limit of 24, and
    // "b.png" for only 5.
    m_clock->advance(5h);

    // A stale file is no longer handed out even though it is still on disk; the prune() below is
    // what deletes it.
    QCOMPARE(cache->getFileFromCache(url(u"/img/a.png"_s)), std::nullopt);
    QVERIFY(cache->getFileFromCache(url(u"/img/b.png"_s)));
    QCOMPARE(QCoro::waitFor(cache->prune()), 1);
    QVERIFY(!QFile::exists(oldPath));

    // A stale picture is fetched again when asked for.
    const std::optional<CachedFile> again = fetch(*cache, u"/img/a.png"_s);
    QVERIFY(again);
    QCOMPARE((*m_server)->requestsTo("GET", u"/img/a.png"_s).size(), 2);
}

void TestImageCacheManager::removeFileAndEmptyCache()
{
    serve(u"/img/a.png"_s);
    serve(u"/img/b.png"_s);
    auto cache = makeCache({u"test"_s, 10, 24h});
    const QString a = fetch(*cache, u"/img/a.png"_s)->path;
    const QString b = fetch(*cache, u"/img/b.png"_s)->path;

    QVERIFY(QCoro::waitFor(cache->removeFile(url(u"/img/a.png"_s))));
    QVERIFY(!QFile::exists(a));
    QCOMPARE(cache->getFileFromCache(url(u"/img/a.png"_s)), std::nullopt);
    // Removing a key that was never stored counts as success, so callers need not check first.
    QVERIFY(QCoro::waitFor(cache->removeFile(u"never cached"_s)));

    QVERIFY(QCoro::waitFor(cache->emptyCache()));
    QVERIFY(!QFile::exists(b));
    QCOMPARE(cache->fileCount(), 0);
    QCOMPARE(filesOnDisk(), QStringList());
}

void TestImageCacheManager::removalDuringADownloadWins()
{
    serve(u"/img/a.png"_s);
    (*m_server)->override("GET", u"/img/a.png"_s, ServerReply::hang(), 1);
    auto cache = makeCache({u"test"_s, 10, 24h});

    auto pending = cache->getSingleFile(url(u"/img/a.png"_s));
    QVERIFY(m_server->waitForHanging(1));
    // The removal finishes while the reply is still held back. When the picture then arrives it
    // must be thrown away, or the removed file would come back.
    QVERIFY(QCoro::waitFor(cache->removeFile(url(u"/img/a.png"_s))));
    (*m_server)->releaseHanging();

    // The caller that was already waiting gets no file instead of a path to something deleted.
    QCOMPARE(QCoro::waitFor(std::move(pending)), std::nullopt);
    QCOMPARE(cache->fileCount(), 0);
    QCOMPARE(filesOnDisk(), QStringList());
    // The next request fetches the picture afresh.
    QVERIFY(fetch(*cache, u"/img/a.png"_s));
    QCOMPARE((*m_server)->requestsTo("GET", u"/img/a.png"_s).size(), 2);
}

void TestImageCacheManager::resizedVariants_data()
{
    QTest::addColumn<QSize>("limit");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("original");

    // The picture is 400 x 200. The tighter side decides the scale: min(100/400, 100/200) = 0.25
    // gives 100 x 50.
    QTest::newRow("both sides bound") << QSize(100, 100) << QSize(100, 50) << false;
    // Zero leaves a side unbounded, so 20/200 = 0.1 alone sets the scale and the width becomes 40.
    QTest::newRow("height only") << QSize(0, 20) << QSize(40, 20) << false;
    // Pictures are never enlarged. When no scaling is needed, the answer is the original file
    // itself and no copy is made.
    QTest::newRow("already fits") << QSize(800, 800) << QSize(400, 200) << true;
    QTest::newRow("no bound") << QSize(0, 0) << QSize(400, 200) << true;
}

void TestImageCacheManager::resizedVariants()
{
    QFETCH(QSize, limit);
    QFETCH(QSize, expected);
    QFETCH(bool, original);

    serve(u"/img/wide.png"_s, pngOf(QSize(400, 200), Qt::blue));
    auto cache = makeCache({u"test"_s, 10, 24h});
    const std::optional<CachedFile> file =
        QCoro::waitFor(cache->getImageFile(url(u"/img/wide.png"_s), limit.width(), limit.height()));
    QVERIFY(file);
    QCOMPARE(QImageReader(file->path).size(), expected);
    // Asking for a resized picture also keeps the full one under its plain URL, so other sizes
    // need no new download.
    const std::optional<CachedFile> full = cache->getFileFromCache(url(u"/img/wide.png"_s));
    QVERIFY(full);
    QCOMPARE(file->path == full->path, original);

    // Asked again, the variant comes from the cache.
    QCOMPARE(
        QCoro::waitFor(cache->getImageFile(url(u"/img/wide.png"_s), limit.width(), limit.height()))->path,
        file->path);
    QCOMPARE((*m_server)->requestsTo("GET", u"/img/wide.png"_s).size(), 1);
}

void TestImageCacheManager::damagedIndexIsRebuilt()
{
    // QFile does not create missing folders, so the cache folder has to exist before the index can
    // be planted in it.
    QVERIFY(QDir().mkpath(m_dir->filePath(u"cache"_s)));
    QFile index(m_dir->filePath(u"cache/index.sqlite"_s));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(QByteArray("not a database at all ").repeated(100));
    // Closing flushes the text to disk before the cache tries to open it as its database.
    index.close();

    serve(u"/img/a.png"_s);
    auto cache = makeCache({u"test"_s, 10, 24h});
    QVERIFY(fetch(*cache, u"/img/a.png"_s));
    QCOMPARE(cache->fileCount(), 1);
}

void TestImageCacheManager::leftoverFilesAreSwept()
{
    serve(u"/img/a.png"_s);
    QString kept;
    {
        auto cache = makeCache({u"test"_s, 10, 24h});
        kept = fetch(*cache, u"/img/a.png"_s)->path;
    }
    // Neither file is known to the index; the second has the name of a half-written temporary
    // file. Each is closed, and so written out, at the end of its turn through the loop.
    for (const QString &name : {u"stray.png"_s, u"half.png.Ab12Cd.tmp"_s}) {
        QFile stray(m_dir->filePath(u"cache/files/"_s + name));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("x");
    }

    auto nextRun = makeCache({u"test"_s, 10, 24h});
    QVERIFY(nextRun->getFileFromCache(url(u"/img/a.png"_s)));
    // The sweep runs by itself after the cache opens, so the test waits for it. The name is
    // compared next, because a count of one does not tell which file survived.
    QVERIFY(TestServer::waitUntil([this] { return filesOnDisk().size() == 1; }, 2s));
    QCOMPARE(filesOnDisk(), QStringList{QFileInfo(kept).fileName()});
}

void TestImageCacheManager::closingEndsTheDownloadsInFlight()
{
    serve(u"/img/kept.png"_s);
    for (const QString &path : {u"/img/slow.png"_s, u"/img/queued.png"_s, u"/img/later.png"_s}) {
        serve(path);
    }
    (*m_server)->override("GET", u"/img/slow.png"_s, ServerReply::hang(), 1);
    // With one fetch at a time, the hanging "slow" takes the only place and "queued" is never
    // sent.
    auto cache = makeCache({u"test"_s, 10, 24h, 1});
    const QString kept = fetch(*cache, u"/img/kept.png"_s)->path;

    // One download hangs on the server, the next waits for its turn.
    auto slow = cache->getSingleFile(url(u"/img/slow.png"_s));
    auto queued = cache->getSingleFile(url(u"/img/queued.png"_s));
    QVERIFY(m_server->waitForHanging(1));
    // QPointer turns null when its object is destroyed, so the checks after close() can see that
    // the network objects are gone without touching freed memory.
    const QPointer<QNetworkAccessManager> http = cache->findChild<QNetworkAccessManager *>();
    QVERIFY(http);
    const QPointer<QNetworkReply> reply = http->findChild<QNetworkReply *>();
    QVERIFY(reply);

    // close() must finish the waiting tasks itself, since the server never answers the hanging
    // request.
    cache->close();
    // Both answered at once, without the event loop; the network objects are gone with the request.
    QVERIFY(slow.isReady());
    QVERIFY(queued.isReady());
    QVERIFY(!reply);
    QVERIFY(!http);
    QCOMPARE(QCoro::waitFor(std::move(slow)), std::nullopt);
    QCOMPARE(QCoro::waitFor(std::move(queued)), std::nullopt);
    QVERIFY(cache->isClosed());

    // Nothing more is fetched; what the cache holds stays.
    QCOMPARE(fetch(*cache, u"/img/later.png"_s), std::nullopt);
    QCOMPARE((*m_server)->requestsTo("GET", u"/img/later.png"_s).size(), 0);
    // The request that was waiting for its turn must not slip out when close() ends the one before
    // it.
    QCOMPARE((*m_server)->requestsTo("GET", u"/img/queued.png"_s).size(), 0);
    QCOMPARE(cache->getFileFromCache(url(u"/img/kept.png"_s))->path, kept);
    QCOMPARE(filesOnDisk(), QStringList{QFileInfo(kept).fileName()});
    // Closing stops downloads only: lookups and removals go on working on what is stored.
    QVERIFY(QCoro::waitFor(cache->removeFile(url(u"/img/kept.png"_s))));
    QCOMPARE(cache->fileCount(), 0);
}

NIMBREL_TEST_MAIN(TestImageCacheManager)
#include "tst_image_cache_manager.moc"
