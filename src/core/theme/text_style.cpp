/*
 * Turns a text style into a QFont; line height and colour are not carried over.
 */
#include "core/theme/text_style.h"

#include <cmath>

namespace nimbrel {

QFont TextStyle::font(const QFont &base) const
{
    QFont f = base;
    // QFont takes only whole pixel sizes above 0 here: 13.5 becomes 14 and 0.3 becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont pixelFont(double px, int weight, double spacing, const QFont &base)
{
    return TextStyle{.size = px, .weight = weight, .letterSpacing = spacing}.font(base);
}

} // namespace nimbrel
