#include "sync/ServerOperations.h"

#include "app/Clock.h"
#include "app/Log.h"
#include "db/Connection.h"
#include "sync/OrderDocuments.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvel::sync {

namespace {

const char *const kItemUpdate =
    " UPDATE PEDIDO_ITEM SET QUANTIDADE_RETORNO=:QUANTIDADE_RETORNO,DESCONTO_RETORNO=:DESCONTO_RETORNO,  "
    "PRECO_LIQUIDO_RETORNO=:PRECO_LIQUIDO_RETORNO, TOTAL_LIQUIDO_RETORNO=:TOTAL_LIQUIDO_RETORNO WHERE "
    "PEDIDO_ID=:PEDIDO_ID AND PRODUTO_ID=:PRODUTO_ID ";

const char *const kOrderUpdate =
    " UPDATE PEDIDO SET STATUS=:STATUS,PEDIDO_DISTRIBUIDORA=:PEDIDO_DISTRIBUIDORA,NFE=:NFE,"
    "TOTAL_LIQUIDO_RETORNO=:TOTAL_LIQUIDO_RETORNO  WHERE PEDIDO_ID=:PEDIDO_ID ";

QVariant cents(Money value)
{
    return value.round2Db().toDouble();
}

// Writes one return: the served items and the header, all or nothing.
bool applyReturn(const QSqlDatabase &db, const OrderReturn &r)
{
    try {
        db::Transaction transaction(db);
        for (const ReturnedItem &item : r.itens) {
            db::exec(db, QString::fromLatin1(kItemUpdate),
                     {{":QUANTIDADE_RETORNO", item.quantidade},
                      {":DESCONTO_RETORNO", cents(item.desconto)},
                      {":PRECO_LIQUIDO_RETORNO", cents(item.precoLiquido)},
                      {":TOTAL_LIQUIDO_RETORNO", cents(item.totalLiquido())},
                      {":PEDIDO_ID", r.pedidoId},
                      {":PRODUTO_ID", item.produtoId}});
        }
        db::exec(db, QString::fromLatin1(kOrderUpdate),
                 {{":STATUS", r.status},
                  {":PEDIDO_DISTRIBUIDORA", r.pedidoDistribuidora},
                  {":NFE", r.numeroNota},
                  {":TOTAL_LIQUIDO_RETORNO", cents(r.totalLiquido)},
                  {":PEDIDO_ID", r.pedidoId}});
        transaction.commit();
        return true;
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Return of order" << r.pedidoId << "not written:" << e.message();
        return false;
    }
}

} // namespace

bool BuscaRetornos(ServerSession &session, const QString &task)
{
    if (session.serverToken().isEmpty())
        return false;
    QSqlDatabase db = session.database();

    const bool invoices = task == QLatin1String("BuscaRetornosNotas");
    const QString sql = invoices
        ? QStringLiteral("select * from pedido where data_pedido>=:data_pedido and status in('G','H','J') ORDER BY STATUS ")
        : QStringLiteral("select * from pedido where data_pedido>=:data_pedido and status in('D','E','F') ORDER BY STATUS ");
    QList<QSqlRecord> orders;
    try {
        QSqlQuery q = db::exec(db, sql, {{":data_pedido", Clock::today().addDays(invoices ? -2 : -30)}});
        while (q.next())
            orders << q.record();
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Returns: the orders to ask for could not be read:" << e.message();
        // Asked again by the idle clock.
        return true;
    }

    const nlohmann::ordered_json body = ReturnsRequestBuilder::build(orders);
    const ServerSession::Answer answer = session.call(QStringLiteral("BuscaRetornos"), "POST", &body, 300000);
    if (!answer.ok())
        return true;
    for (const OrderReturn &r : readReturns(answer.object)) {
        // A return for an order this installation does not know changes no
        // row and is still announced.
        if (!applyReturn(db, r))
            continue;
        session.ui().alert(QStringLiteral("Retorno Pedido ") + r.pedidoIdText + QLatin1Char('!'), QStringLiteral("Ret|"));
    }
    return true;
}

} // namespace quorvel::sync
