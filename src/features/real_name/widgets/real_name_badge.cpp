/*
 * Draws the verification screens' line icons with QPainter, without image files. Each icon is
 * described in fractions of a box, so the same shapes serve any size. paintRealNameIcon() sets up
 * the pen and picks the shape; the two widgets call it, one over a tinted disc and one on its own.
 */
#include "features/real_name/widgets/real_name_badge.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

constexpr double kBadgeOpacity = 0.12;
constexpr double kRealNameBadgeIconShare = 0.5; // of the badge's diameter

// The line is a twelfth of the box width but at least 1.5: a box 24 wide gets 2, and one 12 wide
// gets 1.5 instead of 1, which keeps small icons legible.
QPen realNameBadgeLinePen(const QColor &color, const QRectF &box)
{
    QPen pen(color, std::max(1.5, box.width() / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Maps a fraction of the box to a point: x 0.5 in a box with left 10 and width 40 gives 30. The y
// fraction grows downwards.
QPointF at(const QRectF &box, double x, double y)
{
    return {box.left() + box.width() * x, box.top() + box.height() * y};
}

void paintShieldCheck(QPainter &p, const QRectF &b)
{
    QPainterPath shield;
    shield.moveTo(at(b, 0.5, 0.06));
    shield.lineTo(at(b, 0.86, 0.2));
    shield.cubicTo(at(b, 0.86, 0.6), at(b, 0.7, 0.82), at(b, 0.5, 0.94));
    // Mirrors the previous curve about x 0.5, so a change to one side needs the same change here.
    shield.cubicTo(at(b, 0.3, 0.82), at(b, 0.14, 0.6), at(b, 0.14, 0.2));
    shield.closeSubpath();
    p.drawPath(shield);
    QPainterPath check;
    check.moveTo(at(b, 0.34, 0.5));
    check.lineTo(at(b, 0.46, 0.62));
    check.lineTo(at(b, 0.68, 0.38));
    p.drawPath(check);
}

void paintHourglass(QPainter &p, const QRectF &b)
{
    p.drawLine(at(b, 0.24, 0.08), at(b, 0.76, 0.08));
    p.drawLine(at(b, 0.24, 0.92), at(b, 0.76, 0.92));
    QPainterPath glass;
    glass.moveTo(at(b, 0.3, 0.08));
    glass.lineTo(at(b, 0.3, 0.26));
    glass.lineTo(at(b, 0.5, 0.5));
    glass.lineTo(at(b, 0.3, 0.74));
    glass.lineTo(at(b, 0.3, 0.92));
    // Starts a second, separate line for the right side; the two sides touch only at the centre,
    // which forms the neck.
    glass.moveTo(at(b, 0.7, 0.08));
    glass.lineTo(at(b, 0.7, 0.26));
    glass.lineTo(at(b, 0.5, 0.5));
    glass.lineTo(at(b, 0.7, 0.74));
    glass.lineTo(at(b, 0.7, 0.92));
    p.drawPath(glass);
}

void paintErrorOutline(QPainter &p, const QRectF &b)
{
    p.drawEllipse(b.adjusted(b.width() * 0.08, b.height() * 0.08, -b.width() * 0.08, -b.height() * 0.08));
    p.drawLine(at(b, 0.5, 0.28), at(b, 0.5, 0.56));
    // The pen's round cap turns this single point into a dot as wide as the line.
    p.drawPoint(at(b, 0.5, 0.72));
}

void paintAddPhoto(QPainter &p, const QRectF &b)
{
    p.drawRoundedRect(QRectF(at(b, 0.08, 0.28), at(b, 0.78, 0.86)), b.width() * 0.08, b.width() * 0.08);
    p.drawEllipse(at(b, 0.43, 0.57), b.width() * 0.14, b.width() * 0.14);
    // The plus is centred on (0.84, 0.2), which keeps it clear of the frame: its upright stands
    // right of the frame's edge at 0.78, and its bar lies above the top at 0.28.
    p.drawLine(at(b, 0.84, 0.06), at(b, 0.84, 0.34));
    p.drawLine(at(b, 0.7, 0.2), at(b, 0.98, 0.2));
}

void paintBrokenImage(QPainter &p, const QRectF &b)
{
    QPainterPath frame;
    frame.moveTo(at(b, 0.1, 0.55));
    frame.lineTo(at(b, 0.1, 0.12));
    frame.lineTo(at(b, 0.9, 0.12));
    frame.lineTo(at(b, 0.9, 0.45));
    frame.lineTo(at(b, 0.7, 0.6));
    frame.lineTo(at(b, 0.5, 0.45));
    frame.lineTo(at(b, 0.3, 0.62));
    frame.closeSubpath();
    p.drawPath(frame);
    // The lower piece's top edge follows the zigzag of the upper piece about 0.17 to 0.21 lower,
    // and that gap reads as the tear.
    QPainterPath lower;
    lower.moveTo(at(b, 0.1, 0.72));
    lower.lineTo(at(b, 0.3, 0.8));
    lower.lineTo(at(b, 0.5, 0.65));
    lower.lineTo(at(b, 0.7, 0.8));
    lower.lineTo(at(b, 0.9, 0.66));
    lower.lineTo(at(b, 0.9, 0.88));
    lower.lineTo(at(b, 0.1, 0.88));
    lower.closeSubpath();
    p.drawPath(lower);
}

void paintLock(QPainter &p, const QRectF &b)
{
    p.drawRoundedRect(QRectF(at(b, 0.2, 0.44), at(b, 0.8, 0.92)), b.width() * 0.08, b.width() * 0.08);
    QPainterPath shackle;
    shackle.moveTo(at(b, 0.32, 0.44));
    shackle.lineTo(at(b, 0.32, 0.3));
    // Starts at the left end of the arc's box, and the negative sweep runs clockwise over the top
    // to the right end. A positive sweep would bend down into the lock's body.
    shackle.arcTo(QRectF(at(b, 0.32, 0.1), at(b, 0.68, 0.46)), 180, -180);
    shackle.lineTo(at(b, 0.68, 0.44));
    p.drawPath(shackle);
}

} // namespace

void paintRealNameIcon(QPainter &painter, RealNameIcon icon, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(realNameBadgeLinePen(color, box));
    // The badge calls in with its tint brush still set; without this line the closed shapes would
    // be filled with it.
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case RealNameIcon::ShieldCheck:
        paintShieldCheck(painter, box);
        break;
    case RealNameIcon::Hourglass:
        paintHourglass(painter, box);
        break;
    case RealNameIcon::ErrorOutline:
        paintErrorOutline(painter, box);
        break;
    case RealNameIcon::AddPhoto:
        paintAddPhoto(painter, box);
        break;
    case RealNameIcon::BrokenImage:
        paintBrokenImage(painter, box);
        break;
    case RealNameIcon::Lock:
        paintLock(painter, box);
        break;
    }
    painter.restore();
}

RealNameBadge::RealNameBadge(RealNameIcon icon, QColor color, int diameter, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(std::move(color))
{
    setFixedSize(diameter, diameter);
}

void RealNameBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tint goes on a copy, because the icon is drawn afterwards in the full m_color.
    QColor ground = m_color;
    ground.setAlphaF(float(kBadgeOpacity));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(QRectF(rect()));
    // A badge 64 wide gives an icon box of 32 placed 16 from each edge.
    const double side = width() * kRealNameBadgeIconShare;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    paintRealNameIcon(p, m_icon, box, m_color);
}

RealNameIconView::RealNameIconView(RealNameIcon icon, QColor color, int size, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(std::move(color))
{
    setFixedSize(size, size);
}

void RealNameIconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void RealNameIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The line straddles the outline it follows, so the box is inset by one pixel on each side to
    // leave room for its outer half.
    paintRealNameIcon(p, m_icon, QRectF(rect()).adjusted(1, 1, -1, -1), m_color);
}

} // namespace nimbrel
