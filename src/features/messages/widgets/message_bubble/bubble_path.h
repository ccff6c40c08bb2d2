#pragma once

// The two outlines of a bubble. Text-like bubbles follow a path with a curved tail under the last
// message of a run, on the sender's side; card-like bubbles have plain rounded corners that narrow
// on the sender's side inside a run:
//
//   const QPainterPath outline = buildBubblePath(box.size(), first, last, isMe); // the box at 0,0
//   const QPainterPath card = roundedPath(box, bubbleCorners(isMe, first, last));
//
// All lengths are logical pixels. The tail reaches about 6.1 px beyond the box on its side.

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace nimbrel {

inline constexpr double kBubbleRadius = 18;
inline constexpr double kBubbleNarrowRadius = 4;

struct BubbleCorners {
    double topLeft = kBubbleRadius;
    double topRight = kBubbleRadius;
    double bottomRight = kBubbleRadius;
    double bottomLeft = kBubbleRadius;

    bool operator==(const BubbleCorners &) const = default;
};

// The tailed outline for own messages; others' is the same mirrored inside the box.
QPainterPath rightTailedBubblePath(QSizeF size, bool isFirstInGroup, bool isLastInGroup);
QPainterPath buildBubblePath(QSizeF size, bool isFirstInGroup, bool isLastInGroup, bool isMe);

// The corners of a card-like bubble: 18 everywhere except the sender's side inside a run (4).
BubbleCorners bubbleCorners(bool isMe, bool isFirstInGroup, bool isLastInGroup);
// A rectangle with those corners.
QPainterPath roundedPath(const QRectF &box, const BubbleCorners &corners);

} // namespace nimbrel
