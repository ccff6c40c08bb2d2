#pragma once

// The colours of the message menu, the actions' sheets and dialogs, the selection bar and the top
// toast that keep their meaning in both themes.

#include <QColor>

namespace nimbrel {

inline constexpr QRgb kActionBlue = 0xFF007AFF;  // active controls, ticks
inline constexpr QRgb kActionRed = 0xFFE53935;   // destructive entries, error snack bars
inline constexpr QRgb kDarkSurface = 0xFF2C2C2E; // menus and toasts in the dark theme
inline constexpr QRgb kToastGreen = 0xFF4FAE4E;  // the toast's check mark

} // namespace nimbrel
