/*
 * Builds bubble outlines as closed paths that start on the top edge and run clockwise on screen.
 * The tailed outline is made for the user's own side and mirrored for others, while card-like
 * bubbles get a radius per corner and a rounded rectangle. Both use one quarter-arc helper, which
 * expects the path to have reached the arc's start already, since Qt joins any distance with a
 * straight line.
 */
#include "features/messages/widgets/message_bubble/bubble_path.h"

#include <QTransform>

namespace nimbrel {

namespace {

// The tail, as cubic segments relative to the bottom-right corner of the box.
struct TailCubic {
    QPointF c1;
    QPointF c2;
    QPointF end;
};

// The right edge ends here and the tail begins. With an 18 px top corner the box needs a height of
// at least 18 + 16.765 = 34.765 px, or the edge would run back upwards.
constexpr double kTailStartY = -16.765;
constexpr QPointF kTailLineBreak(5.85, -1.049);

const TailCubic kTailBeforeBreak[] = {
    {{0, -16.527}, {-0.006, -16.29}, {-0.016, -16.055}},
    {{-0.069, -13.323}, {-0.01, -11.078}, {0.157, -9.317}},
    {{0.325, -7.55}, {0.601, -6.29}, {0.971, -5.52}},
    {{1.665, -4.08}, {3.156, -2.655}, {5.491, -1.26}},
};
// Rounds the tip and returns under the box, ending on the bottom edge 17.245 px left of the
// corner.
const TailCubic kTailAfterBreak[] = {
    {{6.062, -0.9255}, {6.138, -0.6514}, {6.008, -0.4365}},
    {{5.933, -0.3144}, {5.805, -0.2369}, {5.665, -0.2236}},
    {{0.715, 0.244}, {-3.388, -0.863}, {-6.618, -3.565}},
    {{-9.547, -1.334}, {-13.236, 0}, {-17.245, 0}},
};

// A quarter arc of radius r whose box has its top-left corner at (x, y), starting at `start`
// degrees (Qt: counter-clockwise, 0 at three o'clock) and sweeping clockwise on screen.
void arc(QPainterPath &path, double x, double y, double r, double start)
{
    path.arcTo(QRectF(x, y, 2 * r, 2 * r), start, -90);
}

} // namespace

QPainterPath rightTailedBubblePath(QSizeF size, bool isFirstInGroup, bool isLastInGroup)
{
    const double w = size.width();
    const double h = size.height();
    // Only the corner on the tail's side narrows inside a run; both left corners stay at 18.
    const double r = isFirstInGroup ? kBubbleRadius : kBubbleNarrowRadius;
    const double big = kBubbleRadius;
    QPainterPath path;
    path.moveTo(big, 0);
    path.lineTo(w - r, 0);
    arc(path, w - 2 * r, 0, r, 90);
    if (isLastInGroup) {
        const QPointF corner(w, h);
        path.lineTo(corner + QPointF(0, kTailStartY));
        for (const TailCubic &c : kTailBeforeBreak) {
            path.cubicTo(corner + c.c1, corner + c.c2, corner + c.end);
        }
        path.lineTo(corner + kTailLineBreak);
        for (const TailCubic &c : kTailAfterBreak) {
            path.cubicTo(corner + c.c1, corner + c.c2, corner + c.end);
        }
    } else {
        const double n = kBubbleNarrowRadius;
        path.lineTo(w, h - n);
        arc(path, w - 2 * n, h - 2 * n, n, 0);
    }
    path.lineTo(big, h);
    arc(path, 0, h - 2 * big, big, 270);
    path.lineTo(0, big);
    arc(path, 0, 0, big, 180);
    path.closeSubpath();
    return path;
}

QPainterPath buildBubblePath(QSizeF size, bool isFirstInGroup, bool isLastInGroup, bool isMe)
{
    const QPainterPath path = rightTailedBubblePath(size, isFirstInGroup, isLastInGroup);
    if (isMe) {
        return path;
    }
    // Maps x to width - x: in a box 100 px wide, a tail point at 106 lands at -6, outside the left
    // edge.
    const QTransform mirror(-1, 0, 0, 1, size.width(), 0);
    return mirror.map(path);
}

BubbleCorners bubbleCorners(bool isMe, bool isFirstInGroup, bool isLastInGroup)
{
    const double top = isFirstInGroup ? kBubbleRadius : kBubbleNarrowRadius;
    const double bottom = isLastInGroup ? kBubbleRadius : kBubbleNarrowRadius;
    BubbleCorners corners;
    // Only the sender's side is set; the other two corners keep their default of 18.
    if (isMe) {
        corners.topRight = top;
        corners.bottomRight = bottom;
    } else {
        corners.topLeft = top;
        corners.bottomLeft = bottom;
    }
    return corners;
}

QPainterPath roundedPath(const QRectF &box, const BubbleCorners &corners)
{
    const double x = box.left();
    const double y = box.top();
    const double right = box.right();
    const double bottom = box.bottom();
    // Caps each radius so that two corners never overlap along a side: in a box 20 px high, a
    // radius of 18 becomes 10.
    const double half = std::min(box.width(), box.height()) / 2;
    const double tl = std::min(corners.topLeft, half);
    const double tr = std::min(corners.topRight, half);
    const double br = std::min(corners.bottomRight, half);
    const double bl = std::min(corners.bottomLeft, half);
    QPainterPath path;
    path.moveTo(x + tl, y);
    path.lineTo(right - tr, y);
    arc(path, right - 2 * tr, y, tr, 90);
    path.lineTo(right, bottom - br);
    arc(path, right - 2 * br, bottom - 2 * br, br, 0);
    path.lineTo(x + bl, bottom);
    arc(path, x, bottom - 2 * bl, bl, 270);
    path.lineTo(x, y + tl);
    arc(path, x, y, tl, 180);
    path.closeSubpath();
    return path;
}

} // namespace nimbrel
