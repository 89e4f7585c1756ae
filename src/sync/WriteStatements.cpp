/*
 * Supplies the two ways a table write reaches the database behind the WriteStatements interface.
 * NativeWrite works through its own NativeAttachment and NativeTransaction, and DriverWrite works
 * through QSqlQuery on the Qt connection inside a db::Transaction. Both keep prepared statements
 * in a vector and hand out the position as the handle that bind() and execute() take. Nothing is
 * kept until commit() is called. The static native() and driver() calls pick the implementation.
 */
#include "sync/WriteStatements.h"

#include "db/Connection.h"
#include "db/NativeStatements.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace quorvel::sync::detail {

namespace {

class NativeWrite final : public WriteStatements
{
public:
    explicit NativeWrite(const QSqlDatabase &db) : m_attachment(db)
    {
        // The constructor throws instead of building an object whose attachment is unusable.
        if (!m_attachment.ok())
            throw db::DbError(m_attachment.error());
        m_transaction = std::make_unique<db::NativeTransaction>(m_attachment);
    }
    ~NativeWrite() override
    {
        // Statements first, then the transaction (rolled back unless
        // committed), then the attachment.
        m_statements.clear();
        m_transaction.reset();
    }

    bool isNative() const override { return true; }
    void exec(const QString &sql) override { m_transaction->exec(sql); }
    void exec(const BoundStatement &statement) override
    {
        // `:name` placeholders become `?` in the order they appear.
        static const QRegularExpression named(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
        QList<QVariant> values;
        QString sql;
        qsizetype from = 0;
        for (auto it = named.globalMatch(statement.sql); it.hasNext();) {
            const auto m = it.next();
            sql += QStringView(statement.sql).mid(from, m.capturedStart() - from);
            sql += QLatin1Char('?');
            from = m.capturedEnd();
            const auto p = std::find_if(statement.params.begin(), statement.params.end(),
                [&m](const auto &param) { return param.first == m.captured(); });
            if (p == statement.params.end())
                throw db::DbError(QStringLiteral("parâmetro %1 sem valor").arg(m.captured()));
            values << p->second;
        }
        sql += QStringView(statement.sql).mid(from);
        // A statement without placeholders runs directly, with no prepare.
        if (values.isEmpty()) {
            m_transaction->exec(sql);
            return;
        }
        db::NativeStatement s = m_transaction->prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            s.bind(i, values.at(i));
        s.execute();
    }
    int prepare(const QString &sql) override
    {
        m_statements.push_back(m_transaction->prepare(sql));
        // The handle is the statement's position. The vector only grows, so earlier handles stay
        // valid until destruction. bind() and execute() index without a check, so they need a
        // handle from this object, and parameter positions start at 0.
        return int(m_statements.size()) - 1;
    }
    void bind(int statement, int parameter, const QVariant &value) override
    {
        m_statements[size_t(statement)].bind(parameter, value);
    }
    void execute(int statement) override { m_statements[size_t(statement)].execute(); }
    void commit() override { m_transaction->commit(); }

private:
    db::NativeAttachment m_attachment;
    std::unique_ptr<db::NativeTransaction> m_transaction;
    std::vector<db::NativeStatement> m_statements;
};

class DriverWrite final : public WriteStatements
{
public:
    // m_db is declared before m_transaction, so the connection is set when the transaction is
    // built on it.
    explicit DriverWrite(const QSqlDatabase &db) : m_db(db), m_transaction(db) { }
    ~DriverWrite() override { m_statements.clear(); }

    bool isNative() const override { return false; }
    void exec(const QString &sql) override { db::exec(m_db, sql); }
    void exec(const BoundStatement &statement) override
    {
        QSqlQuery q(m_db);
        if (!q.prepare(statement.sql))
            throw db::DbError(q.lastError().text());
        for (const auto &p : statement.params)
            q.bindValue(p.first, p.second);
        if (!q.exec())
            throw db::DbError(q.lastError().text());
    }
    int prepare(const QString &sql) override
    {
        // Each query is held by pointer so that it keeps its address while the vector grows. A
        // prepare error throws with the driver's text.
        auto q = std::make_unique<QSqlQuery>(m_db);
        if (!q->prepare(sql))
            throw db::DbError(q->lastError().text());
        m_statements.push_back(std::move(q));
        return int(m_statements.size()) - 1;
    }
    void bind(int statement, int parameter, const QVariant &value) override
    {
        // The parameter position starts at 0, as in the native bind.
        m_statements[size_t(statement)]->bindValue(parameter, value);
    }
    void execute(int statement) override
    {
        QSqlQuery &q = *m_statements[size_t(statement)];
        if (!q.exec())
            throw db::DbError(q.lastError().text());
    }
    void commit() override { m_transaction.commit(); }

private:
    QSqlDatabase m_db;
    db::Transaction m_transaction;
    std::vector<std::unique_ptr<QSqlQuery>> m_statements;
};

} // namespace

std::unique_ptr<WriteStatements> WriteStatements::native(const QSqlDatabase &db)
{
    return std::make_unique<NativeWrite>(db);
}

std::unique_ptr<WriteStatements> WriteStatements::driver(const QSqlDatabase &db)
{
    return std::make_unique<DriverWrite>(db);
}

} // namespace quorvel::sync::detail
