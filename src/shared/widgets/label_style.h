#pragma once

#include <QColor>

class QLabel;

namespace nimbrel {

// Gives a label a font of `pixelSize` and `weight` and draws its text in `color`.
void styleLabel(QLabel *label, int pixelSize, int weight, const QColor &color);

} // namespace nimbrel
