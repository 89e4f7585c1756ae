/*
 * Turns result column names into positions in a QSqlRecord and throws DbError for a name the
 * record lacks. Columns keeps the record for many lookups, while field() resolves the name again
 * on each call.
 */
#include "db/Columns.h"

#include "db/Connection.h"

namespace quorvel::db {

namespace {

int positionOf(const QSqlRecord &record, QAnyStringView name)
{
    const QString text = name.toString();
    const int at = record.indexOf(text);
    if (at < 0)
        throw DbError(QStringLiteral("O comando não devolve a coluna %1.").arg(text));
    return at;
}

} // namespace

int Columns::operator[](QAnyStringView name) const { return positionOf(m_record, name); }

bool Columns::has(QAnyStringView name) const { return m_record.indexOf(name.toString()) >= 0; }

QVariant field(const QSqlQuery &query, QAnyStringView name) { return query.value(positionOf(query.record(), name)); }

} // namespace quorvel::db
