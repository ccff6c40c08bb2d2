/*
 * Re-encodes one picture file into another format, size and quality. compressFile hands the paths
 * and options by value to a worker of m_pool and awaits the result, while compressNow does the
 * work there: decode, rotate, scale down, flatten, encode. A failure at any step comes back as an
 * error text with an empty path, a success as the target path with an empty error.
 */
#include "linux_image_compression.h"

#include <core/utils/owned_future.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace nimbrel::host {
namespace {

// Large pictures take a lot of memory while they are decoded: two at a time at most.
constexpr int kLinuxImageCompressionMaxWorkers = 2;

// The scale that brings the picture down until its smaller ratio to the minimum size is 1; never up.
QSize scaledSize(const QSize &size, int minWidth, int minHeight)
{
    if (minWidth <= 0 || minHeight <= 0 || size.isEmpty()) {
        return size;
    }
    // The smaller ratio decides, so both sides stay at or above their minimum: 4000x3000 with a
    // minimum of 1920x1080 gives ratios 2.08 and 2.78, and dividing by 2.08 makes 1920x1440.
    const double ratio = std::min(double(size.width()) / minWidth, double(size.height()) / minHeight);
    if (ratio <= 1.0) {
        return size;
    }
    return QSize(std::max(1, int(std::lround(size.width() / ratio))),
                 std::max(1, int(std::lround(size.height() / ratio))));
}

bool formatHasAlpha(const QByteArray &format)
{
    return format != "jpeg" && format != "jpg";
}

} // namespace

LinuxImageCompression::LinuxImageCompression()
    : ImageCompressionService(Component::ImageCompression)
    , m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(kLinuxImageCompressionMaxWorkers);
}

LinuxImageCompression::~LinuxImageCompression()
{
    // Blocks until the running and queued jobs have ended.
    m_pool->waitForDone();
}

QCoro::Task<ImageCompressResult> LinuxImageCompression::compressFile(QString source, QString target,
                                                                     ImageCompressOptions options)
{
    auto work = [source, target, options] { return compressNow(source, target, options); };
    QFuture<ImageCompressResult> future = QtConcurrent::run(m_pool, std::move(work));
    auto waiting = ownedFuture(future, this);
    const std::optional<ImageCompressResult> result = co_await waiting;
    // An empty result means that the wait ended without the job's answer, so it is turned into an
    // error.
    co_return result.value_or(ImageCompressResult{.error = QStringLiteral("the compressor was closed")});
}

QImage LinuxImageCompression::flattened(const QImage &image)
{
    if (!image.hasAlphaChannel()) {
        return image;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is over before flat is
    // returned.
    QPainter(&flat).drawImage(0, 0, image);
    return flat;
}

ImageCompressResult LinuxImageCompression::compressNow(const QString &source, const QString &target,
                                                       const ImageCompressOptions &options)
{
    QImageReader reader(source);
    reader.setAutoTransform(options.autoCorrectOrientation);
    if (!reader.canRead()) {
        return {{}, QStringLiteral("cannot read %1: %2").arg(source, reader.errorString())};
    }
    // Shrinks while decoding, which saves memory: 4000x3000 with a sample size of 2 is read as
    // 2000x1500. When the reader cannot tell the size beforehand, the picture is decoded in full.
    if (options.sampleSize > 1 && reader.size().isValid()) {
        reader.setScaledSize(reader.size() / options.sampleSize);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {{}, QStringLiteral("cannot decode %1: %2").arg(source, reader.errorString())};
    }
    // Rotation precedes scaling, so the minimum width and height apply to the turned picture. An
    // angle that is no multiple of 90 leaves transparent corners, which flattened() later paints
    // white for JPEG.
    if (options.rotate % 360 != 0) {
        image = image.transformed(QTransform().rotate(options.rotate));
    }
    const QSize size = scaledSize(image.size(), options.minWidth, options.minHeight);
    if (size != image.size()) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!formatHasAlpha(options.format)) {
        image = flattened(image);
    }

    // QSaveFile replaces the target only in commit(), so a failed encoding leaves an earlier file
    // there untouched.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return {{}, QStringLiteral("cannot write %1: %2").arg(target, file.errorString())};
    }
    QImageWriter writer(&file, options.format);
    writer.setQuality(options.quality);
    // Qt writes no metadata of the source: keepExif is honoured only in its "not kept" form.
    if (!writer.write(image)) {
        file.cancelWriting();
        return {{}, QStringLiteral("cannot encode %1: %2").arg(target, writer.errorString())};
    }
    if (!file.commit()) {
        return {{}, QStringLiteral("cannot write %1: %2").arg(target, file.errorString())};
    }
    return {target, {}};
}

} // namespace nimbrel::host
