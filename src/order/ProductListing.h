#pragma once

#include "order/KeptPricingEngine.h"
#include "order/OrderGridModels.h"
#include "order/OrderHeader.h"
#include "order/PricingEngine.h"

#include <QSqlDatabase>

#include <functional>

namespace quorvel::order {

// What the order window's product list is built from: the pricing engine
// of the chosen customer and price table (kept between windows while it
// holds), the base of one listing (the customer's unavailable combos, read
// again after the customer, the table or the data changed) and the banner
// promotion whose products the next list shows. No widgets: the window
// lists the query it gets back.
class ProductListing
{
public:
    ProductListing(QSqlDatabase db, KeptPricingEngine &prices);

    // The window opens on a customer and a table (either may be missing):
    // the kept engine stays only when it holds for them, and then has the
    // working order read again.
    void reopen(const CustomerEntry *customer, const PriceTableEntry *table, bool promocaoFechada);
    // Whether the engine is loaded for this customer and table.
    bool engineReady(const CustomerEntry *customer, const PriceTableEntry *table) const;
    // Loads the engine for them (or keeps it); without both the engine is
    // dropped. A load that failed on the database gives its message.
    bool ensureEngine(const CustomerEntry *customer, const PriceTableEntry *table, bool promocaoFechada,
                      QString *error);
    // A synchronisation changed the commercial data: the next list reloads.
    void productDataChanged();
    // The customer or the table changed: the next list reads its base again.
    void baseChanged() { m_baseRead = false; }
    // The next list shows only the products of this promotion.
    void showPromotion(const QString &promotionId);
    // The banner promotion of the opening (none when empty), listed by the
    // first list.
    void setPromotion(const QString &promotionId);
    bool promotionPending() const { return m_promotionPending; }
    const QString &promotion() const { return m_promotion; }

    // The product grid lists what the query selects and the in-order rows
    // are repainted. The base is read first when needed (`baseRead` runs
    // right after the unavailable combos are read) and the working order is
    // read again into the engine; a database error is shown and nothing is
    // listed. Returns whether the product grid has rows.
    bool list(OrderGridModel &products, OrderGridModel &inOrder, ProductQuery query, const QString &clienteId,
              const std::function<void()> &baseRead);

private:
    QSqlDatabase m_db;
    KeptPricingEngine &m_prices;
    QString m_engineKey; // customer|table the engine was taken for
    bool m_baseRead = false;
    bool m_promotionPending = false;
    QString m_promotion;
};

} // namespace quorvel::order
