#pragma once

#include <QDate>
#include <QSqlQuery>
#include <QString>

namespace quorvel::order {

// The one validity window of promotions and combos: a promotional table is
// in force on `today` when it starts on or before today plus
// DIF_DATA_INICIAL_PROMO days and ends on or after today plus
// DIF_DATA_FINAL_PROMO days. The pricing, the promotions and combos windows
// and the kit check of the order all take their bounds from here, so a kit
// the combos window offers is never removed by the check as not in force.
inline QDate promotionStartBound(const QDate &today, int difDataInicialPromo)
{
    return today.addDays(difDataInicialPromo);
}
inline QDate promotionEndBound(const QDate &today, int difDataFinalPromo)
{
    return today.addDays(difDataFinalPromo);
}

// Which promotional tables (TABELA_PROMOCIONAL) are meant for one customer
// under one price table on one day: in force (start on or before today plus
// DIF_DATA_INICIAL_PROMO days, end on or after today plus
// DIF_DATA_FINAL_PROMO days), for every customer or listed for this one,
// linked to the price table when VINCULO_PROM_TABELA asks for it, and of
// the table's payment condition when VINCULO_PROM_TABELA_TIPO asks for it.
// The pricing engine, the promotions window and the combos window all
// select promotions with this one condition.
struct PromotionScope
{
    QString clienteId;
    QString tabelaId;
    QString condicaoPgto;
    QDate today;
    int difDataInicialPromo = 0;
    int difDataFinalPromo = 0;
    bool vinculoPromTabela = false;
    bool vinculoPromTabelaTipo = false;

    QDate startBound() const { return promotionStartBound(today, difDataInicialPromo); }
    QDate endBound() const { return promotionEndBound(today, difDataFinalPromo); }

    // The condition on the promotional table named `alias`, with named
    // placeholders prefixed "scope_"; bind() gives them their values.
    QString condition(const QString &alias) const;
    void bind(QSqlQuery &query) const;
};

} // namespace quorvel::order
