/*
 * Drives one push or pop by turning the value of an animation controller into geometry and opacity
 * for two pages. start() places and shows the pages and sets the controller going; each value then
 * passes through the curve into apply(), and finish() sets the end state, clears the effects and
 * emits finished(). Both pages are held by guarded pointers, so either may be deleted while the
 * transition runs.
 */
#include "core/router/page_transition.h"

#include "core/widgets/animation_controller.h"

#include <QGraphicsOpacityEffect>

namespace nimbrel {
namespace {

// The page below an entering page moves this share of the width aside.
constexpr double kBelowParallax = 1.0 / 3.0;
// The call screen rises from this share of its height below its place.
constexpr double kCallRise = 0.15;

// An opacity effect from an earlier step is reused; the widget owns it, and installing one
// replaces any other effect.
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
    , m_animation(new AnimationController(m_timing.forward, this))
{
    // The position tells how far the top page is in, so a pop begins at 1 and runs down to 0.
    m_position = direction == Direction::Push ? 0.0 : 1.0;
    m_animation->setReverseDuration(m_timing.reverse);
    m_animation->setValue(m_position);
    connect(m_animation, &AnimationController::valueChanged, this, [this](double value) {
        if (m_running) {
            apply((m_direction == Direction::Push ? m_timing.curve : m_timing.reverseCurve)
                      .valueForProgress(value));
        }
    });
    connect(m_animation, &AnimationController::finished, this, &PageTransition::finish);
}

PageTransition::~PageTransition()
{
    // Destroyed midway, the transition would otherwise leave the top page half faded and the page
    // below shifted.
    clearEffects();
}

void PageTransition::start()
{
    // Here finished() is emitted before start() returns, so a listener has to be connected
    // beforehand.
    if (m_kind == PageKind::None) {
        finish();
        return;
    }
    m_running = true;
    // The start position is set before show(), so the page does not appear at its old place first.
    apply(m_position);
    if (m_top) {
        m_top->show();
        m_top->raise();
    }
    if (m_below) {
        m_below->show();
    }
    if (m_direction == Direction::Push) {
        m_animation->forward();
    } else {
        m_animation->reverse();
    }
}

void PageTransition::finish()
{
    m_animation->stop();
    m_running = false;
    apply(m_direction == Direction::Push ? 1.0 : 0.0);
    clearEffects();
    // Emitted last, so listeners find the pages placed and the effects gone.
    Q_EMIT finished();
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
        // With a width of 300 and a position of 0.5 the top page stands at x = 150 and the page
        // below at x = -50.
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
        // With a height of 800 the page starts 120 below its place.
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
    // A finished IOSPage push leaves the page below a third of the width aside, so it is put back
    // over the full area.
    if (m_below) {
        m_below->setGeometry(m_below->parentWidget() ? m_below->parentWidget()->rect() : m_below->geometry());
    }
}

} // namespace nimbrel
