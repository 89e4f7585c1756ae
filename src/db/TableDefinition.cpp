/*
 * Builds, on first use, one definition for each synchronised table from the static entry list and
 * keeps them in a process-wide registry that the static look-ups search by table name. Each
 * definition turns its key and column texts into column names, then builds the SELECT, INSERT,
 * UPDATE and DELETE texts for the full column list once; statementsFor builds them again for any
 * other column list. Follow-up factories are kept per table position: the storage layer's are
 * added while the registry is built, others through addFollowUp. makeFollowUps calls every factory
 * of a table so that each write gets fresh objects.
 */
#include "db/TableDefinition.h"

#include "db/TableDefinitionList.h"

#include <QHash>
#include <QMutexLocker>
#include <QStringList>

#include <map>

namespace quorvel::db {

namespace {

struct Registry
{
    std::vector<TableDefinition> definitions;
    QHash<QString, int> byName; // upper-case table name -> position

    QMutex mutex; // guards followUps
    // Keyed by the table's position in definitions, so a table without follow-ups has no entry at
    // all.
    std::map<int, std::vector<TableFollowUpFactory>> followUps;

    Registry()
    {
        for (const TableDefinition::Entry &entry : detail::tableEntries()) {
            byName.insert(QString::fromLatin1(entry.table), int(definitions.size()));
            definitions.emplace_back(entry);
        }
        // These factories go in while the registry is still being constructed, before any other
        // caller can reach it, so they come before any added through addFollowUp.
        detail::addStorageFollowUps([this](const TableName &table, TableFollowUpFactory make) {
            followUps[position(table)].push_back(std::move(make));
        });
    }
    // Gives -1 for a name without a definition, and every caller tests for a negative position.
    int position(const TableName &table) const { return byName.value(table.text(), -1); }

    static Registry &instance()
    {
        // A function-local static: the language runs its initialisation once, even when several
        // threads call instance() first.
        static Registry registry;
        return registry;
    }
};

// Empty pieces are dropped, so a trailing separator or an empty text gives no column. Each name is
// trimmed and resolved against the table, so "A; B" gives the columns A and B.
QList<ColumnName> columnsOf(const TableName &table, const char *names, char separator)
{
    QList<ColumnName> out;
    for (const QString &name : QString::fromLatin1(names).split(QLatin1Char(separator), Qt::SkipEmptyParts))
        out << table.knownColumn(name.trimmed());
    return out;
}

// With columns A,B,C, positions {2,0} and " AND ", the result is "C=? AND A=?". With no positions
// it is an empty string.
QString joinedConditions(const TableStatements &s, const QList<int> &positions, const QString &separator)
{
    QStringList parts;
    for (int p : positions)
        parts << s.columns.at(p).text() + QStringLiteral("=?");
    return parts.join(separator);
}

} // namespace

// Only the table is set here, because columnsOf and build read it; build fills every other member.
TableDefinition::TableDefinition(const Entry &entry) : m_statements{TableName::known(QLatin1String(entry.table)), {}, {}, {}, {}, {}, {}, {}}
{
    const TableName table = m_statements.table;
    // The keys must be parsed before build, which sorts each column into keys or nonKeys by
    // membership in m_keys.
    m_keys = columnsOf(table, entry.keys, ';');
    for (const QString &assignment : QString::fromLatin1(entry.insertValues).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        // The part after '=' stays raw SQL and goes straight into the VALUES list. For example,
        // "NOVO='S'" adds the column NOVO with the value 'S'.
        m_insertValues.append({table.knownColumn(assignment.left(equals).trimmed()), assignment.mid(equals + 1).trimmed()});
    }
    m_statements = build(columnsOf(table, entry.columns, ','));
    m_singleRow = entry.singleRow;
}

TableStatements TableDefinition::build(const QList<ColumnName> &columns) const
{
    TableStatements s{m_statements.table, columns, {}, {}, {}, {}, {}, {}};
    // With the key ID and columns ID,NOME, keys becomes {0} and nonKeys becomes {1}.
    for (int c = 0; c < columns.size(); ++c)
        (m_keys.contains(columns.at(c)) ? s.keys : s.nonKeys) << c;
    const QString table = s.table.text();
    const QString columnList = joinNames(columns);
    const QString stamp = s.table.knownColumn(u"DATA_ATUALIZACAO").text();
    s.select = QStringLiteral("SELECT ") + columnList + QStringLiteral(" FROM ") + table;

    QStringList insertColumns{columnList};
    QStringList insertValues;
    for (int c = 0; c < columns.size(); ++c)
        insertValues << QStringLiteral("?");
    for (const auto &fixed : m_insertValues) {
        insertColumns << fixed.first.text();
        insertValues << fixed.second;
    }
    insertColumns << stamp;
    insertValues << QStringLiteral("CURRENT_TIMESTAMP");
    s.insert = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + insertColumns.join(QLatin1Char(','))
        + QStringLiteral(") VALUES (") + insertValues.join(QStringLiteral(", ")) + QLatin1Char(')');

    QString sets = joinedConditions(s, s.nonKeys, QStringLiteral(", "));
    // The comma is added only when there are non-key columns. A keys-only table therefore gets
    // "SET DATA_ATUALIZACAO=CURRENT_TIMESTAMP WHERE K=?".
    if (!sets.isEmpty())
        sets += QStringLiteral(", ");
    const QString where = joinedConditions(s, s.keys, QStringLiteral(" AND "));
    s.update = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets + stamp + QStringLiteral("=CURRENT_TIMESTAMP WHERE ")
        + where;
    s.remove = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + where;
    return s;
}

TableStatements TableDefinition::statementsFor(const QList<ColumnName> &columns) const
{
    // The comparison is by value and by order. The same columns in the same order give a copy of
    // the prebuilt statements; any subset or other order is built again on every call.
    return columns == m_statements.columns ? m_statements : build(columns);
}

QString TableDefinition::indexText() const
{
    return joinNames(m_keys, QStringLiteral(";"));
}

const TableDefinition *TableDefinition::find(const TableName &table)
{
    Registry &registry = Registry::instance();
    const int at = registry.position(table);
    // The pointer points into the definitions vector. It stays valid because the vector is filled
    // only in the registry's constructor.
    return at < 0 ? nullptr : &registry.definitions[size_t(at)];
}

const TableDefinition *TableDefinition::find(QAnyStringView table)
{
    const std::optional<TableName> name = TableName::find(table);
    return name ? find(*name) : nullptr;
}

const TableDefinition &TableDefinition::of(const TableName &table)
{
    const TableDefinition *definition = find(table);
    if (!definition)
        qFatal("table %s has no definition", qPrintable(table.text()));
    return *definition;
}

QList<const TableDefinition *> TableDefinition::all()
{
    QList<const TableDefinition *> out;
    for (const TableDefinition &definition : Registry::instance().definitions)
        out << &definition;
    return out;
}

void TableDefinition::addFollowUp(const TableName &table, TableFollowUpFactory make)
{
    Registry &registry = Registry::instance();
    const int at = registry.position(table);
    // Unlike find(), an unknown table ends the program here.
    if (at < 0)
        qFatal("table %s has no definition", qPrintable(table.text()));
    QMutexLocker lock(&registry.mutex);
    // Factories are appended, so makeFollowUps creates the follow-ups in the order they were
    // registered.
    registry.followUps[at].push_back(std::move(make));
}

std::vector<std::unique_ptr<TableFollowUp>> TableDefinition::makeFollowUps() const
{
    Registry &registry = Registry::instance();
    const int at = registry.position(table());
    std::vector<std::unique_ptr<TableFollowUp>> out;
    // The lock is held while the factories run. A factory must not call addFollowUp, because
    // QMutex is not recursive and the thread would block on itself.
    QMutexLocker lock(&registry.mutex);
    const auto it = registry.followUps.find(at);
    if (it != registry.followUps.end())
        for (const TableFollowUpFactory &make : it->second)
            out.push_back(make());
    return out;
}

} // namespace quorvel::db
