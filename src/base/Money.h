#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <compare>

namespace quorvel {

enum class Rounding {
    HalfAwayFromZero, // how the database rounds
    HalfEven,         // how the program's own roundings go
    Truncate,
};

// Exact decimal with four places, for money, prices, percentages and
// quantities. Products and quotients are rounded back to four places with
// halves to even; coarser roundings name their mode.
class Money
{
public:
    static constexpr int64_t Scale = 10000;

    constexpr Money() = default;
    constexpr Money(int whole) : m_raw(int64_t(whole) * Scale) {}
    static constexpr Money fromRaw(int64_t raw) { Money m; m.m_raw = raw; return m; }
    static Money fromDouble(double value); // nearest ten-thousandth
    // Accepts "12,50", "12.50", "-3", "1234.5"; no thousands separators.
    static Money fromText(const QString &text, bool *ok = nullptr);
    // NULL and empty values become 0.
    static Money fromVariant(const QVariant &value);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / Scale; }
    int64_t toInt64(Rounding mode = Rounding::HalfEven) const;

    Money rounded(int decimals, Rounding mode) const;
    Money round2() const { return rounded(2, Rounding::HalfEven); }     // program side
    Money round2Db() const { return rounded(2, Rounding::HalfAwayFromZero); } // database side

    bool isZero() const { return m_raw == 0; }

    friend constexpr Money operator+(Money a, Money b) { return fromRaw(a.m_raw + b.m_raw); }
    friend constexpr Money operator-(Money a, Money b) { return fromRaw(a.m_raw - b.m_raw); }
    constexpr Money operator-() const { return fromRaw(-m_raw); }
    Money &operator+=(Money o) { m_raw += o.m_raw; return *this; }
    Money &operator-=(Money o) { m_raw -= o.m_raw; return *this; }
    friend Money operator*(Money a, Money b);
    friend Money operator/(Money a, Money b); // b == 0 gives 0
    friend constexpr auto operator<=>(Money a, Money b) = default;
    friend constexpr bool operator==(Money a, Money b) = default;

    // "12.5000" style, fixed decimals, point as separator.
    QString toString(int decimals = 2) const;
    // Decimal comma, fixed decimals: "12,50".
    QString toCommaString(int decimals = 2) const;
    // Shortest text with a decimal comma: "1234,5", "300".
    QString toShortCommaString() const;
    // Shortest text with a point: "1234.5", "300".
    QString toShortString() const;
    // Brazilian display with thousands separators: "1.234,50".
    QString toDisplay(int decimals = 2) const;

private:
    int64_t m_raw = 0;
};

// Combined discount of two percentages: 100 - (100 - d1) * (1 - d2 / 100).
Money combinedDiscount(Money d1, Money d2);

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::Money)
