/*
 * Drives the built quorvel program end to end. Each round starts an in-process DevServer, points
 * the folder's Config.ini at its port, and runs the program as a child process until it exits by
 * itself. It then compares the local database with the server's rows. Both rounds share one
 * program folder, so the second start sees the database the first one left, with its stock
 * timestamp pushed back by the test in between. writeConfig must run before runProgram for each
 * server, since every server start has its own port.
 */
#include "base/Clock.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "devserver/DevServer.h"
#include "e2e/ServerRows.h"
#include "support/TestSupport.h"
#include "sync/Dataset.h"
#include "sync/TableSync.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;
using quorvel::test::localRows;
using quorvel::test::serverRows;

namespace {

// Passed to quorvel-mkdb as the user the new database knows.
const QString kUser = QStringLiteral("0000000001");


} // namespace

class TestSyncE2E : public QObject
{
    Q_OBJECT

private:
    // Truncates and rewrites Config.ini so it holds only the current server's port; the rest of
    // the connection section is the same in both rounds.
    void writeConfig(const ProgramFolderFixture &folder, int port)
    {
        QFile f(folder.path(QStringLiteral("Config.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Conexao]\nDiretorioUrl=http://127.0.0.1:%1\nDiretorioUsuario=quorveldiretorio\n"
                               "DiretorioSenha=tarvox\nApiUsuario=quorvelapiclient\nApiSenha=s3nh4-api-quorvel-demo-24\n")
                    .arg(port)
                    .toUtf8());
    }

    void runProgram(const ProgramFolderFixture &folder)
    {
        QProcess p;
        // Copies the caller's environment and adds the program folder, an offscreen platform so no
        // display is needed, the dialogs file path, the quit-when-idle switch and a 100 ms worker
        // pass.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), folder.path(QStringLiteral("dialogs.jsonl")));
        env.insert(QStringLiteral("QUORVEL_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEL_WORKER_PASS_MS"), QStringLiteral("100"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(test::binaryDir() + QStringLiteral("/quorvel"), {});
        // Allows up to 300000 ms, five minutes, for the program to quit on its own; a crash then
        // fails the exit status check.
        QVERIFY(p.waitForFinished(300000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    }

private Q_SLOTS:
    // A fresh installation that knows its user: the first start upgrades the
    // database and runs a full synchronisation; every commercial table then
    // equals the server's data for the user. After the server changed some
    // rows, a later start with an old stock refresh brings exactly those.
    void fullThenStockRefresh()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        // The folder starts without a database; quorvel-mkdb creates one for kUser, and a nonzero
        // exit code fails the test.
        QVERIFY(QProcess::execute(test::binaryDir() + QStringLiteral("/quorvel-mkdb"),
                                  {folder.databasePath(), QStringLiteral("--user"), kUser}) == 0);
        devserver::DevServerOptions options;
        // The same options object is reused for the second server, which keeps seed 7 and adds the
        // change settings.
        options.seed = 7;
        devserver::DevServer first(options);
        QVERIFY(first.start());
        writeConfig(folder, first.port());
        runProgram(folder);
        first.stop();

        QStringList before;
        {
            QSqlDatabase db = folder.open(QStringLiteral("check1"));
            QVERIFY(!db::scalar(db, QStringLiteral("select data_hora_atualizacao from parametros")).isNull());
            // Each table AtualizaGeral covers must hold, for the listed columns, the same rows as
            // the first server; an empty column list fails with the table's name.
            for (const QString &table : sync::synchronisedTables(QStringLiteral("AtualizaGeral"))) {
                QStringList columns;
                const QStringList expected = serverRows(first, table, &columns);
                QVERIFY2(!columns.isEmpty(), qPrintable(table));
                QCOMPARE(localRows(db, table, columns), expected);
            }
            QStringList columns;
            serverRows(first, QStringLiteral("ESTOQUE"), &columns);
            // Keeps the first run's local stock so the second round can show that it changed.
            before = localRows(db, QStringLiteral("ESTOQUE"), columns);
            // Clearing endereco_conexao and moving the stock timestamp two hours back sets up the
            // later start with an old stock refresh.
            db::exec(db, QStringLiteral("update parametros set endereco_conexao=null, "
                                        "data_hora_atualizacao_estoque=dateadd(-2 hour to current_timestamp)"));
        }
        // Runs after the block ends, so the db handle is destroyed before its connection is
        // closed.
        db::closeConnection(QStringLiteral("check1"));

        options.changePercent = 10;
        options.changeAfterSeconds = 0;
        devserver::DevServer second(options);
        QVERIFY(second.start());
        writeConfig(folder, second.port());
        runProgram(folder);
        second.stop();
        // Without server-side changes, the stock comparisons below would prove nothing.
        QVERIFY(second.core().dataChanged());

        QSqlDatabase db = folder.open(QStringLiteral("check2"));
        QStringList columns;
        // Stock must differ from the first run's copy and equal the second server's rows.
        const QStringList stock = serverRows(second, QStringLiteral("ESTOQUE"), &columns);
        QVERIFY(stock != before);
        QCOMPARE(localRows(db, QStringLiteral("ESTOQUE"), columns), stock);
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("dialogs.jsonl"))));
    }
};

QTEST_GUILESS_MAIN(TestSyncE2E)
#include "test_sync_e2e.moc"
