#pragma once

#include "db/SchemaNames.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvel::sync {

// The tables a synchronisation asks for, in request order: all 25 for a full
// refresh, five for the stock refresh ("AtualizaEstoque").
QStringList synchronisedTables(const QString &task);

struct ServerQuery
{
    QString select;
    QString where;
    QString index; // key column names separated by ";"
};
// The query texts the server is asked to run for `table` (empty for a table
// outside the list). The user's id is placed inside single quotes; only a
// number is ever kept as the user's id.
ServerQuery serverQuery(const QString &table, const QString &userId);

// What a synchronisation asks the server for one table: the table, the key
// columns named in "Index" and the columns the "Select" yields. An answer is
// applied only within these bounds.
struct TableRequest
{
    db::TableName table;
    QList<db::ColumnName> keys;
    QList<db::ColumnName> columns;
};
// The request of a synchronised table; nothing for any other table.
std::optional<TableRequest> tableRequest(const QString &table);
// The tables a task asks for, in request order.
QList<TableRequest> taskRequest(const QString &task);

// {"Atualizacoes": [{"Tabela", "Select", "Where", "Index"}, ...]} with the
// three texts packed.
nlohmann::ordered_json buildSyncRequest(const QString &task, const QString &userId);

} // namespace quorvel::sync
