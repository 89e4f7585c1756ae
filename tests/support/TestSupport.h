#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace quorvel::test {

QString binaryDir();
QString sourceDir();

// A program folder of its own under a temporary directory, made the
// program folder of this process while the object lives.
class ProgramFolderFixture
{
public:
    enum class Database { None, Fresh, Upgraded };
    explicit ProgramFolderFixture(Database database = Database::Upgraded, const QString &company = QStringLiteral("Brenvale"));
    ~ProgramFolderFixture();

    QString path(const QString &relative = QString()) const;
    QString databasePath() const { return path(QStringLiteral("db/DB.FBD")); }
    // Opens the main connection on db/DB.FBD.
    QSqlDatabase open(const QString &connectionName = QStringLiteral("conexao"));

private:
    QTemporaryDir m_dir;
    QStringList m_connections;
};

// A database file with the current schema (upgraded once per build and
// then copied).
QString upgradedTemplate();

// Runs the event loop (timers included) until `condition` holds. There is
// no deadline: a run that never gets there is ended by the test runner's own
// timeout, so a slow machine never fails a test.
void waitUntil(const std::function<bool()> &condition);

} // namespace quorvel::test
