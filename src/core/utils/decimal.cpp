#include "core/utils/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace nimbrel {
namespace {

using Wide = __int128;

constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinUnits = std::numeric_limits<std::int64_t>::min();
// The most digits a 64-bit number of units always holds.
constexpr int kMaxDigits = 18;

// Callers pass 0 to 18, so a 64-bit number of units times the result stays below about 9.3e36,
// well inside 128 bits, even when two such products are added.
Wide pow10(int exponent)
{
    Wide out = 1;
    for (int i = 0; i < exponent; ++i) {
        out *= 10;
    }
    return out;
}

std::int64_t saturated(Wide value)
{
    if (value > Wide(kMaxUnits)) {
        return kMaxUnits;
    }
    if (value < Wide(kMinUnits)) {
        return kMinUnits;
    }
    return std::int64_t(value);
}

} // namespace

Decimal Decimal::normalised(Wide units, int scale)
{
    // 880 units at scale 2 become 88 at scale 1. Zero divides evenly each time, so it ends at
    // scale 0 whatever scale it came with.
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    // Too many places for 64 bits: drop the last ones (only reachable by saturating arithmetic).
    while (scale > 0 && (units > Wide(kMaxUnits) || units < Wide(kMinUnits))) {
        units /= 10;
        --scale;
    }
    Decimal out;
    // Clamping matters only for whole numbers: the loop above leaves a value out of range only
    // once the scale has reached 0.
    out.m_units = saturated(units);
    out.m_scale = scale;
    return out;
}

Decimal Decimal::fromCents(std::int64_t cents)
{
    return normalised(cents, 2);
}

std::optional<Decimal> Decimal::fromUnits(std::int64_t units, int scale)
{
    if (scale < 0 || scale > kMaxScale) {
        return std::nullopt;
    }
    return normalised(units, scale);
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.front() == u'-';
    if (negative) {
        ++i;
    }
    Wide units = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (point) {
                return std::nullopt;
            }
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        // Leading zeros carry no digit.
        if (units != 0 || c != u'0') {
            ++digits;
        }
        // Checked before the digit is added, so units stays below 10^18 and scale at most 18.
        // Zeros typed after the point count towards the places: a 1 followed by nineteen decimal
        // zeros is refused although its value is 1.
        if (digits > kMaxDigits || (point && scale >= kMaxScale)) {
            return std::nullopt;
        }
        units = units * 10 + (c.unicode() - u'0');
        scale += point ? 1 : 0;
    }
    // Only digits remain besides these characters: "-." has length 2 and is refused, "5." has one
    // more than its point and passes.
    const qsizetype signAndPoint = (negative ? 1 : 0) + (point ? 1 : 0);
    if (text.size() <= signAndPoint) {
        return std::nullopt; // no digit at all
    }
    return normalised(negative ? -units : units, scale);
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // The shortest text that reads back as the same double, in positional form.
    std::array<char, 512> buffer{};
    // Fixed notation is required because parse() refuses exponents. Its limits apply here too:
    // 1e-19 needs 19 places and gives none.
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return parse(QString::fromLatin1(buffer.data(), end - buffer.data()));
}

double Decimal::toDouble() const
{
    // The decimal text read as a double: the nearest binary number, whose shortest text is these
    // digits again for every value of up to 15 significant digits.
    const std::string text = toString().toStdString();
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

std::optional<std::int64_t> Decimal::toCents() const
{
    if (m_scale > 2) {
        return std::nullopt;
    }
    const Wide cents = Wide(m_units) * pow10(2 - m_scale);
    if (cents > Wide(kMaxUnits) || cents < Wide(kMinUnits)) {
        return std::nullopt;
    }
    return std::int64_t(cents);
}

QString Decimal::toString() const
{
    const bool negative = m_units < 0;
    // Widened before negating, since the lowest 64-bit value has no positive counterpart in 64
    // bits.
    const Wide magnitude = negative ? -Wide(m_units) : Wide(m_units);
    const Wide divisor = pow10(m_scale);
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(quint64(magnitude / divisor));
    if (m_scale > 0) {
        // The padding restores zeros lost in the remainder: 105 units at scale 2 leave 5, written
        // as "05" in "1.05".
        out += QLatin1Char('.') + QString::number(quint64(magnitude % divisor)).rightJustified(m_scale, u'0');
    }
    return out;
}

QString Decimal::toFixed(int decimals) const
{
    decimals = std::clamp(decimals, 0, kMaxScale);
    const bool negative = m_units < 0;
    Wide magnitude = negative ? -Wide(m_units) : Wide(m_units);
    if (m_scale > decimals) {
        const Wide drop = pow10(m_scale - decimals);
        // Adding half the divisor to the magnitude rounds halves away from zero for both signs:
        // 2.675 to two places is (2675 + 5) / 10 = 268, so "2.68", and -2.675 gives "-2.68".
        magnitude = (magnitude + drop / 2) / drop;
    } else {
        magnitude *= pow10(decimals - m_scale);
    }
    const Wide divisor = pow10(decimals);
    // The sign is decided after rounding, so -0.004 to two places reads "0.00" without a minus.
    QString out = negative && magnitude != 0 ? QStringLiteral("-") : QString();
    out += QString::number(quint64(magnitude / divisor));
    if (decimals > 0) {
        out +=
            QLatin1Char('.') + QString::number(quint64(magnitude % divisor)).rightJustified(decimals, u'0');
    }
    return out;
}

Decimal Decimal::operator+(const Decimal &other) const
{
    // Both sides are brought to the finer scale, which loses no digit: 0.5 + 0.25 becomes 50 + 25
    // = 75 at scale 2.
    const int scale = std::max(m_scale, other.m_scale);
    return normalised(
        Wide(m_units) * pow10(scale - m_scale) + Wide(other.m_units) * pow10(scale - other.m_scale), scale);
}

Decimal Decimal::operator-(const Decimal &other) const
{
    return *this + (-other);
}

Decimal Decimal::operator-() const
{
    return normalised(-Wide(m_units), m_scale);
}

Decimal Decimal::operator*(std::int64_t factor) const
{
    return normalised(Wide(m_units) * factor, m_scale);
}

std::strong_ordering Decimal::operator<=>(const Decimal &other) const
{
    const int scale = std::max(m_scale, other.m_scale);
    const Wide a = Wide(m_units) * pow10(scale - m_scale);
    const Wide b = Wide(other.m_units) * pow10(scale - other.m_scale);
    return a <=> b;
}

} // namespace nimbrel
