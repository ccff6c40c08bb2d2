#pragma once

// The colours of the sticker screens that the theme does not name.

#include <QColor>

namespace nimbrel {

// The button of a pack already added, in the light theme: a quiet grey that says "nothing to do".
inline constexpr QRgb kStickerInstalledLight = 0xFFF0F1F4;

} // namespace nimbrel
