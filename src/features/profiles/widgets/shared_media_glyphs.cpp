/*
 * Paints the shared-media icons and the file-type icons from plain lines, paths and fills, with no
 * image assets. Both entry points reduce the box they are given to a centred square and place
 * every point as a fraction of its side, so an icon keeps its proportions at any size. They save
 * the painter first and restore it last, which lets the file icon call the glyph painter for its
 * inner mark without losing its own state.
 */
#include "features/profiles/widgets/shared_media_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace nimbrel {

namespace {

// The largest square centred in the box: 40 by 24 at the origin gives a side of 24 starting at x =
// 8, y = 0.
QRectF square(const QRectF &box)
{
    const double side = std::min(box.width(), box.height());
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

QPen sharedMediaGlyphsLinePen(const QColor &color, double side)
{
    // The stroke grows with the icon, 2 px at a side of 24, and stays at 1.2 px below a side of
    // 14.4 so that small icons don't fade away.
    QPen pen(color, std::max(1.2, side / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void playTriangle(QPainter &p, const QRectF &r, const QColor &color)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.30, r.top() + r.height() * 0.20);
    path.lineTo(r.left() + r.width() * 0.82, r.center().y());
    path.lineTo(r.left() + r.width() * 0.30, r.top() + r.height() * 0.80);
    path.closeSubpath();
    // fillPath uses neither the painter's pen nor its brush, so the line pen set by the caller
    // doesn't thicken the triangle.
    p.fillPath(path, color);
}

void pictureFrame(QPainter &p, const QRectF &r, const QColor &color, bool broken)
{
    // Expects the line pen and an empty brush to be set already, as the frame and the hill are
    // meant to be outlines.
    const QRectF frame =
        r.adjusted(r.width() * 0.12, r.height() * 0.18, -r.width() * 0.12, -r.height() * 0.18);
    p.drawRoundedRect(frame, r.width() * 0.06, r.width() * 0.06);
    QPainterPath hill;
    hill.moveTo(frame.left() + frame.width() * 0.08, frame.bottom() - frame.height() * 0.12);
    hill.lineTo(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.45);
    hill.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.7);
    hill.lineTo(frame.left() + frame.width() * 0.74, frame.top() + frame.height() * 0.55);
    hill.lineTo(frame.right() - frame.width() * 0.08, frame.bottom() - frame.height() * 0.12);
    p.drawPath(hill);
    p.setBrush(color);
    p.drawEllipse(QPointF(frame.right() - frame.width() * 0.25, frame.top() + frame.height() * 0.28),
                  frame.width() * 0.07, frame.width() * 0.07);
    // Cleared again after the filled dot, so that shapes the caller draws next stay outlines.
    p.setBrush(Qt::NoBrush);
    if (broken) {
        p.drawLine(QPointF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.15),
                   QPointF(r.right() - r.width() * 0.15, r.bottom() - r.height() * 0.15));
    }
}

} // namespace

void paintSharedGlyph(QPainter &painter, SharedGlyph glyph, const QRectF &box, const QColor &color)
{
    const QRectF r = square(box);
    const double s = r.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(sharedMediaGlyphsLinePen(color, s));
    painter.setBrush(Qt::NoBrush);
    // Cases leave with break, not return, because the restore after the switch must run.
    switch (glyph) {
    case SharedGlyph::Play:
        playTriangle(painter, r, color);
        break;
    case SharedGlyph::Pause:
        // Two bars mirrored about the middle: at a side of 100 they cover 26 to 42 and 58 to 74,
        // so the gap is as wide as a bar.
        painter.fillRect(QRectF(r.left() + s * 0.26, r.top() + s * 0.2, s * 0.16, s * 0.6), color);
        painter.fillRect(QRectF(r.left() + s * 0.58, r.top() + s * 0.2, s * 0.16, s * 0.6), color);
        break;
    case SharedGlyph::Close:
        painter.drawLine(QPointF(r.left() + s * 0.25, r.top() + s * 0.25),
                         QPointF(r.right() - s * 0.25, r.bottom() - s * 0.25));
        painter.drawLine(QPointF(r.right() - s * 0.25, r.top() + s * 0.25),
                         QPointF(r.left() + s * 0.25, r.bottom() - s * 0.25));
        break;
    case SharedGlyph::Image:
    case SharedGlyph::BrokenImage:
        pictureFrame(painter, r, color, glyph == SharedGlyph::BrokenImage);
        break;
    case SharedGlyph::PhotoLibrary:
        painter.drawRoundedRect(r.adjusted(s * 0.1, s * 0.1, -s * 0.3, -s * 0.3), s * 0.05, s * 0.05);
        // The front picture's box reaches past the square, from 0.15 to 1.05 of the side, but
        // pictureFrame insets it by 12 % of its width, so the frame itself ends at about 0.94.
        pictureFrame(painter,
                     r.translated(s * 0.1, s * 0.1).adjusted(s * 0.05, s * 0.05, -s * 0.05, -s * 0.05), color,
                     false);
        break;
    case SharedGlyph::Link: {
        // With the origin at the centre, the links are laid out flat and the rotation tilts them
        // to rise to the right. Their corner radius is half their height, which rounds the ends
        // fully, and they overlap by 0.08 of the side.
        painter.translate(r.center());
        painter.rotate(-45);
        const QRectF link(-s * 0.2, -s * 0.11, s * 0.4, s * 0.22);
        painter.drawRoundedRect(link.translated(-s * 0.16, 0), s * 0.11, s * 0.11);
        painter.drawRoundedRect(link.translated(s * 0.16, 0), s * 0.11, s * 0.11);
        break;
    }
    case SharedGlyph::Microphone:
        painter.drawRoundedRect(QRectF(r.left() + s * 0.38, r.top() + s * 0.12, s * 0.24, s * 0.44), s * 0.12,
                                s * 0.12);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the lower half of the ellipse. Its lowest point lies at 0.7 of the height, where
        // the stem begins.
        painter.drawArc(QRectF(r.left() + s * 0.26, r.top() + s * 0.3, s * 0.48, s * 0.4), 180 * 16,
                        180 * 16);
        painter.drawLine(QPointF(r.center().x(), r.top() + s * 0.7),
                         QPointF(r.center().x(), r.top() + s * 0.86));
        break;
    case SharedGlyph::Folder: {
        QPainterPath path;
        path.moveTo(r.left() + s * 0.12, r.top() + s * 0.28);
        path.lineTo(r.left() + s * 0.4, r.top() + s * 0.28);
        path.lineTo(r.left() + s * 0.48, r.top() + s * 0.36);
        path.lineTo(r.right() - s * 0.12, r.top() + s * 0.36);
        path.lineTo(r.right() - s * 0.12, r.bottom() - s * 0.22);
        path.lineTo(r.left() + s * 0.12, r.bottom() - s * 0.22);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case SharedGlyph::SoundWave:
        for (int i = 0; i < 5; ++i) {
            // Heights run 0.3, 0.44, 0.56, 0.44, 0.3 of the side, and the middle bar stands at
            // 0.22 + 0.14 * 2 = 0.5, so the wave is symmetric.
            const double h = s * (i % 2 == 0 ? (i == 2 ? 0.56 : 0.3) : 0.44);
            const double x = r.left() + s * (0.22 + 0.14 * i);
            painter.drawLine(QPointF(x, r.center().y() - h / 2), QPointF(x, r.center().y() + h / 2));
        }
        break;
    case SharedGlyph::PlayCircle:
        painter.drawEllipse(r.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
        // The smaller right inset moves the triangle's box right by 0.02 of the side, which brings
        // its centre of mass to about 0.51, close to the circle's centre.
        playTriangle(painter, r.adjusted(s * 0.28, s * 0.28, -s * 0.24, -s * 0.28), color);
        break;
    case SharedGlyph::StopCircle:
        painter.drawEllipse(r.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
        painter.fillRect(QRectF(r.left() + s * 0.36, r.top() + s * 0.36, s * 0.28, s * 0.28), color);
        break;
    case SharedGlyph::Search:
        painter.drawEllipse(QRectF(r.left() + s * 0.18, r.top() + s * 0.18, s * 0.46, s * 0.46));
        // The circle's rim crosses the diagonal at about 0.57, so a handle starting at 0.58
        // touches it once the stroke width is added.
        painter.drawLine(QPointF(r.left() + s * 0.58, r.top() + s * 0.58),
                         QPointF(r.right() - s * 0.16, r.bottom() - s * 0.16));
        break;
    }
    painter.restore();
}

void paintFileIcon(QPainter &painter, FileIconKind kind, const QRectF &box, const QColor &color)
{
    const QRectF r = square(box);
    const double s = r.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(sharedMediaGlyphsLinePen(color, s));
    QPainterPath page;
    page.moveTo(r.left() + s * 0.22, r.top() + s * 0.1);
    page.lineTo(r.left() + s * 0.58, r.top() + s * 0.1);
    page.lineTo(r.right() - s * 0.22, r.top() + s * 0.3);
    page.lineTo(r.right() - s * 0.22, r.bottom() - s * 0.1);
    page.lineTo(r.left() + s * 0.22, r.bottom() - s * 0.1);
    page.closeSubpath();
    painter.drawPath(page);
    // The square for the type's mark, below the cut corner and inside the page's outline.
    const QRectF mark(r.left() + s * 0.32, r.top() + s * 0.42, s * 0.36, s * 0.36);
    QFont font = painter.font();
    // The fraction is cut off, so a side of 48 gives 9 px; the floor of 6 keeps the size valid and
    // applies to sides under 35.
    font.setPixelSize(std::max(6, int(s * 0.2)));
    font.setBold(true);
    painter.setFont(font);
    const auto label = [&](const char *text) {
        painter.drawText(mark, Qt::AlignCenter, QString::fromLatin1(text));
    };
    switch (kind) {
    case FileIconKind::Pdf:
        label("PDF");
        break;
    case FileIconKind::Document:
        for (int i = 0; i < 3; ++i) {
            // At a side of 100 the mark spans 42 to 78, which puts the lines at 47.4, 58.2 and 69.
            const double y = mark.top() + mark.height() * (0.15 + 0.3 * i);
            painter.drawLine(QPointF(mark.left(), y), QPointF(mark.right(), y));
        }
        break;
    case FileIconKind::Spreadsheet:
        painter.drawRect(mark);
        painter.drawLine(QPointF(mark.center().x(), mark.top()), QPointF(mark.center().x(), mark.bottom()));
        painter.drawLine(QPointF(mark.left(), mark.center().y()), QPointF(mark.right(), mark.center().y()));
        break;
    case FileIconKind::Slides:
        painter.drawRect(mark.adjusted(0, mark.height() * 0.15, 0, -mark.height() * 0.15));
        break;
    case FileIconKind::Archive:
        for (int i = 0; i < 4; ++i) {
            // Four short dashes down the middle, like a zip; the last one sits at 0.66 of the
            // mark's height.
            const double y = mark.top() + mark.height() * 0.22 * i;
            painter.drawLine(QPointF(mark.center().x() - s * 0.04, y),
                             QPointF(mark.center().x() + s * 0.04, y));
        }
        break;
    case FileIconKind::Audio:
        // The nested call works out its pen from the mark's side, so the strokes are finer than
        // the page's: on a 48 px icon the mark is 17.28 px and its pen 1.44 px, against 4 px for
        // the outline.
        paintSharedGlyph(painter, SharedGlyph::SoundWave, mark, color);
        break;
    case FileIconKind::Video:
        paintSharedGlyph(painter, SharedGlyph::Play, mark, color);
        break;
    case FileIconKind::Image:
        paintSharedGlyph(painter, SharedGlyph::Image, mark, color);
        break;
    case FileIconKind::Generic:
        break;
    }
    painter.restore();
}

} // namespace nimbrel
