#pragma once

// An exact decimal number for amounts of money: a 64-bit integer of units and the number of
// decimal places they stand for. 8.88 stays 8.88 (no binary fraction is ever kept or compared),
// 10 and 10.0 are the same value, and sums and comparisons are exact.
//
//   const std::optional<Decimal> typed = Decimal::parse(u"8.88");        // as the user typed it
//   const Decimal total = *typed * 3;                                    // 26.64
//   body["amount"] = total;                                              // the JSON number 26.64
//   label->setText(total.toFixed(2));                                    // "26.64"
//
// On the wire an amount is a JSON number: reading one keeps the digits as written (JsonReader's
// exact readers), writing one gives its shortest text, a whole amount with ".0" (10.0, 12.5, 0.01).

#include <QString>
#include <QStringView>

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>

namespace nimbrel {

class Decimal {
public:
    static constexpr int kMaxScale = 18;

    constexpr Decimal() = default;
    // A whole number: 0 and 5 read as amounts.
    template <std::integral T>
    constexpr Decimal(T whole) // NOLINT(google-explicit-constructor)
        : m_units(std::int64_t(whole))
    {
    }
    // Binary fractions never become amounts by accident: read them with fromDouble().
    template <std::floating_point T> Decimal(T) = delete;

    // `units` hundredths: fromCents(1234) is 12.34.
    static Decimal fromCents(std::int64_t cents);
    // `units` × 10^-scale; none when the scale is outside 0..18.
    static std::optional<Decimal> fromUnits(std::int64_t units, int scale);
    // "-"? digits ("." digits?)? with at least one digit, as in "12", "12.5", "0.01", "5.", ".5";
    // none for anything else (signs other than a leading "-", exponents, blanks, too many digits).
    static std::optional<Decimal> parse(QStringView text);
    // The decimal whose digits are the shortest text that reads back as `value` (8.88 -> 8.88);
    // none for infinities, NaN and values beyond the 64-bit range of units.
    static std::optional<Decimal> fromDouble(double value);

    // The nearest binary number, for the JSON writer only.
    double toDouble() const;

    // Digits after the point, without trailing zeros (8.80 has 1).
    int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }

    // Whole hundredths; none when the value has more than two decimals or does not fit.
    std::optional<std::int64_t> toCents() const;

    // The plain text: "8.88", "10", "-0.5", "0.001".
    QString toString() const;
    // Rounded half away from zero to `decimals` places and written with exactly that many:
    // toFixed(2) of 5 is "5.00", of 0.005 is "0.01"; no grouping of thousands.
    QString toFixed(int decimals) const;

    // Arithmetic is exact; results beyond the 64-bit range of units saturate.
    Decimal operator+(const Decimal &other) const;
    Decimal operator-(const Decimal &other) const;
    Decimal operator*(std::int64_t factor) const;
    Decimal operator-() const;
    Decimal &operator+=(const Decimal &other) { return *this = *this + other; }
    Decimal &operator-=(const Decimal &other) { return *this = *this - other; }

    bool operator==(const Decimal &other) const = default;
    std::strong_ordering operator<=>(const Decimal &other) const;

private:
    static Decimal normalised(__int128 units, int scale);

    std::int64_t m_units = 0;
    int m_scale = 0; // never with a trailing zero digit in m_units while m_scale > 0
};

} // namespace nimbrel
