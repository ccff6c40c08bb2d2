#pragma once

// The chat settings' rules as values: the colours offered, which background tile is marked, the
// swatch of the current background and how text and texture suit a colour.
//
//   if (markedBackgroundTile(background) == tile) { ... draw the mark ... }
//   painter.fillRect(box, chatBackgroundSwatch(background, box));

#include "core/theme/chat_background.h"

#include <QBrush>
#include <QColor>

#include <array>
#include <optional>

namespace nimbrel {

inline constexpr int kSolidTileCount = 10;
inline constexpr int kGradientTileCount = ChatBackground::kPresetCount;
inline constexpr int kBackgroundTileCount = kSolidTileCount + kGradientTileCount;
// Tiles 0 to 9 are these colours; tiles 10 to 15 the preset gradients 0 to 5.
inline constexpr std::array<QRgb, kSolidTileCount> kChatBackgroundSolidColors = {
    0xFFEDEDED, 0xFFE7EBEF, 0xFFDDE6E1, 0xFFEDE7DC, 0xFFE9E2EF,
    0xFFDCE7F0, 0xFFF2E2E2, 0xFFE6EAD6, 0xFF2B2F36, 0xFF20303A,
};
// The colour dialog's further colours; none is a tile's.
inline constexpr std::array<QRgb, 8> kMoreSolidColors = {
    0xFFDFE7EB, 0xFFCCE5D6, 0xFFE5DFD0, 0xFFD8D0E5, 0xFFD0E0E5, 0xFFE5D0D8, 0xFFF5F5F5, 0xFFE8E8E8,
};
// The swatch of a background that has neither a gradient nor a colour (a picture).
inline constexpr QRgb kSwatchFallback = 0xFFE8D5E0;

// The tile the background matches: a solid colour by equal ARGB value, a gradient by equal first and
// last colours; none for a colour of the dialog, a picture or anything else.
std::optional<int> markedBackgroundTile(const ChatBackground &background);

// What the settings row's swatch shows over `box`: the gradient, else the colour, else the fallback.
QBrush chatBackgroundSwatch(const ChatBackground &background, const QRectF &box);

// The texture over a solid tile: white at 8 % on a dark colour (luminance under 0.5), else black at 14 %.
struct TileTexture {
    QColor color;
    double opacity = 0;
};
TileTexture solidTileTexture(const QColor &color);

// The text colour of a sample bubble: dark on a light colour (luminance above 0.5), else white.
QColor previewBubbleTextColor(const QColor &bubble);

} // namespace nimbrel
