#pragma once

// The call screens' line icons, drawn with the painter in any colour and size.

#include "features/call/utils/call_screen_rules.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

// Draws the glyph centred in `box` (a square gives the intended proportions).
void paintCallGlyph(QPainter &painter, CallGlyph glyph, const QRectF &box, const QColor &color);

} // namespace nimbrel
