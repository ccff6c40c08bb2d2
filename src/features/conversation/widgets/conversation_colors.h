#pragma once

// The colours of the conversation screen that the theme does not name, each with what it is for. In
// the dark theme the screen's bars, menus and cards sit a step above its black page in greys of
// their own; a few marks keep one hue in both themes; the wallpaper has fixed art colours.

#include <QColor>

namespace nimbrel {

// Bars and cards over the dark conversation: the input area, the recording panel, the membership
// bars, the drop card, the emoji picker's tab strip.
inline constexpr QRgb kConversationDarkBar = 0xFF1C1C1E;
// The header over the dark conversation (drawn translucent), and the line under the light one.
inline constexpr QRgb kConversationDarkHeader = 0xFF1C1C1D;
inline constexpr QRgb kConversationHeaderLineLight = 0xFFB2B2B2;
// Menus, sheets, dialogs and toasts over the dark conversation, a step above its bars.
inline constexpr QRgb kDarkSurface = 0xFF2C2C2E;
// The pill of the muted and dissolved bars over the light conversation.
inline constexpr QRgb kMutedPillLight = 0xFFF0F0F2;
// Labels a shade quieter than the theme's secondary text: the pinned bar's preview, the muted
// bar's label, a dialog's second button.
inline constexpr QRgb kQuietGrey = 0xFF8E8E93;
// The hint under the title of an empty conversation.
inline constexpr QRgb kEmptyHintGrey = 0xFFAAAAAA;
// The friend banner's text: light on the dark bar, near black on the light one.
inline constexpr QRgb kBannerTextDark = 0xFFEBEBF5;
inline constexpr QRgb kBannerTextLight = 0xFF1C1C1E;
// A tile of a chosen medium whose picture has not come yet, and its mark (kQuietGrey when light).
inline constexpr QRgb kPendingTileDark = 0xFF3A3A3C;
inline constexpr QRgb kPendingTileLight = 0xFFD1D1D6;
inline constexpr QRgb kPendingMarkDark = 0xFFAEAEB2;
// Marks that keep their hue in both themes: the attachments menu's file, red packet and transfer
// entries, a join request that waits, a file too large to send.
inline constexpr QRgb kMarkGreen = 0xFF34C759;
inline constexpr QRgb kMarkRed = 0xFFFF3B30;
inline constexpr QRgb kMarkOrange = 0xFFFF9500;
// The top toast's check mark.
inline constexpr QRgb kToastGreen = 0xFF4FAE4E;
// The re-edit link on the dark pill of a recalled message.
inline constexpr QRgb kReEditBlue = 0xFF7FB2FF;
// A selection bar action that cannot run for the selected messages.
inline constexpr QRgb kDisabledGlyph = 0xFF9E9E9E;
// The pieces a deleted message bursts into.
inline constexpr QRgb kDeleteShards[] = {0xFFBDBDBD, 0xFF9E9E9E, 0xFF757575, 0xFF90A4AE};
// The wallpaper: the dark theme's plain fill, the default solid colour of the light theme, and
// the default gradients from top to bottom.
inline constexpr QRgb kWallpaperDarkFill = 0xFF111111;
inline constexpr QRgb kWallpaperDefaultSolid = 0xFFDFE7EB;
inline constexpr QRgb kWallpaperGradientDark[] = {0xFF1A1A2E, 0xFF16213E};
inline constexpr QRgb kWallpaperGradientLight[] = {0xFFE8D5E0, 0xFFD4C5E0, 0xFFC5D0E8};

} // namespace nimbrel
