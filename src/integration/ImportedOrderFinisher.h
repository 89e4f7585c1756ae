#pragma once

#include "integration/OrderFileImport.h"
#include "order/OrderFinishing.h"

#include <QSqlDatabase>

namespace quorvel::integration {

// Finishing without questions for the orders of the pharmacy's order files:
// prices the working order for the file's customer and price table, takes
// the payment panel from the defaults file (and PARCELAS_LAYOUT), runs the
// finishing checks and stores the order as an integrated one. Notices of
// failed checks still go through PopUpMessage.
class ImportedOrderFinisher : public OrderFinisher
{
public:
    explicit ImportedOrderFinisher(QSqlDatabase db);

    // PedidoPendente: an order under edit was finished before the import;
    // imported orders are then kept as "B".
    void setPedidoPendente(bool pending) { m_pedidoPendente = pending; }

    Outcome finish(const Order &order) override;

    // The last finishing's details.
    const order::FinishOutcome &lastOutcome() const { return m_last; }

private:
    QSqlDatabase m_db;
    bool m_pedidoPendente = false;
    order::FinishOutcome m_last;
};

} // namespace quorvel::integration
