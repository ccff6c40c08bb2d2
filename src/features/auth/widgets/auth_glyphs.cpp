/*
 * Draws the icons from lines, curves and ellipses laid out on a fixed square grid, which the
 * painter's transform then fits to the wanted box. paintAuthGlyph() sets up the transform, a
 * coloured pen and no brush, then picks the shape; the helpers above it draw parts with whatever
 * pen and brush are set at that moment. Cases that need filled parts change pen or brush
 * themselves, and the closing restore() undoes that for the caller. AuthGlyphView wraps one glyph
 * in a widget and repaints when its glyph or colour changes.
 */
#include "features/auth/widgets/auth_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

// Drawn on a 24 x 24 grid.
constexpr double kAuthGlyphsGrid = 24.0;
// In grid units, so the line thickens with the icon: at 20 pixels it is 1.8 * 20 / 24 = 1.5 pixels
// wide.
constexpr double kAuthGlyphsStroke = 1.8;

// Takes its colour from the current pen: white on the filled circle, the icon's colour in the
// outlined one.
void drawCheck(QPainter &p)
{
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.3), QPointF(10.6, 15.3), QPointF(16.5, 9.2)}));
}

// The inset is the distance of the arms' ends from the grid's edges, so a larger one gives a
// smaller cross: 6 spans 6 to 18, 8.5 spans 8.5 to 15.5.
void drawCross(QPainter &p, double inset)
{
    p.drawLine(QPointF(inset, inset), QPointF(kAuthGlyphsGrid - inset, kAuthGlyphsGrid - inset));
    p.drawLine(QPointF(kAuthGlyphsGrid - inset, inset), QPointF(inset, kAuthGlyphsGrid - inset));
}

void drawLockBody(QPainter &p)
{
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2.5, 2.5);
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 7.5);
    // Starts at the left end of the box, (8, 7.5), where the line before stopped; the negative
    // sweep runs clockwise over the top to (16, 7.5).
    shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    shackle.lineTo(16, 10.5);
    p.drawPath(shackle);
}

void drawEye(QPainter &p)
{
    QPainterPath eye;
    eye.moveTo(2.5, 12);
    // A quadratic curve goes only halfway to its control point, so the lids reach y = 7.25 and
    // 16.75, not 2.5 and 21.5.
    eye.quadTo(12, 2.5, 21.5, 12);
    eye.quadTo(12, 21.5, 2.5, 12);
    p.drawPath(eye);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void drawFinder(QPainter &p, double x, double y)
{
    p.drawRect(QRectF(x, y, 6.5, 6.5));
    // The fill is confined to the inner square, so the next finder's outer square stays hollow.
    // The inner one is centred: 2.25 + 2 + 2.25 = 6.5.
    p.save();
    p.setBrush(p.pen().color());
    p.drawRect(QRectF(x + 2.25, y + 2.25, 2, 2));
    p.restore();
}

void drawArrowCircle(QPainter &p, const QPointF &centre, double radius)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock. The arc
    // runs from 60 to 350 degrees and leaves a gap of 70, with the arrow head at its 60 degree
    // end: 0.5 and 0.87 are the cosine and sine of 60.
    p.drawArc(box, 60 * 16, 290 * 16);
    // The head at the open end, pointing along the turn.
    const QPointF tip(centre.x() + radius * 0.5, centre.y() - radius * 0.87);
    p.drawPolyline(QPolygonF(
        {tip + QPointF(-radius * 0.55, -radius * 0.35), tip, tip + QPointF(-radius * 0.15, radius * 0.6)}));
}

} // namespace

void paintAuthGlyph(QPainter &painter, AuthGlyph glyph, const QRectF &box, const QColor &color)
{
    QPainter &p = painter;
    // Opacity set by the caller stays in force, which the cross-fade of the agreement tick relies
    // on.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side decides the scale and the rest is split evenly: a box of 30 x 20 gives a
    // side of 20, moved 5 to the right. The move must come before the scaling, or the offset would
    // be scaled too.
    const double side = std::min(box.width(), box.height());
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side / kAuthGlyphsGrid, side / kAuthGlyphsGrid);
    QPen pen(color, kAuthGlyphsStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    switch (glyph) {
    case AuthGlyph::Person: {
        p.drawEllipse(QPointF(12, 8), 4, 4);
        QPainterPath body;
        body.moveTo(4.5, 20.5);
        body.cubicTo(4.5, 15.5, 8, 13.5, 12, 13.5);
        body.cubicTo(16, 13.5, 19.5, 15.5, 19.5, 20.5);
        p.drawPath(body);
        break;
    }
    case AuthGlyph::At: {
        p.drawEllipse(QPointF(12, 12), 3.8, 3.8);
        QPainterPath ring;
        ring.moveTo(15.8, 9);
        ring.lineTo(15.8, 13.5);
        ring.cubicTo(15.8, 16.5, 20.5, 16.5, 20.5, 12);
        // The arc begins at (20.5, 12), where the curve before it ends, and turns 300 degrees
        // counterclockwise, which leaves the ring open at the lower right.
        ring.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 300);
        p.drawPath(ring);
        break;
    }
    case AuthGlyph::Lock:
        drawLockBody(p);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    case AuthGlyph::LockReset:
        drawLockBody(p);
        // (12, 15.75) is the centre of the lock's body, so the arrow takes the place of the
        // keyhole line.
        drawArrowCircle(p, QPointF(12, 15.75), 2.6);
        break;
    case AuthGlyph::Eye:
        drawEye(p);
        break;
    case AuthGlyph::EyeOff:
        drawEye(p);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    case AuthGlyph::QrCode:
        drawFinder(p, 3.5, 3.5);
        drawFinder(p, 14, 3.5);
        drawFinder(p, 3.5, 14);
        // The fourth corner gets four filled modules from 14 to 20.5, the same extent as a finder.
        p.setBrush(color);
        p.drawRect(QRectF(14, 14, 2.5, 2.5));
        p.drawRect(QRectF(18, 18, 2.5, 2.5));
        p.drawRect(QRectF(18, 14, 2.5, 2.5));
        p.drawRect(QRectF(14, 18, 2.5, 2.5));
        break;
    case AuthGlyph::Password: {
        p.drawRoundedRect(QRectF(2.5, 7, 19, 10), 2.5, 2.5);
        p.setBrush(color);
        // Without a pen the dots keep their radius of 1.4; the stroke would add 0.9 to it.
        p.setPen(Qt::NoPen);
        for (double x : {7.0, 12.0, 17.0}) {
            p.drawEllipse(QPointF(x, 12), 1.4, 1.4);
        }
        break;
    }
    case AuthGlyph::Phone:
        p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    // Four corner brackets with arms of 5 between 3.5 and 20.5, and a scan line across the middle.
    case AuthGlyph::Scanner: {
        const double a = 3.5;
        const double b = 20.5;
        const double l = 5;
        p.drawPolyline(QPolygonF({QPointF(a, a + l), QPointF(a, a), QPointF(a + l, a)}));
        p.drawPolyline(QPolygonF({QPointF(b - l, a), QPointF(b, a), QPointF(b, a + l)}));
        p.drawPolyline(QPolygonF({QPointF(a, b - l), QPointF(a, b), QPointF(a + l, b)}));
        p.drawPolyline(QPolygonF({QPointF(b - l, b), QPointF(b, b), QPointF(b, b - l)}));
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    }
    case AuthGlyph::CheckCircle:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // The mark is white whatever colour is passed in, so that colour must contrast with white.
        // The disc has to be drawn first, as it would cover the mark.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        drawCheck(p);
        break;
    case AuthGlyph::CheckCircleOutline:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        drawCheck(p);
        break;
    case AuthGlyph::CancelCircle:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        drawCross(p, 8.5);
        break;
    case AuthGlyph::EmptyCircle:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        break;
    case AuthGlyph::Refresh:
        drawArrowCircle(p, QPointF(12, 12.5), 8);
        break;
    case AuthGlyph::Computer:
        p.drawRoundedRect(QRectF(2.5, 4, 19, 12.5), 1.8, 1.8);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
        p.drawLine(QPointF(7.5, 20), QPointF(16.5, 20));
        break;
    case AuthGlyph::Globe:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawEllipse(QPointF(12, 12), 4, 9.5);
        p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        break;
    case AuthGlyph::Devices:
        p.drawRoundedRect(QRectF(2.5, 5, 13, 10), 1.5, 1.5);
        p.drawLine(QPointF(2.5, 18.5), QPointF(13, 18.5));
        p.drawRoundedRect(QRectF(16, 8.5, 5.5, 11), 1.5, 1.5);
        break;
    case AuthGlyph::Error:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        // The dot is filled without a pen; the stem above it needs the pen and is therefore drawn
        // first.
        p.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
        break;
    case AuthGlyph::Back:
        p.drawPolyline(QPolygonF({QPointF(15, 4.5), QPointF(7.5, 12), QPointF(15, 19.5)}));
        break;
    case AuthGlyph::Close:
        drawCross(p, 6);
        break;
    }
    p.restore();
}

AuthGlyphView::AuthGlyphView(AuthGlyph glyph, int size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_color(color)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, so a glyph can lie on a button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AuthGlyphView::setGlyph(AuthGlyph glyph)
{
    if (m_glyph != glyph) {
        m_glyph = glyph;
        update();
    }
}

// The colour is a stored value, so the owner must call this when the theme changes.
void AuthGlyphView::setColor(const QColor &color)
{
    if (m_color != color) {
        m_color = color;
        update();
    }
}

void AuthGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAuthGlyph(painter, m_glyph, QRectF(rect()), m_color);
}

} // namespace nimbrel
