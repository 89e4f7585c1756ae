/*
 * Keeps the shared KeptPricingEngine matched to the chosen customer and price table, and tracks
 * whether the current listing base has been read. m_engineKey, "clienteId|tabelaId", records which
 * pair the engine was taken for. reopen, ensureEngine and productDataChanged drop, keep or reload
 * the engine and clear or set that key. baseChanged, showPromotion, ensureEngine and
 * productDataChanged clear m_baseRead, so the next list() reads the unavailable combos and any
 * pending promotion again before it refreshes the working order and fills the grids.
 */
#include "order/ProductListing.h"

#include "base/Log.h"
#include "db/Connection.h"
#include "db/SessionSettings.h"
#include "order/CombosDesc.h"
#include "order/OrderMessages.h"

namespace quorvel::order {

namespace {

QString keyOf(const CustomerEntry &customer, const PriceTableEntry &table)
{
    // For customer "12" and table "3" the key is "12|3".
    return customer.clienteId + QLatin1Char('|') + table.tabelaId;
}

PricingSettings settingsOf(bool promocaoFechada)
{
    return PricingSettings::fromSession(SessionSettings::instance(), promocaoFechada);
}

} // namespace

ProductListing::ProductListing(QSqlDatabase db, KeptPricingEngine &prices) : m_db(std::move(db)), m_prices(prices) {}

void ProductListing::reopen(const CustomerEntry *customer, const PriceTableEntry *table, bool promocaoFechada)
{
    // The kept engine survives only when it holds for this customer and table under the session's
    // settings. A failed working-order read drops it instead of keeping an engine without its
    // order quantities.
    if (customer && table && m_prices.holds(customer->clienteId, table->tabelaId, settingsOf(promocaoFechada))) {
        try {
            m_prices.engine().refreshWorkingOrder(m_db);
        } catch (const db::DbError &e) {
            qCWarning(lcOrder).noquote() << "Working order not read at opening:" << e.message();
            m_prices.drop();
        }
    } else {
        m_prices.drop();
    }
    // The key is cleared even when the engine is kept, so engineReady is false until ensureEngine
    // has gone through m_prices.ensure for the pair.
    m_engineKey.clear();
    m_baseRead = false;
}

bool ProductListing::engineReady(const CustomerEntry *customer, const PriceTableEntry *table) const
{
    return customer && table && m_prices.engine().isLoaded() && keyOf(*customer, *table) == m_engineKey;
}

bool ProductListing::ensureEngine(const CustomerEntry *customer, const PriceTableEntry *table, bool promocaoFechada,
                                  QString *error)
{
    if (!customer || !table) {
        // Without both a customer and a table, a loaded engine is dropped and false is returned;
        // an unloaded engine is left as it is.
        if (m_prices.engine().isLoaded()) {
            m_prices.drop();
            m_engineKey.clear();
        }
        return false;
    }
    // Already loaded for this same pair: nothing is loaded and the base flag is left untouched.
    if (engineReady(customer, table))
        return true;
    const KeptPricingEngine::Use use =
        m_prices.ensure(m_db, customer->clienteId, table->tabelaId, settingsOf(promocaoFechada));
    if (!use.result.ok) {
        m_engineKey.clear();
        // Only a database failure fills `error`; other load problems return false and leave it as
        // it was.
        if (use.result.problem == PricingEngine::LoadResult::DatabaseError && error)
            *error = use.result.message;
        return false;
    }
    m_engineKey = keyOf(*customer, *table);
    // A newly taken engine has not had its base read yet.
    m_baseRead = false;
    return true;
}

void ProductListing::productDataChanged()
{
    m_baseRead = false;
    m_engineKey.clear();
    m_prices.drop();
}

void ProductListing::showPromotion(const QString &promotionId)
{
    m_promotion = promotionId;
    // Unlike setPromotion, this also forces the base to be read again, because the promotion
    // filter is applied only while the base is read.
    m_promotionPending = true;
    m_baseRead = false;
}

void ProductListing::setPromotion(const QString &promotionId)
{
    m_promotion = promotionId;
    // An empty id leaves nothing pending, so the first list shows every product.
    m_promotionPending = !promotionId.isEmpty();
}

bool ProductListing::list(OrderGridModel &products, OrderGridModel &inOrder, ProductQuery query,
                          const QString &clienteId, const std::function<void()> &baseRead)
{
    PricingEngine &engine = m_prices.engine();
    try {
        if (!m_baseRead) {
            // The base is read at most once until something clears m_baseRead.
            engine.setUnavailableCombos(CombosDesc(m_db, clienteId));
            if (baseRead)
                baseRead();
            if (m_promotionPending) {
                // The promotion restricts only this list's query and is then marked done, so later
                // lists use the query as the caller gives it.
                query.onlyProducts = PricingEngine::productsOfPromotion(m_db, m_promotion);
                m_promotionPending = false;
            }
            m_baseRead = true;
        }
        // The working order is read again on every list, even when the base was already read.
        engine.refreshWorkingOrder(m_db);
    } catch (const db::DbError &e) {
        // On a database error the grids are left untouched and false is returned.
        notice(e.message(), mtError);
        return false;
    }
    products.list(query);
    inOrder.allChanged();
    return products.rowCount() > 0;
}

} // namespace quorvel::order
