#pragma once

#include "db/TableGenerations.h"
#include "order/OrderOpening.h"
#include "order/PricingEngine.h"
#include "order/PricingSettings.h"

#include <QSqlDatabase>
#include <QString>

namespace quorvel::order {

// A pricing engine that outlives the window that loaded it. Asked for the
// engine of a customer, a price table and settings, it hands back the one it
// holds when that was loaded for the same inputs, no committed write has
// changed the tables it read since (db::TableGenerations) and the clock has
// not passed what the load read by date; otherwise it loads again. The
// working order is not part of this: the caller re-reads it
// (PricingEngine::refreshWorkingOrder) every time it takes the engine.
class KeptPricingEngine
{
public:
    struct Use
    {
        PricingEngine::LoadResult result;
        bool reused = false; // the engine was kept, nothing was read
    };

    PricingEngine &engine() { return m_engine; }
    const PricingEngine &engine() const { return m_engine; }

    Use ensure(const QSqlDatabase &db, const QString &clienteId, const QString &tabelaId, const PricingSettings &settings);
    // Whether ensure() with these inputs would keep the engine.
    bool holds(const QString &clienteId, const QString &tabelaId, const PricingSettings &settings) const;
    // Forgets the engine; the next ensure() loads.
    void drop();

private:
    PricingEngine m_engine;
    QString m_clienteId;
    QString m_tabelaId;
    db::TableGenerations::Stamp m_stamp;
};

// What order windows read that only the synchronisation changes, handed
// from one window to the next: the pricing engine and the opening's lists.
struct KeptOrderReads
{
    KeptPricingEngine prices;
    OpeningLists lists;
};

} // namespace quorvel::order
