/*
 * Computes the order window's totals panel from the grid's sums and the session settings, and
 * tracks which additional-discount tier the in-stock total reaches. computeTotals depends only on
 * its TotalsInput and TotalsSettings. OrderTotals wraps it and keeps the last in-stock total and
 * tier between calls, so refreshNeeded is set only when the tier changes. AdditionalDiscountTiers
 * loads the PEDIDO_MINIMO values of the campaigns in force and keeps them sorted for tierFor, and
 * committedAmount supplies the valorComprometido input.
 */
#include "order/OrderTotals.h"

#include "db/Columns.h"
#include "db/Connection.h"
#include "db/SessionSettings.h"
#include "order/OrderMessages.h"
#include "order/OrderStore.h"

#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace quorvel::order {

TotalsSettings TotalsSettings::fromSession()
{
    const SessionSettings &s = SessionSettings::instance();
    TotalsSettings out;
    out.valorMinimoPedParam = s.yes(setting::ValorMinimoPedParam);
    out.valorMinimoPedido = s.number(setting::ValorMinimoPedido);
    out.valorMinimoParcelas = s.number(setting::ValorMinimoParcelas);
    out.exirgePedidoMinimo = s.yes(setting::ExirgePedidoMinimo);
    return out;
}

// Surrounding spaces are ignored. Text that is not an integer, or is 0, gives 1, so computeTotals
// never divides by a zero count: " 3 " gives 3 and "abc" gives 1.
int installmentCount(const QString &countText)
{
    bool ok = false;
    const int n = countText.trimmed().toInt(&ok);
    return ok && n != 0 ? n : 1;
}

qint64 orderAverageTerm(Money calculoPrazo, Money totalLiqEstoque, qint64 prazoMedioMaximo)
{
    qint64 pm = 7;
    if (!totalLiqEstoque.isZero()) {
        // Exact quotient, truncated.
        pm = qint64(__int128(calculoPrazo.raw()) / totalLiqEstoque.raw());
        // Results under 1 are raised to 1, and results over 9999 fall back to 7. For example,
        // calculoPrazo 30000 over totalLiqEstoque 1000 gives 30.
        if (pm < 1)
            pm = 1;
        else if (pm > 9999)
            pm = 7;
    }
    // The customer's cap applies on every path, including the default 7: with prazoMedioMaximo 28,
    // a term of 30 becomes 28.
    if (prazoMedioMaximo < pm)
        pm = prazoMedioMaximo;
    return pm;
}

TotalsPanel computeTotals(const TotalsInput &in, const TotalsSettings &settings)
{
    TotalsPanel p;
    const OrderSums &s = in.sums;
    // The installment count from the count box.
    p.installments = installmentCount(in.countText);
    // The financial discount counts only up to 11 days on average.
    const Money fin = in.pmParcelas > 11 ? Money() : s.descontoFin;
    // The amounts of the panel's boxes.
    p.totalPed = s.totalLiquido;
    p.totalDisp = s.totalLiqEstoque;
    p.totalSt = s.totalSt;
    p.descFin = -fin;
    p.descBonus = -s.descontoBonus;
    // Example: in-stock 1000, ST 50, financial discount 20 and bonus 30 give 1000. The whole-order
    // total totalLiquido is only shown and is not part of this sum.
    p.totalLiq = s.totalLiqEstoque + s.totalSt - fin - s.descontoBonus;
    // The value of one installment.
    p.installmentValue = p.totalLiq / Money(p.installments);
    p.installmentText = QStringLiteral("R$ ") + amountText(p.installmentValue);
    // The order's average term.
    p.pmPedido = orderAverageTerm(s.calculoPrazo, s.totalLiqEstoque, in.prazoMedioMaximo);
    // Minimum order, with what the customer already committed today.
    p.minimum = settings.minimumOrder(in.tableMinimum);
    // This uses the whole-order total, not the in-stock one, plus the committed amount. Minimum
    // 500 with order 300 and committed 250 is not below the minimum.
    p.belowMinimum = p.minimum > s.totalLiquido + in.valorComprometido;
    p.panelColor = p.belowMinimum ? kTotalsBelowMinimum : kTotalsNormal;
    // Installment value against the minimum installment.
    p.installmentBelowMinimum =
        settings.valorMinimoParcelas > p.installmentValue && in.countText != QLatin1String("1");
    p.installmentColor = p.installmentBelowMinimum ? kInstallmentBelowMinimum : kInstallmentNormal;
    return p;
}

// %1 is replaced at every place, and :campaign_day appears twice under one name, so the caller
// binds the day once.
QString campaignInForceCondition(const QString &alias)
{
    return QStringLiteral("%1.DATA_INICIAL <= :campaign_day AND %1.DATA_FINAL >= :campaign_day "
                          "AND (COALESCE(%1.TODOS_REQUISITOS, 'N') <> 'N' "
                          "OR EXISTS (SELECT 1 FROM DESC_ADICIONAL_ITEM ci WHERE ci.DESC_ID = %1.DESC_ID))")
        .arg(alias);
}

void AdditionalDiscountTiers::load(const QSqlDatabase &db, const QDate &day)
{
    QVector<Money> minimums;
    QSqlQuery q = db::exec(db,
                           QStringLiteral("SELECT d.PEDIDO_MINIMO FROM DESC_ADICIONAL d WHERE ")
                               + campaignInForceCondition(QStringLiteral("d")),
                           {{":campaign_day", day}});
    const int pedidoMinimo = db::Columns(q)["PEDIDO_MINIMO"];
    while (q.next())
        minimums << Money::fromVariant(q.value(pedidoMinimo));
    setMinimums(std::move(minimums));
}

void AdditionalDiscountTiers::setMinimums(QVector<Money> minimums)
{
    // Descending order lets tierFor stop at the first minimum that fits. Duplicates are kept.
    std::sort(minimums.begin(), minimums.end(), std::greater<Money>());
    m_minimums = std::move(minimums);
}

std::optional<Money> AdditionalDiscountTiers::tierFor(Money stockTotal) const
{
    // Example: minimums 5000, 2000 and 500 with stock 3000 give 2000, while stock 100 gives none.
    for (Money m : m_minimums)
        if (m <= stockTotal)
            return m;
    return std::nullopt;
}

OrderTotals::OrderTotals(TotalsSettings settings) : m_settings(std::move(settings)) {}

// With the tier cleared to zero, the next AtualizaTotais that reaches a nonzero tier reports a
// refresh.
void OrderTotals::reset()
{
    m_stockTotal = Money();
    m_tier = Money();
}

OrderTotals::Result OrderTotals::AtualizaTotais(const TotalsInput &input, const AdditionalDiscountTiers &tiers)
{
    Result r;
    // The in-stock total is remembered.
    m_stockTotal = input.sums.totalLiqEstoque;
    // The additional-discount tier the in-stock total reaches.
    const std::optional<Money> tier = tiers.tierFor(m_stockTotal);
    // A zero m_tier stands for no tier. Losing a tier asks for a refresh only when one was held,
    // and a campaign whose minimum is 0 never counts as a change from none.
    if (tier) {
        if (*tier != m_tier) {
            m_tier = *tier;
            r.refreshNeeded = true;
        }
    } else if (!m_tier.isZero()) {
        m_tier = Money();
        r.refreshNeeded = true;
    }
    r.panel = computeTotals(input, m_settings);
    return r;
}

Money committedAmount(const QSqlDatabase &db, const QString &clienteId, const QDate &today)
{
    const Money pending = Money::fromVariant(
        db::scalar(db, QStringLiteral("SELECT SUM(VALOR) FROM VENDAS_PENDENTES WHERE CLIENTE_ID = :cliente"),
                   {{":cliente", clienteId}}));
    return pending + OrderStore(db).committedOn(clienteId, today);
}

} // namespace quorvel::order
