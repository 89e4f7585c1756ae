/*
 * Wraps Qt's SQL module for the program's embedded database. openConnection registers or reuses a
 * named QIBASE connection. exec, tryExec and scalar share one prepare-and-run helper and differ
 * only in how a failure reaches the caller. Transaction ties a database transaction to a scope, so
 * it rolls back unless commit() succeeded.
 */
#include "db/Connection.h"

#include "base/Installation.h"
#include "base/Log.h"

#include <QSqlError>
#include <QSqlRecord>

namespace quorvel::db {

bool openConnection(const QString &name, const QString &path, QString *error)
{
    // Reuses a connection already registered under this name and closes it first, so calling again
    // with another path reopens the same name on that file.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    if (db.isOpen())
        db.close();
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(installation::databasePassword());
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

void closeConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    // The inner block lets the local handle go out of scope before removeDatabase, which Qt
    // expects to be called only once no QSqlDatabase copy of the connection is still in use.
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase connection(const QString &name)
{
    return QSqlDatabase::database(name, false);
}

namespace {
QSqlQuery prepareAndRun(const QSqlDatabase &db, const QString &sql, Params params, QString *error, bool *ok)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    *ok = q.prepare(sql);
    if (*ok) {
        for (const auto &p : params)
            q.bindValue(QLatin1String(p.first), p.second);
        *ok = q.exec();
    }
    // Both a failed prepare and a failed exec land here, so error carries the text of whichever
    // step went wrong.
    if (!*ok && error)
        *error = q.lastError().text();
    return q;
}
} // namespace

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, Params params)
{
    QString error;
    bool ok = false;
    QSqlQuery q = prepareAndRun(db, sql, params, &error, &ok);
    if (!ok)
        throw DbError(error);
    return q;
}

bool tryExec(const QSqlDatabase &db, const QString &sql, Params params, QString *error)
{
    bool ok = false;
    QString failure;
    prepareAndRun(db, sql, params, &failure, &ok);
    if (!ok) {
        // The caller goes on without this statement; the log keeps why.
        qCWarning(lcDb).noquote() << "Statement failed:" << sql.simplified().left(200) << "--" << failure;
        if (error)
            *error = failure;
    }
    return ok;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, Params params)
{
    QSqlQuery q = exec(db, sql, params);
    // The statement's one column is its value; a statement that yields
    // more is a fault in the statement, not a read by position.
    const int columns = q.record().count();
    // For example, SELECT A, B FROM T gives columns 2 and throws before any row is read, even when
    // the table is empty.
    if (columns != 1)
        throw DbError(QStringLiteral("O comando devolve %1 colunas onde se espera uma.").arg(columns));
    const int only = columns - 1;
    if (q.next())
        return q.value(only);
    return QVariant();
}

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    m_open = m_db.transaction();
    if (!m_open)
        throw DbError(m_db.lastError().text());
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_open)
        return;
    // A failed commit is rolled back here and m_open cleared, so the destructor does not roll back
    // a second time.
    if (!m_db.commit()) {
        const QString text = m_db.lastError().text();
        m_db.rollback();
        m_open = false;
        throw DbError(text);
    }
    m_open = false;
}

} // namespace quorvel::db
