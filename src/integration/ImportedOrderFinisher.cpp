/*
 * Finishes one imported order without the order window. It reads the pricing settings, loads the
 * pricing engine for the order's customer and table, sets the payment terms from the defaults and
 * refreshes the session. The order's context then goes to OrderFinishing. m_last is reset on each
 * call and keeps the details that lastOutcome() returns.
 */
#include "integration/ImportedOrderFinisher.h"

#include "base/Dialogs.h"
#include "db/Connection.h"
#include "order/WorkingOrder.h"
#include "db/SessionSettings.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvel::integration {

using namespace order;

ImportedOrderFinisher::ImportedOrderFinisher(QSqlDatabase db) : m_db(std::move(db)) {}

OrderFinisher::Outcome ImportedOrderFinisher::finish(const Order &order)
{
    m_last = FinishOutcome();
    PricingSettings pricing;
    bool promocaoFechada = false;
    try {
        pricing = PricingSettings::read(m_db);
        promocaoFechada = pricing.promocaoFechada;
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        m_last.result = FinishOutcome::Result::Aborted;
        m_last.stop = FinishOutcome::Stop::DatabaseError;
        // A database failure aborts the whole import, while a customer or table that the engine
        // cannot load only leaves this order unsaved.
        return Outcome::Abort;
    }
    PricingEngine engine;
    const PricingEngine::LoadResult loaded = engine.load(m_db, order.customerId, order.tableId, pricing);
    if (!loaded.ok) {
        PopUpMessage(loaded.message, mtError, mbClose, mrClose);
        m_last.result = FinishOutcome::Result::NotSaved;
        return Outcome::NotSaved;
    }
    OrderSession session(m_db, engine, OrderRulesSettings::fromSession(promocaoFechada));
    const OrderDefaults defaults = OrderDefaults::read(false);
    session.terms().loadInitial(defaults.qtdPrazo, defaults.prazos);
    // The terms are capped at the customer's maximum average term before they are written into the
    // session settings.
    session.terms().applyCustomerMaximum(engine.customer().prazoMedioMaximo).applyTo(SessionSettings::instance());
    try {
        // "Atualizar pedidos", as the order window shows the order before
        // finishing it: totals and Pm Pedido.
        session.refresh();
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        m_last.result = FinishOutcome::Result::Aborted;
        m_last.stop = FinishOutcome::Stop::DatabaseError;
        return Outcome::Abort;
    }

    OrderContext context;
    context.numeroPedido = order.orderNumber;
    context.pedidoCliente = order.customerOrder;
    context.obsCliente = order.observation;
    context.tipoIntegracao = order.integrationType;
    context.importacaoIntegrada = true;
    // Set through setPedidoPendente when an order under edit was finished before the import, which
    // decides how imported orders are kept.
    context.pedidoPendente = m_pedidoPendente;
    m_last = OrderFinishing(session).Finalizar(context);
    switch (m_last.result) {
    case FinishOutcome::Result::Saved:
        return Outcome::Saved;
    case FinishOutcome::Result::NotSaved:
        return Outcome::NotSaved;
    case FinishOutcome::Result::Aborted:
        break;
    }
    return Outcome::Abort;
}

} // namespace quorvel::integration
