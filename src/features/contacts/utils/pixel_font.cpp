/*
 * Copies a font and changes only the copy's pixel size and weight.
 */
#include "features/contacts/utils/pixel_font.h"

namespace nimbrel {

QFont pixelFont(const QFont &base, int pixels, int weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace nimbrel
