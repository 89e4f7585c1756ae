/*
 * Sends each pending order from the last fifteen days to the server's "EnvioPedido" call, then
 * records the number the server gives back for it. The user id and the list of orders are read
 * once. Each order is built into its JSON document and posted, and every number in the answer's
 * "Dados" is written through the order store, with an alert for each one. The run stops early once
 * the session has lost its server address, and the order list is signalled only if some
 * confirmation was written.
 */
#include "sync/ServerOperations.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "order/OrderStore.h"
#include "sync/OrderDocuments.h"
#include "sync/WireFormat.h"

#include <QSqlRecord>

namespace quorvel::sync {

// Returns true only when no step marked a failure, and an answer that is not ok does not count as
// one. Returns false at once when there is no server token or when the user id or the orders
// cannot be read.
bool EnviaPedidos(ServerSession &session)
{
    if (session.serverToken().isEmpty())
        return false;
    QSqlDatabase db = session.database();

    QString usuarioId;
    QList<QSqlRecord> orders;
    try {
        usuarioId = db::SettingsStore(db).userId();
        // Only orders of the last 15 days go up.
        orders = order::OrderStore(db).ordersToSend(Clock::today().addDays(-15));
    } catch (const db::DbError &e) {
        qCWarning(lcSync) << "order upload: orders to send not read:" << e.message();
        return false;
    }

    bool failed = false;
    bool confirmed = false;
    for (const QSqlRecord &order : orders) {
        const QString pedidoId = order.value(QStringLiteral("PEDIDO_ID")).toString();
        nlohmann::ordered_json document;
        try {
            document = OrderJsonBuilder::build(db, order, usuarioId);
        } catch (const db::DbError &e) {
            qCWarning(lcSync) << "order upload: order" << pedidoId << "not read:" << e.message();
            failed = true;
            continue;
        }
        qCInfo(lcSync).noquote() << "Sending order" << pedidoId;
        const ServerSession::Answer answer = session.call(QStringLiteral("EnvioPedido"), "POST", &document, 300000);
        if (answer.ok()) {
            // Without "Dados" nothing is confirmed: the order stays where it
            // is and goes up again with the next run.
            for (const QString &number : confirmedNumbers(answer.object, nullptr)) {
                // An element of "Dados" without a "PedidoId" confirms nothing and counts as a
                // failure, but the other elements are still written.
                if (number.isEmpty()) {
                    failed = true;
                    continue;
                }
                try {
                    order::OrderStore(db).confirmUpload(pedidoId, number);
                } catch (const db::DbError &e) {
                    qCWarning(lcSync) << "order upload: confirmation of order" << pedidoId << "not written:" << e.message();
                    failed = true;
                    continue;
                }
                confirmed = true;
                qCInfo(lcSync).noquote() << "Order" << pedidoId << "sent: the server's number is" << number;
                session.ui().alert(QStringLiteral("Pedido ") + pedidoId + QStringLiteral(" enviado com sucesso!"),
                                   QStringLiteral("Ped|") + pedidoId + QLatin1Char('|'));
            }
        }
        // Five attempts failed and the address was forgotten: the other
        // orders wait for the next run.
        if (session.serverBaseUrl().isEmpty()) {
            failed = true;
            break;
        }
    }
    // The order list is signalled once per run, after the loop, and only if at least one
    // confirmation was written.
    if (confirmed)
        session.ui().ordersChanged();
    return !failed;
}

} // namespace quorvel::sync
