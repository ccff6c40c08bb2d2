#pragma once

#include <QRectF>
#include <QTransform>

namespace nimbrel {

// Slides a gradient across the painted box for shimmering placeholders: a horizontal translation by
// the box's width times `slidePercent` (0 leaves it in place, 1 moves it one width to the right).
struct SlidingGradientTransform {
    double slidePercent = 0;

    QTransform transform(const QRectF &bounds) const
    {
        return QTransform::fromTranslate(bounds.width() * slidePercent, 0);
    }
};

} // namespace nimbrel
