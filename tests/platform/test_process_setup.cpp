// What the program sets up for its own process: the database engine's lock
// folder of the user's own, and the restart mark that makes a restarted
// copy wait for the copy it replaces.
#include "platform/EngineLock.h"
#include "platform/Restart.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

class TestProcessSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first place that is, or can be made, a folder of this user alone
    // is taken; links and files are passed over; a folder of the user that
    // others could enter is closed to them.
    void ownPrivateFolder_data()
    {
        QTest::addColumn<QString>("first"); // what the first place holds
        QTest::addColumn<bool>("taken");    // the first place is the one taken
        QTest::newRow("nothing yet") << "none" << true;
        QTest::newRow("a folder open to others") << "open" << true;
        QTest::newRow("a link to another folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("a relative name") << "relative" << false;
    }
    void ownPrivateFolder()
    {
        QFETCH(QString, first);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QString firstPlace = dir.filePath(QStringLiteral("run/quorvel-firebird"));
        const QString second = dir.filePath(QStringLiteral("cache/quorvel/firebird-lock"));
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        if (first == QLatin1String("open")) {
            QVERIFY(QDir().mkpath(firstPlace));
            QVERIFY(::chmod(QFile::encodeName(firstPlace).constData(), 0777) == 0);
        } else if (first == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), firstPlace));
        } else if (first == QLatin1String("file")) {
            QFile f(firstPlace);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (first == QLatin1String("relative")) {
            firstPlace = QStringLiteral("quorvel-firebird");
        }
        const QString chosen = platform::ownPrivateFolder({firstPlace, second});
        QCOMPARE(chosen, taken ? firstPlace : second);
        QCOMPARE(modeOf(chosen) & 0777, mode_t(0700));
        QVERIFY(S_ISDIR(modeOf(chosen)));
    }

    // The engine's lock folder: under the user's runtime folder when there
    // is one, else in the user's cache folder; a folder the environment
    // names already is kept.
    void engineLockFolder_data()
    {
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<bool>("preset");
        QTest::addColumn<QString>("expected"); // relative to the scratch folder
        QTest::newRow("runtime folder") << true << false << "run/quorvel-firebird";
        QTest::newRow("no runtime folder") << false << false << "cache/quorvel/firebird-lock";
        QTest::newRow("set by the environment") << true << true << "mine";
    }
    void engineLockFolder()
    {
        QFETCH(bool, runtime);
        QFETCH(bool, preset);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        const QByteArray oldLock = qgetenv("FIREBIRD_LOCK");
        auto restore = qScopeGuard([&] {
            for (const auto &[name, value] : {std::pair{"XDG_RUNTIME_DIR", oldRuntime}, std::pair{"XDG_CACHE_HOME", oldCache},
                                              std::pair{"FIREBIRD_LOCK", oldLock}}) {
                if (value.isNull())
                    qunsetenv(name);
                else
                    qputenv(name, value);
            }
        });
        QDir().mkpath(dir.filePath(QStringLiteral("run")));
        if (runtime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        if (preset)
            qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.filePath(QStringLiteral("mine"))));
        else
            qunsetenv("FIREBIRD_LOCK");
        const QString folder = platform::useOwnEngineLockFolder();
        QCOMPARE(folder, dir.filePath(expected));
        QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), folder);
        if (!preset)
            QCOMPARE(modeOf(folder) & 0777, mode_t(0700));
    }

    // The restart mark names this process once, whatever the arguments
    // held before; the new copy reads it back.
    void restartArguments()
    {
        const QStringList args = platform::restartArguments(
            {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--restarted-from=12")}, 345);
        QCOMPARE(args, (QStringList{"-platform", "offscreen", "--restarted-from=345"}));
        QCOMPARE(platform::restartedFrom(args), std::optional<qint64>(345));
        QCOMPARE(platform::restartedFrom({QStringLiteral("--restarted-from=x")}), std::nullopt);
        QCOMPARE(platform::restartedFrom({}), std::nullopt);
    }

    // Waiting for the copy a restart replaces: an ended process (also one
    // not yet reaped) and an unknown one are over; a running one is waited
    // for until it ends, or until the bound when it does not.
    void waitForProcessEnd()
    {
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        QVERIFY(!platform::waitForProcessEnd(pid, 50));
        // Ended but not reaped (no event loop ran): a zombie has ended.
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(platform::waitForProcessEnd(pid, test::kHangGuardMs));
        child.waitForFinished();
        QVERIFY(platform::waitForProcessEnd(pid, 0));
        QVERIFY(platform::waitForProcessEnd(::getpid(), 0));
    }
};

QTEST_GUILESS_MAIN(TestProcessSetup)
#include "test_process_setup.moc"
