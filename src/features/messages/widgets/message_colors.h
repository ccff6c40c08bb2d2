#pragma once

// Colours the message views draw with that the theme does not give, each with the reason it is fixed.
// Everything else (the brand blue, texts, the error red, the broken-picture mark) comes from AppTheme.

#include <QRgb>

#include <array>

namespace nimbrel::message_colors {

// Call records: the direction arrow of a missed call in red, of an answered one in green; signal
// colours, the same in both themes.
inline constexpr QRgb kMissedCall = 0xFFFF3B30;
inline constexpr QRgb kAnsweredCall = 0xFF34C759;

// Marks drawn on the user's own bubble colours, which do not follow the theme: the time of an own
// light bubble and of others' light bubbles, the read mark, the quote accent of an own light bubble.
inline constexpr QRgb kOwnLightTime = 0xFF5D9B5D;
inline constexpr QRgb kOtherLightTime = 0xFF888888;
inline constexpr QRgb kReadMark = 0xFF4FAE4E;
inline constexpr QRgb kOwnQuoteAccent = 0xFF3E9C6E;

// The name colours of group senders, picked by a hash of the sender's id: a fixed set, so that a
// sender keeps one colour on every device.
inline constexpr std::array<QRgb, 8> kSenderPalette = {0xFF4CAF50, 0xFF2196F3, 0xFFFF9800, 0xFFE91E63,
                                                       0xFF9C27B0, 0xFF00BCD4, 0xFFFF5722, 0xFF795548};

// A picture still loading: a light grey box with a lighter band sweeping over it, in the picture's
// place inside the bubble.
inline constexpr QRgb kPicturePlaceholder = 0xFFE6E8EB;
inline constexpr QRgb kPictureSweep = 0xFFF4F5F7;

// A video still loading: the dark box the video will play in, with a lighter band sweeping over it.
inline constexpr QRgb kVideoPlaceholder = 0xFF2B2B2B;
inline constexpr QRgb kVideoSweep = 0xFF3A3A3A;

// Over photos and videos (the full-screen viewers, their title and menus): near-white glyphs and
// texts, a grey subtitle and dark cards, readable on any picture.
inline constexpr QRgb kOverMediaText = 0xFFF5F5F5;
inline constexpr QRgb kOverMediaSubtitle = 0xFF999999;
inline constexpr QRgb kOverMediaCard = 0xFF2C2C2E;

// The file options sheet's panel in the dark theme: lifted above the black page it slides over.
inline constexpr QRgb kDarkSheetPanel = 0xFF1C1C1E;

// The accent of the strip over the composer while a message is being edited (a reply's is the brand).
inline constexpr QRgb kEditAccent = 0xFFFFA000;

// The badge of a file found downloaded.
inline constexpr QRgb kDownloadedBadge = 0xFF34C759;

// The colours of file formats' icons, as the formats are known by (documents red, blue, green…).
inline constexpr QRgb kPdfFile = 0xFFE53935;
inline constexpr QRgb kWordFile = 0xFF2196F3;
inline constexpr QRgb kSheetFile = 0xFF4CAF50;
inline constexpr QRgb kSlidesFile = 0xFFFF9800;
inline constexpr QRgb kArchiveFile = 0xFF9C27B0;
inline constexpr QRgb kAudioFile = 0xFFE91E63;
inline constexpr QRgb kVideoFile = 0xFF00BCD4;
inline constexpr QRgb kPictureFile = 0xFF8BC34A;
inline constexpr QRgb kTextFile = 0xFF607D8B;
inline constexpr QRgb kAppPackage = 0xFF3DDC84;

} // namespace nimbrel::message_colors
