#include "integration/OrderFileImport.h"

#include "base/Dialogs.h"
#include "base/Installation.h"
#include "db/Connection.h"
#include "integration/TextFormat.h"
#include "order/WorkingOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

namespace quorvel::integration {

QString nextOrderNumber(const QSqlDatabase &db)
{
    return order::OrderStore(db).nextOrderNumber();
}

QStringList listOrderFiles(const QString &folder, const QString &extension)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Without QDir::CaseSensitive the pattern ignores case, as the
    // pharmacy systems' own file names do.
    return dir.entryList({QStringLiteral("*.") + extension + QLatin1Char('*')}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QString OrderFileImporter::defaultTableFor(const IntegrationSettings &settings)
{
    if (settings.defaultFields != QLatin1String("S"))
        return QString();
    return installation::configValue(QStringLiteral("Padrao/Tabela")).toString();
}

OrderFileImporter::OrderFileImporter(QSqlDatabase db, IntegrationSettings settings, QString defaultTable, OrderFinisher *finisher)
    : m_db(std::move(db)), m_settings(std::move(settings)), m_defaultTable(std::move(defaultTable)), m_finisher(finisher)
{
}

OrderFileImporter::Step OrderFileImporter::stop(Result &result, const QString &message, bool notify)
{
    result.aborted = true;
    result.message = message;
    if (notify)
        PopUpMessage(message, mtInformation, mbClose, mrNone);
    return Step::Stop;
}

OrderFileImporter::Step OrderFileImporter::header(const OrderFileRecord &r, OrderLayout layout, Result &result)
{
    if (!r.ok())
        return stop(result, QStringLiteral("Erro na linha: %1!").arg(r.line), true);

    m_inOrder = true;
    m_orderNumber = nextOrderNumber(m_db);
    m_customerOrder = r.customerOrder;
    m_observation = layout == OrderLayout::Standard ? r.observation : QString();
    const bool byCnpj = layout == OrderLayout::Standard;

    // An order of this customer with this number came in before.
    order::OrderStore orders(m_db);
    const bool duplicate = orders.customerOrderExists(
        r.customerOrder, byCnpj ? order::OrderStore::CustomerKey::Cnpj : order::OrderStore::CustomerKey::ClienteId, r.customerKey);
    if (duplicate) {
        m_skip = true;
        ++result.ordersSkipped;
        return Step::Next;
    }
    m_skip = false;
    orders.clearSetAside(m_orderNumber);

    // The order window lists the customers whose state it knows.
    const QString customerSql =
        QStringLiteral("select c.cliente_id, c.cnpj from clientes c where exists (select 1 from estados e where e.uf=c.uf) and ")
        + (byCnpj ? QStringLiteral("c.cnpj=:chave") : QStringLiteral("c.cliente_id=:chave"));
    QSqlQuery customer = db::exec(m_db, customerSql, {{":chave", r.customerKey}});
    if (!customer.next()) {
        if (m_finisher)
            m_finisher->refresh();
        PopUpMessage(QStringLiteral("Cnpj: ") + r.customerKey + QStringLiteral(" não cadastrado!\rOs itens desse cnpj, não serão faturado."),
                     mtInformation, mbClose, mrNone);
        m_skip = true;
        ++result.ordersSkipped;
        return Step::Next;
    }
    m_customerId = customer.value(0).toString();
    m_cnpj = customer.value(1).toString();
    customer.finish();

    // The customer's price tables, under a closed package only those of its
    // payment condition; the order takes the default table.
    QString tableSql = QStringLiteral("select t.tabela_id from tabela_preco_cliente c join tabela_preco t on t.tabela_id=c.tabela_id "
                                      "where c.cliente_id=:cliente_id and t.tabela_id=:tabela_id");
    const QString closed = m_settings.closedPaymentType.trimmed();
    const bool restricted = !closed.isEmpty() && closed != QLatin1String("A");
    if (restricted)
        tableSql += QStringLiteral(" and t.condicao_pgto=:condicao");
    QSqlQuery table = restricted ? db::exec(m_db, tableSql, {{":cliente_id", m_customerId}, {":tabela_id", m_defaultTable}, {":condicao", closed}})
                                 : db::exec(m_db, tableSql, {{":cliente_id", m_customerId}, {":tabela_id", m_defaultTable}});
    if (m_defaultTable.isEmpty() || !table.next()) {
        if (m_finisher)
            m_finisher->refresh();
        return stop(result, QStringLiteral("Informe uma tabela de preços e feche a tela de cadastro de pedidos!"), true);
    }
    m_tableId = table.value(0).toString();
    table.finish();

    if (layout != OrderLayout::Standard)
        m_integrationType = r.integrationType;
    return Step::Next;
}

OrderFileImporter::Step OrderFileImporter::item(const OrderFileRecord &r, OrderLayout layout, Result &result)
{
    if (!m_inOrder || m_skip)
        return Step::Next;
    if (!r.ok())
        return stop(result, QStringLiteral("Erro na linha: %1!").arg(r.line), true);

    const QString match = layout == OrderLayout::Standard ? QStringLiteral("p.codigo_barra=:chave") : QStringLiteral("p.produto_id=:chave");
    QStringList products;
    QSqlQuery q = db::exec(m_db,
                           QStringLiteral("select p.produto_id from produtos p where ") + match
                               + QStringLiteral(" and exists (select 1 from tabela_preco_item t where t.tabela_id=:tabela_id and "
                                                "t.produto_id=p.produto_id) and not exists (select 1 from produtos_blo_cliente b "
                                                "where b.cliente_id=:cliente_id and b.produto_id=p.produto_id)"),
                           {{":chave", r.productKey}, {":tabela_id", m_tableId}, {":cliente_id", m_customerId}});
    while (q.next())
        products << q.value(0).toString();
    q.finish();

    // A negative quantity cannot be ordered: the line is set aside like a
    // product the table does not have.
    if (!products.isEmpty() && r.quantity >= 0) {
        order::WorkingOrder(m_db).setQuantities(products, r.quantity);
        ++result.itemsPlaced;
    } else {
        order::OrderStore(m_db).setAside(m_orderNumber, m_customerOrder, r.productKey, r.quantity);
        ++result.itemsSetAside;
    }
    return Step::Next;
}

OrderFileImporter::Step OrderFileImporter::trailer(Result &result)
{
    if (!m_inOrder)
        return Step::Next;
    m_inOrder = false;
    if (m_finisher)
        m_finisher->refresh();
    if (m_skip)
        return Step::Next;
    if (!m_finisher)
        return Step::Next;
    const OrderFinisher::Outcome outcome = m_finisher->finish(
        {m_orderNumber, m_customerId, m_cnpj, m_tableId, m_customerOrder, m_observation, m_integrationType});
    switch (outcome) {
    case OrderFinisher::Outcome::Saved:
        ++result.ordersFinished;
        break;
    case OrderFinisher::Outcome::NotSaved:
        break;
    case OrderFinisher::Outcome::Abort:
        return stop(result, QStringLiteral("Finalização do pedido %1 interrompida").arg(m_orderNumber), false);
    }
    return Step::Next;
}

OrderFileImporter::Result OrderFileImporter::apply(const ParsedOrderFile &file)
{
    Result result;
    try {
        for (const OrderFileRecord &r : file.records) {
            Step step = Step::Next;
            switch (r.kind) {
            case OrderFileRecord::Kind::Header:
                step = header(r, file.layout, result);
                break;
            case OrderFileRecord::Kind::Item:
                step = item(r, file.layout, result);
                break;
            case OrderFileRecord::Kind::Trailer:
                step = trailer(result);
                break;
            }
            if (step == Step::Stop)
                break;
        }
    } catch (const db::DbError &e) {
        stop(result, e.message(), false);
    }
    return result;
}

bool OrderFileImporter::moveToBackup(const QString &path, Result &result)
{
    const QFileInfo info(path);
    QDir folder = info.dir();
    if (!folder.exists(QStringLiteral("Backup")) && !folder.mkdir(QStringLiteral("Backup")))
        return false;
    const QString target = folder.filePath(QStringLiteral("Backup/") + info.fileName());
    if (QFile::exists(target))
        QFile::remove(target);
    const bool moved = QFile::rename(path, target);
    if (QFile::exists(path))
        QFile::remove(path);
    if (moved)
        result.backedUp << target;
    return !QFile::exists(path);
}

OrderFileImporter::Result OrderFileImporter::run()
{
    Result total;
    const auto layout = orderLayoutFromSetting(m_settings.layout);
    if (!layout)
        return total;
    m_orderNumber = nextOrderNumber(m_db);
    m_inOrder = false;
    m_skip = false;

    // Each round lists the folder again and takes its first file. A file
    // that could not be moved away is not taken twice.
    QSet<QString> seen;
    for (;;) {
        QString next;
        for (const QString &name : listOrderFiles(m_settings.orderFolder, m_settings.orderExtension)) {
            if (!seen.contains(name)) {
                next = name;
                break;
            }
        }
        if (next.isEmpty())
            break;
        seen.insert(next);
        const QString path = QDir(m_settings.orderFolder).filePath(next);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        file.close();

        const Result r = apply(parseOrderFile(content, *layout));
        total.ordersFinished += r.ordersFinished;
        total.ordersSkipped += r.ordersSkipped;
        total.itemsPlaced += r.itemsPlaced;
        total.itemsSetAside += r.itemsSetAside;
        if (r.aborted) {
            total.aborted = true;
            total.message = r.message;
            break;
        }
        if (QFile::exists(path)) {
            if (!moveToBackup(path, total)) {
                total.aborted = true;
                total.message = QStringLiteral("Não foi possível mover \"%1\" para a pasta Backup").arg(path);
                break;
            }
        }
        ++total.filesRead;
    }
    return total;
}

} // namespace quorvel::integration
