#include "support/manual_clock.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/services/media_file_cache.h>

#include <QCoroTask>
#include <QCryptographicHash>

using namespace Qt::StringLiterals;

using nimbrel::MediaFileCache;
using nimbrel::server::ServerReply;
using nimbrel::test::TestServer;

namespace {

QString sha1Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

const QByteArray kVideo = QByteArray("\x00\x00\x00\x18"
                                     "ftypmp42",
                                     12)
                              .repeated(100);

} // namespace

class TestMediaFileCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void namesFollowTheAddress_data();
    void namesFollowTheAddress();
    void downloadsOnceThenServesFromDisk();
    void failedDownloadsLeaveNothing_data();
    void failedDownloadsLeaveNothing();
    void concurrentCallsShareOneDownload();
    void stalledDownloadEndsAfterTheReceiveTimeout();
    void cachedPathSyncWaitsForTheFolder();
    void fetchesOnlyWebAddresses_data();
    void fetchesOnlyWebAddresses();

private:
    QString url(const QString &path) const { return m_server->origin() + path; }
    QStringList filesOnDisk() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
    QString folder() const { return m_dir->filePath(u"media_cache"_s); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<MediaFileCache> m_cache;
};

void TestMediaFileCache::init()
{
    m_cache.reset();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
    m_cache = std::make_unique<MediaFileCache>(folder());
}

void TestMediaFileCache::namesFollowTheAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hashed");
    QTest::addColumn<QString>("extension");

    QTest::newRow("query left out, extension lowered")
        << u"https://cdn.example.com/v/a.MP4?t=1"_s << u"https://cdn.example.com/v/a.MP4"_s << u"mp4"_s;
    QTest::newRow("another query, same file")
        << u"https://cdn.example.com/v/a.MP4?t=2"_s << u"https://cdn.example.com/v/a.MP4"_s << u"mp4"_s;
    QTest::newRow("five characters") << u"https://h/x/clip.abcde"_s << u"https://h/x/clip.abcde"_s
                                     << u"abcde"_s;
    QTest::newRow("six characters") << u"https://h/x/clip.webm4k"_s << u"https://h/x/clip.webm4k"_s
                                    << u"bin"_s;
    QTest::newRow("dot only in the host")
        << u"https://cdn.example.com/videos/clip"_s << u"https://cdn.example.com/videos/clip"_s << u"bin"_s;
    QTest::newRow("short text after the host's dot") << u"https://a.b/c"_s << u"https://a.b/c"_s << u"bin"_s;
    QTest::newRow("separator in the extension") << u"https://h/x.a/b"_s << u"https://h/x.a/b"_s << u"bin"_s;
    QTest::newRow("climbing extension") << u"https://h/x./.."_s << u"https://h/x./.."_s << u"bin"_s;
    QTest::newRow("punctuation") << u"https://h/x.m-p4"_s << u"https://h/x.m-p4"_s << u"bin"_s;
    QTest::newRow("trailing dot") << u"https://h/x."_s << u"https://h/x."_s << u"bin"_s;
    QTest::newRow("non-latin letters") << u"https://h/x.视频"_s << u"https://h/x.视频"_s << u"bin"_s;
    QTest::newRow("no extension") << u"https://h/x"_s << u"https://h/x"_s << u"bin"_s;
}

void TestMediaFileCache::namesFollowTheAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, hashed);
    QFETCH(QString, extension);

    QCOMPARE(MediaFileCache::fileNameFor(address), sha1Hex(hashed) + u"."_s + extension);
}

void TestMediaFileCache::downloadsOnceThenServesFromDisk()
{
    (*m_server)->setFile(u"/media/a.mp4"_s, kVideo, "video/mp4");
    const QString address = url(u"/media/a.mp4"_s);

    const std::optional<QString> path = QCoro::waitFor(m_cache->getOrDownload(address));
    QVERIFY(path);
    QCOMPARE(*path, folder() + u"/"_s + MediaFileCache::fileNameFor(address));
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kVideo);
    QCOMPARE(m_cache->cachedPathSync(address), path);

    QCOMPARE(QCoro::waitFor(m_cache->getOrDownload(address)), path);
    const auto requests = (*m_server)->requestsTo("GET", u"/media/a.mp4"_s);
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().header("Authorization").isEmpty());
    QCOMPARE(filesOnDisk(), QStringList{MediaFileCache::fileNameFor(address)});
}

void TestMediaFileCache::failedDownloadsLeaveNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("not found") << 404 << QByteArray("missing");
    QTest::newRow("server error") << 500 << QByteArray("boom");
    QTest::newRow("success without a body") << 200 << QByteArray();
    QTest::newRow("another success status") << 203 << kVideo;
}

void TestMediaFileCache::failedDownloadsLeaveNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const QString address = url(u"/media/b.mp4"_s);
    (*m_server)->override("GET", u"/media/b.mp4"_s, ServerReply::raw(status, body, "video/mp4"), 1);
    QCOMPARE(QCoro::waitFor(m_cache->getOrDownload(address)), std::nullopt);
    QCOMPARE(filesOnDisk(), QStringList());
    QCOMPARE(m_cache->cachedPathSync(address), std::nullopt);

    // Nothing is remembered of the failure: the next call fetches again.
    (*m_server)->setFile(u"/media/b.mp4"_s, kVideo, "video/mp4");
    QVERIFY(QCoro::waitFor(m_cache->getOrDownload(address)));
    QCOMPARE((*m_server)->requestsTo("GET", u"/media/b.mp4"_s).size(), 2);
}

void TestMediaFileCache::concurrentCallsShareOneDownload()
{
    (*m_server)->setFile(u"/media/c.mp4"_s, kVideo, "video/mp4");
    (*m_server)->override("GET", u"/media/c.mp4"_s, ServerReply::hang(), 1);
    const QString first = url(u"/media/c.mp4?t=1"_s);
    const QString second = url(u"/media/c.mp4?t=2"_s);

    auto a = m_cache->getOrDownload(first);
    auto b = m_cache->getOrDownload(first);
    auto c = m_cache->getOrDownload(second); // the same cache file: it waits for the same download
    QVERIFY(m_server->waitForHanging(1));
    (*m_server)->releaseHanging();

    const std::optional<QString> pathA = QCoro::waitFor(std::move(a));
    QVERIFY(pathA);
    QCOMPARE(QCoro::waitFor(std::move(b)), pathA);
    QCOMPARE(QCoro::waitFor(std::move(c)), pathA);
    QCOMPARE((*m_server)->requestsTo("GET", u"/media/c.mp4"_s).size(), 1);
    QCOMPARE(filesOnDisk().size(), 1);
}

void TestMediaFileCache::stalledDownloadEndsAfterTheReceiveTimeout()
{
    using namespace std::chrono_literals;
    nimbrel::test::ScopedManualClock clock;
    (*m_server)->override("GET", u"/media/slow.mp4"_s, ServerReply::hang(), 1);

    auto pending = m_cache->getOrDownload(url(u"/media/slow.mp4"_s));
    QVERIFY(m_server->waitForHanging(1));
    clock.advance(59s);
    QTest::qWait(20);
    QVERIFY(!pending.isReady());
    clock.advance(1s);
    QCOMPARE(QCoro::waitFor(std::move(pending)), std::nullopt);
    QCOMPARE(filesOnDisk(), QStringList());
    (*m_server)->dropHanging();
}

void TestMediaFileCache::cachedPathSyncWaitsForTheFolder()
{
    const QString address = url(u"/media/d.mp4"_s);
    QVERIFY(QDir().mkpath(folder()));
    QFile file(folder() + u"/"_s + MediaFileCache::fileNameFor(address));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kVideo);
    file.close();

    QCOMPARE(m_cache->cachedPathSync(address), std::nullopt);
    QVERIFY(QCoro::waitFor(m_cache->warmup()));
    QCOMPARE(m_cache->cachedPathSync(address), std::optional<QString>(file.fileName()));
    QCOMPARE(m_cache->cachedPathSync(url(u"/media/other.mp4"_s)), std::nullopt);
}

void TestMediaFileCache::fetchesOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("empty") << QString();
    QTest::newRow("local file") << u"file:///etc/hostname"_s;
    QTest::newRow("resource") << u"qrc:/i18n/main.json"_s;
    QTest::newRow("relative path") << u"uploads/a.mp4"_s;
}

void TestMediaFileCache::fetchesOnlyWebAddresses()
{
    QFETCH(QString, address);

    QCOMPARE(QCoro::waitFor(m_cache->getOrDownload(address)), std::nullopt);
    QCOMPARE(filesOnDisk(), QStringList());
}

NIMBREL_TEST_MAIN(TestMediaFileCache)
#include "tst_media_file_cache.moc"
