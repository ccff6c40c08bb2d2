#include "core/router/page_transition.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kFrameInterval = 16ms;
// The page below an entering page moves this share of the width aside.
constexpr double kBelowParallax = 1.0 / 3.0;
// The call screen rises from this share of its height below its place.
constexpr double kCallRise = 0.15;

void setOpacity(QWidget *widget, double opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

PageTransition::PageTransition(QWidget *top, QWidget *below, PageKind kind, Direction direction,
                               QObject *parent)
    : QObject(parent)
    , m_top(top)
    , m_below(below)
    , m_kind(kind)
    , m_direction(direction)
    , m_timing(transitionTiming(kind))
{
    connect(&m_frame, &Timer::timeout, this, &PageTransition::tick);
    m_position = direction == Direction::Push ? 0.0 : 1.0;
}

PageTransition::~PageTransition()
{
    clearEffects();
}

void PageTransition::start()
{
    if (m_kind == PageKind::None) {
        finish();
        return;
    }
    m_running = true;
    m_startMs = clock().monotonicMs();
    apply(m_position);
    if (m_top) {
        m_top->show();
        m_top->raise();
    }
    if (m_below) {
        m_below->show();
    }
    scheduleFrame();
}

void PageTransition::finish()
{
    m_frame.stop();
    m_running = false;
    apply(m_direction == Direction::Push ? 1.0 : 0.0);
    clearEffects();
    Q_EMIT finished();
}

void PageTransition::tick()
{
    const Millis duration = m_direction == Direction::Push ? m_timing.forward : m_timing.reverse;
    const double elapsed = double(clock().monotonicMs() - m_startMs);
    const double t = duration.count() > 0 ? std::clamp(elapsed / double(duration.count()), 0.0, 1.0) : 1.0;
    if (t >= 1.0) {
        finish();
        return;
    }
    apply(m_direction == Direction::Push ? m_timing.curve.valueForProgress(t)
                                         : m_timing.reverseCurve.valueForProgress(1.0 - t));
    scheduleFrame();
}

void PageTransition::scheduleFrame()
{
    // The last frame falls exactly on the end, so the pages are in place when the duration is up.
    const Millis duration = m_direction == Direction::Push ? m_timing.forward : m_timing.reverse;
    const qint64 remaining = m_startMs + duration.count() - clock().monotonicMs();
    m_frame.start(Millis(std::clamp<qint64>(remaining, 0, kFrameInterval.count())));
}

void PageTransition::apply(double position)
{
    m_position = position;
    QWidget *host = m_top ? m_top->parentWidget() : nullptr;
    if (!host) {
        return;
    }
    const QRect area = host->rect();
    const int width = area.width();
    const int height = area.height();
    switch (m_kind) {
    case PageKind::IOSPage:
        m_top->setGeometry(area.translated(int((1.0 - position) * width), 0));
        if (m_below) {
            m_below->setGeometry(area.translated(-int(position * width * kBelowParallax), 0));
        }
        break;
    case PageKind::IOSModalPage:
        m_top->setGeometry(area.translated(0, int((1.0 - position) * height)));
        break;
    case PageKind::Fade:
        m_top->setGeometry(area);
        setOpacity(m_top, position);
        break;
    case PageKind::Call:
        m_top->setGeometry(area.translated(0, int((1.0 - position) * height * kCallRise)));
        setOpacity(m_top, position);
        break;
    case PageKind::None:
        m_top->setGeometry(area);
        break;
    }
}

void PageTransition::clearEffects()
{
    if (m_top && m_top->graphicsEffect()) {
        m_top->setGraphicsEffect(nullptr);
    }
    if (m_below) {
        m_below->setGeometry(m_below->parentWidget() ? m_below->parentWidget()->rect() : m_below->geometry());
    }
}

} // namespace nimbrel
