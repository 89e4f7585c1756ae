/*
 * Builds the order and invoice return files of an imported order and publishes each one so that a
 * crash cannot lose or repeat it. loadOrderReturnData gathers the order header, its items and its
 * set-aside lines into the OrderReturnData that the file builders read. The two generators prepare
 * the file under a hidden name and commit its publication record together with the order's return
 * state. Only then do they rename the file through finishPublication. publishPendingReturnFiles
 * completes any record that a killed process left behind. Each generator fills in the alert before
 * any step that can fail, so every outcome carries one.
 */
#include "integration/ReturnService.h"

#include "base/Log.h"
#include "base/Money.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "order/OrderStore.h"

#include <QDir>

namespace quorvel::integration {

namespace {

// The folder goes into the action as it is, between the prefix and the closing separator, so an
// empty folder still gives a well-formed action.
ReturnAlert alertFor(const QString &companyName, const QString &text, const QString &folder)
{
    return {companyName, text, QStringLiteral("Dir|") + folder + QStringLiteral("\\|")};
}

// Opens a new OrderStore on the caller's connection, so the write lands on the same QSqlDatabase
// as any transaction the caller holds open.
void setReturnState(const QSqlDatabase &db, const QString &orderId, const QString &state)
{
    order::OrderStore(db).setReturnState(orderId, state);
}

// The rename that publishes a prepared file, once its state is committed,
// and the end of its record.
bool finishPublication(const QSqlDatabase &db, const QString &prepared, const QString &target, QString *error)
{
    // When the rename fails, the record stays in place, so a later publishPendingReturnFiles tries
    // the same file again.
    if (!publishReturnFile(prepared, target, error))
        return false;
    // The record is removed only after the rename succeeds. If the process dies between the two,
    // the next pass finds the prepared file already gone.
    order::OrderStore(db).publicationDone(prepared);
    qCInfo(lcIntegration).noquote() << "Return file written:" << QDir::toNativeSeparators(target);
    return true;
}

} // namespace

// Works through the pending records in the order the store returns them and stops at the first
// failed rename, so later records wait for the next call. With three records whose second rename
// fails, it returns 1 and `error` holds the reason.
int publishPendingReturnFiles(const QSqlDatabase &db, QString *error)
{
    int published = 0;
    for (const auto &[prepared, target] : order::OrderStore(db).pendingPublications()) {
        if (!finishPublication(db, prepared, target, error))
            break;
        ++published;
    }
    return published;
}

std::optional<OrderReturnData> loadOrderReturnData(const QSqlDatabase &db, const QString &orderId, bool withStock)
{
    const order::OrderStore orders(db);
    const auto header = orders.header(orderId);
    if (!header)
        return std::nullopt;
    OrderReturnData data;
    data.orderId = header->pedidoId;
    data.customerOrder = header->pedidoCliente;
    data.cnpj = header->cnpj;
    data.status = header->status;
    data.integrationType = header->tipoPedidoIntegracao;
    data.customerId = header->clienteId;
    data.distributorOrder = header->pedidoDistribuidora;
    // An order with no terms gets an empty firstTerm instead of a read from an empty list.
    data.firstTerm = header->prazos.isEmpty() ? QString() : header->prazos.constFirst();
    data.invoiceNumber = header->nfe;
    // `withStock` is passed straight to the store, which decides which items come back. The header
    // fields above are filled no matter how many items that is.
    for (const order::StoredLineForReturn &line : orders.linesForReturn(orderId, withStock)) {
        ReturnItem item;
        item.productId = line.produtoId;
        item.barCode = line.codigoBarra;
        item.salePrice = line.precoVendaProduto;
        item.quantity = line.quantidade;
        item.quantityReturned = line.quantidadeRetorno;
        item.netPrice = line.precoLiquido;
        item.netPriceReturned = line.precoLiquidoRetorno;
        item.discount = line.desconto;
        item.discountReturned = line.descontoRetorno;
        item.stock = line.estoque;
        data.items.append(item);
    }
    // Set-aside lines keep the store's order and carry only the bar code and quantity.
    for (const order::SetAsideLine &line : orders.setAsideLines(orderId))
        data.remainders.append({line.codigoBarra, line.quantidade});
    return data;
}

ReturnOutcome Gera_arquivo_retorno_pedido(const QSqlDatabase &db, const QString &orderId, const IntegrationSettings &settings,
                                          const QString &companyName, const QDateTime &now)
{
    ReturnOutcome out;
    // The alert is set first, so the error returns below still hand it to the caller.
    out.alert = alertFor(companyName, QStringLiteral("Retorno de pedidos\rExistem novos arquivos.\rSe deseja abrir a pasta, \rClique em abrir"),
                         settings.returnFolder);
    const QString layoutText = settings.layout.trimmed();
    // Only the exact trimmed texts "0", "1" and "2" count. "01", "3" or an empty setting give -1.
    const int layout = layoutText == QLatin1String("0") ? 0 : layoutText == QLatin1String("1") ? 1 : layoutText == QLatin1String("2") ? 2 : -1;
    // An unknown layout counts as success with an empty path. No file is written and the return
    // state stays as it is.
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
        // Layout 0 passes an empty base name. For layouts 1 and 2 the name falls back to the
        // company name when the settings row is missing or its name is empty.
        if (layout != 0) {
            if (const auto files = db::SettingsStore(db).integrationFiles())
                baseName = files->returnFileName;
            if (baseName.isEmpty())
                baseName = companyName;
        }
        const ReturnFile file = buildOrderReturnFile(*order, layout, baseName, settings.returnExtension, now);
        QString prepared;
        // An empty target means preparation failed and `out.error` is already set. `ok` stays
        // false and nothing has been committed yet.
        const QString target = prepareReturnFile(settings.returnFolder, file, &prepared, &out.error);
        if (target.isEmpty())
            return out;

        {
            // The publication record, the possible deletion of the order and the new state are
            // committed together before the rename. A crash after the commit therefore leaves a
            // record that publishPendingReturnFiles completes.
            db::Transaction tx(db);
            order::OrderStore orders(db);
            orders.recordPublication(orderId, prepared, target);
            if (layout != 0 && order->answeredFromStock()) {
                // The request was answered from the local stock: the order
                // has done its work once the file is out.
                orders.deleteOrder(orderId, true);
            }
            // Any setting other than exactly "N" gives "S".
            setReturnState(db, orderId, settings.returnState == QLatin1String("N") ? QStringLiteral("N") : QStringLiteral("S"));
            tx.commit();
        }
        // When the rename fails here, the state is already committed and the record remains. `ok`
        // is false and `path` stays empty until a later publishPendingReturnFiles moves the file.
        out.ok = finishPublication(db, prepared, target, &out.error);
        if (out.ok)
            out.path = target;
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
        // The layout is trimmed and compared again on each test. Layouts other than 0, 1 and 2
        // skip both branches and still report success.
        if (settings.layout.trimmed() == QLatin1String("0")) {
            const auto order = loadOrderReturnData(db, orderId, false);
            if (!order) {
                out.error = QStringLiteral("Pedido %1 não encontrado").arg(orderId);
                return out;
            }
            QString prepared;
            const QString target =
                prepareReturnFile(settings.invoiceFolder, buildInvoiceReturnFile(*order, settings.invoiceExtension), &prepared, &out.error);
            if (target.isEmpty())
                return out;
            {
                db::Transaction tx(db);
                order::OrderStore(db).recordPublication(orderId, prepared, target);
                // The invoice return always sets "S", whatever the settings' returnState is.
                setReturnState(db, orderId, QStringLiteral("S"));
                tx.commit();
            }
            // A failed rename returns with `ok` false while the committed state and the record
            // stay, the same as in the order return.
            if (!finishPublication(db, prepared, target, &out.error))
                return out;
            out.path = target;
        } else if (settings.layout.trimmed() == QLatin1String("1") || settings.layout.trimmed() == QLatin1String("2")) {
            // Layouts 1 and 2 write no file. They set the state outside any transaction and leave
            // `path` empty.
            setReturnState(db, orderId, QStringLiteral("S"));
        }
        out.ok = true;
    } catch (const db::DbError &e) {
        out.error = e.message();
    }
    return out;
}

} // namespace quorvel::integration
