#include "core/theme/text_style.h"

#include <cmath>

namespace nimbrel {

QFont TextStyle::font(const QFont &base) const
{
    QFont f = base;
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

} // namespace nimbrel
