#pragma once

#include "core/platform/native_service.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace nimbrel {

// One audio player: plays one source at a time from its start, pauses and stops. Events say when
// playing starts or ends, where it is and when the source has played to its end:
//
//   std::unique_ptr<AudioController> player = audio->createPlayer();
//   connect(player.get(), &AudioController::playingChanged, this, &Bubble::onPlaying);
//   connect(player.get(), &AudioController::completed, this, &Bubble::onDone);
//   player->play(QUrl::fromLocalFile(path));   // or an http(s) address, streamed
class AudioController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Hands the source to the player afresh and starts it from the beginning.
    virtual void play(const QUrl &source) = 0;
    // Both take effect at once: isPlaying() is false when they return.
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 position() const = 0; // milliseconds
    // A looping player starts the source again at its end and never reports it completed (a
    // ringtone); applies from the next play().
    virtual void setLooping(bool looping) = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
    // The source played to its end (the player is no longer playing).
    void completed();
    // The source cannot be played; the player is no longer playing.
    void failed(const QString &error);
};

// Plays voice notes and ringtones through the desktop's default audio output.
class AudioPlayerService : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::AudioPlayer;
    using NativeService::NativeService;

    virtual std::unique_ptr<AudioController> createPlayer() = 0;
};

} // namespace nimbrel
