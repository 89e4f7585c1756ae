#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel::db {

// One cell of a row read through the engine's own statement interface, as
// the engine hands it over: no conversion, no copy.
struct NativeCell
{
    enum class Type : std::uint8_t {
        Null,
        Integer,   // whole number or scaled decimal: `integer` / 10^-scale
        Double,    // DOUBLE PRECISION, FLOAT
        Text,      // VARCHAR in the attachment's character set (UTF-8)
        Date,      // `integer` is the Julian day
        Time,      // `integer` is milliseconds since midnight
        Timestamp, // `integer` Julian day, `extra` milliseconds since midnight
        Boolean,   // `integer` 0 or 1
        Other,     // a type this reader does not unpack (BLOB, CHAR, ...)
    };
    Type type = Type::Null;
    int scale = 0; // 0 or negative: decimal places of an Integer
    std::int64_t integer = 0;
    std::int64_t extra = 0;
    double real = 0;
    QByteArrayView text;
};

// Reads the rows of SELECT statements on an attachment of its own to the
// database file of a Qt connection (same file, user and password, UTF-8),
// each statement in a read-only read-committed transaction, or all of them
// in one read-only snapshot between beginSnapshot() and endSnapshot(). Used
// where whole tables are read, so the generic driver's per-value
// conversions would cost more than the read itself. Being another
// attachment, it never sees what the Qt connection has not committed.
class NativeRows
{
public:
    // Attaches at once; ok() tells whether it worked.
    explicit NativeRows(const QSqlDatabase &like);
    NativeRows(const QString &path, const QString &user, const QString &password);
    ~NativeRows();
    NativeRows(const NativeRows &) = delete;
    NativeRows &operator=(const NativeRows &) = delete;

    bool ok() const;
    QString error() const;

    // Runs `select` and calls `row` with the cells of each row (valid only
    // during the call) in column order. Returns false with error() set when
    // the statement fails; nothing is written in any case.
    bool forEachRow(const QString &select, const std::function<void(const NativeCell *cells, int count)> &row);
    // The same with the values of the statement's "?" placeholders in
    // order (text, whole number, decimal, date, date and time; a null
    // QVariant is NULL), and `columns` called once with the result's
    // column names (aliases where given, upper case) before the rows.
    bool forEachRow(const QString &select, const QVariantList &params,
                    const std::function<void(const QStringList &names)> &columns,
                    const std::function<void(const NativeCell *cells, int count)> &row);

    // The statements until endSnapshot() share one read-only snapshot
    // transaction: they see the database as it was at beginSnapshot().
    bool beginSnapshot();
    void endSnapshot();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel::db
