#pragma once

#include "db/Connection.h"
#include "db/TableDefinition.h"
#include "sync/RowBytes.h"
#include "sync/TableSync.h"

#include <QHash>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::sync {

namespace detail {

struct LocalColumn
{
    db::ColumnName column;
    FieldKind kind;
    int serverIndex;
};

// A dataset's fields as local columns, in server order, and which of them
// are keys; nothing when a field is not a column the request asks for.
struct ColumnLayout
{
    QList<LocalColumn> columns;
    QList<int> keys;    // positions in `columns`
    QList<int> nonKeys; // positions in `columns`
    bool kindMismatch = false;
};
std::optional<ColumnLayout> columnLayout(const TableRequest &request, const QList<FieldDef> &fields);

// Texts from the answer quoted in a message, cut to a readable length.
QString quoted(const QString &text);

} // namespace detail

struct PreparedTable::Data
{
    using LocalColumn = detail::LocalColumn;
    using RowBytes = detail::RowBytes;
    using LocalRows = detail::LocalRows;

    TableApplyResult check;
    std::optional<TableRequest> request;
    const db::TableDefinition *definition = nullptr; // the request's table
    QList<LocalColumn> columns;
    QList<int> keys;    // positions in `columns`
    QList<int> nonKeys; // positions in `columns`
    QList<QVariantList> rows;
    // Rows kept as the answer's text instead (`rows` empty): each row's
    // object begins at its offset, and becomes values only when written.
    QByteArray text;
    std::vector<qsizetype> rowOffset;
    QList<FieldDef> fields;
    bool filled = true;        // the local table held rows: values are compared
    bool rowsBindable = false; // the rows' cells are the values to bind, in server order
    // Every row's comparison bytes (the other cells only when values are
    // compared).
    RowBytes server;
    std::vector<int> keyOwner; // the first row of each row's key
    QHash<QByteArrayView, int> serverByKey;
    // The local rows, when they were read ahead of the answer.
    std::optional<LocalRows> local;

    qsizetype rowCount() const { return text.isNull() ? rows.size() : qsizetype(rowOffset.size()); }
    std::unique_ptr<DatasetRowReader> rowReader; // made at the first row read from the text
    // A row's typed values in server order.
    QVariantList row(qsizetype r);
    // Rows every table must keep to, checked once the comparison bytes are
    // built: no key cell is NULL or an empty text, and a one-row table's
    // answer is its one row. False (the table refused, `check` saying why)
    // otherwise.
    bool checkRows();
    // Each row's first row of the same key, and the first rows by key.
    void indexKeys();
};

} // namespace quorvel::sync
