/*
 * Runs one modal page from insertion to removal, with a single animation value driving both the
 * content's place or opacity and the barrier's darkness. push() hands the route to the window's
 * overlay, which sizes it through layoutIn(), and then starts the animation; value changes come
 * back through placeContent() and a repaint. close() stores the result and plays the animation
 * backwards, and its finished signal leads to finish(), which takes the route out and passes the
 * result on. m_closing is what lets that signal remove the route.
 */
#include "core/widgets/modal_route.h"

#include "core/widgets/animation_controller.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

// The barrier fades with the toolkit's standard "ease" curve whatever the content's curve is.
const QEasingCurve kBarrierCurve(QEasingCurve::InOutQuad);

// Watches the content for size changes, so a sheet whose rows change keeps fitting them.
class ContentWatcher : public QObject {
public:
    ContentWatcher(QObject *parent, std::function<void()> onChange)
        : QObject(parent)
        , m_onChange(std::move(onChange))
    {
    }

protected:
    // Runs before the content handles the event and passes it on, so the content still does its
    // own layout work. Qt posts LayoutRequest when a layout has been invalidated, which is when
    // size hints may have changed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            m_onChange();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onChange;
};

} // namespace

ModalRoute::ModalRoute(QWidget *content, const ModalOptions &options)
    : m_content(content)
    , m_options(options)
    , m_animation(new AnimationController(options.duration, this))
{
    setObjectName(QStringLiteral("modalRoute"));
    setFocusPolicy(Qt::StrongFocus);
    m_content->setParent(this);
    m_content->installEventFilter(new ContentWatcher(this, [this] { placeContent(); }));

    m_animation->setReverseDuration(options.reverseDuration);
    m_animation->setCurve(options.curve);
    // Both steps are needed: moving the content does not by itself redraw the whole barrier, whose
    // alpha depends on the same value.
    connect(m_animation, &AnimationController::valueChanged, this, [this] {
        placeContent();
        update();
    });
    connect(m_animation, &AnimationController::finished, this, [this] {
        if (m_closing) {
            finish();
        }
    });
}

ModalRoute::~ModalRoute()
{
    // Whoever waits must not wait forever when the window goes away with the route.
    m_done.complete(m_result);
}

ModalRoute *ModalRoute::push(QWidget *context, QWidget *content, const ModalOptions &options)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host || !content) {
        delete content;
        return nullptr;
    }
    auto *route = new ModalRoute(content, options);
    host->insert(route);
    // Keys go to the content first (it may answer Escape itself), then to the route.
    if (content->focusPolicy() != Qt::NoFocus) {
        content->setFocus(Qt::OtherFocusReason);
    } else {
        route->setFocus(Qt::OtherFocusReason);
    }
    // Without a transition the value jumps to 1.0, because the barrier's alpha is computed from it
    // even when nothing moves.
    if (options.transition == ModalTransition::None) {
        route->m_animation->setValue(1.0);
    } else {
        route->m_animation->forward();
    }
    return route;
}

QCoro::Task<QVariant> ModalRoute::present(QWidget *context, QWidget *content, const ModalOptions &options)
{
    ModalRoute *route = push(context, content, options);
    if (!route) {
        co_return QVariant();
    }
    auto resultTask = route->result();
    co_return co_await resultTask;
}

ModalRoute *ModalRoute::of(const QWidget *widget)
{
    // The search starts at the widget itself, so a route finds itself, and with nested routes the
    // innermost one wins.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<ModalRoute *>(const_cast<QWidget *>(w))) {
            return route;
        }
    }
    return nullptr;
}

QCoro::Task<QVariant> ModalRoute::result() const
{
    // A copy: the route may be gone by the time the result arrives.
    const PendingResult<QVariant> done = m_done;
    co_return co_await done;
}

void ModalRoute::close(const QVariant &result)
{
    // The first close decides the result; a later one, such as a barrier click during the exit,
    // cannot replace it.
    if (m_closing) {
        return;
    }
    // Set before the animation is reversed, since the finished handler removes the route only when
    // it sees this flag.
    m_closing = true;
    m_result = result;
    // With no transition, or with the value still at 0, there is nothing to play backwards, so the
    // route ends within this call.
    if (m_options.transition == ModalTransition::None || m_animation->value() <= 0.0) {
        finish();
        return;
    }
    m_animation->reverse();
}

void ModalRoute::finish()
{
    hide();
    if (OverlayHost *host = OverlayHost::of(this)) {
        host->remove(this);
    } else {
        deleteLater();
    }
    // Both branches above only schedule the deletion for the event loop, so the members can still
    // be read here.
    Q_EMIT closed(m_result);
    m_done.complete(m_result);
}

QRect ModalRoute::restingGeometry(const QSize &host) const
{
    const int maxWidth = m_options.maxWidth > 0 ? std::min(m_options.maxWidth, host.width()) : host.width();
    switch (m_options.placement) {
    case ModalPlacement::Fill:
        return QRect(QPoint(0, 0), host);
    case ModalPlacement::Bottom: {
        const int width = maxWidth;
        // Content whose height depends on its width is asked at the final width, so the width has
        // to be settled first.
        const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                          : m_content->sizeHint().height();
        // In a host 800 high with a factor of 0.5, content that wants 600 gets 400 and starts at y
        // = 400.
        const int maxHeight = int(std::floor(host.height() * m_options.maxHeightFactor));
        const int height = std::clamp(wanted, 0, maxHeight);
        return QRect((host.width() - width) / 2, host.height() - height, width, height);
    }
    case ModalPlacement::Center: {
        const int pad = m_options.insetPadding;
        // Padding counts on both sides: a host 400 wide with no maxWidth and a padding of 40
        // leaves at most 320. The inner max keeps the upper bound from going below 0, which
        // std::clamp does not allow.
        const int width = std::clamp(m_content->sizeHint().width(), 0, std::max(0, maxWidth - 2 * pad));
        const int wanted = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                          : m_content->sizeHint().height();
        const int height = std::clamp(wanted, 0, std::max(0, host.height() - 2 * pad));
        return QRect((host.width() - width) / 2, (host.height() - height) / 2, width, height);
    }
    }
    return QRect(QPoint(0, 0), host);
}

void ModalRoute::layoutIn(const QRect &hostRect)
{
    // The geometry comes first because placeContent() works from the route's own size.
    setGeometry(hostRect);
    placeContent();
}

void ModalRoute::placeContent()
{
    QRect rest = restingGeometry(size());
    const double t = m_animation->curvedValue();
    if (m_options.transition == ModalTransition::SlideUp) {
        // The offset shrinks as t grows: content 600 high is 450 below its place at t = 0.25 and
        // exactly in place at t = 1.
        rest.translate(0, int(std::lround((1.0 - t) * rest.height())));
    }
    if (m_content->geometry() != rest) {
        m_content->setGeometry(rest);
    }
    if (m_options.transition == ModalTransition::Fade) {
        // The effect renders the content through a pixmap: only while it is moving.
        const bool moving = m_animation->isAnimating() || t < 1.0;
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_content->graphicsEffect());
        if (moving) {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_content);
                m_content->setGraphicsEffect(effect);
            }
            effect->setOpacity(t);
        } else if (effect) {
            // Setting a null effect also deletes the old one, because the widget owns its effect.
            m_content->setGraphicsEffect(nullptr);
        }
    }
}

void ModalRoute::paintEvent(QPaintEvent *)
{
    if (m_options.barrierColor.alpha() == 0) {
        return;
    }
    QColor barrier = m_options.barrierColor;
    // The colour's own alpha is the ceiling: an alpha of 138 at value 0.25 is scaled by 0.125, to
    // about 17.
    barrier.setAlphaF(float(barrier.alphaF() * kBarrierCurve.valueForProgress(m_animation->value())));
    QPainter p(this);
    p.fillRect(rect(), barrier);
}

void ModalRoute::mousePressEvent(QMouseEvent *event)
{
    // Accepted wherever it lands, so the press does not travel on to the window underneath.
    event->accept();
    if (m_content->geometry().contains(event->position().toPoint())) {
        return; // a press on the content that the content let through
    }
    if (m_options.barrierDismissible && !m_closing) {
        close();
    }
}

void ModalRoute::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Escape is consumed even when it may not close the route, so it does not reach the
        // widgets behind.
        if (m_options.escapeDismisses.value_or(m_options.barrierDismissible) && !m_closing) {
            close();
        }
        return;
    }
    OverlayEntry::keyPressEvent(event);
}

void ModalRoute::wheelEvent(QWheelEvent *event)
{
    // Nothing under the barrier scrolls.
    event->accept();
}

} // namespace nimbrel
