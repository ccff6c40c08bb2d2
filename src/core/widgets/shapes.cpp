/*
 * Builds a closed path clockwise from the bottom left corner, rounding the two top corners with
 * quarter arcs.
 */
#include "core/widgets/shapes.h"

#include <algorithm>

namespace nimbrel {

QPainterPath topRoundedRect(const QRectF &rect, double radius)
{
    // Limited to half the shorter side so the arcs cannot overlap: 100 by 40 with radius 30 gives
    // 20.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    QPainterPath path;
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

} // namespace nimbrel
