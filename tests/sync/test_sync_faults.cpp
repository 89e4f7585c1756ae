// The worker's synchronisation against the reference server when the server
// or the network misbehaves: real passes of the worker with the real session,
// operations and HTTP transport, the reference server in-process on a free
// port, and a database of its own per case.
#include "DevServer.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "order/WorkingOrder.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"
#include "sync/Dataset.h"
#include "sync/ServerAddress.h"
#include "sync/ServerOperations.h"
#include "sync/SyncNotices.h"
#include "sync/TableSync.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::test::ProgramFolderFixture;

namespace {

const QString kUser = QStringLiteral("0000000001");
const QString kBlockedUser = QStringLiteral("0000000002"); // blocked in the demo data

// The windows as the worker sees them: every hand-off is recorded; the
// first-run window opens and closes as asked.
class TestUi : public WorkerUi
{
public:
    QStringList calls;
    QStringList startMessages; // without the time
    bool firstRun = false;
    int terminations = 0;

    int count(const QString &call) const { return int(calls.count(call)); }

    void stripFailure() override { calls << QStringLiteral("red"); }
    void stripConnected() override { calls << QStringLiteral("white"); }
    void startWindowMessage(const QString &text) override { startMessages << text.section(QLatin1Char(' '), 0, -2); }
    void showFirstRunWindow(bool) override
    {
        calls << QStringLiteral("firstRun");
        firstRun = true;
    }
    void closeFirstRunWindow() override
    {
        calls << QStringLiteral("closeFirstRun");
        firstRun = false;
    }
    bool firstRunWindowOpen() override { return firstRun; }
    void closeProgressWindow() override { calls << QStringLiteral("closeProgress"); }
    void reloadSettings() override { calls << QStringLiteral("reload"); }
    void terminateApplication() override { ++terminations; }
};

// Rows of a table as sorted texts, each value in the local column's kind,
// restricted to `columns`.
QStringList localRows(QSqlDatabase db, const QString &table, const QStringList &columns)
{
    const QList<db::ColumnDef> schema = db::tableColumns(table);
    QList<FieldKind> kinds;
    for (const QString &c : columns) {
        const auto it = std::find_if(schema.begin(), schema.end(), [&](const db::ColumnDef &d) { return d.column == c.toUpper(); });
        kinds << (it == schema.end() ? FieldKind::Text : describeColumn(*it).kind());
    }
    QStringList out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + table))
        return {QStringLiteral("<erro>")};
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i) {
            const auto typed = toFieldValue(kinds.at(i), q.value(i));
            const auto text = typed ? valueText(kinds.at(i), *typed) : std::nullopt;
            cells << (text ? *text : QStringLiteral("<null>"));
        }
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

// The tables of a task, each as the rows of the columns the server sends.
using TableState = QMap<QString, QStringList>;

struct Rig
{
    ProgramFolderFixture folder;
    QString company;
    QSqlDatabase db;
    TestUi ui;
    ScriptedDialogPresenter dialogs;
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<TTred_Comunica> worker;
    qint64 pacingClockMs = 0;

    explicit Rig(const QString &companyName = QStringLiteral("Brenvale"))
        : folder(ProgramFolderFixture::Database::Upgraded, companyName), company(companyName)
    {
        db = folder.open();
        // A known active user, synchronised today, who has never been given
        // an address.
        db::exec(db, QStringLiteral("update parametros set usuario_id=:usuario, status='S', tipo_conexao='Interna', endereco_conexao=null, "
                                    "data_hora_atualizacao=current_timestamp, data_hora_atualizacao_estoque=current_timestamp"),
                 {{":usuario", kUser}});
        ConnectionValues::instance().clear();
        WorkerTaskList::instance().clear();
    }
    ~Rig()
    {
        worker.reset();
        server.reset();
        ConnectionValues::instance().clear();
        WorkerTaskList::instance().clear();
    }

    // A new reference server, and a new worker that knows only the user.
    bool serve(const devserver::DevServerOptions &options)
    {
        worker.reset();
        if (!startServer(options))
            return false;
        QFile config(folder.path(QStringLiteral("Config.ini")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        config.write(QStringLiteral("[Conexao]\nDiretorioUrl=%1\nDiretorioUsuario=quorveldiretorio\nDiretorioSenha=tarvox\n"
                                    "ApiUsuario=quorvelapiclient\nApiSenha=s3nh4-api-quorvel-demo-24\n")
                         .arg(server->baseUrl())
                         .toUtf8());
        config.close();
        db::exec(db, QStringLiteral("update parametros set endereco_conexao=null"));
        ConnectionValues::instance().clear();
        worker = std::make_unique<TTred_Comunica>(ui, folder.databasePath(), company, [](ServerSession &s) {
            return std::make_unique<ServerOperations>(s);
        });
        if (!worker->prepare())
            return false;
        // Every pass comes after the longest retry pause: these tests look
        // at what one pass does with a fault, not at the pacing.
        worker->retryPacing().setClock([this] { return pacingClockMs += RetryPacing::kCeilingMs; });
        session().setCurrentUserId(kUser);
        return true;
    }

    // The server alone, replaced (the same port when `options` names one).
    bool startServer(const devserver::DevServerOptions &options)
    {
        server.reset();
        server = std::make_unique<devserver::DevServer>(options);
        return server->start();
    }

    ServerSession &session() { return *worker->session(); }
    int requests(const QString &operation) const { return server->core().requestCount(operation); }

    // Passes until the task list is empty, at most `limit` of them.
    bool runUntilIdle(int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (WorkerTaskList::instance().count() == 0)
                return true;
            worker->pass();
        }
        return WorkerTaskList::instance().count() == 0;
    }

    // Passes until `operation` reached the server (at most `limit`); the UI
    // record then holds only the pass that reached it.
    bool passUntilRequested(const QString &operation, int limit)
    {
        const int before = requests(operation);
        for (int i = 0; i < limit; ++i) {
            ui.calls.clear();
            worker->pass();
            if (requests(operation) > before)
                return true;
        }
        return false;
    }

    // No server address, in memory or stored.
    bool noAddress()
    {
        return session().serverBaseUrl().isEmpty()
               && db::scalar(db, QStringLiteral("select coalesce(endereco_conexao,'') from parametros")).toString().isEmpty();
    }

    // The server's rows of `tables` for the user, and the columns it sends.
    TableState serverState(const QStringList &tables, QMap<QString, QStringList> *columns)
    {
        const devserver::ServerData data = server->core().data();
        const demo::DataSet mine = data.selectForUser(data.data, kUser);
        TableState state;
        for (const QString &table : tables) {
            const demo::Table *t = mine.table(table);
            if (!t)
                continue;
            QStringList names = t->columns;
            names.removeAll(QStringLiteral("DATA_ATUALIZACAO"));
            (*columns)[table] = names;
            const QList<db::ColumnDef> schema = db::tableColumns(table);
            QStringList rows;
            for (const QVariantList &r : t->rows) {
                QStringList cells;
                for (const QString &c : names) {
                    const auto it = std::find_if(schema.begin(), schema.end(), [&](const db::ColumnDef &d) { return d.column == c; });
                    const FieldKind kind = it == schema.end() ? FieldKind::Text : describeColumn(*it).kind();
                    QVariant value = r.value(t->columns.indexOf(c));
                    // A catalogue address given as a path is sent as the server's own.
                    if (c == QLatin1String("LINK_CATALOGO") && value.toString().startsWith(QLatin1Char('/')))
                        value = server->baseUrl() + value.toString();
                    const auto typed = toFieldValue(kind, value);
                    const auto text = typed ? valueText(kind, *typed) : std::nullopt;
                    cells << (text ? *text : QStringLiteral("<null>"));
                }
                rows << cells.join(QLatin1Char('|'));
            }
            rows.sort();
            state[table] = rows;
        }
        return state;
    }

    TableState localState(const QMap<QString, QStringList> &columns)
    {
        TableState state;
        for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
            state[it.key()] = localRows(db, it.key(), it.value());
        return state;
    }

    // The working order as the user would get it back: the items in PRODUTOS
    // and the items parked in PRODUTOS_TEMP (parked ones come back over the
    // others when the products are next synchronised).
    QStringList workingOrder()
    {
        QMap<QString, QString> items;
        for (const char *table : {"produtos", "produtos_temp"}) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("select produto_id, quantidade, coalesce(tabela_promocional_id,''), coalesce(bloqueado,'') "
                                       "from %1 where quantidade>0")
                            .arg(QLatin1String(table))))
                return {QStringLiteral("<erro>")};
            while (q.next())
                items[q.value(0).toString()] = q.value(1).toString() + QLatin1Char('|') + q.value(2).toString()
                                               + QLatin1Char('|') + q.value(3).toString();
        }
        QStringList out;
        for (auto it = items.constBegin(); it != items.constEnd(); ++it)
            out << it.key() + QLatin1Char('=') + it.value();
        return out;
    }
};

devserver::DevServerOptions optionsWithFault(const QString &rule)
{
    devserver::DevServerOptions options;
    options.slowSeconds = 1;
    devserver::FaultRule fault;
    if (!rule.isEmpty() && devserver::parseFaultRule(rule, &fault))
        options.faults << fault;
    return options;
}

QStringList tablesOf(const QString &task)
{
    return task.startsWith(QLatin1String("Atualiza")) ? synchronisedTables(task) : QStringList();
}

} // namespace

class TestSyncFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Clock::setFixed(QDateTime()); }

    // One fault of one operation, met by the worker's passes. In the pass
    // that meets it: how many requests the operation got, whether the task
    // is still queued, how many times the strip turned red and whether the
    // server address was forgotten; the tables of the task are then either
    // all as before or all as the server has them. The passes after it
    // finish the task, with the tables equal to the server's.
    void faultOfOneOperation_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("task");
        QTest::addColumn<int>("requests"); // of the operation in that pass; -1: not counted
        QTest::addColumn<bool>("stays");
        QTest::addColumn<int>("reds"); // -1: not counted
        QTest::addColumn<bool>("noAddress");

        const QString stock = QStringLiteral("AtualizaEstoque");
        // An HTTP answer ends the attempts at once; only a 500 (and no
        // answer at all) makes the worker look the address up again. A pass
        // that fails leaves the strip red, also after an answer that turned
        // it white.
        QTest::newRow("tables 500") << "BuscaAtualizacao:500:1" << stock << 1 << true << 1 << true;
        QTest::newRow("tables 404") << "BuscaAtualizacao:404:1" << stock << 1 << true << 1 << false;
        QTest::newRow("tables null") << "BuscaAtualizacao:null:1" << stock << 1 << true << 1 << false;
        QTest::newRow("tables not json") << "BuscaAtualizacao:garbage:1" << stock << 1 << true << 1 << false;
        QTest::newRow("tables slow") << "BuscaAtualizacao:slow:1" << stock << 1 << false << 0 << false;
        // A dropped connection is one failed attempt (Qt's client resends
        // once by itself, so one attempt meets two drops); the next attempt
        // of the same pass gets the answer.
        QTest::newRow("tables dropped once") << "BuscaAtualizacao:drop:2" << stock << 3 << false << 1 << false;
        QTest::newRow("tables dropped five times") << "BuscaAtualizacao:drop:10" << stock << 10 << true << 5 << true;
        QTest::newRow("full sync 500") << "BuscaAtualizacao:500:1" << "AtualizaGeral" << 1 << true << 1 << true;
        QTest::newRow("full sync not json") << "BuscaAtualizacao:garbage:1" << "AtualizaGeral" << 1 << true << 1 << false;
        // The version check fails quietly: the chain goes on with the
        // version the program has, unless the address was lost with it.
        QTest::newRow("version check 404") << "CheckVersao:404:1" << stock << 1 << false << 1 << false;
        QTest::newRow("version check dropped five times") << "CheckVersao:drop:10" << stock << 10 << true << -1 << true;
        // Login faults: the task waits for a token.
        QTest::newRow("login 500") << "Login:500:1" << stock << 1 << true << 1 << true;
        QTest::newRow("login null") << "Login:null:1" << stock << 1 << true << 0 << false;
        QTest::newRow("login not json") << "Login:garbage:1" << stock << 1 << true << 0 << false;
        QTest::newRow("login dropped once") << "Login:drop:2" << stock << 3 << true << 1 << false;
        // The address directory: nothing is sent to the server until the
        // address is known.
        QTest::newRow("directory token 500") << "tarvo/login:500:1" << stock << 1 << true << 1 << true;
        QTest::newRow("directory token null") << "tarvo/login:null:1" << stock << 1 << true << 1 << true;
        QTest::newRow("address lookup 404") << "tarvo/endereco:404:1" << stock << 1 << true << 1 << true;
        QTest::newRow("address lookup not json") << "tarvo/endereco:garbage:1" << stock << 1 << true << 1 << true;
        // A user validation is done even when its request failed.
        QTest::newRow("user validation 500") << "ValidaUsuario:500:1" << "ValidaUsuario" << 1 << false << 1 << true;
    }
    void faultOfOneOperation()
    {
        QFETCH(QString, rule);
        QFETCH(QString, task);
        QFETCH(int, requests);
        QFETCH(bool, stays);
        QFETCH(int, reds);
        QFETCH(bool, noAddress);
        const QString operation = rule.section(QLatin1Char(':'), 0, 0);

        Rig rig;
        QVERIFY(rig.serve(optionsWithFault(rule)));
        QMap<QString, QStringList> columns;
        const TableState wanted = rig.serverState(tablesOf(task), &columns);
        const TableState before = rig.localState(columns);
        QVERIFY(before != wanted || columns.isEmpty());
        WorkerTaskList &tasks = WorkerTaskList::instance();
        tasks.append(task);

        QVERIFY(rig.passUntilRequested(operation, 4));
        if (requests >= 0)
            QCOMPARE(rig.requests(operation), requests);
        QCOMPARE(tasks.contains(task), stays);
        if (reds >= 0)
            QCOMPARE(rig.ui.count(QStringLiteral("red")), reds);
        QCOMPARE(rig.noAddress(), noAddress);
        const TableState after = rig.localState(columns);
        QVERIFY2(after == before || after == wanted, "a table between the old and the new data");
        if (stays)
            QCOMPARE(after, before);

        QVERIFY(rig.runUntilIdle(10));
        QCOMPARE(rig.localState(columns), wanted);
        QCOMPARE(rig.dialogs.texts(), QStringList());
        QCOMPARE(rig.ui.terminations, 0);
    }

    // No network: the server is gone while a task waits. Every request gets
    // five attempts, the strip turns red, the address is forgotten and the
    // task stays queued, pass after pass; when the server is back (with
    // tokens it never issued), the task goes through.
    void noNetworkThenBack()
    {
        Rig rig;
        devserver::DevServerOptions options;
        QVERIFY(rig.serve(options));
        QMap<QString, QStringList> columns;
        const QString task = QStringLiteral("AtualizaEstoque");
        const TableState wanted = rig.serverState(synchronisedTables(task), &columns);
        const TableState before = rig.localState(columns);
        WorkerTaskList &tasks = WorkerTaskList::instance();
        tasks.append(task);
        QVERIFY(rig.passUntilRequested(QStringLiteral("Login"), 2));
        QVERIFY(!rig.session().serverToken().isEmpty());

        options.port = rig.server->port();
        rig.server->stop();
        for (int pass = 0; pass < 3; ++pass) {
            rig.ui.calls.clear();
            rig.worker->pass();
            QVERIFY2(rig.ui.count(QStringLiteral("red")) >= 5, qPrintable(rig.ui.calls.join(QLatin1Char(' '))));
            QVERIFY(!rig.ui.calls.contains(QStringLiteral("white")));
            QCOMPARE(tasks.items(), QStringList{task});
            QVERIFY(rig.noAddress());
            QCOMPARE(rig.localState(columns), before);
        }

        QVERIFY(rig.startServer(options));
        QVERIFY(rig.runUntilIdle(10));
        QCOMPARE(rig.localState(columns), wanted);
        QCOMPARE(rig.dialogs.texts(), QStringList());
    }

    // A table the client refuses (the distributor added a column to
    // PRODUTOS) fails every synchronisation: orders still go out and
    // returns are still asked for, whether the order window queued the
    // upload behind the failing synchronisation or the idle clock found the
    // order in "C" while the synchronisation waited for its pause; the
    // refusal is shown once, with what still works and whom to call, not at
    // every retry.
    void refusedTableDoesNotHoldOrders_data()
    {
        QTest::addColumn<QString>("queued"); // queued after the first failure; empty: left to the idle clock
        QTest::addColumn<QString>("operation");
        QTest::newRow("upload queued by the order window") << "EnviaPedidos" << "EnvioPedido";
        QTest::newRow("returns asked for") << "BuscaRetornos" << "BuscaRetornos";
        QTest::newRow("upload queued by the idle clock") << QString() << "EnvioPedido";
    }
    void refusedTableDoesNotHoldOrders()
    {
        QFETCH(QString, queued);
        QFETCH(QString, operation);
        forgetSynchronisationRefusals();
        Rig rig;
        devserver::DevServerOptions options;
        devserver::TableFaultRule rule;
        QVERIFY(devserver::parseTableFaultRule(QStringLiteral("PRODUTOS:extracolumn:1000"), &rule));
        options.tableFaults << rule;
        QVERIFY(rig.serve(options));
        // One pass a second.
        qint64 nowMs = 0;
        rig.worker->retryPacing().setClock([&nowMs] { return nowMs; });
        auto pass = [&] {
            rig.worker->pass();
            nowMs += 1000;
        };
        db::exec(rig.db, QStringLiteral("insert into pedido (pedido_id, cliente_id, tabela_id, data_pedido, status, total_liquido) "
                                        "values ('00001', '1', '1', current_date, 'C', 10)"));
        db::exec(rig.db, QStringLiteral("insert into pedido_item (pedido_id, produto_id, tabela_id, quantidade, preco_venda, desconto, "
                                        "preco_liquido, total_liquido) values ('00001', '1', '1', 2, 5, 0, 5, 10)"));
        auto status = [&] { return db::scalar(rig.db, QStringLiteral("select status from pedido where pedido_id='00001'")).toString(); };
        const QString full = QStringLiteral("AtualizaGeral");
        WorkerTaskList &tasks = WorkerTaskList::instance();
        tasks.append(full);

        QVERIFY(rig.passUntilRequested(QStringLiteral("BuscaAtualizacao"), 4));
        QCOMPARE(tasks.items(), QStringList{full});
        QCOMPARE(rig.requests(operation), 0);
        if (!queued.isEmpty()) {
            tasks.append(queued);
            // The synchronisation is due again, but the other task goes first.
            pass();
            QCOMPARE(rig.requests(operation), 1);
            QCOMPARE(rig.requests(QStringLiteral("BuscaAtualizacao")), 1);
        }
        for (int i = 0; i < 200 && (status() == QLatin1String("C") || rig.requests(QStringLiteral("BuscaAtualizacao")) < 3); ++i)
            pass();
        if (operation == QLatin1String("EnvioPedido"))
            QCOMPARE(status(), QStringLiteral("D"));
        QVERIFY(rig.requests(operation) >= 1);
        QVERIFY(rig.requests(QStringLiteral("BuscaAtualizacao")) >= 3);
        QVERIFY(tasks.contains(full));
        const QStringList shown = rig.dialogs.texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Tabela PRODUTOS recusada")), qPrintable(shown[0]));
        QVERIFY(shown[0].contains(QStringLiteral("Os pedidos continuam sendo enviados")));
        QVERIFY(shown[0].contains(QStringLiteral("entre em contato com a distribuidora")));
        QCOMPARE(rig.dialogs.requests[0].kind, int(mtError));
    }

    // A request the server takes and never answers: the call's timeout is a
    // deadline for all its attempts together, so the worker is back after
    // one attempt (the deadline is made short here), with the task queued.
    void neverAnsweredCall()
    {
        Rig rig;
        QVERIFY(rig.serve(optionsWithFault(QStringLiteral("BuscaAtualizacao:silent:100"))));
        rig.session().setCallDeadlineCap(500);
        WorkerTaskList &tasks = WorkerTaskList::instance();
        tasks.append(QStringLiteral("AtualizaEstoque"));
        QVERIFY(rig.passUntilRequested(QStringLiteral("BuscaAtualizacao"), 4));
        // Not the five attempts of a call without a deadline: at most one
        // more attempt fits the deadline when the first one ends early.
        QVERIFY2(rig.requests(QStringLiteral("BuscaAtualizacao")) <= 2,
                 qPrintable(QString::number(rig.requests(QStringLiteral("BuscaAtualizacao")))));
        QCOMPARE(tasks.items(), QStringList{QStringLiteral("AtualizaEstoque")});
        QVERIFY(rig.ui.count(QStringLiteral("red")) >= 1);
        QVERIFY(rig.noAddress());
    }

    // Closing the program while a call waits for a server that never
    // answers: the worker ends at once, whichever call it was in, without
    // waiting for the call's deadline (minutes) and without a retry.
    void closingEndsACallInFlight_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("directory") << "tarvo/login";
        QTest::newRow("login") << "Login";
        QTest::newRow("table update") << "BuscaAtualizacao";
    }
    void closingEndsACallInFlight()
    {
        QFETCH(QString, operation);
        Rig rig;
        QVERIFY(rig.serve(optionsWithFault(operation + QStringLiteral(":silent:100"))));
        rig.worker.reset();
        WorkerTaskList::instance().append(QStringLiteral("AtualizaEstoque"));
        TTred_Comunica worker(rig.ui, rig.folder.databasePath(), rig.company,
                              [](ServerSession &s) { return std::make_unique<ServerOperations>(s); });
        worker.FTimeOut = 20;
        worker.start();
        QUORVEL_WAIT_UNTIL("the silent call", [&] { return rig.requests(operation) >= 1; });
        worker.FinishThreadExecution();
        QUORVEL_WAIT_UNTIL("the worker's end", [&] { return worker.isFinished(); });
        QCOMPARE(rig.requests(operation), 1);
        QVERIFY(WorkerTaskList::instance().contains(QStringLiteral("AtualizaEstoque")));
    }

    // A synchronisation answer that goes bad at one table (PRODUTOS, 21st of
    // 25): every table before it is at the new data, the bad table is
    // entirely at the old data (or, for a mere kind mismatch, entirely at the
    // new), the tables after it are old where the run stopped and new where
    // it went on, and the working order, including items parked in
    // PRODUTOS_TEMP, comes through whole. The task stays queued and the next
    // pass brings everything to the new data.
    void badTableInTheAnswer_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("stops");    // the tables after it are not processed
        QTest::addColumn<bool>("applied");  // the bad table is at the new data
        QTest::addColumn<bool>("dialog");   // the database's refusal is shown

        QTest::newRow("compac does not unpack") << "PRODUTOS:compac:1" << true << false << false;
        QTest::newRow("unknown field class") << "PRODUTOS:fieldclass:1" << true << false << false;
        QTest::newRow("empty structure") << "PRODUTOS:structure:1" << true << false << false;
        QTest::newRow("row the database refuses") << "PRODUTOS:long:1" << false << false << true;
        QTest::newRow("kind mismatch") << "PRODUTOS:kind:1" << false << true << false;
        // Datasets the request does not allow: the table is refused with a
        // message, the others go on.
        QTest::newRow("data of another table") << "PRODUTOS:wrongtable:1" << false << false << true;
        QTest::newRow("no index") << "PRODUTOS:noindex:1" << false << false << true;
        QTest::newRow("working-order column") << "PRODUTOS:extracolumn:1" << false << false << true;
        // Texts no reader may take: deep nesting and a compression bomb.
        QTest::newRow("deeply nested") << "PRODUTOS:deep:1" << true << false << false;
        QTest::newRow("compression bomb") << "PRODUTOS:bomb:1" << true << false << false;
    }
    void badTableInTheAnswer()
    {
        QFETCH(QString, fault);
        QFETCH(bool, stops);
        QFETCH(bool, applied);
        QFETCH(bool, dialog);
        const QString full = QStringLiteral("AtualizaGeral");
        WorkerTaskList &tasks = WorkerTaskList::instance();

        // The old data: a full synchronisation from a server without faults.
        Rig rig;
        devserver::DevServerOptions options;
        QVERIFY(rig.serve(options));
        tasks.append(full);
        QVERIFY(rig.runUntilIdle(6));
        QMap<QString, QStringList> columns;
        const TableState old = rig.serverState(synchronisedTables(full), &columns);
        QCOMPARE(rig.localState(columns), old);

        // A working order: two items, one of them in a combo, and one item
        // still parked from before (as the schema upgrade leaves it).
        const QStringList products = [&] {
            QStringList ids;
            QSqlQuery q = db::exec(rig.db, QStringLiteral("select first 3 produto_id from produtos order by produto_id"));
            while (q.next())
                ids << q.value(0).toString();
            return ids;
        }();
        QCOMPARE(products.size(), 3);
        order::WorkingOrder working(rig.db);
        working.setQuantity(products[0], 3);
        working.setComboQuantity(products[1], 2, QStringLiteral("77"));
        db::exec(rig.db, QStringLiteral("insert into produtos_temp (produto_id, quantidade, bloqueado) values (:id, 7, 'N')"),
                 {{":id", products[2]}});
        const QStringList order = rig.workingOrder();
        QCOMPARE(order.size(), 3);
        const QVariant lastFull = db::scalar(rig.db, QStringLiteral("select data_hora_atualizacao from parametros"));

        // The same data changed on a server whose answer spoils PRODUTOS.
        options.changePercent = 30;
        options.changeAfterSeconds = 0;
        options.changeTables = {QStringLiteral("TABELA_PRECO_ITEM"), QStringLiteral("PRODUTOS"), QStringLiteral("ESTOQUE")};
        devserver::TableFaultRule rule;
        QVERIFY(devserver::parseTableFaultRule(fault, &rule));
        options.tableFaults << rule;
        QVERIFY(rig.serve(options));
        tasks.append(full);
        QVERIFY(rig.passUntilRequested(QStringLiteral("BuscaAtualizacao"), 4));
        QVERIFY(rig.server->core().dataChanged());
        const TableState now = rig.serverState(synchronisedTables(full), &columns);
        for (const char *changed : {"TABELA_PRECO_ITEM", "PRODUTOS", "ESTOQUE"})
            QVERIFY(now.value(QLatin1String(changed)) != old.value(QLatin1String(changed)));

        const TableState local = rig.localState(columns);
        const QStringList order25 = synchronisedTables(full);
        const int bad = int(order25.indexOf(QStringLiteral("PRODUTOS")));
        for (int i = 0; i < order25.size(); ++i) {
            const QString &table = order25.at(i);
            const bool isNew = i < bad || (i == bad && applied) || (i > bad && !stops);
            QVERIFY2(local.value(table) == (isNew ? now : old).value(table),
                     qPrintable(table + (isNew ? QStringLiteral(" not at the new data") : QStringLiteral(" not at the old data"))));
        }
        QCOMPARE(rig.workingOrder(), order);
        QCOMPARE(tasks.items(), QStringList{full});
        QCOMPARE(db::scalar(rig.db, QStringLiteral("select data_hora_atualizacao from parametros")), lastFull);
        QCOMPARE(rig.dialogs.requests.size(), dialog ? 1 : 0);
        if (dialog) {
            QCOMPARE(rig.dialogs.requests[0].kind, int(mtError));
            QVERIFY(!rig.dialogs.requests[0].text.isEmpty());
        }
        QVERIFY(rig.ui.calls.contains(QStringLiteral("closeProgress")));

        // The fault is used up: the next passes finish the task.
        QVERIFY(rig.runUntilIdle(6));
        QCOMPARE(rig.localState(columns), now);
        QCOMPARE(rig.workingOrder(), order);
        QCOMPARE(db::scalar(rig.db, QStringLiteral("select count(*) from produtos_temp")).toInt(), 0);
        QCOMPARE(db::scalar(rig.db, QStringLiteral("select quantidade from produtos where produto_id=:id"), {{":id", products[2]}}).toInt(), 7);
        QCOMPARE(db::scalar(rig.db, QStringLiteral("select tabela_promocional_id from produtos where produto_id=:id"), {{":id", products[1]}})
                     .toString(),
                 QStringLiteral("77"));
        QCOMPARE(rig.dialogs.requests.size(), dialog ? 1 : 0);
    }

    // Tokens that run out: the refusal "token expirado" is shown on the
    // start windows, the task stays queued, the worker logs in again and
    // the task goes through. When the address is looked up again after the
    // directory's token ran out too, a new directory token is asked for.
    void expiredTokens_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("directoryLogins");
        QTest::newRow("server token") << QString() << 1;
        QTest::newRow("directory token too") << "BuscaAtualizacao:500:1" << 2;
    }
    void expiredTokens()
    {
        QFETCH(QString, rule);
        QFETCH(int, directoryLogins);
        Clock::setFixed(QDateTime::currentDateTime());
        Rig rig;
        devserver::DevServerOptions options = optionsWithFault(rule);
        options.tokenLifetimeSeconds = 600;
        QVERIFY(rig.serve(options));
        QMap<QString, QStringList> columns;
        const QString task = QStringLiteral("AtualizaEstoque");
        const TableState wanted = rig.serverState(synchronisedTables(task), &columns);
        WorkerTaskList &tasks = WorkerTaskList::instance();
        tasks.append(task);
        QVERIFY(rig.passUntilRequested(QStringLiteral("Login"), 2));
        QVERIFY(!rig.session().serverToken().isEmpty());

        Clock::advance(601);
        rig.worker->pass();
        QCOMPARE(rig.ui.startMessages, QStringList{QStringLiteral("Token expirado, entre em contato com o suporte!!")});
        QVERIFY(rig.session().serverToken().isEmpty());
        QCOMPARE(tasks.items(), QStringList{task});

        QVERIFY(rig.runUntilIdle(10));
        QCOMPARE(rig.localState(columns), wanted);
        QVERIFY(rig.requests(QStringLiteral("Login")) >= 2);
        QCOMPARE(rig.requests(QStringLiteral("tarvo/login")), directoryLogins);
    }

    // A blocked user: the refused login shows "Este usuário está bloqueado!",
    // wipes the commercial tables (and with PRODUTOS the working order), keeps
    // the customers and the stored orders, and routes to the first-run
    // window, where the id is tried once more and then forgotten.
    void blockedUser()
    {
        Rig rig;
        QVERIFY(rig.serve(devserver::DevServerOptions()));
        WorkerTaskList &tasks = WorkerTaskList::instance();
        tasks.append(QStringLiteral("AtualizaGeral"));
        QVERIFY(rig.runUntilIdle(6));
        db::exec(rig.db, QStringLiteral("insert into pedido (pedido_id, cliente_id, data_pedido, status) "
                                        "values ('00001', '1', current_date, 'D')"));
        order::WorkingOrder(rig.db).setQuantity(
            db::scalar(rig.db, QStringLiteral("select first 1 produto_id from produtos order by produto_id")).toString(), 4);
        const QStringList wiped{"ESTOQUE", "TABELA_PRECO_ITEM", "TABELA_PROMOCIONAL_ITEM", "TABELA_PROMOCIONAL_ITEM_BRINDE",
                                "VENDAS_PENDENTES", "PRODUTOS"};
        const QStringList kept{"CLIENTES", "TABELA_PRECO", "PARAMETROS", "PEDIDO"};
        auto rows = [&](const QString &table) { return db::scalar(rig.db, QStringLiteral("select count(*) from ") + table).toInt(); };
        for (const QString &table : QStringList{"ESTOQUE", "TABELA_PRECO_ITEM", "PRODUTOS"} + kept)
            QVERIFY2(rows(table) > 0, qPrintable(table));
        QMap<QString, int> keptBefore;
        for (const QString &table : kept)
            keptBefore[table] = rows(table);

        // The server now knows the installation's user as blocked.
        db::exec(rig.db, QStringLiteral("update parametros set usuario_id=:u"), {{":u", kBlockedUser}});
        rig.session().setCurrentUserId(kBlockedUser);
        rig.session().setServerToken(QString());
        tasks.append(QStringLiteral("AtualizaEstoque"));
        rig.ui.calls.clear();
        rig.worker->pass();
        QCOMPARE(rig.ui.startMessages, QStringList{QStringLiteral("Este usuário está bloqueado!")});
        QVERIFY(rig.ui.firstRun);
        for (const QString &table : wiped)
            QVERIFY2(rows(table) == 0, qPrintable(table));
        for (const QString &table : kept)
            QCOMPARE(rows(table), keptBefore.value(table));
        QCOMPARE(tasks.items(), QStringList{QStringLiteral("AtualizaEstoque")});

        // The first-run window tries the id once more, then forgets it; no
        // further request is made until a new id or CNPJ is typed.
        rig.worker->pass();
        QVERIFY(rig.session().currentUserId().isEmpty());
        const int logins = rig.requests(QStringLiteral("Login"));
        rig.worker->pass();
        rig.worker->pass();
        QCOMPARE(rig.requests(QStringLiteral("Login")), logins);
        QCOMPARE(rig.requests(QStringLiteral("CheckVersao")), 1);
        QVERIFY(rig.ui.firstRun);
        QCOMPARE(rig.dialogs.texts(), QStringList());
    }

    // A company the directory does not serve: the message, the request to
    // end the program, and no address lookup; the worker itself keeps going.
    void unknownCompany()
    {
        Rig rig(QStringLiteral("Outra Distribuidora"));
        QVERIFY(rig.serve(devserver::DevServerOptions()));
        WorkerTaskList::instance().append(QStringLiteral("AtualizaEstoque"));
        rig.worker->pass();
        QCOMPARE(rig.dialogs.texts(), QStringList{QStringLiteral("Empresa não definida, entre em contato com o suporte.")});
        QCOMPARE(rig.dialogs.requests[0].kind, int(mtError));
        QCOMPARE(rig.ui.terminations, 1);
        QCOMPARE(rig.requests(QStringLiteral("tarvo/endereco")), 0);
        QCOMPARE(rig.requests(QStringLiteral("Login")), 0);
        QVERIFY(rig.noAddress());
        rig.worker->pass();
        QCOMPARE(rig.ui.terminations, 2);
        QCOMPARE(WorkerTaskList::instance().items(), QStringList{QStringLiteral("AtualizaEstoque")});
    }

    // An address that does not decode, from the directory or stored from an
    // earlier run, counts as unknown: it is looked up (again), nothing is
    // sent to an address made up from it, and the task waits for a good one.
    void undecodableAddress_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("badAnswers");
        QTest::newRow("from the directory") << QString() << 1;
        QTest::newRow("from the directory twice") << QString() << 2;
        QTest::newRow("stored") << QStringLiteral("MTI3fDB8MHwx") << 0;
    }
    void undecodableAddress()
    {
        QFETCH(QString, stored);
        QFETCH(int, badAnswers);
        Rig rig;
        devserver::DevServerOptions options;
        options.badAddressCount = badAnswers;
        QVERIFY(rig.serve(options));
        WorkerTaskList &tasks = WorkerTaskList::instance();
        if (!stored.isEmpty()) {
            QVERIFY(!decodeAddress(stored));
            db::exec(rig.db, QStringLiteral("update parametros set endereco_conexao=:e"), {{":e", stored}});
            rig.worker->startSteps();
            QVERIFY(rig.session().serverBaseUrl().isEmpty());
            tasks.clear();
        }
        tasks.append(QStringLiteral("AtualizaEstoque"));
        for (int i = 0; i < badAnswers; ++i) {
            rig.ui.calls.clear();
            rig.worker->pass();
            QVERIFY(rig.session().serverBaseUrl().isEmpty());
            QVERIFY(db::scalar(rig.db, QStringLiteral("select endereco_conexao from parametros")).isNull());
            QCOMPARE(rig.requests(QStringLiteral("Login")), 0);
            QCOMPARE(tasks.items(), QStringList{QStringLiteral("AtualizaEstoque")});
        }
        QVERIFY(rig.runUntilIdle(6));
        QCOMPARE(rig.requests(QStringLiteral("tarvo/endereco")), badAnswers + 1);
        const auto address = decodeAddress(db::scalar(rig.db, QStringLiteral("select endereco_conexao from parametros")).toString());
        QVERIFY(address);
        QCOMPARE(address->baseUrl(), rig.server->baseUrl());
    }
};

QTEST_GUILESS_MAIN(TestSyncFaults)
#include "test_sync_faults.moc"
