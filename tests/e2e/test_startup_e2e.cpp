/*
 * Launches the real program as a child process on a prepared program folder and checks its startup
 * from outside. The checks read the log file, the dialog texts the program writes to
 * dialogs.jsonl, the database it leaves behind and the requests a DevServer counted. start builds
 * the environment every test uses. Where the program must synchronise, prepareUser points the
 * folder at a running DevServer before launch. startedCopies and dialogTexts read back what the
 * program wrote. Each test owns its own folder, server and processes, so no state crosses between
 * tests.
 */
#include "db/Connection.h"
#include "db/Schema.h"
#include "devserver/DevServer.h"
#include "e2e/Processes.h"
#include "support/TestSupport.h"
#include "sync/Updates.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;
using quorvel::test::processesWithArgument;
using quorvel::test::processRunning;
using quorvel::test::restartMark;

namespace {

// The user id prepareUser writes into parametros.
const QString kUser = QStringLiteral("0000000001");

} // namespace

class TestStartupE2E : public QObject
{
    Q_OBJECT

private:
    // Returns a process that has been started but not waited for, and the caller owns it. Removing
    // FIREBIRD_LOCK from the inherited environment leaves the lock folder to the program, which
    // the fresh-folder test then finds under runtime/quorvel-firebird. quitWhenIdle is passed as
    // true by the tests that wait for the program to end by itself.
    static QProcess *start(const ProgramFolderFixture &folder, bool quitWhenIdle)
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), folder.path());
        // The user's own runtime folder: the engine's lock folder goes there.
        const QString runtime = folder.path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        env.insert(QStringLiteral("QUORVEL_WORKER_PASS_MS"), QStringLiteral("50"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), folder.path(QStringLiteral("dialogs.jsonl")));
        if (quitWhenIdle)
            env.insert(QStringLiteral("QUORVEL_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(test::binaryDir() + QStringLiteral("/quorvel"), {});
        return p;
    }

    static QString readText(const QString &path)
    {
        QFile f(path);
        // An unreadable or not-yet-created file reads as empty, so polling before the log exists
        // simply sees no match.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The demo user's installation, never synchronised, talking to `server`.
    static void prepareUser(ProgramFolderFixture &folder, const devserver::DevServer &server)
    {
        {
            // The inner block ends the database handle before the named connection is closed.
            QSqlDatabase db = folder.open(QStringLiteral("setup"));
            db::exec(db,
                     QStringLiteral("update parametros set usuario_id=:u, status='S', tipo_conexao='Interna', endereco_conexao=null, "
                                    "data_hora_atualizacao=null, data_hora_atualizacao_estoque=null"),
                     {{":u", kUser}});
        }
        db::closeConnection(QStringLiteral("setup"));
        // QSettings writes the values to the file when it goes out of scope at the end of this
        // function.
        QSettings ini(folder.path(QStringLiteral("Config.ini")), QSettings::IniFormat);
        const devserver::DevServerOptions defaults;
        ini.setValue(QStringLiteral("Conexao/DiretorioUrl"), server.baseUrl());
        ini.setValue(QStringLiteral("Conexao/DiretorioUsuario"), defaults.directoryUser);
        ini.setValue(QStringLiteral("Conexao/DiretorioSenha"), defaults.directoryPassword);
        ini.setValue(QStringLiteral("Conexao/ApiUsuario"), defaults.apiUser);
        ini.setValue(QStringLiteral("Conexao/ApiSenha"), defaults.apiPassword);
    }

    // The process ids of the copies that started, in the log's order.
    static QList<qint64> startedCopies(const ProgramFolderFixture &folder)
    {
        QList<qint64> out;
        // Captures the digits after "process " on each start line; compiled once, with the whole
        // log re-read on every call.
        static const QRegularExpression started(QStringLiteral("quorvel.app: Started .* process (\\d+)"));
        auto it = started.globalMatch(readText(folder.path(QStringLiteral("Logs/quorvel.log"))));
        while (it.hasNext())
            out << it.next().captured(1).toLongLong();
        return out;
    }

    // Takes the "text" field of each line in dialogs.jsonl. A line that is not a JSON object adds
    // an empty string, and a missing file gives an empty list.
    static QStringList dialogTexts(const ProgramFolderFixture &folder)
    {
        QStringList out;
        QFile f(folder.path(QStringLiteral("dialogs.jsonl")));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                out << QJsonDocument::fromJson(f.readLine()).object().value(QStringLiteral("text")).toString();
        return out;
    }

private Q_SLOTS:
    // A fresh program folder: the database is copied from DB_NOVO.FBD, which
    // is at the current schema already (no upgrade runs), and the folders
    // are created.
    void freshFolderStartsOnCurrentSchema()
    {
        // Database::None starts from a folder without a database, and quitWhenIdle lets the
        // program end by itself.
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        std::unique_ptr<QProcess> p(start(folder, true));
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        // No dialog at all was shown.
        QCOMPARE(dialogTexts(folder), QStringList());
        QVERIFY(QDir(folder.path(QStringLiteral("Banners Promocionais"))).exists());
        // The log file of the program folder tells when the copy started and ended.
        const QString log = readText(folder.path(QStringLiteral("Logs/quorvel.log")));
        QVERIFY2(log.contains(QStringLiteral("INFO  quorvel.app: Started Quorvel Brenvale version ")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("INFO  quorvel.app: Ended with code 0")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("INFO  quorvel.db: Fresh database copied from DB_NOVO.FBD")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("Schema upgraded")), qPrintable(log));
        // The engine kept its lock files in a folder of the user's own.
        const QString locks = folder.path(QStringLiteral("runtime/quorvel-firebird"));
        QVERIFY2(QFileInfo(locks).isDir(), qPrintable(locks));
        // No group or other permission bits may be set.
        QCOMPARE(QFileInfo(locks).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                                   | QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY2(QFile::exists(locks + QStringLiteral("/fb_init")), qPrintable(QDir(locks).entryList().join(QLatin1Char(' '))));
        QSqlDatabase db = folder.open();
        // The stored version must equal the version the test was built with.
        QCOMPARE(db::scalar(db, QStringLiteral("select versao from parametros")).toString(), QStringLiteral(QUORVEL_VERSION));
        const int tables = db::scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0")).toInt();
        QCOMPARE(tables, db::schemaTables().size() + 2);
    }

    void secondCopyIsRefused()
    {
        // A folder with an upgraded database and a company name, so the first copy starts and
        // keeps running.
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded, QStringLiteral("Sortana"));
        std::unique_ptr<QProcess> first(start(folder, false));
        QVERIFY(first->waitForStarted());
        // The running copy writes its log only once it holds the single-instance lock.
        QUORVEL_WAIT_UNTIL("the first copy holds the single-instance lock", [&] {
            return readText(folder.path(QStringLiteral("Logs/quorvel.log"))).contains(QStringLiteral("Started"))
                || first->state() != QProcess::Running;
        });
        // Confirms the lock is held by a live copy rather than one that already exited.
        QCOMPARE(first->state(), QProcess::Running);
        std::unique_ptr<QProcess> second(start(folder, false));
        // The second copy must end by itself within 60 s, having shown the "already open" dialog,
        // while the first keeps running.
        QVERIFY(second->waitForFinished(60000));
        QVERIFY(dialogTexts(folder).contains(QStringLiteral("Aplicativo já está aberto!")));
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(30000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    }

    // Closing the program (a termination signal, the end of the session)
    // while the worker waits on a server that never answers: the call ends
    // at once and the program ends normally, long before the call's own
    // deadline.
    void closingEndsACallInFlight_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP (session end)") << int(SIGHUP);
    }
    void closingEndsACallInFlight()
    {
        QFETCH(int, signal);
        devserver::DevServerOptions options;
        devserver::FaultRule silent;
        // A fault rule that makes the server take BuscaAtualizacao without answering.
        QVERIFY(devserver::parseFaultRule(QStringLiteral("BuscaAtualizacao:silent:100"), &silent));
        options.faults << silent;
        devserver::DevServer server(options);
        QVERIFY(server.start());
        ProgramFolderFixture folder;
        prepareUser(folder, server);
        std::unique_ptr<QProcess> p(start(folder, false));
        // Waits until the server has counted the request, so the signal arrives while the call is
        // in flight.
        QUORVEL_WAIT_UNTIL("the table update waits for the server",
                           [&] { return server.core().requestCount(QStringLiteral("BuscaAtualizacao")) >= 1; });
        QCOMPARE(p->state(), QProcess::Running);
        ::kill(pid_t(p->processId()), signal);
        QUORVEL_WAIT_UNTIL("the program's end", [&] { return p->state() == QProcess::NotRunning; });
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        const QString log = readText(folder.path(QStringLiteral("Logs/quorvel.log")));
        QVERIFY2(log.contains(QStringLiteral("BuscaAtualizacao ended: the program is closing")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Ended with code 0")), qPrintable(log));
        // Exactly one request means the program did not retry the call while closing.
        QCOMPARE(server.core().requestCount(QStringLiteral("BuscaAtualizacao")), 1);
    }

    // Runtime files downloaded (the logo): the program restarts once; the
    // new copy waits for the old one to end before it opens the database,
    // synchronises, and does not restart again, even when the server sends
    // the logo at every check, or a different one every time.
    void restartAfterDownloadedFiles_data()
    {
        QTest::addColumn<bool>("always");
        QTest::addColumn<bool>("changing");
        QTest::newRow("logo sent when missing") << false << false;
        QTest::newRow("logo sent at every check") << true << false;
        QTest::newRow("a different logo every time") << true << true;
    }
    void restartAfterDownloadedFiles()
    {
        QFETCH(bool, always);
        QFETCH(bool, changing);
        devserver::DevServerOptions options;
        options.updates.sendLogo = true;
        options.updates.logoEveryTime = always;
        options.updates.logoChanging = changing;
        devserver::DevServer server(options);
        QVERIFY(server.start());
        ProgramFolderFixture folder;
        prepareUser(folder, server);
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("Logo/logo.png"))));

        // The first copy downloads the logo, asks for a restart, and ends.
        std::unique_ptr<QProcess> first(start(folder, true));
        QUORVEL_WAIT_UNTIL("the first copy's end", [&] { return first->state() == QProcess::NotRunning; });
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        // The restarted copy may have started already.
        QList<qint64> copies = startedCopies(folder);
        QVERIFY(!copies.isEmpty());
        // Ends when a second start appears in the log, or when no process carries the first copy's
        // restart mark anymore. If no restart happens, the count check below fails instead of
        // hanging.
        QUORVEL_WAIT_UNTIL("the restarted copy", [&] {
            copies = startedCopies(folder);
            return copies.size() >= 2 || processesWithArgument(restartMark(copies.value(0))).isEmpty();
        });
        QCOMPARE(copies.size(), 2);
        QUORVEL_WAIT_UNTIL("the restarted copy's end", [&] { return !processRunning(copies[1]); });
        // It started no further copy.
        QCOMPARE(processesWithArgument(restartMark(copies[1])), QList<qint64>());
        QCOMPARE(startedCopies(folder).size(), 2);

        const QStringList dialogs = dialogTexts(folder);
        // The restart dialog appears once in total, from the first copy only.
        QCOMPARE(dialogs.count(sync::updates::filesRestartText()), 1);
        for (const QString &text : dialogs)
            QVERIFY2(!text.contains(QStringLiteral("Erro ao conectar")), qPrintable(text));
        const QString log = readText(folder.path(QStringLiteral("Logs/quorvel.log")));
        QVERIFY2(log.contains(QStringLiteral("Started by a restart")), qPrintable(log));
        QCOMPARE(int(log.count(QStringLiteral("Ended with code 0"))), 2);
        QVERIFY(QFile::exists(folder.path(QStringLiteral("Logo/logo.png"))));
        QSqlDatabase db = folder.open(QStringLiteral("check"));
        // The restarted copy opened the database and synchronised.
        QVERIFY(!db::scalar(db, QStringLiteral("select data_hora_atualizacao from parametros")).isNull());
        // Both copies asked the server for files.
        QVERIFY(server.core().requestCount(QStringLiteral("DownloadArquivos")) >= 2);
    }

    void missingCompanyFile()
    {
        // An empty company name: the program stops with the missing-company dialog as the only
        // one.
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded, QString());
        std::unique_ptr<QProcess> p(start(folder, true));
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(dialogTexts(folder), QStringList{QStringLiteral("Falta definir a Empresa!")});
    }
};

QTEST_GUILESS_MAIN(TestStartupE2E)
#include "test_startup_e2e.moc"
