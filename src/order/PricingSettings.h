#pragma once

#include <QSqlDatabase>

namespace quorvel {
class SessionSettings;
}

namespace quorvel::db {
class SettingsRecord;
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

    // From the settings row as read.
    static PricingSettings fromSettingsRecord(const db::SettingsRecord &record);
    // Reads the settings row; the defaults when the table is empty. Throws
    // db::DbError.
    static PricingSettings read(const QSqlDatabase &db);
    // From the session settings; the closed-package flag comes from the
    // order window's own copy of the settings row.
    static PricingSettings fromSession(const SessionSettings &session, bool promocaoFechada);

    friend bool operator==(const PricingSettings &, const PricingSettings &) = default;
};

} // namespace quorvel::order
