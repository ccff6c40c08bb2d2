/*
 * Paints the small line icons through a single function that switches on the icon. It first fits a
 * centred square into the given box, and every shape is then placed in fractions of that square,
 * so the same coordinates serve any size. The painter's state is saved before the first change and
 * restored at the end, so the pens, brushes and render hint set here never reach the caller.
 */
#include "features/conversation/widgets/composer/attach_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

constexpr double kAttachIconsStroke = 0.085; // of the box's side

} // namespace

void paintAttachIcon(QPainter &p, AttachIcon icon, const QRectF &box, const QColor &color)
{
    // The shorter side wins, so a wide box does not stretch the icon: a 30 by 18 px box gives an
    // 18 px square starting 6 px from its left edge.
    const double side = std::min(box.width(), box.height());
    const QRectF b(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const auto at = [&b](double x, double y) {
        return QPointF(b.left() + x * b.width(), b.top() + y * b.height());
    };
    const auto rect = [&b, &at](double x, double y, double w, double h) {
        return QRectF(at(x, y), QSizeF(w * b.width(), h * b.height()));
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The floor keeps small icons from fading to a hairline: at 18 px the stroke is 1.53 px, and
    // below about 14 px it stays at 1.2.
    p.setPen(
        QPen(color, std::max(1.2, kAttachIconsStroke * side), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case AttachIcon::Image: {
        p.drawRoundedRect(rect(0.12, 0.18, 0.76, 0.64), 0.1 * side, 0.1 * side);
        QPainterPath hills;
        hills.moveTo(at(0.14, 0.76));
        hills.lineTo(at(0.4, 0.5));
        hills.lineTo(at(0.58, 0.66));
        hills.lineTo(at(0.68, 0.57));
        hills.lineTo(at(0.86, 0.74));
        p.drawPath(hills);
        p.drawEllipse(at(0.66, 0.36), 0.06 * side, 0.06 * side);
        break;
    }
    case AttachIcon::File: {
        QPainterPath sheet;
        sheet.moveTo(at(0.24, 0.1));
        sheet.lineTo(at(0.58, 0.1));
        sheet.lineTo(at(0.78, 0.3));
        sheet.lineTo(at(0.78, 0.9));
        sheet.lineTo(at(0.24, 0.9));
        sheet.closeSubpath();
        p.drawPath(sheet);
        QPainterPath fold;
        fold.moveTo(at(0.58, 0.1));
        fold.lineTo(at(0.58, 0.3));
        fold.lineTo(at(0.78, 0.3));
        p.drawPath(fold);
        p.drawLine(at(0.36, 0.55), at(0.66, 0.55));
        p.drawLine(at(0.36, 0.72), at(0.66, 0.72));
        break;
    }
    case AttachIcon::Gift: {
        p.drawRect(rect(0.16, 0.34, 0.68, 0.16));
        p.drawRect(rect(0.22, 0.5, 0.56, 0.38));
        p.drawLine(at(0.5, 0.34), at(0.5, 0.88));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This loop leaves its lower right quarter open and the next one its lower left, so both
        // openings face the ribbon at 0.5.
        p.drawArc(rect(0.3, 0.14, 0.2, 0.2), 0, 270 * 16);
        p.drawArc(rect(0.5, 0.14, 0.2, 0.2), -90 * 16, 270 * 16);
        break;
    }
    case AttachIcon::Wallet: {
        p.drawRoundedRect(rect(0.12, 0.24, 0.76, 0.58), 0.08 * side, 0.08 * side);
        p.drawLine(at(0.18, 0.24), at(0.64, 0.12));
        p.drawLine(at(0.64, 0.12), at(0.7, 0.24));
        p.drawRoundedRect(rect(0.6, 0.44, 0.28, 0.18), 0.05 * side, 0.05 * side);
        break;
    }
    case AttachIcon::VideoCamera: {
        // This icon is filled, not outlined, so the shared pen is switched off; otherwise its
        // stroke would widen both shapes.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(rect(0.1, 0.28, 0.56, 0.44), 0.08 * side, 0.08 * side);
        QPainterPath cone;
        cone.moveTo(at(0.68, 0.45));
        cone.lineTo(at(0.9, 0.3));
        cone.lineTo(at(0.9, 0.7));
        cone.lineTo(at(0.68, 0.55));
        cone.closeSubpath();
        p.drawPath(cone);
        break;
    }
    case AttachIcon::Warning: {
        // A heavier pen than the shared one, at least 2 px wide; the 0.12 share takes over above a
        // side of about 17 px.
        p.setPen(QPen(color, std::max(2.0, 0.12 * side), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.5, 0.2), at(0.5, 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at(0.5, 0.8), 0.07 * side, 0.07 * side);
        break;
    }
    }
    p.restore();
}

} // namespace nimbrel
