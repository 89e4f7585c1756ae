#pragma once

#include "base/Money.h"
#include "order/KeptPricingEngine.h"
#include "order/PricingEngine.h"
#include "order/PricingSettings.h"
#include "order/WorkingOrder.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <optional>

// What the catalogue window does with the product a page picked: its product
// line (the order window's in-order listing for that one product, from the
// pricing engine), its promotional bands, and putting a quantity into the
// working order under the rules of a typed quantity. Notices and questions
// go through PopUpMessage; the working order is written only through
// order::WorkingOrder.
namespace quorvel::catalog {

inline const QString kMsgNoHeader =
    QStringLiteral("Antes de iniciar é necessário selecionar uma razão social e uma tabela de preços!");
inline const QString kMsgAskHeader = QStringLiteral("Deseja informar uma razão social e uma tabela de preços?");
inline const QString kMsgNotForSale = QStringLiteral("Este produto, não está disponível para venda!");
inline const QString kMsgLookupError = QStringLiteral("Existe um erro ao inserir quantidade.\rEntre em contato com o suporte");
inline const QString kMsgAddError = QStringLiteral("Existe um erro ao inserir quantidade.\rEntre em contato com o suporte!");
inline const QString kMsgComboItem =
    QStringLiteral("Este produto, faz parte de um combo incluído no seu pedido.\rPor isso, não pode ser modificado!");
inline const QString kMsgNoQuantity = QStringLiteral("Informe uma quantidade");
inline const QString kMsgClosedPackage =
    QStringLiteral("Existe um pacote fechado em edição\rSerá necessário concluir para continuar as compras!");
inline const QString kHintComboInOrder = QStringLiteral("Combo inserido no pedido!");
inline const QString kHowToUse = QStringLiteral("Clique em um produto do catálogo para ver o preço e as promoções. "
                                                "Informe a quantidade e tecle Enter ou clique em \"Adicionar\".");

// The line the window shows after a quantity went into the order: the
// product and the quantity the order now holds.
QString addedText(const QString &nomeProduto, qint64 inOrder);

// The product line of the picked product.
struct ProductLine
{
    QString produtoId;
    QString nomeProduto;
    std::optional<qint64> quantidade; // now in the working order
    Money precoLiquido;               // "Preço da Tabela", priced for one unit
    bool combo = false;               // in the working order as part of a combo
    QString tabelaPromocionalIdCombo; // that combo's id
    QString condicaoPgto;             // of the price table
    QVector<order::RangeRow> bands;   // open promotions that beat the table, by quantity then price
};

// The band for quantity q: the lowest net price (ceiling 50000.00, the first
// of equal prices) among the bands whose range holds q; -1 for none.
int bestBand(const QVector<order::RangeRow> &bands, qint64 q);
// Whether band `row` is painted: its range holds q and it belongs to the
// same progressive group as the best band.
bool bandPainted(const QVector<order::RangeRow> &bands, int row, int best, qint64 q);

struct CatalogSettings
{
    order::PricingSettings pricing;
    Money percEmbPadrao; // PERC_EMB_PADRAO

    static CatalogSettings fromSession();
};

class CatalogOrder
{
public:
    CatalogOrder(QSqlDatabase db, CatalogSettings settings, QDate today = QDate());

    // The customer (by CNPJ) and price table of the order being built, as
    // the order window remembers them. The prices are loaded again only when
    // they changed. Returns whether both are known. Throws db::DbError.
    bool useHeader(const QString &cnpj, const QString &tabelaId);
    // Reads Config.ini's remembered customer and table, then useHeader().
    bool useRememberedHeader();
    bool hasHeader() const { return m_prices.engine().isLoaded(); }
    // A synchronisation changed the commercial data: the prices are loaded
    // again at the next look-up.
    void dropPrices() { m_prices.drop(); }
    const order::PricingEngine &engine() const { return m_prices.engine(); }

    // Without a customer or table: the notice, then the question whether to
    // choose them. Returns true when the user wants a new order started.
    static bool askForHeader();

    // The line of one product, the working order read again first; nothing
    // when the product is not listed for this customer. Throws db::DbError.
    std::optional<ProductLine> productLine(const QString &code);

    struct AddOutcome
    {
        enum class Result {
            Written,       // the working order holds `quantity`
            NotForSale,    // missing, or blocked for the customer
            ComboItem,     // part of a combo in the order: not changed
            ClosedPackage, // a closed package is being edited: nothing written
            Failed,        // a statement failed (the notice was shown)
        };
        Result result = Result::Failed;
        qint64 quantity = 0;
        bool startNewOrder = false; // closed package: the user wants to conclude it
        // Written: the product, and its quantity in the working order read
        // back after the write.
        QString produtoId;
        QString nomeProduto;
        std::optional<qint64> inOrder;
    };
    // Puts `quantidade` of the product into the working order: refused when
    // blocked for the customer or part of a combo in the order, offered full
    // boxes, capped by the daily limit; with a closed package in edition the
    // user is asked whether to conclude it and nothing is written.
    AddOutcome add(const QString &code, qint64 quantidade);

    // The combos "Abrir Combo" opens, each id followed by ",": the line's
    // combo, else every combo in force holding the product that the
    // customer can take. Throws db::DbError.
    QString combosToOpen(const ProductLine &line) const;

private:
    // The product a page's code names, with its working-order state: the
    // seven-digit id, or else the product whose id is that number without
    // leading zeros.
    std::optional<order::WorkingRow> productRow(const QString &code) const;

    QSqlDatabase m_db;
    CatalogSettings m_settings;
    QDate m_today;
    QString m_cnpj;
    QString m_tabelaId;
    QString m_clienteId; // of m_cnpj
    order::KeptPricingEngine m_prices;
};

} // namespace quorvel::catalog
