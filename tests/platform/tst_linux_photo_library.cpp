/*
 * Builds picture and video folders in a temporary home and checks what the photo library lists, in
 * which order, and what it reads from the files. Video lengths come from MP4 bytes put together
 * here, so both header versions and broken files can be tried without real films. Most tests wait
 * for one task at a time with waitFor(). The last one starts many with spawn(), destroys the
 * library while they are open and checks that each coroutine has ended once and released what it
 * held.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/utils/async.h>
#include <linux_photo_library.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::host::LinuxPhotoLibrary;

// Lets QVariant carry the enum, which the data table of albumsByKind() needs for its column.
Q_DECLARE_METATYPE(nimbrel::PhotoRequestType)

namespace {

// A file of MP4 boxes: "ftyp", then "moov" holding "mvhd" (version 0 or 1) with a time scale and
// a duration.
QByteArray mp4(quint32 scale, quint64 duration, bool version1)
{
    QByteArray mvhd;
    QDataStream m(&mvhd, QIODevice::WriteOnly);
    m.setByteOrder(QDataStream::BigEndian);
    // One version byte and three flag bytes open the box; the version decides how wide the
    // following fields are.
    m << quint8(version1 ? 1 : 0) << quint8(0) << quint8(0) << quint8(0);
    if (version1) {
        // Version 1 has 64-bit times and a 64-bit duration, but the time scale stays at 32 bits,
        // so a reader finds it at a different offset than in version 0.
        m << quint64(0) << quint64(0) << scale << duration;
    } else {
        m << quint32(0) << quint32(0) << scale << quint32(duration);
    }
    // Zeros stand in for the fields after the duration. In version 0 the body is then 4 + 16 + 80
    // = 100 bytes. writeRawData() is used because streaming a QByteArray would put its length in
    // front.
    m.writeRawData(QByteArray(80, '\0').constData(), 80);
    auto box = [](const char *kind, const QByteArray &body) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::BigEndian);
        // A box's size includes its own 8 bytes of size and kind: a body of 100 bytes is written
        // as 108.
        s << quint32(body.size() + 8);
        s.writeRawData(kind, 4);
        s.writeRawData(body.constData(), int(body.size()));
        return out;
    };
    // The explicit length of 12 is needed because the zero bytes would otherwise end the string
    // early.
    return box("ftyp", QByteArray("isom\0\0\0\0isom", 12)) + box("moov", box("mvhd", mvhd));
}

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failure here marks the test as failed but returns only from this helper, and the caller
    // goes on. QVERIFY also requires the helper to return void.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void picture(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The format follows from the suffix of the path, so one helper makes both JPEG and PNG files.
    QVERIFY(image.save(path));
}

} // namespace

// The Pictures and Videos folders as the composer's library: albums by kind, their counts and
// order, video lengths read from the files, and the items' files and bytes.
class TestLinuxPhotoLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void albumsByKind_data();
    void albumsByKind();
    void videoDuration_data();
    void videoDuration();
    void rangesFilesAndBytes();
    void requestsEndWithTheLibrary_data();
    void requestsEndWithTheLibrary();
};

void TestLinuxPhotoLibrary::albumsByKind_data()
{
    QTest::addColumn<PhotoRequestType>("type");
    QTest::addColumn<QStringList>("albums"); // "name:count", the album of every item first
    // Two pictures lie directly in Pictures and one in Trips, which makes 3 in the unnamed album.
    // notes.txt is not counted.
    QTest::newRow("pictures") << PhotoRequestType::Image
                              << QStringList{u":3"_s, u"Pictures:2"_s, u"Trips:1"_s};
    QTest::newRow("videos") << PhotoRequestType::Video << QStringList{u":1"_s, u"Videos:1"_s};
    // The three pictures and the one video together make 4.
    QTest::newRow("both") << PhotoRequestType::Common
                          << QStringList{u":4"_s, u"Pictures:2"_s, u"Trips:1"_s, u"Videos:1"_s};
}

void TestLinuxPhotoLibrary::albumsByKind()
{
    QFETCH(PhotoRequestType, type);
    QFETCH(QStringList, albums);
    QTemporaryDir home;
    const QString pictures = home.filePath(u"Pictures"_s);
    const QString videos = home.filePath(u"Videos"_s);
    picture(pictures + u"/a.jpg"_s);
    picture(pictures + u"/b.png"_s);
    picture(pictures + u"/Trips/c.jpg"_s);
    write(pictures + u"/notes.txt"_s, "not a picture");
    // 600 units a second for 600 × 65 units: a clip of 65 seconds.
    write(videos + u"/clip.mp4"_s, mp4(600, 600 * 65, false));
    LinuxPhotoLibrary library(pictures, videos, home.filePath(u"tmp"_s));
    const QList<PhotoAlbum> found = QCoro::waitFor(library.albums(type));
    QStringList shown;
    for (const PhotoAlbum &a : found) {
        shown << u"%1:%2"_s.arg(a.name).arg(a.count);
    }
    QCOMPARE(shown, albums);
    QVERIFY(found.first().isAll);
}

void TestLinuxPhotoLibrary::videoDuration_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("seconds");
    // 65'400 units at 1000 a second are 65.4 seconds, expected as 65 whole seconds.
    QTest::newRow("version 0") << mp4(1000, 65'400, false) << 65;
    // 3725 seconds at 90'000 units each, with the duration in the wide field.
    QTest::newRow("version 1") << mp4(90'000, 90'000ull * 3725, true) << 3725;
    // A scale of 0 cannot be divided by, so the length counts as unknown and is given as 0.
    QTest::newRow("no time scale") << mp4(0, 100, false) << 0;
    QTest::newRow("not an MP4") << QByteArray("RIFF....AVI LIST") << 0;
    // The size field claims 0x1000 = 4096 bytes while the file has only 8; the reader has to give
    // up instead of trusting it.
    QTest::newRow("a box longer than the file") << QByteArray("\x00\x00\x10\x00moov", 8) << 0;
}

void TestLinuxPhotoLibrary::videoDuration()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, seconds);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"v.mp4"_s);
    write(path, bytes);
    QCOMPARE(LinuxPhotoLibrary::videoDurationNow(path), seconds);
}

void TestLinuxPhotoLibrary::rangesFilesAndBytes()
{
    QTemporaryDir home;
    const QString pictures = home.filePath(u"Pictures"_s);
    for (int i = 0; i < 5; ++i) {
        picture(pictures + u"/p%1.jpg"_s.arg(i));
        QFile f(pictures + u"/p%1.jpg"_s.arg(i));
        // The file must be open for its time to be set, and ReadWrite keeps the picture where
        // WriteOnly would empty it.
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Sets each file 100 seconds further back than the one before: p0 is the newest and p4,
        // 400 seconds older, the last. The order thus does not depend on how fast the files were
        // written.
        f.setFileTime(QDateTime::currentDateTime().addSecs(-100 * i), QFileDevice::FileModificationTime);
    }
    LinuxPhotoLibrary library(pictures, {}, home.filePath(u"tmp"_s));
    const QList<PhotoAlbum> albums = QCoro::waitFor(library.albums(PhotoRequestType::Image));
    // The album of every item, then the Pictures folder itself.
    QCOMPARE(albums.size(), 2);
    // The end is exclusive: from 1 to 3 gives p1 and p2.
    const QList<PhotoAsset> range = QCoro::waitFor(library.assets(albums.first(), 1, 3));
    QCOMPARE(range.size(), 2);
    QVERIFY(range[0].path.endsWith(u"p1.jpg"_s)); // newest first
    // An end beyond the list is cut off: of the five items only the one at index 4 is left.
    QCOMPARE(QCoro::waitFor(library.assets(albums.first(), 4, 2000)).size(), 1);
    QCOMPARE(QCoro::waitFor(library.file(range[0])), std::optional<QString>(range[0].path));
    const QByteArray thumb = QCoro::waitFor(library.thumbnailData(range[0], QSize(20, 20), 85));
    // Exactly the size asked for. Fitting 40 × 30 inside the square would have given 20 × 15.
    QCOMPARE(QImage::fromData(thumb).size(), QSize(20, 20));
    QFile original(range[0].path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The bytes come as they are on disk, not encoded again.
    QCOMPARE(QCoro::waitFor(library.sourceBytes(range[0])), original.readAll());
    QVERIFY(QFile::remove(range[0].path));
    // The asset still carries its old path, so file() has to look again at the disk when asked.
    QCOMPARE(QCoro::waitFor(library.file(range[0])), std::nullopt);
}

// A library closed with requests in flight, some on its workers and the rest waiting for one:
// every request ends with it, at once (no event loop need follow), those whose work was done with
// what it made and the others with nothing, and their frames (the token they hold) are freed.
void TestLinuxPhotoLibrary::requestsEndWithTheLibrary_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("thumbnails") << u"thumbnail"_s;
    QTest::newRow("thumbnail bytes") << u"thumbnailData"_s;
    QTest::newRow("album items, the albums not listed yet") << u"assets"_s;
}

void TestLinuxPhotoLibrary::requestsEndWithTheLibrary()
{
    QFETCH(QString, request);
    constexpr int kRequests = 12;
    QTemporaryDir home;
    const QString pictures = home.filePath(u"Pictures"_s);
    // Pictures large enough, and a folder long enough to list, that two workers are still busy with
    // the first requests when the library closes.
    QList<PhotoAsset> items;
    QImage large(1600, 1200, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    for (int i = 0; i < kRequests; ++i) {
        const QString path = pictures + u"/p%1.png"_s.arg(i);
        QDir().mkpath(pictures);
        QVERIFY(large.save(path));
        // Made by hand rather than listed, so the thumbnail requests can start without the albums
        // having been read.
        items.append({.id = path, .path = path});
    }
    for (int i = 0; i < 500; ++i) {
        write(pictures + u"/more/m%1.jpg"_s.arg(i), "x");
    }
    auto library = std::make_unique<LinuxPhotoLibrary>(pictures, QString(), home.filePath(u"tmp"_s));
    const PhotoAlbum all{.id = u"all"_s, .isAll = true, .type = PhotoRequestType::Image};

    auto token = std::make_shared<int>(0);
    // Watches the token without keeping it alive: it expires once the last coroutine frame holding
    // a copy is gone.
    const std::weak_ptr<int> held = token;
    QStringList ended; // "made" or "nothing" for each request
    // The lambda captures nothing. What the coroutine needs comes in as parameters, which are
    // copied into its frame and stay valid after the call returns. The two raw pointers are only
    // borrowed.
    auto ask = [](LinuxPhotoLibrary *lib, QString kind, PhotoAsset item, PhotoAlbum album,
                  std::shared_ptr<int> kept, QStringList *out) -> QCoro::Task<> {
        bool made = false;
        if (kind == u"thumbnail"_s) {
            QCoro::Task<QImage> making = lib->thumbnail(item, QSize(16, 16));
            const QImage image = co_await making;
            made = image.size() == QSize(16, 16);
        } else if (kind == u"thumbnailData"_s) {
            QCoro::Task<QByteArray> making = lib->thumbnailData(item, QSize(16, 16), 80);
            const QByteArray bytes = co_await making;
            made = QImage::fromData(bytes).size() == QSize(16, 16);
        } else {
            QCoro::Task<QList<PhotoAsset>> reading = lib->assets(album, 0, 1);
            const QList<PhotoAsset> found = co_await reading;
            made = found.size() == 1;
        }
        // By now the library may be in the middle of its destruction, so nothing after the
        // co_await uses lib.
        out->append(made ? u"made"_s : u"nothing"_s);
        Q_UNUSED(kept);
    };
    for (const PhotoAsset &item : items) {
        spawn(u"Test", ask(library.get(), request, item, all, token, &ended));
    }
    // Gives up the test's own reference, which leaves only those in the frames.
    token.reset();

    library.reset();
    // Counts both outcomes together, because how many requests get done before the library closes
    // depends on timing.
    QCOMPARE(ended.size(), kRequests);
    QVERIFY(held.expired());
    // Nothing is handed over a second time.
    nimbrel::test::drainEvents();
    QCOMPARE(ended.size(), kRequests);
}

NIMBREL_TEST_MAIN(TestLinuxPhotoLibrary)
#include "tst_linux_photo_library.moc"
