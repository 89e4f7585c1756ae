#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quorvel::demo {

// One table of the data set, with columns named as in the local schema.
struct Table
{
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
};

struct DataSet
{
    QList<Table> tables;
    const Table *table(const QString &name) const;
};

enum class Scale { Small, Large };

// A deterministic distributor's data set for `today`: products, customers,
// price tables, promotions, combos, taxes, blocks, stock, titles... and the
// users of the reference server ("0000000001" active, "0000000002" blocked,
// "0000000003" inactive).
DataSet generate(Scale scale, quint32 seed, const QDate &today);

// Writes every commercial table (and the user's settings row) into a
// database that has the current schema, one transaction per table.
bool loadIntoDatabase(const DataSet &data, QSqlDatabase db, const QString &userId, QString *error);

} // namespace quorvel::demo
