#include "integration/ReturnService.h"

#include "app/Money.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"

#include <QSqlQuery>

namespace quorvel::integration {

namespace {

ReturnAlert alertFor(const QString &companyName, const QString &text, const QString &folder)
{
    return {companyName, text, QStringLiteral("Dir|") + folder + QStringLiteral("\\|")};
}

void setReturnState(const QSqlDatabase &db, const QString &orderId, const QString &state)
{
    db::exec(db, QStringLiteral("update pedido set status_retorno=:status_retorno where pedido_id=:pedido_id"),
             {{":status_retorno", state}, {":pedido_id", orderId}});
}

} // namespace

std::optional<OrderReturnData> loadOrderReturnData(const QSqlDatabase &db, const QString &orderId, bool withStock)
{
    OrderReturnData data;
    {
        QSqlQuery q = db::exec(db,
                               QStringLiteral("select pedido_id, pedido_cliente, cnpj, status, tipo_pedido_integracao, cliente_id, "
                                              "pedido_distribuidora, prazo1, nfe from pedido where pedido_id=:pedido_id"),
                               {{":pedido_id", orderId}});
        if (!q.next())
            return std::nullopt;
        data.orderId = q.value(0).toString();
        data.customerOrder = q.value(1).toString();
        data.cnpj = q.value(2).toString();
        data.status = q.value(3).toString();
        data.integrationType = q.value(4).toString();
        data.customerId = q.value(5).toString();
        data.distributorOrder = q.value(6).toString();
        data.firstTerm = q.value(7).toString();
        data.invoiceNumber = q.value(8).toString();
    }
    const QString items = withStock
        ? QStringLiteral("select c.produto_id, b.codigo_barra, b.preco_venda, c.quantidade, c.quantidade_retorno, c.preco_liquido, "
                         "c.preco_liquido_retorno, c.desconto, c.desconto_retorno, e.quantidade from pedido_item c "
                         "join produtos b on b.produto_id=c.produto_id join estoque e on e.produto_id=c.produto_id "
                         "where c.pedido_id=:pedido_id order by c.produto_id")
        : QStringLiteral("select c.produto_id, b.codigo_barra, b.preco_venda, c.quantidade, c.quantidade_retorno, c.preco_liquido, "
                         "c.preco_liquido_retorno, c.desconto, c.desconto_retorno, null from pedido_item c "
                         "join produtos b on b.produto_id=c.produto_id where c.pedido_id=:pedido_id order by c.produto_id");
    {
        QSqlQuery q = db::exec(db, items, {{":pedido_id", orderId}});
        while (q.next()) {
            ReturnItem item;
            item.productId = q.value(0).toString();
            item.barCode = q.value(1).toString();
            item.salePrice = Money::fromVariant(q.value(2));
            item.quantity = Money::fromVariant(q.value(3));
            item.quantityReturned = Money::fromVariant(q.value(4));
            item.netPrice = Money::fromVariant(q.value(5));
            item.netPriceReturned = Money::fromVariant(q.value(6));
            item.discount = Money::fromVariant(q.value(7));
            item.discountReturned = Money::fromVariant(q.value(8));
            item.stock = Money::fromVariant(q.value(9));
            data.items.append(item);
        }
    }
    {
        QSqlQuery q = db::exec(db, QStringLiteral("select codigo_barra, quantidade from pedido_item_complemento where pedido_id=:pedido_id"),
                               {{":pedido_id", orderId}});
        while (q.next())
            data.remainders.append({q.value(0).toString(), Money::fromVariant(q.value(1))});
    }
    return data;
}

ReturnOutcome Gera_arquivo_retorno_pedido(const QSqlDatabase &db, const QString &orderId, const IntegrationSettings &settings,
                                          const QString &companyName, const QDateTime &now)
{
    ReturnOutcome out;
    out.alert = alertFor(companyName, QStringLiteral("Retorno de pedidos\rExistem novos arquivos.\rSe deseja abrir a pasta, \rClique em abrir"),
                         settings.returnFolder);
    const QString layoutText = settings.layout.trimmed();
    const int layout = layoutText == QLatin1String("0") ? 0 : layoutText == QLatin1String("1") ? 1 : layoutText == QLatin1String("2") ? 2 : -1;
    if (layout < 0) {
        out.ok = true;
        return out;
    }
    try {
        const auto order = loadOrderReturnData(db, orderId, true);
        if (!order) {
            out.error = QStringLiteral("Pedido %1 não encontrado").arg(orderId);
            return out;
        }
        QString baseName;
        if (layout != 0) {
            if (const auto files = db::SettingsStore(db).integrationFiles())
                baseName = files->returnFileName;
            if (baseName.isEmpty())
                baseName = companyName;
        }
        const ReturnFile file = buildOrderReturnFile(*order, layout, baseName, settings.returnExtension, now);
        out.path = writeReturnFile(settings.returnFolder, file, &out.error);
        if (out.path.isEmpty())
            return out;

        db::Transaction tx(db);
        if (layout != 0 && order->answeredFromStock()) {
            // The request was answered from the local stock: the order has
            // done its work once the file is out.
            db::exec(db, QStringLiteral("delete from  pedido_item_complemento where pedido_id=:pedido_id"), {{":pedido_id", orderId}});
            db::exec(db, QStringLiteral("delete from  pedido_item where pedido_id=:pedido_id"), {{":pedido_id", orderId}});
            db::exec(db, QStringLiteral("delete from  pedido where pedido_id=:pedido_id"), {{":pedido_id", orderId}});
        }
        setReturnState(db, orderId, settings.returnState == QLatin1String("N") ? QStringLiteral("N") : QStringLiteral("S"));
        tx.commit();
        out.ok = true;
    } catch (const db::DbError &e) {
        out.error = e.message();
    }
    return out;
}

ReturnOutcome Gera_arquivo_retorno_nota(const QSqlDatabase &db, const QString &orderId, const IntegrationSettings &settings,
                                        const QString &companyName)
{
    ReturnOutcome out;
    out.alert = alertFor(companyName, QStringLiteral("Retorno de notas\rExistem novos arquivos.\rSe deseja abrir a pasta, \rClique em abrir."),
                         settings.invoiceFolder);
    try {
        if (settings.layout.trimmed() == QLatin1String("0")) {
            const auto order = loadOrderReturnData(db, orderId, false);
            if (!order) {
                out.error = QStringLiteral("Pedido %1 não encontrado").arg(orderId);
                return out;
            }
            out.path = writeReturnFile(settings.invoiceFolder, buildInvoiceReturnFile(*order, settings.invoiceExtension), &out.error);
            if (out.path.isEmpty())
                return out;
            setReturnState(db, orderId, QStringLiteral("S"));
        } else if (settings.layout.trimmed() == QLatin1String("1") || settings.layout.trimmed() == QLatin1String("2")) {
            setReturnState(db, orderId, QStringLiteral("S"));
        }
        out.ok = true;
    } catch (const db::DbError &e) {
        out.error = e.message();
    }
    return out;
}

} // namespace quorvel::integration
