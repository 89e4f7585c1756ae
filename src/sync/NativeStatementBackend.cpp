/*
 * Writes table rows through the database engine's native statement interface. A NativeWriteSession
 * points a thread-local variable at its Shared record. Every backend then made on that thread for
 * the same file, user and password reuses one attachment. Sessions nest, and each restores the
 * outer one when destroyed. Each backend still opens its own transaction, prepares up to three
 * statements kept by Statement kind, and binds values by position.
 */
#include "sync/TableWriter.h"

#include "db/Connection.h"
#include "db/NativeStatements.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>

namespace quorvel::sync {

// Identifies the connection a session serves, together with the attachment that attachmentFor()
// makes lazily.
struct NativeWriteSession::Shared
{
    QString path;
    QString user;
    QString password;
    std::shared_ptr<db::NativeAttachment> attachment;
};

namespace {

using Statement = TableStatementBackend::Statement;

// Per thread, so sessions on different threads never share an attachment.
thread_local NativeWriteSession::Shared *currentSession = nullptr;

// The session's attachment for `db`'s file, made at its first use; a new
// one of its own outside a session or for another file.
std::shared_ptr<db::NativeAttachment> attachmentFor(const QSqlDatabase &db)
{
    NativeWriteSession::Shared *session = currentSession;
    // All three must match; otherwise the backend gets an attachment that no session shares.
    if (!session || session->path != db.databaseName() || session->user != db.userName()
        || session->password != db.password())
        return std::make_shared<db::NativeAttachment>(db);
    // An attachment that is missing or no longer ok is replaced, and the session keeps the new
    // one.
    if (!session->attachment || !session->attachment->ok())
        session->attachment = std::make_shared<db::NativeAttachment>(db);
    return session->attachment;
}

// The rows' statements through the engine's own interface, each prepared
// once, in a transaction of the backend's own on an attachment of its own.
class NativeStatementBackend : public TableStatementBackend
{
public:
    explicit NativeStatementBackend(const QSqlDatabase &db) : m_attachment(attachmentFor(db))
    {
        if (!m_attachment->ok())
            throw db::DbError(m_attachment->error());
        m_transaction.emplace(*m_attachment);
    }
    ~NativeStatementBackend() override
    {
        // The statements before their transaction, which rolls back unless
        // committed, and the transaction before the attachment.
        for (auto &statement : m_statements)
            statement.reset();
        m_transaction.reset();
    }

    void prepare(Statement statement, const db::TableStatements &statements) override
    {
        // Any kind other than Insert and Update selects the remove statement.
        const QString &sql = statement == Statement::Insert ? statements.insert
            : statement == Statement::Update                ? statements.update
                                                            : statements.remove;
        // Preparing the same kind again replaces the earlier statement.
        m_statements[int(statement)] = m_transaction->prepare(sql);
    }
    void execute(Statement statement, const QVariantList &values) override
    {
        // prepare() for this kind must have run first; values bind to parameters 0, 1, ... in list
        // order.
        db::NativeStatement &s = *m_statements[int(statement)];
        for (int p = 0; p < values.size(); ++p)
            s.bind(p, values.at(p));
        s.execute();
    }
    bool ownsTransaction() const override { return true; }
    void exec(const db::BoundStatement &statement) override
    {
        // `:name` placeholders become `?` in the order they appear.
        static const QRegularExpression named(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
        QVariantList values;
        QString sql;
        qsizetype from = 0;
        // For UPDATE t SET a = :a WHERE id = :id this gives UPDATE t SET a = ? WHERE id = ? with
        // the values of :a and :id; a name used twice is bound twice.
        for (auto it = named.globalMatch(statement.sql); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            sql += QStringView(statement.sql).mid(from, m.capturedStart() - from);
            sql += QLatin1Char('?');
            from = m.capturedEnd();
            // m.captured() includes the colon, so the params' names must carry it too; the first
            // matching param wins.
            const auto p = std::find_if(statement.params.begin(), statement.params.end(),
                [&m](const auto &param) { return param.first == m.captured(); });
            if (p == statement.params.end())
                throw db::DbError(QStringLiteral("parâmetro %1 sem valor").arg(m.captured()));
            values << p->second;
        }
        sql += QStringView(statement.sql).mid(from);
        // Without placeholders, the text runs directly, unprepared.
        if (values.isEmpty()) {
            m_transaction->exec(sql);
            return;
        }
        db::NativeStatement s = m_transaction->prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            s.bind(i, values.at(i));
        s.execute();
    }
    void commit() override { m_transaction->commit(); }

private:
    std::shared_ptr<db::NativeAttachment> m_attachment;
    std::optional<db::NativeTransaction> m_transaction;
    std::optional<db::NativeStatement> m_statements[3];
};

} // namespace

NativeWriteSession::NativeWriteSession(const QSqlDatabase &db)
    : d(std::make_unique<Shared>(Shared{db.databaseName(), db.userName(), db.password(), nullptr})),
      m_outer(currentSession)
{
    // The unique_ptr keeps the Shared record at one address for the session's life.
    currentSession = d.get();
}

NativeWriteSession::~NativeWriteSession()
{
    // Restores the enclosing session, or none, on this thread.
    currentSession = m_outer;
}

std::unique_ptr<TableStatementBackend> makeNativeStatementBackend(const QSqlDatabase &db)
{
    return std::make_unique<NativeStatementBackend>(db);
}

} // namespace quorvel::sync
