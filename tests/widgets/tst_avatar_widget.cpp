/*
 * Draws avatars against a local HTTP server and checks where each picture comes from: the memory
 * table first, then the disk cache, then the network, with a gradient placeholder when nothing can
 * be shown. The container and server are rebuilt around each test, and the private helpers publish
 * a picture either on the server or as a file named in the container's memory table. Distinct fill
 * colours tell the sources apart, and the server's request count shows whether the network was
 * used. The cache manager is one shared instance that outlives a test, so it has to be emptied
 * between tests.
 */
#include "support/scoped_container.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/avatar/avatar_identity.h>
#include <core/avatar/avatar_palette.h>
#include <core/services/avatar_cache_manager.h>
#include <core/services/avatar_file_table.h>
#include <shared/widgets/avatar_widget.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::AvatarCacheManager;
using nimbrel::AvatarFileTable;
using nimbrel::AvatarIdentity;
using nimbrel::AvatarPalette;
using nimbrel::AvatarWidget;
using nimbrel::server::ServerReply;
using nimbrel::test::TestServer;

namespace {

// Encodes a picture of one solid colour in memory. PNG is lossless, so the colour read back from a
// drawn view can be compared exactly, and 8 by 8 pixels are enough because the tests sample only
// the centre.
QByteArray pngOf(QColor colour, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The defaults describe a 40 px view without picture, id or explicit radius, so a test names only
// what it varies. An absent radius is not the same as 0: it lets the view derive its own from the
// size.
AvatarWidget::Config config(const QString &name, const QString &avatar = QString(),
                            const QString &id = QString(), double size = 40,
                            std::optional<double> borderRadius = std::nullopt)
{
    AvatarWidget::Config out;
    out.name = name;
    out.avatar = avatar;
    out.id = id;
    out.size = size;
    out.borderRadius = borderRadius;
    return out;
}

// The colour at the centre of what the view draws.
QColor centreOf(AvatarWidget &view)
{
    // grab() renders the widget without showing it. The centre is taken from the image's own size
    // because a grab is measured in device pixels, which can outnumber the widget's logical ones.
    const QImage image = view.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and again for each row that a
// matching _data slot supplies.
class TestAvatarWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cacheSettings();
    void initialIsTheFirstCharacter_data();
    void initialIsTheFirstCharacter();
    void cornerRadius_data();
    void cornerRadius();
    void placeholderDrawsTheGradientAndInitial();
    void memoryTableKeepsTheNewest400();
    void knownPictureShowsInTheFirstFrame();
    void deletedFileFallsBackToTheCacheThenTheNetwork();
    void pictureThatCannotBeLoadedKeepsThePlaceholder();
    void emptyAddressShowsThePlaceholderAtOnce();
    void lateAnswerForAnEarlierAddressIsDropped();
    void colourRegisteredLaterShowsAtTheNextRebuild();
    void prefetchUrlsStartsOneDownloadPerAddress();
    void removeFileAndClearAll();

private:
    // Needs the server made by init(), so addresses are built inside the tests and not as
    // constants.
    QString url(const QString &path) const { return m_server->origin() + path; }
    // Makes the picture available over HTTP only. Nothing is put in the memory table or the cache,
    // so a view given this address has to download it.
    QString serve(const QString &path, QColor colour)
    {
        (*m_server)->setFile(path, pngOf(colour), "image/png");
        return url(path);
    }
    // A picture file outside the cache, named in the memory table for `address`.
    QString fileFor(const QString &address, QColor colour)
    {
        // The counter gives each file its own name, 1.png and then 2.png, so a second call cannot
        // overwrite the picture of the first.
        const QString path = m_dir->filePath(QString::number(++m_files) + u".png"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pngOf(colour));
        // Closing flushes the bytes to disk before the table names the file, so a view that looks
        // it up reads a whole picture.
        file.close();
        m_container->read(nimbrel::avatarFileTableProvider).put(address, path);
        return path;
    }
    // Waits up to five seconds for the view to reach the given content. A timeout comes back as
    // false, so callers wrap the call in QVERIFY.
    static bool settle(AvatarWidget &view, AvatarWidget::Content content)
    {
        return TestServer::waitUntil([&] { return view.content() == content; }, 5s);
    }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the memory table that fileFor() fills, so the entries belong to one test's container.
    std::unique_ptr<nimbrel::test::ScopedContainer> m_container;
    int m_files = 0;
};

void TestAvatarWidget::init()
{
    // The container is made before the server and released after it in cleanup(), so it is there
    // for the server's whole life.
    m_container = std::make_unique<nimbrel::test::ScopedContainer>();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestAvatarWidget::cleanup()
{
    // Downloads from one test would otherwise stay in the shared cache for the next. clearAll() is
    // asynchronous, so waitFor() runs the event loop until it is done, while server and container
    // still exist.
    QVERIFY(QCoro::waitFor(AvatarCacheManager::clearAll()));
    m_server.reset();
    m_container.reset();
}

void TestAvatarWidget::cacheSettings()
{
    const auto &config = AvatarCacheManager::config();
    QCOMPARE(config.cacheKey, u"avatarCache"_s);
    QCOMPARE(config.maxFiles, 3000);
    // 7,776,000 seconds are 90 days of 86,400 seconds.
    QCOMPARE(config.stalePeriod, std::chrono::seconds(7'776'000));
    // Compares addresses, not values: repeated calls must hand out the same object.
    QCOMPARE(&AvatarCacheManager::instance(), &AvatarCacheManager::instance());
}

// The initial is the first character as a reader sees it, which can span several QChars. Taking
// only the first QChar would split the accent, emoji and flag rows.
void TestAvatarWidget::initialIsTheFirstCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");

    QTest::newRow("empty") << QString() << u"?"_s;
    QTest::newRow("letter") << u"alice"_s << u"a"_s;
    QTest::newRow("leading space is kept") << u" bob"_s << u" "_s;
    // The letter and its combining accent are two QChars but one character, so both are kept.
    QTest::newRow("combining mark") << u"e\u0301mile"_s << u"e\u0301"_s;
    // Thumb and skin tone are two code points, each a surrogate pair, so this initial is four
    // QChars long.
    QTest::newRow("emoji with skin tone") << u"\U0001F44D\U0001F3FDok"_s << u"\U0001F44D\U0001F3FD"_s;
    QTest::newRow("flag") << u"\U0001F1E8\U0001F1F3 team"_s << u"\U0001F1E8\U0001F1F3"_s;
    QTest::newRow("chinese") << u"小明"_s << u"小"_s;
}

void TestAvatarWidget::initialIsTheFirstCharacter()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(AvatarWidget::initialOf(name), initial);
    // The view's own accessor must agree with the static function for the same name.
    QCOMPARE(AvatarWidget(config(name)).initial(), initial);
}

void TestAvatarWidget::cornerRadius_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<std::optional<double>>("given");
    QTest::addColumn<double>("radius");

    // 40 / 5 = 8.
    QTest::newRow("default is a fifth") << 40.0 << std::optional<double>() << 8.0;
    QTest::newRow("half the size is a circle") << 40.0 << std::optional<double>(20) << 20.0;
    // An explicit 0 must be honoured. Treated as "not given", it would yield 64 / 5 = 12.8.
    QTest::newRow("square corners") << 64.0 << std::optional<double>(0) << 0.0;
}

void TestAvatarWidget::cornerRadius()
{
    QFETCH(double, size);
    QFETCH(std::optional<double>, given);
    QFETCH(double, radius);
    AvatarWidget view(config(u"a"_s, QString(), QString(), size, given));
    QCOMPARE(view.radius(), radius);
    // The square size is already set by the constructor, with no layout or show needed.
    QCOMPARE(view.size(), QSize(int(size), int(size)));
}

void TestAvatarWidget::placeholderDrawsTheGradientAndInitial()
{
    AvatarWidget view(config(u"Mei"_s, QString(), u"placeholder-id"_s, 80));
    // No colour is registered for this id, so the view must match the palette's answer for the id
    // alone.
    const auto expected = AvatarPalette::backgroundGradient(u"placeholder-id"_s, std::nullopt);
    QCOMPARE(view.gradient(), expected);
    QCOMPARE(view.content(), AvatarWidget::Content::Placeholder);

    const QImage image = view.grab().toImage();
    // Top and bottom follow the gradient; the initial's white strokes are in the middle.
    const QColor top = image.pixelColor(40, 1);
    // Rows 1 and 78 of 0 to 79 lie just inside the two ends of the gradient. They are not exactly
    // the end colours, hence the lightness tolerance below.
    const QColor bottom = image.pixelColor(40, 78);
    QVERIFY2(qAbs(top.lightness() - expected.first.lightness()) < 16, qPrintable(top.name()));
    QVERIFY2(qAbs(bottom.lightness() - expected.second.lightness()) < 16, qPrintable(bottom.name()));
    // Counts pure white in the middle 40 by 40 pixels. Antialiased stroke edges are blends and do
    // not count, so the threshold is low against the 1600 pixels scanned.
    int white = 0;
    for (int y = 20; y < 60; ++y) {
        for (int x = 20; x < 60; ++x) {
            white += image.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        }
    }
    QVERIFY2(white > 50, "the initial is drawn in white");
    // The rounded corner is not painted.
    QVERIFY(image.pixelColor(0, 0) != image.pixelColor(40, 1));
}

void TestAvatarWidget::memoryTableKeepsTheNewest400()
{
    AvatarFileTable table;
    QStringList first400;
    // Fills the table exactly to its limit, mem/0 to mem/399, so nothing has been dropped yet and
    // the order is still that of insertion.
    for (int i = 0; i < AvatarFileTable::kMaxEntries; ++i) {
        first400.append(u"mem/%1"_s.arg(i));
        table.put(first400.last(), u"/f/%1"_s.arg(i));
    }
    QCOMPARE(table.urls(), first400);

    // The 401st address pushes out the oldest, mem/0, and leaves mem/1 at the front.
    table.put(u"mem/400"_s, u"/f/400"_s);
    QCOMPARE(table.size(), 400);
    QVERIFY(!table.contains(u"mem/0"_s));
    QCOMPARE(table.urls().last(), u"mem/400"_s);

    // Putting a present address again moves it to the newest place and removes nothing.
    table.put(u"mem/1"_s, u"/f/1b"_s);
    QCOMPARE(table.size(), 400);
    // With mem/1 moved from the front to the back, mem/2 is now the oldest.
    QCOMPARE(table.urls().first(), u"mem/2"_s);
    QCOMPARE(table.urls().last(), u"mem/1"_s);
    QCOMPARE(table.get(u"mem/1"_s), std::optional<QString>(u"/f/1b"_s));

    // Reading does not reorder.
    QVERIFY(table.get(u"mem/2"_s));
    // The place in the queue depends on the last put and not on the last read, so a much-read
    // entry can still be the next to go.
    QCOMPARE(table.urls().first(), u"mem/2"_s);
}

void TestAvatarWidget::knownPictureShowsInTheFirstFrame()
{
    // The server is given no picture for this address, so the red one can only come from the
    // memory table.
    const QString address = url(u"/known.png"_s);
    const QString file = fileFor(address, Qt::red);

    AvatarWidget view(config(u"Kim"_s, address));
    // No event has run: the picture is already there.
    QCOMPARE(view.content(), AvatarWidget::Content::File);
    QCOMPARE(view.file(), std::optional<QString>(file));
    QCOMPARE(centreOf(view), QColor(Qt::red));
    QCOMPARE(m_server->server().requests().size(), 0);
}

void TestAvatarWidget::deletedFileFallsBackToTheCacheThenTheNetwork()
{
    const QString address = serve(u"/gone.png"_s, Qt::blue);
    // Leaves a table entry whose file is gone. Red was the deleted picture and blue is the served
    // one, so the colour shows which source was drawn.
    QFile::remove(fileFor(address, Qt::red));

    AvatarWidget view(config(u"Lee"_s, address));
    QCOMPARE(view.content(), AvatarWidget::Content::Placeholder);
    // The placeholder is only a stopgap here, as the search for the picture is still running.
    QVERIFY(!view.lookupFinished());
    QVERIFY(settle(view, AvatarWidget::Content::Network));
    QCOMPARE(centreOf(view), QColor(Qt::blue));

    // The download filled the memory table: the next view draws the cached file at once.
    AvatarWidget again(config(u"Lee"_s, address));
    QCOMPARE(again.content(), AvatarWidget::Content::File);
    QCOMPARE(centreOf(again), QColor(Qt::blue));
    // One request serves both views.
    QCOMPARE(m_server->server().requests().size(), 1);
}

void TestAvatarWidget::pictureThatCannotBeLoadedKeepsThePlaceholder()
{
    (*m_server)->override("GET", u"/broken.png"_s, ServerReply::raw(404, "missing"));
    (*m_server)->setFile(u"/garbage.png"_s, "not a picture", "image/png");
    // Two kinds of failure: an error status, and a successful answer whose bytes do not decode as
    // a picture.
    AvatarWidget missing(config(u"A"_s, url(u"/broken.png"_s)));
    AvatarWidget garbage(config(u"B"_s, url(u"/garbage.png"_s)));
    QVERIFY(m_server->waitForRequests(2));
    QVERIFY(TestServer::waitUntil([&] { return missing.lookupFinished() && garbage.lookupFinished(); }, 5s));
    // The lookups are over, and the extra time lets an unwanted late change of content show
    // itself.
    QTest::qWait(50);
    QCOMPARE(missing.content(), AvatarWidget::Content::Placeholder);
    QCOMPARE(garbage.content(), AvatarWidget::Content::Placeholder);
}

void TestAvatarWidget::emptyAddressShowsThePlaceholderAtOnce()
{
    const QString address = url(u"/shown.png"_s);
    fileFor(address, Qt::green);
    AvatarWidget view(config(u"Kai"_s, address));
    QCOMPARE(view.content(), AvatarWidget::Content::File);

    // No event runs between this call and the checks, so the change to the placeholder must be
    // immediate and must also clear file().
    view.setConfig(config(u"Kai"_s));
    QCOMPARE(view.content(), AvatarWidget::Content::Placeholder);
    QVERIFY(!view.file());
    QCOMPARE(centreOf(view) == QColor(Qt::green), false);
}

void TestAvatarWidget::lateAnswerForAnEarlierAddressIsDropped()
{
    const QString slow = serve(u"/slow.png"_s, Qt::red);
    (*m_server)->override("GET", u"/slow.png"_s, ServerReply::hang(), 1);
    const QString fast = serve(u"/fast.png"_s, Qt::blue);

    AvatarWidget view(config(u"Ann"_s, slow));
    // The first download must be under way before the address changes, or there would be no late
    // answer to drop.
    QVERIFY(m_server->waitForHanging(1));
    view.setConfig(config(u"Ann"_s, fast));
    QVERIFY(settle(view, AvatarWidget::Content::Network));

    (*m_server)->releaseHanging();
    // The slow picture reaching the cache proves that its answer did arrive. Without this wait the
    // test could pass before there was anything to ignore.
    QVERIFY(TestServer::waitUntil(
        [&] { return AvatarCacheManager::instance().getFileFromCache(slow).has_value(); }, 5s));
    QTest::qWait(50);
    QCOMPARE(view.config().avatar, fast);
    QCOMPARE(centreOf(view), QColor(Qt::blue));
}

void TestAvatarWidget::colourRegisteredLaterShowsAtTheNextRebuild()
{
    AvatarWidget view(config(u"Zed"_s, QString(), u"late-colour-id"_s));
    const auto before = view.gradient();
    AvatarIdentity::registerIdentity(u"late-colour-id"_s, std::nullopt, u"bg:5"_s);
    QCOMPARE(view.gradient(), before); // nothing forces a rebuild

    // Painting is the rebuild that picks up the registered colour.
    view.grab();
    QCOMPARE(view.gradient(), AvatarPalette::backgroundGradient(u"late-colour-id"_s, u"bg:5"_s));
    QVERIFY(view.gradient() != before);

    // A uuid registered to that id takes the id's colours.
    AvatarIdentity::registerIdentity(u"late-colour-id"_s, u"late-colour-uuid"_s);
    // This view knows only the uuid. The colour was registered under the id, so equal gradients
    // show that the uuid leads to it.
    AvatarWidget byUuid(config(u"Zed"_s, QString(), u"late-colour-uuid"_s));
    QCOMPARE(byUuid.gradient(), view.gradient());
}

void TestAvatarWidget::prefetchUrlsStartsOneDownloadPerAddress()
{
    const QString a = serve(u"/pa.png"_s, Qt::red);
    const QString b = serve(u"/pb.png"_s, Qt::blue);
    // Empty addresses and repeats are dropped and the order of first appearance is kept, so four
    // entries become two.
    QCOMPARE(AvatarCacheManager::distinctUrls({a, QString(), a, b}), QStringList({a, b}));

    // The call gives nothing to wait on, so the cache is polled until both pictures are in it.
    AvatarCacheManager::prefetchUrls({a, QString(), a, b});
    QVERIFY(TestServer::waitUntil(
        [&] {
            return AvatarCacheManager::instance().getFileFromCache(a) &&
                   AvatarCacheManager::instance().getFileFromCache(b);
        },
        5s));
    QCOMPARE(m_server->server().requests().size(), 2);

    // A failing prefetch is swallowed.
    (*m_server)->override("GET", u"/pc.png"_s, ServerReply::raw(500, "boom"));
    QCoro::waitFor(AvatarCacheManager::prefetch(url(u"/pc.png"_s)));
    QCoro::waitFor(AvatarCacheManager::prefetch(QString()));
    // Two downloads and the failed one make three, so the empty address sent no request.
    QCOMPARE(m_server->server().requests().size(), 3);
}

void TestAvatarWidget::removeFileAndClearAll()
{
    const QString a = serve(u"/ra.png"_s, Qt::red);
    const QString b = serve(u"/rb.png"_s, Qt::blue);
    QCoro::waitFor(AvatarCacheManager::prefetch(a));
    QCoro::waitFor(AvatarCacheManager::prefetch(b));
    // Read before the removal because it carries the path on disk, which is needed afterwards to
    // check that the file itself is gone.
    const auto fileA = AvatarCacheManager::instance().getFileFromCache(a);
    QVERIFY(fileA);

    QVERIFY(QCoro::waitFor(AvatarCacheManager::removeFile(a)));
    QVERIFY(!AvatarCacheManager::instance().getFileFromCache(a));
    QVERIFY(!QFile::exists(fileA->path));
    QVERIFY(AvatarCacheManager::instance().getFileFromCache(b));

    QVERIFY(QCoro::waitFor(AvatarCacheManager::clearAll()));
    QVERIFY(!AvatarCacheManager::instance().getFileFromCache(b));
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after it.
NIMBREL_TEST_MAIN(TestAvatarWidget)
#include "tst_avatar_widget.moc"
