/*
 * Moves a value linearly between two points with one-shot callbacks from the application clock.
 * animateTo records the start and schedules a frame; each tick derives the value from the elapsed
 * time, so late frames do not slow the run, and schedules the next. A nonzero m_frame is the
 * pending callback, and m_clock is set when the first timed run starts.
 */
#include "core/widgets/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

// One frame at 60 Hz.
constexpr Millis kAnimationControllerFrameInterval = 16ms;

} // namespace

AnimationController::AnimationController(Millis duration, QObject *parent)
    : QObject(parent)
    , m_duration(duration)
{
}

AnimationController::~AnimationController()
{
    // The pending callback holds a bare this, so it must not outlive the object.
    if (m_frame != 0) {
        m_clock->cancel(m_frame);
    }
}

void AnimationController::setValue(double value)
{
    stop();
    value = std::clamp(value, 0.0, 1.0);
    const bool changed = value != m_value;
    m_value = value;
    setStatus(m_value >= 1.0 ? Status::Completed : Status::Dismissed);
    if (changed) {
        Q_EMIT valueChanged(m_value);
    }
}

void AnimationController::forward()
{
    animateTo(1.0);
}

void AnimationController::reverse()
{
    animateTo(0.0);
}

void AnimationController::animateTo(double target, std::optional<Millis> duration)
{
    stop();
    target = std::clamp(target, 0.0, 1.0);
    const bool towardsEnd = target >= m_value;
    const Millis full = towardsEnd ? m_duration : m_reverseDuration.value_or(m_duration);
    // From 0.75 to 0 with a 200 ms duration takes 150 ms. A duration passed by the caller is used
    // whole, whatever the distance.
    const qint64 runMs = duration ? duration->count()
                                  : qint64(std::llround(double(full.count()) * std::abs(target - m_value)));

    // With nothing to animate, the signals are emitted before animateTo returns. This also keeps a
    // zero m_runMs out of the division in tick.
    if (runMs <= 0 || target == m_value) {
        const bool changed = target != m_value;
        m_value = target;
        if (changed) {
            Q_EMIT valueChanged(m_value);
        }
        setStatus(m_value >= 1.0 ? Status::Completed : Status::Dismissed);
        Q_EMIT finished();
        return;
    }

    m_from = m_value;
    m_to = target;
    m_runMs = runMs;
    m_clock = &clock();
    m_startMs = m_clock->monotonicMs();
    m_running = true;
    setStatus(towardsEnd ? Status::Forward : Status::Reverse);
    scheduleFrame();
}

void AnimationController::stop()
{
    if (m_frame != 0) {
        m_clock->cancel(m_frame);
        m_frame = 0;
    }
    m_running = false;
}

void AnimationController::scheduleFrame()
{
    const qint64 elapsed = m_clock->monotonicMs() - m_startMs;
    const qint64 untilEnd = std::max<qint64>(0, m_runMs - elapsed);
    // The last wait is shortened to end on time: 192 ms into a 200 ms run, the next frame comes
    // after 8 ms, not 16.
    const Millis next{std::min<qint64>(kAnimationControllerFrameInterval.count(), untilEnd)};
    m_frame = m_clock->schedule(next, [this] {
        // The handle is spent. Clearing it first lets tick see whether a listener has scheduled a
        // new frame.
        m_frame = 0;
        tick();
    });
}

void AnimationController::tick()
{
    const qint64 elapsed = m_clock->monotonicMs() - m_startMs;
    const double t = std::clamp(double(elapsed) / double(m_runMs), 0.0, 1.0);
    // The end is assigned rather than computed, so rounding cannot miss the target.
    m_value = t >= 1.0 ? m_to : m_from + (m_to - m_from) * t;
    if (t >= 1.0) {
        // Cleared before the signal, so that finding it set afterwards can only mean a new run.
        m_running = false;
        Q_EMIT valueChanged(m_value);
        if (m_running) {
            return; // a listener started another run
        }
        setStatus(m_value >= 1.0 ? Status::Completed : Status::Dismissed);
        Q_EMIT finished();
        return;
    }
    Q_EMIT valueChanged(m_value);
    // A listener may have stopped or restarted the run.
    if (m_running && m_frame == 0) {
        scheduleFrame();
    }
}

void AnimationController::setStatus(Status status)
{
    if (status != m_status) {
        m_status = status;
        Q_EMIT statusChanged(status);
    }
}

} // namespace nimbrel
