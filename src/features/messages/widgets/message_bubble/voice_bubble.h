#pragma once

// The bubble of a voice note: a round play/pause button, a 20-bar waveform that fills with the
// progress and ripples while playing, the length (the position while playing), the time and the
// delivery mark. One note plays at a time in the whole application: a note that starts stops the
// one playing before it. It is a child of MessageBubble, which paints the card under it and hands it
// the tap:
//
//   m_voice = new VoiceBubbleView(this);
//   m_voice->setInputs({.message = item, .palette = palette});
//   const QSizeF size = m_voice->layoutFor(maxColumnWidth);
//   m_voice->tap();                  // plays, or pauses while playing
//
// A view that goes (its row scrolled away) stops its note.

#include "core/services/temp_files.h"
#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/bubble_palette.h"

#include <QCoroTask>

#include <QLineF>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace nimbrel {

class AnimationController;
class AudioController;

// One bar of the waveform: its centre line (3 px thick, round caps) and whether it is played.
struct VoiceWaveBar {
    QLineF line;
    bool played = false;
};

// The 20 bars for a canvas of `size`: heights from a generator seeded with 42 at every call, bars
// below progress × 20 played, played bars rippling by `phase` (0 to 1) while playing.
QList<VoiceWaveBar> voiceWaveBars(QSizeF size, double progress, bool playing, double phase);
// Minutes (not padded), ":" and seconds (two digits) of a length in milliseconds.
QString voiceLengthText(qint64 ms);

class VoiceBubbleView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 160;
    static constexpr auto kRipplePeriod = std::chrono::milliseconds{600};

    struct Inputs {
        MessageItem message;
        BubblePalette palette;
    };

    explicit VoiceBubbleView(QWidget *parent = nullptr);
    // Stops the note when it is the one playing.
    ~VoiceBubbleView() override;

    void setInputs(Inputs inputs);
    const QString &messageId() const { return m_in.message->id; }
    QSizeF layoutFor(double maxWidth);

    bool isPlaying() const { return m_playing; }
    qint64 position() const { return m_position; }
    qint64 totalLength() const { return m_total; }
    double progress() const;
    QString lengthText() const;
    double ripplePhase() const;
    QColor accentColor() const;
    QColor buttonColor() const;
    QRectF buttonRect() const;
    QRectF waveRect() const;

    void tap();
    QCoro::Task<> togglePlay();

    // The address the note is fetched or streamed from, and the id of the note playing now (tests).
    QString voiceUrl() const;
    static QString activeMessageId();

Q_SIGNALS:
    void playFailed(const QString &error);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void ensurePlayer();
    void onPlayingChanged(bool playing);
    void onCompleted();
    void onFailed(const QString &error);
    void setPlaying(bool playing);

    Inputs m_in;
    std::unique_ptr<AudioController> m_player;
    AnimationController *m_wave;
    AnimationController *m_button; // 1: the playing colour
    bool m_playing = false;
    FileInUse m_playingInUse; // the local copy that plays stays through a cache clear
    bool m_fetching = false;  // a tap while the note is being fetched does nothing more
    qint64 m_total = 0;
    qint64 m_position = 0;
    QSizeF m_size;
};

} // namespace nimbrel
