/*
 * Decides whether a picture is worth re-encoding and answers the path that should be sent.
 * compressImage runs through a row of early exits that each hand back the original path, lets the
 * platform's ImageCompressionService write a JPEG to a freshly made file, and compares the two
 * sizes last. Files made on the way are removed when they are not used, and report() logs most
 * outcomes.
 */
#include "core/services/image_compress_util.h"

#include "core/platform/image_compression.h"
#include "core/platform/plugin_registry.h"
#include "core/services/temp_files.h"
#include "core/utils/log.h"

#include <QFile>
#include <QFileInfo>

namespace nimbrel {
namespace {

constexpr qint64 kImageCompressUtilKiB = 1024;
constexpr qint64 kImageCompressUtilMiB = 1024 * 1024;
constexpr int kQuality = 85;
constexpr int kMinSidePx = 1920;

void report(const QString &line)
{
    log(u"ImageCompress", line);
}

} // namespace

// The unit is chosen from the raw byte count before rounding: 1536 gives "1.5 KB", while 1048575,
// one byte short of a MiB, still gives "1024.0 KB".
QString ImageCompressUtil::formatSize(qint64 bytes)
{
    if (bytes < kImageCompressUtilKiB) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < kImageCompressUtilMiB) {
        return QString::number(double(bytes) / double(kImageCompressUtilKiB), 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(double(bytes) / double(kImageCompressUtilMiB), 'f', 1) + QStringLiteral(" MB");
}

QCoro::Task<QString> ImageCompressUtil::compressImage(QString path)
{
    const QFileInfo source(path);
    // A missing path or a folder leaves here without a log line.
    if (!source.isFile()) {
        co_return path;
    }
    const qint64 oldSize = source.size();
    // The limit itself is compressed: exactly 1048576 bytes passes this test, 1048575 does not.
    if (oldSize < kThresholdBytes) {
        report(QStringLiteral("Skip: file size ") + formatSize(oldSize) + QStringLiteral(" < threshold"));
        co_return path;
    }
    report(QStringLiteral("Compressing: ") + formatSize(oldSize));

    auto *compressor = platform().find<ImageCompressionService>();
    if (!compressor) {
        report(QStringLiteral("Error: ") + notAvailableError(Component::ImageCompression));
        co_return path;
    }
    // A fresh name in the private folder: two pictures of one album never share a target.
    const QString target =
        createUniqueFile(privateTemporaryDirectory(), QStringLiteral("compressed_"), QStringLiteral("jpg"));
    if (target.isEmpty()) {
        report(QStringLiteral("Error: no temporary folder to write to"));
        co_return path;
    }

    ImageCompressOptions options;
    options.format = QByteArrayLiteral("jpeg");
    options.quality = kQuality;
    options.minWidth = kMinSidePx;
    options.minHeight = kMinSidePx;
    options.autoCorrectOrientation = true;
    options.rotate = 0;
    options.keepExif = false;
    options.sampleSize = 1;
    auto compressFileTask = compressor->compressFile(path, target, options);
    const ImageCompressResult result = co_await compressFileTask;

    if (!result.error.isEmpty()) {
        // The target was made before the service ran, so a failing exit has to remove it or it
        // would stay behind in the temporary folder.
        QFile::remove(target);
        report(QStringLiteral("Error: ") + result.error);
        co_return path;
    }
    // An empty error alone does not prove success; the answered path must also name an existing
    // file.
    if (result.path.isEmpty() || !QFileInfo(result.path).isFile()) {
        QFile::remove(target);
        report(QStringLiteral("Failed, using original"));
        co_return path;
    }

    const qint64 newSize = QFileInfo(result.path).size();
    // oldSize has passed the threshold, so the divisor is never zero. 4 MiB shrunk to 1 MiB gives
    // (1 - 0.25) * 100 = 75.0.
    const double saving = (1.0 - double(newSize) / double(oldSize)) * 100.0;
    report(QStringLiteral("Done: %1 -> %2 (-%3%)")
               .arg(formatSize(oldSize), formatSize(newSize), QString::number(saving, 'f', 1)));
    // A copy of equal size is dropped as well, since it would cost quality and gain nothing.
    if (newSize < oldSize) {
        co_return result.path;
    }
    report(QStringLiteral("Compressed larger, using original"));
    QFile::remove(result.path);
    co_return path;
}

} // namespace nimbrel
