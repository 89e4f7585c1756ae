/*
 * Helpers for the test programs: folder paths, a schema-upgraded database template, a fixture that
 * builds a temporary program folder and makes it current, and a wait loop that turns a hang into a
 * test failure. The fixture copies the template for an Upgraded database, so the slow upgrade runs
 * once per schema in a build folder rather than once per test. Connections opened through the
 * fixture are closed in its destructor before the program folder is cleared.
 */
#include "support/TestSupport.h"

#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "db/DatabaseFile.h"
#include "db/Schema.h"
#include "db/LocalIndexes.h"
#include "db/SchemaUpgrade.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QtTest>

namespace quorvel::test {

QString binaryDir()
{
    const QString env = qEnvironmentVariable("QUORVEL_BINARY_DIR");
    // The environment variable overrides the compiled-in build folder; an empty value falls back
    // to it.
    return env.isEmpty() ? QStringLiteral(QUORVEL_BINARY_DIR) : env;
}

QString sourceDir()
{
    return QStringLiteral(QUORVEL_SOURCE_DIR);
}

QString upgradedTemplate()
{
    // The key joins each column's table, name, type text and not-null flag with the view
    // definitions and both row conditions. Any schema change therefore gives another hash, and so
    // another template file, while an unchanged schema reuses the existing one.
    QByteArray key;
    for (const db::ColumnDef &c : db::columnList())
        key += (c.table + c.column + c.typeText() + (c.notNull ? "1" : "0")).toUtf8();
    for (const QString &v : db::viewDefinitions())
        key += v.toUtf8();
    key += db::workingRowCondition().toUtf8();
    key += db::orderRowCondition().toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
    const QString dir = binaryDir() + QStringLiteral("/test-templates");
    QDir().mkpath(dir);
    const QString target = dir + QStringLiteral("/upgraded-") + hash + QStringLiteral(".FBD");
    // The lock serialises processes that build the same template; a process that waited finds the
    // finished file and returns it at once.
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.lock();
    if (QFile::exists(target))
        return target;
    // The upgrade runs on a .tmp copy that is renamed only at the end, so the target name only
    // ever holds a finished template. A .tmp left by an interrupted run is removed first.
    const QString work = target + QStringLiteral(".tmp");
    QFile::remove(work);
    if (!QFile::copy(binaryDir() + QStringLiteral("/DB_NOVO.FBD"), work))
        qFatal("DB_NOVO.FBD missing in the build folder");
    // The copy is made owner read-write so the upgrade can open and write it.
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    const QString name = QStringLiteral("template-upgrade");
    QString error;
    if (!db::openConnection(name, work, &error))
        qFatal("cannot open template: %s", qPrintable(error));
    {
        // The upgrade object lives in its own scope so it is gone before its connection is closed.
        db::SchemaUpgrade upgrade(db::connection(name));
        if (!upgrade.run(QStringLiteral(QUORVEL_VERSION)))
            qFatal("template upgrade failed");
    }
    db::closeConnection(name);
    QFile::rename(work, target);
    return target;
}

ProgramFolderFixture::ProgramFolderFixture(Database database, const QString &company)
{
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("db"));
    QFile::copy(binaryDir() + QStringLiteral("/DB_NOVO.FBD"), root.filePath(QStringLiteral("DB_NOVO.FBD")));
    if (!company.isNull()) {
        QFile f(root.filePath(QStringLiteral("db/config.txt")));
        f.open(QIODevice::WriteOnly);
        f.write(company.toUtf8() + "\r\n");
    }
    if (database == Database::Fresh) {
        std::string error;
        if (!db::createDatabaseFile(databasePath().toStdString(), std::string(), &error))
            qFatal("cannot create a new database: %s", error.c_str());
    } else if (database == Database::Upgraded) {
        // Permissions are set after the copy so each test can write to its own database file.
        QFile::copy(upgradedTemplate(), databasePath());
        QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // The folder becomes the program folder only after its files are in place.
    setProgramFolder(m_dir.path());
}

ProgramFolderFixture::~ProgramFolderFixture()
{
    // Only connections opened through open are closed here.
    for (const QString &name : m_connections)
        db::closeConnection(name);
    setProgramFolder(QString());
}

QString ProgramFolderFixture::path(const QString &relative) const
{
    return relative.isEmpty() ? m_dir.path() : QDir(m_dir.path()).filePath(relative);
}

QSqlDatabase ProgramFolderFixture::open(const QString &connectionName)
{
    QString error;
    if (!db::openConnection(connectionName, databasePath(), &error))
        qFatal("cannot open test database: %s", qPrintable(error));
    m_connections << connectionName;
    return db::connection(connectionName);
}

bool waitUntil(const QString &what, const std::function<bool()> &condition, const char *file, int line)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the first wait, so one that already holds returns true
    // without running the event loop.
    while (!condition()) {
        if (clock.elapsed() > kHangGuardMs) {
            const QString message = QStringLiteral("Gave up after %1 s waiting for: %2").arg(kHangGuardMs / 1000).arg(what);
            // Without a caller's location the failure is reported at this file.
            QTest::qFail(qPrintable(message), file ? file : __FILE__, file ? line : __LINE__);
            return false;
        }
        // Each 5 ms wait runs events and timers, so the awaited work can make progress.
        QTest::qWait(5);
    }
    return true;
}

} // namespace quorvel::test
