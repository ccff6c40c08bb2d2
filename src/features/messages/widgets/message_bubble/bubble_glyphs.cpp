/*
 * Draws one small mark by building its path on a fixed grid and letting the painter's transform
 * fit that grid to the caller's box. The path helpers only return geometry, while colour, pen and
 * brush are chosen in paintBubbleGlyph just before each path is drawn. Line marks are stroked with
 * a round pen and solid ones are filled without a pen. The painter's state is saved first and
 * restored last, so the caller gets it back unchanged.
 */
#include "features/messages/widgets/message_bubble/bubble_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace nimbrel {

namespace {

// Points of a glyph are given on a 24 x 24 grid.
constexpr double kBubbleGlyphsGrid = 24;

// The tick spans x from 4 to 18 before dx moves it sideways. A single tick passes 1, giving 5 to
// 19, which is centred on 12. The double tick passes -2.5 and 3.5, so the pair covers 1.5 to 21.5.
QPainterPath checkPath(double dx)
{
    QPainterPath path;
    path.moveTo(4 + dx, 12.5);
    path.lineTo(8.5 + dx, 17);
    path.lineTo(18 + dx, 7);
    return path;
}

// A diagonal arrow up and to the right (an outgoing call); an incoming call's points the other way.
QPainterPath arrowPath(bool outgoing)
{
    QPainterPath path;
    path.moveTo(6, 18);
    path.lineTo(18, 6);
    path.moveTo(10, 6);
    path.lineTo(18, 6);
    path.lineTo(18, 14);
    // The matrix maps (x, y) to (24 - x, 24 - y), a half turn about the grid's centre, so the tip
    // at (18, 6) lands on (6, 18).
    return outgoing ? path : QTransform(-1, 0, 0, -1, kBubbleGlyphsGrid, kBubbleGlyphsGrid).map(path);
}

// A bent arrow; an incoming missed call's is mirrored.
QPainterPath missedPath(bool outgoing)
{
    QPainterPath path;
    path.moveTo(4, 9);
    path.lineTo(11, 16);
    path.lineTo(20, 7);
    path.moveTo(14, 7);
    path.lineTo(20, 7);
    path.lineTo(20, 13);
    // Only x is flipped here, to 24 - x, so the tip at (20, 7) moves to (4, 7) and the arrow still
    // bends downwards.
    return outgoing ? path : QTransform(-1, 0, 0, 1, kBubbleGlyphsGrid, 0).map(path);
}

QPainterPath phonePath()
{
    QPainterPath path;
    path.moveTo(6.6, 10.8);
    path.cubicTo(8, 13.6, 10.4, 16, 13.2, 17.4);
    path.lineTo(15.4, 15.2);
    path.cubicTo(15.7, 14.9, 16.1, 14.8, 16.4, 15);
    path.cubicTo(17.5, 15.4, 18.7, 15.6, 20, 15.6);
    path.cubicTo(20.6, 15.6, 21, 16, 21, 16.6);
    path.lineTo(21, 20);
    path.cubicTo(21, 20.6, 20.6, 21, 20, 21);
    path.cubicTo(10.6, 21, 3, 13.4, 3, 4);
    path.cubicTo(3, 3.4, 3.4, 3, 4, 3);
    path.lineTo(7.5, 3);
    path.cubicTo(8.1, 3, 8.5, 3.4, 8.5, 4);
    path.cubicTo(8.5, 5.3, 8.7, 6.5, 9.1, 7.6);
    path.cubicTo(9.2, 7.9, 9.1, 8.3, 8.9, 8.6);
    path.closeSubpath();
    return path;
}

QPainterPath cameraPath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 6, 14, 12), 2.5, 2.5);
    // Starts a second subpath for the lens. The body ends at x = 16, so one grid unit stays open
    // between the two shapes.
    path.moveTo(17, 10.5);
    path.lineTo(22, 7);
    path.lineTo(22, 17);
    path.lineTo(17, 13.5);
    path.closeSubpath();
    return path;
}

} // namespace

void paintBubbleGlyph(QPainter &painter, BubbleGlyph glyph, const QRectF &box, const QColor &color)
{
    // The shorter side decides the size. A 30 x 20 box gives a side of 20, a scale of 20 / 24 and
    // 5 units left free at both left and right.
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    painter.scale(side / kBubbleGlyphsGrid, side / kBubbleGlyphsGrid);
    // The width is in grid units and scales with the glyph: a 48-pixel square doubles it to 4
    // pixels.
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case BubbleGlyph::Check:
        painter.drawPath(checkPath(1));
        break;
    case BubbleGlyph::DoubleCheck:
        painter.drawPath(checkPath(-2.5));
        painter.drawPath(checkPath(3.5));
        break;
    case BubbleGlyph::Error:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // The brush is set only now, because the ring above has to be drawn unfilled. The dot is
        // then filled without an outline.
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
        break;
    case BubbleGlyph::OutgoingCall:
        painter.drawPath(arrowPath(true));
        break;
    case BubbleGlyph::IncomingCall:
        painter.drawPath(arrowPath(false));
        break;
    case BubbleGlyph::MissedOutgoingCall:
        painter.drawPath(missedPath(true));
        break;
    case BubbleGlyph::MissedIncomingCall:
        painter.drawPath(missedPath(false));
        break;
    case BubbleGlyph::Phone:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(phonePath());
        break;
    case BubbleGlyph::VideoCamera:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(cameraPath());
        break;
    case BubbleGlyph::Chevron: {
        QPainterPath path;
        path.moveTo(9, 5);
        path.lineTo(16, 12);
        path.lineTo(9, 19);
        painter.drawPath(path);
        break;
    }
    case BubbleGlyph::ContactCard:
        // The painter holds its own copy of the pen, so the thinner width takes effect only once
        // the pen is set again.
        pen.setWidthF(1.8);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        painter.drawEllipse(QPointF(9, 10.5), 2.2, 2.2);
        painter.drawLine(QPointF(5.8, 16), QPointF(12.2, 16));
        painter.drawLine(QPointF(14.5, 10), QPointF(18, 10));
        painter.drawLine(QPointF(14.5, 13.5), QPointF(18, 13.5));
        break;
    }
    painter.restore();
}

} // namespace nimbrel
