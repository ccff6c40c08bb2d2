/*
 * Draws each icon from lines and curves given as shares of a unit square, so one set of
 * coordinates serves all sizes. paintChatPageIcon maps that square into the caller's box, sets a
 * common pen that some icons replace, and restores the painter at the end. ChatPageIconView wraps
 * the function in a fixed-size widget that repaints when its colour is set.
 */
#include "shared/widgets/chat_page_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nimbrel {
namespace {

// Stroke width as a share of the icon's side.
constexpr double kChatPageIconsStrokeShare = 0.08;

} // namespace

void paintChatPageIcon(QPainter &p, ChatPageIcon icon, const QRectF &box, const QColor &color)
{
    // A box that isn't square uses the largest centred square: 40 x 24 gives s = 24, starting 8
    // pixels in from the left.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&r, s](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    auto rect = [&at](double x1, double y1, double x2, double y2) { return QRectF(at(x1, y1), at(x2, y2)); };

    // Paired with restore() after the switch. Each case must leave by break, since an early return
    // would skip it and leak the pen and brush to the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The floor keeps small icons visible: 0.08 x 24 = 1.92, but below a side of 15 the width
    // stays at 1.2.
    const double stroke = std::max(1.2, s * kChatPageIconsStrokeShare);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);

    switch (icon) {
    case ChatPageIcon::Search:
        p.drawEllipse(rect(0.16, 0.16, 0.66, 0.66));
        p.drawLine(at(0.6, 0.6), at(0.84, 0.84));
        break;
    case ChatPageIcon::Clear:
        // Without a pen the disc keeps its exact size; an outline would widen it by half the
        // stroke.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(rect(0.1, 0.1, 0.9, 0.9));
        p.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.36, 0.36), at(0.64, 0.64));
        p.drawLine(at(0.64, 0.36), at(0.36, 0.64));
        break;
    case ChatPageIcon::EmptyBox: {
        // A thinner share suits this large picture: a side of 120 gets 3 pixels, and below 60 the
        // floor of 1.5 applies.
        p.setPen(QPen(color, std::max(1.5, s * 0.025), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QColor fill = color;
        fill.setAlphaF(0.12f);
        QPainterPath front;
        // The first point is repeated at the end because addPolygon leaves the outline open and
        // drawPath would miss the last edge.
        front.addPolygon(QPolygonF({at(0.2, 0.42), at(0.5, 0.54), at(0.8, 0.42), at(0.8, 0.74), at(0.5, 0.86),
                                    at(0.2, 0.74), at(0.2, 0.42)}));
        p.fillPath(front, fill);
        p.drawPath(front);
        p.drawLine(at(0.5, 0.54), at(0.5, 0.86));
        // The open flaps.
        p.drawPolyline(QPolygonF({at(0.2, 0.42), at(0.1, 0.3), at(0.4, 0.2), at(0.5, 0.3)}));
        p.drawPolyline(QPolygonF({at(0.8, 0.42), at(0.9, 0.3), at(0.6, 0.2), at(0.5, 0.3)}));
        // These two lines complete the rim of the opening behind the front edge.
        p.drawLine(at(0.5, 0.3), at(0.2, 0.42));
        p.drawLine(at(0.5, 0.3), at(0.8, 0.42));
        break;
    }
    case ChatPageIcon::Megaphone: {
        QPainterPath horn;
        horn.moveTo(at(0.16, 0.4));
        horn.lineTo(at(0.38, 0.4));
        horn.lineTo(at(0.74, 0.18));
        horn.lineTo(at(0.74, 0.82));
        horn.lineTo(at(0.38, 0.6));
        horn.lineTo(at(0.16, 0.6));
        horn.closeSubpath();
        p.drawPath(horn);
        p.drawLine(at(0.38, 0.4), at(0.38, 0.6));
        p.drawPolyline(QPolygonF({at(0.26, 0.6), at(0.32, 0.82), at(0.42, 0.82), at(0.4, 0.63)}));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at -70 and spanning 140 gives an arc that bulges evenly to the right.
        p.drawArc(rect(0.72, 0.38, 0.9, 0.62), -70 * 16, 140 * 16);
        break;
    }
    case ChatPageIcon::Clock:
        p.drawEllipse(rect(0.12, 0.12, 0.88, 0.88));
        p.drawPolyline(QPolygonF({at(0.5, 0.28), at(0.5, 0.5), at(0.66, 0.6)}));
        break;
    case ChatPageIcon::Eye: {
        QPainterPath lid;
        lid.moveTo(at(0.08, 0.5));
        // A quadratic curve goes only halfway to its control point: with ends at 0.5 and control
        // at 0.1 the lid peaks at 0.3.
        lid.quadTo(at(0.5, 0.1), at(0.92, 0.5));
        lid.quadTo(at(0.5, 0.9), at(0.08, 0.5));
        p.drawPath(lid);
        p.drawEllipse(at(0.5, 0.5), s * 0.12, s * 0.12);
        break;
    }
    case ChatPageIcon::Inbox:
        p.drawPolyline(QPolygonF({at(0.12, 0.56), at(0.3, 0.2), at(0.7, 0.2), at(0.88, 0.56)}));
        p.drawPolyline(QPolygonF({at(0.12, 0.56), at(0.36, 0.56), at(0.42, 0.66), at(0.58, 0.66),
                                  at(0.64, 0.56), at(0.88, 0.56)}));
        p.drawRoundedRect(rect(0.12, 0.56, 0.88, 0.84), s * 0.04, s * 0.04);
        break;
    case ChatPageIcon::ChevronUp:
        p.drawPolyline(QPolygonF({at(0.26, 0.62), at(0.5, 0.38), at(0.74, 0.62)}));
        break;
    case ChatPageIcon::Info:
        p.drawEllipse(rect(0.12, 0.12, 0.88, 0.88));
        p.drawLine(at(0.5, 0.46), at(0.5, 0.7));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Sized from the stroke, so the dot keeps its proportion to the stem when the minimum
        // width applies.
        p.drawEllipse(at(0.5, 0.32), stroke * 0.7, stroke * 0.7);
        break;
    case ChatPageIcon::BrokenImage:
        p.drawPolyline(QPolygonF({at(0.46, 0.16), at(0.16, 0.16), at(0.16, 0.84), at(0.5, 0.84)}));
        p.drawPolyline(QPolygonF({at(0.6, 0.16), at(0.84, 0.16), at(0.84, 0.84), at(0.62, 0.84)}));
        // The jagged tear closes the left half; the right half stays open towards it.
        p.drawPolyline(QPolygonF({at(0.46, 0.16), at(0.54, 0.4), at(0.46, 0.6), at(0.5, 0.84)}));
        p.drawPolyline(QPolygonF({at(0.2, 0.72), at(0.34, 0.56), at(0.44, 0.66)}));
        break;
    }
    p.restore();
}

ChatPageIconView::ChatPageIconView(ChatPageIcon icon, int side, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setFixedSize(side, side);
    // Clicks pass through to the widget beneath, so an icon placed on a button or row doesn't
    // swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatPageIconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ChatPageIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChatPageIcon(p, m_icon, QRectF(rect()), m_color);
}

} // namespace nimbrel
