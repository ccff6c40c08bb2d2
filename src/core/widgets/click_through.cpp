/*
 * Passes a mouse press on a covering layer to the widget beneath, and the matching release to that
 * same widget. m_target links the two calls.
 */
#include "core/widgets/click_through.h"

#include <QApplication>
#include <QMouseEvent>

#include <utility>

namespace nimbrel {
namespace {

void sendTo(QWidget *target, QEvent::Type type, const QMouseEvent *event)
{
    // The event's own position is relative to the layer, so the target's is worked out from the
    // global one.
    const QPointF global = event->globalPosition();
    QMouseEvent copy(type, target->mapFromGlobal(global), global, event->button(), event->buttons(),
                     event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(target, &copy);
}

} // namespace

void ClickThrough::press(QWidget *layer, const QMouseEvent *event)
{
    m_target.clear();
    QWidget *window = layer->window();
    const bool wasTransparent = layer->testAttribute(Qt::WA_TransparentForMouseEvents);
    // childAt skips widgets with this attribute, so it finds what the layer covers. The earlier
    // setting is restored right after.
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget *beneath = window->childAt(window->mapFromGlobal(event->globalPosition().toPoint()));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, wasTransparent);
    if (!beneath || beneath == layer || layer->isAncestorOf(beneath)) {
        return;
    }
    m_target = beneath;
    sendTo(beneath, QEvent::MouseButtonPress, event);
}

bool ClickThrough::release(const QMouseEvent *event)
{
    // Taken out before sending, so one press gets one release. The QPointer is null if the target
    // has been deleted meanwhile.
    QPointer<QWidget> target = std::exchange(m_target, nullptr);
    if (!target) {
        return false;
    }
    sendTo(target, QEvent::MouseButtonRelease, event);
    return true;
}

} // namespace nimbrel
