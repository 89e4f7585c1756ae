/*
 * Integration tests for the return service. Each test function gets a fresh program folder and
 * database and seeds the shared integration data. It adds order 00009 where needed, then calls
 * Gera_arquivo_retorno_pedido or Gera_arquivo_retorno_nota with an IntegrationSettings value built
 * in init rather than loaded from the record. The checks read back the written bytes, the order's
 * status_retorno and the folder contents. Together they pin down file names, record layouts, the
 * order of state change and publication, and which failures leave the order due.
 * publishPendingReturnFiles and OrderStore are used to finish or inspect a publication that did
 * not complete.
 */
#include "IntegrationData.h"

#include "db/Connection.h"
#include "integration/ReturnService.h"
#include "order/OrderStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::integration;
using namespace quorvel::test;

namespace {

// Fixed time handed to every generation call, so the output does not depend on the wall clock.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Returns the whole content of a written file as raw bytes, so comparisons see the exact CRLF line
// endings.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class TestReturnService : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;
    // Passed straight to the service; init rebuilds it for every test function, so a layout or
    // state changed by one test never reaches the next.
    IntegrationSettings m_settings;

    // Order 00009 of customer 101, type `type`, status `status`: two items
    // with stock rows, one without, one remainder line.
    void addOrder(const QString &status, const QString &type = QStringLiteral("2"), const QString &distributor = QStringLiteral("8877"))
    {
        // The cnpj '12.345.678/0001-90' and pedido_cliente '0042' give the expected file name
        // 123456780001900000000042: the 14 cnpj digits, then 0042 zero-padded to 10.
        db::exec(m_db,
                 QStringLiteral("insert into pedido (pedido_id, cliente_id, cnpj, pedido_cliente, status, status_retorno, pedido_integrado, "
                                "tipo_pedido_integracao, pedido_distribuidora, prazo1, nfe) values ('00009', '101', '12.345.678/0001-90', '0042', "
                                ":status, 'P', 'S', :tipo, :dist, '28', '4455')"),
                 {{":status", status}, {":tipo", type}, {":dist", distributor}});
        // Each tuple is product, ordered quantity, returned quantity and returned net price;
        // 0000001 has 10 ordered and 8 returned, which the order file writes as 0000000008.
        const QList<std::tuple<QString, int, int, double>> items{{"0000001", 10, 8, 12.5}, {"0000123", 5, 5, 3}, {"0000004", 1, 1, 1}};
        for (const auto &[id, ordered, served, price] : items) {
            db::exec(m_db,
                     QStringLiteral("insert into pedido_item (pedido_id, produto_id, quantidade, quantidade_retorno, preco_liquido, "
                                    "preco_liquido_retorno, desconto, desconto_retorno) values ('00009', :p, :q, :r, 9, :price, 10, 2.5)"),
                     {{":p", id}, {":q", ordered}, {":r", served}, {":price", price}});
        }
        // Only 0000001 and 0000123 get stock rows and 0000004 has none, so loads that require
        // stock see two items and loads that do not see three.
        db::exec(m_db, QStringLiteral("insert into estoque (produto_id, quantidade) values ('0000001', 4)"));
        db::exec(m_db, QStringLiteral("insert into estoque (produto_id, quantidade) values ('0000123', 50)"));
        // The remainder row is tied to the order by both pedido_id and pedido_cliente.
        db::exec(m_db, QStringLiteral("insert into pedido_item_complemento (codigo_barra, quantidade, pedido_id, pedido_cliente) "
                                      "values ('7894', 3, '00009', '0042')"));
    }

    // Reads status_retorno, the field each test uses to tell whether the order is still due.
    QString returnState() { return db::scalar(m_db, QStringLiteral("select status_retorno from pedido where pedido_id='00009'")).toString(); }
    // Hidden entries are listed too, so a leftover staging folder would show up.
    QStringList files(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    void init()
    {
        // A new folder and database per test function keeps rows and files from one test away from
        // the next.
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        seedIntegrationData(m_db);
        // The settings are built here and not loaded, so the tests control layout, folders and
        // extensions directly.
        m_settings = IntegrationSettings();
        m_settings.layout = QStringLiteral("0");
        m_settings.returnFolder = m_folder->path(QStringLiteral("retornos"));
        m_settings.returnExtension = QStringLiteral("RET");
        m_settings.invoiceFolder = m_folder->path(QStringLiteral("notas"));
        m_settings.invoiceExtension = QStringLiteral("NOT");
        m_settings.returnState = QStringLiteral("P");
        // Both folders are created ahead, since a missing return folder makes generation fail, as
        // failuresKeepTheOrderDue shows.
        QDir().mkpath(m_settings.returnFolder);
        QDir().mkpath(m_settings.invoiceFolder);
    }

    void cleanup()
    {
        // The database handle is dropped before the fixture that opened it is destroyed.
        m_db = QSqlDatabase();
        m_folder.reset();
    }

    void settingsFromTheRecord()
    {
        // Each column written here must come back through IntegrationSettings::load; nothing sets
        // an order folder, so orderFolder loads empty.
        db::exec(m_db, QStringLiteral("update parametros set integrado='S', layout_integracao='2', dir_retornos='/r', extencao_ret='RET', "
                                      "status_retorno='N', tipo_pgto_fechada='P'"));
        const IntegrationSettings s = IntegrationSettings::load(m_db);
        QCOMPARE(s.integrated, QStringLiteral("S"));
        QCOMPARE(s.layout, QStringLiteral("2"));
        QCOMPARE(s.returnFolder, QStringLiteral("/r"));
        QCOMPARE(s.returnExtension, QStringLiteral("RET"));
        QCOMPARE(s.returnState, QStringLiteral("N"));
        QCOMPARE(s.closedPaymentType, QStringLiteral("P"));
        QVERIFY(s.orderFolder.isEmpty());
    }

    void loadsTheOrder()
    {
        addOrder(QStringLiteral("F"));
        // Passing true keeps only the items that have a stock row.
        const auto withStock = loadOrderReturnData(m_db, QStringLiteral("00009"), true);
        QVERIFY(withStock);
        QCOMPARE(withStock->cnpj, QStringLiteral("12.345.678/0001-90"));
        QCOMPARE(withStock->customerOrder, QStringLiteral("0042"));
        QCOMPARE(withStock->items.size(), 2); // 0000004 has no stock row
        QCOMPARE(withStock->items[0].barCode, QStringLiteral("7891"));
        QCOMPARE(withStock->items[0].stock, Money(4));
        QCOMPARE(withStock->items[0].netPriceReturned, Money::fromText(QStringLiteral("12.5")));
        // With 10 ordered, 8 returned and a stock of 4, available() gives 4.
        QCOMPARE(withStock->items[0].available(), 4);
        QCOMPARE(withStock->remainders.size(), 1);
        // Without the stock filter, all three items come back.
        QCOMPARE(loadOrderReturnData(m_db, QStringLiteral("00009"), false)->items.size(), 3);
        // An unknown order gives an empty result rather than an error.
        QVERIFY(!loadOrderReturnData(m_db, QStringLiteral("00010"), true));
    }

    void orderReturnFile_data()
    {
        // returnStateSetting feeds m_settings.returnState, and state is the status_retorno the
        // order must have after generation.
        QTest::addColumn<QString>("returnStateSetting");
        QTest::addColumn<QString>("state");
        QTest::newRow("order file only") << "P" << "S";
        QTest::newRow("invoice file wanted too") << "N" << "N";
    }
    void orderReturnFile()
    {
        QFETCH(QString, returnStateSetting);
        QFETCH(QString, state);
        addOrder(QStringLiteral("F"));
        m_settings.returnState = returnStateSetting;
        const ReturnOutcome out = Gera_arquivo_retorno_pedido(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"), kNow);
        QVERIFY2(out.ok, qPrintable(out.error));
        QCOMPARE(out.path, QDir(m_settings.returnFolder).filePath(QStringLiteral("123456780001900000000042.RET")));
        QCOMPARE(readAll(out.path), QByteArray("112.345.678/0001-900000000042\r\n"
                                               "27891           0000000008\r\n"
                                               "27895           0000000005\r\n"
                                               "27894           0000000000\r\n"
                                               "3FIM\r\n"));
        // Setting P moves the order to S, while setting N leaves it at N.
        QCOMPARE(returnState(), state);
        QCOMPARE(out.alert.caption, QStringLiteral("Brenvale"));
        QCOMPARE(out.alert.text, QStringLiteral("Retorno de pedidos\rExistem novos arquivos.\rSe deseja abrir a pasta, \rClique em abrir"));
        // The action is 'Dir|', the folder, a backslash and a closing '|'.
        QCOMPARE(out.alert.action, QStringLiteral("Dir|") + m_settings.returnFolder + QStringLiteral("\\|"));
    }

    // Layout 1, type "1": the stock answers, and the order goes once the
    // file is out.
    void answeredFromStockDeletesTheOrder()
    {
        // Status 'B' and type '1' under layout 1 select the stock-answered branch.
        addOrder(QStringLiteral("B"), QStringLiteral("1"));
        m_settings.layout = QStringLiteral("1");
        // nome_arq_ret is read from the record by the service, not from m_settings; with 'VF' the
        // name becomes VF followed by the customer order 0042.
        db::exec(m_db, QStringLiteral("update parametros set nome_arq_ret='VF'"));
        const ReturnOutcome out = Gera_arquivo_retorno_pedido(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"), kNow);
        QVERIFY2(out.ok, qPrintable(out.error));
        QCOMPARE(QFileInfo(out.path).fileName(), QStringLiteral("VF0042.RET"));
        const QList<QByteArray> lines = readAll(out.path).split('\n');
        QVERIFY(lines[1].startsWith("0002020000000000001"));
        // The four characters from offset 32 of the first item line hold the answered quantity: 10
        // were ordered but only 4 are in stock, so 0004.
        QCOMPARE(lines[1].mid(19 + 13, 4), QByteArray("0004")); // ordered 10, stock 4
        // Once the file is written, the order, its items and its remainder rows are all deleted.
        for (const char *table : {"pedido", "pedido_item", "pedido_item_complemento"})
            QCOMPARE(db::scalar(m_db, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(), 0);
    }

    void companyNameWhenNoFileNameIsSet()
    {
        addOrder(QStringLiteral("F"));
        // Layout 2 with no nome_arq_ret names the file after the company name passed in plus
        // customer id 101, giving Brenvale101.RET.
        m_settings.layout = QStringLiteral("2");
        const ReturnOutcome out = Gera_arquivo_retorno_pedido(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"), kNow);
        QVERIFY2(out.ok, qPrintable(out.error));
        QCOMPARE(QFileInfo(out.path).fileName(), QStringLiteral("Brenvale101.RET"));
        QCOMPARE(returnState(), QStringLiteral("S"));
    }

    // The state is committed before the file goes into place: when the
    // rename does not happen (a process killed there, here a folder in the
    // way), the order is not due again, and the next tick publishes the
    // prepared file once.
    void fileIsPublishedAfterItsState()
    {
        addOrder(QStringLiteral("F"));
        const QString target = QDir(m_settings.returnFolder).filePath(QStringLiteral("123456780001900000000042.RET"));
        // A directory with the target's name makes the final rename fail while the prepared file
        // stays elsewhere.
        QVERIFY(QDir().mkdir(target));
        const ReturnOutcome out = Gera_arquivo_retorno_pedido(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"), kNow);
        QVERIFY(!out.ok);
        QVERIFY(!out.error.isEmpty());
        // The state already reads S and the order is absent from the list awaiting return, so no
        // second file would be generated.
        QCOMPARE(returnState(), QStringLiteral("S"));
        QVERIFY(order::OrderStore(m_db).integratedOrdersAwaitingReturn().isEmpty());

        QVERIFY(QDir().rmdir(target));
        QString error;
        // With the directory gone, the pending publication is completed and counted as one.
        QCOMPARE(publishPendingReturnFiles(m_db, &error), 1);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(readAll(target).endsWith("3FIM\r\n"));
        QCOMPARE(files(m_settings.returnFolder), QStringList{QFileInfo(target).fileName()});
        // The return folder holds only the published file, and the .quorvel staging folder is left
        // empty.
        QVERIFY(files(m_settings.returnFolder + QStringLiteral("/.quorvel")).isEmpty());
        // The record went with the publication, so a second pass finds nothing to do.
        QCOMPARE(publishPendingReturnFiles(m_db, &error), 0);

        // Killed after the rename, before the record went: the record is
        // dropped and the published file left as it is.
        order::OrderStore(m_db).recordPublication(QStringLiteral("00009"), target + QStringLiteral(".gone"), target);
        // The record just added points at a source that does not exist and a target that does, as
        // after a kill between rename and record deletion. Such a record is counted but only
        // dropped, and the published file keeps its content.
        QCOMPARE(publishPendingReturnFiles(m_db, &error), 1);
        QVERIFY(order::OrderStore(m_db).pendingPublications().isEmpty());
        QVERIFY(readAll(target).endsWith("3FIM\r\n"));
    }

    // Nothing written and nothing changed; the order stays due.
    void failuresKeepTheOrderDue_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("distributor");
        QTest::addColumn<bool>("folderExists");
        // Layout 2 with an empty distributor number fails before anything is written.
        QTest::newRow("layout 2 before the distributor's number") << "2" << "" << true;
        // The missing folder case uses layout 0 with distributor 1.
        QTest::newRow("missing folder") << "0" << "1" << false;
    }
    void failuresKeepTheOrderDue()
    {
        QFETCH(QString, layout);
        QFETCH(QString, distributor);
        QFETCH(bool, folderExists);
        addOrder(QStringLiteral("F"), QStringLiteral("2"), distributor);
        m_settings.layout = layout;
        if (!folderExists)
            QDir(m_settings.returnFolder).removeRecursively();
        const ReturnOutcome out = Gera_arquivo_retorno_pedido(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"), kNow);
        QVERIFY(!out.ok);
        QVERIFY(!out.error.isEmpty());
        QVERIFY(out.path.isEmpty());
        // The status stays P, so the order is picked up again on a later pass.
        QCOMPARE(returnState(), QStringLiteral("P"));
        QVERIFY(files(m_settings.returnFolder).isEmpty());
        // Even a failure comes back with alert text for the user.
        QVERIFY(!out.alert.text.isEmpty());
    }

    void unknownLayoutWritesNothing()
    {
        addOrder(QStringLiteral("F"));
        m_settings.layout = QStringLiteral("7");
        const ReturnOutcome out = Gera_arquivo_retorno_pedido(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"), kNow);
        // An unknown layout is not a failure: ok is true, but no file is written and the state is
        // untouched.
        QVERIFY(out.ok);
        QVERIFY(out.path.isEmpty());
        QCOMPARE(returnState(), QStringLiteral("P"));
        QVERIFY(files(m_settings.returnFolder).isEmpty());
        QVERIFY(out.alert.text.startsWith(QStringLiteral("Retorno de pedidos")));
    }

    void invoiceFile()
    {
        addOrder(QStringLiteral("G"));
        // The invoice file is generated for an order whose status_retorno is N.
        db::exec(m_db, QStringLiteral("update pedido set status_retorno='N'"));
        const ReturnOutcome out = Gera_arquivo_retorno_nota(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"));
        QVERIFY2(out.ok, qPrintable(out.error));
        // The name follows the order file's rule with the NOT extension. The header below adds the
        // nfe 4455 zero-padded to 10. Each item line adds the returned net price padded to 10 with
        // a comma, so 12.5 becomes 00000012,5. Items come in product-id order here, and the
        // remainder line ends in zeros.
        QCOMPARE(out.path, QDir(m_settings.invoiceFolder).filePath(QStringLiteral("123456780001900000000042.NOT")));
        // every item, with or without stock row
        QCOMPARE(readAll(out.path), QByteArray("112.345.678/0001-9000000000420000004455\r\n"
                                               "27891           000000000800000012,5\r\n"
                                               "27894           00000000010000000001\r\n"
                                               "27895           00000000050000000003\r\n"
                                               "27894           00000000000000000000\r\n"
                                               "3FIM\r\n"));
        QCOMPARE(returnState(), QStringLiteral("S"));
        // Unlike the order alert, this text ends with a period.
        QCOMPARE(out.alert.text, QStringLiteral("Retorno de notas\rExistem novos arquivos.\rSe deseja abrir a pasta, \rClique em abrir."));
        QCOMPARE(out.alert.action, QStringLiteral("Dir|") + m_settings.invoiceFolder + QStringLiteral("\\|"));
    }

    void invoiceStateOnlyInOtherLayouts()
    {
        addOrder(QStringLiteral("G"));
        db::exec(m_db, QStringLiteral("update pedido set status_retorno='N'"));
        // Under layout 1 the invoice call writes no file but still moves the state from N to S.
        m_settings.layout = QStringLiteral("1");
        const ReturnOutcome out = Gera_arquivo_retorno_nota(m_db, QStringLiteral("00009"), m_settings, QStringLiteral("Brenvale"));
        QVERIFY(out.ok);
        QVERIFY(out.path.isEmpty());
        QVERIFY(files(m_settings.invoiceFolder).isEmpty());
        QCOMPARE(returnState(), QStringLiteral("S"));
    }
};

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestReturnService)
#include "test_return_service.moc"
