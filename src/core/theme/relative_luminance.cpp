/*
 * Undoes the sRGB gamma per channel, then sums with weights adding up to 1: a grey of 0.5 gives
 * about 0.21.
 */
#include "core/theme/relative_luminance.h"

#include <cmath>

namespace nimbrel {
namespace {

double linear(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace nimbrel
