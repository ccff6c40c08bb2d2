/*
 * Draws outline icons from points given as shares of a square's side, so one set of numbers serves
 * every size, and provides a button whose look is a function handed to it. paintToolIcon reduces
 * the box to a centred square, sets one pen and no fill, and lets the chosen case stroke its
 * shape; the camera and torch helpers depend on that pen being set. The button keeps its own hover
 * flag and passes it to its function at each repaint.
 */
#include "shared/widgets/tool_icons.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nimbrel {
namespace {

// The pen width scales with the icon but stays at 1 or more: a side of 24 gives 2.04, a side of 10
// gives 0.85 and is raised to 1.
constexpr double kToolIconsStroke = 0.085; // of the side

// Needs a square box, since heights are taken from the width too. Both camera icons use it, so a
// change here shows in both.
void paintCameraBody(QPainter &p, const QRectF &b)
{
    const double w = b.width();
    QPainterPath body;
    body.addRoundedRect(QRectF(b.left() + w * 0.08, b.top() + w * 0.3, w * 0.84, w * 0.56), w * 0.1, w * 0.1);
    p.drawPath(body);
    // Three strokes form the hump; it needs no bottom line because it stands on the body's top
    // edge at 0.3.
    p.drawLine(QPointF(b.left() + w * 0.36, b.top() + w * 0.3),
               QPointF(b.left() + w * 0.42, b.top() + w * 0.18));
    p.drawLine(QPointF(b.left() + w * 0.42, b.top() + w * 0.18),
               QPointF(b.left() + w * 0.58, b.top() + w * 0.18));
    p.drawLine(QPointF(b.left() + w * 0.58, b.top() + w * 0.18),
               QPointF(b.left() + w * 0.64, b.top() + w * 0.3));
    p.drawEllipse(QPointF(b.center().x(), b.top() + w * 0.58), w * 0.15, w * 0.15);
}

// The colour comes in beside the painter because the pen only covers outlines; the lit head needs
// it as a fill.
void paintTorch(QPainter &p, const QRectF &b, bool lit, const QColor &color)
{
    const double w = b.width();
    QPainterPath head;
    head.moveTo(b.left() + w * 0.3, b.top() + w * 0.22);
    head.lineTo(b.left() + w * 0.7, b.top() + w * 0.22);
    head.lineTo(b.left() + w * 0.6, b.top() + w * 0.42);
    head.lineTo(b.left() + w * 0.4, b.top() + w * 0.42);
    head.closeSubpath();
    p.drawPath(head);
    // The handle starts at 0.42, where the head ends, and spans 0.4 to 0.6 like the head's lower
    // edge.
    p.drawRoundedRect(QRectF(b.left() + w * 0.4, b.top() + w * 0.42, w * 0.2, w * 0.46), w * 0.04, w * 0.04);
    if (lit) {
        // The fill is meant for the head alone; restoring brings back the empty brush set by
        // paintToolIcon.
        p.save();
        p.setBrush(color);
        p.drawPath(head);
        p.restore();
        // Three rays above the head, one upright in the middle and two mirrored about it (0.2 to
        // 0.26 and 0.8 to 0.74).
        p.drawLine(QPointF(b.center().x(), b.top() + w * 0.04), QPointF(b.center().x(), b.top() + w * 0.13));
        p.drawLine(QPointF(b.left() + w * 0.2, b.top() + w * 0.1),
                   QPointF(b.left() + w * 0.26, b.top() + w * 0.16));
        p.drawLine(QPointF(b.left() + w * 0.8, b.top() + w * 0.1),
                   QPointF(b.left() + w * 0.74, b.top() + w * 0.16));
    }
}

} // namespace

void paintToolIcon(QPainter &painter, ToolIcon icon, const QRectF &box, const QColor &color)
{
    // The shorter side decides: a box of 40 x 24 gives a 24 square that starts 8 in from the left.
    const double side = std::min(box.width(), box.height());
    const QRectF b(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double w = side;
    // Paired with the restore after the switch, so a case has to leave by break; a return would
    // leave the caller's painter changed.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.0, w * kToolIconsStroke));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case ToolIcon::Camera:
        paintCameraBody(painter, b);
        break;
    case ToolIcon::NoCamera:
        paintCameraBody(painter, b);
        painter.drawLine(QPointF(b.left() + w * 0.1, b.top() + w * 0.1),
                         QPointF(b.right() - w * 0.1, b.bottom() - w * 0.1));
        break;
    case ToolIcon::Globe: {
        // The circle is 0.8 of the side. The inner ellipse, 0.44 as wide and equally tall, and the
        // level line make it read as a globe.
        const QRectF r = b.adjusted(w * 0.1, w * 0.1, -w * 0.1, -w * 0.1);
        painter.drawEllipse(r);
        painter.drawEllipse(QRectF(r.center().x() - r.width() * 0.22, r.top(), r.width() * 0.44, r.height()));
        painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        break;
    }
    case ToolIcon::Megaphone: {
        // Mirrored about the middle height: 0.4 pairs with 0.6 and 0.16 with 0.84.
        QPainterPath horn;
        horn.moveTo(b.left() + w * 0.14, b.top() + w * 0.4);
        horn.lineTo(b.left() + w * 0.36, b.top() + w * 0.4);
        horn.lineTo(b.left() + w * 0.8, b.top() + w * 0.16);
        horn.lineTo(b.left() + w * 0.8, b.top() + w * 0.84);
        horn.lineTo(b.left() + w * 0.36, b.top() + w * 0.6);
        horn.lineTo(b.left() + w * 0.14, b.top() + w * 0.6);
        horn.closeSubpath();
        painter.drawPath(horn);
        painter.drawLine(QPointF(b.left() + w * 0.3, b.top() + w * 0.6),
                         QPointF(b.left() + w * 0.36, b.top() + w * 0.84));
        break;
    }
    case ToolIcon::Tick: {
        // Left open on purpose of shape: two strokes. With a brush set, drawPath would fill the
        // triangle between them.
        QPainterPath tick;
        tick.moveTo(b.left() + w * 0.22, b.top() + w * 0.52);
        tick.lineTo(b.left() + w * 0.42, b.top() + w * 0.72);
        tick.lineTo(b.left() + w * 0.78, b.top() + w * 0.32);
        painter.drawPath(tick);
        break;
    }
    case ToolIcon::TorchOff:
    case ToolIcon::TorchOn:
        paintTorch(painter, b, icon == ToolIcon::TorchOn, color);
        break;
    case ToolIcon::Trash:
        // The lid line at 0.26 lies on the bin's top edge and runs past it on both sides; the
        // shorter line above is the handle.
        painter.drawLine(QPointF(b.left() + w * 0.18, b.top() + w * 0.26),
                         QPointF(b.right() - w * 0.18, b.top() + w * 0.26));
        painter.drawLine(QPointF(b.left() + w * 0.4, b.top() + w * 0.14),
                         QPointF(b.right() - w * 0.4, b.top() + w * 0.14));
        painter.drawRoundedRect(QRectF(b.left() + w * 0.26, b.top() + w * 0.26, w * 0.48, w * 0.6), w * 0.06,
                                w * 0.06);
        painter.drawLine(QPointF(b.left() + w * 0.42, b.top() + w * 0.4),
                         QPointF(b.left() + w * 0.42, b.top() + w * 0.72));
        painter.drawLine(QPointF(b.right() - w * 0.42, b.top() + w * 0.4),
                         QPointF(b.right() - w * 0.42, b.top() + w * 0.72));
        break;
    case ToolIcon::Photos: {
        // The frame is 0.8 wide and 0.68 tall. The hills are placed by shares of this frame, while
        // the corner and sun radii follow the whole side.
        const QRectF r = b.adjusted(w * 0.1, w * 0.16, -w * 0.1, -w * 0.16);
        painter.drawRoundedRect(r, w * 0.08, w * 0.08);
        QPainterPath hills;
        hills.moveTo(r.left(), r.bottom() - r.height() * 0.2);
        hills.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45);
        hills.lineTo(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.25);
        hills.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.6);
        hills.lineTo(r.right(), r.bottom() - r.height() * 0.2);
        painter.drawPath(hills);
        painter.drawEllipse(QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.28), w * 0.06,
                            w * 0.06);
        break;
    }
    }
    painter.restore();
}

// The function must not be empty: paintEvent calls it unchecked, and an empty std::function throws
// when called.
PaintedButton::PaintedButton(QSize size, Painter paint, QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_paint(std::move(paint))
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
}

// Nothing is drawn besides what the function draws, and it learns only of hovering; pressed,
// checked or disabled looks have to be handled by the caller.
void PaintedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, QRectF(rect()), m_hovered);
}

void PaintedButton::enterEvent(QEnterEvent *event)
{
    // The flag changes before update(), so the repaint that follows passes the new value.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaintedButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace nimbrel
