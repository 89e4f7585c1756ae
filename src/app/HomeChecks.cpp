#include "app/HomeChecks.h"

#include "app/Log.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"

#include <QSqlQuery>

namespace quorvel::home {

NewOrderGate newOrderGate(const QSqlDatabase &db, const QDate &today)
{
    try {
        if (db::scalar(db, QStringLiteral("select count(cliente_id) as qtd_cliente from clientes")).toInt() == 0)
            return NewOrderGate::NoCustomers;
        const QDateTime last = db::SettingsStore(db).lastFullUpdate();
        if (!last.isValid())
            return NewOrderGate::NeverSynchronised;
        return last < QDateTime(today, QTime(0, 0)) ? NewOrderGate::Stale : NewOrderGate::Ready;
    } catch (const db::DbError &e) {
        qCWarning(lcApp) << "Checking the data before a new order failed:" << e.message();
        return NewOrderGate::Unreadable;
    }
}

bool hasOrdersToSend(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM PEDIDO WHERE STATUS ='C' "))) {
        qCWarning(lcApp) << "Reading the orders waiting to be sent failed";
        return false;
    }
    const bool pending = q.next();
    q.finish();
    return pending;
}

} // namespace quorvel::home
