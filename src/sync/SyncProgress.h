#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace quorvel::sync {

class WorkerUi;
struct TableApplyResult;

// Where a table synchronisation stands, for the update progress window:
// the table being written and its rows, and the whole answer.
struct TableSyncProgress
{
    int table = 0;  // position of the table being written, from 1
    int tables = 0; // tables in the answer
    QString name;
    qint64 tableDone = 0; // rows of this table dealt with (unchanged, written or deleted)
    qint64 tableRows = 0; // the answer's rows of this table, with the local rows it deletes
    qint64 doneRows = 0;  // rows dealt with in every table so far
    qint64 totalRows = 0; // the answer's rows in every table
    bool totalEstimated = false; // tables not unpacked yet: totalRows is estimated from their size
    int permille = 0;            // the whole answer, 0 to 1000
    int secondsLeft = -1;        // -1 while too early to tell
};

// The line under the step message: "PRODUTOS: 1.200 de 4.000 linhas · total:
// 5.300 de cerca de 31.000 linhas · cerca de 2 min restantes".
QString tableProgressText(const TableSyncProgress &progress);

// Follows a table synchronisation from the moment its answer is read: how
// far the whole answer is (each table weighs as much as its packed data, the
// one measure known for every table before it is unpacked), the time left
// and the log lines of the run.
class TableSyncMeter
{
public:
    // A run shorter than this shows no time left.
    static constexpr qint64 kTimeLeftAfterMs = 10000;

    // `weights`: one per element of the answer, in answer order.
    explicit TableSyncMeter(QList<qint64> weights);
    // The weights of the answer's elements: the length of each "Compac".
    static QList<qint64> answerWeights(const nlohmann::ordered_json &elements);

    // The writer takes the table at `position` (from 1) with `rows` rows.
    void tableTaken(int position, const QString &name, qint64 rows);
    // The writer dealt with `done` of `total` rows of the current table,
    // `elapsedMs` after the run began.
    TableSyncProgress rows(qint64 done, qint64 total, qint64 elapsedMs);
    // The current table is over (written, refused or failed).
    void tableFinished();

private:
    QList<qint64> m_weights;
    qint64 m_totalWeight = 0;
    qint64 m_finishedWeight = 0;
    qint64 m_finishedRows = 0;
    int m_position = 0;
    QString m_name;
    qint64 m_tableDone = 0;
    qint64 m_tableRows = 0;
};

// The log of one table synchronisation (category quorvel.sync, info): the
// answer, one line per table with its rows inserted, updated and deleted,
// and the totals. Shows the window's progress through `ui` (posted, never
// waited for).
class TableSyncRun
{
public:
    TableSyncRun(WorkerUi &ui, QString task, const nlohmann::ordered_json &elements);

    // Called by the writer (inside its transaction): throttled to a report
    // every 100 ms, and the last row of a table.
    std::function<void(qint64 done, qint64 total)> rowsHook();
    void tableTaken(int position, const QString &name, qint64 rows);
    void tableDone(const QString &name, const TableApplyResult &result);
    // The last line: tables written, rows and time.
    void finished(bool success);

    const TableSyncMeter &meter() const { return m_meter; }

private:
    void report(qint64 done, qint64 total, bool force);

    WorkerUi &m_ui;
    QString m_task;
    TableSyncMeter m_meter;
    QElapsedTimer m_clock;
    QElapsedTimer m_table;
    qint64 m_lastReport = -1;
    qint64 m_tableRows = 0;
    int m_tables = 0;
    int m_written = 0;
    qint64 m_inserted = 0;
    qint64 m_updated = 0;
    qint64 m_deleted = 0;
};

// The log line of one table: "Table PRODUTOS: 120 inserted, 3 updated,
// 0 deleted (4000 rows in the answer, 350 ms)", or why it was not written.
QString tableLogLine(const QString &name, const TableApplyResult &result, qint64 answerRows, qint64 ms);

} // namespace quorvel::sync
