/*
 * Turns the events of a table synchronisation into progress for the update window and into log
 * lines. TableSyncMeter gives each table a weight equal to the length of its packed "Compac" text.
 * It keeps the weight and rows of the finished tables, and on each rows() call adds the current
 * table's share to give a permille, an estimated total row count and the time left. TableSyncRun
 * wraps a meter and expects this order: tableTaken, then row reports through rowsHook, then
 * tableDone for each table, and finished once at the end. tableProgressText and tableLogLine only
 * format the results.
 */
#include "sync/SyncProgress.h"

#include "base/Log.h"
#include "sync/TableSync.h"
#include "sync/WorkerUi.h"

#include <QLocale>

#include <cmath>

namespace quorvel::sync {

namespace {

QString count(qint64 n)
{
    // Groups digits the Brazilian way, e.g. 1200 becomes "1.200"; being static, the locale is
    // built once.
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(n);
}

QString timeLeftText(int seconds)
{
    // Under a minute the text counts seconds, never fewer than 1.
    if (seconds < 60)
        return QStringLiteral("cerca de %1 s restantes").arg(qMax(1, seconds));
    // Minutes round up: 61 s gives (61+59)/60 = 2 min.
    const int minutes = (seconds + 59) / 60;
    return minutes == 1 ? QStringLiteral("cerca de 1 min restante") : QStringLiteral("cerca de %1 min restantes").arg(minutes);
}

} // namespace

QString tableProgressText(const TableSyncProgress &p)
{
    QString text = QStringLiteral("%1: %2 de %3 linhas").arg(p.name, count(p.tableDone), count(p.tableRows));
    // The whole-answer part is shown only when the answer has more than one table.
    if (p.tables > 1)
        text += QStringLiteral(" · total: %1 de %2%3 linhas")
                    .arg(count(p.doneRows), p.totalEstimated ? QStringLiteral("cerca de ") : QString(), count(p.totalRows));
    if (p.secondsLeft >= 0)
        text += QStringLiteral(" · ") + timeLeftText(p.secondsLeft);
    return text;
}

TableSyncMeter::TableSyncMeter(QList<qint64> weights) : m_weights(std::move(weights))
{
    // A table without packed data still counts, so that every table moves
    // the bar.
    for (qint64 &w : m_weights)
        w = qMax<qint64>(1, w);
    for (qint64 w : m_weights)
        m_totalWeight += w;
}

// Anything other than an array gives an empty list. An element without a string "Compac" weighs 0
// here, and the constructor later raises that to 1.
QList<qint64> TableSyncMeter::answerWeights(const nlohmann::ordered_json &elements)
{
    QList<qint64> out;
    if (!elements.is_array())
        return out;
    for (const nlohmann::ordered_json &element : elements) {
        qint64 weight = 0;
        if (element.is_object()) {
            const auto packed = element.find("Compac");
            if (packed != element.end() && packed->is_string())
                weight = qint64(packed->get_ref<const std::string &>().size());
        }
        out << weight;
    }
    return out;
}

void TableSyncMeter::tableTaken(int position, const QString &name, qint64 rows)
{
    m_position = position;
    m_name = name;
    m_tableDone = 0;
    m_tableRows = rows;
}

TableSyncProgress TableSyncMeter::rows(qint64 done, qint64 total, qint64 elapsedMs)
{
    m_tableRows = qMax<qint64>(0, total);
    // `done` is clamped to 0..total, so a writer that overshoots cannot push the bar past the
    // table.
    m_tableDone = qBound<qint64>(0, done, m_tableRows);
    TableSyncProgress p;
    p.table = m_position;
    p.tables = int(m_weights.size());
    p.name = m_name;
    p.tableDone = m_tableDone;
    p.tableRows = m_tableRows;
    p.doneRows = m_finishedRows + m_tableDone;

    // A position outside 1..count adds no weight.
    const qint64 current = m_position >= 1 && m_position <= m_weights.size() ? m_weights.at(m_position - 1) : 0;
    // A table with no rows counts as fully done.
    const double tableShare = m_tableRows > 0 ? double(m_tableDone) / double(m_tableRows) : 1.0;
    const double fraction = m_totalWeight > 0 ? (double(m_finishedWeight) + double(current) * tableShare) / double(m_totalWeight) : 0.0;
    p.permille = qBound(0, int(std::lround(fraction * 1000.0)), 1000);

    // The rows of the tables not unpacked yet, in proportion to their packed
    // size, as the tables read so far.
    const qint64 knownWeight = m_finishedWeight + current;
    const qint64 knownRows = m_finishedRows + m_tableRows;
    p.totalRows = knownRows;
    // The total is estimated only when some weight, but not all of it, is known. Example: with
    // weights 100 and 300 and the first table holding 500 rows, the total is 500 + 500·300/100 =
    // 2000, marked as estimated.
    if (knownWeight < m_totalWeight && knownWeight > 0) {
        p.totalEstimated = true;
        p.totalRows = knownRows + qint64(std::llround(double(knownRows) * double(m_totalWeight - knownWeight) / double(knownWeight)));
    }

    // Waits 10 s and 2% of the answer before estimating. Example: 20000 ms at a fraction of 0.25
    // gives 20000·0.75/0.25/1000 = 60 s.
    if (elapsedMs >= kTimeLeftAfterMs && fraction >= 0.02 && fraction < 1.0)
        p.secondsLeft = int(std::lround(double(elapsedMs) * (1.0 - fraction) / fraction / 1000.0));
    return p;
}

// Adds the table's weight and its last reported rows to the finished totals, so the next table
// starts from them.
void TableSyncMeter::tableFinished()
{
    if (m_position >= 1 && m_position <= m_weights.size())
        m_finishedWeight += m_weights.at(m_position - 1);
    m_finishedRows += m_tableRows;
    m_tableDone = 0;
    m_tableRows = 0;
}

QString tableLogLine(const QString &name, const TableApplyResult &r, qint64 answerRows, qint64 ms)
{
    if (!r.applied)
        return QStringLiteral("Table %1 not written (%2 rows in the answer): %3").arg(name).arg(answerRows).arg(r.error);
    return QStringLiteral("Table %1: %2 inserted, %3 updated, %4 deleted (%5 rows in the answer, %6 ms)")
        .arg(name)
        .arg(r.inserted)
        .arg(r.updated)
        .arg(r.vanished)
        .arg(answerRows)
        .arg(ms);
}

// answerWeights runs twice: once for the meter and once to sum the packed bytes for the opening
// log line.
TableSyncRun::TableSyncRun(WorkerUi &ui, QString task, const nlohmann::ordered_json &elements)
    : m_ui(ui), m_task(std::move(task)), m_meter(TableSyncMeter::answerWeights(elements))
{
    m_clock.start();
    m_tables = elements.is_array() ? int(elements.size()) : 0;
    qint64 bytes = 0;
    for (qint64 w : TableSyncMeter::answerWeights(elements))
        bytes += w;
    qCInfo(lcSync).noquote() << QStringLiteral("Tables of %1: the answer has %2 table(s), %3 packed bytes")
                                    .arg(m_task)
                                    .arg(m_tables)
                                    .arg(bytes);
}

std::function<void(qint64, qint64)> TableSyncRun::rowsHook()
{
    // Captures `this`, so the hook must not outlive the run. Reaching the total forces a report,
    // so a table's last row is always shown.
    return [this](qint64 done, qint64 total) { report(done, total, done >= total); };
}

void TableSyncRun::report(qint64 done, qint64 total, bool force)
{
    const qint64 now = m_clock.elapsed();
    // The first report always goes through, because m_lastReport starts at -1.
    if (!force && m_lastReport >= 0 && now - m_lastReport < 100)
        return;
    m_lastReport = now;
    m_ui.tableProgress(m_meter.rows(done, total, now));
}

void TableSyncRun::tableTaken(int position, const QString &name, qint64 rows)
{
    m_meter.tableTaken(position, name, rows);
    m_tableRows = rows;
    // This per-table clock gives the milliseconds in the table's log line.
    m_table.start();
    report(0, rows, true);
}

void TableSyncRun::tableDone(const QString &name, const TableApplyResult &result)
{
    // With no table taken yet the timer is invalid, and the line shows 0 ms.
    const QString line = tableLogLine(name, result, m_tableRows, m_table.isValid() ? m_table.elapsed() : 0);
    if (result.applied) {
        qCInfo(lcSync).noquote() << line;
        ++m_written;
        m_inserted += result.inserted;
        m_updated += result.updated;
        m_deleted += result.vanished;
    } else {
        qCWarning(lcSync).noquote() << line;
    }
    // The meter advances even past a failed table, so the bar keeps moving.
    m_meter.tableFinished();
    m_tableRows = 0;
}

void TableSyncRun::finished(bool success)
{
    qCInfo(lcSync).noquote() << QStringLiteral("Tables of %1 %2: %3 of %4 written, %5 inserted, %6 updated, %7 deleted in %8 ms")
                                    .arg(m_task, success ? QStringLiteral("done") : QStringLiteral("failed"))
                                    .arg(m_written)
                                    .arg(m_tables)
                                    .arg(m_inserted)
                                    .arg(m_updated)
                                    .arg(m_deleted)
                                    .arg(m_clock.elapsed());
}

} // namespace quorvel::sync
