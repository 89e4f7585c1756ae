#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace quorvel::db {

inline const QString kMainConnection = QStringLiteral("conexao");

// Opens an embedded connection named `name` to the database file `path`.
bool openConnection(const QString &name, const QString &path, QString *error = nullptr);
void closeConnection(const QString &name);
QSqlDatabase connection(const QString &name = kMainConnection);

using Params = std::initializer_list<std::pair<const char *, QVariant>>;

// Prepares and runs one statement with named parameters; throws DbError on
// failure.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, Params params = {});
// Same, but reports failure through the return value.
bool tryExec(const QSqlDatabase &db, const QString &sql, Params params = {}, QString *error = nullptr);
// The one column of the first row, or an invalid QVariant without a row. The
// statement yields exactly one column; more throw DbError.
QVariant scalar(const QSqlDatabase &db, const QString &sql, Params params = {});

class DbError : public std::exception
{
public:
    explicit DbError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    const QString &message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    void commit(); // throws DbError
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// Flag helpers: "S" is yes; everything else, NULL included, is no.
inline bool isYes(const QVariant &v) { return v.toString() == QLatin1String("S"); }

} // namespace quorvel::db
