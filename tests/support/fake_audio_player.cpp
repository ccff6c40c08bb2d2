/*
 * Replaces playback with a playing flag, a position and call counts that the test reads or drives.
 * State is stored before its signal goes out, so a slot that asks the player sees the new values.
 */
#include "support/fake_audio_player.h"

namespace nimbrel::test {

FakeAudioController::~FakeAudioController() = default;

void FakeAudioController::play(const QUrl &source)
{
    played.append(source);
    m_position = 0;
    setPlaying(true);
}

void FakeAudioController::pause()
{
    ++pauses;
    setPlaying(false);
}

void FakeAudioController::stop()
{
    ++stops;
    m_position = 0;
    setPlaying(false);
}

void FakeAudioController::reportPosition(qint64 positionMs)
{
    m_position = positionMs;
    Q_EMIT positionChanged(positionMs);
}

void FakeAudioController::finish()
{
    // Playing ends before completed() is sent, and the position stays where it was last reported.
    setPlaying(false);
    Q_EMIT completed();
}

void FakeAudioController::fail(const QString &error)
{
    setPlaying(false);
    Q_EMIT failed(error);
}

void FakeAudioController::setPlaying(bool playing)
{
    // Playing a second source while one plays sends no second playingChanged().
    if (playing != m_playing) {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
}

std::unique_ptr<AudioController> FakeAudioPlayer::createPlayer()
{
    auto player = std::make_unique<FakeAudioController>();
    ++created;
    connect(player.get(), &QObject::destroyed, this, [this] { ++destroyed; });
    players.append(player.get());
    return player;
}

} // namespace nimbrel::test
