#pragma once

// The chat settings' rules as values: the colours offered, which background tile is marked, the
// swatch of the current background and how text and texture suit a colour.
//
//   if (markedBackgroundTile(background) == tile) { ... draw the mark ... }
//   painter.fillRect(box, chatBackgroundSwatch(background, box));

#include "core/theme/chat_background.h"
#include "features/settings/utils/settings_colors.h"

#include <QBrush>
#include <QColor>

#include <optional>

namespace nimbrel {

using settings_colors::kChatBackgroundSolidColors;
using settings_colors::kMoreSolidColors;
using settings_colors::kSolidTileCount;
using settings_colors::kSwatchFallback;
inline constexpr int kGradientTileCount = ChatBackground::kPresetCount;
inline constexpr int kBackgroundTileCount = kSolidTileCount + kGradientTileCount;
// Tiles 0 to 9 are the solid colours; tiles 10 to 15 the preset gradients 0 to 5.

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
