#pragma once

// The amount typed on the wallet's amount keypad: at most eight digits before the point and two
// after it, one point, leading zeros kept ("0", "5" gives "05", worth 5).
//
//   pending = applyAmountKey(pending, u"."_s);      // "" -> "0.", "12" -> "12."
//   const Decimal amount = typedAmount(confirmed);   // "" and "0." are worth 0

#include "core/utils/decimal.h"

#include <QString>

namespace nimbrel {

inline constexpr int kAmountWholeDigits = 8;
inline constexpr int kAmountDecimals = 2;

// The text after a key: "0".."9", "." or "delete"; a key that does not fit leaves it unchanged.
QString applyAmountKey(const QString &text, const QString &key);

// The value of a typed text; 0 for a text that does not read (the empty one).
Decimal typedAmount(const QString &text);

} // namespace nimbrel
