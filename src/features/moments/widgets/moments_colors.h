#pragma once

// The colours of the moments, discover and composer screens that have no role in the theme. These
// screens draw with a grey scale of their own between the theme's plain surfaces (a raised card
// over black, a cooler base under the page tint); the brand blue, the error red, text and dividers
// come from the theme.

#include <QRgb>

namespace nimbrel {

// Titles and bar icons on light: a blue-tinted black, softer than the theme's text.
inline constexpr QRgb kMomentsInk = 0xFF1F2329;
// The feed and discover pages' base on light, under the header tint: cooler than the scaffold.
inline constexpr QRgb kMomentsLightBase = 0xFFF4F5F8;
// Destructive menu entries and a liked heart: the brighter red of action menus.
inline constexpr QRgb kMomentsDestructive = 0xFFFF3B30;
// Cards, row blocks and the input bar raised over black on dark; the composer's text on light.
inline constexpr QRgb kMomentsRaised = 0xFF1C1C1E;
// The second level on dark: a card's picture box before it arrives, the picker's chips.
inline constexpr QRgb kMomentsRaised2 = 0xFF2C2C2E;
// The selected tab of the notifications page on dark, above the segment's fill.
inline constexpr QRgb kMomentsRaised3 = 0xFF3A3A3C;
// The chevron of a discover row on light.
inline constexpr QRgb kMomentsChevron = 0xFFC4C8D0;
// An unliked heart and the mark of a picture that failed, on a card.
inline constexpr QRgb kMomentsMuted = 0xFF9AA0A6;
// A card's picture box on light before the picture arrives.
inline constexpr QRgb kMomentsLightBox = 0xFFE9EBEF;
// The composer's and the picker's secondary text, on both schemes.
inline constexpr QRgb kMomentsSecondary = 0xFF8E8E93;
// The picker's secondary text on dark.
inline constexpr QRgb kMomentsSecondaryDark = 0xFF9E9E9E;
// The composer's faint marks (placeholders, disabled pill): light and dark.
inline constexpr QRgb kMomentsFaint = 0xFFC7C7CC;
inline constexpr QRgb kMomentsFaintDark = 0xFF48484A;
// Hairlines and empty cells of the composer and picker on light; the composer's hairlines on dark.
inline constexpr QRgb kMomentsHairline = 0xFFE5E5EA;
inline constexpr QRgb kMomentsHairlineDark = 0xFF38383A;
// The blue of topics: a topic chip's text, a notification's topic badge; and a chip's fill on light.
inline constexpr QRgb kMomentsTopicBlue = 0xFF1E88E5;
inline constexpr QRgb kMomentsTopicFill = 0xFFE3F2FD;
// The kinds of interaction a notification badge marks, one colour each.
inline constexpr QRgb kMomentsBadgeOrange = 0xFFFB8C00;
inline constexpr QRgb kMomentsBadgeGreen = 0xFF43A047;
inline constexpr QRgb kMomentsBadgePurple = 0xFF8E24AA;
// The flame of a hot topic in the topic sheet.
inline constexpr QRgb kMomentsHotTopic = 0xFFFF9500;
// Behind a video: the box of a video's cover while it loads, and the player's stage, in both
// schemes since a video shows on them.
inline constexpr QRgb kMomentsVideoBox = 0xFF2A2A2E;
inline constexpr QRgb kMomentsVideoStage = 0xFF202020;

} // namespace nimbrel
