#pragma once

#include <QColor>

namespace nimbrel {

// W3C relative luminance of a colour, 0 (black) to 1 (white); what decides dark or light text and
// textures on it.
double relativeLuminance(const QColor &color);

} // namespace nimbrel
