/*
 * Sorts left-button mouse input into taps, double taps and drags, and reports drags as steps in
 * global coordinates, which stay steady while the window under the pointer moves.
 */
#include "features/call/widgets/call_drag_area.h"

#include <QMouseEvent>

namespace nimbrel {

CallDragArea::CallDragArea(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void CallDragArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->globalPosition();
    m_last = m_pressAt;
    event->accept();
}

void CallDragArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    const QPointF at = event->globalPosition();
    if (!m_dragging) {
        const QPointF moved = at - m_pressAt;
        // Each axis is tested on its own, and a move of exactly kTapSlop still counts as a tap.
        if (std::abs(moved.x()) <= kTapSlop && std::abs(moved.y()) <= kTapSlop) {
            return;
        }
        m_dragging = true;
        Q_EMIT dragStarted();
    }
    // The first step is measured from the press, so the distance held back by the slop is not
    // lost.
    const QPointF delta = at - m_last;
    m_last = at;
    Q_EMIT dragged(delta);
    event->accept();
}

void CallDragArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = false;
    const bool wasDrag = m_dragging;
    m_dragging = false;
    event->accept();
    // A tap can rebuild the window this area lives in, so it is the last thing done here.
    if (!wasDrag) {
        Q_EMIT tapped();
    }
}

void CallDragArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The release that follows a double click then finds no press and emits no second tapped;
        // the first click has already sent one.
        m_pressed = false;
        event->accept();
        Q_EMIT doubleTapped();
    }
}

} // namespace nimbrel
