#pragma once

// Soft shadows under bubbles, blurred once per shape and kept. A bubble's outline has straight edges
// between its corners, so the shadow is blurred once for a box of at most 80 x 80 px and its middle
// stretched to the bubble's size: a list of bubbles of every width blurs each shape once.
//
//   const ShadowSpec spec{.opacity = 0.12, .blur = 3, .offset = {0, 0.75}};
//   paintShadow(painter, box, [&](QSizeF size) { return buildBubblePath(size, ...); }, spec,
//               u"tail:me:first"_s, ShadowFill::Covered);
//
// The shape key names the outline's shape apart from its size. Used on the GUI thread only.

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace nimbrel {

struct ShadowSpec {
    double opacity = 0.12; // black at this opacity
    double blur = 3;       // blur radius in logical pixels
    QPointF offset{0, 1};
};

// Whether an opaque fill will cover the outline's inside (its shadow there need not be drawn).
enum class ShadowFill { Covered, SeeThrough };

// The outline for a box of a size, with its top-left corner at 0,0 (it may reach outside the box).
using OutlineOf = std::function<QPainterPath(QSizeF size)>;

// Draws the blurred shadow of the outline of `box` under it.
void paintShadow(QPainter &painter, const QRectF &box, const OutlineOf &outlineOf, const ShadowSpec &spec,
                 const QString &shapeKey, ShadowFill fill);

// Blurred pictures made so far (for tests and benchmarks).
qint64 shadowBlurCount();

} // namespace nimbrel
