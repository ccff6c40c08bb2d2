#pragma once

// The wallet's own colours, the ones the theme does not carry. Money has a fixed colour language
// that reads the same in both themes: green for money coming in or a step done, orange for
// transfers and things waiting, red for red packets and errors; the cards and sheets keep their art
// colours over any background. Everything else (text, surfaces, the brand blue) comes from AppTheme.
//
//   p.setBrush(QColor::fromRgba(wallet_colors::kIncomeGreen));

#include <QColor>

namespace nimbrel::wallet_colors {

// States: money received or a step done, a wrong input, a step not yet taken.
inline constexpr QRgb kIncomeGreen = 0xFF07C160;    // incoming amounts, top-ups, accepted transfers
inline constexpr QRgb kIncomeGreenEnd = 0xFF06AD56; // the lower end of the accepted transfer's card
inline constexpr QRgb kDoneGreen = 0xFF34C759;      // "set" and "copied" marks
inline constexpr QRgb kNotSetOrange = 0xFFFF9500;   // the pay password not yet set
inline constexpr QRgb kErrorRed = 0xFFFF3B30;       // wrong amounts and pay passwords in the forms

// The review of a top-up: waiting (also the notice's megaphone), credited, rejected.
inline constexpr QRgb kReviewPending = 0xFFE6A23C;
inline constexpr QRgb kReviewApproved = 0xFF67C23A;
inline constexpr QRgb kReviewRejected = 0xFFF56C6C;

// Behind a card swiped aside to be deleted, from left to right.
inline constexpr QRgb kDeleteSwipeStart = 0xFFFF6B6B;
inline constexpr QRgb kDeleteSwipeEnd = 0xFFEE5A24;

// The tiles of the withdrawal methods, by the icon word the server gives them (their own marks).
inline constexpr QRgb kMethodBlue = 0xFF1677FF;   // "alipay"
inline constexpr QRgb kMethodGreen = 0xFF07C160;  // "wechat"
inline constexpr QRgb kMethodOrange = 0xFFFF6B00; // "bank"

// The tiles of the bill's rows, by the kind of transaction.
inline constexpr QRgb kBillWithdraw = 0xFF4A90D9;
inline constexpr QRgb kBillRefund = 0xFF8E8E93;
inline constexpr QRgb kBillRejected = 0xFFF44336;
// The bill's titles and amounts on the light theme, a shade softer than the theme's black.
inline constexpr QRgb kBillTitleLight = 0xFF1D1D1F;

// Transfers: the card, its lower end and its footer strip.
inline constexpr QRgb kTransferOrange = 0xFFFFA940;
inline constexpr QRgb kTransferOrangeEnd = 0xFFE69330;

// Red packets: the bubble's card, its lower end and its footer strip; the chip and accent of the
// send page; the detail sheet's header and its gold seal.
inline constexpr QRgb kPacketRed = 0xFFE84C3D;
inline constexpr QRgb kPacketRedEnd = 0xFFC0392B;
inline constexpr QRgb kPacketFooter = 0xFFD4433E;
inline constexpr QRgb kPacketSendRed = 0xFFE74C3C;
inline constexpr QRgb kPacketHeaderTop = 0xFFFF6B6B;
inline constexpr QRgb kPacketHeaderBottom = 0xFFEE5A5A;
inline constexpr QRgb kPacketGold = 0xFFFFD700;
inline constexpr QRgb kPacketDarkGold = 0xFFB8860B;

// A card that is no longer live (expired, returned, opened): its face, lower end and footer.
inline constexpr QRgb kExpiredGrey = 0xFFBEBEBE;
inline constexpr QRgb kExpiredGreyEnd = 0xFF9E9E9E;
inline constexpr QRgb kOpenedFooter = 0xFF8E8E8E;

// The sheets over a chat: their panel on the dark theme (lifted off the black page), their grey
// (labels on the light theme, a transfer nobody can act on any more) and their light dividers.
inline constexpr QRgb kSheetDark = 0xFF1C1C1E;
inline constexpr QRgb kSheetGrey = 0xFF9E9E9E;
inline constexpr QRgb kSheetDividerLight = 0xFFEEEEEE;

// The pay password sheet's amount and typed dots, a gradient from left to right.
inline constexpr QRgb kPayGradientStart = 0xFF667EEA;
inline constexpr QRgb kPayGradientEnd = 0xFF764BA2;
// A typed box of the pay password on the light theme: the brand blue washed out.
inline constexpr QRgb kPayTypedLight = 0xFFEAF3FF;

// The note above the top-up proof, a warm yellow on either theme.
inline constexpr QRgb kNoticeBackgroundLight = 0xFFFFF8E1;
inline constexpr QRgb kNoticeTextLight = 0xFF8D6E00;
inline constexpr QRgb kNoticeBackgroundDark = 0xFF3A3214;
inline constexpr QRgb kNoticeTextDark = 0xFFFFD54F;

} // namespace nimbrel::wallet_colors
