#include "order/KeptPricingEngine.h"

#include "base/Clock.h"

namespace quorvel::order {

bool KeptPricingEngine::holds(const QString &clienteId, const QString &tabelaId, const PricingSettings &settings) const
{
    return m_engine.isLoaded() && clienteId == m_clienteId && tabelaId == m_tabelaId && settings == m_engine.settings()
        && Clock::now() < m_engine.validUntil() && db::TableGenerations::stamp(PricingEngine::tablesRead()) == m_stamp;
}

KeptPricingEngine::Use KeptPricingEngine::ensure(const QSqlDatabase &db, const QString &clienteId, const QString &tabelaId,
                                                 const PricingSettings &settings)
{
    Use use;
    if (holds(clienteId, tabelaId, settings)) {
        use.result.ok = true;
        use.reused = true;
        return use;
    }
    // The stamp is taken before the tables are read: a write that commits
    // while they are read makes the next ensure() load again.
    m_stamp = db::TableGenerations::stamp(PricingEngine::tablesRead());
    use.result = m_engine.load(db, clienteId, tabelaId, settings);
    if (use.result.ok) {
        m_clienteId = clienteId;
        m_tabelaId = tabelaId;
    } else {
        drop();
    }
    return use;
}

void KeptPricingEngine::drop()
{
    m_engine.clear();
    m_clienteId.clear();
    m_tabelaId.clear();
}

} // namespace quorvel::order
