#pragma once

// Amounts on the wire: a JSON number read as the exact decimal written (8.88 stays 8.88, 5 reads
// as 5) and a Decimal written as the JSON number of its shortest text, a whole amount with ".0"
// (10.0, 12.5, 0.01):
//
//   JsonReader r(object);
//   const Decimal total = readExactDecimal(r, object, "total_amount");   // 0 when absent or null
//   body["amount"] = jsonNumber(total);

#include "core/utils/decimal.h"
#include "core/utils/json.h"

#include <optional>

namespace nimbrel {

// A JSON number as a Decimal; none for any other value and for numbers beyond what it holds.
std::optional<Decimal> exactDecimalOf(const Json &value);

// The number under `key` of `object` (the value `reader` reads): none when absent or null; any
// other value than a number that fits fails the reader, as its own getters do.
std::optional<Decimal> readOptExactDecimal(JsonReader &reader, const Json &object, const char *key);
Decimal readExactDecimal(JsonReader &reader, const Json &object, const char *key, Decimal fallback = {});

// The JSON number of a Decimal.
Json jsonNumber(const Decimal &amount);

} // namespace nimbrel
