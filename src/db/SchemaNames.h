#pragma once

#include "db/Schema.h"

#include <QList>
#include <QString>
#include <QAnyStringView>

#include <optional>

namespace quorvel::db {

class ColumnName;

// The name of a table of the local schema (the column list the program
// carries). A value can only be had through a lookup in that list, so SQL
// built from it can only ever name a table that exists; a text that came
// from outside (a server answer, a file) never reaches SQL as a name.
class TableName
{
public:
    // The table of that name, compared without regard to case and blanks
    // around it; nothing for a name the schema does not have.
    static std::optional<TableName> find(QAnyStringView name);
    // A table the program names itself: a name missing from the schema is a
    // programming error and ends the program with a message.
    static TableName known(QAnyStringView name);
    // Every table, in list order.
    static QList<TableName> all();

    // The name as the schema spells it (upper case).
    const QString &text() const;
    // Its columns, in list order.
    QList<ColumnName> columns() const;
    std::optional<ColumnName> column(QAnyStringView name) const;
    ColumnName knownColumn(QAnyStringView name) const;

    friend bool operator==(const TableName &a, const TableName &b) { return a.m_index == b.m_index; }
    friend bool operator!=(const TableName &a, const TableName &b) { return a.m_index != b.m_index; }

private:
    friend class ColumnName;
    explicit TableName(int index) : m_index(index) {}
    int m_index;
};

// The name of one column of one table of the local schema; made only
// through TableName::column() or ColumnName::find().
class ColumnName
{
public:
    static std::optional<ColumnName> find(const TableName &table, QAnyStringView name);

    const QString &text() const;
    TableName table() const;
    // The column's line of the schema list (type, size, nullability).
    const ColumnDef &definition() const;

    friend bool operator==(const ColumnName &a, const ColumnName &b) { return a.m_index == b.m_index; }
    friend bool operator!=(const ColumnName &a, const ColumnName &b) { return a.m_index != b.m_index; }

private:
    friend class TableName;
    explicit ColumnName(int index) : m_index(index) {}
    int m_index; // position in columnList()
};

// SQL pieces made only of schema names.
QString joinNames(const QList<ColumnName> &columns, const QString &separator = QStringLiteral(", "));

} // namespace quorvel::db
