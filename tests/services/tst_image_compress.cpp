/*
 * Checks two layers of picture compression. The tests of ImageCompressUtil run with a registry
 * whose compressor is a fake: they steer its output or failure, then examine the returned path,
 * the recorded calls, the log lines and the files left behind. What they hold it to is that a
 * compressed copy is used only when it is smaller, and that otherwise the caller gets the original
 * path back. The last two tests skip the registry, run the Linux compressor directly on real
 * pictures and read the results with Qt.
 */
#include "support/fake_ui_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/image_compress_util.h>
#include <core/utils/log.h>

#include <linux_image_compression.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::test::FakeImageCompression;
using nimbrel::test::ScopedManualClock;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Keeps a task that never finishes from blocking the whole run.
constexpr int kTaskTimeoutMs = 20000;

// Runs a task to its end (the fakes and the worker pool answer quickly).
template <typename T> T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto run = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable that lives as long as this function; a temporary would be gone after the
    // first suspension.
    auto runner = run();
    QDeadlineTimer deadline(kTaskTimeoutMs);
    while (!out && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // On timeout this is a default value, such as an empty path, which makes the caller's
    // comparison fail.
    return out.value_or(T{});
}

struct Fixture {
    Fixture()
    {
        // The application's folders lie in a subfolder, so the source pictures that fileOf() puts
        // in the top folder do not show up when a test lists the temporary one.
        registry.setDirectories(AppDirectories::under(dir.filePath(u"app"_s)));
        auto fake = std::make_unique<FakeImageCompression>();
        // Borrowed from the registry, which owns the fake; it must not be used once a test
        // replaces that service.
        compressor = fake.get();
        registry.replaceService(std::move(fake));
        setPlatform(&registry);
    }
    // Runs before the members are destroyed, so the platform never points at a dead registry.
    ~Fixture() { setPlatform(nullptr); }

    QString fileOf(qint64 length)
    {
        const QString path = dir.filePath(QStringLiteral("picture_%1.jpg").arg(length));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Only the length matters to these tests, so the file is stretched to size and holds no
        // real picture. The length is also in the name, which keeps files of different sizes
        // apart.
        file.resize(length);
        return path;
    }

    QTemporaryDir dir;
    PluginRegistry registry;
    FakeImageCompression *compressor = nullptr;
    QStringList logged;
    // Declared after the list it appends to, so it is destroyed first and cannot write into a list
    // that is gone.
    ScopedLogSink sink{[this](const QString &line) { logged.append(line); }};
};

// A JPEG whose orientation data says "turn 90 degrees clockwise to view".
QByteArray jpegWithOrientation6(const QImage &image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    // APP1 "Exif": a big-endian TIFF header with one IFD entry, Orientation (0x0112) = 6.
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"
                                                "0001"
                                                "011200030000000100060000"
                                                "00000000");
    // The length is given because the text contains zero bytes; without it the array would end
    // after "Exif".
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload plus
    // 2 is 34, stored as 00 22, high byte first.
    const int length = int(payload.size()) + 2;
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // A JPEG starts with a two-byte marker, and the new segment goes right behind it, ahead of
    // everything the writer produced.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace

class TestImageCompress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatsSizes_data();
    void formatsSizes();
    void compressesFromOneMebibyte_data();
    void compressesFromOneMebibyte();
    void usesOnlyAStrictlySmallerCopy_data();
    void usesOnlyAStrictlySmallerCopy();
    void missingFileAnswersItsPathQuietly();
    void failuresFallBackToTheOriginal_data();
    void failuresFallBackToTheOriginal();
    void copiesGetPrivateUniqueNames();
    void compressorTurnsUprightShrinksAndDropsMetadata();
    void compressorLeavesSmallPicturesTheirSize();
};

void TestImageCompress::formatsSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
    QTest::newRow("1536") << qint64(1536) << u"1.5 KB"_s;
    // The unit is chosen from the byte count before rounding: 1,048,575 is still below a mebibyte,
    // and 1023.999 KB rounds to 1024.0.
    QTest::newRow("1,048,575") << qint64(kMiB - 1) << u"1024.0 KB"_s;
    QTest::newRow("1,048,576") << kMiB << u"1.0 MB"_s;
    // 5.25 is exact in binary, so this is a true tie, and it rounds up.
    QTest::newRow("5.25 MiB") << qint64(5.25 * kMiB) << u"5.3 MB"_s;
}

void TestImageCompress::formatsSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ImageCompressUtil::formatSize(bytes), text);
}

void TestImageCompress::compressesFromOneMebibyte_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("compressed");
    // The limit is inclusive: exactly 1 MiB is compressed, one byte less is not.
    QTest::newRow("1,048,575 bytes") << kMiB - 1 << false;
    QTest::newRow("1,048,576 bytes") << kMiB << true;
}

void TestImageCompress::compressesFromOneMebibyte()
{
    QFETCH(qint64, length);
    QFETCH(bool, compressed);
    Fixture f;
    const QString path = f.fileOf(length);
    const QString answer = await(ImageCompressUtil::compressImage(path));
    QCOMPARE(f.compressor->calls.size(), compressed ? 1 : 0);
    QCOMPARE(answer == path, !compressed);
    if (!compressed) {
        QCOMPARE(f.logged, QStringList{u"[ImageCompress] Skip: file size 1024.0 KB < threshold"_s});
        // Without a recorded call there are no options to look at, and first() on an empty list is
        // not allowed.
        return;
    }
    const ImageCompressOptions options = f.compressor->calls.first().options;
    QCOMPARE(options.format, QByteArray("jpeg"));
    QCOMPARE(options.quality, 85);
    QCOMPARE(options.minWidth, 1920);
    QCOMPARE(options.minHeight, 1920);
    QVERIFY(options.autoCorrectOrientation);
    QCOMPARE(options.rotate, 0);
    QVERIFY(!options.keepExif);
    QCOMPARE(options.sampleSize, 1);
    QCOMPARE(f.logged.first(), u"[ImageCompress] Compressing: 1.0 MB"_s);
    // The copy is 10 bytes long, so the saving is 99.999 percent, which one decimal shows as
    // 100.0.
    QCOMPARE(f.logged.last(), u"[ImageCompress] Done: 1.0 MB -> 10 B (-100.0%)"_s);
}

void TestImageCompress::usesOnlyAStrictlySmallerCopy_data()
{
    QTest::addColumn<qint64>("outputLength");
    QTest::addColumn<bool>("used");
    // The "Done" line is logged whether or not the copy is used, so the rejected rows expect one
    // as well.
    QTest::addColumn<QString>("doneLine");
    // One byte out of 2 MiB is about 0.00005 percent, shown as 0.0. The decision therefore rests
    // on exact byte counts, not on the rounded figures.
    QTest::newRow("one byte smaller") << 2 * kMiB - 1 << true << u"Done: 2.0 MB -> 2.0 MB (-0.0%)"_s;
    QTest::newRow("same length") << 2 * kMiB << false << u"Done: 2.0 MB -> 2.0 MB (-0.0%)"_s;
    QTest::newRow("larger") << 3 * kMiB << false << u"Done: 2.0 MB -> 3.0 MB (--50.0%)"_s;
}

void TestImageCompress::usesOnlyAStrictlySmallerCopy()
{
    QFETCH(qint64, outputLength);
    QFETCH(bool, used);
    QFETCH(QString, doneLine);
    Fixture f;
    f.compressor->outputLength = outputLength;
    const QString path = f.fileOf(2 * kMiB);
    const QString answer = await(ImageCompressUtil::compressImage(path));
    const QString target = f.compressor->calls.first().target;
    QCOMPARE(answer, used ? target : path);
    // A rejected copy must be deleted, or large pictures would pile up in the temporary folder.
    QCOMPARE(QFileInfo::exists(target), used);
    QVERIFY(f.logged.contains(u"[ImageCompress] "_s + doneLine));
    QCOMPARE(f.logged.contains(u"[ImageCompress] Compressed larger, using original"_s), !used);
    QCOMPARE(QFileInfo(path).size(), 2 * kMiB); // the original is never touched
}

void TestImageCompress::missingFileAnswersItsPathQuietly()
{
    Fixture f;
    const QString missing = f.dir.filePath(u"gone.jpg"_s);
    QCOMPARE(await(ImageCompressUtil::compressImage(missing)), missing);
    QVERIFY(f.logged.isEmpty());
    QVERIFY(f.compressor->calls.isEmpty());
}

void TestImageCompress::failuresFallBackToTheOriginal_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("line");
    QTest::newRow("no file written") << 0 << u"[ImageCompress] Failed, using original"_s;
    QTest::newRow("compressor error") << 1 << u"[ImageCompress] Error: cannot decode"_s;
    // Only the start of the line is compared, because the rest is whatever text comes with the
    // missing service.
    QTest::newRow("no compressor") << 2 << u"[ImageCompress] Error: "_s;
}

void TestImageCompress::failuresFallBackToTheOriginal()
{
    QFETCH(int, failure);
    QFETCH(QString, line);
    Fixture f;
    if (failure == 0) {
        // A result with neither path nor error text is a failure of its own kind and is logged as
        // "Failed" rather than "Error".
        f.compressor->behaviour = [](const FakeImageCompression::Call &) { return ImageCompressResult{}; };
    } else if (failure == 1) {
        f.compressor->behaviour = [](const FakeImageCompression::Call &) {
            return ImageCompressResult{{}, u"cannot decode"_s};
        };
    } else {
        f.registry.replaceService(std::make_unique<UnavailableService>(Component::ImageCompression));
    }
    const QString path = f.fileOf(2 * kMiB);
    QCOMPARE(await(ImageCompressUtil::compressImage(path)), path);
    QVERIFY2(f.logged.last().startsWith(line), qPrintable(f.logged.last()));
    // Nothing is left behind in the temporary folder.
    QCOMPARE(QDir(f.registry.directories().temporary).entryList(QDir::Files), QStringList());
}

void TestImageCompress::copiesGetPrivateUniqueNames()
{
    // The clock stands still, so both copies get the same time stamp and the second must avoid the
    // first: with stamp 1000 the names are compressed_1000.jpg and compressed_1000_1.jpg.
    ScopedManualClock clock; // both in the same millisecond
    Fixture f;
    const QString a = await(ImageCompressUtil::compressImage(f.fileOf(2 * kMiB)));
    const QString b = await(ImageCompressUtil::compressImage(f.fileOf(3 * kMiB)));
    const QString stamp = QString::number(clock.nowMs());
    const QDir temporary(f.registry.directories().temporary);
    QCOMPARE(a, temporary.filePath(u"compressed_"_s + stamp + u".jpg"_s));
    QCOMPARE(b, temporary.filePath(u"compressed_"_s + stamp + u"_1.jpg"_s));
    // Checks the folder: neither the group nor other users may have read permission on it.
    QCOMPARE(QFileInfo(temporary.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestImageCompress::compressorTurnsUprightShrinksAndDropsMetadata()
{
    QTemporaryDir dir;
    QImage wide(4000, 2400, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QString source = dir.filePath(u"rotated.jpg"_s);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpegWithOrientation6(wide));
    file.close();
    // Confirms first that Qt understands the hand-made header; otherwise the upright result below
    // would prove nothing.
    QCOMPARE(QImageReader(source).transformation(), QImageIOHandler::TransformationRotate90);

    const QString target = dir.filePath(u"out.jpg"_s);
    const ImageCompressResult result =
        host::LinuxImageCompression::compressNow(source, target, ImageCompressOptions{});
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.path, target);

    // size() gives the stored dimensions without applying orientation, so a tall result means the
    // pixels themselves were turned. The scale is 1920/2400 = 0.8, and 4000 * 0.8 = 3200.
    QImageReader out(target);
    // Upright (2400 x 4000), then scaled so that its shorter side is 1920.
    QCOMPARE(out.size(), QSize(1920, 3200));
    QCOMPARE(out.format(), QByteArray("jpeg"));
    // The orientation must be gone once the pixels are upright, or viewers would turn the picture
    // a second time.
    QCOMPARE(out.transformation(), QImageIOHandler::TransformationNone);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(!written.readAll().contains(QByteArray("Exif\0\0", 6)));
}

void TestImageCompress::compressorLeavesSmallPicturesTheirSize()
{
    QTemporaryDir dir;
    // Both sides are below 1920, so the picture must keep its size and not be enlarged.
    QImage small(800, 600, QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    const QString source = dir.filePath(u"small.png"_s);
    QVERIFY(small.save(source));
    const QString target = dir.filePath(u"small.jpg"_s);
    const ImageCompressResult result =
        host::LinuxImageCompression::compressNow(source, target, ImageCompressOptions{});
    QVERIFY(result.error.isEmpty());
    const QImage out(target);
    QCOMPARE(out.size(), QSize(800, 600));
    // JPEG has no transparency, and Qt::transparent is black with zero alpha, so just dropping the
    // alpha would give a black picture.
    QCOMPARE(QColor(out.pixel(10, 10)), QColor(Qt::white)); // transparency on white, not black

    // The target still exists from the call above, yet a source that cannot be read must give an
    // error and no path, not the older file.
    const ImageCompressResult unreadable =
        host::LinuxImageCompression::compressNow(dir.filePath(u"none.png"_s), target, ImageCompressOptions{});
    QVERIFY(!unreadable.error.isEmpty());
    QVERIFY(unreadable.path.isEmpty());
}

NIMBREL_TEST_MAIN(TestImageCompress)
#include "tst_image_compress.moc"
