#pragma once

// The colours of the profile and group screens that have no role in the theme, each with why; the
// brand blue, the error red, text and dividers come from the theme.

#include <QRgb>

namespace nimbrel {

// The backdrop of a group's composed grid avatar: the picture is uploaded and shown to everyone,
// so it keeps one colour in both schemes.
inline constexpr QRgb kGroupGridBackdrop = 0xFFCED2D6;
// The create-chat sheets' muted text and unselected marks: lighter than the theme's secondary text.
inline constexpr QRgb kProfilesMuted = 0xFF9E9E9E;

// The fixed art colours of the group permission icons, one per permission.
inline constexpr QRgb kPermissionMuteTint = 0xFFF5574B;
inline constexpr QRgb kPermissionMediaTint = 0xFF07C160;
inline constexpr QRgb kPermissionLinksTint = 0xFF3B82F6;
inline constexpr QRgb kPermissionMembersTint = 0xFF10AEFF;
inline constexpr QRgb kPermissionPinTint = 0xFFF59E0B;
inline constexpr QRgb kPermissionProfileTint = 0xFF7B61FF;

// The system greens, orange and red of the profile screens' marks and actions: online and
// approved, pending, destructive. Brighter than the theme's error red, which reports failures.
inline constexpr QRgb kProfilesGreen = 0xFF34C759;
inline constexpr QRgb kProfilesOrange = 0xFFFF9500;
inline constexpr QRgb kProfilesDestructive = 0xFFFF3B30;
// A succeeded request (joined, added): the material green of the group sheets' notices.
inline constexpr QRgb kProfilesSuccess = 0xFF4CAF50;
// The group editor's on-state of a permission switch.
inline constexpr QRgb kProfilesSwitchGreen = 0xFF4FAE4E;
// A muted member's mark, and an admin's badge, in the member list.
inline constexpr QRgb kProfilesMuteRed = 0xFFFF6B6B;
inline constexpr QRgb kProfilesAdminGreen = 0xFF2E9D4A;
// Cards and sheets raised over the page on dark, and the group editor's page on dark.
inline constexpr QRgb kProfilesRaised = 0xFF2C2C2E;
inline constexpr QRgb kProfilesPageDark = 0xFF1C1C1E;
// A shared-media cell before its picture arrives, on dark and on light.
inline constexpr QRgb kMediaCellDark = 0xFF424242;
inline constexpr QRgb kMediaCellLight = 0xFFE0E0E0;
// The played part of a video's slider, drawn over the video.
inline constexpr QRgb kVideoSliderPlayed = 0xFF2196F3;

} // namespace nimbrel
