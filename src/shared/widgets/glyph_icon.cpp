/*
 * Paints each icon from lines, arcs and simple shapes whose points are shares of a square, so one
 * set of numbers serves every size. paintGlyph() finds the square, sets a shared pen and draws the
 * chosen glyph; solid shapes swap the pen for a brush.
 */
#include "shared/widgets/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nimbrel {
namespace {

// Stroke width as a share of the glyph's side.
constexpr double kGlyphIconStrokeShare = 0.09;

} // namespace

void paintGlyph(QPainter &p, Glyph glyph, const QRectF &box, const QColor &color)
{
    // Takes the largest centred square: a box 40 wide and 20 high gives s = 20, starting 10 from
    // the left, so the glyph is not stretched.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&r, s](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A side of 20 gives a stroke of 1.8; below about 13.3 the floor of 1.2 takes over.
    QPen pen(color, std::max(1.2, s * kGlyphIconStrokeShare), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    switch (glyph) {
    case Glyph::Close:
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    case Glyph::MoreHorizontal:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (double x : {0.22, 0.5, 0.78}) {
            p.drawEllipse(at(x, 0.5), s * 0.075, s * 0.075);
        }
        break;
    case Glyph::Back:
        p.drawPolyline(QPolygonF({at(0.6, 0.22), at(0.32, 0.5), at(0.6, 0.78)}));
        break;
    case Glyph::Forward:
        p.drawPolyline(QPolygonF({at(0.4, 0.22), at(0.68, 0.5), at(0.4, 0.78)}));
        break;
    case Glyph::Refresh: {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // arc runs from 60 to 350 degrees, with the arrow head at its 60-degree end.
        p.drawArc(QRectF(at(0.22, 0.22), at(0.78, 0.78)), 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(at(0.62, 0.12));
        head.lineTo(at(0.66, 0.29));
        head.lineTo(at(0.49, 0.31));
        p.drawPath(head);
        break;
    }
    case Glyph::Copy:
        p.drawRoundedRect(QRectF(at(0.36, 0.34), at(0.8, 0.84)), s * 0.06, s * 0.06);
        p.drawPolyline(
            QPolygonF({at(0.24, 0.66), at(0.2, 0.66), at(0.2, 0.16), at(0.64, 0.16), at(0.64, 0.22)}));
        break;
    case Glyph::Share:
        p.drawPolyline(QPolygonF({at(0.34, 0.42), at(0.22, 0.42), at(0.22, 0.84), at(0.78, 0.84),
                                  at(0.78, 0.42), at(0.66, 0.42)}));
        p.drawLine(at(0.5, 0.14), at(0.5, 0.6));
        p.drawPolyline(QPolygonF({at(0.36, 0.28), at(0.5, 0.14), at(0.64, 0.28)}));
        break;
    case Glyph::OpenInBrowser:
        p.drawEllipse(QRectF(at(0.16, 0.16), at(0.84, 0.84)));
        p.drawLine(at(0.16, 0.5), at(0.84, 0.5));
        p.drawEllipse(QRectF(at(0.36, 0.16), at(0.64, 0.84)));
        break;
    case Glyph::Lock:
        // The half ellipse ends at y = 0.34, where the legs take over; they reach 0.46, just
        // inside the body that starts at 0.44, so no gap shows.
        p.drawArc(QRectF(at(0.32, 0.12), at(0.68, 0.56)), 0, 180 * 16);
        p.drawLine(at(0.32, 0.34), at(0.32, 0.46));
        p.drawLine(at(0.68, 0.34), at(0.68, 0.46));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(at(0.22, 0.44), at(0.78, 0.88)), s * 0.08, s * 0.08);
        break;
    }
    p.restore();
}

} // namespace nimbrel
