#pragma once

#include "db/SchemaNames.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel::db {

// A statement with its named parameters.
struct BoundStatement
{
    QString sql;
    QList<QPair<QString, QVariant>> params;
};

// The statements that write some columns of a table, with the order of
// their parameters. Every statement also stamps DATA_ATUALIZACAO; an insert
// may set further columns to fixed values of the table's definition.
struct TableStatements
{
    TableName table;
    QList<ColumnName> columns; // the columns bound, in order
    QList<int> keys;           // positions in `columns`
    QList<int> nonKeys;        // positions in `columns`
    QString select;            // SELECT <columns> FROM <table>
    QString insert;            // parameters: `columns`
    QString update;            // parameters: `nonKeys`, then `keys`
    QString remove;            // parameters: `keys`
    // The positions in `columns` that an update binds, in parameter order.
    QList<int> updateOrder() const { return nonKeys + keys; }
    // Position of a column in `columns`, -1 when it is not there.
    int position(const ColumnName &column) const { return int(columns.indexOf(column)); }
};

// Whom a table's write tells, once committed, of what followed it. The
// program's windows listen; every listener is optional.
struct TableWriteNotices
{
    std::function<void()> bonusCampaigns; // new current bonus campaigns arrived
    std::function<void()> backInStock;    // shortages to announce
    // Products in the order that left the distributor's list, as id and name.
    std::function<void(const QList<QPair<QString, QString>> &idsAndNames)> productsLeft;
};

// What runs around one write of a table. A new one is made for every write,
// so that it can carry what it found before the rows to what it does after
// them. The writer calls, in order: lock(), then inside the table's
// transaction preparations(), before(), the rows, after(), and once the
// transaction committed, committed(). A DbError thrown inside the
// transaction undoes the whole write.
class TableFollowUp
{
public:
    virtual ~TableFollowUp() = default;
    // Held for the whole write; nothing by default.
    virtual std::unique_lock<QMutex> lock() { return {}; }
    // Statements that begin the write.
    virtual QList<BoundStatement> preparations() const { return {}; }
    // After the preparations, before the rows; the statements run.
    virtual int before(const QSqlDatabase &) { return 0; }
    // After the rows; the statements run.
    virtual int after(const QSqlDatabase &) { return 0; }
    // Statements that end the write, after the rows and before after():
    // they run wherever the rows run.
    virtual QList<BoundStatement> finishing() const { return {}; }
    // Whether before() or after() run statements on the connection. A
    // write whose follow-ups all say no may run in a transaction of its
    // own on another attachment (the preparations and finishing statements
    // go there with the rows); one that says yes stays on the connection.
    virtual bool usesConnection() const { return true; }
    // Tables the follow-up writes besides the table itself.
    virtual QList<TableName> alsoWritten() const { return {}; }
    // After the commit: what the program is told.
    virtual void committed(const QSqlDatabase &, const TableWriteNotices &) {}
};
using TableFollowUpFactory = std::function<std::unique_ptr<TableFollowUp>()>;

// A table that holds exactly one row, of a fixed key: its answer is that
// row, which updates the local row of the key and is never inserted or
// deleted. The texts say why an answer is refused.
struct SingleRowRule
{
    QString key; // the key column's text value
    std::function<QString(qsizetype rows)> rowCountRefusal;
    QString keyRefusal;          // the answer's row has another key
    QString missingLocalRefusal; // the local table lacks the row
};

// A table the synchronisation writes, as the schema lists it: its key, the
// columns the server sends (the others are the program's and the user's),
// the statements that write them, built once, and what follows a write.
// The positions of the columns are found by name.
class TableDefinition
{
public:
    // The definition of a synchronised table; nothing for any other.
    static const TableDefinition *find(const TableName &table);
    static const TableDefinition *find(QAnyStringView table);
    // The definition of a table the program names itself; a table without
    // one is a programming error and ends the program with a message.
    static const TableDefinition &of(const TableName &table);
    // Every definition, in the order of the list.
    static QList<const TableDefinition *> all();

    // Adds a follow-up to every write of `table`, after those added before.
    // Areas above this one (the working order, the windows) register theirs
    // at start-up, so that this area needs nothing of them.
    static void addFollowUp(const TableName &table, TableFollowUpFactory make);

    const TableName &table() const { return m_statements.table; }
    const QList<ColumnName> &columns() const { return m_statements.columns; }
    QList<ColumnName> keys() const { return m_keys; }
    bool isKey(const ColumnName &column) const { return m_keys.contains(column); }
    // Position in columns(), -1 for a column outside them.
    int position(const ColumnName &column) const { return m_statements.position(column); }
    // The key column names as the request's "Index" gives them ("A;B").
    QString indexText() const;

    // The statements for every column, built once.
    const TableStatements &statements() const { return m_statements; }
    // The statements for some of the columns (in the order given), for an
    // answer that leaves others out; the full ones when `columns` are all
    // of them in their order.
    TableStatements statementsFor(const QList<ColumnName> &columns) const;

    const std::optional<SingleRowRule> &singleRow() const { return m_singleRow; }
    // A new set of the table's follow-ups, for one write.
    std::vector<std::unique_ptr<TableFollowUp>> makeFollowUps() const;

    // Built by the list of definitions.
    struct Entry
    {
        const char *table;
        const char *keys;    // separated by ";"
        const char *columns; // separated by ","
        // Columns an insert sets to a fixed SQL value: "NOVO='S'".
        const char *insertValues = "";
        std::optional<SingleRowRule> singleRow = std::nullopt;
    };
    explicit TableDefinition(const Entry &entry);

private:
    TableStatements build(const QList<ColumnName> &columns) const;

    QList<ColumnName> m_keys;
    QList<QPair<ColumnName, QString>> m_insertValues;
    TableStatements m_statements;
    std::optional<SingleRowRule> m_singleRow;
};

} // namespace quorvel::db
