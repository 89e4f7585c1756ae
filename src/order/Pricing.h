#pragma once

#include "base/Money.h"

#include <QString>

#include <cstdint>
#include <optional>

// Item pricing formulas: net prices of table and promotional items, the
// winner among table, open promotion and combo, and the per-item figures the
// lists and the totals show. Every function is pure; the engine feeds them.
namespace quorvel::order {

// Exact value num / den rounded to `decimals` places (0 to 4) with `mode`.
// A zero denominator gives 0.
Money roundedRatio(__int128 num, __int128 den, int decimals, Rounding mode);

// Combined discount of D1 and D2, exact, rounded to `decimals` places with
// halves away from zero (the database's rounding).
Money combinedDiscountRounded(Money d1, Money d2, int decimals);

// Net price of a table or promotional item as the database computes it:
// c = combined(D1, D2) at 2 places; PRECO - PRECO * c / 100 at 4 places and
// then at 2 places.
Money netPrice(Money preco, Money d1, Money d2);

// PRECO - PRECO * c4 / 100 with the combined discount at 4 places; the
// result at 4 places.
Money unroundedNetPrice(Money preco, Money d1, Money d2);

// The minimum price when it is above the unrounded net price, else that net.
Money effectiveNetPrice(Money preco, Money d1, Money d2, std::optional<Money> minimo);

// "% Desc.": when the net is below the price, (1 - net / price) * 100 at 2
// places with halves to even; otherwise 0.
Money listDiscount(Money preco, Money precoLiquido);

// ((net / price) * 100 - 100) * -1 at 4 places; 0 when the price is 0.
Money realDiscount(Money preco, Money precoLiquido);

// Tax-substitution value of one unit, exact and then at 2 places with halves
// to even.
Money substitutionTax(Money precoLiquido, Money redutorInterno, Money ivaInterno, Money redutorInternoIcms,
                      Money icmsInterno);

// Term shown in "Prazo": the winning term, else the table's, capped by the
// customer's largest average term, never below 1.
qint64 termView(qint64 prazo, qint64 prazoTabela, qint64 prazoMedioMaximo);

// Part of the item the stock can serve.
Money stockCoveredTotal(std::optional<qint64> quantidade, std::optional<Money> estoque, Money precoLiquido);

// DESCONTO3 * covered total / 100 at 2 places with halves to even.
Money financialDiscount(Money desconto3, Money totalLiqEstoque);

inline Money quantityMoney(qint64 q)
{
    return Money::fromRaw(q * Money::Scale);
}

// One source of an item's price: a table item or a promotional item.
struct PriceSource
{
    Money preco;
    Money precoLiquido; // net price at 2 places
    Money precoMinimo;
    std::optional<Money> desconto3;
    std::optional<qint64> prazo;
};

enum class PriceOrigin { Table, Promotion, Combo };

struct WinningPrice
{
    PriceOrigin origin = PriceOrigin::Table;
    Money preco;
    Money precoLiquido;
    Money precoMinimo;
    Money desconto3;
    qint64 prazo = 0;
};

// A combo always wins; else an open promotion wins when its net is strictly
// below the table's; else the table. DESCONTO3 and PRAZO of the winner fall
// back to the table's when not above 0; a combo whose value is missing
// leaves the choice to the promotion and the table.
WinningPrice chooseWinner(const PriceSource &table, const PriceSource *promotion, const PriceSource *combo);

// A row of the promotion-range panel as the two grids compute it.
struct RangeFigures
{
    Money precoLiquido;
    Money descontoReal;
};

enum class GridKind { Products, InOrder };

// preco1 = PRECO - PRECO * c4 / 100; desconto = combined discount at 2
// places; the minimum rule applies when `applyMinimum` holds.
RangeFigures rangeFigures(GridKind kind, Money preco, Money preco1, Money desconto, Money precoMinimo, bool applyMinimum);

} // namespace quorvel::order
