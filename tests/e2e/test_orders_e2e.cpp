// The road of one order against the reference server: the real program,
// offscreen, uploads an order waiting in "C", then follows its returns
// through "E", "F" and "G". The server runs in this process behind a small
// HTTP front that records every answer and can lose the answers of the
// first uploads after the server took them.

#include "base/Clock.h"
#include "db/Connection.h"
#include "devserver/DevServer.h"
#include "devserver/ServerCore.h"
#include "devserver/ServerData.h"
#include "order/OrderFinishing.h"
#include "orders/OrderList.h"
#include "orders/OrderListModels.h"
#include "support/TestSupport.h"
#include "sync/OrderSyncHarness.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <httplib.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;
using json = nlohmann::ordered_json;

namespace {

// One recorded round trip through the front. The operation is the name the core derives from the
// path, and both bodies are parsed as JSON. json::parse with allow_exceptions false yields a
// discarded value for a body that is not JSON, so readers check is_object before looking inside.
struct Exchange
{
    QString operation;
    json request;
    int status = 0;
    json reply;
    // Set only when the front withheld this upload's answer. m_core.handle has already run by
    // then, so the server took the order even though the client never hears of it.
    bool dropped = false;
};

// Puts a ServerCore behind an httplib server on a loopback port and records every exchange under
// m_mutex. The handler runs on the listener's threads while the test thread reads exchanges.
// m_port stays 0 until start binds, so baseUrl is only meaningful after a successful start.
class ObservedServer
{
public:
    // The server data comes from the options' scale and seed plus today's date from Clock.
    // OrdersRun fixes the clock in its constructor before any ObservedServer is built.
    explicit ObservedServer(const devserver::DevServerOptions &options)
        : m_core(options, devserver::makeServerData(options.scale, options.seed, Clock::today()))
    {
    }
    // stop returns at once once m_http is gone, so the explicit stop in ~OrdersRun followed by
    // this one is harmless.
    ~ObservedServer() { stop(); }

    devserver::ServerCore &core() { return m_core; }
    // How many EnvioPedido answers are still to be lost. Tests set it before start, and the
    // handler counts it down from the listener thread.
    std::atomic<int> dropUploadAnswers{0};

    bool start()
    {
        // The default action for SIGPIPE ends the process. Ignoring it keeps the test alive when a
        // write hits a socket that was already cut or closed by the client.
        std::signal(SIGPIPE, SIG_IGN);
        m_http = std::make_unique<httplib::Server>();
        // The steps run in a fixed order: the core handles the request, the exchange is recorded,
        // and only then is the answer sent or cut. lostAnswersDoNotDuplicate relies on this,
        // because a lost upload is still an accepted one.
        auto handler = [this](const httplib::Request &req, httplib::Response &res) {
            devserver::HttpRequest request;
            request.method = QByteArray::fromStdString(req.method);
            request.path = QString::fromStdString(req.path);
            request.authorization = QByteArray::fromStdString(req.get_header_value("Authorization"));
            request.body = QByteArray::fromStdString(req.body);
            const devserver::HttpReply reply = m_core.handle(request);
            Exchange e;
            e.operation = devserver::ServerCore::operationName(request.path);
            e.request = json::parse(req.body, nullptr, false);
            e.status = reply.status;
            e.reply = json::parse(reply.body.toStdString(), nullptr, false);
            // Only uploads are affected, and only the first dropUploadAnswers of them. For
            // example, with 3 the first three uploads are marked dropped and the fourth is
            // answered normally.
            if (e.operation == QLatin1String("EnvioPedido") && dropUploadAnswers > 0) {
                --dropUploadAnswers;
                e.dropped = true;
            }
            {
                QMutexLocker lock(&m_mutex);
                m_exchanges << e;
            }
            // A drop asked for by the front and one asked for by the core's own reply are treated
            // the same way: the connection is cut and no body is set.
            if (e.dropped || reply.drop) {
                devserver::dropConnection(req);
                res.status = 500;
                return;
            }
            res.status = reply.status;
            res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
        };
        m_http->set_keep_alive_timeout(1);
        m_http->Get(".*", handler);
        m_http->Post(".*", handler);
        // Binding before listening yields the port the system chose (non-positive on failure), so
        // the core learns its port before any request can arrive.
        m_port = m_http->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_core.setPort(m_port);
        // listen_after_bind blocks, so it runs on m_thread. The spin loop makes start return only
        // once requests can be served.
        m_thread = std::thread([this] { m_http->listen_after_bind(); });
        while (!m_http->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    void stop()
    {
        if (!m_http)
            return;
        // stop makes listen_after_bind return, which lets the join finish; the reset then makes
        // any later stop a no-op.
        m_http->stop();
        if (m_thread.joinable())
            m_thread.join();
        m_http.reset();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Copies the matching exchanges in arrival order while holding the lock, so callers walk the
    // copy without the mutex.
    QList<Exchange> exchanges(const QString &operation) const
    {
        QMutexLocker lock(&m_mutex);
        QList<Exchange> out;
        for (const Exchange &e : m_exchanges)
            if (e.operation == operation)
                out << e;
        return out;
    }

    // The local statuses the client reported for an order when asking for
    // returns, in order, without repeats.
    QStringList reportedStatuses(const QString &pedidoId) const
    {
        // Only consecutive repeats are folded: D, D, E, E, F gives D, E, F. Requests that are not
        // JSON objects or have no "Pedidos" array are skipped.
        QStringList out;
        for (const Exchange &e : exchanges(QStringLiteral("BuscaRetornos"))) {
            if (!e.request.is_object() || !e.request.contains("Pedidos"))
                continue;
            for (const json &p : e.request["Pedidos"]) {
                if (p.value("PedidoId", std::string()) != pedidoId.toStdString())
                    continue;
                const QString s = QString::fromStdString(p.value("Status", std::string()));
                if (out.isEmpty() || out.last() != s)
                    out << s;
            }
        }
        return out;
    }

    // The statuses the server answered for an order, in order, without
    // repeats.
    QStringList answeredStatuses(qint64 localNumber) const
    {
        // The returns identify the order by a number, which is read with parseWireWhole. A missing
        // or unreadable PedidoId never equals the wanted number, so the order is matched by its
        // local number (1) rather than by the text "00001".
        QStringList out;
        for (const Exchange &e : exchanges(QStringLiteral("BuscaRetornos"))) {
            if (!e.reply.is_object() || !e.reply.contains("Retornos"))
                continue;
            for (const json &r : e.reply["Retornos"]) {
                if (!r.contains("PedidoId") || sync::parseWireWhole(r["PedidoId"]) != std::optional<qint64>(localNumber))
                    continue;
                const QString s = QString::fromStdString(r.value("Status", std::string()));
                if (out.isEmpty() || out.last() != s)
                    out << s;
            }
        }
        return out;
    }

private:
    devserver::ServerCore m_core;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = 0;
    // Mutable so that the const exchanges() can lock it.
    mutable QMutex m_mutex;
    QList<Exchange> m_exchanges;
};

} // namespace

// The runs of the tests below; each test function creates one.
class OrdersRun
{
public:
    // m_server must exist before prepare runs: prepare writes the server's baseUrl into Config.ini
    // and reads its generated data.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<ObservedServer> m_server;
    std::unique_ptr<QProcess> m_program;
    QStringList m_products;

    // A program folder logged in as the server's first active user, with
    // settings that need no synchronisation, and one order waiting in "C".
    void prepare()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        // The credentials come from default-constructed options, which match the server because
        // the tests change only statusStepSeconds.
        QSettings ini(m_folder->path(QStringLiteral("Config.ini")), QSettings::IniFormat);
        const devserver::DevServerOptions defaults;
        ini.setValue(QStringLiteral("Conexao/DiretorioUrl"), m_server->baseUrl());
        ini.setValue(QStringLiteral("Conexao/DiretorioUsuario"), defaults.directoryUser);
        ini.setValue(QStringLiteral("Conexao/DiretorioSenha"), defaults.directoryPassword);
        ini.setValue(QStringLiteral("Conexao/ApiUsuario"), defaults.apiUser);
        ini.setValue(QStringLiteral("Conexao/ApiSenha"), defaults.apiPassword);
        // Written out to disk before the program is started, which reads this file.
        ini.sync();

        // The order's clienteId is this user's first customer. A failed QVERIFY returns only from
        // prepare, which is why the callers check currentTestFailed afterwards.
        const devserver::ServerData data = m_server->core().data();
        const demo::User *user = nullptr;
        for (const demo::User &u : data.users)
            if (u.isActive() && !u.customerIds.isEmpty()) {
                user = &u;
                break;
            }
        QVERIFY(user);

        QSqlDatabase db = m_folder->open();
        const QDateTime now = QDateTime::currentDateTime();
        // :agora is bound once and fills both update timestamps.
        db::exec(db,
                 QStringLiteral("update parametros set usuario_id=:u, tipo_conexao='Interna', endereco_conexao='', "
                                "data_hora_atualizacao=:agora, data_hora_atualizacao_estoque=:agora, status='S', "
                                "autenticacao=:a"),
                 {{":u", user->id}, {":agora", now}, {":a", user->authentication}});
        const demo::Table *produtos = data.data.table(QStringLiteral("PRODUTOS"));
        const demo::Table *fabricantes = data.data.table(QStringLiteral("FABRICANTE"));
        // Twelve products are needed because the order has one item for each of the first twelve
        // rows. The manufacturers are copied first so every product's FABRICANTE_ID exists
        // locally.
        QVERIFY(produtos && fabricantes && produtos->rows.size() >= 12);
        for (qsizetype r = 0; r < fabricantes->rows.size(); ++r)
            insertRow(db, QStringLiteral("FABRICANTE"),
                      {{QStringLiteral("FABRICANTE_ID"), fabricantes->value(r, QStringLiteral("FABRICANTE_ID"))},
                       {QStringLiteral("NOME_FABRICANTE"), fabricantes->value(r, QStringLiteral("NOME_FABRICANTE"))}});
        // The order as the order window's "Finalizar" stores it when the
        // user agrees to send it.
        order::OrderDocument document;
        order::OrderHeaderRow &h = document.header;
        h.pedidoId = QStringLiteral("00001");
        h.clienteId = user->customerIds.first();
        h.cnpj = QStringLiteral("11222333000181");
        h.razaoSocial = QStringLiteral("Farmácia Central");
        h.tabelaId = QStringLiteral("1");
        h.nomeTabela = QStringLiteral("Tabela Um");
        h.dataPedido = now.date();
        h.dataHoraAlteracao = order::orderTimestampText(now);
        // "C" is the state of the order waiting to go up; the program uploads it on its own.
        h.status = QStringLiteral("C");
        // Twelve payment terms: 28 followed by eleven zeros.
        h.prazos = QStringList{QStringLiteral("28")} + QStringList(11, QStringLiteral("0"));
        // Twelve items of 3 × 10 make 360, which matches the item totals below.
        h.totalLiquido = Money(360);
        h.totalLiquidoEstoque = Money(360);
        h.pedidoIntegrado = false;
        for (qsizetype r = 0; r < 12; ++r) {
            const QString id = produtos->value(r, QStringLiteral("PRODUTO_ID")).toString();
            m_products << id;
            insertRow(db, QStringLiteral("PRODUTOS"),
                      {{QStringLiteral("PRODUTO_ID"), id},
                       {QStringLiteral("NOME_PRODUTO"), produtos->value(r, QStringLiteral("NOME_PRODUTO"))},
                       {QStringLiteral("FABRICANTE_ID"), produtos->value(r, QStringLiteral("FABRICANTE_ID"))},
                       {QStringLiteral("CODIGO_BARRA"), produtos->value(r, QStringLiteral("CODIGO_BARRA"))}});
            order::OrderItemRow item;
            item.produtoId = id;
            // Ordered quantity 3 is the threshold the colour check at the end compares served
            // quantities against.
            item.quantidade = 3;
            item.precoVenda = Money(10);
            item.precoLiquido = Money(10);
            item.totalLiquido = Money(30);
            item.dataHoraGravacao = now;
            document.items << item;
        }
        order::storeOrder(db, document);
        // One process holds the embedded database at a time.
        db = QSqlDatabase();
        db::closeConnection(QStringLiteral("conexao"));
    }

    void startProgram()
    {
        m_program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program finds its folder, config and database through QUORVEL_HOME.
        env.insert(QStringLiteral("QUORVEL_HOME"), m_folder->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), m_folder->path(QStringLiteral("dialogs.jsonl")));
        env.insert(QStringLiteral("QUORVEL_WORKER_PASS_MS"), QStringLiteral("2"));
        // The single-instance lock and socket live in these folders: a
        // private pair keeps other copies of the program on this machine
        // (other test runs) from refusing this one.
        const QString runtime = m_folder->path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // Owner-only permissions, as expected of an XDG runtime folder.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("TMPDIR"), runtime);
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                   QStringLiteral("--disable-gpu --disable-background-networking --disable-component-update --disable-sync "
                                  "--no-first-run"));
        m_program->setProcessEnvironment(env);
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program->start(test::binaryDir() + QStringLiteral("/quorvel"), {});
        // This only confirms the process launched; readiness is observed later through the
        // server's records.
        QVERIFY(m_program->waitForStarted());
    }

    // Ends the program the way the system asks it to; the worker finishes
    // the task in hand first.
    void stopProgram()
    {
        // On Unix, terminate sends SIGTERM. NormalExit shows the program handled the signal rather
        // than being killed by it.
        m_program->terminate();
        QVERIFY(m_program->waitForFinished(120000));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    }

    // Waits for something the program does; the limit only keeps a broken
    // run from hanging.
    template<typename F>
    bool waitFor(F condition)
    {
        // The wait also stops when the program is no longer running. The final condition() then
        // decides the result, so a crash fails at once instead of after the 600 s limit.
        return QTest::qWaitFor([&] { return condition() || m_program->state() != QProcess::Running; }, 600000)
            && condition();
    }

    OrdersRun()
    {
        // The server's clock: statuses move only when the test moves it.
        Clock::setFixed(QDateTime::currentDateTime().addSecs(-3600));
        m_products.clear();
    }
    ~OrdersRun()
    {
        // Teardown also runs after a QVERIFY returned early. The program is killed first so it no
        // longer holds the folder or calls the server. The empty QDateTime unfixes the clock for
        // the next run.
        if (m_program && m_program->state() == QProcess::Running) {
            m_program->kill();
            m_program->waitForFinished();
        }
        m_program.reset();
        if (m_server)
            m_server->stop();
        m_server.reset();
        m_folder.reset();
        Clock::setFixed(QDateTime());
    }

    // "C" reaches the server and becomes "D" with the server's number; the
    // returns then bring "E", "F" and "G" with the served quantities.
    void orderTravelsThroughItsStatuses()
    {
        devserver::DevServerOptions options;
        // Each Clock::advance(60) below moves the fixed clock by exactly one step.
        options.statusStepSeconds = 60;
        m_server = std::make_unique<ObservedServer>(options);
        QVERIFY(m_server->start());
        prepare();
        // Stops here when prepare failed, since its QVERIFY left only prepare.
        if (QTest::currentTestFailed())
            return;
        startProgram();
        if (QTest::currentTestFailed())
            return;

        // The waits follow the handoff. The client reports D after the upload, and the server
        // answers E without the clock moving. Once E is reported, one step brings F; once F is
        // reported, another step brings G.
        QVERIFY(waitFor([&] { return m_server->reportedStatuses(QStringLiteral("00001")).contains(QStringLiteral("D")); }));
        QVERIFY(waitFor([&] { return m_server->answeredStatuses(1).contains(QStringLiteral("E")); }));
        QVERIFY(waitFor([&] { return m_server->reportedStatuses(QStringLiteral("00001")).contains(QStringLiteral("E")); }));
        Clock::advance(60);
        QVERIFY(waitFor([&] { return m_server->reportedStatuses(QStringLiteral("00001")).contains(QStringLiteral("F")); }));
        Clock::advance(60);
        QVERIFY(waitFor([&] { return m_server->answeredStatuses(1).contains(QStringLiteral("G")); }));
        stopProgram();

        // With no answers lost, a single upload gives a single accepted order.
        QCOMPARE(m_server->core().acceptedOrderCount(), 1);
        QCOMPARE(m_server->exchanges(QStringLiteral("EnvioPedido")).size(), 1);
        // The reported list ends at F while the answered list ends at G, because the program is
        // stopped as soon as G is answered.
        QCOMPARE(m_server->reportedStatuses(QStringLiteral("00001")), (QStringList{"D", "E", "F"}));
        QCOMPARE(m_server->answeredStatuses(1), (QStringList{"E", "F", "G"}));

        QSqlDatabase db = m_folder->open();
        auto value = [&](const char *column) {
            return db::scalar(db, QStringLiteral("select %1 from pedido where pedido_id='00001'").arg(QLatin1String(column)));
        };
        QCOMPARE(value("status").toString(), QStringLiteral("G"));
        QCOMPARE(value("pedido_servidor").toString(), QStringLiteral("100001"));
        QCOMPARE(value("pedido_distribuidora").toString(), QStringLiteral("DST100001"));
        QVERIFY(!value("nfe").toString().isEmpty());
        QVERIFY(!value("data_hora_envio").isNull());

        // The order list shows what was served: red for nothing, yellow for
        // less than ordered.
        orders::OrderItemsModel model;
        // loadOrderItems returns items grouped by order id.
        model.setRows(orders::loadOrderItems(db).value(QStringLiteral("00001")));
        QCOMPARE(model.rowCount(), 12);
        // Each item is sorted by served quantity against the 3 ordered: 0 is red, 1 or 2 is
        // yellow, 3 or more has no background (an invalid QVariant). The check needs at least one
        // item in each group, and the message prints the three counts.
        int none = 0, shorter = 0, full = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const orders::OrderItemRow *item = model.rowAt(row);
            QVERIFY(item->quantidadeRetorno.has_value());
            const QVariant colour = model.index(row, orders::OrderItemsModel::QtdeRet).data(Qt::BackgroundRole);
            if (*item->quantidadeRetorno == 0) {
                ++none;
                QCOMPARE(colour.value<QColor>(), QColor("#FF7575"));
            } else if (*item->quantidadeRetorno < 3) {
                ++shorter;
                QCOMPARE(colour.value<QColor>(), QColor("#FFE495"));
            } else {
                ++full;
                QVERIFY(!colour.isValid());
            }
        }
        QVERIFY2(none >= 1 && shorter >= 1 && full >= 1, qPrintable(QStringLiteral("%1 %2 %3").arg(none).arg(shorter).arg(full)));

        orders::OrderMasterModel master;
        master.setRows(orders::loadOrders(db));
        // Row 0 is the only order in the database.
        QCOMPARE(master.index(0, orders::OrderMasterModel::Situacao).data().toString(), QStringLiteral("Faturado"));
    }

    // The server takes the order but its answers to the first three uploads
    // are lost: the order goes up again and the server holds it once.
    void lostAnswersDoNotDuplicate()
    {
        devserver::DevServerOptions options;
        // The clock is never advanced in this test.
        options.statusStepSeconds = 600;
        m_server = std::make_unique<ObservedServer>(options);
        // Set before start so the very first upload's answer is lost.
        m_server->dropUploadAnswers = 3;
        QVERIFY(m_server->start());
        prepare();
        if (QTest::currentTestFailed())
            return;
        startProgram();
        if (QTest::currentTestFailed())
            return;

        QVERIFY(waitFor([&] { return m_server->reportedStatuses(QStringLiteral("00001")).contains(QStringLiteral("D")); }));
        stopProgram();

        const QList<Exchange> uploads = m_server->exchanges(QStringLiteral("EnvioPedido"));
        // Four uploads are the three lost answers plus the one answered. Each carries the same
        // PEDIDO_ID, and the server still holds one order.
        QCOMPARE(uploads.size(), 4);
        for (const Exchange &e : uploads)
            QCOMPARE(e.request["capa"][0].value("PEDIDO_ID", std::string()), std::string("00001"));
        QCOMPARE(m_server->core().acceptedOrderCount(), 1);

        QSqlDatabase db = m_folder->open();
        // Sent, and possibly already "E" from the returns asked since.
        const QString status = db::scalar(db, QStringLiteral("select status from pedido where pedido_id='00001'")).toString();
        QVERIFY2(status == QLatin1String("D") || status == QLatin1String("E"), qPrintable(status));
        // The server number is the first one, 100001, although the server saw four uploads. The
        // count shows there is no local copy either.
        QCOMPARE(db::scalar(db, QStringLiteral("select pedido_servidor from pedido where pedido_id='00001'")).toString(),
                 QStringLiteral("100001"));
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from pedido")).toInt(), 1);
    }
};

class TestOrdersE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each slot builds a temporary OrdersRun, whose destructor tears everything down right after
    // the test, even when it failed.
    void orderTravelsThroughItsStatuses()
    {
        OrdersRun().orderTravelsThroughItsStatuses();
    }
    void lostAnswersDoNotDuplicate()
    {
        OrdersRun().lostAnswersDoNotDuplicate();
    }
};


// The test process itself runs without a GUI; only the program it starts shows windows, offscreen.
QTEST_GUILESS_MAIN(TestOrdersE2E)
#include "test_orders_e2e.moc"
