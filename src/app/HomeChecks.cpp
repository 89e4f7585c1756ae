/*
 * Answers two questions about the local database: whether a new order may start, and whether
 * orders wait to be sent. Each turns a db::DbError into a logged warning and a fallback result.
 */
#include "app/HomeChecks.h"

#include "base/Log.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "order/OrderStore.h"

namespace quorvel::home {

NewOrderGate newOrderGate(const QSqlDatabase &db, const QDate &today)
{
    try {
        if (db::scalar(db, QStringLiteral("select count(cliente_id) as qtd_cliente from clientes")).toInt() == 0)
            return NewOrderGate::NoCustomers;
        const QDateTime last = db::SettingsStore(db).lastFullUpdate();
        if (!last.isValid())
            return NewOrderGate::NeverSynchronised;
        // The update counts as stale only if it came before midnight starting today: yesterday
        // 23:59 gives Stale, while today 00:00 gives Ready.
        return last < QDateTime(today, QTime(0, 0)) ? NewOrderGate::Stale : NewOrderGate::Ready;
    } catch (const db::DbError &e) {
        qCWarning(lcApp) << "Checking the data before a new order failed:" << e.message();
        return NewOrderGate::Unreadable;
    }
}

bool hasOrdersToSend(const QSqlDatabase &db)
{
    try {
        return order::OrderStore(db).hasOrdersToSend();
    } catch (const db::DbError &e) {
        qCWarning(lcApp) << "Reading the orders waiting to be sent failed:" << e.message();
        return false;
    }
}

} // namespace quorvel::home
