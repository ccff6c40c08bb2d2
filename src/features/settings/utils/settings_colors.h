#pragma once

// The settings' own colours, the ones the theme does not carry. The settings speak a small fixed
// palette that reads the same on both themes: each entry of the lists has an icon tile of its own
// colour, switches turn green, destructive actions are red. The chat backgrounds offered are art
// colours of their own. Text, surfaces and the brand blue come from AppTheme.
//
//   row->setTone(QColor::fromRgba(settings_colors::kDangerRed));

#include <QColor>

#include <array>

namespace nimbrel::settings_colors {

// Destructive actions (sign out, delete, clear, reset), a name already taken, a device to remove.
inline constexpr QRgb kDangerRed = 0xFFFF3B30;
// A switch turned on, a name still free, this device, a step done.
inline constexpr QRgb kSwitchGreen = 0xFF34C759;
// A switch turned off, on the light and on the dark theme.
inline constexpr QRgb kSwitchOffLight = 0xFFE9E9EA;
inline constexpr QRgb kSwitchOffDark = 0xFF39393D;
// A warning that wants attention without being an error (a profile left unfinished).
inline constexpr QRgb kWarningAmber = 0xFFFFB300;
// The cards of the chat settings on the dark theme, lifted off the black page.
inline constexpr QRgb kCardDark = 0xFF1C1C1E;

// The icon tiles of the settings lists and of the storage summary's parts.
inline constexpr QRgb kTileGreen = 0xFF34C759;
inline constexpr QRgb kTileRed = 0xFFFF3B30;
inline constexpr QRgb kTileIndigo = 0xFF5856D6;
inline constexpr QRgb kTileTeal = 0xFF32ADE6;
inline constexpr QRgb kTileOrange = 0xFFFF9500;
inline constexpr QRgb kTileCyan = 0xFF30B0C7;
inline constexpr QRgb kTileGrey = 0xFF8E8E93;
inline constexpr QRgb kTileYellow = 0xFFFFCC00;

// The accents of the help's categories: getting started, contacts, chats, moments, privacy, account.
inline constexpr QRgb kFaqBlue = 0xFF2196F3;
inline constexpr QRgb kFaqGreen = 0xFF4CAF50;
inline constexpr QRgb kFaqOrange = 0xFFFF9800;
inline constexpr QRgb kFaqPurple = 0xFF9C27B0;
inline constexpr QRgb kFaqRed = 0xFFF44336;
inline constexpr QRgb kFaqBlueGrey = 0xFF607D8B;

// The modules of the user's QR code: near black on white on both themes, so any camera reads them.
inline constexpr QRgb kQrModule = 0xFF111111;

// The chat backgrounds offered: the colours of tiles 0 to 9 (stored as the user's choice, compared by
// value), then the colour dialog's further colours, none of which is a tile's.
inline constexpr int kSolidTileCount = 10;
inline constexpr std::array<QRgb, kSolidTileCount> kChatBackgroundSolidColors = {
    0xFFEDEDED, 0xFFE7EBEF, 0xFFDDE6E1, 0xFFEDE7DC, 0xFFE9E2EF,
    0xFFDCE7F0, 0xFFF2E2E2, 0xFFE6EAD6, 0xFF2B2F36, 0xFF20303A,
};
inline constexpr std::array<QRgb, 8> kMoreSolidColors = {
    0xFFDFE7EB, 0xFFCCE5D6, 0xFFE5DFD0, 0xFFD8D0E5, 0xFFD0E0E5, 0xFFE5D0D8, 0xFFF5F5F5, 0xFFE8E8E8,
};
// The swatch of a background that has neither a gradient nor a colour (a picture).
inline constexpr QRgb kSwatchFallback = 0xFFE8D5E0;
// The chat preview's default background, from top to bottom.
inline constexpr std::array<QRgb, 3> kDefaultPreview = {0xFFE8D5E0, 0xFFD4C5E0, 0xFFC5D0E8};

} // namespace nimbrel::settings_colors
