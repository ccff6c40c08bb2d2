#pragma once

// Makes a JPEG picture of one frame of a local video file, for the poster of a video the user sends:
//
//   VideoThumbnailer &thumbnails = ref.read(videoThumbnailerProvider);
//   auto making = thumbnails.thumbnail({.videoPath = path, .folder = privateTemporaryDirectory(),
//                                       .maxWidth = 320, .quality = 75});
//   const VideoThumbnailResult made = co_await making;
//   if (made.path.isEmpty()) { log(u"Message", made.error); }
//
// The application's own maker reads the first frame with Qt Multimedia and gives up when no frame
// comes within kFrameTimeout. Tests install a fake with setVideoThumbnailer().

#include "core/state/provider.h"
#include "core/utils/clock.h"

#include <QString>

#include <QCoroTask>

#include <chrono>

namespace nimbrel {

struct VideoThumbnailRequest {
    QString videoPath;
    QString folder;   // where the JPEG is written (a new file of its own)
    int maxWidth = 0; // pixels; a wider frame is scaled down, keeping its proportions
    int quality = 75; // JPEG quality, 0..100
    Millis time{0};   // the frame's position in the video
};

struct VideoThumbnailResult {
    QString path;  // the written JPEG; empty on failure
    QString error; // why nothing was written
};

class VideoThumbnailer {
public:
    static constexpr auto kFrameTimeout = std::chrono::seconds{10};

    virtual ~VideoThumbnailer() = default;
    // Never throws; a failure answers an empty path and the reason.
    virtual QCoro::Task<VideoThumbnailResult> thumbnail(VideoThumbnailRequest request) = 0;
};

// The maker in effect: Qt Multimedia's unless a test installed another.
VideoThumbnailer &videoThumbnailer();
// Installs a maker for the process (tests); nullptr restores the application's own. The caller keeps
// ownership and resets it before the maker is destroyed.
void setVideoThumbnailer(VideoThumbnailer *thumbnailer);

inline const Provider<VideoThumbnailer>
    videoThumbnailerProvider(Borrowed<VideoThumbnailer>{&videoThumbnailer}, "videoThumbnailer");

} // namespace nimbrel
