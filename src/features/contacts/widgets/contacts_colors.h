#pragma once

// The colours of the contacts screens that the theme does not name: marks whose hue keeps its meaning
// in both themes, the sheets' dark surface, and the fixed art of the action tiles.

#include <QColor>

namespace nimbrel::contacts_colors {

// A friend request that waits for the other side.
inline constexpr QRgb kPendingOrange = 0xFFFF9500;
// The tags and icons of groups and channels.
inline constexpr QRgb kGroupGreen = 0xFF34C759;
inline constexpr QRgb kChannelOrange = 0xFFFF9500;
// The online dot and status, and the count of new friend requests.
inline constexpr QRgb kOnlineGreen = 0xFF34C759;
inline constexpr QRgb kBadgeRed = 0xFFFF3B30;
// The destructive entries of a profile (block, delete).
inline constexpr QRgb kDestructiveRed = 0xFFFF3B30;
// The friend picker's sheet in the dark theme.
inline constexpr QRgb kDarkSheet = 0xFF2C2C2E;
// The gradients of the action tiles above the list, top to bottom: new friends, a new group, a new
// channel.
inline constexpr QRgb kNewFriendsTop = 0xFFFFB74D;
inline constexpr QRgb kNewFriendsBottom = 0xFFF57C00;
inline constexpr QRgb kNewGroupTop = 0xFF81C784;
inline constexpr QRgb kNewGroupBottom = 0xFF388E3C;
inline constexpr QRgb kNewChannelTop = 0xFF64B5F6;
inline constexpr QRgb kNewChannelBottom = 0xFF1976D2;

} // namespace nimbrel::contacts_colors
