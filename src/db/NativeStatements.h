#pragma once

#include "db/NativeRows.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvel::db {

class NativeStatement;

// Writes through the engine's own statement interface, on an attachment of
// its own to the database file of a Qt connection (same file, user and
// password, UTF-8). Where many rows are written with the same statement the
// generic driver's per-value work (a QVariant per cell, placeholders looked
// up by name, a cursor closed after every insert) costs more than the
// engine's own; here each statement is prepared once, its parameters are
// bound straight into the input message the engine reads, and executing it
// is one call.
//
// In an embedded engine this is a second attachment of the same process,
// so it shares the engine's lock folder and cache with the Qt connection:
// what a committed native transaction wrote is seen by the next statement
// of the Qt connection, and both wait for each other's row locks.
//
// Errors throw DbError (the engine's message, or a text of our own for a
// value the statement cannot take).
class NativeAttachment
{
public:
    // Attaches at once; ok() tells whether it worked.
    explicit NativeAttachment(const QSqlDatabase &like);
    NativeAttachment(const QString &path, const QString &user, const QString &password);
    ~NativeAttachment();
    NativeAttachment(const NativeAttachment &) = delete;
    NativeAttachment &operator=(const NativeAttachment &) = delete;

    bool ok() const;
    QString error() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
    friend class NativeTransaction;
};

// A read-write transaction (snapshot, waits for locks: what the Qt driver
// starts) on a native attachment. It rolls back when destroyed uncommitted,
// also when an exception leaves the scope, so nothing of a failed write
// stays. Statements prepared in it run in it; once it is over they refuse to
// run. Neither may outlive the attachment.
class NativeTransaction
{
public:
    // Starts the transaction; throws DbError when the attachment failed or
    // the engine refuses.
    explicit NativeTransaction(NativeAttachment &attachment);
    ~NativeTransaction();
    NativeTransaction(const NativeTransaction &) = delete;
    NativeTransaction &operator=(const NativeTransaction &) = delete;

    // Runs a statement without parameters (or results). Throws DbError.
    void exec(const QString &sql);
    // Prepares `sql` with `?` placeholders. Throws DbError.
    NativeStatement prepare(const QString &sql);
    // Throws DbError; the transaction is over either way.
    void commit();
    // Never throws; a no-op once over.
    void rollback() noexcept;
    bool active() const;

    struct Private;

private:
    std::shared_ptr<Private> d; // shared with its statements
    friend class NativeStatement;
};

// A statement prepared in a NativeTransaction with a typed input message
// built from the statement's own parameter description. Every parameter
// starts as NULL and keeps the last value bound to it across executions.
//
// A value is converted to the parameter's type where nothing is lost that
// the column would keep: a whole number or a scaled decimal into any exact
// number column (rescaled, rounded half away from zero as the engine
// rounds), a double into an exact number (rounded to its scale) or a
// floating one, a date into a timestamp at midnight. Anything else (a text
// longer than the column, a number out of the column's range, a text for a
// number) throws DbError when bound: the value is never cut.
class NativeStatement
{
public:
    NativeStatement();
    NativeStatement(NativeStatement &&) noexcept;
    NativeStatement &operator=(NativeStatement &&) noexcept;
    ~NativeStatement();

    int parameterCount() const;

    void bindNull(int index);
    // `value` × 10^scale: bindInteger(i, 1250, -2) is 12.50.
    void bindInteger(int index, std::int64_t value, int scale = 0);
    void bindDouble(int index, double value);
    void bindText(int index, QStringView text);
    void bindUtf8(int index, QByteArrayView utf8);
    void bindDate(int index, QDate date); // an invalid date is NULL
    // A timestamp's own date and time, without any zone conversion.
    void bindTimestamp(int index, const QDateTime &moment);
    // The same from a Julian day and the milliseconds since midnight.
    void bindJulianDay(int index, std::int64_t day);
    void bindJulianTimestamp(int index, std::int64_t day, std::int64_t msecs);
    // The usual value types of the program (QString, whole numbers, double,
    // Money, QDate, QDateTime, bool as "S"/"N" is the caller's business);
    // an invalid or null QVariant is NULL. For the few places that hold a
    // QVariant anyway; loops bind the typed values above.
    void bind(int index, const QVariant &value);

    // Runs the statement with the values bound. Throws DbError.
    void execute();
    // Runs a SELECT with the values bound and calls `row` with the cells of
    // each row (valid only during the call) in column order; the
    // transaction's own writes are seen. Throws DbError.
    void forEachRow(const std::function<void(const NativeCell *cells, int count)> &row);
    // Rows the last execution inserted, updated or deleted (asks the
    // engine; throws DbError).
    std::uint64_t affectedRows() const;

    struct Private;

private:
    explicit NativeStatement(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
    friend class NativeTransaction;
};

} // namespace quorvel::db
