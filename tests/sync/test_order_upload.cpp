/*
 * Exercises the order upload run, sync::EnviaPedidos, against a recording HTTP harness and a
 * temporary program folder database. Each test inserts PEDIDO and PEDIDO_ITEM rows and sets a
 * handler on the harness log to script the server's answer. It then runs the upload and reads back
 * the order's status letter, its server number, the requests sent and what the harness UI
 * recorded. init pins the clock to 10:00 on kToday and sets the user to 77, so date windows and
 * the USUARIO_ID field are predictable. cleanup releases the connection before the folder, then
 * resets the clock and the locale.
 */
#include "base/Clock.h"
#include "support/TestSupport.h"
#include "sync/OrderDocuments.h"
#include "sync/OrderSyncHarness.h"
#include "sync/ServerOperations.h"

#include <QLocale>
#include <QSqlRecord>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;
using json = nlohmann::ordered_json;

namespace {

// Fixed "today". init pins Clock to it, so the 15-day window and DATA_PEDIDO do not depend on when
// the tests run.
const QDate kToday(2026, 3, 5);

// Minimal header row that tests overwrite or extend before insertRow. TOTAL_LIQUIDO defaults to
// 100.0, and TOTAL_LIQUIDO_ESTOQUE is left unset.
QVariantMap order(const QString &id, const QString &status, const QDate &date)
{
    return {{QStringLiteral("PEDIDO_ID"), id},
            {QStringLiteral("STATUS"), status},
            {QStringLiteral("DATA_PEDIDO"), date},
            {QStringLiteral("CLIENTE_ID"), QStringLiteral("C1")},
            {QStringLiteral("TABELA_ID"), QStringLiteral("T1")},
            {QStringLiteral("TOTAL_LIQUIDO"), 100.0}};
}

// One item row with a zero DESCONTO, so PRECO_LIQUIDO equals PRECO_VENDA and TOTAL_LIQUIDO is
// preco times quantidade: 3 at 12.5 gives 37.5.
QVariantMap item(const QString &pedido, const QString &produto, int quantidade, double preco)
{
    return {{QStringLiteral("PEDIDO_ID"), pedido},
            {QStringLiteral("PRODUTO_ID"), produto},
            {QStringLiteral("TABELA_ID"), QStringLiteral("T1")},
            {QStringLiteral("QUANTIDADE"), quantidade},
            {QStringLiteral("PRECO_VENDA"), preco},
            {QStringLiteral("DESCONTO"), 0.0},
            {QStringLiteral("PRECO_LIQUIDO"), preco},
            {QStringLiteral("TOTAL_LIQUIDO"), preco * quantidade},
            {QStringLiteral("BLOQUEADO"), QStringLiteral("N")}};
}

// A server that numbers each order once, recognising a resent order by its
// local number and date, and that can lose its answer after accepting.
struct DedupingServer
{
    // Server number per key "PEDIDO_ID|DATA_PEDIDO". A key seen before keeps its first number.
    QHash<QString, qint64> numbers;
    // The first new order gets 100001 and the next 100002.
    qint64 next = 100001;
    // How many more answers to lose. Each lost answer still records the order first.
    int dropsLeft = 0;
    // Counts distinct orders numbered, so resends of the same order do not raise it.
    int accepted = 0;

    sync::HttpAnswer handle(const sync::HttpRequest &request)
    {
        // Reads only the first capa element; each request carries one order.
        const json body = json::parse(request.body.toStdString());
        const json &capa = body.at("capa").at(0);
        const QString key = QString::fromStdString(capa.at("PEDIDO_ID").get<std::string>()) + QLatin1Char('|')
            + QString::fromStdString(capa.at("DATA_PEDIDO").get<std::string>());
        // Numbering happens before the drop check, so an order whose answer is lost already holds
        // its number when it is resent.
        if (!numbers.contains(key)) {
            numbers.insert(key, next++);
            ++accepted;
        }
        if (dropsLeft > 0) {
            --dropsLeft;
            return dropped();
        }
        // Answers with the number as text inside Dados, the form the upload stores as the server
        // number.
        return answer(200, QByteArray("{\"Dados\":[{\"PedidoId\":\"") + QByteArray::number(numbers.value(key)) + "\"}]}");
    }
};

} // namespace

class TestOrderUpload : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary program folder. cleanup resets it only after m_db is released.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;

    // Reads the single-letter status that the upload writes back.
    QString status(const QString &id) const
    {
        return cell(m_db, QStringLiteral("select status from pedido where pedido_id=:id"), id).toString();
    }
    // Returned as a QVariant so callers can tell a null column from an empty one.
    QVariant serverNumber(const QString &id) const
    {
        return cell(m_db, QStringLiteral("select pedido_servidor from pedido where pedido_id=:id"), id);
    }
    // Collects the PEDIDO_ID of each request's first capa element in send order, so repeated sends
    // of one order show up as repeated ids.
    QStringList sentIds(const SyncHarness &h) const
    {
        QStringList ids;
        for (int i = 0; i < h.log->requests.size(); ++i)
            ids << QString::fromStdString(h.body(i).at("capa").at(0).at("PEDIDO_ID").get<std::string>());
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        // Each capa's USUARIO_ID comes from this column, which is why the expected body carries
        // "77".
        db::exec(m_db, QStringLiteral("update parametros set usuario_id='77'"));
    }
    void cleanup()
    {
        // The connection handle is dropped before the folder fixture is destroyed.
        m_db = QSqlDatabase();
        m_folder.reset();
        Clock::setFixed(QDateTime());
        // Restores the C locale that documentIsSentExactly changes, so later tests do not format
        // with it.
        QLocale::setDefault(QLocale::c());
    }

    // The body sent for a fixture order, byte for byte, on a machine whose
    // locale writes decimal points.
    void documentIsSentExactly()
    {
        // A locale that writes decimal points. The expected body still has commas, so number
        // formatting does not follow the default locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVariantMap o = order(QStringLiteral("00042"), QStringLiteral("C"), kToday);
        o.insert(QStringLiteral("PEDIDO_CLIENTE"), QStringLiteral("PC-7"));
        o.insert(QStringLiteral("PRAZO1"), QStringLiteral("28"));
        o.insert(QStringLiteral("PRAZO2"), QStringLiteral("35"));
        // An empty PRAZO3 goes as "". PRAZO4 to PRAZO12, never set, also go as "".
        o.insert(QStringLiteral("PRAZO3"), QString());
        o.insert(QStringLiteral("TOTAL_LIQUIDO"), 1234.50);
        // A zero stock total is replaced by TOTAL_LIQUIDO in the body, so both fields read
        // "1234,5".
        o.insert(QStringLiteral("TOTAL_LIQUIDO_ESTOQUE"), 0.0);
        o.insert(QStringLiteral("OBS_CLIENTE"), QStringLiteral("Entregar às 8h"));
        o.insert(QStringLiteral("AUTENTICACAO"), QStringLiteral("AB12"));
        insertRow(m_db, QStringLiteral("PEDIDO"), o);
        QVariantMap i1 = item(QStringLiteral("00042"), QStringLiteral("P1"), 3, 12.5);
        // Kept as text and sent unchanged. The second item, which has none, sends "".
        i1.insert(QStringLiteral("DATA_HORA_ALTERACAO"), QStringLiteral("05/03/2026 09:15:00"));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), i1);
        QVariantMap i2 = item(QStringLiteral("00042"), QStringLiteral("P2"), 10, 8.0);
        i2.insert(QStringLiteral("DESCONTO"), 12.5);
        i2.insert(QStringLiteral("PRECO_LIQUIDO"), 7.0);
        i2.insert(QStringLiteral("TOTAL_LIQUIDO"), 70.0);
        i2.insert(QStringLiteral("TABELA_PROMOCIONAL_ID"), QStringLiteral("PR9"));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), i2);

        SyncHarness h(m_db);
        // Any request gets server number 7001.
        h.log->handler = [](const sync::HttpRequest &) { return answer(200, "{\"Dados\":[{\"PedidoId\":\"7001\"}]}"); };
        QVERIFY(sync::EnviaPedidos(*h.session));

        QCOMPARE(h.log->requests.size(), 1);
        const sync::HttpRequest &sent = h.log->requests.first();
        QCOMPARE(sent.method, QByteArray("POST"));
        // Host, port and token-1 come from the harness session. The path names the order upload
        // operation.
        QCOMPARE(sent.url, QStringLiteral("http://127.0.0.1:9/datasnap/rest/TSMExemplo/EnvioPedido"));
        QCOMPARE(sent.bearerToken, QStringLiteral("token-1"));
        // 300000 ms, five minutes per request.
        QCOMPARE(sent.timeoutMs, 300000);
        // Key order matters because the comparison is byte for byte: capa fields first, then
        // items. Header totals drop trailing zeros ("1234,5"), while item money has two decimals
        // ("12,50", "37,50"). Quantities go as whole-number text and OBS_CLIENTE as UTF-8.
        const QByteArray expected =
            "{\"capa\":[{\"PEDIDO_ID\":\"00042\",\"DATA_PEDIDO\":\"05/03/2026\",\"PEDIDO_CLIENTE\":\"PC-7\","
            "\"CLIENTE_ID\":\"C1\",\"TABELA_ID\":\"T1\",\"PRAZO1\":\"28\",\"PRAZO2\":\"35\",\"PRAZO3\":\"\",\"PRAZO4\":\"\","
            "\"PRAZO5\":\"\",\"PRAZO6\":\"\",\"PRAZO7\":\"\",\"PRAZO8\":\"\",\"PRAZO9\":\"\",\"PRAZO10\":\"\",\"PRAZO11\":\"\","
            "\"PRAZO12\":\"\",\"FECHADA\":\"\",\"TOTAL_LIQUIDO\":\"1234,5\",\"TOTAL_LIQUIDO_ESTOQUE\":\"1234,5\","
            "\"OBS_CLIENTE\":\"Entregar \xc3\xa0s 8h\",\"AUTENTICACAO\":\"AB12\",\"USUARIO_ID\":\"77\"}],"
            "\"item\":[{\"PEDIDO_ID\":\"00042\",\"PRODUTO_ID\":\"P1\",\"TABELA_ID\":\"T1\",\"QUANTIDADE\":\"3\","
            "\"PRECO_VENDA\":\"12,50\",\"DESCONTO\":\"0,00\",\"PRECO_LIQUIDO\":\"12,50\",\"TOTAL_LIQUIDO\":\"37,50\","
            "\"TABELA_PROMOCIONAL_ID\":\"\",\"BLOQUEADO\":\"N\",\"DATA_HORA_ALTERACAO\":\"05/03/2026 09:15:00\"},"
            "{\"PEDIDO_ID\":\"00042\",\"PRODUTO_ID\":\"P2\",\"TABELA_ID\":\"T1\",\"QUANTIDADE\":\"10\","
            "\"PRECO_VENDA\":\"8,00\",\"DESCONTO\":\"12,50\",\"PRECO_LIQUIDO\":\"7,00\",\"TOTAL_LIQUIDO\":\"70,00\","
            "\"TABELA_PROMOCIONAL_ID\":\"PR9\",\"BLOQUEADO\":\"N\",\"DATA_HORA_ALTERACAO\":\"\"}]}";
        QCOMPARE(sent.body, expected);
    }

    // Covers the header's two totals. A zero or null stock total falls back to TOTAL_LIQUIDO. 300
    // shows as "300" without decimals, while 0.05 keeps both decimal places.
    void headerTotals_data()
    {
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QVariant>("stock");
        QTest::addColumn<QString>("totalText");
        QTest::addColumn<QString>("stockText");
        QTest::newRow("stock 0 sends the total") << QVariant(1234.5) << QVariant(0.0) << "1234,5" << "1234,5";
        QTest::newRow("stock null sends the total") << QVariant(300.0) << QVariant() << "300" << "300";
        QTest::newRow("stock of its own") << QVariant(300.0) << QVariant(299.9) << "300" << "299,9";
        QTest::newRow("cents") << QVariant(0.05) << QVariant(0.05) << "0,05" << "0,05";
    }
    void headerTotals()
    {
        QFETCH(QVariant, total);
        QFETCH(QVariant, stock);
        QVariantMap o = order(QStringLiteral("00001"), QStringLiteral("C"), kToday);
        o.insert(QStringLiteral("TOTAL_LIQUIDO"), total);
        if (stock.isValid())
            o.insert(QStringLiteral("TOTAL_LIQUIDO_ESTOQUE"), stock);
        insertRow(m_db, QStringLiteral("PEDIDO"), o);
        // Reads the row back through SQL, so header() gets a real query record with its nulls.
        QSqlQuery q = db::exec(m_db, QStringLiteral("select * from pedido"));
        QVERIFY(q.next());
        // Builds the capa element alone, with "77" as the user id, and sends nothing.
        const json capa = sync::OrderJsonBuilder::header(q.record(), QStringLiteral("77"));
        QTEST(QString::fromStdString(capa.at("TOTAL_LIQUIDO").get<std::string>()), "totalText");
        QTEST(QString::fromStdString(capa.at("TOTAL_LIQUIDO_ESTOQUE").get<std::string>()), "stockText");
    }

    // Orders of the last 15 days in "C", and "D" orders that never got the
    // server's number (at once without a send time, after 30 s otherwise).
    void ordersToSend()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00001"), QStringLiteral("C"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00002"), QStringLiteral("C"), kToday.addDays(-15)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00003"), QStringLiteral("C"), kToday.addDays(-16)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00004"), QStringLiteral("D"), kToday));
        QVariantMap numbered = order(QStringLiteral("00005"), QStringLiteral("D"), kToday);
        numbered.insert(QStringLiteral("PEDIDO_SERVIDOR"), QStringLiteral("555"));
        insertRow(m_db, QStringLiteral("PEDIDO"), numbered);
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00006"), QStringLiteral("D"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00007"), QStringLiteral("D"), kToday));
        db::exec(m_db, QStringLiteral("update pedido set data_hora_envio=dateadd(-1 minute to current_timestamp) where pedido_id='00006'"));
        db::exec(m_db, QStringLiteral("update pedido set data_hora_envio=current_timestamp where pedido_id='00007'"));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00008"), QStringLiteral("B"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00009"), QStringLiteral("E"), kToday));

        SyncHarness h(m_db);
        // "{}" carries no Dados, so no order is confirmed; only the selection is checked.
        h.log->handler = [](const sync::HttpRequest &) { return answer(200, "{}"); };
        QVERIFY(sync::EnviaPedidos(*h.session));
        QStringList sent = sentIds(h);
        sent.sort();
        // Traced: 00001 and 00002 (today and 15 days back) are in the window, while 00003 at 16
        // days is not. 00004 has no send time. 00005 already has a server number. 00006 was sent a
        // minute ago, past 30 s, while 00007 was sent just now. The B and E letters are not sent.
        QCOMPARE(sent, (QStringList{"00001", "00002", "00004", "00006"}));
    }

    // A server number, as text or as a JSON number, turns the order "D" and is stored. A 200
    // without Dados, or null, leaves the order "C" and still counts as success. An element with an
    // empty number fails the run. 400 and 401 give a start message, 404 is quiet and 500 ends the
    // run with failure. A twelve-digit number is cut to its first ten characters.
    void answers_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("serverNumber");
        QTest::addColumn<QString>("startMessage");
        // A null string, so the stored server number must be null as well.
        const QString none;
        QTest::newRow("number as text") << 200 << QByteArray("{\"Dados\":[{\"PedidoId\":\"100001\"}]}") << true << "D"
                                        << "100001" << QString();
        QTest::newRow("number as number") << 200 << QByteArray("{\"Dados\":[{\"PedidoId\":100002}]}") << true << "D"
                                          << "100002" << QString();
        QTest::newRow("no Dados") << 200 << QByteArray("{\"Obs\":\"ok\"}") << true << "C" << none << QString();
        QTest::newRow("null body") << 200 << QByteArray("null") << true << "C" << none << QString();
        QTest::newRow("element without number") << 200 << QByteArray("{\"Dados\":[{\"PedidoId\":\"\"}]}") << false << "C"
                                                << none << QString();
        QTest::newRow("refused 400") << 400 << QByteArray("{\"Erro\":[{\"Obs\":\"parametros invalidos\"}]}") << true << "C"
                                     << none << QStringLiteral("Parametros inválidos, entre em contato com o suporte!");
        QTest::newRow("refused 401") << 401 << QByteArray("{\"Erro\":[{\"Obs\":\"token expirado\"}]}") << true << "C"
                                     << none << QStringLiteral("Token expirado, entre em contato com o suporte!!");
        QTest::newRow("not found") << 404 << QByteArray("nope") << true << "C" << none << QString();
        QTest::newRow("server error ends the run") << 500 << QByteArray("boom") << false << "C" << none << QString();
        QTest::newRow("long number keeps ten characters") << 200 << QByteArray("{\"Dados\":[{\"PedidoId\":\"123456789012\"}]}")
                                                          << true << "D" << "1234567890" << QString();
    }
    void answers()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00042"), QStringLiteral("C"), kToday));
        SyncHarness h(m_db);
        // Captures the data row's status and body by reference; the handler runs only inside
        // EnviaPedidos, while they are alive.
        h.log->handler = [&](const sync::HttpRequest &) { return answer(httpStatus, body); };
        QTEST(sync::EnviaPedidos(*h.session), "success");
        QTEST(status(QStringLiteral("00042")), "letter");
        QFETCH(QString, serverNumber);
        QCOMPARE(this->serverNumber(QStringLiteral("00042")).toString(), serverNumber);
        // Ties null in the database to an empty expected number, so a stored "" would fail here.
        QCOMPARE(this->serverNumber(QStringLiteral("00042")).isNull(), serverNumber.isEmpty());
        QFETCH(QString, letter);
        // The order list hears of a confirmed order.
        QCOMPARE(h.ui.ordersChangedCount, letter == QLatin1String("D") ? 1 : 0);
        if (letter == QLatin1String("D")) {
            QCOMPARE(h.ui.alerts.size(), 1);
            QCOMPARE(h.ui.alerts.first().first, QStringLiteral("Pedido 00042 enviado com sucesso!"));
            // Alert action text: a prefix, the local order id and a trailing separator.
            QCOMPARE(h.ui.alerts.first().second, QStringLiteral("Ped|00042|")); // "Abrir": the list on this order
            // The send time is written on confirmation. ordersToSend shows that a "D" order with a
            // recent send time is not resent within 30 s.
            QVERIFY(!cell(m_db, QStringLiteral("select data_hora_envio from pedido where pedido_id=:id"), "00042").isNull());
        } else {
            QVERIFY(h.ui.alerts.isEmpty());
        }
        QFETCH(QString, startMessage);
        if (startMessage.isEmpty()) {
            QVERIFY(h.ui.startMessages.isEmpty());
        } else {
            QCOMPARE(h.ui.startMessages.size(), 1);
            // Only the prefix and the space after it are fixed; the rest of the message may vary
            // and is printed on failure.
            QVERIFY2(h.ui.startMessages.first().startsWith(startMessage + QLatin1Char(' ')),
                     qPrintable(h.ui.startMessages.first()));
        }
    }

    // A refused order does not hold back the next one.
    void refusalGoesOnWithNextOrder()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00001"), QStringLiteral("C"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00002"), QStringLiteral("C"), kToday));
        SyncHarness h(m_db);
        // Only 00001 is refused. The match is on the body text because both orders go to one URL.
        h.log->handler = [](const sync::HttpRequest &request) {
            if (request.body.contains("\"PEDIDO_ID\":\"00001\""))
                return answer(400, "{\"Erro\":[{\"Obs\":\"parametros invalidos\"}]}");
            return answer(200, "{\"Dados\":[{\"PedidoId\":\"9\"}]}");
        };
        // A 400 still returns true, and 00002 is sent after it in the same run.
        QVERIFY(sync::EnviaPedidos(*h.session));
        QCOMPARE(status(QStringLiteral("00001")), QStringLiteral("C"));
        QCOMPARE(status(QStringLiteral("00002")), QStringLiteral("D"));
    }

    void noTokenSendsNothing()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00001"), QStringLiteral("C"), kToday));
        SyncHarness h(m_db);
        // With no token the run returns false before any request is made.
        h.session->setServerToken(QString());
        QVERIFY(!sync::EnviaPedidos(*h.session));
        QVERIFY(h.log->requests.isEmpty());
    }

    // The server took the order but its answer was lost: the order stays
    // "C", goes up again, and the server holds it once.
    void droppedAnswerIsResentNotDuplicated_data()
    {
        QTest::addColumn<int>("drops");
        QTest::newRow("next attempt answers") << 1;
        QTest::newRow("every attempt of the run lost") << 5;
    }
    void droppedAnswerIsResentNotDuplicated()
    {
        QFETCH(int, drops);
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00042"), QStringLiteral("C"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00043"), QStringLiteral("C"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00042"), QStringLiteral("P1"), 2, 5.0));
        // The server keys orders by id and date, so a resend of 00042 gets back the number from
        // its first attempt.
        DedupingServer server;
        server.dropsLeft = drops;
        SyncHarness h(m_db);
        h.log->handler = [&](const sync::HttpRequest &r) { return server.handle(r); };

        bool ok = sync::EnviaPedidos(*h.session);
        // Five lost answers use up the attempts for 00042 in this run. sentIds shows exactly five
        // sends, and 00043 is never tried.
        if (drops >= 5) {
            // The run ends with the address forgotten; the second order waits.
            QVERIFY(!ok);
            QVERIFY(h.session->serverBaseUrl().isEmpty());
            QCOMPARE(status(QStringLiteral("00042")), QStringLiteral("C"));
            QCOMPARE(sentIds(h), QStringList(5, QStringLiteral("00042")));
            QVERIFY(h.ui.alerts.isEmpty());
            // Restores the server address so the next run can send.
            h.connect();
            ok = sync::EnviaPedidos(*h.session);
        }
        QVERIFY(ok);
        QCOMPARE(status(QStringLiteral("00042")), QStringLiteral("D"));
        QCOMPARE(status(QStringLiteral("00043")), QStringLiteral("D"));
        // 00042 was numbered first, on its first lost attempt, so it holds 100001 and 00043 gets
        // 100002.
        QCOMPARE(serverNumber(QStringLiteral("00042")).toString(), QStringLiteral("100001"));
        QCOMPARE(serverNumber(QStringLiteral("00043")).toString(), QStringLiteral("100002"));
        // Two, not one per attempt: the resends did not create new orders on the server.
        QCOMPARE(server.accepted, 2);
        // Each order is announced once, only when its number arrives.
        QCOMPARE(h.ui.alertTexts(), (QStringList{"Pedido 00042 enviado com sucesso!", "Pedido 00043 enviado com sucesso!"}));

        // Confirmed orders are not sent again.
        const qsizetype before = h.log->requests.size();
        // Both orders are "D" with a fresh send time, so a third run selects nothing and sends no
        // request.
        QVERIFY(sync::EnviaPedidos(*h.session));
        QCOMPARE(h.log->requests.size(), before);
    }
};

QTEST_GUILESS_MAIN(TestOrderUpload)
#include "test_order_upload.moc"
