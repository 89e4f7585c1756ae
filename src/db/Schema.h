#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::db {

struct ColumnDef
{
    QString table;
    QString column;
    QString type; // VARCHAR, NUMERIC, INTEGER, DATE, TIMESTAMP
    QString size; // "(20)", "(10,2)" or empty
    bool notNull = false;
    QString typeText() const { return type + size; }
};

struct ConstraintDef
{
    QString name;
    QString table;
    QString columns; // "(A,B)"
    bool isIndex() const { return name.startsWith(QLatin1String("IDX")); }
    bool isPrimaryKey() const { return name.startsWith(QLatin1String("PK")); }
};

// One entry per line of the list; lines that are blank once blanks are
// removed give an entry with an empty table (skipped but counted).
QList<ColumnDef> parseColumnList(const QString &text);
QList<ConstraintDef> parseConstraintList(const QString &text);

// The lists the program carries.
const QList<ColumnDef> &columnList();
const QList<ConstraintDef> &constraintList();
QStringList viewDefinitions(); // VW_TABELA_PROMOCIONAL_BRINDE, then VW_TABELA_PROMOCIONAL

// Tables in list order.
QStringList schemaTables();
QList<ColumnDef> tableColumns(const QString &table);

} // namespace quorvel::db
