#pragma once

// The small marks of the bubbles, drawn with the painter in any colour: delivery marks, call
// directions, the call-back buttons, the contact card's chevron and icon.

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

enum class BubbleGlyph {
    Check,
    DoubleCheck,
    Error,
    OutgoingCall,
    IncomingCall,
    MissedOutgoingCall,
    MissedIncomingCall,
    Phone,
    VideoCamera,
    Chevron,
    ContactCard,
};

// Draws the glyph centred in `box` (a square gives the intended proportions).
void paintBubbleGlyph(QPainter &painter, BubbleGlyph glyph, const QRectF &box, const QColor &color);

} // namespace nimbrel
