#pragma once

#include "db/SchemaNames.h"

#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::db {

// Counts, for each table of the local schema, the committed writes that
// replaced what a reader may be keeping a copy of: the table
// synchronisation (per table, with the tables its follow-ups fill), the
// wipe of the commercial tables and the schema upgrade (every table). A
// reader that keeps what it read (the order window's pricing engine) takes
// a stamp of its tables before it reads them and compares a fresh stamp
// later: equal stamps mean nobody committed a change to those tables in
// between. The counters are shared by every thread of the process and only
// grow.
class TableGenerations
{
public:
    class Stamp
    {
    public:
        friend bool operator==(const Stamp &, const Stamp &) = default;

    private:
        friend class TableGenerations;
        quint64 m_everything = 0;
        std::vector<quint64> m_tables;
    };

    // Called after the commit that changed the table.
    static void changed(const TableName &table);
    // Called after a change that may have touched any table.
    static void changedEverything();

    static Stamp stamp(const QList<TableName> &tables);
};

// A value read from some tables, read again only when one of them has
// changed since (or never read yet).
template <class T>
class KeptRead
{
public:
    explicit KeptRead(QList<TableName> tables) : m_tables(std::move(tables)) {}

    // The kept value, or read() called now (it may throw; nothing is kept
    // then).
    template <class Read>
    const T &get(Read &&read)
    {
        TableGenerations::Stamp now = TableGenerations::stamp(m_tables);
        if (!m_value || !(now == m_stamp)) {
            m_value.reset();
            m_value = read();
            // The stamp from before the read: a change committed while it
            // ran makes the next get() read again.
            m_stamp = std::move(now);
        }
        return *m_value;
    }
    void drop() { m_value.reset(); }

private:
    QList<TableName> m_tables;
    TableGenerations::Stamp m_stamp;
    std::optional<T> m_value;
};

} // namespace quorvel::db
