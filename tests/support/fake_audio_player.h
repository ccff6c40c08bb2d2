#pragma once

#include <core/platform/audio_player.h>

#include <QList>
#include <QPointer>
#include <QUrl>

namespace nimbrel::test {

// A player that plays nothing: it records what it was asked and the test says where it is, when a
// source ends and when one fails.
class FakeAudioController final : public AudioController {
    Q_OBJECT
public:
    FakeAudioController() = default;
    ~FakeAudioController() override;

    void play(const QUrl &source) override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    qint64 position() const override { return m_position; }
    void setLooping(bool on) override { looping = on; }

    void reportPosition(qint64 positionMs);
    void finish();
    void fail(const QString &error);

    QList<QUrl> played; // every source handed over, in order
    int pauses = 0;
    int stops = 0;
    bool looping = false;

private:
    void setPlaying(bool playing);

    bool m_playing = false;
    qint64 m_position = 0;
};

class FakeAudioPlayer final : public AudioPlayerService {
    Q_OBJECT
public:
    FakeAudioPlayer()
        : AudioPlayerService(Component::AudioPlayer)
    {
    }

    std::unique_ptr<AudioController> createPlayer() override;

    // Every player made, in order (null once its owner has let it go).
    QList<QPointer<FakeAudioController>> players;
    int created = 0;
    int destroyed = 0;
};

} // namespace nimbrel::test
