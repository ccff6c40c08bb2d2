#pragma once

// The animated sticker inside a StickerView: parses the file once through StickerCache, shows the
// middle frame while idle, and plays only while it may (animate), it has its animation, and more
// than 5 % of it is on screen; then it asks the playback pool for a turn. A granted turn plays from
// the start at 30 frames a second on the application clock; after each loop it yields the turn when
// another sticker waits (the last frame stays) and loops again otherwise.
//
// Frames are rasterised by the render workers (StickerFrameRenderer); the GUI thread only paints the
// frame it last received. While playing, frames go through the shared frame cache; the idle frame is
// kept by the player itself.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/utils/clock.h"
#include "shared/widgets/sticker_playback.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <memory>

namespace nimbrel {

class LottieAnimation;
class Timer;

class StickerPlayer : public QWidget, public PlaybackClient {
    Q_OBJECT
public:
    static constexpr Millis kFrameInterval{33}; // 30 frames a second
    static constexpr double kVisibleShare = 0.05;
    static constexpr double kIdlePosition = 0.5;
    static constexpr double kLargeSticker = 120;
    static constexpr double kLargePixelRatioCap = 1.5;
    static constexpr double kPixelRatioCap = 2.0;

    enum class State { Loading, Failed, Idle, Playing };
    Q_ENUM(State)

    // `url` is absolute.
    StickerPlayer(QString url, double size, bool animate, QWidget *parent = nullptr);
    ~StickerPlayer() override;

    State state() const;
    bool isPlaying() const { return m_playing; }
    bool isVisibleEnough() const { return m_visible; }
    // The animation position, 0 to 1.
    double position() const { return m_position; }
    // The frame on screen (-1 before the first one arrived).
    int shownFrame() const { return m_shownFrame; }
    const std::shared_ptr<LottieAnimation> &animation() const { return m_animation; }
    // Pixels a frame is drawn at for this side and device pixel ratio (capped).
    static QSize framePixels(double size, double devicePixelRatio);

    void onPlaybackGranted() override;

Q_SIGNALS:
    void stateChanged(nimbrel::StickerPlayer::State state);
    // A new frame is on screen.
    void frameShown(int frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadAnimation();
    void setAnimation(std::shared_ptr<LottieAnimation> animation);
    void setVisibleFraction(double fraction);
    bool wantsPlay() const;
    void syncPlayback();
    void startPlaying();
    void stopPlaying();
    void tick();
    void showPosition();
    void requestFrame(int frame);
    void frameRendered();
    void emitState();

    QString m_url;
    double m_size;
    bool m_animate;
    std::shared_ptr<LottieAnimation> m_animation;
    bool m_failed = false;
    bool m_playing = false;
    bool m_visible = false;
    double m_position = kIdlePosition;
    qint64 m_runStartMs = 0;
    Timer *m_tick;
    QFutureWatcher<QImage> *m_render;
    int m_renderingFrame = -1;
    QImage m_frame;
    int m_shownFrame = -1;
    int m_requestedFrame = -1;
    bool m_renderInFlight = false;
    State m_lastState = State::Loading;
};

} // namespace nimbrel
