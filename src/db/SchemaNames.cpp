/*
 * Builds, on first use, an index of the column list by table, and gives TableName and ColumnName
 * their meaning as positions in it. registry() walks columnList() in order, numbering each new
 * table and recording both the column positions under each table and the table index for each
 * position. A TableName is an index into registry().tables, a ColumnName a position in
 * columnList(). Name lookups compare the trimmed, upper-cased text.
 */
#include "db/SchemaNames.h"

#include <QHash>

namespace quorvel::db {

namespace {

struct Registry
{
    struct Table
    {
        QString name;
        QList<int> columns; // positions in columnList()
    };
    QList<Table> tables;
    QHash<QString, int> tableByName;
    QList<int> tableOfColumn; // per position in columnList(): index in `tables`, -1 for a blank line
};

const Registry &registry()
{
    // Built once in a static initialiser, so columnList() must be complete before any first
    // lookup.
    static const Registry r = [] {
        Registry out;
        const QList<ColumnDef> &list = columnList();
        out.tableOfColumn.fill(-1, list.size());
        for (int i = 0; i < list.size(); ++i) {
            const ColumnDef &c = list.at(i);
            // Such lines keep -1 in tableOfColumn and belong to no table.
            if (c.table.isEmpty() || c.column.isEmpty())
                continue;
            auto it = out.tableByName.constFind(c.table);
            if (it == out.tableByName.constEnd()) {
                // A table is numbered when first seen, so tables keep the order of their first
                // line: lines A.X, B.Y, A.Z give A=0 with positions 0 and 2, and B=1 with position
                // 1.
                it = out.tableByName.insert(c.table, int(out.tables.size()));
                out.tables.append({c.table, {}});
            }
            out.tables[*it].columns.append(i);
            out.tableOfColumn[i] = *it;
        }
        return out;
    }();
    return r;
}

} // namespace

std::optional<TableName> TableName::find(QAnyStringView name)
{
    const Registry &r = registry();
    const auto it = r.tableByName.constFind(name.toString().trimmed().toUpper());
    if (it == r.tableByName.constEnd())
        return std::nullopt;
    return TableName(*it);
}

TableName TableName::known(QAnyStringView name)
{
    const auto table = find(name);
    if (!table)
        qFatal("table %s is not in the schema", qPrintable(name.toString()));
    return *table;
}

QList<TableName> TableName::all()
{
    QList<TableName> out;
    for (int i = 0; i < registry().tables.size(); ++i)
        out.append(TableName(i));
    return out;
}

const QString &TableName::text() const
{
    return registry().tables.at(m_index).name;
}

QList<ColumnName> TableName::columns() const
{
    QList<ColumnName> out;
    for (int i : registry().tables.at(m_index).columns)
        out.append(ColumnName(i));
    return out;
}

std::optional<ColumnName> TableName::column(QAnyStringView name) const
{
    const QString wanted = name.toString().trimmed().toUpper();
    const QList<ColumnDef> &list = columnList();
    // A linear scan; if a column is listed twice, the first in list order wins.
    for (int i : registry().tables.at(m_index).columns)
        if (list.at(i).column == wanted)
            return ColumnName(i);
    return std::nullopt;
}

ColumnName TableName::knownColumn(QAnyStringView name) const
{
    const auto c = column(name);
    if (!c)
        qFatal("column %s.%s is not in the schema", qPrintable(text()), qPrintable(name.toString()));
    return *c;
}

std::optional<ColumnName> ColumnName::find(const TableName &table, QAnyStringView name)
{
    return table.column(name);
}

const QString &ColumnName::text() const
{
    return columnList().at(m_index).column;
}

TableName ColumnName::table() const
{
    // Column values are made only from a table's own positions, so this index is never -1.
    return TableName(registry().tableOfColumn.at(m_index));
}

const ColumnDef &ColumnName::definition() const
{
    return columnList().at(m_index);
}

// Names are joined in the given order; an empty list gives an empty string.
QString joinNames(const QList<ColumnName> &columns, const QString &separator)
{
    QStringList names;
    for (const ColumnName &c : columns)
        names << c.text();
    return names.join(separator);
}

} // namespace quorvel::db
