/*
 * Keeps one atomic counter per schema table, plus one for every table, in a process-wide static
 * created on first use. changed and changedEverything increment with release order, and stamp
 * loads with acquire order.
 */
#include "db/TableGenerations.h"

#include <atomic>
#include <memory>

namespace quorvel::db {

namespace {

struct Counters
{
    std::atomic<quint64> everything{0};
    QList<TableName> tables = TableName::all();
    // A plain array sized once from TableName::all(), because atomics cannot be copied into a
    // QList.
    std::unique_ptr<std::atomic<quint64>[]> perTable = std::make_unique<std::atomic<quint64>[]>(size_t(tables.size()));

    std::atomic<quint64> &of(const TableName &table)
    {
        // The schema has a few dozen tables; a linear look-up is cheaper
        // than keeping a hash beside them.
        const qsizetype i = tables.indexOf(table);
        Q_ASSERT(i >= 0);
        return perTable[size_t(i)];
    }
};

Counters &counters()
{
    static Counters c;
    return c;
}

} // namespace

void TableGenerations::changed(const TableName &table)
{
    counters().of(table).fetch_add(1, std::memory_order_release);
}

void TableGenerations::changedEverything()
{
    counters().everything.fetch_add(1, std::memory_order_release);
}

TableGenerations::Stamp TableGenerations::stamp(const QList<TableName> &tables)
{
    Counters &c = counters();
    Stamp s;
    s.m_everything = c.everything.load(std::memory_order_acquire);
    s.m_tables.reserve(size_t(tables.size()));
    for (const TableName &t : tables)
        s.m_tables.push_back(c.of(t).load(std::memory_order_acquire));
    return s;
}

} // namespace quorvel::db
