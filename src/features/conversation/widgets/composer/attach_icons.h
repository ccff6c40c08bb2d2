#pragma once

// The line icons of the attachment menu, the pending media strip and the size dialog, drawn with
// the painter in any colour.

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class AttachIcon {
    Image,       // a picture frame with a mountain and a sun
    File,        // a sheet with a folded corner
    Gift,        // a wrapped box with a bow
    Wallet,      // a wallet with its clasp
    VideoCamera, // a camera body with its lens cone
    Warning,     // an exclamation mark
};

// Draws the icon centred in `box` (a square gives the intended proportions).
void paintAttachIcon(QPainter &painter, AttachIcon icon, const QRectF &box, const QColor &color);

} // namespace nimbrel
