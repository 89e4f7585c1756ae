/*
 * Exercises sync::BuscaRetornos and sync::localOrderNumber. BuscaRetornos asks the server about
 * orders still moving and writes each return back into PEDIDO and PEDIDO_ITEM; localOrderNumber
 * maps the server's order id to the local one. Tests insert orders and script the server body
 * through run(). They then read single columns back with orderValue and itemValue and check the
 * alerts and list reloads that the harness UI records. Both tasks post to the same operation and
 * differ in which statuses they ask about.
 */
#include "base/Clock.h"
#include "support/TestSupport.h"
#include "sync/OrderDocuments.h"
#include "sync/OrderSyncHarness.h"
#include "sync/ServerOperations.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;
using json = nlohmann::ordered_json;

namespace {

// Pinned by init, so the DATA_PEDIDO offsets in request count from this day.
const QDate kToday(2026, 3, 5);

// Header with AUTENTICACAO "AU" and CLIENTE_ID "C1", both echoed in the request element.
QVariantMap order(const QString &id, const QString &status, const QDate &date)
{
    return {{QStringLiteral("PEDIDO_ID"), id},           {QStringLiteral("STATUS"), status},
            {QStringLiteral("DATA_PEDIDO"), date},        {QStringLiteral("CLIENTE_ID"), QStringLiteral("C1")},
            {QStringLiteral("AUTENTICACAO"), QStringLiteral("AU")}, {QStringLiteral("TOTAL_LIQUIDO"), 100.0}};
}

// Item with PRECO_LIQUIDO 10.0. Its return columns stay null until a return writes them, as P3 in
// returnIsStored shows.
QVariantMap item(const QString &pedido, const QString &produto, int quantidade)
{
    return {{QStringLiteral("PEDIDO_ID"), pedido},
            {QStringLiteral("PRODUTO_ID"), produto},
            {QStringLiteral("QUANTIDADE"), quantidade},
            {QStringLiteral("PRECO_LIQUIDO"), 10.0}};
}

} // namespace

class TestReturnsDownload : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;

    QVariant orderValue(const QString &column, const QString &id) const
    {
        // The column name is spliced into the SQL text; only the id is bound.
        return cell(m_db, QStringLiteral("select %1 from pedido where pedido_id=:id").arg(column), id);
    }
    QVariant itemValue(const QString &column, const QString &id, const QString &produto) const
    {
        return db::scalar(m_db, QStringLiteral("select %1 from pedido_item where pedido_id=:id and produto_id=:p").arg(column),
                          {{":id", id}, {":p", produto}});
    }
    void run(SyncHarness &h, const QByteArray &body, const QString &task = QStringLiteral("BuscaRetornos"))
    {
        // The body is captured by value, so the handler does not depend on the caller's buffer.
        h.log->handler = [body](const sync::HttpRequest &) { return answer(200, body); };
        // Every caller expects true, even for refused or failed answers, as failuresStillSucceed
        // shows.
        QVERIFY(sync::BuscaRetornos(*h.session, task));
    }

private Q_SLOTS:
    void init()
    {
        Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
    }
    void cleanup()
    {
        m_db = QSqlDatabase();
        m_folder.reset();
        Clock::setFixed(QDateTime());
    }

    // Which orders each task asks about, and the request's exact form.
    void request_data()
    {
        QTest::addColumn<QString>("task");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("returns") << "BuscaRetornos" << QStringList{"00001", "00002", "00003", "00004"};
        QTest::newRow("invoices") << "BuscaRetornosNotas" << QStringList{"00010", "00011", "00012"};
    }
    void request()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00001"), QStringLiteral("D"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00002"), QStringLiteral("E"), kToday.addDays(-30)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00003"), QStringLiteral("F"), kToday.addDays(-1)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00004"), QStringLiteral("D"), kToday.addDays(-2)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00005"), QStringLiteral("D"), kToday.addDays(-31)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00006"), QStringLiteral("C"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00007"), QStringLiteral("I"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00010"), QStringLiteral("G"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00011"), QStringLiteral("H"), kToday.addDays(-2)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00012"), QStringLiteral("J"), kToday.addDays(-1)));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00013"), QStringLiteral("G"), kToday.addDays(-3)));

        QFETCH(QString, task);
        SyncHarness h(m_db);
        run(h, "{\"Retornos\":[]}", task);
        QCOMPARE(h.log->requests.size(), 1);
        // Both tasks hit the BuscaRetornos URL.
        QCOMPARE(h.log->requests.first().url, QStringLiteral("http://127.0.0.1:9/datasnap/rest/TSMExemplo/BuscaRetornos"));
        QCOMPARE(h.log->requests.first().method, QByteArray("POST"));
        const json body = h.body(0);
        QStringList asked;
        for (const json &e : body.at("Pedidos"))
            asked << QString::fromStdString(e.at("PedidoId").get<std::string>());
        asked.sort();
        QTEST(asked, "asked");
        if (task == QLatin1String("BuscaRetornos")) {
            // Exact element shape and key order for 00001, with DataPedido as day/month/year.
            QVERIFY(h.log->requests.first().body.contains(
                "{\"PedidoId\":\"00001\",\"Autenticacao\":\"AU\",\"ClienteId\":\"C1\",\"DataPedido\":\"05/03/2026\",\"Status\":\"D\"}"));
        }
    }

    void emptyRequestWhenNothingMoves()
    {
        SyncHarness h(m_db);
        run(h, "{}");
        // With no orders to ask about, a request is still sent, with an empty Pedidos array.
        QCOMPARE(h.log->requests.first().body, QByteArray("{\"Pedidos\":[]}"));
    }

    // Served quantities, prices, numbers and status come back into the
    // order; the number may come as a number or as text.
    void returnIsStored()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00042"), QStringLiteral("D"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00042"), QStringLiteral("P1"), 3));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00042"), QStringLiteral("P2"), 5));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00042"), QStringLiteral("P3"), 4));
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00043"), QStringLiteral("E"), kToday));
        SyncHarness h(m_db);
        run(h, "{\"Retornos\":["
               "{\"PedidoId\":42,\"Status\":\"F\",\"PedidoDistribuidora\":\"DST9\",\"NumeroNota\":\"\",\"TotalLiquido\":\"61,25\","
               "\"Itens\":[{\"ProdutoId\":\"P1\",\"Quantidade\":3,\"Desconto\":\"2,5\",\"PrecoLiquido\":\"12,25\"},"
               "{\"ProdutoId\":\"P2\",\"Quantidade\":\"0\",\"Desconto\":0,\"PrecoLiquido\":9.9},"
               "{\"ProdutoId\":\"P9\",\"Quantidade\":1,\"Desconto\":0,\"PrecoLiquido\":1}]},"
               "{\"PedidoId\":\"43\",\"Status\":\"G\",\"PedidoDistribuidora\":\"DST10\",\"NumeroNota\":200010,\"TotalLiquido\":0}]}");

        // PedidoId 42, a JSON number, maps to local order 00042.
        QCOMPARE(orderValue(QStringLiteral("status"), "00042").toString(), QStringLiteral("F"));
        QCOMPARE(orderValue(QStringLiteral("pedido_distribuidora"), "00042").toString(), QStringLiteral("DST9"));
        // An empty NumeroNota leaves nfe reading as empty.
        QCOMPARE(orderValue(QStringLiteral("nfe"), "00042").toString(), QString());
        // "61,25" with a decimal comma is read as 61.25.
        QCOMPARE(Money::fromVariant(orderValue(QStringLiteral("total_liquido_retorno"), "00042")), Money::fromText("61.25"));
        QCOMPARE(itemValue(QStringLiteral("quantidade_retorno"), "00042", "P1").toInt(), 3);
        QCOMPARE(Money::fromVariant(itemValue(QStringLiteral("desconto_retorno"), "00042", "P1")), Money::fromText("2.5"));
        QCOMPARE(Money::fromVariant(itemValue(QStringLiteral("preco_liquido_retorno"), "00042", "P1")), Money::fromText("12.25"));
        // An item's return total is the returned quantity times the returned net price: 3 × 12.25
        // = 36.75.
        QCOMPARE(Money::fromVariant(itemValue(QStringLiteral("total_liquido_retorno"), "00042", "P1")), Money::fromText("36.75"));
        // Served nothing: 0 served and a return total of 0.
        QCOMPARE(itemValue(QStringLiteral("quantidade_retorno"), "00042", "P2").toInt(), 0);
        QVERIFY(!itemValue(QStringLiteral("quantidade_retorno"), "00042", "P2").isNull());
        // "0" as text is a valid quantity, and 0 × 9.9 gives a total of 0.
        QCOMPARE(Money::fromVariant(itemValue(QStringLiteral("total_liquido_retorno"), "00042", "P2")), Money());
        // Not returned: unchanged.
        QVERIFY(itemValue(QStringLiteral("quantidade_retorno"), "00042", "P3").isNull());

        // Return 43 has no Itens and is still stored. Its numeric NumeroNota lands in nfe as
        // "200010".
        QCOMPARE(orderValue(QStringLiteral("status"), "00043").toString(), QStringLiteral("G"));
        QCOMPARE(orderValue(QStringLiteral("nfe"), "00043").toString(), QStringLiteral("200010"));
        // The alert text uses the server's id as sent (42, 43), while the action below uses the
        // padded local id.
        QCOMPARE(h.ui.alertTexts(), (QStringList{"Retorno Pedido 42!", "Retorno Pedido 43!"}));
        QCOMPARE(h.ui.alerts.first().second, QStringLiteral("Ret|00042|")); // "Abrir": the list on this order
        // Two returns, one reload for the run.
        QCOMPARE(h.ui.ordersChangedCount, 1); // the order list reloads once
    }

    // The server answers every order still moving on every run (at every
    // start): a return is announced once, and again only when it brings
    // something new.
    void returnAnnouncedOnce()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00042"), QStringLiteral("D"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00042"), QStringLiteral("P1"), 3));
        const char *const first = "{\"Retornos\":[{\"PedidoId\":42,\"Status\":\"E\",\"PedidoDistribuidora\":\"DST9\","
                                  "\"NumeroNota\":\"\",\"TotalLiquido\":\"30,00\",\"Itens\":[{\"ProdutoId\":\"P1\","
                                  "\"Quantidade\":3,\"Desconto\":\"2,5\",\"PrecoLiquido\":\"10,00\"}]}]}";
        {
            // Each block builds a new harness over the same database, standing for a new start.
            SyncHarness h(m_db);
            run(h, first);
            QCOMPARE(h.ui.alertTexts(), QStringList{"Retorno Pedido 42!"});
        }
        {
            SyncHarness h(m_db); // the next start: the same answer
            run(h, first);
            // Status, totals and item values match what is stored, so there is nothing new: no
            // alert and no reload.
            QVERIFY(h.ui.alertTexts().isEmpty());
            QCOMPARE(h.ui.ordersChangedCount, 0);
        }
        {
            SyncHarness h(m_db); // one item served short
            run(h, "{\"Retornos\":[{\"PedidoId\":42,\"Status\":\"E\",\"PedidoDistribuidora\":\"DST9\","
                   "\"NumeroNota\":\"\",\"TotalLiquido\":\"20,00\",\"Itens\":[{\"ProdutoId\":\"P1\","
                   "\"Quantidade\":2,\"Desconto\":\"2,5\",\"PrecoLiquido\":\"10,00\"}]}]}");
            // A changed served quantity counts as new and is written.
            QCOMPARE(h.ui.alertTexts(), QStringList{"Retorno Pedido 42!"});
            QCOMPARE(itemValue(QStringLiteral("quantidade_retorno"), "00042", "P1").toInt(), 2);
        }
        {
            SyncHarness h(m_db); // invoiced
            run(h, "{\"Retornos\":[{\"PedidoId\":42,\"Status\":\"G\",\"PedidoDistribuidora\":\"DST9\","
                   "\"NumeroNota\":\"1234\",\"TotalLiquido\":\"20,00\"}]}");
            // A new status and invoice number count as new even without Itens.
            QCOMPARE(h.ui.alertTexts(), QStringList{"Retorno Pedido 42!"});
        }
    }

    void unknownOrderStillAlerts()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00042"), QStringLiteral("D"), kToday));
        SyncHarness h(m_db);
        run(h, "{\"Retornos\":[{\"PedidoId\":\"99999\",\"Status\":\"F\",\"PedidoDistribuidora\":\"X\",\"NumeroNota\":\"\","
               "\"TotalLiquido\":1,\"Itens\":[{\"ProdutoId\":\"P1\",\"Quantidade\":1,\"Desconto\":0,\"PrecoLiquido\":1}]}]}");
        // 99999 matches no local order, but the alert still goes out, while no row is added or
        // changed.
        QCOMPARE(h.ui.alertTexts(), QStringList{"Retorno Pedido 99999!"});
        QCOMPARE(orderValue(QStringLiteral("status"), "00042").toString(), QStringLiteral("D"));
        QCOMPARE(db::scalar(m_db, QStringLiteral("select count(*) from pedido")).toInt(), 1);
    }

    // A return lacking a member is skipped; an item lacking one is skipped
    // while the rest of its return is stored.
    void incompleteElements_data()
    {
        // Every member of a return is required. PedidoId must be a nonempty number and Status a
        // single letter. TotalLiquido must be readable; "1.234,5" with a thousands mark is not.
        // Any miss skips the whole return, items included.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("stored");
        const QByteArray items = ",\"Itens\":[{\"ProdutoId\":\"P1\",\"Quantidade\":2,\"Desconto\":0,\"PrecoLiquido\":\"3,5\"}]}";
        QTest::newRow("complete") << ("{\"PedidoId\":\"1\",\"Status\":\"E\",\"PedidoDistribuidora\":\"D\",\"NumeroNota\":\"N\","
                                      "\"TotalLiquido\":\"7,00\"" + items) << true;
        QTest::newRow("no PedidoId") << ("{\"Status\":\"E\",\"PedidoDistribuidora\":\"D\",\"NumeroNota\":\"N\","
                                         "\"TotalLiquido\":7" + items) << false;
        QTest::newRow("empty PedidoId") << ("{\"PedidoId\":\"\",\"Status\":\"E\",\"PedidoDistribuidora\":\"D\","
                                            "\"NumeroNota\":\"N\",\"TotalLiquido\":7" + items) << false;
        QTest::newRow("PedidoId not a number") << ("{\"PedidoId\":\"1A\",\"Status\":\"E\",\"PedidoDistribuidora\":\"D\","
                                                   "\"NumeroNota\":\"N\",\"TotalLiquido\":7" + items) << false;
        QTest::newRow("no Status") << ("{\"PedidoId\":1,\"PedidoDistribuidora\":\"D\",\"NumeroNota\":\"N\","
                                       "\"TotalLiquido\":7" + items) << false;
        QTest::newRow("no PedidoDistribuidora") << ("{\"PedidoId\":1,\"Status\":\"E\",\"NumeroNota\":\"N\","
                                                    "\"TotalLiquido\":7" + items) << false;
        QTest::newRow("no NumeroNota") << ("{\"PedidoId\":1,\"Status\":\"E\",\"PedidoDistribuidora\":\"D\","
                                           "\"TotalLiquido\":7" + items) << false;
        QTest::newRow("no TotalLiquido") << ("{\"PedidoId\":1,\"Status\":\"E\",\"PedidoDistribuidora\":\"D\","
                                             "\"NumeroNota\":\"N\"" + items) << false;
        QTest::newRow("TotalLiquido unreadable") << ("{\"PedidoId\":1,\"Status\":\"E\",\"PedidoDistribuidora\":\"D\","
                                                     "\"NumeroNota\":\"N\",\"TotalLiquido\":\"1.234,5\"" + items) << false;
        QTest::newRow("Status of two letters") << ("{\"PedidoId\":1,\"Status\":\"EF\",\"PedidoDistribuidora\":\"D\","
                                                   "\"NumeroNota\":\"N\",\"TotalLiquido\":7" + items) << false;
    }
    void incompleteElements()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, stored);
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00001"), QStringLiteral("D"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00001"), QStringLiteral("P1"), 2));
        SyncHarness h(m_db);
        // A complete return after the element under test is always stored.
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00002"), QStringLiteral("D"), kToday));
        // The second element follows the one under test, so a skipped return must not stop the
        // loop.
        run(h, "{\"Retornos\":[" + element
                   + ",{\"PedidoId\":2,\"Status\":\"F\",\"PedidoDistribuidora\":\"\",\"NumeroNota\":\"\",\"TotalLiquido\":0}]}");
        QCOMPARE(orderValue(QStringLiteral("status"), "00001").toString(), stored ? QStringLiteral("E") : QStringLiteral("D"));
        QCOMPARE(itemValue(QStringLiteral("quantidade_retorno"), "00001", "P1").isNull(), !stored);
        QCOMPARE(orderValue(QStringLiteral("status"), "00002").toString(), QStringLiteral("F"));
        // Two alerts when the first return is stored, one when only 00002 is.
        QCOMPARE(h.ui.alerts.size(), stored ? 2 : 1);
    }

    void incompleteItemIsSkipped()
    {
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00001"), QStringLiteral("D"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00001"), QStringLiteral("P1"), 2));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00001"), QStringLiteral("P2"), 2));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00001"), QStringLiteral("P3"), 2));
        SyncHarness h(m_db);
        // P1 lacks Quantidade and P2's "1,5" is not a whole quantity, so both are skipped. P3 and
        // the order's status are still stored.
        run(h, "{\"Retornos\":[{\"PedidoId\":1,\"Status\":\"F\",\"PedidoDistribuidora\":\"\",\"NumeroNota\":\"\","
               "\"TotalLiquido\":0,\"Itens\":[{\"ProdutoId\":\"P1\",\"Desconto\":0,\"PrecoLiquido\":1},"
               "{\"ProdutoId\":\"P2\",\"Quantidade\":\"1,5\",\"Desconto\":0,\"PrecoLiquido\":1},"
               "{\"ProdutoId\":\"P3\",\"Quantidade\":1,\"Desconto\":0,\"PrecoLiquido\":1}]}]}");
        QCOMPARE(orderValue(QStringLiteral("status"), "00001").toString(), QStringLiteral("F"));
        QVERIFY(itemValue(QStringLiteral("quantidade_retorno"), "00001", "P1").isNull());
        QVERIFY(itemValue(QStringLiteral("quantidade_retorno"), "00001", "P2").isNull());
        QCOMPARE(itemValue(QStringLiteral("quantidade_retorno"), "00001", "P3").toInt(), 1);
    }

    // Number forms the server may use.
    void numberForms_data()
    {
        QTest::addColumn<QByteArray>("quantidade");
        QTest::addColumn<QByteArray>("preco");
        // Quantities as a number, as text, as "3.0" or padded with blanks all read as 3. Prices
        // with a point or comma, quoted or not, read as 12.5.
        QTest::newRow("numbers") << QByteArray("3") << QByteArray("12.5");
        QTest::newRow("texts with comma") << QByteArray("\"3\"") << QByteArray("\"12,50\"");
        QTest::newRow("texts with point") << QByteArray("\"3.0\"") << QByteArray("\"12.50\"");
        QTest::newRow("blanks around") << QByteArray("\" 3 \"") << QByteArray("\" 12,5 \"");
    }
    void numberForms()
    {
        QFETCH(QByteArray, quantidade);
        QFETCH(QByteArray, preco);
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00007"), QStringLiteral("D"), kToday));
        insertRow(m_db, QStringLiteral("PEDIDO_ITEM"), item(QStringLiteral("00007"), QStringLiteral("P1"), 4));
        SyncHarness h(m_db);
        run(h, "{\"Retornos\":[{\"PedidoId\":\"00007\",\"Status\":\"F\",\"PedidoDistribuidora\":\"\",\"NumeroNota\":\"\","
               "\"TotalLiquido\":" + preco + ",\"Itens\":[{\"ProdutoId\":\"P1\",\"Quantidade\":" + quantidade
                   + ",\"Desconto\":" + preco + ",\"PrecoLiquido\":" + preco + "}]}]}");
        QCOMPARE(itemValue(QStringLiteral("quantidade_retorno"), "00007", "P1").toInt(), 3);
        QCOMPARE(Money::fromVariant(itemValue(QStringLiteral("preco_liquido_retorno"), "00007", "P1")), Money::fromText("12.5"));
        // 3 × 12.5 = 37.5.
        QCOMPARE(Money::fromVariant(itemValue(QStringLiteral("total_liquido_retorno"), "00007", "P1")), Money::fromText("37.5"));
        // The order's return total is the server's TotalLiquido, here the same value as the price,
        // not a sum of items.
        QCOMPARE(Money::fromVariant(orderValue(QStringLiteral("total_liquido_retorno"), "00007")), Money::fromText("12.5"));
    }

    void pedidoIdForms_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("local");
        // Whole ids are left-padded to five digits, and six digits stay as they are. Negatives and
        // letters give an empty string.
        QTest::newRow("number") << QByteArray("42") << "00042";
        QTest::newRow("text") << QByteArray("\"42\"") << "00042";
        QTest::newRow("padded text") << QByteArray("\"00042\"") << "00042";
        // 42.0 is a whole value, so it is accepted like 42.
        QTest::newRow("whole float") << QByteArray("42.0") << "00042";
        QTest::newRow("six digits") << QByteArray("123456") << "123456";
        QTest::newRow("negative") << QByteArray("-42") << QString();
        QTest::newRow("letters") << QByteArray("\"4x\"") << QString();
    }
    void pedidoIdForms()
    {
        QFETCH(QByteArray, value);
        QTEST(sync::localOrderNumber(json::parse(value.toStdString())), "local");
    }

    // Refusals and failures: nothing stored, and the task still leaves the
    // list (the idle clock asks again later).
    void failuresStillSucceed_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 401 << QByteArray("{\"Erro\":[{\"Obs\":\"token expirado\"}]}");
        QTest::newRow("garbage") << 200 << QByteArray("<html>");
        // Status 0 with an empty body is the harness's no-network case.
        QTest::newRow("no network") << 0 << QByteArray();
    }
    void failuresStillSucceed()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        insertRow(m_db, QStringLiteral("PEDIDO"), order(QStringLiteral("00001"), QStringLiteral("D"), kToday));
        SyncHarness h(m_db);
        h.log->handler = [&](const sync::HttpRequest &) { return answer(httpStatus, body); };
        // A refusal, an unparsable body or no network all return true, with nothing stored and no
        // alert.
        QVERIFY(sync::BuscaRetornos(*h.session, QStringLiteral("BuscaRetornos")));
        QCOMPARE(orderValue(QStringLiteral("status"), "00001").toString(), QStringLiteral("D"));
        QVERIFY(h.ui.alerts.isEmpty());
    }

    void noTokenFails()
    {
        SyncHarness h(m_db);
        h.session->setServerToken(QString());
        // A missing token makes the task fail before any request is sent.
        QVERIFY(!sync::BuscaRetornos(*h.session, QStringLiteral("BuscaRetornos")));
        QVERIFY(h.log->requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReturnsDownload)
#include "test_returns_download.moc"
