#include "sync/TableWriter.h"

#include "base/Log.h"
#include "order/WorkingOrder.h"

#include <mutex>
#include <optional>

namespace quorvel::sync {

namespace {

// A product write keeps the working order: its rows are parked in
// PRODUTOS_TEMP in the same transaction and merged back after the write;
// the rows of products the answer left out keep waiting there for them,
// and the program is told which ones once the write is committed.
class ParkedOrderFollowUp : public db::TableFollowUp
{
public:
    // Waits for a run that has the user's order parked in PRODUTOS_TEMP.
    std::unique_lock<QMutex> lock() override { return std::unique_lock(order::WorkingOrder::parkingLock()); }
    int before(const QSqlDatabase &db) override
    {
        m_write = order::WorkingOrder(db).parkForProductWrite();
        return 1;
    }
    int after(const QSqlDatabase &db) override
    {
        const int statements = order::WorkingOrder(db).mergeParkedBack();
        if (m_write)
            for (const order::WorkingOrder::LeftProduct &p : order::WorkingOrder(db).productsLeft(*m_write))
                m_left << qMakePair(p.produtoId, p.nomeProduto);
        return statements;
    }
    void committed(const QSqlDatabase &, const db::TableWriteNotices &notices) override
    {
        if (m_left.isEmpty())
            return;
        QStringList ids;
        for (const auto &p : m_left)
            ids << p.first;
        qCWarning(lcSync).noquote() << "PRODUTOS: products in the order left the distributor's list and wait for it:"
                                    << ids.join(QLatin1Char(','));
        if (notices.productsLeft)
            notices.productsLeft(m_left);
    }

private:
    std::optional<order::WorkingOrder::ProductWrite> m_write;
    QList<QPair<QString, QString>> m_left;
};

} // namespace

void registerTableFollowUps()
{
    static std::once_flag once;
    std::call_once(once, [] {
        db::TableDefinition::addFollowUp(db::TableName::known(u"PRODUTOS"),
                                         [] { return std::make_unique<ParkedOrderFollowUp>(); });
    });
}

} // namespace quorvel::sync
