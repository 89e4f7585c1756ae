#pragma once

#include "sync/TableSync.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

namespace quorvel::sync::detail {

// The statements of one table's write, all in one transaction that rolls
// back unless committed. Two ways to run them: through the engine's own
// statement interface on an attachment of its own to the connection's file
// (`native`), or through the connection's Qt driver (`driver`), for a write
// whose steps also run code that takes the connection (the working order's
// parking for PRODUTOS). Errors throw db::DbError.
class WriteStatements
{
public:
    // Attaches and starts the transaction; throws db::DbError.
    static std::unique_ptr<WriteStatements> native(const QSqlDatabase &db);
    static std::unique_ptr<WriteStatements> driver(const QSqlDatabase &db);
    virtual ~WriteStatements() = default;

    virtual bool isNative() const = 0;
    // A statement without parameters.
    virtual void exec(const QString &sql) = 0;
    // A statement with named parameters (`:name`).
    virtual void exec(const BoundStatement &statement) = 0;
    // Prepares a statement with `?` placeholders; the id for bind/execute.
    virtual int prepare(const QString &sql) = 0;
    // The value as the writer binds it: a text, a whole number, a double
    // for an amount, a date, a timestamp, or NULL.
    virtual void bind(int statement, int parameter, const QVariant &value) = 0;
    virtual void execute(int statement) = 0;
    virtual void commit() = 0;
};

} // namespace quorvel::sync::detail
