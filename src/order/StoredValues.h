#pragma once

#include "base/Money.h"

#include <QVariant>

#include <optional>

namespace quorvel::order {

// Values read from NUMERIC columns: NULL stays "no value"; whole numbers are
// rounded as the database rounds (halves away from zero).
inline std::optional<Money> optMoney(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return Money::fromVariant(v);
}

inline std::optional<qint64> optInt(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return Money::fromVariant(v).toInt64(Rounding::HalfAwayFromZero);
}

inline qint64 intOr0(const QVariant &v)
{
    return optInt(v).value_or(0);
}

} // namespace quorvel::order
