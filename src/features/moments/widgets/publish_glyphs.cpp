/*
 * Draws icons as strokes whose points are fractions of a square, so one set of numbers serves
 * every size. The square is fitted into the given box, a shared pen is set up, and the switch then
 * draws the chosen shape. The flame alone replaces the stroke with a fill. The painter's state is
 * saved before and restored after, so the caller's pen, brush and hints survive.
 */
#include "features/moments/widgets/publish_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nimbrel {

namespace {

constexpr double kPublishGlyphsLine = 0.08; // stroke width, in sides of the box

} // namespace

void paintPublishGlyph(QPainter &p, PublishGlyph glyph, const QRectF &box, const QColor &color)
{
    // The largest centred square keeps icons undistorted in an oblong box. A box 40 by 24 at the
    // origin gives side 24 and a left edge at 8.
    const double side = std::min(box.width(), box.height());
    const QRectF b(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // Maps 0 to 1 across the square, with y growing downwards, so (0.5, 0.5) is its centre.
    const auto at = [&b](double x, double y) {
        return QPointF(b.left() + b.width() * x, b.top() + b.height() * y);
    };
    const auto rect = [&at](double x1, double y1, double x2, double y2) {
        return QRectF(at(x1, y1), at(x2, y2));
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but not below 1.2: side 20 gives 1.6, while side 10 would
    // give 0.8 and gets 1.2.
    p.setPen(
        QPen(color, std::max(1.2, side * kPublishGlyphsLine), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case PublishGlyph::Album:
        p.drawRoundedRect(rect(0.22, 0.1, 0.92, 0.72), side * 0.08, side * 0.08);
        // The open corner to the left and below suggests a second picture behind the first.
        p.drawPolyline(QList<QPointF>{at(0.08, 0.3), at(0.08, 0.9), at(0.74, 0.9)});
        p.drawPolyline(
            QList<QPointF>{at(0.3, 0.62), at(0.48, 0.42), at(0.62, 0.56), at(0.72, 0.46), at(0.86, 0.62)});
        break;
    case PublishGlyph::Picture:
    // Both variants share the drawing, and the broken one adds a diagonal stroke across it.
    case PublishGlyph::BrokenPicture:
        p.drawRoundedRect(rect(0.1, 0.16, 0.9, 0.84), side * 0.08, side * 0.08);
        p.drawPolyline(
            QList<QPointF>{at(0.18, 0.74), at(0.4, 0.5), at(0.56, 0.64), at(0.68, 0.54), at(0.84, 0.72)});
        p.drawEllipse(at(0.66, 0.34), side * 0.06, side * 0.06);
        if (glyph == PublishGlyph::BrokenPicture) {
            p.drawLine(at(0.12, 0.12), at(0.88, 0.88));
        }
        break;
    case PublishGlyph::Camera:
    case PublishGlyph::CameraOff:
        p.drawRoundedRect(rect(0.08, 0.28, 0.92, 0.84), side * 0.1, side * 0.1);
        p.drawPolyline(QList<QPointF>{at(0.32, 0.28), at(0.4, 0.16), at(0.6, 0.16), at(0.68, 0.28)});
        p.drawEllipse(at(0.5, 0.56), side * 0.16, side * 0.16);
        if (glyph == PublishGlyph::CameraOff) {
            p.drawLine(at(0.1, 0.1), at(0.9, 0.9));
        }
        break;
    case PublishGlyph::Video: {
        p.drawRoundedRect(rect(0.06, 0.26, 0.66, 0.76), side * 0.08, side * 0.08);
        // The path is left open on the side facing the camera body, so no stroke is drawn there.
        QPainterPath lens;
        lens.moveTo(at(0.68, 0.44));
        lens.lineTo(at(0.94, 0.3));
        lens.lineTo(at(0.94, 0.72));
        lens.lineTo(at(0.68, 0.58));
        p.drawPath(lens);
        break;
    }
    case PublishGlyph::Hash:
        p.drawLine(at(0.38, 0.12), at(0.3, 0.88));
        p.drawLine(at(0.7, 0.12), at(0.62, 0.88));
        p.drawLine(at(0.14, 0.36), at(0.88, 0.36));
        p.drawLine(at(0.12, 0.64), at(0.86, 0.64));
        break;
    case PublishGlyph::At: {
        p.drawEllipse(at(0.5, 0.5), side * 0.16, side * 0.16);
        QPainterPath ring;
        ring.moveTo(at(0.66, 0.36));
        ring.lineTo(at(0.66, 0.6));
        ring.cubicTo(at(0.66, 0.74), at(0.88, 0.74), at(0.88, 0.52));
        // The arc starts at the right-hand middle and runs 300 degrees counterclockwise, which
        // leaves the gap at the lower right. arcTo joins it to the tail's end at (0.88, 0.52) with
        // a short line.
        ring.arcTo(rect(0.12, 0.12, 0.88, 0.88), 0, 300);
        p.drawPath(ring);
        break;
    }
    case PublishGlyph::Cross:
        p.drawLine(at(0.24, 0.24), at(0.76, 0.76));
        p.drawLine(at(0.76, 0.24), at(0.24, 0.76));
        break;
    case PublishGlyph::ChevronDown:
        p.drawPolyline(QList<QPointF>{at(0.24, 0.38), at(0.5, 0.64), at(0.76, 0.38)});
        break;
    case PublishGlyph::Check:
        p.drawPolyline(QList<QPointF>{at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.3)});
        break;
    case PublishGlyph::Flame: {
        QPainterPath flame;
        flame.moveTo(at(0.5, 0.92));
        flame.cubicTo(at(0.18, 0.9), at(0.12, 0.6), at(0.3, 0.42));
        flame.cubicTo(at(0.34, 0.56), at(0.42, 0.6), at(0.46, 0.56));
        flame.cubicTo(at(0.36, 0.34), at(0.5, 0.16), at(0.58, 0.08));
        flame.cubicTo(at(0.62, 0.3), at(0.9, 0.44), at(0.86, 0.68));
        flame.cubicTo(at(0.84, 0.84), at(0.7, 0.92), at(0.5, 0.92));
        // The outline ends at its starting point (0.5, 0.92), so it fills as a closed shape. The
        // pen is off so that no stroke thickens it.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(flame);
        break;
    }
    }
    p.restore();
}

} // namespace nimbrel
