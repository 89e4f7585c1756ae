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
    // None: no db/DB.FBD. Fresh: a new file holding only an empty
    // PARAMETROS, the starting point of the schema upgrade. Upgraded: a
    // file at the current schema with the settings row.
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

// How long waitUntil keeps trying: a guard that turns a hang into a failure
// naming what never happened, far beyond what any slow machine needs.
inline constexpr int kHangGuardMs = 5 * 60 * 1000;

// Runs the event loop (timers included) until `condition` holds and returns
// true. When it still does not hold after kHangGuardMs, records a failure of
// the running test that says what was awaited (`what`, e.g. "the order
// window is shown") and returns false; QUORVEL_WAIT_UNTIL also returns from
// the test function then.
[[nodiscard]] bool waitUntil(const QString &what, const std::function<bool()> &condition, const char *file = nullptr,
                             int line = 0);

} // namespace quorvel::test

#define QUORVEL_WAIT_UNTIL(what, ...)                                                                                      \
    do {                                                                                                                   \
        if (!::quorvel::test::waitUntil(QStringLiteral(what), __VA_ARGS__, __FILE__, __LINE__))                           \
            return;                                                                                                        \
    } while (false)
