/*
 * Answers a thumbnail request with a plain one-colour JPEG written to a new file in the requested
 * folder, or with an error text and no path.
 */
#include "support/fake_video_thumbnailer.h"

#include <core/services/temp_files.h>

#include <QImage>

namespace nimbrel::test {

QCoro::Task<VideoThumbnailResult> FakeVideoThumbnailer::thumbnail(VideoThumbnailRequest request)
{
    requests.append(request);
    if (!failure.isEmpty()) {
        co_return VideoThumbnailResult{{}, failure};
    }
    const QString path = createUniqueFile(request.folder, QStringLiteral("thumb_"), QStringLiteral("jpg"));
    // A maxWidth of 320 gives a 320 by 8 picture; zero or less gives 8 by 8.
    QImage frame(request.maxWidth > 0 ? request.maxWidth : 8, 8, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    if (path.isEmpty() || !frame.save(path, "jpeg", request.quality)) {
        co_return VideoThumbnailResult{{}, QStringLiteral("the folder cannot be written")};
    }
    co_return VideoThumbnailResult{path, {}};
}

} // namespace nimbrel::test
