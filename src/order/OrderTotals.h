#pragma once

#include "base/Money.h"
#include "order/PricingEngine.h"

#include <QColor>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The totals panel of the order window (AtualizaTotais): the six boxes, the
// value of one installment, the order's average term ("Pm Pedido"), the
// minimum-order and installment colours, and the additional-discount tier
// that the in-stock total reaches.
namespace quorvel::order {

inline const QColor kTotalsNormal(64, 128, 128);
inline const QColor kTotalsBelowMinimum(108, 0, 0);
inline const QColor kInstallmentBelowMinimum(177, 29, 7);
inline const QColor kInstallmentNormal(Qt::yellow);

struct TotalsSettings
{
    bool valorMinimoPedParam = false; // VALOR_MINIMO_PED_PARAM = 'S': the user's minimum applies
    Money valorMinimoPedido;          // VALOR_MINIMO_PEDIDO
    Money valorMinimoParcelas;        // VALOR_MINIMO_PARCELAS
    bool exirgePedidoMinimo = false;  // EXIRGE_PEDIDO_MINIMO = 'S': the minimums bind when saving

    static TotalsSettings fromSession();
    // The minimum order value: the user's when VALOR_MINIMO_PED_PARAM is
    // 'S', else the price table's.
    Money minimumOrder(Money tableMinimum) const { return valorMinimoPedParam ? valorMinimoPedido : tableMinimum; }
};

struct TotalsInput
{
    OrderSums sums;            // footer sums of the in-order grid
    QString countText;         // the "Qtd." box
    qint64 pmParcelas = 0;     // average of the installment days
    qint64 prazoMedioMaximo = 0; // customer's PRAZO_MEDIO_MAXIMO
    Money tableMinimum;        // selected price table's VALOR_MINIMO
    Money valorComprometido;   // committed amount of the customer
};

struct TotalsPanel
{
    Money totalPed;  // "Total Ped."
    Money totalDisp; // "Total Disp."
    Money totalSt;   // "Total ST."
    Money descFin;   // "Desc. Fin." (negative or 0)
    Money descBonus; // "Desc. Bonus" (negative or 0)
    Money totalLiq;  // "Total Liq."
    int installments = 1;
    Money installmentValue;
    QString installmentText; // "R$ 1.234,50"
    qint64 pmPedido = 7;
    Money minimum;
    bool belowMinimum = false;
    QColor panelColor = kTotalsNormal;
    bool installmentBelowMinimum = false;
    QColor installmentColor = kInstallmentNormal;
};

// Steps 3 to 9 of AtualizaTotais, from plain values.
TotalsPanel computeTotals(const TotalsInput &input, const TotalsSettings &settings);

// "Pm Pedido" from the sums: the stock-weighted average term, 7 when it
// cannot be computed, kept between 1 and 9999, capped by the customer's
// largest average term.
qint64 orderAverageTerm(Money calculoPrazo, Money totalLiqEstoque, qint64 prazoMedioMaximo);

// The installment count of the "Qtd." box: 1 when empty, not a number or 0.
int installmentCount(const QString &countText);

// The additional-discount campaigns in force on one day (DESC_ADICIONAL,
// DATA_INICIAL <= day <= DATA_FINAL), leaving out the campaigns without
// requirement lines whose TODOS_REQUISITOS is 'N' (or empty): the condition
// on the campaign `alias`, with the day bound as ":campaign_day". The
// totals and the bonus window share it.
QString campaignInForceCondition(const QString &alias);

class AdditionalDiscountTiers
{
public:
    void load(const QSqlDatabase &db, const QDate &day); // throws db::DbError
    void setMinimums(QVector<Money> minimums);
    // The highest PEDIDO_MINIMO not above `stockTotal`; empty when none.
    std::optional<Money> tierFor(Money stockTotal) const;
    // Some campaign is in force (the bonus button shows).
    bool any() const { return !m_minimums.isEmpty(); }

private:
    QVector<Money> m_minimums; // sorted descending
};

// AtualizaTotais with its memory: the in-stock total and the tier last
// reached. A change of tier asks for the order refresh, which calls this
// again and then finds the tier unchanged.
class OrderTotals
{
public:
    explicit OrderTotals(TotalsSettings settings = {});

    struct Result
    {
        TotalsPanel panel;
        bool refreshNeeded = false; // the tier changed: run the order refresh
    };
    Result AtualizaTotais(const TotalsInput &input, const AdditionalDiscountTiers &tiers);

    const TotalsSettings &settings() const { return m_settings; }
    void setSettings(const TotalsSettings &settings) { m_settings = settings; }
    Money stockTotal() const { return m_stockTotal; }
    Money tier() const { return m_tier; }
    void reset();

private:
    TotalsSettings m_settings;
    Money m_stockTotal;
    Money m_tier;
};

// ValorComprometido: the customer's pending sales plus the net totals of
// the customer's orders dated `today` whose status is not 'I', 'A' or 'B'.
// Throws db::DbError.
Money committedAmount(const QSqlDatabase &db, const QString &clienteId, const QDate &today);

} // namespace quorvel::order
