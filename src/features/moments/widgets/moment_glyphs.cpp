/*
 * Draws the small line icons of the moments screens and offers a button that shows one of them.
 * paintMomentGlyph fits a square into the given box and draws in fractions of its side, so an icon
 * scales to any size; some glyphs are handed on to the shared paintGlyph with the same square and
 * colour. MomentGlyphButton keeps a glyph, a size and a colour and calls that function when
 * painting. visibilityGlyph chooses the icon for a moment's audience.
 */
#include "features/moments/widgets/moment_glyphs.h"

#include "shared/widgets/glyph_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel {

namespace {

constexpr double kMomentGlyphsLine = 0.085; // stroke width, in sides of the box
constexpr int kMomentGlyphsButtonPadding = 8;

QPainterPath momentGlyphsHeartPath(const QRectF &b)
{
    const double w = b.width();
    const double h = b.height();
    QPainterPath path;
    path.moveTo(b.left() + w * 0.5, b.top() + h * 0.88);
    path.cubicTo(b.left() + w * 0.1, b.top() + h * 0.6, b.left() + w * 0.02, b.top() + h * 0.38,
                 b.left() + w * 0.1, b.top() + h * 0.24);
    path.cubicTo(b.left() + w * 0.22, b.top() + h * 0.06, b.left() + w * 0.45, b.top() + h * 0.1,
                 b.left() + w * 0.5, b.top() + h * 0.3);
    path.cubicTo(b.left() + w * 0.55, b.top() + h * 0.1, b.left() + w * 0.78, b.top() + h * 0.06,
                 b.left() + w * 0.9, b.top() + h * 0.24);
    path.cubicTo(b.left() + w * 0.98, b.top() + h * 0.38, b.left() + w * 0.9, b.top() + h * 0.6,
                 b.left() + w * 0.5, b.top() + h * 0.88);
    return path;
}

} // namespace

MomentGlyph visibilityGlyph(MomentVisibility visibility)
{
    switch (visibility) {
    case MomentVisibility::Public:
        return MomentGlyph::Globe;
    case MomentVisibility::Contacts:
        return MomentGlyph::People;
    case MomentVisibility::Selected:
        return MomentGlyph::Person;
    case MomentVisibility::Private:
        return MomentGlyph::Lock;
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new enumerator is left out.
    return MomentGlyph::Globe;
}

void paintMomentGlyph(QPainter &p, MomentGlyph glyph, const QRectF &box, const QColor &color)
{
    const double side = std::min(box.width(), box.height());
    // The largest centred square: a box of 30 by 20 gives a side of 20 starting 5 px in, so a
    // glyph is not distorted.
    const QRectF b(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A side of 20 gives a stroke of 1.7 px. Below about 14 px the minimum takes over: 12 px would
    // give 1.02 and gets 1.2.
    QPen pen(color, std::max(1.2, side * kMomentGlyphsLine), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Maps fractions of the square to painter coordinates: in a square of 20 at the origin, (0.5,
    // 0.9) becomes (10, 18). Rectangles built from two such points take opposite corners, not a
    // corner and a size.
    const auto at = [&b](double x, double y) {
        return QPointF(b.left() + b.width() * x, b.top() + b.height() * y);
    };
    switch (glyph) {
    case MomentGlyph::Heart:
        p.drawPath(momentGlyphsHeartPath(b));
        break;
    case MomentGlyph::HeartFilled:
        p.setBrush(color);
        p.drawPath(momentGlyphsHeartPath(b));
        break;
    case MomentGlyph::Comment: {
        QPainterPath path;
        path.addRoundedRect(QRectF(at(0.1, 0.14), at(0.9, 0.72)), side * 0.14, side * 0.14);
        p.drawPath(path);
        p.drawLine(at(0.3, 0.72), at(0.24, 0.9));
        p.drawLine(at(0.24, 0.9), at(0.46, 0.72));
        break;
    }
    case MomentGlyph::Search:
    case MomentGlyph::SearchOff:
        p.drawEllipse(QRectF(at(0.14, 0.14), at(0.66, 0.66)));
        // The lens has its centre at 0.4 and a radius of 0.26, so its rim crosses the diagonal
        // near 0.58. The handle starts at 0.6, and the stroke's width closes the gap.
        p.drawLine(at(0.6, 0.6), at(0.88, 0.88));
        if (glyph == MomentGlyph::SearchOff) {
            p.drawLine(at(0.28, 0.28), at(0.52, 0.52));
        }
        break;
    case MomentGlyph::Fire: {
        QPainterPath flame;
        flame.moveTo(at(0.5, 0.9));
        flame.cubicTo(at(0.22, 0.9), at(0.16, 0.66), at(0.26, 0.5));
        flame.cubicTo(at(0.32, 0.4), at(0.36, 0.46), at(0.38, 0.52));
        flame.cubicTo(at(0.38, 0.32), at(0.5, 0.2), at(0.56, 0.1));
        flame.cubicTo(at(0.62, 0.3), at(0.84, 0.44), at(0.8, 0.66));
        flame.cubicTo(at(0.78, 0.82), at(0.66, 0.9), at(0.5, 0.9));
        p.drawPath(flame);
        break;
    }
    case MomentGlyph::History:
        // Arc angles are in sixteenths of a degree, counterclockwise from three o'clock. From -60
        // over 300 degrees leaves a 60 degree gap at the bottom; the two lines after it put an
        // arrowhead on the leftmost point.
        p.drawArc(QRectF(at(0.14, 0.14), at(0.86, 0.86)), -60 * 16, 300 * 16);
        p.drawLine(at(0.14, 0.5), at(0.08, 0.38));
        p.drawLine(at(0.14, 0.5), at(0.26, 0.42));
        p.drawLine(at(0.5, 0.3), at(0.5, 0.52));
        p.drawLine(at(0.5, 0.52), at(0.64, 0.62));
        break;
    case MomentGlyph::Close:
        paintGlyph(p, Glyph::Close, b, color);
        break;
    case MomentGlyph::Share:
        paintGlyph(p, Glyph::Share, b, color);
        break;
    case MomentGlyph::More:
        paintGlyph(p, Glyph::MoreHorizontal, b, color);
        break;
    case MomentGlyph::Lock:
        paintGlyph(p, Glyph::Lock, b, color);
        break;
    case MomentGlyph::Previous:
        paintGlyph(p, Glyph::Back, b, color);
        break;
    case MomentGlyph::Next:
        paintGlyph(p, Glyph::Forward, b, color);
        break;
    case MomentGlyph::Globe:
        p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
        p.drawEllipse(QRectF(at(0.34, 0.12), at(0.66, 0.88)));
        p.drawLine(at(0.12, 0.5), at(0.88, 0.5));
        break;
    case MomentGlyph::Person:
        p.drawEllipse(QRectF(at(0.34, 0.1), at(0.66, 0.42)));
        // Only the upper half of the ellipse is drawn, as shoulders. Its rectangle reaches down to
        // 1.2, beyond the square, but the arc ends at the middle, 0.86.
        p.drawArc(QRectF(at(0.16, 0.52), at(0.84, 1.2)), 0, 180 * 16);
        break;
    case MomentGlyph::People:
        p.drawEllipse(QRectF(at(0.14, 0.16), at(0.42, 0.44)));
        p.drawArc(QRectF(at(0.02, 0.54), at(0.54, 1.1)), 0, 180 * 16);
        p.drawEllipse(QRectF(at(0.56, 0.16), at(0.84, 0.44)));
        p.drawArc(QRectF(at(0.46, 0.54), at(0.98, 1.1)), 0, 180 * 16);
        break;
    case MomentGlyph::Emoji:
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        // From 200 over 140 degrees the arc ends at 340, evenly around the lowest point at 270,
        // which makes the smile.
        p.drawArc(QRectF(at(0.3, 0.34), at(0.7, 0.7)), 200 * 16, 140 * 16);
        p.setBrush(color);
        p.drawEllipse(at(0.37, 0.4), side * 0.03, side * 0.03);
        p.drawEllipse(at(0.63, 0.4), side * 0.03, side * 0.03);
        break;
    case MomentGlyph::Keyboard: {
        p.drawRoundedRect(QRectF(at(0.06, 0.22), at(0.94, 0.78)), side * 0.08, side * 0.08);
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 4; ++col) {
                // Keys sit at x 0.24, 0.41, 0.58 and 0.75 in rows at 0.38 and 0.52. drawPoint
                // draws a dot as wide as the pen, round because of the round cap.
                const QPointF c = at(0.24 + col * 0.17, 0.38 + row * 0.14);
                p.drawPoint(c);
            }
        }
        p.drawLine(at(0.32, 0.64), at(0.68, 0.64));
        break;
    }
    case MomentGlyph::Send: {
        QPainterPath path;
        path.moveTo(at(0.1, 0.14));
        path.lineTo(at(0.9, 0.5));
        path.lineTo(at(0.1, 0.86));
        path.lineTo(at(0.22, 0.5));
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
        break;
    }
    case MomentGlyph::Play: {
        QPainterPath path;
        path.moveTo(at(0.3, 0.18));
        path.lineTo(at(0.82, 0.5));
        path.lineTo(at(0.3, 0.82));
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
        break;
    }
    case MomentGlyph::Pause:
        p.setBrush(color);
        // Without the outline the bars keep their exact width. The stroke would add half its width
        // to each side and shrink the gap between them from 0.16 to about 0.075.
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(at(0.24, 0.18), at(0.42, 0.82)), side * 0.04, side * 0.04);
        p.drawRoundedRect(QRectF(at(0.58, 0.18), at(0.76, 0.82)), side * 0.04, side * 0.04);
        break;
    case MomentGlyph::VideoOff:
        p.drawRoundedRect(QRectF(at(0.06, 0.26), at(0.66, 0.74)), side * 0.08, side * 0.08);
        p.drawLine(at(0.66, 0.44), at(0.94, 0.3));
        p.drawLine(at(0.94, 0.3), at(0.94, 0.7));
        p.drawLine(at(0.94, 0.7), at(0.66, 0.56));
        p.drawLine(at(0.08, 0.08), at(0.92, 0.92));
        break;
    }
    // Gives the caller's pen, brush and render hints back, so a case must leave by break and not
    // by return.
    p.restore();
}

MomentGlyphButton::MomentGlyphButton(MomentGlyph glyph, int glyphSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_size(glyphSize)
    , m_color(Qt::gray)
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it is, for instance in a text input; in return the
    // button cannot be reached with Tab.
    setFocusPolicy(Qt::NoFocus);
}

void MomentGlyphButton::setGlyph(MomentGlyph glyph)
{
    m_glyph = glyph;
    update();
}

void MomentGlyphButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize MomentGlyphButton::sizeHint() const
{
    // A glyph of 24 asks for a button of 40 by 40, with 8 px around it.
    return {m_size + 2 * kMomentGlyphsButtonPadding, m_size + 2 * kMomentGlyphsButtonPadding};
}

void MomentGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box(QPointF(0, 0), QSizeF(m_size, m_size));
    // Centres the glyph at its fixed size, whatever size the button was given. The centre is taken
    // from a QRectF because the integer QRect centre of a 40 px button is 19 and not 20.
    paintMomentGlyph(p, m_glyph, box.translated(QRectF(rect()).center() - box.center()), m_color);
}

} // namespace nimbrel
