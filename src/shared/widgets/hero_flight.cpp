/*
 * Follows the route's animation with an overlay widget that paints a picture of the destination.
 * Status changes pick the phase: takeOff() and flyBack() prepare the flight and end in launch(),
 * while the two landings hide the overlay and give widgets back. Value changes run place(), which
 * blends the rectangles of both ends as they stand at that moment. Hiding goes through Held, whose
 * release() restores the widget's size policy. The ends are QPointers, since either may be deleted
 * while the route is up.
 */
#include "shared/widgets/hero_flight.h"

#include "core/widgets/animation_controller.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/widget_picture.h"

#include <QLayout>
#include <QPainter>

#include <cmath>

namespace nimbrel {
namespace {

// Lays out every widget from `top` down to `widget`'s parent, so that `widget` stands in its place
// before the first frame (a route's content has just been placed).
void settleLayouts(QWidget *top, QWidget *widget)
{
    // Prepending puts the outermost widget first. The order matters: each layout sizes the widgets
    // whose own layouts are activated next.
    QList<QWidget *> chain;
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        chain.prepend(w);
        if (w == top) {
            break;
        }
    }
    for (QWidget *w : chain) {
        if (QLayout *layout = w->layout()) {
            layout->activate();
        }
    }
}

double between(double from, double to, double t)
{
    return from + (to - from) * t;
}

} // namespace

void HeroFlight::Held::hold()
{
    // A second hold() must not get past here, or it would save the changed policy flag as the
    // widget's own.
    if (!widget || hidden) {
        return;
    }
    QSizePolicy policy = widget->sizePolicy();
    retained = policy.retainSizeWhenHidden();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    widget->hide();
    hidden = true;
}

void HeroFlight::Held::release()
{
    if (!widget || !hidden) {
        hidden = false;
        return;
    }
    hidden = false;
    // Shown before the policy is restored; a widget still hidden without the retained size would
    // lose its place in the layout for a moment.
    widget->show();
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(retained);
    widget->setSizePolicy(policy);
}

HeroFlight *HeroFlight::attach(ModalRoute *route, QWidget *source, QWidget *destination)
{
    if (!route || !source || !destination || !route->isAncestorOf(destination) || !source->isVisible() ||
        !placeShows(source)) {
        return nullptr;
    }
    return new HeroFlight(route, source, destination);
}

HeroFlight::HeroFlight(ModalRoute *route, QWidget *source, QWidget *destination)
    : QWidget(route)
    , m_route(route)
{
    setObjectName(QStringLiteral("heroFlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    m_source.widget = source;
    m_destination.widget = destination;

    AnimationController *animation = route->animation();
    const auto follow = [this](AnimationController::Status status) {
        switch (status) {
        case AnimationController::Status::Forward:
            takeOff();
            break;
        case AnimationController::Status::Reverse:
            flyBack();
            break;
        case AnimationController::Status::Completed:
            landOnDestination();
            break;
        case AnimationController::Status::Dismissed:
            landOnSource();
            break;
        }
    };
    connect(animation, &AnimationController::valueChanged, this, &HeroFlight::place);
    connect(animation, &AnimationController::statusChanged, this, follow);
    // A route closed before its first frame finishes without moving its animation.
    connect(route, &ModalRoute::closed, this, &HeroFlight::landOnSource);
    // Catches up with a status the animation reached before the connections were made.
    follow(animation->status());
}

HeroFlight::~HeroFlight()
{
    // The flight may be destroyed in any phase, and neither end may stay hidden after it.
    m_destination.release();
    m_source.release();
}

void HeroFlight::setSource(QWidget *source)
{
    if (source == m_source.widget) {
        return;
    }
    // A replacement takes over the state of the old source: while the route covers a hidden
    // source, the new one is hidden too.
    const bool held = m_source.hidden;
    m_source.release();
    m_source = Held{.widget = source};
    if (held) {
        m_source.hold();
    }
    place();
}

bool HeroFlight::placeShows(const QWidget *widget)
{
    if (!widget) {
        return false;
    }
    const QWidget *window = widget->window();
    // Starts from the widget's own rectangle and cuts it down by each ancestor's, all in window
    // coordinates. A widget scrolled wholly out of a viewport ends up with an empty rectangle.
    QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (!w->isVisible()) {
            return false;
        }
        visible &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    return !visible.isEmpty();
}

void HeroFlight::takeOff()
{
    QWidget *destination = m_destination.widget;
    if (!m_route || !m_source.widget || !destination) {
        stopFlying();
        return;
    }
    // The order counts: the layouts give the destination its final size, the picture is taken at
    // that size, and only then does launch() hide it.
    settleLayouts(m_route, destination);
    m_picture = widgetPicture(destination);
    m_source.hold();
    launch();
}

void HeroFlight::flyBack()
{
    QWidget *destination = m_destination.widget;
    if (!m_route || !destination || !placeShows(m_source.widget)) {
        stopFlying();
        return;
    }
    // After a landing the destination is visible and gets a fresh picture. When the route turns
    // back in mid-flight it is still held, and the picture already flying is kept.
    if (!m_destination.hidden) {
        m_picture = widgetPicture(destination); // the picture may have arrived since the way out
    }
    launch();
}

void HeroFlight::launch()
{
    m_destination.hold();
    m_flying = true;
    show();
    raise();
    place();
}

void HeroFlight::landOnDestination()
{
    m_flying = false;
    hide();
    m_destination.release();
}

void HeroFlight::landOnSource()
{
    m_flying = false;
    hide();
    m_destination.release();
    m_source.release();
}

void HeroFlight::stopFlying()
{
    // Whatever is left shows where it stands; the route fades on its own.
    landOnSource();
}

void HeroFlight::place()
{
    if (!m_flying || !m_route) {
        return;
    }
    const QWidget *from = m_source.widget;
    const QWidget *to = m_destination.widget;
    if (!from || !to) {
        stopFlying();
        return;
    }
    const double t = m_route->animation()->curvedValue();
    // Both places are read anew on each step, so the flight follows ends that move. With x going
    // from 20 to 100, t = 0.25 puts the picture at 40.
    const QRect a = rectIn(from);
    const QRect b = rectIn(to);
    const QRect rect(int(std::lround(between(a.x(), b.x(), t))), int(std::lround(between(a.y(), b.y(), t))),
                     int(std::lround(between(a.width(), b.width(), t))),
                     int(std::lround(between(a.height(), b.height(), t))));
    if (geometry() != rect) {
        setGeometry(rect);
    }
    update();
}

QRect HeroFlight::rectIn(const QWidget *widget) const
{
    // Goes through screen coordinates because mapTo() needs an ancestor, and the source does not
    // have to lie inside the route.
    return QRect(m_route->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size());
}

void HeroFlight::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(rect()), m_picture, QRectF(m_picture.rect()));
}

} // namespace nimbrel
