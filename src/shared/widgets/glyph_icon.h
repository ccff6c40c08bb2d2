#pragma once

// Small line icons drawn with the painter, in any colour and size, so the kit's buttons need no image
// files and follow the theme's colours.

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class Glyph {
    Close,
    MoreHorizontal,
    Back,
    Forward,
    Refresh,
    Copy,
    Share,
    OpenInBrowser,
    Lock,
};

// Draws the glyph centred in `box` (a square gives the intended proportions).
void paintGlyph(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &color);

} // namespace nimbrel
