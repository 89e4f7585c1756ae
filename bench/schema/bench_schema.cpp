// The schema upgrade, every figure against a floor measured in the same run.
//
//   upgrade of a new file (PARAMETROS only) to the current schema: what a new
//     version's upgrade builds, and what a first start built before the
//     shipped file came at the current schema
//       vs the same statements, recorded from the upgrade, run as one script
//          by the engine's own tool (isql-fb) in one transaction  (<= 1.5x)
//       and the same script with isql committing each statement (its
//          default), the cost of one transaction per statement
//   a new version's upgrade of a file already at the schema (the emptying,
//     the keys dropped and made again, every column looked at)
//   the engine's transactions each upgrade used
//
// QUORVEL_BENCH_ROUNDS (3) rounds; the figures are medians. The script with a
// commit per statement runs once (about half a minute); QUORVEL_BENCH_AUTODDL=0
// leaves it out.

#include "db/Connection.h"
#include "db/DatabaseFile.h"
#include "db/SchemaUpgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace quorvel;

namespace {

const QString kConnection = QStringLiteral("bench-schema");

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariable(name).toInt(&ok);
    return ok && n >= 0 ? n : fallback;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

qint64 transactionNumber(const QSqlDatabase &db)
{
    return db::scalar(db, QStringLiteral("select current_transaction from rdb$database")).toLongLong();
}

struct Upgrade
{
    double seconds = 0;
    qint64 transactions = 0;
    bool ok = false;
};

// Runs the upgrade on `path` and measures it; `statements` collects what it ran.
Upgrade upgrade(const QString &path, const QString &version, QStringList *statements = nullptr)
{
    Upgrade out;
    QString error;
    if (!db::openConnection(kConnection, path, &error))
        qFatal("%s", qPrintable(error));
    {
        QSqlDatabase db = db::connection(kConnection);
        const qint64 before = transactionNumber(db);
        db::SchemaUpgrade run(db);
        if (statements)
            run.setStatementObserver([statements](const QString &sql) { *statements << sql; });
        QElapsedTimer clock;
        clock.start();
        out.ok = run.run(version);
        out.seconds = clock.nsecsElapsed() / 1e9;
        // The counter's own reading takes one more.
        out.transactions = transactionNumber(db) - before - 1;
    }
    db::closeConnection(kConnection);
    return out;
}

void newFile(const QString &path)
{
    QFile::remove(path);
    std::string error;
    if (!db::createDatabaseFile(path.toStdString(), std::string(), &error))
        qFatal("%s", error.c_str());
}

QString writeScript(const QString &path, const QStringList &statements, bool oneTransaction)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(oneTransaction ? "SET AUTODDL OFF;\n" : "SET AUTODDL ON;\n");
    for (const QString &sql : statements)
        f.write(sql.toUtf8() + ";\n");
    f.write("COMMIT;\n");
    return path;
}

int tableCount(const QString &path)
{
    QString error;
    if (!db::openConnection(kConnection, path, &error))
        qFatal("%s", qPrintable(error));
    const int n = db::scalar(db::connection(kConnection),
                             QStringLiteral("select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0"))
                      .toInt();
    db::closeConnection(kConnection);
    return n;
}

double runIsql(const QString &isql, const QString &database, const QString &script)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database,
                   QStringLiteral("-i"), script});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        qFatal("isql-fb failed to run");
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, envInt("QUORVEL_BENCH_ROUNDS", 3));
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty())
        qFatal("isql-fb not found (Debian package firebird3.0-utils)");
    QTemporaryDir dir;
    const QString version = QStringLiteral(QUORVEL_VERSION);

    QStringList statements;
    QList<double> build, again, script;
    qint64 buildTransactions = 0, againTransactions = 0;
    int tables = 0, scriptTables = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString file = dir.filePath(QStringLiteral("upgrade.fdb"));
        newFile(file);
        const Upgrade b = upgrade(file, version, round == 0 ? &statements : nullptr);
        if (!b.ok)
            qFatal("the upgrade of a new file failed");
        build << b.seconds;
        buildTransactions = b.transactions;
        tables = tableCount(file);
        {
            QString error;
            db::openConnection(kConnection, file, &error);
            db::exec(db::connection(kConnection), QStringLiteral("update parametros set versao='0.0.0.1'"));
            db::closeConnection(kConnection);
        }
        const Upgrade a = upgrade(file, version);
        if (!a.ok)
            qFatal("the upgrade of a current file failed");
        again << a.seconds;
        againTransactions = a.transactions;

        const QString floorFile = dir.filePath(QStringLiteral("script.fdb"));
        newFile(floorFile);
        script << runIsql(isql, floorFile, writeScript(dir.filePath(QStringLiteral("one.sql")), statements, true));
        scriptTables = tableCount(floorFile);
        std::fprintf(stderr, "round %d: upgrade %.2f s, script %.2f s, version upgrade %.2f s\n", round + 1, build.last(),
                     script.last(), again.last());
    }
    double perStatement = 0;
    if (envInt("QUORVEL_BENCH_AUTODDL", 1) != 0) {
        const QString file = dir.filePath(QStringLiteral("autoddl.fdb"));
        newFile(file);
        perStatement = runIsql(isql, file, writeScript(dir.filePath(QStringLiteral("each.sql")), statements, false));
    }

    const double b = median(build), s = median(script), a = median(again);
    std::printf("\nSchema upgrade, %d round(s), medians; %lld statements recorded from the upgrade\n",
                rounds, static_cast<long long>(statements.size()));
    std::printf("  upgrade of a new file                 %7.2f s  %4lld transactions  %d tables and views\n", b,
                static_cast<long long>(buildTransactions), tables);
    std::printf("  floor: isql-fb, one transaction       %7.2f s  %d tables and views\n", s, scriptTables);
    std::printf("  ratio                                 %7.2fx  (target <= 1.5x)\n", s > 0 ? b / s : 0.0);
    if (perStatement > 0)
        std::printf("  isql-fb, a commit per statement       %7.2f s  (%.1fx the upgrade)\n", perStatement,
                    b > 0 ? perStatement / b : 0.0);
    std::printf("  new version on a current file         %7.2f s  %4lld transactions\n", a,
                static_cast<long long>(againTransactions));
    return 0;
}
