#pragma once

#include "db/Connection.h"
#include "db/SettingsStore.h"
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
    QVariantList row(qsizetype r)
    {
        if (text.isNull())
            return rows.at(r);
        if (!rowReader)
            rowReader = std::make_unique<DatasetRowReader>(text, fields);
        std::optional<QVariantList> values = rowReader->row(rowOffset[size_t(r)]);
        if (!values)
            throw db::DbError(QStringLiteral("linha %1 ilegível").arg(r + 1));
        return std::move(*values);
    }
    // Rows every table must keep to, checked once the comparison bytes are
    // built: no key cell is NULL or an empty text, and PARAMETROS is the
    // one settings row. False (the table refused, `check` saying why)
    // otherwise.
    bool checkRows()
    {
        const QString table = request->table.text();
        const qsizetype count = rowCount();
        for (qsizetype r = 0; r < count && !keys.isEmpty(); ++r) {
            if (!keyCellsFilled(server.key(r))) {
                check.refused = true;
                check.error = QStringLiteral("Tabela %1 recusada: a linha %2 tem a chave vazia.").arg(table).arg(r + 1);
                return false;
            }
        }
        if (table == QLatin1String("PARAMETROS")) {
            QByteArray settingsKey;
            detail::appendText(settingsKey, '\x08', db::kSettingsRowId);
            if (count != 1) {
                check.refused = true;
                check.error = QStringLiteral("Tabela PARAMETROS recusada: a resposta traz %1 registros de configurações, "
                                             "e a instalação tem um só.")
                                  .arg(count);
                return false;
            }
            if (server.key(0) != QByteArrayView(settingsKey)) {
                check.refused = true;
                check.error = QStringLiteral("Tabela PARAMETROS recusada: o registro de configurações não tem o ID \"%1\".")
                                  .arg(db::kSettingsRowId);
                return false;
            }
        }
        return true;
    }
    // Whether every cell of a row's key bytes holds a value: not NULL, not
    // an empty text.
    static bool keyCellsFilled(QByteArrayView key)
    {
        const char *p = key.data();
        const char *end = p + key.size();
        while (p < end) {
            const char tag = *p;
            if (tag == '\0')
                return false;
            if (tag >= '\x01' && tag <= '\x06') {
                p += 1 + sizeof(qint64);
                continue;
            }
            qint32 length;
            std::memcpy(&length, p + 1, sizeof length);
            if (length == 0)
                return false;
            p += 1 + sizeof length + length;
        }
        return true;
    }
    // Each row's first row of the same key, and the first rows by key.
    void indexKeys()
    {
        const qsizetype count = rowCount();
        keyOwner.resize(size_t(count));
        serverByKey.reserve(count);
        for (qsizetype r = 0; r < count; ++r) {
            keyOwner[size_t(r)] = int(r);
            if (keys.isEmpty())
                continue;
            const auto it = serverByKey.constFind(server.key(r));
            if (it == serverByKey.constEnd())
                serverByKey.insert(server.key(r), int(r));
            else
                keyOwner[size_t(r)] = it.value();
        }
    }
};

} // namespace quorvel::sync
