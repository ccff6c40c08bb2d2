/*
 * Draws the conversation list's line icons with QPainter strokes in a caller's colour and size.
 * Shapes are given as fractions of a square from 0 to 1, and paintChatListIcon maps them onto the
 * largest square centred in the box, so one set of numbers serves every size. The path helpers
 * return bare outlines, while pen, brush and added strokes are chosen per icon. chatListIcon runs
 * the same painting into a pixmap for use in menus.
 */
#include "features/chat_list/widgets/chat_list_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <functional>

namespace nimbrel {
namespace {

// Stroke width as a share of the icon's side.
constexpr double kChatListIconsStrokeShare = 0.085;
// The floor keeps small icons visible: a side of 14 would give 14 * 0.085 = 1.19 and gets 1.2,
// while a side of 20 gets 1.7.
constexpr double kMinStroke = 1.2;

// The outline is symmetric about x = 0.5, and closing it draws the flat rim. The clapper is left
// to the caller.
QPainterPath bellPath(const std::function<QPointF(double, double)> &at)
{
    QPainterPath bell;
    bell.moveTo(at(0.2, 0.72));
    bell.cubicTo(at(0.28, 0.62), at(0.27, 0.52), at(0.27, 0.42));
    bell.cubicTo(at(0.27, 0.24), at(0.38, 0.16), at(0.5, 0.16));
    bell.cubicTo(at(0.62, 0.16), at(0.73, 0.24), at(0.73, 0.42));
    bell.cubicTo(at(0.73, 0.52), at(0.72, 0.62), at(0.8, 0.72));
    bell.closeSubpath();
    return bell;
}

// This is only the head of the pin; the needle is a separate line, because a line has no area for
// the filled variant's brush to fill.
QPainterPath pinPath(const std::function<QPointF(double, double)> &at)
{
    QPainterPath pin;
    pin.moveTo(at(0.36, 0.14));
    pin.lineTo(at(0.64, 0.14));
    pin.lineTo(at(0.6, 0.42));
    pin.lineTo(at(0.74, 0.58));
    pin.lineTo(at(0.26, 0.58));
    pin.lineTo(at(0.4, 0.42));
    pin.closeSubpath();
    return pin;
}

// The tail starts at 0.66, inside the body that ends at 0.72, and the union removes the
// overlapping edges. Stroking the two paths separately would show a line across the joint.
QPainterPath bubblePath(const std::function<QPointF(double, double)> &at, double s)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(at(0.12, 0.18), at(0.88, 0.72)), s * 0.16, s * 0.16);
    QPainterPath tail;
    tail.moveTo(at(0.26, 0.66));
    tail.lineTo(at(0.2, 0.86));
    tail.lineTo(at(0.44, 0.7));
    tail.closeSubpath();
    return bubble.united(tail);
}

} // namespace

void paintChatListIcon(QPainter &p, ChatListIcon icon, const QRectF &box, const QColor &color)
{
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const auto at = [&r, s](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };

    // Pen, brush and render hint change below, so the caller's painter state is saved here and
    // restored after the switch.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(kMinStroke, s * kChatListIconsStrokeShare), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    switch (icon) {
    case ChatListIcon::Search:
        p.drawEllipse(QRectF(at(0.16, 0.16), at(0.66, 0.66)));
        p.drawLine(at(0.6, 0.6), at(0.84, 0.84));
        break;
    case ChatListIcon::PlusCircle:
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        p.drawLine(at(0.5, 0.32), at(0.5, 0.68));
        p.drawLine(at(0.32, 0.5), at(0.68, 0.5));
        break;
    case ChatListIcon::Compose: {
        // The frame stays open at its top right corner to leave space for the pencil. It relies on
        // the empty brush, since a filled open path would be closed by Qt.
        QPainterPath frame;
        frame.moveTo(at(0.5, 0.16));
        frame.lineTo(at(0.22, 0.16));
        frame.quadTo(at(0.14, 0.16), at(0.14, 0.24));
        frame.lineTo(at(0.14, 0.78));
        frame.quadTo(at(0.14, 0.86), at(0.22, 0.86));
        frame.lineTo(at(0.76, 0.86));
        frame.quadTo(at(0.84, 0.86), at(0.84, 0.78));
        frame.lineTo(at(0.84, 0.5));
        p.drawPath(frame);
        QPainterPath pencil;
        pencil.moveTo(at(0.42, 0.58));
        pencil.lineTo(at(0.45, 0.46));
        pencil.lineTo(at(0.76, 0.15));
        pencil.lineTo(at(0.85, 0.24));
        pencil.lineTo(at(0.54, 0.55));
        pencil.closeSubpath();
        p.drawPath(pencil);
        break;
    }
    case ChatListIcon::Pin:
        p.setBrush(color);
        p.drawPath(pinPath(at));
        p.drawLine(at(0.5, 0.58), at(0.5, 0.88));
        break;
    case ChatListIcon::PinOutline:
        p.drawPath(pinPath(at));
        p.drawLine(at(0.5, 0.58), at(0.5, 0.88));
        break;
    case ChatListIcon::BellOff:
        p.drawPath(bellPath(at));
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so 180 to
        // 360 degrees is the lower half: the clapper.
        p.drawArc(QRectF(at(0.42, 0.74), at(0.58, 0.88)), 180 * 16, 180 * 16);
        p.drawLine(at(0.14, 0.14), at(0.86, 0.86));
        break;
    case ChatListIcon::BellRing:
        p.drawPath(bellPath(at));
        p.drawArc(QRectF(at(0.42, 0.74), at(0.58, 0.88)), 180 * 16, 180 * 16);
        p.drawArc(QRectF(at(0.04, 0.14), at(0.3, 0.5)), 100 * 16, 80 * 16);
        p.drawArc(QRectF(at(0.7, 0.14), at(0.96, 0.5)), 0, 80 * 16);
        break;
    case ChatListIcon::Bin:
        p.drawLine(at(0.18, 0.26), at(0.82, 0.26));
        p.drawPolyline(QPolygonF({at(0.4, 0.26), at(0.42, 0.14), at(0.58, 0.14), at(0.6, 0.26)}));
        p.drawPolyline(QPolygonF({at(0.26, 0.26), at(0.3, 0.86), at(0.7, 0.86), at(0.74, 0.26)}));
        p.drawLine(at(0.43, 0.4), at(0.44, 0.72));
        p.drawLine(at(0.57, 0.4), at(0.56, 0.72));
        break;
    case ChatListIcon::ChatUnread:
        p.drawPath(bubblePath(at, s));
        // The outline must be drawn before the pen is dropped; the dot is fill only, at 0.45,
        // halfway between the body's edges at 0.18 and 0.72.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at(0.5, 0.45), s * 0.09, s * 0.09);
        break;
    case ChatListIcon::ChatRead:
        p.drawPath(bubblePath(at, s));
        p.drawPolyline(QPolygonF({at(0.34, 0.45), at(0.46, 0.56), at(0.66, 0.34)}));
        break;
    }
    p.restore();
}

QIcon chatListIcon(ChatListIcon icon, const QColor &color, int side)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels but painted in logical ones: side 20 at ratio 2 gives
    // 40 by 40 pixels, while the box below stays 20 by 20.
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintChatListIcon(painter, icon, QRectF(0, 0, side, side), color);
    painter.end();
    return QIcon(pixmap);
}

} // namespace nimbrel
