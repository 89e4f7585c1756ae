#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel::order {

// What another window asks of the order window when it opens it. The value
// is handed to the window's constructor; nothing is left behind in a global.
struct OrderWindowRequest
{
    // Order list, edit and clone: the customer (CNPJ) and price table to
    // select, and the chosen order's customer order number, remark and
    // installment days (12 entries).
    QString cnpj;
    QString tabelaId;
    QString pedidoCliente;
    QString obsCliente;
    QStringList prazos;
    // The integration timer: the window parks the user's order, runs the
    // file import and closes.
    bool integratedImport = false;
    // The shortages window: the "products that were missing" filter is
    // checked without its question.
    bool shortagesFilter = false;
    // The home window's banners: the products of a promotion, or a combo
    // the combos window opens up.
    QString promotionBanner;
    QString combosBanner;

    // An edit or a clone from the order list names a customer or a table.
    bool editsOrder() const { return !cnpj.isEmpty() || !tabelaId.isEmpty(); }

    // A later request adds to one still waiting: what it names replaces the
    // waiting values, what it leaves out keeps them.
    void merge(const OrderWindowRequest &later)
    {
        if (later.editsOrder()) {
            // An edit or a clone brings the whole header of its order.
            cnpj = later.cnpj;
            tabelaId = later.tabelaId;
            pedidoCliente = later.pedidoCliente;
            obsCliente = later.obsCliente;
            prazos = later.prazos;
        }
        integratedImport = integratedImport || later.integratedImport;
        shortagesFilter = shortagesFilter || later.shortagesFilter;
        if (!later.promotionBanner.isEmpty())
            promotionBanner = later.promotionBanner;
        if (!later.combosBanner.isEmpty())
            combosBanner = later.combosBanner;
    }
};

// What the product image window shows: the product and the quantity the
// opener's list holds for it.
struct ProductImageRequest
{
    QString codigoBarra;
    QString nomeProduto;
    QString produtoId;
    std::optional<qint64> quantidade;
};

// What the product image window hands back when it closes: the quantity
// confirmed in its box, nothing when it was closed with "X". The window that
// opened it (the order window's product lists, the promotions window) applies
// it as a typed quantity.
struct ProductImageResult
{
    std::optional<qint64> quantidade;
};

// Opens the product image window modally over a window and returns what it
// handed back; empty while no image store is configured.
using ProductImageOpener = std::function<ProductImageResult(QWidget *, const ProductImageRequest &)>;
// Gives the opener to use now (the store may be configured later).
using ProductImageOpenerSource = std::function<ProductImageOpener()>;

} // namespace quorvel::order
