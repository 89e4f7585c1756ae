#pragma once

#include "base/Money.h"
#include "order/GeneralBlocks.h"
#include "order/PricingSettings.h"
#include "order/PromotionScope.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// What the promotions and combos windows list for: the customer and the
// price table of the order being built, and the settings they read.
namespace quorvel::promo {

struct PromoSettings
{
    order::PricingSettings pricing; // VER_ESTOQUE, VINCULO_*, DIF_DATA_*, RESPEITA_PRECO_MIN_PRODUTO
    Money qtdEstoquePopup;          // QTD_ESTOQUE_POPUP
    Money percEmbPadrao;            // PERC_EMB_PADRAO
    QString corPadrao;              // COR_PADRAO

    static PromoSettings fromSession();
};

// The customer (CLIENTES by CNPJ) and the price table (TABELA_PRECO) named
// by the order window's remembered defaults.
struct PromoContext
{
    QString cnpj;
    QString clienteId;
    QString uf;
    QString cidadeId;
    QString tabelaId;
    QString condicaoPgto;

    order::GeneralBlocks::Customer customer() const { return {clienteId, uf, cidadeId}; }
    order::PromotionScope scope(const PromoSettings &settings, const QDate &today) const;

    // Empty when the CNPJ or the table is empty, or either row is missing.
    // Throws db::DbError.
    static std::optional<PromoContext> read(const QSqlDatabase &db, const QString &cnpj, const QString &tabelaId);
};

} // namespace quorvel::promo
