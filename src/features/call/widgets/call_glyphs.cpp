/*
 * Draws each call icon from lines, arcs and curves given in fixed coordinates on a small square
 * grid. The entry point maps that grid onto the middle of the requested box, sets a round outline
 * pen, and then picks the shape by glyph; the handset shapes switch to a plain fill instead.
 * Helpers assume that this mapping and pen are already in place. The painter's state is saved
 * first and restored last, so callers find it as they left it.
 */
#include "features/call/widgets/call_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

// Glyphs are drawn on a 24-unit square and scaled to the box.
constexpr double kUnits = 24.0;
// Measured in grid units, so lines thicken with the icon: a 48 px box doubles the grid and gives 4
// px lines.
constexpr double kCallGlyphsStroke = 2.0;

// The outline is closed and meant to be filled, unlike the other shapes, which are stroked.
QPainterPath receiver()
{
    // A handset lying on its back: two ear pieces joined by a curved grip.
    QPainterPath path;
    path.moveTo(6.6, 10.8);
    path.cubicTo(8.0, 13.6, 10.4, 16.0, 13.2, 17.4);
    path.lineTo(15.4, 15.2);
    path.cubicTo(15.7, 14.9, 16.1, 14.8, 16.4, 14.9);
    path.cubicTo(17.5, 15.3, 18.7, 15.5, 20.0, 15.5);
    path.cubicTo(20.6, 15.5, 21.0, 15.9, 21.0, 16.5);
    path.lineTo(21.0, 20.0);
    path.cubicTo(21.0, 20.6, 20.6, 21.0, 20.0, 21.0);
    path.cubicTo(10.6, 21.0, 3.0, 13.4, 3.0, 4.0);
    path.cubicTo(3.0, 3.4, 3.4, 3.0, 4.0, 3.0);
    path.lineTo(7.5, 3.0);
    path.cubicTo(8.1, 3.0, 8.5, 3.4, 8.5, 4.0);
    path.cubicTo(8.5, 5.3, 8.7, 6.5, 9.1, 7.6);
    path.cubicTo(9.2, 7.9, 9.1, 8.3, 8.8, 8.6);
    path.closeSubpath();
    return path;
}

// The lens is left open on its left side, where the body's right edge at x = 16 already closes it.
void drawCamera(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 6.5, 13.5, 11), 2.2, 2.2);
    QPainterPath lens;
    lens.moveTo(16, 10.5);
    lens.lineTo(21.5, 7.5);
    lens.lineTo(21.5, 16.5);
    lens.lineTo(16, 13.5);
    p.drawPath(lens);
}

// The arc's lowest point, (12, 17.5), is where the stem starts, so the two strokes join. The
// coordinates mirror around x = 12.
void drawMic(QPainter &p)
{
    p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
    QPainterPath arc;
    arc.moveTo(5.5, 11);
    arc.cubicTo(5.5, 15, 8.5, 17.5, 12, 17.5);
    arc.cubicTo(15.5, 17.5, 18.5, 15, 18.5, 11);
    p.drawPath(arc);
    p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
    p.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
}

// Runs corner to corner over a shape drawn before it, turning it into its "off" form.
void drawSlash(QPainter &p)
{
    p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
}

} // namespace

void paintCallGlyph(QPainter &painter, CallGlyph glyph, const QRectF &box, const QColor &color)
{
    // The shorter side sets the size so the icon is never stretched: a 40 by 24 box gives a 24 px
    // icon moved 8 px to the right.
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kUnits, side / kUnits);
    QPen pen(color, kCallGlyphsStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case CallGlyph::Phone:
        // Without a pen the fill keeps the exact outline; a stroke would fatten the handset by one
        // unit all round.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(receiver());
        break;
    case CallGlyph::HangUp:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Turns the handset around the grid's centre. The painter would otherwise rotate around
        // the grid's corner and swing the shape out of the box. The y axis points down, so 135
        // degrees turns clockwise.
        painter.translate(12, 12);
        painter.rotate(135);
        painter.translate(-12, -12);
        painter.drawPath(receiver());
        break;
    case CallGlyph::Mic:
        drawMic(painter);
        break;
    case CallGlyph::MicOff:
        drawMic(painter);
        drawSlash(painter);
        break;
    case CallGlyph::Camera:
        drawCamera(painter);
        break;
    case CallGlyph::CameraOff:
        drawCamera(painter);
        drawSlash(painter);
        break;
    case CallGlyph::Speaker: {
        QPainterPath body;
        body.moveTo(3.5, 9);
        body.lineTo(7.5, 9);
        body.lineTo(12.5, 4.5);
        body.lineTo(12.5, 19.5);
        body.lineTo(7.5, 15);
        body.lineTo(3.5, 15);
        body.closeSubpath();
        painter.drawPath(body);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at -60 and spanning 120 gives a wave that bulges right, even above and below
        // the middle.
        painter.drawArc(QRectF(10.5, 8, 8, 8), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(9, 4.5, 13, 15), -60 * 16, 120 * 16);
        break;
    }
    case CallGlyph::Minus:
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case CallGlyph::Cross:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case CallGlyph::Square:
        painter.drawRoundedRect(QRectF(5.5, 5.5, 13, 13), 1.5, 1.5);
        break;
    case CallGlyph::Hourglass: {
        painter.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
        painter.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
        // Two separate curves, left and right, that touch at the waist (12, 12). The second moveTo
        // starts a new subpath, so no line joins them.
        QPainterPath glass;
        glass.moveTo(7.5, 3.5);
        glass.cubicTo(7.5, 9, 12, 10, 12, 12);
        glass.cubicTo(12, 14, 7.5, 15, 7.5, 20.5);
        glass.moveTo(16.5, 3.5);
        glass.cubicTo(16.5, 9, 12, 10, 12, 12);
        glass.cubicTo(12, 14, 16.5, 15, 16.5, 20.5);
        painter.drawPath(glass);
        break;
    }
    }
    painter.restore();
}

} // namespace nimbrel
