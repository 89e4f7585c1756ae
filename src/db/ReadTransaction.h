#pragma once

#include <QSqlDatabase>

#include <utility>

namespace quorvel::db {

// Several reads sharing one transaction (one commit instead of one per
// statement) when the caller has none open; nothing happens when one is
// open already. Only for statements that write nothing.
class ReadTransaction
{
public:
    explicit ReadTransaction(QSqlDatabase db) : m_db(std::move(db)) { m_open = m_db.transaction(); }
    ~ReadTransaction()
    {
        if (m_open)
            m_db.commit();
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace quorvel::db
