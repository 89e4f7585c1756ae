#pragma once

// Stands in for the unattended order finishing in the integration tests.

#include "IntegrationData.h"

#include "db/Connection.h"
#include "integration/OrderFileImport.h"

#include <functional>

namespace quorvel::test {

// Stands in for order finishing: remembers what it was handed and what
// the working order held, stores a bare order and clears the working order
// and the closed-package state as the real finishing does.
class RecordingFinisher : public integration::OrderFinisher
{
public:
    explicit RecordingFinisher(QSqlDatabase db) : m_db(std::move(db)) { }

    QList<Order> orders;
    QList<QStringList> workingOrders;
    int refreshes = 0;
    QList<Outcome> outcomes; // taken in turn; Saved once empty
    // Runs after each order was handled (a writer adding to its file while
    // the import goes on, for example).
    std::function<void(const Order &)> afterFinish;

    Outcome finish(const Order &order) override
    {
        orders << order;
        workingOrders << workingOrder(m_db);
        const Outcome outcome = outcomes.isEmpty() ? Outcome::Saved : outcomes.takeFirst();
        if (outcome == Outcome::Saved) {
            db::exec(m_db,
                     QStringLiteral("insert into pedido (pedido_id, cliente_id, cnpj, "
                                    "pedido_cliente, status, pedido_integrado, status_retorno, "
                                    "tipo_pedido_integracao, obs_cliente) values (:id, "
                                    ":cliente, :cnpj, :pc, 'C', 'S', 'P', :tipo, :obs)"),
                     {{":id", order.orderNumber},
                      {":cliente", order.customerId},
                      {":cnpj", order.cnpj},
                      {":pc", order.customerOrder},
                      {":tipo", order.integrationType},
                      {":obs", order.observation}});
            db::exec(m_db, QStringLiteral("delete from seq_pedido"));
            db::exec(m_db, QStringLiteral("insert into seq_pedido (pedido_id) values (:id)"), {{":id", order.orderNumber.toInt()}});
            db::exec(m_db,
                     QStringLiteral("update produtos set quantidade=null, "
                                    "tabela_promocional_id=null, bloqueado='N'"));
            db::exec(m_db,
                     QStringLiteral("update parametros set promocao_fechada='N', "
                                    "tipo_pgto_fechada=null, tabela_id_fechada=null"));
        }
        if (afterFinish)
            afterFinish(order);
        return outcome;
    }
    void refresh() override { ++refreshes; }

private:
    QSqlDatabase m_db;
};

} // namespace quorvel::test
