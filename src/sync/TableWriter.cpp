#include "sync/PreparedTableData.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "db/TableGenerations.h"
#include "order/WorkingOrder.h"
#include "sync/WriteStatements.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <mutex>

namespace quorvel::sync {

using namespace detail;

QList<BoundStatement> tablePreparations(const QString &table)
{
    if (table == QLatin1String("DESC_ADICIONAL"))
        return {{QStringLiteral("UPDATE DESC_ADICIONAL SET NOVO='N' "), {}}};
    if (table == QLatin1String("ESTOQUE"))
        return {{QStringLiteral("delete from estoque_temp"), {}},
                {QStringLiteral("insert into estoque_temp(produto_id,quantidade) select produto_id,quantidade from estoque"), {}},
                {QStringLiteral("delete from estoque_novo where data_hora_atualizacao<=:data"),
                 {{QStringLiteral(":data"), QVariant(Clock::now().addDays(-7))}}}};
    return {};
}

int runTableFollowUps(const QSqlDatabase &db, const QString &table)
{
    if (table == QLatin1String("PRODUTOS"))
        return order::WorkingOrder(db).mergeParkedBack();
    const QStringList statements = tableFollowUps(table);
    for (const QString &sql : statements)
        db::exec(db, sql);
    return int(statements.size());
}

QStringList tableFollowUps(const QString &table)
{
    if (table == QLatin1String("ESTOQUE"))
        return {QStringLiteral("delete from estoque_novo where produto_id in  (select a.produto_id from estoque a,estoque_temp b "
                               "where a.produto_id=b.produto_id and a.quantidade>b.quantidade and b.quantidade<10)"),
                QStringLiteral("insert into estoque_novo (produto_id,quantidade,data_hora_atualizacao) select "
                               "a.produto_id,a.quantidade,(select current_timestamp from rdb$database) as "
                               "data_hora_atualizacao from estoque a,estoque_temp b where a.produto_id=b.produto_id and "
                               "a.quantidade>b.quantidade and b.quantidade<10")};
    return {};
}

TableApplyResult applyDataset(QSqlDatabase db, const Dataset &data, const ApplyHooks &hooks, const QString &task)
{
    // Whether the local table holds rows, for a table the request allows.
    bool filled = true;
    if (const auto request = tableRequest(data.table.trimmed()))
        filled = db::scalar(db, QStringLiteral("SELECT FIRST 1 1 FROM ") + request->table.text()).isValid();
    PreparedTable prepared = prepareTable(data, task, filled);
    return applyPrepared(db, prepared, hooks);
}

TableApplyResult applyPrepared(QSqlDatabase db, PreparedTable &prepared, const ApplyHooks &hooks)
{
    PreparedTable::Data &t = *prepared.d;
    TableApplyResult result = t.check;
    if (t.check.refused) {
        qCWarning(lcSync).noquote() << result.error;
        return result;
    }
    const db::TableName tableName = t.request->table;
    const QString table = tableName.text();
    const QList<LocalColumn> &columns = t.columns;
    const QList<int> &keys = t.keys;
    const QList<int> &nonKeys = t.nonKeys;
    // Parameter order of the update: the other columns, then the keys.
    const QList<int> updateOrder = nonKeys + keys;
    const qsizetype rowCount = t.rowCount();

    QList<db::ColumnName> names;
    for (const LocalColumn &c : columns)
        names << c.column;
    const QString columnList = db::joinNames(names);
    const QString stamp = tableName.knownColumn(u"DATA_ATUALIZACAO").text();

    // PRODUTOS merges PRODUTOS_TEMP back: wait for a run that has the
    // user's order parked there.
    std::unique_lock<QMutex> parking;
    if (table == QLatin1String("PRODUTOS"))
        parking = std::unique_lock(order::WorkingOrder::parkingLock());
    try {
        // Everything of the table's write in one transaction: through the
        // engine's own statements, except where a step runs code that takes
        // the connection (the working order's parking), or when the native
        // attachment fails.
        std::unique_ptr<WriteStatements> write;
        if (table != QLatin1String("PRODUTOS")) {
            try {
                write = WriteStatements::native(db);
            } catch (const db::DbError &e) {
                qCWarning(lcSync).noquote() << "Table" << table << "written through the driver:" << e.message();
            }
        }
        if (!write)
            write = WriteStatements::driver(db);
        auto run = [&](const QString &sql) {
            write->exec(sql);
            ++result.statements;
        };
        for (const BoundStatement &statement : tablePreparations(table)) {
            write->exec(statement);
            ++result.statements;
        }
        // The working order is parked in the same transaction: a product the
        // answer leaves out keeps its state in PRODUTOS_TEMP until it comes
        // back, and the follow-up merges back every row that is still here.
        std::optional<order::WorkingOrder::ProductWrite> productWrite;
        if (table == QLatin1String("PRODUTOS")) {
            productWrite = order::WorkingOrder(db).parkForProductWrite();
            ++result.statements;
        }

        // One pass over the local table. With key columns: a local row whose
        // key the server sends marks that server row as present, and as
        // unchanged when all its values are equal; any other local row has
        // vanished. Without key columns: the local rows' bytes, to rewrite
        // the table when it differs.
        std::vector<bool> presentLocally(size_t(rowCount), false);
        std::vector<bool> unchanged(size_t(rowCount), false);
        QList<QVariantList> vanished; // key values of local rows the server no longer sends
        QSet<QByteArray> keylessRows;
        qsizetype localCount = 0;
        // Local rows read ahead serve when the answer has the columns they
        // were read with, in the same order; otherwise the table is read
        // here, through the driver (outside a native write's transaction:
        // what it wrote so far, the preparations, touches no column read).
        if (t.filled && t.local && t.local->columns == names && !keys.isEmpty()) {
            const LocalRows &local = *t.local;
            QList<FieldKind> keyKinds;
            for (int c : keys)
                keyKinds << columns.at(c).kind;
            localCount = local.rows.count();
            for (qsizetype i = 0; i < localCount; ++i) {
                const auto it = t.serverByKey.constFind(local.rows.key(i));
                if (it == t.serverByKey.constEnd()) {
                    vanished << decodeCells(local.rows.key(i), keyKinds);
                    continue;
                }
                const int r = it.value();
                presentLocally[size_t(r)] = true;
                if (local.rows.row(i) == t.server.row(r))
                    unchanged[size_t(r)] = true;
            }
        } else if (t.filled) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT ") + columnList + QStringLiteral(" FROM ") + table))
                throw db::DbError(q.lastError().text());
            QByteArray buffer;
            while (q.next()) {
                ++localCount;
                buffer.resize(0);
                for (int c : keys)
                    appendCell(buffer, columns.at(c).kind, q.value(c));
                if (keys.isEmpty()) {
                    for (int c : nonKeys)
                        appendCell(buffer, columns.at(c).kind, q.value(c));
                    keylessRows.insert(buffer);
                    continue;
                }
                const auto it = t.serverByKey.constFind(QByteArrayView(buffer));
                if (it == t.serverByKey.constEnd()) {
                    QVariantList keyValues;
                    for (int c : keys)
                        keyValues << bindableFrom(columns.at(c).kind, q.value(c));
                    vanished << keyValues;
                    continue;
                }
                const int r = it.value();
                presentLocally[size_t(r)] = true;
                for (int c : nonKeys)
                    appendCell(buffer, columns.at(c).kind, q.value(c));
                if (QByteArrayView(buffer) == t.server.row(r))
                    unchanged[size_t(r)] = true;
            }
        }

        // The settings row is only ever updated: without the local row of
        // its ID the answer is refused, and other local rows (a second row
        // some earlier program left) are neither deleted nor written.
        const bool settings = table == QLatin1String("PARAMETROS");
        if (settings) {
            if (rowCount != 1 || !presentLocally[0]) {
                result.refused = true;
                result.error = QStringLiteral("Tabela PARAMETROS recusada: não há registro de configurações local com o ID \"%1\".")
                                   .arg(db::kSettingsRowId);
                qCWarning(lcSync).noquote() << result.error;
                return result;
            }
            if (!vanished.isEmpty())
                qCInfo(lcSync) << "PARAMETROS:" << vanished.size() << "local row(s) besides the settings row left as they are";
            vanished.clear();
        }

        // Changed rows: not present identically in the local table. Rows
        // after the first of a key are always written. Without key columns
        // the table is rewritten.
        QList<int> changed;
        for (qsizetype r = 0; r < rowCount; ++r) {
            if (keys.isEmpty() ? !keylessRows.contains(t.server.row(r).toByteArray()) : !unchanged[size_t(r)])
                changed << int(r);
        }
        bool rewrite = false;
        if (keys.isEmpty() && (!changed.isEmpty() || localCount != rowCount)) {
            run(QStringLiteral("DELETE FROM ") + table);
            rewrite = true;
            changed.clear();
            for (qsizetype r = 0; r < rowCount; ++r)
                changed << int(r);
        }
        t.serverByKey.clear();
        t.local.reset();
        keylessRows.clear();
        t.server.release();
        const int total = int(changed.size());
        int step = qMax(1, total / 100);
        if (hooks.progress)
            hooks.progress(0, total);

        QStringList placeholders;
        for (int c = 0; c < columns.size(); ++c)
            placeholders << QStringLiteral("?");
        QString insertSql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columnList;
        if (table == QLatin1String("DESC_ADICIONAL"))
            insertSql += QStringLiteral(",") + tableName.knownColumn(u"NOVO").text() + QStringLiteral(",") + stamp
                + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QStringLiteral(", 'S', CURRENT_TIMESTAMP)");
        else
            insertSql += QStringLiteral(",") + stamp + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", "))
                + QStringLiteral(", CURRENT_TIMESTAMP)");
        QStringList sets;
        for (int c : nonKeys)
            sets << columns.at(c).column.text() + QStringLiteral("=?");
        QStringList conditions;
        for (int c : keys)
            conditions << columns.at(c).column.text() + QStringLiteral("=?");
        sets << stamp + QStringLiteral("=CURRENT_TIMESTAMP");
        const QString updateSql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        const QString deleteSql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ")
            + conditions.join(QStringLiteral(" AND "));

        // The value to bind for column c of a row.
        auto bound = [&](const QVariantList &row, int c) {
            return t.rowsBindable ? cell(row, c) : bindableFrom(columns.at(c).kind, cell(row, columns.at(c).serverIndex));
        };
        int insert = -1;
        int update = -1;
        for (int i = 0; i < total; ++i) {
            const int r = changed.at(i);
            const QVariantList row = t.row(r);
            // An existing key is updated: present in the local table, or
            // written by an earlier row of the same key.
            const bool exists = !rewrite && !keys.isEmpty()
                && (presentLocally[size_t(t.keyOwner[size_t(r)])] || t.keyOwner[size_t(r)] != r);
            if (exists && update < 0)
                update = write->prepare(updateSql);
            else if (!exists && insert < 0)
                insert = write->prepare(insertSql);
            const int q = exists ? update : insert;
            if (exists) {
                int p = 0;
                for (int c : updateOrder)
                    write->bind(q, p++, bound(row, c));
            } else {
                for (int c = 0; c < columns.size(); ++c)
                    write->bind(q, c, bound(row, c));
            }
            write->execute(q);
            ++result.statements;
            ++result.changed;
            if (hooks.progress && (i % step == 0 || i + 1 == total))
                hooks.progress(i + 1, total);
        }

        // Vanished rows: local keys the server no longer sends, deleted by
        // the values the local table holds.
        if (!vanished.isEmpty()) {
            const int del = write->prepare(deleteSql);
            const int count = int(vanished.size());
            step = qMax(1, count / 100);
            if (hooks.progress)
                hooks.progress(0, count);
            for (int i = 0; i < count; ++i) {
                const QVariantList &keyValues = vanished.at(i);
                for (int p = 0; p < keyValues.size(); ++p)
                    write->bind(del, p, keyValues.at(p));
                write->execute(del);
                ++result.statements;
                ++result.vanished;
                if (hooks.progress && (i % step == 0 || i + 1 == count))
                    hooks.progress(i + 1, count);
            }
        }

        if (write->isNative()) {
            for (const QString &sql : tableFollowUps(table))
                run(sql);
        } else {
            result.statements += runTableFollowUps(db, table);
        }
        QList<QPair<QString, QString>> left;
        if (productWrite)
            for (const order::WorkingOrder::LeftProduct &p : order::WorkingOrder(db).productsLeft(*productWrite)) {
                left << qMakePair(p.produtoId, p.nomeProduto);
                result.productsLeft << p.produtoId;
            }
        write->commit();
        if (!left.isEmpty()) {
            qCWarning(lcSync).noquote() << "PRODUTOS: products in the order left the distributor's list and wait for it:"
                                        << result.productsLeft.join(QLatin1Char(','));
            if (hooks.productsLeft)
                hooks.productsLeft(left);
        }
        result.applied = true;
        db::TableGenerations::changed(tableName);
        if (table == QLatin1String("ESTOQUE")) {
            db::TableGenerations::changed(db::TableName::known(u"ESTOQUE_TEMP"));
            db::TableGenerations::changed(db::TableName::known(u"ESTOQUE_NOVO"));
        }
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Table" << table << "not written:" << e.message();
        result.error = e.message();
        return result;
    }

    if (table == QLatin1String("DESC_ADICIONAL") && hooks.bonusCampaigns) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT * FROM DESC_ADICIONAL WHERE NOVO='S' AND DATA_INICIAL<=CURRENT_DATE AND "
                                  "DATA_FINAL>=CURRENT_DATE"))
            && q.next()) {
            q.finish();
            hooks.bonusCampaigns();
        }
    }
    if (table == QLatin1String("ESTOQUE")) {
        const int count = db::scalar(db, QStringLiteral("select count(produto_id) as qtd_produto from estoque_novo where "
                                                        "quantidade>0 and data_hora_atualizacao>=(select current_timestamp "
                                                        "from rdb$database)-2"))
                              .toInt();
        const QVariant opened = db::scalar(db, QStringLiteral("select data_hora_abertura_estoque_novo from parametros"));
        if (count > 0 && (opened.isNull() || opened.toDateTime() < Clock::now().addSecs(-6 * 3600))) {
            if (hooks.backInStock)
                hooks.backInStock();
            db::tryExec(db, QStringLiteral("update parametros set data_hora_abertura_estoque_novo=:agora"),
                        {{":agora", Clock::now()}});
        }
    }
    return result;
}

QString productsLeftNotice(const QList<QPair<QString, QString>> &idsAndNames)
{
    QStringList lines;
    for (const auto &p : idsAndNames)
        lines << (p.second.trimmed().isEmpty() ? p.first : p.first + QStringLiteral(" - ") + p.second.trimmed());
    return QStringLiteral("Produtos do pedido em digitação que saíram da lista do distribuidor:\r%1\r"
                          "Eles foram retirados do pedido, com as quantidades guardadas, e voltam sozinhos ao pedido "
                          "quando o distribuidor voltar a enviá-los.")
        .arg(lines.join(QLatin1Char('\r')));
}

} // namespace quorvel::sync
