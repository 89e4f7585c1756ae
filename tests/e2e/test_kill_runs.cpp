// Operations ended with SIGKILL at chosen moments, then started again: the
// real program during a full synchronisation, and the kill helper (one
// operation of the program each) during a schema upgrade, an integration
// import, the finishing of an order and the swap of an update. After each
// kill the stored state must be whole (every table entirely old or entirely
// new, no order half stored, an executable in place), and after the start
// that follows nothing is lost or doubled and the user's working order is
// exactly as it was.
//
// The self-restart after downloaded files is killed too: the copy that
// restarts and the copy it started, at one moment.
//
// The kill moments are drawn from a fixed seed; QUORVEL_KILL_ROUNDS (3 by
// default) sets how many kills each operation gets and QUORVEL_KILL_SEED
// the seed.

#include "db/Connection.h"
#include "db/Schema.h"
#include "devserver/DevServer.h"
#include "e2e/Processes.h"
#include "e2e/ServerRows.h"
#include "integration/TextFormat.h"
#include "support/TestSupport.h"
#include "sync/Dataset.h"
#include "sync/TableSync.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <functional>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;
using quorvel::test::localRows;
using quorvel::test::serverRows;

namespace {

const QString kUser = QStringLiteral("0000000001");

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}


// The working order as the user left it: every row with a quantity or a
// combo mark, with its block flags and change time.
QStringList workingOrderState(QSqlDatabase db)
{
    QStringList out;
    QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, bloqueado, data_hora_alteracao "
                                              "from produtos where quantidade is not null or tabela_promocional_id is not null "
                                              "order by produto_id"));
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                           q.value(4).toDateTime().toString(Qt::ISODate)}
                   .join(QLatin1Char('|'));
    return out;
}

// The same rows as they wait in PRODUTOS_TEMP.
QStringList parkedState(QSqlDatabase db)
{
    QStringList out;
    QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, bloqueado, data_hora_alteracao "
                                              "from produtos_temp order by produto_id"));
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                           q.value(4).toDateTime().toString(Qt::ISODate)}
                   .join(QLatin1Char('|'));
    return out;
}

// Stored orders: "id|status|customer order|item count".
QStringList storedOrders(QSqlDatabase db)
{
    QStringList out;
    QSqlQuery q = db::exec(db, QStringLiteral("select p.pedido_id, p.status, coalesce(p.pedido_cliente,''), "
                                              "(select count(*) from pedido_item i where i.pedido_id=p.pedido_id) "
                                              "from pedido p order by p.pedido_id"));
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}.join(
            QLatin1Char('|'));
    return out;
}

QString closedPackage(QSqlDatabase db)
{
    return db::scalar(db, QStringLiteral("select coalesce(promocao_fechada,'-') || '|' || coalesce(tipo_pgto_fechada,'-') || '|' "
                                         "|| coalesce(tabela_id_fechada,'-') from parametros"))
        .toString();
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// One run of a program that may be killed.
struct Run
{
    bool begun = false; // the helper said "begin"
    bool ended = false; // and "end"
    bool killed = false;
    int exitCode = -1;
    qint64 elapsedMs = 0; // from the start (or from "begin") to the end
};

} // namespace

class TestKillRuns : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder; // the installation of the running case
    std::unique_ptr<devserver::DevServer> m_server; // seed 7, as the base was synchronised
    QString m_base;                                 // synchronised database file
    QString m_baseConfig;
    QTemporaryDir m_store;
    QRandomGenerator m_random;
    int m_rounds = 3;
    QStringList m_summary;

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), m_folder->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), m_folder->path(QStringLiteral("dialogs.jsonl")));
        env.insert(QStringLiteral("QUORVEL_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEL_WORKER_PASS_MS"), QStringLiteral("50"));
        const QString runtime = m_folder->path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("TMPDIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->path(QStringLiteral("config")));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return env;
    }

    // Starts `program`; with `killAfterMs` ends it with SIGKILL that long
    // after its start, after the helper's "begin" when `fromBegin`, or after
    // `started` holds.
    Run run(const QString &program, const QStringList &args, std::optional<int> killAfterMs, bool fromBegin,
            const std::function<bool()> &started = {})
    {
        Run r;
        QProcess p;
        p.setProcessEnvironment(programEnvironment());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        p.start(program, args);
        if (!p.waitForStarted(-1))
            return r;
        clock.start();
        QByteArray out;
        if (fromBegin) {
            while (!out.contains("begin") && p.state() == QProcess::Running) {
                p.waitForReadyRead(-1);
                out += p.readAllStandardOutput();
            }
            clock.restart();
        }
        if (started) {
            while (!started() && p.state() == QProcess::Running)
                p.waitForFinished(5);
            r.begun = started();
            clock.restart();
        }
        if (killAfterMs && p.state() == QProcess::Running) {
            QThread::msleep(*killAfterMs);
            if (p.state() == QProcess::Running) {
                p.kill();
                r.killed = true;
            }
        }
        p.waitForFinished(-1);
        r.elapsedMs = clock.elapsed();
        out += p.readAllStandardOutput();
        r.begun = r.begun || out.contains("begin");
        r.ended = out.contains("end");
        if (r.killed && p.exitStatus() == QProcess::NormalExit)
            r.killed = false; // it had ended on its own before the signal
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    Run runProgram(std::optional<int> killAfterMs = std::nullopt, const std::function<bool()> &started = {})
    {
        return run(test::binaryDir() + QStringLiteral("/quorvel"), {}, killAfterMs, false, started);
    }

    // The program and the copy it starts when it restarts itself. With
    // `killAfterMs`, both (whichever are running) get SIGKILL that long
    // after `started` holds; the copies are otherwise awaited to their end.
    // `copies` gets the number of copies a restart started.
    Run runRestarting(std::optional<int> killAfterMs, const std::function<bool()> &started, int *copies)
    {
        Run r;
        *copies = 0;
        QProcess p;
        p.setProcessEnvironment(programEnvironment());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(test::binaryDir() + QStringLiteral("/quorvel"), {});
        if (!p.waitForStarted(-1))
            return r;
        QList<qint64> chain{p.processId()};
        QElapsedTimer clock;
        clock.start();
        while (!started() && p.state() == QProcess::Running)
            p.waitForFinished(5);
        r.begun = started();
        clock.restart();
        // Every process of this installation, a copy being started included.
        const QString home = QStringLiteral("QUORVEL_HOME=") + m_folder->path();
        const QString program = test::binaryDir() + QStringLiteral("/quorvel");
        if (killAfterMs) {
            QThread::msleep(*killAfterMs);
            // As a power cut: whatever runs on the installation ends now,
            // a copy that is just replacing its image included (it shows
            // its environment again a moment later).
            for (;;) {
                int starting = 0;
                const QList<qint64> running = test::processesWithEnvironment(home, program, &starting);
                if (running.isEmpty() && starting == 0)
                    break;
                for (const qint64 pid : running)
                    ::kill(pid_t(pid), SIGKILL);
                r.killed = r.killed || !running.isEmpty();
                p.waitForFinished(running.isEmpty() ? 1 : 5);
            }
            // The cut is over once nothing holds the database any more: a
            // killed process with many threads lets go of its files a while
            // after it stopped showing its environment.
            for (QList<qint64> holders = test::processesHolding(m_folder->databasePath()); !holders.isEmpty();
                 holders = test::processesHolding(m_folder->databasePath())) {
                for (const qint64 pid : holders)
                    ::kill(pid_t(pid), SIGKILL);
                QThread::msleep(5);
            }
        }
        p.waitForFinished(-1);
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Each copy is started before the one that starts it ends.
        for (;;) {
            const QList<qint64> next = test::processesWithArgument(test::restartMark(chain.last()));
            if (next.isEmpty()) {
                // A copy still being started shows its mark once it runs.
                int starting = 0;
                if (test::processesWithEnvironment(home, program, &starting).isEmpty() && starting == 0)
                    break;
                QThread::msleep(5);
                continue;
            }
            ++*copies;
            chain << next.first();
            while (test::processRunning(chain.last()))
                QThread::msleep(5);
        }
        r.elapsedMs = clock.elapsed();
        return r;
    }

    Run runHelper(const QStringList &args, std::optional<int> killAfterMs = std::nullopt)
    {
        return run(test::binaryDir() + QStringLiteral("/quorvel-kill-helper"), args, killAfterMs, true);
    }

    int killMoment(qint64 durationMs) { return int(m_random.bounded(qMax<qint64>(1, durationMs))); }

    // A new installation holding a copy of the synchronised base.
    void freshInstallation()
    {
        m_folder.reset();
        m_folder = std::make_unique<ProgramFolderFixture>(ProgramFolderFixture::Database::None);
        QDir().mkpath(m_folder->path(QStringLiteral("db")));
        QVERIFY(copyFile(m_base, m_folder->databasePath()));
        QVERIFY(copyFile(m_baseConfig, m_folder->path(QStringLiteral("Config.ini"))));
    }

    QSqlDatabase open() { return m_folder->open(QStringLiteral("check")); }

    // Moves the installation to another server's directory: the address the
    // first one's directory delivered is forgotten, so the program asks the
    // new directory as a re-pointed installation does.
    void pointAt(const devserver::DevServer &server)
    {
        QSettings(m_folder->path(QStringLiteral("Config.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Conexao/DiretorioUrl"), server.baseUrl());
        db::exec(open(), QStringLiteral("UPDATE PARAMETROS SET ENDERECO_CONEXAO = NULL"));
        close();
    }
    void close() { db::closeConnection(QStringLiteral("check")); }

    // The user's order in progress: three products of the customer's table,
    // one of them in a combo, and an order stored earlier.
    struct Sale
    {
        QString customerId;
        QString cnpj;
        QString tableId;
        QStringList products; // in the table, with unique bar codes
        QStringList barCodes;
    };
    Sale userOrder(QSqlDatabase db, int productCount)
    {
        Sale sale;
        QSqlQuery c = db::exec(db, QStringLiteral("select first 1 c.cliente_id, c.cnpj, t.tabela_id from clientes c join estados e "
                                                  "on e.uf=c.uf join tabela_preco_cliente t on t.cliente_id=c.cliente_id where "
                                                  "c.cnpj is not null order by c.cliente_id, t.tabela_id"));
        if (!c.next())
            return sale;
        sale.customerId = c.value(0).toString();
        sale.cnpj = c.value(1).toString();
        sale.tableId = c.value(2).toString();
        c.finish();
        QSqlQuery p = db::exec(
            db,
            QStringLiteral("select first %1 p.produto_id, p.codigo_barra from produtos p join tabela_preco_item t on "
                           "t.produto_id=p.produto_id and t.tabela_id=:t join estoque e on e.produto_id=p.produto_id where "
                           "e.quantidade >= 20 and char_length(p.codigo_barra) between 8 and 15 and not exists (select 1 from "
                           "produtos_blo_cliente b where b.cliente_id=:c and b.produto_id=p.produto_id) and (select count(*) "
                           "from produtos x where x.codigo_barra=p.codigo_barra)=1 order by p.produto_id")
                .arg(productCount),
            {{":t", sale.tableId}, {":c", sale.customerId}});
        while (p.next()) {
            sale.products << p.value(0).toString();
            sale.barCodes << p.value(1).toString();
        }
        return sale;
    }

    void putWorkingOrder(QSqlDatabase db, const QStringList &products)
    {
        db::exec(db, QStringLiteral("update produtos set quantidade=null, tabela_promocional_id=null"));
        for (int i = 0; i < products.size(); ++i)
            db::exec(db,
                     QStringLiteral("update produtos set quantidade=:q, tabela_promocional_id=:k, bloqueado=:b, "
                                    "data_hora_alteracao=:d where produto_id=:p"),
                     {{":q", 2 + i},
                      {":k", i == 0 ? QVariant(QStringLiteral("K9")) : QVariant(QMetaType::fromType<QString>())},
                      {":b", i == 0 ? QStringLiteral("S") : QStringLiteral("N")},
                      {":d", QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6 + i))},
                      {":p", products.at(i)}});
    }

    void record(const QString &operation, int kills, int inside)
    {
        m_summary << QStringLiteral("%1: %2 kills survived, %3 of them inside the operation").arg(operation).arg(kills).arg(inside);
        qInfo().noquote() << m_summary.last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_rounds = envNumber("QUORVEL_KILL_ROUNDS", 3);
        m_random.seed(quint32(envNumber("QUORVEL_KILL_SEED", 20261215)));
        devserver::DevServerOptions options;
        options.seed = 7;
        m_server = std::make_unique<devserver::DevServer>(options);
        QVERIFY(m_server->start());

        // The base installation: a full synchronisation of the demo user.
        m_folder = std::make_unique<ProgramFolderFixture>(ProgramFolderFixture::Database::None);
        QVERIFY(QProcess::execute(test::binaryDir() + QStringLiteral("/quorvel-mkdb"),
                                  {m_folder->databasePath(), QStringLiteral("--user"), kUser})
                == 0);
        {
            QSettings ini(m_folder->path(QStringLiteral("Config.ini")), QSettings::IniFormat);
            const devserver::DevServerOptions defaults;
            ini.setValue(QStringLiteral("Conexao/DiretorioUrl"), m_server->baseUrl());
            ini.setValue(QStringLiteral("Conexao/DiretorioUsuario"), defaults.directoryUser);
            ini.setValue(QStringLiteral("Conexao/DiretorioSenha"), defaults.directoryPassword);
            ini.setValue(QStringLiteral("Conexao/ApiUsuario"), defaults.apiUser);
            ini.setValue(QStringLiteral("Conexao/ApiSenha"), defaults.apiPassword);
        }
        const Run first = runProgram();
        QCOMPARE(first.exitCode, 0);
        m_base = m_store.filePath(QStringLiteral("base.fbd"));
        m_baseConfig = m_store.filePath(QStringLiteral("Config.ini"));
        QVERIFY(copyFile(m_folder->databasePath(), m_base));
        QVERIFY(copyFile(m_folder->path(QStringLiteral("Config.ini")), m_baseConfig));
        m_folder.reset();
    }

    void cleanupTestCase()
    {
        for (const QString &line : std::as_const(m_summary))
            qInfo().noquote() << line;
        m_folder.reset();
        m_server.reset();
    }

    // The real program synchronises everything again from a server whose
    // data changed. Killed at any moment, each table holds its old rows or
    // the new ones, never a mix; the working order and the stored orders
    // are untouched; the next start brings every table up to date.
    void fullSynchronisation()
    {
        devserver::DevServerOptions options;
        options.seed = 7;
        options.changePercent = 10;
        options.changeAfterSeconds = 0;
        devserver::DevServer changed(options);
        QVERIFY(changed.start());

        freshInstallation();
        const QStringList tables = sync::synchronisedTables(QStringLiteral("AtualizaGeral"));
        QHash<QString, QStringList> columns;
        QHash<QString, QStringList> oldRows;
        QStringList order;
        QStringList orders;
        {
            QSqlDatabase db = open();
            putWorkingOrder(db, userOrder(db, 3).products);
            db::exec(db, QStringLiteral("update parametros set data_hora_atualizacao=null"));
            for (const QString &table : tables) {
                QStringList c;
                serverRows(*m_server, table, &c);
                QVERIFY2(!c.isEmpty(), qPrintable(table));
                columns.insert(table, c);
                oldRows.insert(table, localRows(db, table, c));
            }
            order = workingOrderState(db);
            orders = storedOrders(db);
            QCOMPARE(order.size(), 3);
        }
        close();
        pointAt(changed);
        const QString start = m_store.filePath(QStringLiteral("sync-start.fbd"));
        QVERIFY(copyFile(m_folder->databasePath(), start));

        // The synchronisation starts with the table request; the kills land
        // between it and the end of the run.
        int requests = 0;
        auto synchronising = [&changed, &requests] {
            return changed.core().requestCount(QStringLiteral("BuscaAtualizacao")) > requests;
        };
        // A run to its end: how long it takes, and what "new" is.
        const Run whole = runProgram(std::nullopt, synchronising);
        QVERIFY(whole.begun);
        QCOMPARE(whole.exitCode, 0);
        QHash<QString, QStringList> newRows;
        {
            QSqlDatabase db = open();
            for (const QString &table : tables) {
                QStringList c;
                newRows.insert(table, serverRows(changed, table, &c));
                QCOMPARE(localRows(db, table, columns.value(table)), newRows.value(table));
            }
            QCOMPARE(workingOrderState(db), order);
        }
        close();
        int changedTables = 0;
        for (const QString &table : tables)
            changedTables += oldRows.value(table) != newRows.value(table) ? 1 : 0;
        QVERIFY(changedTables > 0);

        int inside = 0;
        int mixed = 0;
        for (int round = 0; round < m_rounds; ++round) {
            QVERIFY(copyFile(start, m_folder->databasePath()));
            const int moment = killMoment(whole.elapsedMs);
            requests = changed.core().requestCount(QStringLiteral("BuscaAtualizacao"));
            const Run killed = runProgram(moment, synchronising);
            int tablesNew = 0;
            {
                QSqlDatabase db = open();
                for (const QString &table : tables) {
                    const QStringList now = localRows(db, table, columns.value(table));
                    QVERIFY2(now == oldRows.value(table) || now == newRows.value(table),
                             qPrintable(QStringLiteral("%1 mixed after a kill at %2 ms").arg(table).arg(moment)));
                    tablesNew += now == newRows.value(table) && now != oldRows.value(table) ? 1 : 0;
                }
                QCOMPARE(workingOrderState(db), order);
                QCOMPARE(storedOrders(db), orders);
            }
            close();
            inside += killed.killed && killed.begun ? 1 : 0;
            mixed += tablesNew > 0 && tablesNew < changedTables ? 1 : 0;

            QCOMPARE(runProgram().exitCode, 0);
            QSqlDatabase db = open();
            for (const QString &table : tables)
                QCOMPARE(localRows(db, table, columns.value(table)), newRows.value(table));
            QCOMPARE(workingOrderState(db), order);
            QCOMPARE(storedOrders(db), orders);
            close();
        }
        record(QStringLiteral("full synchronisation (program; %1 of %2 changed tables; %3 kills left some of them new "
                              "and others old)")
                   .arg(changedTables)
                   .arg(tables.size())
                   .arg(mixed),
               m_rounds, inside);
    }

    // The program downloads the logo and restarts itself. Killed at any
    // moment of the restart (the copy that ends, the copy that starts, or
    // both), the logo is absent or whole, the working order and the stored
    // orders are untouched, and the next start opens the database (no
    // "Erro ao conectar"), restarts at most once and ends normally.
    void selfRestart()
    {
        devserver::DevServerOptions options;
        options.seed = 7;
        options.updates.sendLogo = true;
        devserver::DevServer server(options);
        QVERIFY(server.start());
        const QByteArray logo = devserver::UpdatesService::drawLogo();

        freshInstallation();
        QStringList order;
        QStringList orders;
        {
            QSqlDatabase db = open();
            putWorkingOrder(db, userOrder(db, 3).products);
            order = workingOrderState(db);
            orders = storedOrders(db);
        }
        close();
        pointAt(server);
        const QString start = m_store.filePath(QStringLiteral("restart-start.fbd"));
        QVERIFY(copyFile(m_folder->databasePath(), start));
        const QString logoPath = m_folder->path(QStringLiteral("Logo/logo.png"));
        auto reset = [&] {
            // The runtime files the server sends (the program's folder "Logo").
            for (const char *file : {"Logo/logo.png", "Logo/Icone.ico", "Logo/icone.ico"})
                QFile::remove(m_folder->path(QLatin1String(file)));
            QFile::remove(m_folder->path(QStringLiteral("dialogs.jsonl")));
            QVERIFY(copyFile(start, m_folder->databasePath()));
        };
        auto contents = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        auto connectErrors = [&] {
            QFile f(m_folder->path(QStringLiteral("dialogs.jsonl")));
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Erro ao conectar")) : 0;
        };
        int downloads = 0;
        auto downloading = [&server, &downloads] {
            return server.core().requestCount(QStringLiteral("DownloadArquivos")) > downloads;
        };

        // A restart to its end: from the download to the restarted copy's end.
        reset();
        int copies = 0;
        const Run whole = runRestarting(std::nullopt, downloading, &copies);
        QVERIFY(whole.begun);
        QCOMPARE(whole.exitCode, 0);
        QCOMPARE(copies, 1);
        QVERIFY(contents(logoPath) == logo);
        QCOMPARE(connectErrors(), 0);

        int inside = 0;
        for (int round = 0; round < m_rounds; ++round) {
            reset();
            downloads = server.core().requestCount(QStringLiteral("DownloadArquivos"));
            const int moment = killMoment(whole.elapsedMs);
            const Run killed = runRestarting(moment, downloading, &copies);
            inside += killed.killed && killed.begun ? 1 : 0;
            QVERIFY(copies <= 1);
            const QByteArray now = contents(logoPath);
            QVERIFY2(now.isEmpty() || now == logo, qPrintable(QStringLiteral("a partial logo after a kill at %1 ms").arg(moment)));
            {
                const QList<qint64> holders = test::processesHolding(m_folder->databasePath());
                QVERIFY2(holders.isEmpty(), qPrintable(QStringLiteral("after a kill at %1 ms the database is still held").arg(moment)));
                QSqlDatabase db = open();
                QCOMPARE(workingOrderState(db), order);
                QCOMPARE(storedOrders(db), orders);
            }
            close();

            QFile::remove(m_folder->path(QStringLiteral("dialogs.jsonl")));
            downloads = server.core().requestCount(QStringLiteral("DownloadArquivos"));
            const Run next = runRestarting(std::nullopt, [] { return true; }, &copies);
            QCOMPARE(next.exitCode, 0);
            QVERIFY(copies <= 1);
            QCOMPARE(connectErrors(), 0);
            QVERIFY(contents(logoPath) == logo);
            QSqlDatabase db = open();
            QCOMPARE(workingOrderState(db), order);
            QCOMPARE(storedOrders(db), orders);
            close();
        }
        record(QStringLiteral("self-restart after downloaded files (program)"), m_rounds, inside);
    }

    // The schema upgrade parks the working order and empties the
    // commercial tables. Killed at any moment, the order is either still
    // in PRODUTOS or parked whole, never lost; run again it ends with the
    // order parked exactly once, and the program's next start brings it
    // back with the product synchronisation.
    void schemaUpgrade()
    {
        freshInstallation();
        QStringList order;
        QStringList orders;
        {
            QSqlDatabase db = open();
            putWorkingOrder(db, userOrder(db, 3).products);
            order = workingOrderState(db);
            orders = storedOrders(db);
            db::exec(db, QStringLiteral("update parametros set versao='0.0.0.1'"));
        }
        close();
        const QString start = m_store.filePath(QStringLiteral("upgrade-start.fbd"));
        QVERIFY(copyFile(m_folder->databasePath(), start));
        const QStringList args{QStringLiteral("upgrade"), m_folder->path(), QStringLiteral(QUORVEL_VERSION)};

        const Run whole = runHelper(args);
        QCOMPARE(whole.exitCode, 0);

        int inside = 0;
        for (int round = 0; round < m_rounds; ++round) {
            QVERIFY(copyFile(start, m_folder->databasePath()));
            const Run killed = runHelper(args, killMoment(whole.elapsedMs));
            inside += killed.killed && killed.begun ? 1 : 0;
            {
                QSqlDatabase db = open();
                // Each row of the order is in PRODUTOS or parked, and a
                // parked order is whole.
                const QStringList parked = parkedState(db);
                const QStringList working = workingOrderState(db);
                QVERIFY2(parked.isEmpty() ? working == order : parked == order && working.isEmpty(),
                         qPrintable(QStringLiteral("working %1, parked %2").arg(working.join(QLatin1Char(',')),
                                                                                 parked.join(QLatin1Char(',')))));
                QCOMPARE(storedOrders(db), orders);
            }
            close();

            QCOMPARE(runHelper(args).exitCode, 0);
            QSqlDatabase db = open();
            QCOMPARE(parkedState(db), order);
            QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos")).toInt(), 0);
            QCOMPARE(db::scalar(db, QStringLiteral("select versao from parametros")).toString(), QStringLiteral(QUORVEL_VERSION));
            QCOMPARE(storedOrders(db), orders);
            // As the start-up window does before an upgrade: the next
            // synchronisation is a full one.
            db::exec(db, QStringLiteral("update parametros set data_hora_atualizacao=null"));
            close();
        }

        // The program's next start synchronises and the order comes back.
        QCOMPARE(runProgram().exitCode, 0);
        QSqlDatabase db = open();
        QCOMPARE(workingOrderState(db), order);
        QVERIFY(parkedState(db).isEmpty());
        QCOMPARE(storedOrders(db), orders);
        close();
        record(QStringLiteral("schema upgrade (helper)"), m_rounds, inside);
    }

    // An integration run parks the user's order, imports three order
    // files (each order finished by the real finishing; the files are taken
    // into the work folder first) and restores the order. Killed at any
    // moment, no order is half stored and no file is lost; the next run
    // restores the user's order and closed package exactly, and imports
    // what was left, finishing a file the killed run had taken: every
    // file's order is stored once.
    void integrationImport()
    {
        freshInstallation();
        const QString orderFolder = m_folder->path(QStringLiteral("farmacia/pedidos"));
        QStringList order;
        QStringList orders;
        QString closed;
        QStringList files;
        {
            QSqlDatabase db = open();
            const Sale sale = userOrder(db, 5);
            QCOMPARE(sale.products.size(), 5);
            db::exec(db,
                     QStringLiteral("update parametros set integrado='S', layout_integracao='0', dir_pedidos=:p, extencao_ped='PED', "
                                    "campos_default='S', exirge_pedido_minimo='N', promocao_fechada='N', tipo_pgto_fechada=null, "
                                    "tabela_id_fechada='77', data_hora_atualizacao_estoque=:agora, data_hora_atualizacao=:agora"),
                     {{":p", orderFolder}, {":agora", QDateTime::currentDateTime()}});
            putWorkingOrder(db, sale.products.mid(3, 2));
            order = workingOrderState(db);
            orders = storedOrders(db);
            closed = closedPackage(db);
            QSettings(m_folder->path(QStringLiteral("Config.ini")), QSettings::IniFormat)
                .setValue(QStringLiteral("Padrao/Tabela"), sale.tableId);
            // The third file holds two orders: a kill between them leaves
            // it taken and half imported.
            for (int f = 0; f < 3; ++f) {
                QStringList lines;
                for (int o = 0; o < (f == 2 ? 2 : 1); ++o) {
                    lines << QLatin1Char('1') + integration::padRight(sale.cnpj, 18)
                            + integration::padLeft(QString::number(9100 + f + o), 10);
                    for (int i = 0; i < 2; ++i)
                        lines << QLatin1Char('2') + integration::padRight(sale.barCodes.at((f + o + i) % 3), 15)
                                + integration::padLeft(QString::number(3 + f + i), 10);
                    lines << QStringLiteral("3");
                }
                files << lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
            }
        }
        close();
        const QString start = m_store.filePath(QStringLiteral("integration-start.fbd"));
        QVERIFY(copyFile(m_folder->databasePath(), start));
        auto dropFiles = [&] {
            QDir(orderFolder).removeRecursively();
            QDir().mkpath(orderFolder);
            for (int f = 0; f < files.size(); ++f) {
                QFile out(QDir(orderFolder).filePath(QStringLiteral("pedido%1.PED").arg(f + 1)));
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(files.at(f).toLatin1());
            }
        };
        const QStringList args{QStringLiteral("integrate"), m_folder->path()};
        auto checkImported = [&](QSqlDatabase db) {
            QStringList imported;
            for (const QString &row : storedOrders(db))
                if (!orders.contains(row))
                    imported << row.section(QLatin1Char('|'), 2, 3);
            imported.sort();
            QCOMPARE(imported, (QStringList{"9100|2", "9101|2", "9102|2", "9103|2"}));
            QCOMPARE(workingOrderState(db), order);
            QCOMPARE(closedPackage(db), closed);
            QVERIFY(parkedState(db).isEmpty());
            QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos_temp_estado")).toInt(), 0);
            // Every file was taken whole into the work folder, none lost.
            QCOMPARE(QDir(orderFolder).entryList(QDir::Files), QStringList());
            const QDir taken(orderFolder + QStringLiteral("/Importando"));
            QCOMPARE(taken.entryList(QDir::Files), (QStringList{"pedido1.PED", "pedido2.PED", "pedido3.PED"}));
            for (int f = 0; f < files.size(); ++f) {
                QFile file(taken.filePath(QStringLiteral("pedido%1.PED").arg(f + 1)));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), files.at(f).toLatin1());
            }
        };

        dropFiles();
        const Run whole = runHelper(args);
        QCOMPARE(whole.exitCode, 0);
        {
            QSqlDatabase db = open();
            checkImported(db);
        }
        close();

        int inside = 0;
        for (int round = 0; round < m_rounds; ++round) {
            QVERIFY(copyFile(start, m_folder->databasePath()));
            dropFiles();
            const Run killed = runHelper(args, killMoment(whole.elapsedMs));
            inside += killed.killed && killed.begun ? 1 : 0;
            {
                QSqlDatabase db = open();
                // Orders are stored whole or not at all.
                for (const QString &row : storedOrders(db))
                    QVERIFY2(orders.contains(row) || row.endsWith(QLatin1String("|2")), qPrintable(row));
            }
            close();
            QCOMPARE(runHelper(args).exitCode, 0);
            QSqlDatabase db = open();
            checkImported(db);
            close();
        }
        record(QStringLiteral("integration import (helper)"), m_rounds, inside);
    }

    // Finishing an order stores it and empties the working order in one
    // transaction: killed at any moment, either both happened or neither.
    void finishingAnOrder()
    {
        freshInstallation();
        QStringList order;
        QStringList orders;
        Sale sale;
        {
            QSqlDatabase db = open();
            sale = userOrder(db, 3);
            QCOMPARE(sale.products.size(), 3);
            db::exec(db, QStringLiteral("update parametros set exirge_pedido_minimo='N', data_hora_atualizacao_estoque=:agora, "
                                        "data_hora_atualizacao=:agora"),
                     {{":agora", QDateTime::currentDateTime()}});
            putWorkingOrder(db, sale.products);
            db::exec(db, QStringLiteral("update produtos set tabela_promocional_id=null"));
            order = workingOrderState(db);
            orders = storedOrders(db);
        }
        close();
        const QString start = m_store.filePath(QStringLiteral("finish-start.fbd"));
        QVERIFY(copyFile(m_folder->databasePath(), start));
        const QStringList args{QStringLiteral("finish"), m_folder->path(), sale.customerId, sale.tableId, QStringLiteral("00777"),
                               QStringLiteral("55")};
        const QString stored = QStringLiteral("00777|C|55|3");

        const Run whole = runHelper(args);
        QCOMPARE(whole.exitCode, 0);

        int inside = 0;
        for (int round = 0; round < m_rounds; ++round) {
            QVERIFY(copyFile(start, m_folder->databasePath()));
            const Run killed = runHelper(args, killMoment(whole.elapsedMs));
            inside += killed.killed && killed.begun ? 1 : 0;
            bool done = false;
            {
                QSqlDatabase db = open();
                const QStringList now = storedOrders(db);
                done = now.contains(stored);
                QCOMPARE(now, done ? QStringList(orders) << stored : orders);
                QCOMPARE(workingOrderState(db), done ? QStringList() : order);
            }
            close();
            if (!done)
                QCOMPARE(runHelper(args).exitCode, 0);
            QSqlDatabase db = open();
            QCOMPARE(storedOrders(db), QStringList(orders) << stored);
            QVERIFY(workingOrderState(db).isEmpty());
            close();
        }
        record(QStringLiteral("finishing an order (helper)"), m_rounds, inside);
    }

    // The update swap: killed at any moment, the program's name holds the
    // old executable or the new one, whole; run again, the new one is in
    // place and the old one is the backup.
    void updateSwap()
    {
        freshInstallation();
        const QString exe = m_folder->path(QStringLiteral("quorvel-standin"));
        const QString downloaded = m_folder->path(QStringLiteral("Conexoes/Versoes/quorvel-standin"));
        const QString backup = m_folder->path(QStringLiteral("Conexoes/Versoes/Backup/quorvel-standin"));
        QByteArray oldProgram(24 * 1024 * 1024, 'A');
        QByteArray newProgram(24 * 1024 * 1024 + 7, 'B');
        oldProgram.prepend("\x7f" "ELF old");
        newProgram.prepend("\x7f" "ELF new");
        QDir().mkpath(QFileInfo(downloaded).absolutePath());
        auto write = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        };
        auto contents = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        auto reset = [&] {
            QDir(QFileInfo(backup).absolutePath()).removeRecursively();
            QFile::remove(exe + QStringLiteral(".novo"));
            write(exe, oldProgram);
            QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        write(downloaded, newProgram);
        const QStringList args{QStringLiteral("swap"), m_folder->path(), exe, downloaded};

        reset();
        const Run whole = runHelper(args);
        QCOMPARE(whole.exitCode, 0);
        QVERIFY(contents(exe) == newProgram);
        QVERIFY(contents(backup) == oldProgram);

        int inside = 0;
        for (int round = 0; round < m_rounds; ++round) {
            reset();
            const Run killed = runHelper(args, killMoment(whole.elapsedMs));
            inside += killed.killed && killed.begun ? 1 : 0;
            const QByteArray now = contents(exe);
            QVERIFY2(now == oldProgram || now == newProgram, "no whole executable under the program's name");
            QVERIFY(QFile::permissions(exe) & QFile::ExeOwner);
            if (now == oldProgram) {
                QCOMPARE(runHelper(args).exitCode, 0);
                QVERIFY(contents(exe) == newProgram);
                QVERIFY(contents(backup) == oldProgram);
            }
        }
        record(QStringLiteral("update swap (helper)"), m_rounds, inside);
    }
};

QTEST_GUILESS_MAIN(TestKillRuns)
#include "test_kill_runs.moc"
