#pragma once

#include "core/theme/text_style.h"

namespace nimbrel {

// The older name of pixelFont(), kept while the remaining screens move over to it.
inline QFont pageFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    return pixelFont(pixelSize, weight);
}

} // namespace nimbrel
