#pragma once

// Soft shadows under bubbles, blurred once per shape and kept: a list of hundreds of bubbles of a
// few dozen sizes blurs each size once.
//
//   const ShadowSpec spec{.opacity = 0.12, .blur = 3, .offset = {0, 0.75}};
//   paintShadow(painter, box.topLeft(), outline, spec, u"tail:me:first"_s);
//
// The shape key names the outline's shape apart from its size (the size and the screen's pixel
// ratio are added to it). Used on the GUI thread only.

#include <QPainterPath>
#include <QPointF>
#include <QString>

class QPainter;

namespace nimbrel {

struct ShadowSpec {
    double opacity = 0.12; // black at this opacity
    double blur = 3;       // blur radius in logical pixels
    QPointF offset{0, 1};
};

// Draws the blurred shadow of `outline` (in coordinates relative to `origin`) under it.
void paintShadow(QPainter &painter, QPointF origin, const QPainterPath &outline, const ShadowSpec &spec,
                 const QString &shapeKey);

// Blurred pictures made so far (for tests and benchmarks).
qint64 shadowBlurCount();

} // namespace nimbrel
