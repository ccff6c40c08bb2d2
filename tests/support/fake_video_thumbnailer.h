#pragma once

// A video poster maker for tests, installed for as long as it lives: it records what it was asked
// and writes a small JPEG into the requested folder, or fails with the text set in `failure`.
//
//   FakeVideoThumbnailer thumbnails;          // before the container first reads the maker
//   thumbnails.failure = u"no frame"_s;       // the next requests fail

#include <core/services/video_thumbnailer.h>

#include <QList>

namespace nimbrel::test {

class FakeVideoThumbnailer final : public VideoThumbnailer {
public:
    FakeVideoThumbnailer() { setVideoThumbnailer(this); }
    ~FakeVideoThumbnailer() override { setVideoThumbnailer(nullptr); }
    FakeVideoThumbnailer(const FakeVideoThumbnailer &) = delete;
    FakeVideoThumbnailer &operator=(const FakeVideoThumbnailer &) = delete;

    QCoro::Task<VideoThumbnailResult> thumbnail(VideoThumbnailRequest request) override;

    QString failure;
    QList<VideoThumbnailRequest> requests;
};

} // namespace nimbrel::test
