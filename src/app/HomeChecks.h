#pragma once

#include <QDate>
#include <QSqlDatabase>

namespace quorvel::home {

// What "Novo Pedido" finds before it opens the order window.
enum class NewOrderGate {
    NoCustomers,       // the user has no customer: only the notice
    NeverSynchronised, // refresh the data first and do not open
    Stale,             // last refreshed before today: refresh, then open
    Ready,
    Unreadable,        // the database refused a read: do not open
};

NewOrderGate newOrderGate(const QSqlDatabase &db, const QDate &today);

// Orders stored and waiting to be sent (status "C"); false when the orders
// cannot be read.
bool hasOrdersToSend(const QSqlDatabase &db);

} // namespace quorvel::home
