#pragma once

#include "base/Money.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QSqlQuery;

namespace quorvel::db {
struct NativeCell;
}

namespace quorvel::order {

// The values of a statement's named placeholders (":tabela").
using LoadParams = QList<std::pair<QString, QVariant>>;

// The positions of a statement's result columns by name (aliases where
// given), without regard to case. A name the statement does not yield is a
// fault in the statement, reported as a db::DbError.
class LoadColumns
{
public:
    explicit LoadColumns(QStringList names) : m_names(std::move(names)) {}
    int operator[](QAnyStringView name) const;

private:
    QStringList m_names;
};

// One row of a bulk read, cells read by position; the conversions are those
// of the values the Qt driver gives (StoredValues.h): NULL is "no value",
// whole numbers round halves away from zero.
class LoadRow
{
public:
    explicit LoadRow(const QSqlQuery &query) : m_query(&query) {}
    explicit LoadRow(const db::NativeCell *cells) : m_cells(cells) {}

    bool isNull(int column) const;
    QString text(int column) const;
    std::optional<Money> optMoney(int column) const;
    Money money(int column) const { return optMoney(column).value_or(Money()); }
    std::optional<qint64> optInt(int column) const;
    qint64 intOr0(int column) const { return optInt(column).value_or(0); }
    QDateTime dateTime(int column) const;

private:
    const QSqlQuery *m_query = nullptr;
    const db::NativeCell *m_cells = nullptr;
};

// The bulk reads of one load of the pricing engine, all in one snapshot of
// the database. They go through the engine's own statement interface on an
// attachment of their own, which is several times cheaper per value than
// the Qt driver; but another attachment does not see what the connection
// has not committed, so while the connection has a transaction open the
// reads go through the connection itself (a caller that writes the working
// order and loads in one transaction sees its writes). The Qt driver is
// also the way when the attachment fails.
class LoadReader
{
public:
    enum class Path { Automatic, Connection };

    explicit LoadReader(const QSqlDatabase &db, Path path = Path::Automatic);
    ~LoadReader();
    LoadReader(const LoadReader &) = delete;
    LoadReader &operator=(const LoadReader &) = delete;

    // Whether the reads go through the engine's own interface.
    bool native() const;

    // Runs `select` with its placeholders' values: `columns` once with the
    // result's positions by name, then `row` for each row (valid during the
    // call). Throws db::DbError.
    void select(const QString &select, const LoadParams &params, const std::function<void(const LoadColumns &)> &columns,
                const std::function<void(const LoadRow &)> &row);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel::order
