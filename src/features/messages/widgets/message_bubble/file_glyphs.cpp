/*
 * Draws the small icons of the file bubble and its options sheet directly with QPainter, so one
 * glyph serves any size and colour. The entry point fits a square into the caller's box, saves the
 * painter, runs one case of a switch and restores the painter. Every coordinate is a fraction of
 * that square's side, so shapes keep their proportions at any scale. Cases that show a document
 * first draw the shared page outline, and some place their mark in the area it hands back. The
 * helpers change the pen and brush without resetting them, so each case sets what it needs before
 * its next shape.
 */
#include "features/messages/widgets/message_bubble/file_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace nimbrel {
namespace {

QPen fileGlyphsStrokeOf(const QColor &color, double side, double share = 0.08)
{
    // The width follows the glyph's side but stays at 1.2 or more, so small glyphs keep a visible
    // line. With the default share, a side of 24 gives 1.92, while a side of 12 would give 0.96
    // and gets 1.2.
    QPen pen(color, std::max(1.2, side * share));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A page with a folded corner; the area left for its mark.
QRectF paintPage(QPainter &p, const QRectF &s, const QColor &color)
{
    // With a side of 100 at the origin, the page starts at (20, 8), measures 60 by 84 and has a
    // fold of 20.
    const double side = s.width();
    const QRectF page(s.left() + side * 0.2, s.top() + side * 0.08, side * 0.6, side * 0.84);
    const double fold = side * 0.2;
    QPainterPath path;
    path.moveTo(page.topLeft());
    path.lineTo(page.right() - fold, page.top());
    path.lineTo(page.right(), page.top() + fold);
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    p.setPen(fileGlyphsStrokeOf(color, side));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // The flap is an open path of two strokes. It relies on the brush still being off, since
    // drawPath would otherwise fill it as a triangle.
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    p.drawPath(corner);
    // The mark's area starts below the fold and keeps clear of the outline. For a side of 100 it
    // is 40 by 48, starting at (30, 34).
    return page.adjusted(side * 0.1, fold + side * 0.06, -side * 0.1, -side * 0.1);
}

void lines(QPainter &p, const QRectF &area, int count, const QColor &color, double side)
{
    p.setPen(fileGlyphsStrokeOf(color, side, 0.07));
    for (int i = 0; i < count; ++i) {
        // Lines spread evenly from the top edge to the bottom edge of the area: three lines sit at
        // 0, 0.5 and 1 of its height. A single line goes in the middle, which also avoids dividing
        // by zero.
        const double y = area.top() + area.height() * (count == 1 ? 0.5 : double(i) / (count - 1));
        // The last line stops at 60% of the width, like the end of a paragraph.
        const double right = i == count - 1 ? area.left() + area.width() * 0.6 : area.right();
        p.drawLine(QPointF(area.left(), y), QPointF(right, y));
    }
}

} // namespace

void paintFileGlyph(QPainter &painter, FileGlyph glyph, const QRectF &box, const QColor &color)
{
    // The shorter side decides the size, and the square is centred. A box of 40 by 24 gives a
    // square of 24 with 8 left free on either side.
    const double side = std::min(box.width(), box.height());
    const QRectF s(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QPainter &p = painter;
    // Pen, brush, font and render hint all change below. Each case must leave by break, not
    // return, so that the matching restore runs and the caller gets its painter back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // There is no default case, so a glyph added to the enum paints nothing until it gets a case
    // here.
    switch (glyph) {
    case FileGlyph::PdfDocument: {
        const QRectF area = paintPage(p, s, color);
        QFont font = p.font();
        // The size is cut to a whole number and held at 6 or more, as QFont needs a positive pixel
        // size. A side of 40 gives 9; a side of 24 gives 5, raised to 6.
        font.setPixelSize(std::max(6, int(side * 0.24)));
        font.setBold(true);
        p.setFont(font);
        p.setPen(color);
        // The text box is wider than the mark's area, 0.52 of the side instead of 0.4, to give the
        // three bold letters more room.
        p.drawText(area.adjusted(-side * 0.06, 0, side * 0.06, 0), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case FileGlyph::TextDocument:
    case FileGlyph::GenericFile: {
        const QRectF area = paintPage(p, s, color);
        // Both glyphs share the page; the generic one leaves it blank.
        if (glyph == FileGlyph::TextDocument) {
            lines(p, area, 3, color, side);
        }
        break;
    }
    case FileGlyph::TableChart: {
        const QRectF t = s.adjusted(side * 0.14, side * 0.18, -side * 0.14, -side * 0.18);
        p.setPen(fileGlyphsStrokeOf(color, side));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(t, side * 0.06, side * 0.06);
        // Two rules at the thirds make three rows, and one upright at the first third sets off a
        // narrow left column.
        p.drawLine(QPointF(t.left(), t.top() + t.height() / 3), QPointF(t.right(), t.top() + t.height() / 3));
        p.drawLine(QPointF(t.left(), t.top() + 2 * t.height() / 3),
                   QPointF(t.right(), t.top() + 2 * t.height() / 3));
        p.drawLine(QPointF(t.left() + t.width() / 3, t.top()), QPointF(t.left() + t.width() / 3, t.bottom()));
        break;
    }
    case FileGlyph::Slideshow: {
        const QRectF t = s.adjusted(side * 0.12, side * 0.2, -side * 0.12, -side * 0.2);
        p.setPen(fileGlyphsStrokeOf(color, side));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(t, side * 0.06, side * 0.06);
        QPainterPath play;
        // The triangle reaches 0.08 to the left of the centre and 0.12 to the right, which keeps
        // its visual weight near the middle. The stroke pen is still set, so its outline is drawn
        // too and rounds the corners.
        play.moveTo(t.center() + QPointF(-side * 0.08, -side * 0.12));
        play.lineTo(t.center() + QPointF(side * 0.12, 0));
        play.lineTo(t.center() + QPointF(-side * 0.08, side * 0.12));
        play.closeSubpath();
        p.setBrush(color);
        p.drawPath(play);
        break;
    }
    case FileGlyph::ZippedFolder: {
        const QRectF f = s.adjusted(side * 0.1, side * 0.2, -side * 0.1, -side * 0.16);
        QPainterPath folder;
        // The top edge starts 0.08 of the side lower and steps up between 35% and 42% of the
        // width, which forms the tab.
        folder.moveTo(f.left(), f.top() + side * 0.08);
        folder.lineTo(f.left() + f.width() * 0.35, f.top() + side * 0.08);
        folder.lineTo(f.left() + f.width() * 0.42, f.top());
        folder.lineTo(f.right(), f.top());
        folder.lineTo(f.bottomRight());
        folder.lineTo(f.bottomLeft());
        folder.closeSubpath();
        p.setPen(fileGlyphsStrokeOf(color, side));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
        // The zip: a dashed column down the middle.
        const double x = f.center().x() + side * 0.1;
        p.setPen(fileGlyphsStrokeOf(color, side, 0.09));
        for (int i = 0; i < 4; ++i) {
            // The dashes lie at 0.14, 0.26, 0.38 and 0.50 of the side below the folder's top. The
            // folder is 0.64 high, so a fifth dash at 0.62 would run into its bottom edge.
            const double y = f.top() + side * (0.14 + 0.12 * i);
            p.drawLine(QPointF(x - side * 0.04, y), QPointF(x + side * 0.04, y));
        }
        break;
    }
    case FileGlyph::AudioFile: {
        // The returned area is not used: the note is placed from the whole square.
        paintPage(p, s, color);
        const QPointF head(s.center().x() - side * 0.06, s.top() + side * 0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(head, side * 0.08, side * 0.065);
        p.setPen(fileGlyphsStrokeOf(color, side, 0.07));
        // The stem stands 0.07 from the head's centre, just inside its radius of 0.08, so the two
        // join without a gap.
        p.drawLine(head + QPointF(side * 0.07, 0), QPointF(head.x() + side * 0.07, s.top() + side * 0.38));
        p.drawLine(QPointF(head.x() + side * 0.07, s.top() + side * 0.38),
                   QPointF(head.x() + side * 0.2, s.top() + side * 0.45));
        break;
    }
    case FileGlyph::VideoFile: {
        const QRectF area = paintPage(p, s, color);
        QPainterPath play;
        play.moveTo(area.center() + QPointF(-side * 0.07, -side * 0.1));
        play.lineTo(area.center() + QPointF(side * 0.1, 0));
        play.lineTo(area.center() + QPointF(-side * 0.07, side * 0.1));
        play.closeSubpath();
        // The page's stroke pen must go, or the small triangle would be thickened by its outline.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(play);
        break;
    }
    case FileGlyph::Picture: {
        const QRectF t = s.adjusted(side * 0.12, side * 0.16, -side * 0.12, -side * 0.16);
        p.setPen(fileGlyphsStrokeOf(color, side));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(t, side * 0.08, side * 0.08);
        QPainterPath hills;
        hills.moveTo(t.left() + side * 0.06, t.bottom() - side * 0.08);
        // The outline climbs to a high peak, dips at 60% of the width and rises to a lower peak at
        // 75%. The dot drawn afterwards sits above that lower peak.
        hills.lineTo(t.left() + t.width() * 0.38, t.top() + t.height() * 0.45);
        hills.lineTo(t.left() + t.width() * 0.6, t.top() + t.height() * 0.7);
        hills.lineTo(t.left() + t.width() * 0.75, t.top() + t.height() * 0.55);
        hills.lineTo(t.right() - side * 0.06, t.bottom() - side * 0.08);
        hills.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(hills);
        p.drawEllipse(QPointF(t.right() - t.width() * 0.25, t.top() + t.height() * 0.28), side * 0.06,
                      side * 0.06);
        break;
    }
    case FileGlyph::TextSnippet: {
        const QRectF area = s.adjusted(side * 0.16, side * 0.24, -side * 0.16, -side * 0.24);
        // Bare lines without a page. Four lines fall at 0, 1/3, 2/3 and 1 of the area's height.
        lines(p, area, 4, color, side);
        break;
    }
    case FileGlyph::AndroidRobot: {
        const QRectF head(s.left() + side * 0.22, s.top() + side * 0.22, side * 0.56, side * 0.5);
        QPainterPath dome;
        dome.moveTo(head.left(), head.center().y());
        // Qt counts angles anticlockwise from the right, so starting at 180 and sweeping by -180
        // runs from the left over the top to the right. A positive sweep would draw the lower
        // half.
        dome.arcTo(head, 180, -180);
        dome.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(dome);
        p.drawRoundedRect(QRectF(head.left(), head.center().y() + side * 0.04, head.width(), side * 0.3),
                          side * 0.05, side * 0.05);
        // The eyes are white whatever colour is passed, and must come after the dome to show on
        // it.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(head.left() + head.width() * 0.3, head.top() + head.height() * 0.32),
                      side * 0.035, side * 0.035);
        p.drawEllipse(QPointF(head.left() + head.width() * 0.7, head.top() + head.height() * 0.32),
                      side * 0.035, side * 0.035);
        p.setPen(fileGlyphsStrokeOf(color, side, 0.05));
        p.drawLine(QPointF(head.left() + head.width() * 0.22, head.top() + side * 0.02),
                   QPointF(head.left() + head.width() * 0.12, head.top() - side * 0.08));
        p.drawLine(QPointF(head.right() - head.width() * 0.22, head.top() + side * 0.02),
                   QPointF(head.right() - head.width() * 0.12, head.top() - side * 0.08));
        break;
    }
    case FileGlyph::Downloading: {
        p.setPen(fileGlyphsStrokeOf(color, side, 0.1));
        // The arrowhead is an open path, so a brush left over from the caller would fill it.
        p.setBrush(Qt::NoBrush);
        const double x = s.center().x();
        p.drawLine(QPointF(x, s.top() + side * 0.15), QPointF(x, s.top() + side * 0.65));
        QPainterPath head;
        head.moveTo(x - side * 0.22, s.top() + side * 0.45);
        head.lineTo(x, s.top() + side * 0.67);
        head.lineTo(x + side * 0.22, s.top() + side * 0.45);
        p.drawPath(head);
        p.drawLine(QPointF(s.left() + side * 0.2, s.bottom() - side * 0.15),
                   QPointF(s.right() - side * 0.2, s.bottom() - side * 0.15));
        break;
    }
    case FileGlyph::Check: {
        p.setPen(fileGlyphsStrokeOf(color, side, 0.14));
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(s.left() + side * 0.2, s.center().y());
        tick.lineTo(s.left() + side * 0.42, s.top() + side * 0.72);
        tick.lineTo(s.right() - side * 0.18, s.top() + side * 0.3);
        p.drawPath(tick);
        break;
    }
    case FileGlyph::Share: {
        const QPointF a(s.right() - side * 0.25, s.top() + side * 0.22);
        const QPointF b(s.left() + side * 0.25, s.center().y());
        const QPointF c(s.right() - side * 0.25, s.bottom() - side * 0.22);
        p.setPen(fileGlyphsStrokeOf(color, side, 0.07));
        // The links go first, so the dots cover their ends.
        p.drawLine(a, b);
        p.drawLine(b, c);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF &dot : {a, b, c}) {
            p.drawEllipse(dot, side * 0.11, side * 0.11);
        }
        break;
    }
    case FileGlyph::OpenFolder: {
        const QRectF f = s.adjusted(side * 0.1, side * 0.22, -side * 0.1, -side * 0.2);
        QPainterPath back;
        back.moveTo(f.left(), f.bottom());
        back.lineTo(f.left(), f.top());
        back.lineTo(f.left() + f.width() * 0.35, f.top());
        back.lineTo(f.left() + f.width() * 0.45, f.top() + side * 0.08);
        back.lineTo(f.right() - side * 0.06, f.top() + side * 0.08);
        // The back stays open and stops just above the front flap, at 0.20 of the side against
        // 0.26, so the two outlines do not cross there.
        back.lineTo(f.right() - side * 0.06, f.top() + side * 0.2);
        QPainterPath front;
        front.moveTo(f.left(), f.bottom());
        front.lineTo(f.left() + side * 0.12, f.top() + side * 0.26);
        // The flap's top edge leans to the right, past the folder's own edge, which makes it look
        // open. It still ends inside the square, at 0.94 of the side.
        front.lineTo(f.right() + side * 0.04, f.top() + side * 0.26);
        front.lineTo(f.right() - side * 0.08, f.bottom());
        front.closeSubpath();
        p.setPen(fileGlyphsStrokeOf(color, side));
        p.setBrush(Qt::NoBrush);
        p.drawPath(back);
        p.drawPath(front);
        break;
    }
    }
    p.restore();
}

} // namespace nimbrel
