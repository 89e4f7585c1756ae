#include "sync/ServerOperations.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "order/OrderStore.h"
#include "sync/OrderDocuments.h"

#include <QHash>
#include <QSqlRecord>

#include <optional>

namespace quorvel::sync {

namespace {

// Writes one return: the served items and the header, all or nothing.
// Empty when it could not be written.
std::optional<order::OrderStore::ReturnApplied> applyReturn(const QSqlDatabase &db, const OrderReturn &r)
{
    order::ServedOrder served;
    served.pedidoId = r.pedidoId;
    served.status = r.status;
    served.pedidoDistribuidora = r.pedidoDistribuidora;
    served.numeroNota = r.numeroNota;
    served.totalLiquido = r.totalLiquido;
    for (const ReturnedItem &item : r.itens)
        served.itens.append({item.produtoId, item.quantidade, item.desconto, item.precoLiquido, item.totalLiquido()});
    try {
        return order::OrderStore(db).applyReturn(served);
    } catch (const db::DbError &e) {
        qCWarning(lcSync) << "returns: order" << r.pedidoId << "not updated:" << e.message();
        return std::nullopt;
    }
}

// The order list's status letters in their order: an order only moves
// forward along it ("A" being edited ... "J" delivered).
int statusRank(const QString &status)
{
    static const QString kOrder = QStringLiteral("ABCDEFGHIJ");
    return status.size() == 1 ? int(kOrder.indexOf(status.at(0))) : -1;
}

} // namespace

bool BuscaRetornos(ServerSession &session, const QString &task)
{
    if (session.serverToken().isEmpty())
        return false;
    QSqlDatabase db = session.database();

    const bool invoices = task == QLatin1String("BuscaRetornosNotas");
    const QStringList statuses = invoices ? QStringList{QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("J")}
                                          : QStringList{QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
    QList<QSqlRecord> orders;
    try {
        orders = order::OrderStore(db).ordersInStatus(statuses, Clock::today().addDays(invoices ? -2 : -30));
    } catch (const db::DbError &e) {
        qCWarning(lcSync) << "returns: orders not read:" << e.message();
        // Asked again by the idle clock.
        return true;
    }

    const nlohmann::ordered_json body = ReturnsRequestBuilder::build(orders);
    const ServerSession::Answer answer = session.call(QStringLiteral("BuscaRetornos"), "POST", &body, 300000);
    if (!answer.ok())
        return true;
    // A return applies only to an order the request named, and moves its
    // status only forward; anything else is left out and logged.
    QHash<QString, QString> asked; // order number -> its status now
    for (const QSqlRecord &order : orders)
        asked.insert(order.value(QStringLiteral("PEDIDO_ID")).toString(), order.value(QStringLiteral("STATUS")).toString());
    bool applied = false;
    using Applied = order::OrderStore::ReturnApplied;
    for (const OrderReturn &r : readReturns(answer.object)) {
        const auto current = asked.find(r.pedidoId);
        if (current == asked.end()) {
            qCWarning(lcSync) << "returns: order" << r.pedidoIdText << "was not asked for; its return is ignored";
            continue;
        }
        if (statusRank(r.status) < 0 || statusRank(r.status) < statusRank(*current)) {
            qCWarning(lcSync) << "returns: order" << r.pedidoId << "would go from status" << *current << "to" << r.status
                              << "; its return is ignored";
            continue;
        }
        const std::optional<Applied> outcome = applyReturn(db, r);
        // The server answers every order still moving on every run: a
        // return is announced once, when it changes the stored order.
        if (!outcome || *outcome == Applied::Unchanged)
            continue;
        qCInfo(lcSync).noquote() << QStringLiteral("Return applied to order %1: status %2, %3 item(s), distributor's order \"%4\", invoice \"%5\"")
                                        .arg(r.pedidoId, r.status)
                                        .arg(r.itens.size())
                                        .arg(r.pedidoDistribuidora, r.numeroNota);
        *current = r.status;
        if (*outcome == Applied::Changed)
            applied = true;
        // "Abrir" opens the order list on this order.
        session.ui().alert(QStringLiteral("Retorno Pedido ") + r.pedidoIdText + QLatin1Char('!'),
                           QStringLiteral("Ret|") + r.pedidoId + QLatin1Char('|'));
    }
    if (applied)
        session.ui().ordersChanged();
    return true;
}

} // namespace quorvel::sync
