#pragma once

// The colours of the conversation list that the theme does not name: marks and tags that keep their
// hue in both themes.

#include <QColor>

namespace nimbrel {

// The unread badge.
inline constexpr QRgb kUnreadBadgeRed = 0xFFFF3B30;
// The tag after the name of a group, and the create menu's entries.
inline constexpr QRgb kGroupGreen = 0xFF34C759;
inline constexpr QRgb kChannelOrange = 0xFFFF9500;
// The row menu's mute entry.
inline constexpr QRgb kMuteOrange = 0xFFFF9500;
inline constexpr QRgb kMenuGrey = 0xFF8E8E93;

// The tint of the row of the conversation shown, as an alpha over the brand colour.
inline constexpr int kSelectedTintAlphaLight = 0x1F;
inline constexpr int kSelectedTintAlphaDark = 0x40;
// The tint of a row under the pointer.
inline constexpr int kHoverTintAlpha = 0x0D;
// The share of the secondary text colour's opacity that faded texts keep.
inline constexpr double kFadedOpacity = 0.6;

} // namespace nimbrel
