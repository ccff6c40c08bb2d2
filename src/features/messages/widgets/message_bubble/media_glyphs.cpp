/*
 * Draws each symbol from strokes and simple shapes whose coordinates are shares of one square's
 * side, so proportions hold at different sizes. paintMediaGlyph fits that square into the box,
 * saves the painter, draws the chosen symbol and restores the painter, which keeps pen, brush and
 * render hint changes from reaching the caller. Stroked symbols take their pen from
 * mediaGlyphsStrokeOf, and the two seek symbols share paintCircularArrow, which mirrors one shape.
 */
#include "features/messages/widgets/message_bubble/media_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace nimbrel {

namespace {

QPen mediaGlyphsStrokeOf(const QColor &color, double side, double share = 0.09)
{
    // The width scales with the symbol but stops shrinking at 1.2: with the default share a side
    // of 30 gives 2.7, while a side of 10 would give 0.9 and gets 1.2.
    QPen pen(color, std::max(1.2, side * share));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintCircularArrow(QPainter &painter, const QRectF &s, const QColor &color, bool forward)
{
    const double side = s.width();
    painter.setPen(mediaGlyphsStrokeOf(color, side, 0.08));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = s.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12);
    // An open ring from the top, with the arrow head at the top opening.
    const double start = forward ? 60 : 120;
    // drawArc takes sixteenths of a degree, counted counter-clockwise from three o'clock. Forward
    // runs from 60 by 300 to 360 degrees, backward from 120 by -300 to -180, so a 60 degree gap
    // stays at the upper right or, mirrored, at the upper left.
    const double span = forward ? 300 : -300;
    painter.drawArc(ring, int(start * 16), int(span * 16));
    const double angle = (forward ? 60.0 : 120.0) * std::numbers::pi / 180.0;
    // The tip sits where the arc starts, so this angle must stay equal to the start above. Painter
    // y grows downward while the angle turns upward, hence the subtracted sine.
    const QPointF tip(ring.center().x() + ring.width() / 2 * std::cos(angle),
                      ring.center().y() - ring.height() / 2 * std::sin(angle));
    const double head = side * 0.2;
    const double dir = forward ? 1 : -1;
    QPainterPath arrow;
    // Only the horizontal offsets carry the direction, which mirrors the head for the backward
    // arrow.
    arrow.moveTo(tip + QPointF(-dir * head, -head * 0.2));
    arrow.lineTo(tip);
    arrow.lineTo(tip + QPointF(-dir * head * 0.2, head));
    painter.drawPath(arrow);
}

} // namespace

void paintMediaGlyph(QPainter &painter, MediaGlyph glyph, const QRectF &box, const QColor &color)
{
    // The shorter side sets the size: a 40 x 24 box at the origin gives a 24 pixel square starting
    // at x = 8.
    const double side = std::min(box.width(), box.height());
    const QRectF s(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Cases leave by break rather than return, so the restore after the switch always matches the
    // save.
    switch (glyph) {
    case MediaGlyph::Play: {
        QPainterPath path;
        path.moveTo(s.left() + side * 0.3, s.top() + side * 0.2);
        path.lineTo(s.left() + side * 0.8, s.center().y());
        path.lineTo(s.left() + side * 0.3, s.bottom() - side * 0.2);
        path.closeSubpath();
        // Outlining the filled triangle in its own colour with round joins softens its corners.
        painter.setPen(mediaGlyphsStrokeOf(color, side, 0.06));
        painter.setBrush(color);
        painter.drawPath(path);
        break;
    }
    case MediaGlyph::Pause: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The bars span 0.26 to 0.44 and 0.56 to 0.74 of the side, leaving a gap of 0.12 between
        // them.
        const double w = side * 0.18;
        painter.drawRoundedRect(QRectF(s.left() + side * 0.26, s.top() + side * 0.2, w, side * 0.6), w / 3,
                                w / 3);
        painter.drawRoundedRect(QRectF(s.right() - side * 0.26 - w, s.top() + side * 0.2, w, side * 0.6),
                                w / 3, w / 3);
        break;
    }
    case MediaGlyph::Back: {
        painter.setPen(mediaGlyphsStrokeOf(color, side, 0.11));
        QPainterPath path;
        path.moveTo(s.left() + side * 0.62, s.top() + side * 0.18);
        path.lineTo(s.left() + side * 0.3, s.center().y());
        path.lineTo(s.left() + side * 0.62, s.bottom() - side * 0.18);
        painter.drawPath(path);
        break;
    }
    case MediaGlyph::More: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double r = side * 0.09;
        // Centres 0.28 apart with a radius of 0.09 leave 0.10 of the side between neighbouring
        // dots.
        for (const double x : {0.22, 0.5, 0.78}) {
            painter.drawEllipse(QPointF(s.left() + side * x, s.center().y()), r, r);
        }
        break;
    }
    case MediaGlyph::Download: {
        painter.setPen(mediaGlyphsStrokeOf(color, side));
        painter.drawLine(QPointF(s.center().x(), s.top() + side * 0.14),
                         QPointF(s.center().x(), s.top() + side * 0.62));
        QPainterPath head;
        head.moveTo(s.left() + side * 0.3, s.top() + side * 0.44);
        head.lineTo(s.center().x(), s.top() + side * 0.64);
        head.lineTo(s.right() - side * 0.3, s.top() + side * 0.44);
        painter.drawPath(head);
        QPainterPath tray;
        tray.moveTo(s.left() + side * 0.16, s.top() + side * 0.66);
        tray.lineTo(s.left() + side * 0.16, s.bottom() - side * 0.16);
        tray.lineTo(s.right() - side * 0.16, s.bottom() - side * 0.16);
        tray.lineTo(s.right() - side * 0.16, s.top() + side * 0.66);
        painter.drawPath(tray);
        break;
    }
    case MediaGlyph::Close: {
        painter.setPen(mediaGlyphsStrokeOf(color, side, 0.1));
        const double m = side * 0.24;
        painter.drawLine(s.topLeft() + QPointF(m, m), s.bottomRight() - QPointF(m, m));
        painter.drawLine(QPointF(s.right() - m, s.top() + m), QPointF(s.left() + m, s.bottom() - m));
        break;
    }
    case MediaGlyph::SeekBack:
    case MediaGlyph::SeekForward:
        paintCircularArrow(painter, s, color, glyph == MediaGlyph::SeekForward);
        break;
    case MediaGlyph::BrokenPicture: {
        painter.setPen(mediaGlyphsStrokeOf(color, side, 0.06));
        painter.setBrush(Qt::NoBrush);
        const QRectF frame = s.adjusted(side * 0.12, side * 0.2, -side * 0.12, -side * 0.2);
        painter.drawRoundedRect(frame, side * 0.06, side * 0.06);
        QPainterPath hills;
        hills.moveTo(frame.left() + side * 0.06, frame.bottom() - side * 0.08);
        hills.lineTo(frame.left() + side * 0.28, frame.top() + side * 0.28);
        hills.lineTo(frame.left() + side * 0.44, frame.bottom() - side * 0.22);
        hills.lineTo(frame.left() + side * 0.56, frame.top() + side * 0.34);
        hills.lineTo(frame.right() - side * 0.06, frame.bottom() - side * 0.08);
        painter.drawPath(hills);
        // The strike comes last so that it lies over the frame and the hills.
        painter.drawLine(s.topLeft() + QPointF(side * 0.1, side * 0.1),
                         s.bottomRight() - QPointF(side * 0.1, side * 0.1));
        break;
    }
    case MediaGlyph::VideoCamera: {
        painter.setPen(mediaGlyphsStrokeOf(color, side, 0.07));
        painter.setBrush(Qt::NoBrush);
        const QRectF body(s.left() + side * 0.1, s.top() + side * 0.28, side * 0.56, side * 0.44);
        painter.drawRoundedRect(body, side * 0.08, side * 0.08);
        QPainterPath lens;
        // The lens starts 0.04 of the side beyond the body, so the two outlines stay apart.
        lens.moveTo(body.right() + side * 0.04, s.center().y() - side * 0.04);
        lens.lineTo(s.right() - side * 0.08, s.top() + side * 0.3);
        lens.lineTo(s.right() - side * 0.08, s.bottom() - side * 0.3);
        lens.lineTo(body.right() + side * 0.04, s.center().y() + side * 0.04);
        lens.closeSubpath();
        painter.drawPath(lens);
        break;
    }
    }
    painter.restore();
}

} // namespace nimbrel
