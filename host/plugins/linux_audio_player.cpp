/*
 * Plays one source at a time per controller through Qt Multimedia and turns the player's signals
 * into playingChanged, completed and failed. Changes of state pass through report(), which
 * compares them with m_playing, so the player's own signal and the direct call in pause() or
 * stop() together announce a change once.
 */
#include "linux_audio_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace nimbrel::host {
namespace {

class MultimediaAudioController final : public AudioController {
public:
    MultimediaAudioController()
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState) {
            report(m_player.playbackState() == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::positionChanged, this, &AudioController::positionChanged);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) {
                // Comes before completed(), so a listener to that signal already finds isPlaying()
                // false.
                report(false);
                Q_EMIT completed();
            } else if (status == QMediaPlayer::InvalidMedia) {
                fail(m_player.errorString());
            }
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) { fail(text); });
    }

    ~MultimediaAudioController() override
    {
        // Without this, stopping would send a state change through the lambda above and emit
        // playingChanged from an object being destroyed.
        m_player.disconnect(this);
        m_player.stop();
    }

    void play(const QUrl &source) override
    {
        m_player.stop();
        // The same source set again would be ignored: clear it, so the note starts afresh.
        m_player.setSource(QUrl());
        m_player.setSource(source);
        m_player.play();
    }

    void pause() override
    {
        m_player.pause();
        report(false);
    }

    void stop() override
    {
        m_player.stop();
        report(false);
    }

    bool isPlaying() const override { return m_playing; }
    qint64 position() const override { return m_player.position(); }
    void setLooping(bool looping) override { m_player.setLoops(looping ? QMediaPlayer::Infinite : 1); }

private:
    void report(bool playing)
    {
        if (playing != m_playing) {
            m_playing = playing;
            Q_EMIT playingChanged(playing);
        }
    }

    // Stops and reports false before failed() goes out, so its listeners see a controller at rest.
    // An empty text is replaced by a general message.
    void fail(const QString &text)
    {
        m_player.stop();
        report(false);
        Q_EMIT failed(text.isEmpty() ? QStringLiteral("the audio cannot be played") : text);
    }

    // The output outlives the player that plays into it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
    // The state last announced through playingChanged, not a live query of the player.
    bool m_playing = false;
};

} // namespace

std::unique_ptr<AudioController> LinuxAudioPlayer::createPlayer()
{
    return std::make_unique<MultimediaAudioController>();
}

} // namespace nimbrel::host
