#include "order/OrderSession.h"

#include "base/Clock.h"
#include "db/Connection.h"
#include "order/QuantityCommit.h"
#include "order/SharedTransaction.h"

#include <limits>

namespace quorvel::order {

OrderRulesSettings OrderRulesSettings::fromSession(bool promocaoFechada)
{
    OrderRulesSettings s;
    s.quantity = QuantitySettings::fromSession(promocaoFechada);
    s.totals = TotalsSettings::fromSession();
    s.terms = PaymentTermSettings::fromSession();
    s.combos = ComboSettings::fromSession();
    return s;
}

OrderSession::OrderSession(QSqlDatabase db, PricingEngine &engine, const OrderRulesSettings &settings)
    : m_db(db),
      m_engine(engine),
      m_terms(settings.terms),
      m_totals(settings.totals),
      m_combos(db, settings.combos),
      m_quantities(db, settings.quantity)
{
}

QString OrderSession::clienteId() const
{
    return m_engine.isLoaded() ? m_engine.customer().clienteId : QString();
}

QString OrderSession::tabelaId() const
{
    return m_engine.isLoaded() ? m_engine.priceTable().tabelaId : QString();
}

QuantityOutcome OrderSession::finishQuantity(GridKind grid, const QuantityRow &row, const QuantityDecision &decision)
{
    QuantityOutcome out = m_quantities.finish(grid, row, decision, &m_engine);
    if (out.result == QuantityOutcome::Result::Written && grid == GridKind::InOrder)
        m_terms.colourPmParcelas();
    return out;
}

QuantityOutcome OrderSession::commitQuantity(GridKind grid, int engineIndex, const QString &typed, bool barcodeReader)
{
    const QuantityRow row = QuantityRow::fromEngine(m_engine, engineIndex, grid);
    QuantityAnswers answers;
    QuantityDecision decision;
    do
        decision = m_quantities.decide(grid, row, typed, barcodeReader, answers);
    while (askQuantityQuestions(decision, answers));
    QuantityOutcome out = finishQuantity(grid, row, decision);
    showQuantityError(out);
    return out;
}

TotalsInput OrderSession::totalsInput() const
{
    TotalsInput in;
    in.sums = m_engine.orderSums();
    in.countText = m_terms.count();
    in.pmParcelas = m_terms.pmParcelasValue();
    if (m_engine.isLoaded()) {
        in.prazoMedioMaximo = m_engine.customer().prazoMedioMaximo;
        in.tableMinimum = m_engine.priceTable().valorMinimo;
    } else {
        // No customer yet: no largest term to cap Pm Pedido with.
        in.prazoMedioMaximo = std::numeric_limits<qint64>::max();
    }
    in.valorComprometido = m_committed;
    return in;
}

const TotalsPanel &OrderSession::AtualizaTotais()
{
    const OrderTotals::Result r = m_totals.AtualizaTotais(totalsInput(), m_tiers);
    m_panel = r.panel;
    m_terms.setPmPedido(m_panel.pmPedido);
    // The refresh computes the totals again and then finds the tier as it
    // is; the depth guard only keeps a misbehaving tier list from looping.
    if (r.refreshNeeded && m_refreshDepth == 0)
        refresh();
    return m_panel;
}

void OrderSession::VerificaPrazo()
{
    m_terms.VerificaPrazo();
    AtualizaTotais();
}

OrderSession::RefreshResult OrderSession::refresh()
{
    RefreshResult result;
    ++m_refreshDepth;
    struct Depth
    {
        int &d;
        ~Depth() { --d; }
    } depth{m_refreshDepth};
    // The reads of one refresh share one transaction.
    SharedTransaction transaction(m_db);
    // The engine re-reads the working order's items.
    if (m_engine.isLoaded())
        result.changed = m_engine.refreshWorkingOrder(m_db);
    // What the customer has already committed today.
    const QDate today = Clock::today();
    m_committed = m_engine.isLoaded() ? committedAmount(m_db, m_engine.customer().clienteId, today) : Money();
    // The additional-discount campaigns in force today.
    m_tiers.load(m_db, today);
    result.bonusVisible = m_tiers.any();
    // Totals and the colour of the instalments' average term.
    AtualizaTotais();
    m_terms.colourPmParcelas();
    // The instalment days are checked again.
    VerificaPrazo();
    transaction.commit();
    return result;
}

} // namespace quorvel::order
