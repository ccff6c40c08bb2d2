#pragma once

// The sign-in screens' own colours, which the theme does not name (see AuthPalette, which mixes them
// with the theme's).

#include <QColor>

namespace nimbrel::auth_colors {

// A free user name.
inline constexpr QRgb kSuccessGreen = 0xFF16A34A;
// Links inside the agreement paragraphs, light and dark.
inline constexpr QRgb kLinkLight = 0xFF0A5BD3;
inline constexpr QRgb kLinkDark = 0xFF5AA9FF;
// The dark page and the dark sheets.
inline constexpr QRgb kNearBlack = 0xFF121214;
inline constexpr QRgb kSheetDark = 0xFF1C1C1E;
// The shadow under an unfocused field.
inline constexpr QRgb kGreyBlue = 0xFF64748B;
// The modules of a QR code: printed ink on its white card in both themes.
inline constexpr QRgb kQrInk = 0xFF1A1A1A;
// The texts over an expired or failed QR code.
inline constexpr QRgb kOverlayGrey = 0xFF6B7280;

} // namespace nimbrel::auth_colors
