#include "sync/ServerOperations.h"

#include "app/Clock.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "sync/OrderDocuments.h"
#include "sync/WireFormat.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvel::sync {

namespace {

// Orders waiting for the server: "C" orders, and "D" orders that never got
// the server's number (at once without a send time, else after 30 s). Only
// orders of the last 15 days go up.
const char *const kOrdersToSend =
    " select * from pedido A             where  (status='C' AND DATA_PEDIDO>=:DATA_PEDIDO ) OR        "
    "(STATUS='D' AND DATA_HORA_ENVIO IS NULL AND PEDIDO_SERVIDOR IS NULL AND DATA_PEDIDO>=:DATA_PEDIDO) OR         "
    "(STATUS='D' AND DATA_HORA_ENVIO<=(SELECT current_timestamp-0.00035 FROM RDB$DATABASE) AND PEDIDO_SERVIDOR IS NULL "
    "AND DATA_PEDIDO>=:DATA_PEDIDO)";

const char *const kConfirm =
    "UPDATE PEDIDO SET STATUS='D', PEDIDO_SERVIDOR=:PEDIDO_SERVIDOR, DATA_HORA_ENVIO=current_timestamp WHERE "
    "PEDIDO_ID=:PEDIDO_ID";

// PEDIDO_SERVIDOR holds ten characters. A longer number still confirms the
// order (it must not be sent again); the column keeps its first ten.
constexpr int kServerNumberWidth = 10;

} // namespace

bool EnviaPedidos(ServerSession &session)
{
    if (session.serverToken().isEmpty())
        return false;
    QSqlDatabase db = session.database();

    QString usuarioId;
    QList<QSqlRecord> orders;
    try {
        usuarioId = db::SettingsStore(db).userId();
        QSqlQuery q = db::exec(db, QString::fromLatin1(kOrdersToSend), {{":DATA_PEDIDO", Clock::today().addDays(-15)}});
        while (q.next())
            orders << q.record();
    } catch (const db::DbError &) {
        return false;
    }

    bool failed = false;
    for (const QSqlRecord &order : orders) {
        const QString pedidoId = order.value(QStringLiteral("PEDIDO_ID")).toString();
        nlohmann::ordered_json document;
        try {
            document = OrderJsonBuilder::build(db, order, usuarioId);
        } catch (const db::DbError &) {
            failed = true;
            continue;
        }
        const ServerSession::Answer answer = session.call(QStringLiteral("EnvioPedido"), "POST", &document, 300000);
        if (answer.ok()) {
            // Without "Dados" nothing is confirmed: the order stays where it
            // is and goes up again with the next run.
            for (const QString &number : confirmedNumbers(answer.object, nullptr)) {
                if (number.isEmpty()) {
                    failed = true;
                    continue;
                }
                if (!db::tryExec(db, QString::fromLatin1(kConfirm),
                                 {{":PEDIDO_SERVIDOR", number.left(kServerNumberWidth)}, {":PEDIDO_ID", pedidoId}})) {
                    failed = true;
                    continue;
                }
                session.ui().alert(QStringLiteral("Pedido ") + pedidoId + QStringLiteral(" enviado com sucesso!"),
                                   QStringLiteral("Ped|"));
            }
        }
        // Five attempts failed and the address was forgotten: the other
        // orders wait for the next run.
        if (session.serverBaseUrl().isEmpty()) {
            failed = true;
            break;
        }
    }
    return !failed;
}

} // namespace quorvel::sync
