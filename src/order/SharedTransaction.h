#pragma once

#include "db/Connection.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace quorvel::order {

// A transaction that joins the one in progress on the connection, or runs
// one of its own: statements of one step share a single transaction
// instead of committing one by one (each commit of a database with forced
// writes waits for the disk). Rolls back its own transaction unless
// committed; a joined transaction is left to its owner.
class SharedTransaction
{
public:
    explicit SharedTransaction(QSqlDatabase db) : m_db(std::move(db))
    {
        m_own = m_db.transaction();
        m_joined = !m_own;
    }
    ~SharedTransaction()
    {
        if (m_own)
            m_db.rollback();
    }
    void commit()
    {
        if (!m_own)
            return;
        m_own = false;
        if (!m_db.commit()) {
            const QString text = m_db.lastError().text();
            m_db.rollback();
            throw db::DbError(text);
        }
    }
    // The statements run in a transaction that someone else opened.
    bool joined() const { return m_joined; }
    SharedTransaction(const SharedTransaction &) = delete;
    SharedTransaction &operator=(const SharedTransaction &) = delete;

private:
    QSqlDatabase m_db;
    bool m_own = false;
    bool m_joined = false;
};

} // namespace quorvel::order
