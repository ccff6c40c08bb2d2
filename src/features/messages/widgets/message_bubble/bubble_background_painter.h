#pragma once

// Paints the tailed outline of a text-like bubble: its shadow (black at 12 %, pre-blurred and kept
// per size and shape), then the fill.
//
//   const BubbleBackgroundPainter background{palette.bubbleColor, isMe, first, last};
//   background.paint(painter, bubbleBox);      // the tail reaches outside the box on its side

#include <QColor>
#include <QRectF>

class QPainter;

namespace nimbrel {

struct BubbleBackgroundPainter {
    QColor color;
    bool isMe = false;
    bool isFirstInGroup = true;
    bool isLastInGroup = true;

    void paint(QPainter &painter, const QRectF &box) const;
    // Whether a painter with other inputs draws something else.
    bool shouldRepaint(const BubbleBackgroundPainter &old) const { return !(*this == old); }

    bool operator==(const BubbleBackgroundPainter &) const = default;
};

} // namespace nimbrel
