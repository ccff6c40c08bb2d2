/*
 * Turns elapsed time into frames on screen. A finished load and a visibility change both end in
 * syncPlayback(), which asks the pool for a turn or gives it up; the grant starts the ticker. Each
 * tick derives a position from the clock, showPosition() maps it to a frame number, and
 * requestFrame() takes that frame from the cache or has it rendered for paintEvent(). One render
 * runs at a time, and m_requestedFrame remembers what to fetch next.
 */
#include "shared/widgets/sticker_player.h"

#include "core/utils/async.h"
#include "shared/widgets/lottie_animation.h"
#include "shared/widgets/sticker_cache.h"
#include "shared/widgets/sticker_view.h"
#include "shared/widgets/visibility_tracker.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace nimbrel {

StickerPlayer::StickerPlayer(QString url, double size, bool animate, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_size(size)
    , m_animate(animate)
    , m_tick(new Timer(this))
    , m_render(new QFutureWatcher<QImage>(this))
{
    setObjectName(QStringLiteral("stickerPlayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tick->setSingleShot(false);
    m_tick->setInterval(kFrameInterval);
    connect(m_tick, &Timer::timeout, this, &StickerPlayer::tick);
    // The watcher goes with the player: a frame that arrives after it is gone is dropped.
    connect(m_render, &QFutureWatcherBase::finished, this, &StickerPlayer::frameRendered);
    if (m_animate) {
        VisibilityTracker::instance().track(this, [this](double fraction) { setVisibleFraction(fraction); });
    }
    // With a cached animation, stateChanged goes out before anyone can connect, so a creator must
    // read state() for the starting value.
    if (std::shared_ptr<LottieAnimation> cached = StickerCache::peek(m_url)) {
        setAnimation(std::move(cached));
    } else {
        spawn(u"Sticker", loadAnimation());
    }
}

StickerPlayer::~StickerPlayer()
{
    VisibilityTracker::instance().untrack(this);
    StickerPlayback::pool().release(this);
}

StickerPlayer::State StickerPlayer::state() const
{
    if (m_failed) {
        return State::Failed;
    }
    if (!m_animation) {
        return State::Loading;
    }
    return m_playing ? State::Playing : State::Idle;
}

void StickerPlayer::emitState()
{
    // Callers may report freely, since only a real change is emitted. It is stored before the
    // signal, so a slot that leads back here does not emit it twice.
    const State now = state();
    if (now != m_lastState) {
        m_lastState = now;
        Q_EMIT stateChanged(now);
    }
}

QSize StickerPlayer::framePixels(double size, double devicePixelRatio)
{
    // Side 120 at ratio 3 is capped at 2.0 and gives 240 pixels; side 160 at ratio 2 is capped at
    // 1.5 and also gives 240.
    const double cap = size > kLargeSticker ? kLargePixelRatioCap : kPixelRatioCap;
    const int side = std::max(1, int(std::lround(size * std::min(devicePixelRatio, cap))));
    return {side, side};
}

QCoro::Task<> StickerPlayer::loadAnimation()
{
    // The widget can be destroyed while the load is suspended, so no member may be touched after
    // co_await until this is checked.
    const QPointer<StickerPlayer> self(this);
    QCoro::Task<std::shared_ptr<LottieAnimation>> loading = StickerCache::load(m_url);
    std::shared_ptr<LottieAnimation> animation = co_await loading;
    if (!self) {
        co_return;
    }
    // Set before setAnimation(), which already reports the state.
    m_failed = !animation;
    setAnimation(std::move(animation));
    if (m_failed) {
        update();
        emitState();
    }
}

void StickerPlayer::setAnimation(std::shared_ptr<LottieAnimation> animation)
{
    m_animation = std::move(animation);
    if (m_animation) {
        m_position = kIdlePosition;
        showPosition();
    }
    emitState();
    syncPlayback();
}

void StickerPlayer::setVisibleFraction(double fraction)
{
    const bool visible = fraction > kVisibleShare;
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    syncPlayback();
}

bool StickerPlayer::wantsPlay() const
{
    return m_animate && m_animation && m_visible;
}

void StickerPlayer::syncPlayback()
{
    if (wantsPlay()) {
        StickerPlayback::pool().request(this);
    } else {
        StickerPlayback::pool().release(this);
        stopPlaying();
    }
}

void StickerPlayer::onPlaybackGranted()
{
    if (!wantsPlay()) {
        StickerPlayback::pool().release(this);
        return;
    }
    // A repeated grant must not restart a running loop.
    if (!m_playing) {
        startPlaying();
    }
}

void StickerPlayer::startPlaying()
{
    // Set before showPosition(), so that even the first frame uses the shared frame cache.
    m_playing = true;
    m_position = 0;
    m_runStartMs = clock().monotonicMs();
    m_tick->start();
    showPosition();
    emitState();
}

void StickerPlayer::stopPlaying()
{
    if (!m_playing) {
        return;
    }
    m_tick->stop();
    m_playing = false;
    emitState();
}

void StickerPlayer::tick()
{
    if (!m_playing || !m_animation) {
        return;
    }
    // At least 1 ms, to avoid dividing by zero. The position follows the clock and not the tick
    // count, so late ticks skip frames instead of slowing playback: 500 ms into a 2000 ms loop is
    // always 0.25.
    const qint64 durationMs = std::max<qint64>(1, m_animation->duration().count());
    const qint64 elapsed = clock().monotonicMs() - m_runStartMs;
    if (elapsed < durationMs) {
        m_position = double(elapsed) / double(durationMs);
        showPosition();
        return;
    }
    // One loop done: the last frame, then the back of the line when someone waits, else again.
    m_position = 1.0;
    showPosition();
    // The turn is already passed on here, so only the ticker has to stop; the next grant starts
    // again from position 0.
    if (StickerPlayback::pool().yieldTurn(this)) {
        stopPlaying();
        return;
    }
    // No frame is requested for position 0, so the last frame stays up until the next tick.
    m_position = 0;
    m_runStartMs = clock().monotonicMs();
}

void StickerPlayer::showPosition()
{
    if (m_animation) {
        requestFrame(m_animation->frameAt(m_position));
    }
}

void StickerPlayer::requestFrame(int frame)
{
    // Recorded before any return, so frameRendered() can catch up with a wish that was not served.
    m_requestedFrame = frame;
    if (frame == m_shownFrame && !m_frame.isNull()) {
        return;
    }
    const QSize pixels = framePixels(m_size, devicePixelRatioF());
    if (m_playing) {
        const QImage cached = StickerFrameCache::shared().find({m_animation->serial(), pixels, frame});
        if (!cached.isNull()) {
            m_frame = cached;
            m_shownFrame = frame;
            update();
            Q_EMIT frameShown(frame);
            return;
        }
    }
    // If frame 10 is being rendered while ticks ask for 11, 12 and 13, only 13 is requested when
    // 10 arrives, so slow rendering builds no queue.
    if (m_renderInFlight) {
        return; // the newest wish is rendered when this one arrives
    }
    m_renderInFlight = true;
    m_renderingFrame = frame;
    const auto cache = m_playing ? StickerFrameRenderer::UseCache::Yes : StickerFrameRenderer::UseCache::No;
    m_render->setFuture(StickerFrameRenderer::render(m_animation, frame, pixels, cache));
}

void StickerPlayer::frameRendered()
{
    // Cleared first, or the requestFrame() call below would return without rendering.
    m_renderInFlight = false;
    const QImage image = m_render->future().result();
    if (!image.isNull()) {
        m_frame = image;
        m_shownFrame = m_renderingFrame;
        update();
        Q_EMIT frameShown(m_shownFrame);
    }
    if (m_requestedFrame != m_shownFrame && m_animation) {
        requestFrame(m_requestedFrame);
    }
}

void StickerPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The box is in logical units, so a 240-pixel frame is scaled to fill a sticker of side 120.
    const QRectF box(0, 0, m_size, m_size);
    if (m_failed) {
        StickerView::paintBroken(p, box);
        return;
    }
    if (!m_frame.isNull()) {
        // Low filter quality: frames are drawn at (about) their own size.
        p.drawImage(box, m_frame);
    }
}

} // namespace nimbrel
