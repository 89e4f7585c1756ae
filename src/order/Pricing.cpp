/*
 * Exact fixed-point pricing formulas for item prices: discounts, net prices, tax substitution,
 * term and stock figures, the choice between table, promotion and combo, and promotion-range rows.
 * Every figure is built as an exact fraction of 128-bit integers over Money raw values. Each
 * fraction is rounded once, through roundedRatio and divRound, so no precision is lost between
 * steps. The functions keep no state, and none depends on the order in which they are called.
 */
#include "order/Pricing.h"

namespace quorvel::order {

namespace {

constexpr int64_t S = Money::Scale; // raw units per 1

// Divides with a chosen rounding of the remainder. Example: 7/2 with HalfEven gives q=3 and r=1;
// twice equals den, q is odd, so the result is 4. -5/2 with HalfEven stays at -2, and with
// HalfAwayFromZero it becomes -3.
__int128 divRound(__int128 num, __int128 den, Rounding mode)
{
    // The divisor is made positive so the magnitude of the remainder can be compared with den
    // directly. The sign of the result stays the same.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Division truncates toward zero and the remainder takes the sign of num. So rounding "up"
    // moves away from zero in the direction of num's sign.
    __int128 q = num / den;
    const __int128 r = num % den;
    if (r == 0 || mode == Rounding::Truncate)
        return q;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    bool up;
    if (twice > den)
        up = true;
    else if (twice < den)
        up = false;
    else
        up = mode == Rounding::HalfAwayFromZero || (q % 2 != 0);
    if (up)
        q += num < 0 ? -1 : 1;
    return q;
}

// No overflow check. Callers pass 0 to 4.
__int128 pow10(int n)
{
    __int128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// Combined discount as the exact fraction num / den (in whole units).
void combinedFraction(Money d1, Money d2, __int128 *num, __int128 *den)
{
    // 100 - (100 - d1) * (100 - d2) / 100, with a = (100 - d1) * S and
    // b = (100 - d2) * S: 100 - a * b / (100 * S * S)
    const __int128 a = __int128(100) * S - d1.raw();
    // Example: D1=10 and D2=5 give 100 - 90*95/100 = 14.5. The fraction stays exact because den
    // carries S twice.
    const __int128 b = __int128(100) * S - d2.raw();
    *den = __int128(100) * S * S;
    *num = __int128(100) * *den - a * b;
}

} // namespace

Money roundedRatio(__int128 num, __int128 den, int decimals, Rounding mode)
{
    if (den == 0)
        return Money();
    // Money has at most 4 places, so larger requests are clamped. unit is the raw step of the
    // requested precision, and the result's raw value is always a multiple of unit.
    if (decimals > 4)
        decimals = 4;
    const __int128 unit = pow10(4 - decimals);
    // num is multiplied by S so the quotient comes out in raw units. It is divided by unit so
    // rounding happens at the requested place.
    const __int128 q = divRound(num * S, den * unit, mode);
    return Money::fromRaw(int64_t(q * unit));
}

Money combinedDiscountRounded(Money d1, Money d2, int decimals)
{
    __int128 num, den;
    combinedFraction(d1, d2, &num, &den);
    return roundedRatio(num, den, decimals, Rounding::HalfAwayFromZero);
}

// Example: PRECO 10.00 and c 14.50 give a cut of 1.45, so the result is 8.55. The value is rounded
// at 4 places first and then at 2, in that order.
Money netPrice(Money preco, Money d1, Money d2)
{
    const Money c = combinedDiscountRounded(d1, d2, 2);
    // preco * c / 100 exactly: raw(p) * raw(c) / (S * S * 100) units
    const __int128 num = __int128(preco.raw()) * c.raw();
    const __int128 den = __int128(S) * S * 100;
    // The numerator is preco*S*100 - preco*c over S*S*100, which is PRECO - PRECO*c/100 as one
    // fraction.
    const Money cut = roundedRatio(__int128(preco.raw()) * S * 100 - num, den, 4, Rounding::HalfAwayFromZero);
    return cut.rounded(2, Rounding::HalfAwayFromZero);
}

Money unroundedNetPrice(Money preco, Money d1, Money d2)
{
    const Money c4 = combinedDiscountRounded(d1, d2, 4);
    const __int128 num = __int128(preco.raw()) * S * 100 - __int128(preco.raw()) * c4.raw();
    return roundedRatio(num, __int128(S) * S * 100, 4, Rounding::HalfAwayFromZero);
}

Money effectiveNetPrice(Money preco, Money d1, Money d2, std::optional<Money> minimo)
{
    const Money net = unroundedNetPrice(preco, d1, d2);
    // An absent minimum, or one at or below the net, leaves the net unchanged.
    if (minimo && *minimo > net)
        return *minimo;
    return net;
}

Money listDiscount(Money preco, Money precoLiquido)
{
    // A net at or above the price gives 0, never a negative discount. A zero price also gives 0.
    if (!(precoLiquido < preco) || preco.isZero())
        return Money();
    // ((net / price) * 100 - 100) * -1 == (price - net) * 100 / price
    return roundedRatio(__int128(preco.raw() - precoLiquido.raw()) * 100, preco.raw(), 2, Rounding::HalfEven);
}

Money realDiscount(Money preco, Money precoLiquido)
{
    if (preco.isZero())
        return Money();
    // Unlike listDiscount, a net above the price is allowed here and gives a negative result.
    return roundedRatio(__int128(preco.raw() - precoLiquido.raw()) * 100, preco.raw(), 4, Rounding::HalfEven);
}

Money substitutionTax(Money p, Money ri, Money iva, Money ric, Money icmsi)
{
    // P * ICMSI / 100 * ((100 - RI) * (100 + IVA) / 10000 - (100 - RIC) / 100)
    // = P * ICMSI * ((100 - RI) * (100 + IVA) - 100 * (100 - RIC)) / 10^6
    const __int128 a = __int128(100) * S - ri.raw();
    const __int128 b = __int128(100) * S + iva.raw();
    const __int128 c = __int128(100) * S - ric.raw();
    // a*b carries S squared. c is multiplied by another 100*S so both terms share that scale.
    const __int128 bracket = a * b - __int128(100) * S * c; // scaled by S^2
    // value = raw(p) * raw(icmsi) * bracket / (S^4 * 10^6)
    const __int128 num = __int128(p.raw()) * icmsi.raw() * bracket;
    // The scale S^4 comes from two raw factors in num plus the S squared of bracket. The 10^6 is
    // the 100 * 10000 of the formula.
    return roundedRatio(num, __int128(S) * S * S * S * 1000000, 2, Rounding::HalfEven);
}

// Example: prazo 0, table 30, m 20 gives t=30, capped to 20. prazo 45 with m 0 is capped to 0 and
// then raised to 1.
qint64 termView(qint64 prazo, qint64 prazoTabela, qint64 m)
{
    qint64 t = prazo;
    if (t <= 0)
        t = prazoTabela;
    if (t <= 0)
        t = m;
    else if (t > m)
        t = m;
    if (t <= 0)
        t = 1;
    if (t > 1 && t > m)
        t = m;
    return t;
}

Money stockCoveredTotal(std::optional<qint64> quantidade, std::optional<Money> estoque, Money precoLiquido)
{
    // A missing stock, or one below one unit, covers nothing.
    if (!estoque || *estoque < Money(1))
        return Money();
    const qint64 q = quantidade.value_or(0);
    // Example: 10 units, stock 6, net 2.00 gives 6 * 2.00 = 12.00. Only the stock on hand is
    // charged.
    if (quantityMoney(q) > *estoque)
        return *estoque * precoLiquido;
    return quantityMoney(q) * precoLiquido;
}

Money financialDiscount(Money desconto3, Money totalLiqEstoque)
{
    return roundedRatio(__int128(desconto3.raw()) * totalLiqEstoque.raw(), __int128(S) * S * 100, 2,
                        Rounding::HalfEven);
}

WinningPrice chooseWinner(const PriceSource &table, const PriceSource *promotion, const PriceSource *combo)
{
    WinningPrice w;
    // Only a strictly lower net beats the table. An equal net leaves the table as winner.
    const bool promotionWins = promotion && promotion->precoLiquido < table.precoLiquido;
    const Money tableD3 = table.desconto3.value_or(Money());
    const qint64 tableTerm = table.prazo.value_or(0);

    // DESCONTO3 and PRAZO when the combo does not decide them.
    Money d3 = tableD3;
    qint64 term = tableTerm;
    if (promotionWins) {
        // The promotion's DESCONTO3 and PRAZO replace the table's only when above zero. Even under
        // a combo, they are what a combo lacking these values inherits.
        if (promotion->desconto3 && *promotion->desconto3 > Money())
            d3 = *promotion->desconto3;
        if (promotion->prazo && *promotion->prazo > 0)
            term = *promotion->prazo;
    }

    if (combo) {
        w.origin = PriceOrigin::Combo;
        w.preco = combo->preco;
        w.precoLiquido = combo->precoLiquido;
        w.precoMinimo = combo->precoMinimo;
        if (combo->desconto3)
            d3 = *combo->desconto3 > Money() ? *combo->desconto3 : tableD3;
        if (combo->prazo)
            term = *combo->prazo > 0 ? *combo->prazo : tableTerm;
    } else if (promotionWins) {
        w.origin = PriceOrigin::Promotion;
        w.preco = promotion->preco;
        w.precoLiquido = promotion->precoLiquido;
        w.precoMinimo = promotion->precoMinimo;
    } else {
        w.origin = PriceOrigin::Table;
        w.preco = table.preco;
        w.precoLiquido = table.precoLiquido;
        w.precoMinimo = table.precoMinimo;
    }
    w.desconto3 = d3;
    w.prazo = term;
    return w;
}

RangeFigures rangeFigures(GridKind kind, Money preco, Money preco1, Money desconto, Money precoMinimo, bool applyMinimum)
{
    RangeFigures f;
    if (kind == GridKind::Products) {
        // The product grid rounds the net to 2 places and derives the real discount from it. The
        // in-order grid keeps preco1 and the given combined discount as they are.
        f.precoLiquido = preco1.round2();
        f.descontoReal = realDiscount(preco, f.precoLiquido);
        if (applyMinimum && precoMinimo > f.precoLiquido) {
            f.precoLiquido = precoMinimo.round2();
            f.descontoReal = realDiscount(preco, f.precoLiquido);
        }
    } else {
        f.precoLiquido = preco1;
        f.descontoReal = desconto;
        if (applyMinimum && precoMinimo > f.precoLiquido) {
            f.precoLiquido = precoMinimo;
            f.descontoReal = realDiscount(preco, f.precoLiquido);
        }
    }
    // A real discount below zero, for example from a minimum above the price, is shown as 0.
    if (f.descontoReal < Money())
        f.descontoReal = Money();
    return f;
}

} // namespace quorvel::order
