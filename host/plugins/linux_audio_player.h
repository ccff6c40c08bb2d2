#pragma once

#include <core/platform/audio_player.h>

namespace nimbrel::host {

// Audio through Qt Multimedia: a QMediaPlayer playing into a QAudioOutput on the default device.
class LinuxAudioPlayer final : public AudioPlayerService {
    Q_OBJECT
public:
    LinuxAudioPlayer()
        : AudioPlayerService(Component::AudioPlayer)
    {
    }

    std::unique_ptr<AudioController> createPlayer() override;
};

} // namespace nimbrel::host
