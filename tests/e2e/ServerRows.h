#pragma once

// Table rows as canonical texts, read from the local database or from the
// reference server's data, so that a synchronised table can be compared
// with what the server holds.

#include "db/Schema.h"
#include "devserver/DevServer.h"
#include "sync/Dataset.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <algorithm>

namespace quorvel::test {

// The user whose data the reference server's tests synchronise.
inline const QString kServerUser = QStringLiteral("0000000001");

// Rows of a table as canonical texts in the local columns' kinds, sorted.
inline QStringList canonicalRows(const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    const QList<db::ColumnDef> schema = db::tableColumns(table);
    QList<sync::FieldKind> kinds;
    for (const QString &c : columns) {
        auto it = std::find_if(schema.begin(), schema.end(), [&](const db::ColumnDef &d) { return d.column == c.toUpper(); });
        kinds << (it == schema.end() ? sync::FieldKind::Text : sync::describeColumn(*it).kind());
    }
    QStringList out;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i) {
            const auto typed = sync::toFieldValue(kinds.at(i), row.value(i));
            const auto text = typed ? sync::valueText(kinds.at(i), *typed) : std::nullopt;
            cells << (text ? *text : QStringLiteral("<null>"));
        }
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

inline QStringList localRows(QSqlDatabase db, const QString &table, const QStringList &columns)
{
    QList<QVariantList> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + table))
        return {QStringLiteral("<erro>")};
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i)
            row << q.value(i);
        rows << row;
    }
    return canonicalRows(table, columns, rows);
}

// The server's rows of `table` for the user, and the columns it sends.
inline QStringList serverRows(devserver::DevServer &server, const QString &table, QStringList *columns)
{
    const devserver::ServerData data = server.core().data();
    const demo::DataSet mine = data.selectForUser(data.data, kServerUser);
    const demo::Table *t = mine.table(table);
    if (!t)
        return {};
    *columns = t->columns;
    columns->removeAll(QStringLiteral("DATA_ATUALIZACAO"));
    QList<QVariantList> rows;
    for (const QVariantList &r : t->rows) {
        QVariantList row;
        for (const QString &c : *columns) {
            QVariant v = r.value(t->columns.indexOf(c));
            // A catalogue address given as a path is sent as the server's own.
            if (c == QLatin1String("LINK_CATALOGO") && v.toString().startsWith(QLatin1Char('/')))
                v = server.baseUrl() + v.toString();
            row << v;
        }
        rows << row;
    }
    return canonicalRows(table, *columns, rows);
}

} // namespace quorvel::test
