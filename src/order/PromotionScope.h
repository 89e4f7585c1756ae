#pragma once

#include <QDate>
#include <QSqlQuery>
#include <QString>

namespace quorvel::order {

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

    QDate startBound() const { return today.addDays(difDataInicialPromo); }
    QDate endBound() const { return today.addDays(difDataFinalPromo); }

    // The condition on the promotional table named `alias`, with named
    // placeholders prefixed "scope_"; bind() gives them their values.
    QString condition(const QString &alias) const;
    void bind(QSqlQuery &query) const;
};

} // namespace quorvel::order
