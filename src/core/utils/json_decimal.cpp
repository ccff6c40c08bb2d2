/*
 * Converts between JSON numbers and Decimal amounts; a value that does not convert is recorded as
 * a failure in the JsonReader the caller passes in.
 */
#include "core/utils/json_decimal.h"

#include <cstdint>
#include <limits>

namespace nimbrel {

std::optional<Decimal> exactDecimalOf(const Json &value)
{
    // Tested before is_number_integer(), which is also true for unsigned values:
    // 9223372036854775808 would otherwise be read as a negative int64 instead of giving none.
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return Decimal(std::int64_t(n));
    }
    if (value.is_number_integer()) {
        return Decimal(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        return Decimal::fromDouble(value.get<double>());
    }
    return std::nullopt;
}

std::optional<Decimal> readOptExactDecimal(JsonReader &reader, const Json &object, const char *key)
{
    if (!reader.has(key)) {
        return std::nullopt;
    }
    // has() has ruled out an absent key, which operator[] on a const object does not allow.
    const Json &value = object[key];
    std::optional<Decimal> out = exactDecimalOf(value);
    if (!out) {
        reader.fail(QStringLiteral("\"%1\" is not an amount").arg(QLatin1String(key)));
    }
    return out;
}

// The fallback also comes back when the value was of a wrong kind; only reader.ok() tells that
// from an absent key.
Decimal readExactDecimal(JsonReader &reader, const Json &object, const char *key, Decimal fallback)
{
    return readOptExactDecimal(reader, object, key).value_or(fallback);
}

Json jsonNumber(const Decimal &amount)
{
    return Json(amount.toDouble());
}

} // namespace nimbrel
