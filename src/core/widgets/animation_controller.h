#pragma once

// A value that moves between 0 and 1 over a duration, on the application clock, so tests drive
// every fade, slide and bounce with a manual clock instead of waiting:
//
//   m_fade = new AnimationController(200ms, this);
//   m_fade->setCurve(QEasingCurve::OutCubic);
//   connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
//   m_fade->forward();                     // 0 -> 1 in 200 ms
//   ...
//   painter.setOpacity(m_fade->curvedValue());
//
// A run covers only the distance that is left: reversing at 0.5 takes half the duration. The last
// frame of a run lands exactly on its end, so the value is at its target when the duration is up.

#include "core/utils/clock.h"

#include <QEasingCurve>
#include <QObject>

#include <optional>

namespace nimbrel {

class AnimationController : public QObject {
    Q_OBJECT
public:
    enum class Status { Dismissed, Forward, Reverse, Completed };
    Q_ENUM(Status)

    explicit AnimationController(Millis duration, QObject *parent = nullptr);
    ~AnimationController() override;

    Millis duration() const { return m_duration; }
    void setDuration(Millis duration) { m_duration = duration; }
    // Duration of runs towards 0; the forward duration when unset.
    void setReverseDuration(std::optional<Millis> duration) { m_reverseDuration = duration; }
    void setCurve(const QEasingCurve &curve) { m_curve = curve; }
    const QEasingCurve &curve() const { return m_curve; }

    // The linear value, 0 to 1.
    double value() const { return m_value; }
    // The value through the curve.
    double curvedValue() const { return m_curve.valueForProgress(m_value); }
    Status status() const { return m_status; }
    bool isAnimating() const { return m_running; }

    // Jumps to a value and stops any run.
    void setValue(double value);
    void forward();
    void reverse();
    // Runs to `target` (clamped to 0..1) over the share of the duration that the distance covers,
    // or over `duration` when given.
    void animateTo(double target, std::optional<Millis> duration = std::nullopt);
    void stop();

Q_SIGNALS:
    void valueChanged(double value);
    void statusChanged(nimbrel::AnimationController::Status status);
    // A run reached its target (not emitted when stopped).
    void finished();

private:
    void tick();
    void scheduleFrame();
    void setStatus(Status status);

    Millis m_duration;
    std::optional<Millis> m_reverseDuration;
    QEasingCurve m_curve{QEasingCurve::Linear};
    double m_value = 0;
    Status m_status = Status::Dismissed;

    bool m_running = false;
    double m_from = 0;
    double m_to = 0;
    qint64 m_startMs = 0;
    qint64 m_runMs = 0;
    Clock *m_clock = nullptr;
    Clock::Handle m_frame = 0;
};

} // namespace nimbrel
