#pragma once

#include "db/TableDefinition.h"

#include <QSqlDatabase>
#include <QVariantList>

#include <functional>
#include <memory>

// Writing a synchronised table
// ============================
//
// applyPrepared() (TableSync.h) compares a prepared answer with the local
// table and writes the differences through the table's definition
// (db/TableDefinition.h): its key, its statements, its one-row rule and its
// follow-ups. The writer names no table; what differs between tables lives in
// the definitions.
//
// The rows' statements go through one small interface, TableStatementBackend:
//
//   prepare(kind, statements)  once per write, before the first row of that
//                              kind (Insert, Update or Delete of
//                              db::TableStatements, built for the answer's
//                              columns in the answer's order);
//   execute(kind, values)      one row: `values` in the statement's parameter
//                              order (an insert binds `columns`, an update
//                              `updateOrder()`, a delete `keys`), each the
//                              value to bind for its column's kind (a
//                              qlonglong, a double for a decimal, a QString,
//                              a QDate, a QDateTime...; NULL a null QVariant).
//                              A refused statement throws db::DbError.
//
// Everything of one table runs in one transaction, so the table's write is
// all or nothing. Either the backend writes inside the transaction the writer
// opens on the connection (db::Transaction), where the definition's
// preparations and follow-ups run too; or the backend has a transaction of
// its own (ownsTransaction(): the engine's statements on an attachment of
// their own) and the writer runs the preparations and finishing statements
// through it, for a table whose follow-ups run nothing on the connection
// (db::TableFollowUp::usesConnection()). The writer takes its backend from
// makeTableStatementBackend(): the native one (the Qt driver's when its
// attachment fails, or for a table whose follow-ups use the connection),
// unless setTableStatementBackendFactory() put another in its place.
namespace quorvel::sync {

class TableStatementBackend
{
public:
    enum class Statement { Insert, Update, Delete };

    virtual ~TableStatementBackend() = default;
    virtual void prepare(Statement statement, const db::TableStatements &statements) = 0;
    virtual void execute(Statement statement, const QVariantList &values) = 0;

    // A backend on an attachment of its own (the engine's statements) has
    // a transaction of its own, opened when it is made: the writer then
    // runs the table's preparations and finishing statements through exec()
    // and ends the write with commit(); destroyed uncommitted, it rolls
    // back. The writer takes such a backend only for a table whose
    // follow-ups run nothing on the connection.
    virtual bool ownsTransaction() const { return false; }
    virtual void exec(const db::BoundStatement &) {}
    virtual void commit() {}
};

using TableStatementBackendFactory = std::function<std::unique_ptr<TableStatementBackend>(const QSqlDatabase &db)>;
// The backend of the writes that follow; an empty factory restores the Qt
// driver's.
void setTableStatementBackendFactory(TableStatementBackendFactory factory);
std::unique_ptr<TableStatementBackend> makeTableStatementBackend(const QSqlDatabase &db);
// Prepared QSqlQuery statements with positional parameters.
std::unique_ptr<TableStatementBackend> makeQtStatementBackend(const QSqlDatabase &db);
// The engine's own statements on an attachment of their own to the
// connection's file, in a transaction of their own (ownsTransaction()).
// Throws db::DbError when the attachment fails.
std::unique_ptr<TableStatementBackend> makeNativeStatementBackend(const QSqlDatabase &db);

// While it lives, the native backends the calling thread makes for `db`'s
// file share one attachment, made at the first of them, instead of
// attaching for every table (about 15 ms each). Held for one
// synchronisation: the attachment ends with it.
class NativeWriteSession
{
public:
    explicit NativeWriteSession(const QSqlDatabase &db);
    ~NativeWriteSession();
    NativeWriteSession(const NativeWriteSession &) = delete;
    NativeWriteSession &operator=(const NativeWriteSession &) = delete;

    struct Shared;

private:
    std::unique_ptr<Shared> d;
    Shared *m_outer = nullptr; // the session this one is nested in
};

// Registers the follow-ups of this area and of the areas below it that the
// storage layer cannot know (the working order's park and merge-back around
// a product write). Runs once; the writer calls it before its first write.
void registerTableFollowUps();

} // namespace quorvel::sync
