/*
 * Draws each wallet icon as vector strokes with QPainter, so one set of shapes serves every size
 * and colour. paintWalletIcon maps a 24-unit grid onto the largest centred square of the box, sets
 * a round-capped pen in the requested colour and no brush, then runs the one switch case that
 * holds the shape's coordinates. The cases therefore work in grid units with y growing downwards
 * and never see the real box. Cases may change pen and brush freely, because the painter's state
 * is saved before the mapping and restored after the switch.
 */
#include "features/wallet/widgets/wallet_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nimbrel {
namespace {

// Icons are drawn on a 24-unit grid and scaled to the box.
constexpr double kWalletIconsGrid = 24;
constexpr double kWalletIconsStroke = 1.8;

// Centred on the grid's middle. The default radius of 9 spans 3 to 21, and half the stroke adds
// 0.9 on each side, which stays inside the 24 units.
void circle(QPainter &p, double r = 9)
{
    p.drawEllipse(QPointF(12, 12), r, r);
}

} // namespace

void paintWalletIcon(QPainter &painter, WalletIcon icon, const QRectF &box, const QColor &color)
{
    // The shorter side decides, so a box that is not square centres the icon instead of stretching
    // it. A box of 40 by 24 at the origin gives side 24 and an offset of (8, 0).
    const double side = std::min(box.width(), box.height());
    // An empty or inverted box draws nothing. Leaving before save() keeps the save and restore
    // calls paired.
    if (side <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translate comes before scale so that the offset stays in the caller's units; in the other
    // order it would be multiplied by the scale factor.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kWalletIconsGrid, side / kWalletIconsGrid);
    QPen pen(color, kWalletIconsStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    // There is no default case, so a new enumerator needs its own case here or it paints nothing.
    // Each case must end in break rather than return, or restore() is skipped and the caller's
    // painter keeps the scaled transform.
    switch (icon) {
    case WalletIcon::Eye:
    case WalletIcon::EyeOff:
        path.moveTo(2, 12);
        path.cubicTo(6, 5, 18, 5, 22, 12);
        path.cubicTo(18, 19, 6, 19, 2, 12);
        painter.drawPath(path);
        circle(painter, 3);
        // Both eyes share the outline and the pupil; only the closed one gets the diagonal stroke.
        if (icon == WalletIcon::EyeOff) {
            painter.drawLine(QPointF(4, 4), QPointF(20, 20));
        }
        break;
    case WalletIcon::Plus:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case WalletIcon::ArrowUp:
        painter.drawLine(QPointF(12, 19), QPointF(12, 5));
        painter.drawLine(QPointF(6, 11), QPointF(12, 5));
        painter.drawLine(QPointF(18, 11), QPointF(12, 5));
        break;
    case WalletIcon::Receipt:
        path.moveTo(5, 3);
        path.lineTo(19, 3);
        path.lineTo(19, 21);
        // The bottom edge zigzags between y 21 and 19.5 to look like torn paper.
        path.lineTo(16.5, 19.5);
        path.lineTo(14, 21);
        path.lineTo(12, 19.5);
        path.lineTo(10, 21);
        path.lineTo(7.5, 19.5);
        path.lineTo(5, 21);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        painter.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        break;
    case WalletIcon::Megaphone:
        path.moveTo(4, 10);
        path.lineTo(8, 10);
        path.lineTo(17, 5);
        path.lineTo(17, 19);
        path.lineTo(8, 14);
        path.lineTo(4, 14);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(QPointF(8, 14), QPointF(9.5, 19));
        painter.drawLine(QPointF(20, 10), QPointF(20, 14));
        break;
    case WalletIcon::Clock:
        circle(painter);
        painter.drawLine(QPointF(12, 7), QPointF(12, 12));
        painter.drawLine(QPointF(12, 12), QPointF(15.5, 14));
        break;
    case WalletIcon::CheckCircleFilled:
        // The disc is filled and outlined in the icon's colour, so its real radius is 10 plus half
        // the stroke, 10.9 units.
        painter.setBrush(color);
        circle(painter, 10);
        // The check is white whatever colour was asked for, so a white or very pale icon colour
        // would hide it.
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        path.moveTo(7.5, 12.5);
        path.lineTo(10.5, 15.5);
        path.lineTo(16.5, 9);
        // drawPath fills even an open path as if it were closed, so a brush left on would turn the
        // check into a solid triangle.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        break;
    case WalletIcon::CheckCircle:
        circle(painter);
        path.moveTo(8, 12.5);
        path.lineTo(11, 15.5);
        path.lineTo(16.5, 9.5);
        painter.drawPath(path);
        break;
    case WalletIcon::CrossCircle:
        circle(painter);
        painter.drawLine(QPointF(9, 9), QPointF(15, 15));
        painter.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    case WalletIcon::Lock:
        painter.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        path.moveTo(8, 10);
        path.lineTo(8, 7);
        // Qt counts angles anticlockwise from three o'clock, so 180 starts at (8, 7), where the
        // line has just ended, and the sweep of -180 runs over the top to (16, 7). Any other start
        // angle would add a joining line.
        path.arcTo(QRectF(8, 3, 8, 8), 180, -180);
        path.lineTo(16, 10);
        painter.drawPath(path);
        break;
    case WalletIcon::Info:
        circle(painter);
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // A point takes its size and shape from the pen: the round cap makes a dot 2.6 units
        // across, heavier than the stem.
        painter.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(QPointF(12, 7.8));
        break;
    case WalletIcon::Chevron:
        painter.drawLine(QPointF(9, 6), QPointF(15, 12));
        painter.drawLine(QPointF(15, 12), QPointF(9, 18));
        break;
    case WalletIcon::PlusCircle:
    case WalletIcon::MinusCircle:
        circle(painter);
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        if (icon == WalletIcon::PlusCircle) {
            painter.drawLine(QPointF(12, 8), QPointF(12, 16));
        }
        break;
    case WalletIcon::ArrowUpRight:
        painter.drawLine(QPointF(7, 17), QPointF(17, 7));
        painter.drawLine(QPointF(9, 7), QPointF(17, 7));
        painter.drawLine(QPointF(17, 7), QPointF(17, 15));
        break;
    case WalletIcon::ArrowDownLeft:
        painter.drawLine(QPointF(17, 7), QPointF(7, 17));
        painter.drawLine(QPointF(7, 9), QPointF(7, 17));
        painter.drawLine(QPointF(7, 17), QPointF(15, 17));
        break;
    case WalletIcon::Gift:
        painter.drawRect(QRectF(4, 9, 16, 4));
        painter.drawRect(QRectF(5.5, 13, 13, 8));
        painter.drawLine(QPointF(12, 9), QPointF(12, 21));
        path.moveTo(12, 9);
        path.cubicTo(9, 3, 5, 6, 8.5, 9);
        // A second moveTo starts a new subpath at the knot, so the two loops of the bow are not
        // joined by a line.
        path.moveTo(12, 9);
        path.cubicTo(15, 3, 19, 6, 15.5, 9);
        painter.drawPath(path);
        break;
    case WalletIcon::Replay:
        // arcMoveTo puts the pen on the arc's start; without it arcTo would first draw a line from
        // the origin. The sweep of -300 runs clockwise from 150 degrees to 210 and leaves a gap of
        // 60 degrees on the left, with the arrowhead near its upper end.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 150);
        path.arcTo(QRectF(4, 4, 16, 16), 150, -300);
        painter.drawPath(path);
        painter.drawLine(QPointF(5, 5), QPointF(5.1, 9.5));
        painter.drawLine(QPointF(5.1, 9.5), QPointF(9.5, 9.3));
        break;
    case WalletIcon::Delete:
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        painter.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        painter.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        path.moveTo(6, 6.5);
        path.lineTo(7, 20.5);
        path.lineTo(17, 20.5);
        path.lineTo(18, 6.5);
        painter.drawPath(path);
        break;
    case WalletIcon::Wallet:
        painter.drawRoundedRect(QRectF(3, 6, 18, 14), 3, 3);
        painter.drawLine(QPointF(5, 6), QPointF(16, 3));
        painter.drawRoundedRect(QRectF(14, 11, 7, 4), 1.5, 1.5);
        break;
    case WalletIcon::QrCode:
        // Three corners get a square of 7 units, and the fourth, at the bottom right, gets loose
        // strokes instead.
        for (const QPointF corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
            painter.drawRect(QRectF(corner, QSizeF(7, 7)));
        }
        painter.drawLine(QPointF(14, 14), QPointF(14, 21));
        painter.drawLine(QPointF(17.5, 14), QPointF(21, 14));
        painter.drawLine(QPointF(17.5, 17.5), QPointF(21, 21));
        break;
    case WalletIcon::Bank:
        path.moveTo(3, 9);
        path.lineTo(12, 3.5);
        path.lineTo(21, 9);
        path.closeSubpath();
        painter.drawPath(path);
        for (const double x : {6.0, 10.0, 14.0, 18.0}) {
            painter.drawLine(QPointF(x, 11), QPointF(x, 17.5));
        }
        painter.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
        break;
    case WalletIcon::Card:
        painter.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
        painter.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
        painter.drawLine(QPointF(6, 15), QPointF(10, 15));
        break;
    case WalletIcon::ChatBubble:
        path.moveTo(12, 4);
        path.cubicTo(17.5, 4, 21, 7.5, 21, 11);
        path.cubicTo(21, 14.5, 17.5, 18, 12, 18);
        // The tail leaves the bottom of the bubble for its tip at (7, 21) and rejoins the outline
        // at (7.5, 16.8). The last curve ends on the starting point, so no closeSubpath is needed.
        path.lineTo(7, 21);
        path.lineTo(7.5, 16.8);
        path.cubicTo(4.5, 15.5, 3, 13.5, 3, 11);
        path.cubicTo(3, 7.5, 6.5, 4, 12, 4);
        painter.drawPath(path);
        break;
    case WalletIcon::AddPhoto:
    case WalletIcon::BrokenPicture:
        painter.drawRoundedRect(QRectF(3, 5, 18, 15), 2.5, 2.5);
        path.moveTo(3.5, 17);
        path.lineTo(9, 11.5);
        path.lineTo(13, 15.5);
        path.lineTo(15.5, 13);
        path.lineTo(20.5, 18);
        painter.drawPath(path);
        // The frame and the hills are common to both; the broken picture is struck through, the
        // other one gets a small sun.
        if (icon == WalletIcon::BrokenPicture) {
            painter.drawLine(QPointF(4, 3), QPointF(20, 22));
        } else {
            painter.drawEllipse(QPointF(16, 9), 1.5, 1.5);
        }
        break;
    case WalletIcon::Note:
        painter.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        painter.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        painter.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        painter.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
        break;
    case WalletIcon::ChevronDown:
        painter.drawLine(QPointF(6, 9), QPointF(12, 15));
        painter.drawLine(QPointF(12, 15), QPointF(18, 9));
        break;
    case WalletIcon::Cross:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    painter.restore();
}

} // namespace nimbrel
