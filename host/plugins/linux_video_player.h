#pragma once

#include <core/platform/video_player.h>

namespace nimbrel::host {

// Videos through Qt Multimedia: a QMediaPlayer with its sound on the default output, shown in a
// QVideoWidget.
class LinuxVideoPlayer final : public VideoPlayerService {
    Q_OBJECT
public:
    LinuxVideoPlayer()
        : VideoPlayerService(Component::VideoPlayer)
    {
    }

    std::unique_ptr<VideoController> open(const QUrl &source) override;
};

} // namespace nimbrel::host
