/*
 * Loads feed pictures through the image file cache, decodes them on a worker thread and keeps the
 * results in a size-limited memory cache keyed by address. loadMomentPicture does the whole path,
 * cachedMomentPicture just looks in memory, and warmMomentPictures starts loads whose results are
 * picked up later from that memory. A second table lists the warm-ups under way, so repeated calls
 * do not start the same one twice.
 */
#include "features/moments/utils/moment_pictures.h"

#include "core/services/chat_image_cache_manager.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"

#include <QCache>
#include <QCoroFuture>
#include <QHash>
#include <QImageReader>
#include <QtConcurrent>

#include <algorithm>

namespace nimbrel {
namespace {

constexpr auto kUtilsMomentPicturesArea = u"Moment";
// The limit counts KiB, matching costOf, so decoded pictures may take 48 MiB together.
constexpr qsizetype kMemoryKiB = 48 * 1024;

QCache<QString, QImage> &memory()
{
    static QCache<QString, QImage> pictures(kMemoryKiB);
    return pictures;
}

QHash<QString, int> &inFlight()
{
    static QHash<QString, int> urls;
    return urls;
}

qsizetype costOf(const QImage &image)
{
    // The minimum of 1 keeps an image under 1 KiB from costing nothing and escaping the limit.
    return std::max<qsizetype>(1, image.sizeInBytes() / 1024);
}

} // namespace

const QImage *cachedMomentPicture(const QString &url)
{
    // The cache owns the image, so the pointer holds only until an insert evicts it or the cache
    // is cleared; use it at once or copy the image.
    return memory().object(url);
}

QCoro::Task<QImage> loadMomentPicture(QString url)
{
    if (const QImage *known = memory().object(url)) {
        co_return *known;
    }
    if (url.isEmpty()) {
        co_return QImage();
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return QImage());
    ImageCacheManager &files = providerContainer().read(chatImageCacheProvider);
    QCoro::Task<std::optional<CachedFile>> fetching = files.getImageFile(url, kMomentPictureWidth, 0);
    const std::optional<CachedFile> file = co_await fetching;
    if (!file) {
        co_return QImage();
    }
    const QString path = file->path;
    // The path is captured by value because the lambda runs on another thread.
    QFuture<QImage> decoding = QtConcurrent::run([path] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > kMomentPictureWidth) {
            // Set before read(), this lets the reader deliver the smaller image directly: 1440 by
            // 1080 becomes 720 by 540. Narrower pictures are not enlarged.
            reader.setScaledSize(size.scaled(kMomentPictureWidth,
                                             kMomentPictureWidth * size.height() / size.width(),
                                             Qt::KeepAspectRatio));
        }
        return reader.read();
    });
    const QImage image = co_await decoding;
    if (!image.isNull()) {
        // The cache takes ownership of the new QImage and may drop it at once if it costs too
        // much; the local copy is still returned.
        memory().insert(url, new QImage(image), costOf(image));
    }
    co_return image;
}

void warmMomentPictures(const QStringList &urls)
{
    for (const QString &url : urls) {
        if (url.isEmpty() || memory().contains(url) || inFlight().contains(url)) {
            continue;
        }
        inFlight().insert(url, 1);
        // The address is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with the temporary lambda at its first suspension.
        spawn(kUtilsMomentPicturesArea, [](QString address) -> QCoro::Task<> {
            QCoro::Task<QImage> loading = loadMomentPicture(address);
            co_await loading;
            // The entry goes whether or not a picture came back, so a later warm-up can retry a
            // failed address.
            inFlight().remove(address);
        }(url));
    }
}

void clearMomentPictures()
{
    memory().clear();
}

} // namespace nimbrel
