/*
 * Plays a local video silently until a frame arrives, then scales that frame and writes it as a
 * JPEG. thumbnail() first rules out a missing file and a system without decoders, then awaits
 * readFrame() and passes its image to writeJpeg(). Inside readFrame(), frames, player errors,
 * media status and a timeout all report through one callback, which completes the result the
 * coroutine waits on. Each failure travels back as a text beside an empty image or path. The maker
 * in use is a process-wide pointer that falls back to the built-in one.
 */
#include "core/services/video_thumbnailer.h"

#include "core/services/temp_files.h"
#include "core/utils/pending_result.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kMaxQuality = 100;

// The first frame the player shows, or why none came. The player plays without sound until then.
struct FrameOutcome {
    QImage image;
    QString error;
};

class MultimediaVideoThumbnailer final : public VideoThumbnailer {
public:
    QCoro::Task<VideoThumbnailResult> thumbnail(VideoThumbnailRequest request) override
    {
        if (!QFileInfo(request.videoPath).isFile()) {
            co_return VideoThumbnailResult{{}, u"no video file at "_s + request.videoPath};
        }
        // Without decoders the media backend cannot even build a player (some backends fail
        // hard when asked to): ask it what it decodes first.
        if (QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty()) {
            co_return VideoThumbnailResult{{}, u"no video decoders are installed"_s};
        }
        auto firstFrame = readFrame(request.videoPath, request.time);
        const FrameOutcome frame = co_await firstFrame;
        // A null image comes with a reason, since each reporter below sends either a usable image
        // or a non-empty error.
        if (frame.image.isNull()) {
            co_return VideoThumbnailResult{{}, frame.error};
        }
        co_return writeJpeg(frame.image, request);
    }

private:
    // Static, with its arguments copied, so the coroutine does not depend on the thumbnailer
    // object while it waits.
    static QCoro::Task<FrameOutcome> readFrame(QString videoPath, Millis time)
    {
        // The player lives until the outcome is known; every signal only records it, and the
        // waiting side continues after the player's own signal has returned.
        auto player = std::make_unique<QMediaPlayer>();
        auto sink = std::make_unique<QVideoSink>();
        PendingResult<FrameOutcome> outcome;
        const QPointer<QMediaPlayer> context(player.get());
        const auto finish = [context, outcome](FrameOutcome result) {
            if (!context) {
                return;
            }
            // Queued rather than called directly: completing the outcome can resume the coroutine,
            // which then destroys the player, and that must not happen while the player is still
            // emitting a signal. With the player as context, a call still queued when it dies is
            // dropped.
            QMetaObject::invokeMethod(
                context, [outcome, result]() mutable { outcome.complete(std::move(result)); },
                Qt::QueuedConnection);
        };
        QObject::connect(sink.get(), &QVideoSink::videoFrameChanged, player.get(),
                         [finish](const QVideoFrame &frame) {
                             // Empty frames, and below those that do not convert to an image, are
                             // skipped rather than reported as failures; a later frame or another
                             // signal decides.
                             if (!frame.isValid()) {
                                 return;
                             }
                             QImage image = frame.toImage();
                             if (!image.isNull()) {
                                 finish({std::move(image), {}});
                             }
                         });
        QObject::connect(player.get(), &QMediaPlayer::errorOccurred, player.get(),
                         [finish](QMediaPlayer::Error, const QString &error) {
                             // Some errors may carry no text, and an empty reason would leave the
                             // caller with nothing to log.
                             finish({{}, error.isEmpty() ? u"the video cannot be played"_s : error});
                         });
        QObject::connect(player.get(), &QMediaPlayer::mediaStatusChanged, player.get(),
                         [finish](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::InvalidMedia) {
                                 finish({{}, u"the file is not a playable video"_s});
                             } else if (status == QMediaPlayer::EndOfMedia) {
                                 finish({{}, u"the video has no picture"_s});
                             }
                         });
        // Covers a backend that sends neither a frame nor an error; without it the wait below
        // might never end.
        Timer::singleShot(kFrameTimeout, player.get(), [finish] {
            finish({{}, u"no frame came within the time allowed"_s});
        });
        // The signals are connected and the sink attached before the source is set, so an early
        // error or frame is not missed.
        player->setVideoOutput(sink.get());
        player->setSource(QUrl::fromLocalFile(videoPath));
        if (time.count() > 0) {
            player->setPosition(time.count());
        }
        player->play();
        FrameOutcome result = co_await outcome;
        player->stop();
        co_return result;
    }

    static VideoThumbnailResult writeJpeg(QImage image, const VideoThumbnailRequest &request)
    {
        // With maxWidth 320, a 1920x1080 frame becomes 320x180. A narrower frame is not enlarged,
        // and a maxWidth of 0 or less keeps the size.
        if (request.maxWidth > 0 && image.width() > request.maxWidth) {
            image = image.scaledToWidth(request.maxWidth, Qt::SmoothTransformation);
        }
        // This creates the file empty and readable by its owner only; the writer then fills that
        // same file, so the name stays reserved in between.
        const QString path = createUniqueFile(request.folder, u"thumb_"_s, u"jpg"_s);
        if (path.isEmpty()) {
            return {{}, u"the thumbnail folder cannot be written"_s};
        }
        QImageWriter writer(path, "jpeg");
        // Out-of-range values are clamped: 150 becomes 100 and -5 becomes 0.
        writer.setQuality(qBound(0, request.quality, kMaxQuality));
        // JPEG has no transparency, so the image is brought to an opaque format first.
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
            const QString error = writer.errorString();
            // The file already exists from the reservation above, so a failed write would
            // otherwise leave an empty or partial picture behind.
            QFile::remove(path);
            return {{}, u"the thumbnail cannot be written: "_s + error};
        }
        return {path, {}};
    }
};

// Not owned; null means the built-in maker is used.
VideoThumbnailer *g_thumbnailer = nullptr;

} // namespace

VideoThumbnailer &videoThumbnailer()
{
    if (g_thumbnailer) {
        return *g_thumbnailer;
    }
    // Built on the first call that finds no installed maker, and reused afterwards.
    static MultimediaVideoThumbnailer multimedia;
    return multimedia;
}

void setVideoThumbnailer(VideoThumbnailer *thumbnailer)
{
    g_thumbnailer = thumbnailer;
}

} // namespace nimbrel
