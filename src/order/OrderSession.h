#pragma once

#include "order/ComboRules.h"
#include "order/OrderTotals.h"
#include "order/PaymentTerms.h"
#include "order/PricingEngine.h"
#include "order/QuantityRules.h"

#include <QSqlDatabase>

// The rules of one order window gathered around its pricing engine: the
// quantity chain, the payment-term panel, the totals and the combos, with
// the order refresh ("Atualizar pedidos") that ties them together. The
// window shows what these hold; nothing here touches a widget.
namespace quorvel::order {

struct OrderRulesSettings
{
    QuantitySettings quantity;
    TotalsSettings totals;
    PaymentTermSettings terms;
    ComboSettings combos;

    // Everything from the session settings; the closed-package flag comes
    // from the window's own copy of the settings row.
    static OrderRulesSettings fromSession(bool promocaoFechada);
};

class OrderSession
{
public:
    OrderSession(QSqlDatabase db, PricingEngine &engine, const OrderRulesSettings &settings);

    QSqlDatabase database() const { return m_db; }
    PricingEngine &engine() { return m_engine; }
    const PricingEngine &engine() const { return m_engine; }
    PaymentTerms &terms() { return m_terms; }
    const PaymentTerms &terms() const { return m_terms; }
    OrderTotals &totals() { return m_totals; }
    ComboRules &combos() { return m_combos; }
    QuantityChain &quantities() { return m_quantities; }

    // The customer and price table the engine was loaded for (empty when
    // it is not loaded).
    QString clienteId() const;
    QString tabelaId() const;

    // "Qtde." committed in a grid: the chain's decision (quantities().decide
    // on the product's QuantityRow, again with each answer), then
    // finishQuantity: the working-order write and the re-pricing of that
    // product. commitQuantity runs both, the chain's notices and questions
    // shown through the message dialog (QuantityCommit.h). The caller then
    // runs refresh() for the product grid or AtualizaTotais() (deferred) for
    // the in-order grid, as the outcome says.
    QuantityOutcome finishQuantity(GridKind grid, const QuantityRow &row, const QuantityDecision &decision);
    QuantityOutcome commitQuantity(GridKind grid, int engineIndex, const QString &typed, bool barcodeReader);

    // "Atualizar pedidos": the working order is re-read into the engine (only
    // changed products are re-priced), the committed amount of the customer,
    // the bonus campaigns, the totals, the Pm Parcelas colour, VerificaPrazo
    // and the totals again. Throws db::DbError.
    struct RefreshResult
    {
        QVector<int> changed; // engine indexes re-priced
        bool bonusVisible = false;
    };
    RefreshResult refresh();

    // AtualizaTotais: the totals panel from the engine's in-order sums and
    // the payment panel; Pm Pedido goes into the payment panel. A change of
    // the additional-discount tier runs the refresh.
    const TotalsPanel &AtualizaTotais();
    // VerificaPrazo, then the totals.
    void VerificaPrazo();

    const TotalsPanel &panel() const { return m_panel; }
    Money valorComprometido() const { return m_committed; }
    const AdditionalDiscountTiers &tiers() const { return m_tiers; }

private:
    TotalsInput totalsInput() const;

    QSqlDatabase m_db;
    PricingEngine &m_engine;
    PaymentTerms m_terms;
    OrderTotals m_totals;
    ComboRules m_combos;
    QuantityChain m_quantities;
    AdditionalDiscountTiers m_tiers;
    TotalsPanel m_panel;
    Money m_committed;
    int m_refreshDepth = 0;
};

} // namespace quorvel::order
