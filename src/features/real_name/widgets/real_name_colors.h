#pragma once

// The colours of the verification's states that the theme does not carry (the brand's blue for
// "required" and the theme's error red come from AppTheme): the same on both themes, as the badges
// and banners of a state read the same everywhere.

#include <QColor>

namespace nimbrel {

inline constexpr QRgb kRealNamePendingColor = 0xFFFF9800;  // under review: orange
inline constexpr QRgb kRealNameApprovedColor = 0xFF4CAF50; // approved: green

} // namespace nimbrel
