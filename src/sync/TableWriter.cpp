/*
 * Writes one prepared answer into its local table: it compares the answer's rows with the table's
 * rows, then inserts, updates and deletes the differences, all in one transaction. applyPrepared
 * builds a TableWrite, and its run() holds every follow-up's lock, picks a statement backend, and
 * opens a connection transaction unless the backend owns one. It then runs the preparations,
 * compares, applies the one-row rule, writes changed rows, deletes vanished ones, runs the
 * finishing statements and commits. The backend comes from a process-wide factory behind
 * backendMutex, else the native backend, else QtStatementBackend. A db::DbError at any step ends
 * the write with the message in the result, before anything is committed.
 */
#include "sync/TableWriter.h"

#include "sync/PreparedTableData.h"

#include "base/Log.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "db/TableGenerations.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <mutex>
#include <optional>

namespace quorvel::sync {

using namespace detail;

namespace {

using Statement = TableStatementBackend::Statement;

// Keeps one QSqlQuery per statement kind on the writer's connection, so each kind is prepared once
// and then executed again for every row. It owns no transaction, so its rows land in the
// db::Transaction that run() opens.
class QtStatementBackend : public TableStatementBackend
{
public:
    explicit QtStatementBackend(const QSqlDatabase &db) : m_insert(db), m_update(db), m_delete(db) {}

    void prepare(Statement statement, const db::TableStatements &statements) override
    {
        QSqlQuery &q = query(statement);
        // Any kind other than Insert or Update selects the delete text, matching query() below.
        const QString &sql = statement == Statement::Insert   ? statements.insert
                             : statement == Statement::Update ? statements.update
                                                              : statements.remove;
        // A refused prepare throws, and TableWrite::run's catch turns it into the result's error.
        if (!q.prepare(sql))
            throw db::DbError(q.lastError().text());
    }
    void execute(Statement statement, const QVariantList &values) override
    {
        QSqlQuery &q = query(statement);
        // Values are bound by position 0..n-1, so their order must be the statement's placeholder
        // order given in the header (columns, updateOrder() or keys).
        for (int p = 0; p < values.size(); ++p)
            q.bindValue(p, values.at(p));
        if (!q.exec())
            throw db::DbError(q.lastError().text());
    }

private:
    QSqlQuery &query(Statement statement)
    {
        return statement == Statement::Insert ? m_insert : statement == Statement::Update ? m_update : m_delete;
    }

    QSqlQuery m_insert;
    QSqlQuery m_update;
    QSqlQuery m_delete;
};

// A statement with named parameters on the connection.
void execBound(const QSqlDatabase &db, const db::BoundStatement &statement)
{
    // A fresh query on every call, so these named statements are prepared each time, unlike the
    // per-row statements that QtStatementBackend reuses.
    QSqlQuery q(db);
    if (!q.prepare(statement.sql))
        throw db::DbError(q.lastError().text());
    // Each param is a name/value pair, bound by name rather than by position.
    for (const auto &p : statement.params)
        q.bindValue(p.first, p.second);
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

// Guards backendFactory, which is read by makeTableStatementBackend and replaced by
// setTableStatementBackendFactory.
QMutex backendMutex;
// Empty until a factory is set; while it is empty, the native backend is tried first.
TableStatementBackendFactory backendFactory;

// What comparing the answer with the local table found, per answer row and
// for the local rows the answer no longer has.
struct Comparison
{
    // Indexed by answer row r and sized to rowCount() by compare(); every entry starts false.
    std::vector<bool> presentLocally; // the row's key is in the local table
    std::vector<bool> unchanged;      // ... with every value equal
    // Already in delete-parameter order, the key columns' values as the local table holds them.
    QList<QVariantList> vanished;     // key values of local rows the answer left out
};

// One write of a prepared table, in the steps the definition gives.
class TableWrite
{
public:
    // The statements are built from the answer's column names in the answer's order, and the
    // follow-ups are made fresh for each write. Member order matters here: m_statements and
    // m_followUps are initialised from m_definition, which is declared before them.
    TableWrite(QSqlDatabase db, PreparedTable::Data &t, const ApplyHooks &hooks, TableApplyResult &result)
        : m_db(std::move(db)), m_t(t), m_hooks(hooks), m_result(result), m_definition(*t.definition),
          m_statements(m_definition.statementsFor(columnNames(t))), m_followUps(m_definition.makeFollowUps())
    {
    }

    void run();

private:
    static QList<db::ColumnName> columnNames(const PreparedTable::Data &t)
    {
        QList<db::ColumnName> names;
        for (const LocalColumn &c : t.columns)
            names << c.column;
        return names;
    }
    void runPreparations();
    void runBound(const db::BoundStatement &statement);
    Comparison compare();
    void compareReadAhead(Comparison &found);
    void compareThroughDriver(Comparison &found);
    bool keepsSingleRowRule(Comparison &found);
    void writeChanged(const Comparison &found);
    void deleteVanished(const Comparison &found);
    void runStatement(Statement statement, const QVariantList &values);
    QVariant bound(const QVariantList &row, int c) const
    {
        // Rows already in bindable form pass through unchanged; otherwise the cell is converted by
        // its column's kind.
        return m_t.rowsBindable ? cell(row, c) : bindableFrom(m_t.columns.at(c).kind, cell(row, c));
    }
    void progress(int done, int total, int step) const
    {
        // Reports the first call, every step-th row and the last one. For example, total 250 gives
        // step 2, so done 0, 1, 3, 5, … 249 and 250 are reported.
        if (m_hooks.progress && (done == 0 || (done - 1) % step == 0 || done == total))
            m_hooks.progress(done, total);
    }
    // Rows dealt with, of the answer's rows and the local rows to delete,
    // reported at the same pace as the progress.
    void rowsDone(qint64 done, qint64 work, int i, int count, int step) const
    {
        if (m_hooks.rows && (i == 0 || (i - 1) % step == 0 || i == count))
            m_hooks.rows(done, work);
    }
    void tellCommitted();

    QSqlDatabase m_db;
    PreparedTable::Data &m_t;
    const ApplyHooks &m_hooks;
    TableApplyResult &m_result;
    const db::TableDefinition &m_definition;
    const db::TableStatements m_statements;
    std::vector<std::unique_ptr<db::TableFollowUp>> m_followUps;
    std::unique_ptr<TableStatementBackend> m_backend;
    // Indexed by int(Statement): Insert 0, Update 1, Delete 2. This lets runStatement prepare each
    // kind only at its first row.
    bool m_prepared[3] = {false, false, false};
};

void TableWrite::run()
{
    // The locks live until run() returns, so they also cover tellCommitted.
    std::vector<std::unique_lock<QMutex>> locks;
    for (const auto &followUp : m_followUps)
        locks.push_back(followUp->lock());
    try {
        // True when no follow-up uses the connection, including when the table has no follow-ups.
        const bool connectionFree = std::none_of(m_followUps.begin(), m_followUps.end(),
                                                 [](const auto &followUp) { return followUp->usesConnection(); });
        m_backend = makeTableStatementBackend(m_db);
        // A backend with its own transaction is kept only when the follow-ups use nothing on the
        // connection; otherwise the Qt driver's backend writes within the connection transaction.
        if (m_backend->ownsTransaction() && !connectionFree)
            m_backend = makeQtStatementBackend(m_db);
        std::optional<db::Transaction> transaction;
        if (!m_backend->ownsTransaction())
            transaction.emplace(m_db);
        runPreparations();
        Comparison found = compare();
        // A refused answer returns before any row is written: nothing is committed, applied stays
        // false and tellCommitted is not reached.
        if (!keepsSingleRowRule(found))
            return;
        // What the comparison needed is freed before the rows are written.
        m_t.serverByKey.clear();
        m_t.local.reset();
        // From here on, the comparison's inputs are gone, so compare() cannot run again for this
        // write.
        m_t.server.release();
        writeChanged(found);
        deleteVanished(found);
        // Finishing statements run after the rows and before the commit, so they belong to the
        // same all-or-nothing write.
        for (const auto &followUp : m_followUps)
            for (const db::BoundStatement &statement : followUp->finishing())
                runBound(statement);
        // On the connection path, after() runs inside the transaction, and the backend's queries
        // are destroyed before the commit.
        if (transaction) {
            for (const auto &followUp : m_followUps)
                m_result.statements += followUp->after(m_db);
            m_backend.reset();
            transaction->commit();
        } else {
            // On the backend's own path, before() and after() never run; only preparations and
            // finishing statements go through exec().
            m_backend->commit();
            m_backend.reset();
        }
        // Set only once the commit has returned without throwing.
        m_result.applied = true;
        // The table's generation is bumped, and so is that of every other table a follow-up
        // reports it wrote.
        db::TableGenerations::changed(m_definition.table());
        for (const auto &followUp : m_followUps)
            for (const db::TableName &table : followUp->alsoWritten())
                db::TableGenerations::changed(table);
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Table" << m_definition.table().text() << "not written:" << e.message();
        m_result.error = e.message();
        return;
    }
    tellCommitted();
}

void TableWrite::runPreparations()
{
    // Preparations go through runBound, so they join the backend's transaction when it owns one.
    for (const auto &followUp : m_followUps)
        for (const db::BoundStatement &statement : followUp->preparations())
            runBound(statement);
    // before() takes the connection, so it runs only when the writer opened the transaction there.
    if (!m_backend->ownsTransaction())
        for (const auto &followUp : m_followUps)
            m_result.statements += followUp->before(m_db);
}

// A statement of the write's own: in the backend's transaction when it has
// one, else on the connection.
void TableWrite::runBound(const db::BoundStatement &statement)
{
    if (m_backend->ownsTransaction())
        m_backend->exec(statement);
    else
        execBound(m_db, statement);
    // Every statement run is counted in the result, whichever path ran it.
    ++m_result.statements;
}

// One pass over the local table: a local row whose key the answer has marks
// that answer row as present, and as unchanged when all its values are
// equal; any other local row has vanished. An empty table was not read.
Comparison TableWrite::compare()
{
    const qsizetype rowCount = m_t.rowCount();
    // With all entries false, an unfilled table makes every answer row an insert and leaves
    // nothing vanished.
    Comparison found{std::vector<bool>(size_t(rowCount), false), std::vector<bool>(size_t(rowCount), false), {}};
    if (!m_t.filled)
        return found;
    // Local rows read ahead serve when the answer has the columns they were
    // read with, in the same order; otherwise the table is read here.
    if (m_t.local && m_t.local->columns == m_statements.columns)
        compareReadAhead(found);
    else
        compareThroughDriver(found);
    return found;
}

void TableWrite::compareReadAhead(Comparison &found)
{
    // Compares the encoded bytes of the rows read ahead: each local key is looked up in
    // serverByKey to find its answer row, and the whole encoded row is compared with the answer's.
    const LocalRows &local = *m_t.local;
    QList<FieldKind> keyKinds;
    for (int c : m_t.keys)
        keyKinds << m_t.columns.at(c).kind;
    for (qsizetype i = 0; i < local.rows.count(); ++i) {
        const auto it = m_t.serverByKey.constFind(local.rows.key(i));
        if (it == m_t.serverByKey.constEnd()) {
            // A local key missing from the answer is decoded back into values of its key columns,
            // ready to bind in a delete.
            found.vanished << decodeCells(local.rows.key(i), keyKinds);
            continue;
        }
        const int r = it.value();
        found.presentLocally[size_t(r)] = true;
        if (local.rows.row(i) == m_t.server.row(r))
            found.unchanged[size_t(r)] = true;
    }
}

void TableWrite::compareThroughDriver(Comparison &found)
{
    // Forward-only reading is enough for one pass over the table.
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(m_statements.select))
        throw db::DbError(q.lastError().text());
    const db::Columns named(q);
    // Maps each answer column c to its position in the result set by name, so the select's column
    // order does not matter.
    QList<int> at; // each answer column's position in the result
    for (const LocalColumn &c : m_t.columns)
        at << named[c.column.text()];
    QByteArray buffer;
    while (q.next()) {
        // The buffer is reused for every row: first the key cells, used as the lookup key, then
        // the non-key cells.
        buffer.resize(0);
        for (int c : m_t.keys)
            appendCell(buffer, m_t.columns.at(c).kind, q.value(at.at(c)));
        // The lookup uses only the key prefix of the buffer.
        const auto it = m_t.serverByKey.constFind(QByteArrayView(buffer));
        if (it == m_t.serverByKey.constEnd()) {
            QVariantList keyValues;
            for (int c : m_t.keys)
                keyValues << bindableFrom(m_t.columns.at(c).kind, q.value(at.at(c)));
            found.vanished << keyValues;
            continue;
        }
        const int r = it.value();
        found.presentLocally[size_t(r)] = true;
        // Non-key cells are appended after the key cells, so a row matches only if m_t.server
        // encodes rows as keys first, then non-keys.
        for (int c : m_t.nonKeys)
            appendCell(buffer, m_t.columns.at(c).kind, q.value(at.at(c)));
        if (QByteArrayView(buffer) == m_t.server.row(r))
            found.unchanged[size_t(r)] = true;
    }
}

// A one-row table is only ever updated: without the local row of its key
// the answer is refused, and other local rows (a second row some earlier
// program left) are neither deleted nor written.
bool TableWrite::keepsSingleRowRule(Comparison &found)
{
    const std::optional<db::SingleRowRule> &rule = m_definition.singleRow();
    if (!rule)
        return true;
    // The answer must hold exactly one row, and its key must already be local. For example, an
    // answer of two rows, or one row whose key is not in the table, is refused.
    if (m_t.rowCount() != 1 || !found.presentLocally[0]) {
        m_result.refused = true;
        m_result.error = rule->missingLocalRefusal;
        qCWarning(lcSync).noquote() << m_result.error;
        return false;
    }
    if (!found.vanished.isEmpty())
        qCInfo(lcSync).noquote() << m_definition.table().text() + QLatin1Char(':') << found.vanished.size()
                                 << "local row(s) besides the one row left as they are";
    // Clearing the vanished keys leaves deleteVanished with nothing to do for a one-row table.
    found.vanished.clear();
    return true;
}

void TableWrite::runStatement(Statement statement, const QVariantList &values)
{
    // A reference into m_prepared, so the flag stays set for the rest of the write.
    bool &prepared = m_prepared[int(statement)];
    if (!prepared) {
        m_backend->prepare(statement, m_statements);
        prepared = true;
    }
    m_backend->execute(statement, values);
    ++m_result.statements;
}

// Rows not present identically in the local table. An existing key is
// updated: present in the local table, or written by an earlier row of the
// same key (rows after the first of a key are always written).
void TableWrite::writeChanged(const Comparison &found)
{
    // Changed holds the answer rows that are not byte-equal to a local row; unchanged rows are
    // counted as settled.
    QList<int> changed;
    for (qsizetype r = 0; r < m_t.rowCount(); ++r)
        if (!found.unchanged[size_t(r)])
            changed << int(r);
    const int total = int(changed.size());
    // Worked example: 1000 answer rows, 40 changed and 5 vanished give total 40, step 1, settled
    // 960 and work 1005.
    const int step = qMax(1, total / 100);
    progress(0, total, step);
    const qint64 settled = m_t.rowCount() - total;
    const qint64 work = m_t.rowCount() + found.vanished.size();
    rowsDone(settled, work, 0, total, step);
    const QList<int> updateOrder = m_statements.updateOrder();
    QVariantList values;
    for (int i = 0; i < total; ++i) {
        const int r = changed.at(i);
        const QVariantList row = m_t.row(r);
        // keyOwner gives the first answer row of r's key. A later row of the same key is an
        // update, because the earlier row was already inserted or updated.
        const int owner = m_t.keyOwner[size_t(r)];
        const bool exists = found.presentLocally[size_t(owner)] || owner != r;
        values.clear();
        if (exists) {
            // An update binds the columns in updateOrder(); an insert binds every column in answer
            // order.
            for (int c : updateOrder)
                values << bound(row, c);
        } else {
            for (int c = 0; c < m_t.columns.size(); ++c)
                values << bound(row, c);
        }
        runStatement(exists ? Statement::Update : Statement::Insert, values);
        ++m_result.changed;
        ++(exists ? m_result.updated : m_result.inserted);
        progress(i + 1, total, step);
        rowsDone(settled + i + 1, work, i + 1, total, step);
    }
}

// Local keys the answer no longer has, deleted by the values the local
// table holds.
void TableWrite::deleteVanished(const Comparison &found)
{
    // Deletes start from zero progress, while the row count continues from rowCount(), the same
    // total work that writeChanged reported.
    const int count = int(found.vanished.size());
    if (count == 0)
        return;
    const int step = qMax(1, count / 100);
    progress(0, count, step);
    for (int i = 0; i < count; ++i) {
        runStatement(Statement::Delete, found.vanished.at(i));
        ++m_result.vanished;
        progress(i + 1, count, step);
        // With the example above, deletes report rows 1001 to 1005 of 1005.
        rowsDone(m_t.rowCount() + i + 1, m_t.rowCount() + count, i + 1, count, step);
    }
}

void TableWrite::tellCommitted()
{
    // The notices start from the caller's hooks; only productsLeft is wrapped.
    db::TableWriteNotices notices = m_hooks;
    // The wrapper records each product id in the result, then passes the list on to the caller's
    // hook if it has one.
    notices.productsLeft = [this](const QList<QPair<QString, QString>> &idsAndNames) {
        for (const auto &p : idsAndNames)
            m_result.productsLeft << p.first;
        if (m_hooks.productsLeft)
            m_hooks.productsLeft(idsAndNames);
    };
    for (const auto &followUp : m_followUps)
        followUp->committed(m_db, notices);
}

} // namespace

void setTableStatementBackendFactory(TableStatementBackendFactory factory)
{
    // Takes effect for backends made after it returns; writes already running keep their backend.
    QMutexLocker lock(&backendMutex);
    backendFactory = std::move(factory);
}

std::unique_ptr<TableStatementBackend> makeTableStatementBackend(const QSqlDatabase &db)
{
    // The factory is copied under the lock and called outside it, so a factory may itself take the
    // mutex.
    TableStatementBackendFactory factory;
    {
        QMutexLocker lock(&backendMutex);
        factory = backendFactory;
    }
    if (factory)
        return factory(db);
    try {
        // A failed native attachment is logged, and the Qt driver's backend is used in its place.
        return makeNativeStatementBackend(db);
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Writing through the driver, the native attachment failed:" << e.message();
        return makeQtStatementBackend(db);
    }
}

std::unique_ptr<TableStatementBackend> makeQtStatementBackend(const QSqlDatabase &db)
{
    return std::make_unique<QtStatementBackend>(db);
}

QList<BoundStatement> tablePreparations(const QString &table)
{
    // Registration runs before the lookup, so the definitions' follow-ups are known.
    registerTableFollowUps();
    QList<BoundStatement> out;
    // An unknown table yields an empty list.
    if (const db::TableDefinition *definition = db::TableDefinition::find(table))
        for (const auto &followUp : definition->makeFollowUps())
            out += followUp->preparations();
    return out;
}

// Runs each follow-up's finishing statements, then its after(), directly on the connection with no
// transaction opened here, and returns how many statements ran.
int runTableFollowUps(const QSqlDatabase &db, const QString &table)
{
    registerTableFollowUps();
    int statements = 0;
    if (const db::TableDefinition *definition = db::TableDefinition::find(table))
        for (const auto &followUp : definition->makeFollowUps()) {
            for (const db::BoundStatement &statement : followUp->finishing()) {
                execBound(db, statement);
                ++statements;
            }
            statements += followUp->after(db);
        }
    return statements;
}

TableApplyResult applyDataset(QSqlDatabase db, const Dataset &data, const ApplyHooks &hooks, const QString &task)
{
    // Whether the local table holds rows, for a table the request allows.
    bool filled = true;
    // Only a table the request recognises is probed; otherwise filled stays true. The probe
    // returns a valid value only when at least one row exists.
    if (const auto request = tableRequest(data.table.trimmed()))
        filled = db::scalar(db, QStringLiteral("SELECT FIRST 1 1 FROM ") + request->table.text()).isValid();
    PreparedTable prepared = prepareTable(data, task, filled);
    return applyPrepared(db, prepared, hooks);
}

TableApplyResult applyPrepared(QSqlDatabase db, PreparedTable &prepared, const ApplyHooks &hooks)
{
    registerTableFollowUps();
    PreparedTable::Data &t = *prepared.d;
    // The result starts from the preparation's own check, so a refusal found while preparing keeps
    // its message.
    TableApplyResult result = t.check;
    if (t.check.refused) {
        qCWarning(lcSync).noquote() << result.error;
        return result;
    }
    TableWrite(db, t, hooks, result).run();
    return result;
}

QString productsLeftNotice(const QList<QPair<QString, QString>> &idsAndNames)
{
    QStringList lines;
    // Each line is the id, or "id - name" when the trimmed name is not blank. The lines are joined
    // with '\r', as the program's messages are elsewhere.
    for (const auto &p : idsAndNames)
        lines << (p.second.trimmed().isEmpty() ? p.first : p.first + QStringLiteral(" - ") + p.second.trimmed());
    return QStringLiteral("Produtos do pedido em digitação que saíram da lista do distribuidor:\r%1\r"
                          "Eles foram retirados do pedido, com as quantidades guardadas, e voltam sozinhos ao pedido "
                          "quando o distribuidor voltar a enviá-los.")
        .arg(lines.join(QLatin1Char('\r')));
}

} // namespace quorvel::sync
