#pragma once

#include <QSqlRecord>

namespace quorvel {
class SessionSettings;
}

namespace quorvel::order {

// The settings the pricing engine depends on, filled by the caller (from the
// session settings and the order window's copy of the settings row).
struct PricingSettings
{
    bool verEstoque = false;              // VER_ESTOQUE: show the stock figure
    bool estoqueZerado = false;           // ESTOQUE_ZERADO: list products without stock
    bool vinculoPromTabela = false;       // VINCULO_PROM_TABELA
    bool vinculoPromTabelaTipo = false;   // VINCULO_PROM_TABELA_TIPO
    int difDataInicialPromo = 0;          // DIF_DATA_INICIAL_PROMO, days
    int difDataFinalPromo = 0;            // DIF_DATA_FINAL_PROMO, days
    bool respeitaPrecoMinProduto = true;  // RESPEITA_PRECO_MIN_PRODUTO ('S' or empty)
    bool promocaoFechada = false;         // PROMOCAO_FECHADA: closed package in the order

    // From a record of the settings row (column names in any case).
    static PricingSettings fromSettingsRecord(const QSqlRecord &record);
    // From the session settings; the closed-package flag comes from the
    // order window's own copy of the settings row.
    static PricingSettings fromSession(const SessionSettings &session, bool promocaoFechada);
};

} // namespace quorvel::order
