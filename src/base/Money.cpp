/*
 * Implements Money as a fixed-point amount held in an int64 raw value with four decimal places,
 * the layout that fromText, rounded and toString assume. Values come in from doubles, from text
 * with a dot or comma, or from QVariants. Multiplication, division and rounding go through
 * divideRounded, which works in 128-bit integers and rounds by truncating, half to even or half
 * away from zero. Output is a dot string, a comma string, a trimmed short form, or a display form
 * with dot thousands separators and a decimal comma.
 */
#include "base/Money.h"

#include <cmath>

namespace quorvel {

namespace {

// Divides with 128-bit operands so that scaled products do not overflow first. Example with
// denominator 10: 25 gives 2 under HalfEven because 2 is even, and 3 under HalfAwayFromZero; -25
// gives -3 under HalfAwayFromZero. A zero denominator gives 0.
int64_t divideRounded(__int128 numerator, __int128 denominator, Rounding mode)
{
    if (denominator == 0)
        return 0;
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // C++ division truncates toward zero, so q % 2 is -1 for an odd negative q, and the
    // half-to-even test still holds.
    __int128 q = numerator / denominator;
    __int128 r = numerator % denominator;
    if (r == 0 || mode == Rounding::Truncate)
        return int64_t(q);
    const bool negative = numerator < 0;
    __int128 twice = (r < 0 ? -r : r) * 2;
    bool up;
    if (twice > denominator)
        up = true;
    else if (twice < denominator)
        up = false;
    else
        up = mode == Rounding::HalfAwayFromZero || (q % 2 != 0);
    if (up)
        q += negative ? -1 : 1;
    return int64_t(q);
}

int64_t pow10(int n)
{
    int64_t v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

} // namespace

Money Money::fromDouble(double value)
{
    // Outside the range of the raw value a rounding has no defined result.
    if (!std::isfinite(value) || std::fabs(value * Scale) >= 9.2e18)
        return Money();
    // llround rounds halves away from zero.
    return fromRaw(int64_t(std::llround(value * Scale)));
}

Money Money::fromText(const QString &input, bool *ok)
{
    QString text = input.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1);
    }
    const int dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString frac = dot < 0 ? QString() : text.mid(dot + 1);
    auto digitsOnly = [](const QString &s) {
        for (QChar c : s)
            if (!c.isDigit())
                return false;
        return true;
    };
    // Rejects empty text, a second sign, more than one separator, any non-digit and more than 14
    // integer digits, and sets ok to false.
    if ((whole.isEmpty() && frac.isEmpty()) || !digitsOnly(whole) || !digitsOnly(frac) || text.count(QLatin1Char('.')) > 1
        || whole.size() > 14) {
        if (ok)
            *ok = false;
        return Money();
    }
    __int128 raw = 0;
    for (QChar c : whole)
        raw = raw * 10 + (c.unicode() - '0');
    raw *= Scale;
    // Fraction: keep five digits and round half to even at four.
    __int128 f = 0;
    int used = 0;
    for (QChar c : frac) {
        if (used == 5)
            break;
        f = f * 10 + (c.unicode() - '0');
        ++used;
    }
    while (used < 5) {
        f *= 10;
        ++used;
    }
    bool beyond = false;
    for (int i = 5; i < frac.size(); ++i)
        if (frac.at(i) != QLatin1Char('0'))
            beyond = true;
    // Example: "0.00005" gives f 5, four 0 and last 5, and stays 0 because 0 is even. "0.000051"
    // has a nonzero digit beyond the fifth and rounds to 1 raw unit. "1,23456" gives 1.2346.
    int64_t four = int64_t(f / 10);
    int last = int(f % 10);
    if (last > 5 || (last == 5 && (beyond || four % 2 != 0)))
        ++four;
    raw += four;
    if (ok)
        *ok = true;
    return fromRaw(int64_t(negative ? -raw : raw));
}

Money Money::fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return Money();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers are whole units and get scaled. Unsigned ones go through toLongLong.
        return fromRaw(value.toLongLong() * Scale);
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        // A stored Money is returned as it is. Any other type is parsed as text, and a failed
        // parse gives the default Money.
        if (value.canConvert<Money>() && value.userType() == qMetaTypeId<Money>())
            return value.value<Money>();
        return fromText(value.toString());
    }
}

int64_t Money::toInt64(Rounding mode) const
{
    return divideRounded(m_raw, Scale, mode);
}

Money Money::rounded(int decimals, Rounding mode) const
{
    if (decimals >= 4)
        return *this;
    // Example: decimals 2 gives a unit of 100 raw steps, so the value is rounded to a multiple of
    // 100.
    const int64_t unit = pow10(4 - decimals);
    return fromRaw(divideRounded(m_raw, unit, mode) * unit);
}

Money operator*(Money a, Money b)
{
    // The raw product carries the scale twice, so it is divided once by Scale, rounding half to
    // even.
    return Money::fromRaw(divideRounded(__int128(a.m_raw) * b.m_raw, Money::Scale, Rounding::HalfEven));
}

Money operator/(Money a, Money b)
{
    if (b.m_raw == 0)
        return Money();
    // The dividend is scaled up first so the quotient keeps four decimals.
    return Money::fromRaw(divideRounded(__int128(a.m_raw) * Money::Scale, b.m_raw, Rounding::HalfEven));
}

QString Money::toString(int decimals) const
{
    // The sign comes from the rounded value, so a tiny negative amount that rounds to zero prints
    // without "-".
    const Money r = rounded(decimals, Rounding::HalfEven);
    const int64_t absRaw = r.m_raw < 0 ? -r.m_raw : r.m_raw;
    QString text = QString::number(absRaw / Scale);
    if (decimals > 0) {
        // Example: 1234.5678 with 2 decimals rounds to 1234.57, giving whole part 1234 and
        // fraction "5700", cut to "57".
        const QString frac = QString::number(absRaw % Scale).rightJustified(4, QLatin1Char('0'));
        text += QLatin1Char('.') + frac.left(decimals);
    }
    return r.m_raw < 0 ? QLatin1Char('-') + text : text;
}

QString Money::toCommaString(int decimals) const
{
    return toString(decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString Money::toShortString() const
{
    QString text = toString(4);
    // toString(4) always has a dot, so stripping zeros stops there: 12.5000 gives 12.5 and 10.0000
    // gives 10.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString Money::toShortCommaString() const
{
    return toShortString().replace(QLatin1Char('.'), QLatin1Char(','));
}

QString Money::toDisplay(int decimals) const
{
    QString text = toString(decimals);
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const int dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    const QString frac = dot < 0 ? QString() : text.mid(dot + 1);
    // Example: 1234567.89 is grouped as 1.234.567 and ends as 1.234.567,89.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    QString out = frac.isEmpty() ? whole : whole + QLatin1Char(',') + frac;
    return negative ? QLatin1Char('-') + out : out;
}

Money combinedDiscount(Money d1, Money d2)
{
    // Applies the two percentage discounts one after the other: 10 and 5 give 100 − 90 × 0.95 =
    // 14.5.
    return Money(100) - (Money(100) - d1) * (Money(1) - d2 / Money(100));
}

} // namespace quorvel
