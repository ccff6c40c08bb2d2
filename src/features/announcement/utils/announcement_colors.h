#pragma once

// The announcements' own colours, the ones the theme does not carry. An announcement reads like a
// printed page: its text a soft near-black (near-white on the dark page), its quotes, rules and
// cards set a step off the page, the same in the list, the detail screen and the document shown in
// it. Page backgrounds, the brand blue and the theme's greys come from AppTheme.
//
//   page.setColor(QPalette::WindowText, QColor::fromRgba(announcement_colors::kTextLight));

#include <QColor>

namespace nimbrel::announcement_colors {

// The text of an announcement and its secondary lines (date, author), on the light and dark page.
inline constexpr QRgb kTextLight = 0xFF1C1C1E;
inline constexpr QRgb kTextDark = 0xFFF2F2F7;
inline constexpr QRgb kSecondaryLight = 0xFF8A8A8E;
inline constexpr QRgb kSecondaryDark = 0xFF8E8E93;
// Links and the author's name on the dark page: the brand blue lifted for a black ground.
inline constexpr QRgb kLinkDark = 0xFF4DA3FF;
// Quotes and code blocks, and the rules of tables and quotes, on the light and dark page.
inline constexpr QRgb kQuoteLight = 0xFFF5F6F8;
inline constexpr QRgb kQuoteDark = 0xFF1C1C1E;
inline constexpr QRgb kRuleLight = 0xFFE5E6EB;
inline constexpr QRgb kRuleDark = 0xFF38383A;

// The list: its light page behind the white cards, the cards on the dark page, and the grey of a
// picture still loading on the light page.
inline constexpr QRgb kListBackgroundLight = 0xFFF4F5F8;
inline constexpr QRgb kCardDark = 0xFF1C1C1E;
inline constexpr QRgb kPlaceholderLight = 0xFFEDEEF2;

// The official account's avatar, a blue gradient from top to bottom (its own mark).
inline constexpr QRgb kAvatarTop = 0xFF3D8BFF;
inline constexpr QRgb kAvatarBottom = 0xFF2273F5;

// Deleting an announcement from the entry's menu.
inline constexpr QRgb kDeleteRed = 0xFFFF3B30;

} // namespace nimbrel::announcement_colors
