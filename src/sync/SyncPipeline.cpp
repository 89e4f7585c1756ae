#include "sync/PreparedTableData.h"

#include "sync/SyncNotices.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "db/NativeRows.h"
#include "order/WorkingOrder.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/SyncProgress.h"
#include "sync/TableWriter.h"
#include "sync/WireFormat.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSet>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::sync {

using namespace detail;
using json = nlohmann::ordered_json;

namespace {

QMutex countsMutex;
QMap<QString, TableSyncCounts> counts;

void tally(const QString &table, const TableApplyResult &result)
{
    QMutexLocker lock(&countsMutex);
    TableSyncCounts &c = counts[table];
    c.changed += result.changed;
    c.vanished += result.vanished;
    c.statements += result.statements;
}

} // namespace

QMap<QString, TableSyncCounts> tableSyncCounts()
{
    QMutexLocker lock(&countsMutex);
    return counts;
}

void resetTableSyncCounts()
{
    QMutexLocker lock(&countsMutex);
    counts.clear();
}

namespace {

// One element of the answer made ready on the reader thread.
struct ReadyTable
{
    QString name;         // as the element names it
    QString datasetTable; // as its data name it
    std::optional<PreparedTable> table;
    bool misnamed = false;   // the element names one table and its data another
    bool unreadable = false; // the synchronisation stops here
    QString refusal;         // the table is refused for this reason, unread
};

// Hands tables from the reader thread to the writer. One table waits at
// most, and the reader starts on the next only once the writer has taken
// the waiting one: at most two tables are in memory, the one being written
// and the one being read.
class HandOver
{
public:
    // Reader: waits until nothing waits; false once the writer stopped.
    bool waitForRoom()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_slot || m_closed; });
        return !m_closed;
    }
    void put(ReadyTable table)
    {
        std::lock_guard lock(m_mutex);
        m_slot = std::move(table);
        m_changed.notify_all();
    }
    // Reader: no more tables.
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }
    // Writer: the next table; nothing once the reader finished.
    std::optional<ReadyTable> take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_slot || m_finished; });
        std::optional<ReadyTable> out = std::move(m_slot);
        m_slot.reset();
        m_changed.notify_all();
        return out;
    }
    // Writer: a table it has written, for the reader to free before it
    // reads the next one.
    void giveBack(PreparedTable table)
    {
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(table));
    }
    // Reader: frees what the writer gave back.
    void freeSpent()
    {
        std::vector<PreparedTable> spent;
        {
            std::lock_guard lock(m_mutex);
            spent.swap(m_spent);
        }
    }
    // Writer: stops the reader at its next table.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<ReadyTable> m_slot;
    std::vector<PreparedTable> m_spent;
    bool m_finished = false;
    bool m_closed = false;
};

// Where the reader's own attachment goes: the synchronised database.
struct LocalTarget
{
    QString path;
    QString user;
    QString password;
};

ReadyTable readTable(json &element, const QString &task, bool filled)
{
    ReadyTable ready;
    const auto name = stringMember(element, "Tabela");
    // "Compac" is taken out of the answer (never copied as a text) and
    // freed as soon as it is decoded.
    const auto compac = element.is_object() ? element.find("Compac") : element.end();
    std::string *packed = compac != element.end() && compac->is_string() ? &compac->get_ref<std::string &>() : nullptr;
    if (!name || name->isEmpty() || !packed || packed->empty()) {
        qCWarning(lcSync) << "An element of the answer has no table or no data";
        ready.unreadable = true;
        return ready;
    }
    ready.name = name->trimmed();
    std::optional<Dataset> dataset;
    QString error;
    {
        const auto text = UnpackUtf8(std::move(*packed), kMaxDatasetBytes, &error);
        if (!text) {
            qCWarning(lcSync).noquote() << "Table" << quoted(*name) << "does not unpack:" << error;
            ready.unreadable = true;
            return ready;
        }
        // Measured before anything is built from it: too deep a text stops
        // the synchronisation, too many rows or cells refuse the table.
        const DatasetShape shape = datasetShape(std::string_view(text->constData(), size_t(text->size())));
        if (const auto problem = shape.overBounds()) {
            if (shape.tooDeep()) {
                qCWarning(lcSync).noquote() << "Table" << quoted(*name) << "unreadable:" << *problem;
                ready.unreadable = true;
            } else {
                ready.datasetTable = ready.name;
                ready.refusal = QStringLiteral("Tabela %1 recusada: %2.").arg(quoted(ready.name), *problem);
                qCWarning(lcSync).noquote() << ready.refusal;
            }
            return ready;
        }
        // The answer's text is kept with only its rows' comparison bytes
        // (only the keys' for a table that was empty): most rows are equal
        // and never become values, the others become values one at a time
        // as they are written. A text not in the usual form is read in full.
        if (std::optional<PreparedTable> prepared = prepareFilledTable(*text, task, &ready.datasetTable, filled)) {
            if (ready.datasetTable.compare(ready.name, Qt::CaseInsensitive) != 0)
                ready.misnamed = true;
            else
                ready.table = std::move(prepared);
            return ready;
        }
        dataset = parseDatasetUtf8(*text, &error);
    }
    if (!dataset) {
        qCWarning(lcSync).noquote() << "Table" << quoted(*name) << "unreadable:" << error;
        ready.unreadable = true;
        return ready;
    }
    ready.datasetTable = dataset->table.trimmed();
    if (ready.datasetTable.compare(ready.name, Qt::CaseInsensitive) != 0) {
        ready.misnamed = true;
        return ready;
    }
    ready.table = prepareTable(std::move(*dataset), task, filled);
    return ready;
}

// The reader thread: every element of the answer in turn, until one cannot
// be read or the writer stops. While an element is unpacked and read here,
// a second thread reads the rows of its local table.
void readTables(json &elements, const QString &task, QSet<QString> filled, const LocalTarget &target,
                HandOver &handOver)
{
    std::unique_ptr<db::NativeRows> native; // the read-ahead's attachment, opened at its first use
    QSet<QString> seen;
    for (json &element : elements) {
        if (!handOver.waitForRoom())
            return;
        handOver.freeSpent();
        // A table the answer names again is compared with what its first
        // element wrote, so its rows are not read ahead.
        std::optional<TableRequest> request;
        if (const auto name = stringMember(element, "Tabela"))
            request = tableRequest(name->trimmed());
        const QString table = request ? request->table.text() : QString();
        const bool again = request && seen.contains(table);
        const bool tableFilled = request && (again || filled.contains(table));
        if (request)
            seen.insert(table);
        ReadyTable ready;
        try {
            std::future<std::optional<LocalRows>> local;
            if (tableFilled && !again)
                local = std::async(std::launch::async, [&native, &target, r = *request]() -> std::optional<LocalRows> {
                    if (!native)
                        native = std::make_unique<db::NativeRows>(target.path, target.user, target.password);
                    return native->ok() ? readLocalRows(*native, r) : std::nullopt;
                });
            ready = readTable(element, task, tableFilled);
            if (local.valid()) {
                std::optional<LocalRows> rows = local.get();
                if (ready.table && ready.table->d)
                    ready.table->d->local = std::move(rows);
            }
        } catch (const std::exception &e) {
            qCWarning(lcSync) << "An element of the answer could not be read:" << e.what();
            ready = ReadyTable{};
            ready.unreadable = true;
        }
        const bool stop = ready.unreadable;
        handOver.put(std::move(ready));
        if (stop)
            break;
    }
    handOver.finish();
}

// Tells the user of the products that left the distributor's list during
// a synchronisation and still wait for it, once each.
void announceProductsLeft(const QSqlDatabase &db, const QList<QPair<QString, QString>> &left)
{
    if (left.isEmpty())
        return;
    try {
        QStringList waiting;
        for (const order::WorkingOrder::LeftProduct &p : order::WorkingOrder(db).productsLeft({}))
            waiting << p.produtoId;
        QList<QPair<QString, QString>> still;
        QSet<QString> told;
        for (const auto &p : left)
            if (waiting.contains(p.first) && !told.contains(p.first)) {
                still << p;
                told.insert(p.first);
            }
        if (!still.isEmpty())
            PopUpMessage(productsLeftNotice(still), mtWarning, mbClose, mrClose);
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Products that left the list not read:" << e.message();
    }
}

} // namespace

bool AtualizacaoTabelas(ServerSession &session, const QString &task)
{
    if (session.serverToken().isEmpty())
        return false;
    WorkerUi &ui = session.ui();
    const bool window = ui.progressWindowOpen();
    if (window)
        ui.progressMessage(QStringLiteral("Iniciando download das atualizações!"));
    const json body = buildSyncRequest(task, session.currentUserId());
    ServerSession::Answer answer = session.call(QStringLiteral("BuscaAtualizacao"), "POST", &body, 300000);
    if (ui.progressWindowOpen())
        ui.progressMessage(QStringLiteral("Download das atualizações concluído!"));
    if (answer.refused())
        return true;
    // No usable answer: the task stays queued and is tried again.
    if (!answer.ok())
        return false;
    const auto data = answer.object.find("Dados");
    if (data == answer.object.end() || !data->is_array())
        return false;
    // The tables that hold rows now: only this synchronisation writes them,
    // so what an empty table needs is known before its answer is read.
    QSet<QString> filled;
    for (const QString &table : synchronisedTables(task))
        if (db::scalar(session.database(), QStringLiteral("SELECT FIRST 1 1 FROM ") + tableRequest(table)->table.text()).isValid())
            filled.insert(table);

    // Measured before the reader takes the packed data out of the answer.
    TableSyncRun report(ui, task, *data);

    // The next table's answer is unpacked, read and made ready on a second
    // thread while the current one is compared and written.
    HandOver handOver;
    const QSqlDatabase database = session.database();
    const LocalTarget target{database.databaseName(), database.userName(), database.password()};
    std::thread reader([&handOver, &data, &task, &filled, &target] { readTables(*data, task, filled, target, handOver); });
    const auto joinReader = qScopeGuard([&] {
        handOver.close();
        reader.join();
    });

    bool success = true;
    const auto logEnd = qScopeGuard([&] { report.finished(success); });
    const int total = int(data->size());
    int position = 0;
    ApplyHooks hooks;
    hooks.progress = [&ui](int p, int m) { ui.progressBar(p, m); };
    hooks.rows = report.rowsHook();
    hooks.bonusCampaigns = [&ui] { ui.showBonusWindow(); };
    hooks.backInStock = [&ui] { ui.showShortagesWindow(); };
    // Products that left the list are told once the whole answer is
    // written: a table named twice may bring them back.
    QList<QPair<QString, QString>> left;
    hooks.productsLeft = [&left](const QList<QPair<QString, QString>> &products) { left += products; };
    const auto announceLeft = qScopeGuard([&] { announceProductsLeft(session.database(), left); });
    // One native attachment for all the tables' writes.
    const NativeWriteSession nativeWrites(database);
    while (std::optional<ReadyTable> ready = handOver.take()) {
        ++position;
        if (ui.progressWindowOpen())
            ui.progressMessage(QStringLiteral("Processando %1 de %2 tabelas").arg(position).arg(total));
        if (ready->unreadable) {
            success = false;
            return false;
        }
        report.tableTaken(position, ready->name, ready->table && ready->table->d ? ready->table->d->rowCount() : 0);
        TableApplyResult result;
        if (!ready->refusal.isEmpty()) {
            result.refused = true;
            result.error = ready->refusal;
        } else if (ready->misnamed) {
            // The element names one table and its data another.
            result.refused = true;
            result.error = QStringLiteral("Tabela %1 recusada: os dados trazem a tabela %2.")
                               .arg(quoted(ready->name), quoted(ready->datasetTable));
            qCWarning(lcSync).noquote() << result.error;
        } else {
            result = applyPrepared(session.database(), *ready->table, hooks);
            handOver.giveBack(std::move(*ready->table));
        }
        const QString tallied = ready->datasetTable.toUpper();
        ready.reset(); // released before the next table is taken
        tally(tallied, result);
        report.tableDone(tallied, result);
        if (result.kindMismatch)
            success = false;
        if (!result.applied) {
            success = false;
            showSynchronisationRefusal(ui, result.error);
        }
    }
    return success;
}

} // namespace quorvel::sync
