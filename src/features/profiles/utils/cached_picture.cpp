/*
 * Fetches a picture through the cache, then reads it on a worker thread while the coroutine waits.
 */
#include "features/profiles/utils/cached_picture.h"

#include "core/services/chat_image_cache_manager.h"

#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace nimbrel {

QCoro::Task<QImage> loadCachedPicture(QString url, int coverSide)
{
    auto fetching = ChatImageCacheManager::instance().getSingleFile(url);
    const auto file = co_await fetching;
    if (!file) {
        co_return QImage();
    }
    const QString path = file->path;
    auto decoding = QtConcurrent::run([path, coverSide] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Scaling while reading avoids a full-size decode. For a side of 360, 4000 x 3000 becomes
        // 480 x 360, while 200 x 100 stays as it is because boundedTo forbids enlarging.
        if (coverSide > 0 && size.isValid()) {
            reader.setScaledSize(
                size.scaled(coverSide, coverSide, Qt::KeepAspectRatioByExpanding).boundedTo(size));
        }
        return reader.read();
    });
    co_return co_await decoding;
}

} // namespace nimbrel
