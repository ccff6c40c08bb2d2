/*
 * Gets the picture's file from the chat image cache, then reads it on a thread pool thread while
 * the coroutine waits; a missing file and a failed decode both end in a null image.
 */
#include "features/announcement/utils/announcement_picture.h"

#include "core/services/chat_image_cache_manager.h"
#include "core/state/provider_container.h"
#include "core/utils/check.h"

#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent>

namespace nimbrel {

QCoro::Task<QImage> loadAnnouncementPicture(QString url, int maxWidth)
{
    NIMBREL_CHECK(hasProviderContainer(), co_return QImage());
    ImageCacheManager &cache = providerContainer().read(chatImageCacheProvider);
    QCoro::Task<std::optional<CachedFile>> fetching = cache.getImageFile(url, maxWidth, 0);
    const std::optional<CachedFile> file = co_await fetching;
    if (!file) {
        co_return QImage();
    }
    const QString path = file->path;
    // The path and width are captured by value, so the worker shares nothing with the coroutine.
    QFuture<QImage> decoding = QtConcurrent::run([path, maxWidth] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > maxWidth) {
            // Set before read(), so the image comes out already reduced: 1200 x 800 with maxWidth
            // 600 gives 600 x 400.
            reader.setScaledSize(
                size.scaled(maxWidth, maxWidth * size.height() / size.width(), Qt::KeepAspectRatio));
        }
        return reader.read();
    });
    co_return co_await decoding;
}

} // namespace nimbrel
