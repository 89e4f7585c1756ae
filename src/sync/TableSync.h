#pragma once

#include "db/SchemaNames.h"
#include "db/TableDefinition.h"
#include "sync/Dataset.h"
#include "sync/SyncRequests.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace quorvel::sync {

struct TableApplyResult
{
    bool applied = false;      // the table's transaction committed
    bool refused = false;      // the dataset was not one the request allows: nothing written
    bool kindMismatch = false; // a column's kind differs from the local one
    QString error;             // database error text when not applied
    int changed = 0;           // rows inserted or updated
    int inserted = 0;          // of those, rows inserted
    int updated = 0;           // of those, rows updated
    int vanished = 0;          // rows deleted
    int statements = 0;        // write statements executed
    // PRODUTOS: products in the order that the answer left out; their
    // working-order state waits in PRODUTOS_TEMP until they come back.
    QStringList productsLeft;
};

// The progress of the rows written, and the notices of what followed a
// write (db::TableWriteNotices: new bonus campaigns, shortages to announce,
// products in the order that left the distributor's list; AtualizacaoTabelas
// tells the user of the last with productsLeftNotice()).
struct ApplyHooks : db::TableWriteNotices
{
    std::function<void(int position, int maximum)> progress; // throttled by the caller's taste
    // The answer's rows dealt with: `done` of `total` (the answer's rows and
    // the local rows to delete); unchanged rows count once compared.
    std::function<void(qint64 done, qint64 total)> rows;
};

// The notice about products in the order that left the distributor's
// list: which ones, what became of them and that they come back.
QString productsLeftNotice(const QList<QPair<QString, QString>> &idsAndNames);

// Makes the local table equal to `data`: only rows that differ are written
// (updates and inserts by key, deletes of keys the server no longer sends),
// all in one transaction, with the table's preparations and follow-ups.
// Values are bound as parameters.
//
// The dataset is refused (nothing written, `refused` and `error` set) unless
// its table is one `task` asks for, its "Index" names exactly the keys of
// that table's request, and each of its columns is one the request asks for.
// Local-only columns (the working order, the settings the program and the
// user write) are never among those. A row whose key is NULL or an empty
// text refuses the table too. PARAMETROS is the one settings row: its
// answer must be exactly one row with ID "1", which updates the local row
// of that ID (never inserted, never deleted); anything else is refused.
//
// PRODUTOS keeps the working order: its rows are parked in PRODUTOS_TEMP in
// the same transaction and merged back after the write; the rows of
// products the answer left out keep waiting there for them (`productsLeft`,
// and the hook of the same name).
TableApplyResult applyDataset(QSqlDatabase db, const Dataset &data, const ApplyHooks &hooks = {},
                              const QString &task = QStringLiteral("AtualizaGeral"));

// A dataset made ready to be applied: checked against the request, its
// rows' comparison bytes built. Made without the database, so that the next
// table can be made ready on another thread while the current one is
// written.
class PreparedTable
{
public:
    PreparedTable();
    ~PreparedTable();
    PreparedTable(PreparedTable &&) noexcept;
    PreparedTable &operator=(PreparedTable &&) noexcept;

    struct Data;
    std::unique_ptr<Data> d;
};
// `filled`: the local table holds rows, so values are compared; when it is
// empty every row is written, and the rows are turned into the values to
// bind here already.
PreparedTable prepareTable(Dataset data, const QString &task, bool filled);
// The same from the dataset's text: only the comparison bytes are built
// (only the keys' into an empty table), the rows stay text until written,
// and no cell is ever kept as a value. Nothing when the text is not in the
// usual form (prepareTable then takes the parsed dataset); `datasetTable`
// is the table the text names.
std::optional<PreparedTable> prepareFilledTable(const QByteArray &utf8, const QString &task, QString *datasetTable,
                                                bool filled = true);
// applyDataset's writing half (sync/TableWriter.h says how it writes and
// through which statement backend). The local rows read ahead with the table
// serve for the comparison; without them the table is read through the
// driver. What the table holds is freed by whoever destroys it: the
// synchronisation hands it back to its reader thread.
TableApplyResult applyPrepared(QSqlDatabase db, PreparedTable &table, const ApplyHooks &hooks = {});

using BoundStatement = db::BoundStatement;
// The statements that begin a table's synchronisation inside its
// transaction, from its definition's follow-ups (DESC_ADICIONAL marks every
// campaign as announced, ESTOQUE keeps the stock as it was for the
// back-in-stock list and forgets returns to stock older than a week).
QList<BoundStatement> tablePreparations(const QString &table);

// What ends a table's synchronisation inside its transaction, from its
// definition's follow-ups (PRODUTOS merges the parked working order back,
// ESTOQUE refreshes the back-in-stock list from the stock copy taken
// before). Throws db::DbError; returns the statements run.
int runTableFollowUps(const QSqlDatabase &db, const QString &table);

// What AtualizacaoTabelas wrote since the last reset, per table name: rows
// inserted or updated, rows deleted and write statements run. A process-wide
// tally behind a lock, added to once per table, for benchmarks and
// diagnostics.
struct TableSyncCounts
{
    qint64 changed = 0;
    qint64 vanished = 0;
    qint64 statements = 0;
};
QMap<QString, TableSyncCounts> tableSyncCounts();
void resetTableSyncCounts();

} // namespace quorvel::sync
