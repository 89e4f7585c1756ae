/*
 * Drives OrderFileImporter end to end against a real database and order folder. Each test writes
 * order files in layout 0 or 1 and runs the importer with a table id. It then checks the Result
 * counters, what RecordingFinisher received, the remainder and working-order rows, and which of
 * the order folder and its Importando, Backup and Recusados subfolders each file ends in. init
 * builds a fresh program folder, seeded data, settings, scripted dialogs and finisher for every
 * test, and cleanup tears them down in reverse. Later tests also cover OrderFileWatch, the
 * taken-file progress record and kMaxOrderFileBytes, which together let a file still being written
 * be imported in pieces.
 */
#include "IntegrationData.h"
#include "RecordingFinisher.h"

#include "base/Dialogs.h"
#include "db/Connection.h"
#include "integration/OrderFileImport.h"
#include "integration/TextFormat.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::integration;
using namespace quorvel::test;

namespace {

QString header0(const QString &cnpj, const QString &order, const QString &obs = QString())
{
    // The same layout-0 header as in the parser tests: CNPJ in columns 2-19, order in 20-29,
    // observation after.
    return QLatin1Char('1') + padRight(cnpj, 18) + padRight(order, 10) + obs;
}
QString item0(const QString &bar, const QString &qty)
{
    // Unlike the parser tests, the quantity is left-padded to ten characters, the full width of
    // its field.
    return QLatin1Char('2') + padRight(bar, 15) + padLeft(qty, 10);
}

} // namespace

class TestOrderFileImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;
    // Records each dialog request the importer makes, read back through texts() and requests.
    std::unique_ptr<ScriptedDialogPresenter> m_dialogs;
    // Receives each order the importer finishes. Tests read its orders and workingOrders lists,
    // and set its outcomes and afterFinish hook.
    std::unique_ptr<RecordingFinisher> m_finisher;
    // Reset in init to layout 0, the test order folder and extension PED. Tests change it before
    // calling run.
    IntegrationSettings m_settings;

    // Every order file is written under the pedidos folder of the fixture.
    QString orderFolder() const { return m_folder->path(QStringLiteral("pedidos")); }

    // Writes a new file in the order folder, with Latin-1 lines joined and ended by CR LF, as a
    // writer drops an order file.
    void drop(const QString &name, const QStringList &lines)
    {
        QFile f(QDir(orderFolder()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }

    // Adds lines to an existing file, used to grow a taken file the way its writer would while it
    // sits in the work folder.
    void append(const QString &path, const QStringList &lines)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }

    // Path of a file once it has been taken into the work folder.
    QString taken(const QString &name) const { return QDir(takenFolder(orderFolder())).filePath(name); }

    // How many stored orders carry each customer's order number.
    QStringList storedCustomerOrders()
    {
        QStringList out;
        // Grouping by pedido_cliente exposes duplicates: an order stored twice would read as
        // 7001x2.
        QSqlQuery q = db::exec(m_db, QStringLiteral("select pedido_cliente, count(*) from pedido group by pedido_cliente order by 1"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('x') + q.value(1).toString();
        return out;
    }

    // Builds a new importer on each call, so between runs only the database, the folders and the
    // progress records carry over. T1 is the table linked to the seeded customer.
    OrderFileImporter::Result run(const QString &table = QStringLiteral("T1"))
    {
        OrderFileImporter importer(m_db, m_settings, table, m_finisher.get());
        return importer.run();
    }

    // sub starts with a slash and names a subfolder. Only files are listed, sorted by name.
    QStringList folderFiles(const QString &sub = QString()) const
    {
        return QDir(orderFolder() + sub).entryList(QDir::Files, QDir::Name);
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets a new folder and database, so orders and taken files never carry between
        // tests.
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        seedIntegrationData(m_db);
        QDir().mkpath(orderFolder());
        m_settings = IntegrationSettings();
        m_settings.layout = QStringLiteral("0");
        m_settings.orderFolder = orderFolder();
        m_settings.orderExtension = QStringLiteral("PED");
        m_dialogs = std::make_unique<ScriptedDialogPresenter>();
        m_finisher = std::make_unique<RecordingFinisher>(m_db);
    }

    void cleanup()
    {
        // The finisher was built on m_db, and the connection copy is cleared before the fixture
        // that opened it is destroyed.
        m_finisher.reset();
        m_dialogs.reset();
        m_db = QSqlDatabase();
        m_folder.reset();
    }

    // One order: items of the table go into the working order (a shared bar
    // code on both products), the others are set aside, the trailer hands
    // the order over, and the file goes to Backup.
    void importsOneOrder()
    {
        // The CNPJ is given with blanks and still matches customer 101. Bar code 7891 is shared by
        // products 0000001 and 0000002, while 7893 and 7894 are not placed.
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12 345 678 0001 90"), QStringLiteral("0000001234"), QStringLiteral("URGENTE")),
                                       item0(QStringLiteral("7891"), QStringLiteral("5")), item0(QStringLiteral("7893"), QStringLiteral("2")),
                                       item0(QStringLiteral("7894"), QStringLiteral("1")), QStringLiteral("3")});
        const auto result = run();
        QVERIFY2(!result.aborted, qPrintable(result.message));
        QCOMPARE(result.filesRead, 1);
        QCOMPARE(result.ordersFinished, 1);
        QCOMPARE(result.itemsPlaced, 1);
        QCOMPARE(result.itemsSetAside, 2);

        QCOMPARE(m_finisher->orders.size(), 1);
        const OrderFinisher::Order &o = m_finisher->orders.first();
        // The first number from an empty sequence, zero-padded to five digits.
        QCOMPARE(o.orderNumber, QStringLiteral("00001"));
        QCOMPARE(o.customerId, QStringLiteral("101"));
        QCOMPARE(o.cnpj, QStringLiteral("12345678000190"));
        QCOMPARE(o.tableId, QStringLiteral("T1"));
        QCOMPARE(o.customerOrder, QStringLiteral("1234"));
        QCOMPARE(o.observation, QStringLiteral("URGENTE"));
        // Quantity 5 goes to both products that carry bar code 7891.
        QCOMPARE(m_finisher->workingOrders.first(), (QStringList{"0000001=5", "0000002=5"}));
        // blocked for the customer, and outside the table
        QCOMPARE(remainderRows(m_db), (QStringList{"00001|1234|7893|2", "00001|1234|7894|1"}));

        // Taken into the work folder, where it waits for orders its writer
        // may still add.
        QVERIFY(folderFiles().isEmpty());
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), QStringList{"a.PED"});
        // The progress record counts all five lines as read, so a later run starts after them.
        QCOMPARE(takenProgress(orderFolder(), QStringLiteral("a.PED")).lines, 5);
        // A clean import shows no dialog at all.
        QVERIFY(m_dialogs->requests.isEmpty());
    }

    // The same file again: the customer already has that order number, so
    // the order is skipped; the first file goes to Backup and the second is
    // taken.
    void sameFileTwiceIsSkipped()
    {
        const QStringList lines{header0(QStringLiteral("12345678000190"), QStringLiteral("77")), item0(QStringLiteral("7893"), QStringLiteral("2")),
                                QStringLiteral("3")};
        drop(QStringLiteral("a.PED"), lines);
        // The first run takes a.PED into Importando, and dropping it again puts a new copy in the
        // order folder.
        run();
        QCOMPARE(m_finisher->orders.size(), 1);
        drop(QStringLiteral("a.PED"), lines);
        const auto again = run();
        // The second run finds customer order 77 already stored for this customer, so it skips the
        // order without calling the finisher.
        QCOMPARE(again.ordersSkipped, 1);
        QCOMPARE(m_finisher->orders.size(), 1);
        // A skipped order leaves no quantities in the working order.
        QVERIFY(workingOrder(m_db).isEmpty());
        QCOMPARE(remainderRows(m_db), QStringList{"00001|77|7893|2"}); // the first run's rows stay
        QVERIFY(folderFiles().isEmpty());
        QCOMPARE(folderFiles(QStringLiteral("/Backup")), QStringList{"a.PED"});
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), QStringList{"a.PED"});
    }

    // A customer the order window does not list: notice, the order is
    // skipped, the next order of the file is imported.
    void unknownCustomerIsSkipped()
    {
        // The first order's CNPJ is not a listed customer, while the second order uses the seeded
        // customer.
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("99999999000199"), QStringLiteral("1")), item0(QStringLiteral("7891"), QStringLiteral("1")),
                                       QStringLiteral("3"), header0(QStringLiteral("12345678000190"), QStringLiteral("2")),
                                       item0(QStringLiteral("7895"), QStringLiteral("4")), QStringLiteral("3")});
        const auto result = run();
        QCOMPARE(result.ordersSkipped, 1);
        // One notice, its two lines joined by a bare CR, naming the unknown CNPJ.
        QCOMPARE(m_dialogs->texts(), QStringList{"Cnpj: 99999999000199 não cadastrado!\rOs itens desse cnpj, não serão faturado."});
        QCOMPARE(m_dialogs->requests.first().kind, int(mtInformation));
        QCOMPARE(m_dialogs->requests.first().buttons, quint16(mbClose));
        QCOMPARE(m_finisher->orders.size(), 1);
        QCOMPARE(m_finisher->orders.first().customerOrder, QStringLiteral("2"));
        // Only the second order's item 7895, which maps to product 0000123, reaches the working
        // order.
        QCOMPARE(m_finisher->workingOrders.first(), QStringList{"0000123=4"});
    }

    // Without the default table the import stops at once and the file stays.
    void missingTableStopsTheImport_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("closedPaymentType");
        // Three ways the table check fails: an empty table id, T9 which the customer is not linked
        // to, and closed payment type P with table T1.
        QTest::newRow("no default table") << "" << "";
        QTest::newRow("table not linked to the customer") << "T9" << "";
        QTest::newRow("closed package of another payment kind") << "T1" << "P";
    }
    void missingTableStopsTheImport()
    {
        QFETCH(QString, table);
        QFETCH(QString, closedPaymentType);
        m_settings.closedPaymentType = closedPaymentType;
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("1")), item0(QStringLiteral("7891"), QStringLiteral("1")),
                                       QStringLiteral("3")});
        const auto result = run(table);
        // The run stops before any file is taken, so a.PED stays in the order folder for the next
        // run.
        QVERIFY(result.aborted);
        QCOMPARE(m_dialogs->texts(), QStringList{"Informe uma tabela de preços e feche a tela de cadastro de pedidos!"});
        QVERIFY(m_finisher->orders.isEmpty());
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
    }

    // An unreadable line stops everything; what came before it stays in
    // the working order and the file is read again next time.
    void unreadableLineStopsTheImport()
    {
        // The third line's quantity field holds letters, not a number.
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("1")), item0(QStringLiteral("7891"), QStringLiteral("3")),
                                       QLatin1Char('2') + padRight(QStringLiteral("7895"), 15) + QStringLiteral("  DOIS"), QStringLiteral("3")});
        // b.PED sorts after a.PED and is never reached once a.PED stops the run.
        drop(QStringLiteral("b.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("2")), QStringLiteral("3")});
        const auto result = run();
        QVERIFY(result.aborted);
        // The notice names the failing line of the file, counted from 1.
        QCOMPARE(m_dialogs->texts(), QStringList{"Erro na linha: 3!"});
        // The second line's item was placed before the failure, so its quantity 3 stays on both
        // 7891 products.
        QCOMPARE(workingOrder(m_db), (QStringList{"0000001=3", "0000002=3"}));
        QVERIFY(m_finisher->orders.isEmpty());
        QCOMPARE(folderFiles(), (QStringList{"a.PED", "b.PED"}));
        // No file is taken, so a.PED is read again from its first line next time.
        QVERIFY(takenFiles(orderFolder()).isEmpty());
    }

    // Two headers and one trailer: only the second order is finished, with
    // the first one's items still in the working order.
    void twoHeadersOneTrailer()
    {
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("1")), item0(QStringLiteral("7891"), QStringLiteral("1")),
                                       header0(QStringLiteral("12345678000190"), QStringLiteral("2")), item0(QStringLiteral("7895"), QStringLiteral("2")),
                                       QStringLiteral("3")});
        run();
        QCOMPARE(m_finisher->orders.size(), 1);
        QCOMPARE(m_finisher->orders.first().customerOrder, QStringLiteral("2"));
        // The unfinished first order's 7891 at 1 and the second order's 7895 at 2 reach the
        // finisher together.
        QCOMPARE(m_finisher->workingOrders.first(), (QStringList{"0000001=1", "0000002=1", "0000123=2"}));
    }

    // Layout 1: customer and products by id, the type goes with the order.
    void vetorFarmaLayout()
    {
        // The file pedido.ped2 is still picked up, because the name match accepts any extension
        // that begins with PED, in any letter case.
        m_settings.layout = QStringLiteral("1");
        const QString blank12(12, QLatin1Char(' '));
        // Header: 0001, kind 01, customer 101 in columns 7-20, 12 blanks, then order 000055 and
        // type 1 in column 39. Items: product 123 with quantity 6, and product 999, which is not
        // in table T1 and so is set aside. The trailer line is 000403.
        drop(QStringLiteral("pedido.ped2"), {QStringLiteral("000101") + padRight(QStringLiteral("101"), 14) + blank12 + QStringLiteral("0000551"),
                                             QStringLiteral("000202") + padRight(QStringLiteral("   123"), 13) + QString(13, QLatin1Char(' ')) + QStringLiteral("0006"),
                                             QStringLiteral("000302") + padRight(QStringLiteral("999"), 13) + QString(13, QLatin1Char(' ')) + QStringLiteral("0001"),
                                             QStringLiteral("000403")});
        const auto result = run();
        QVERIFY2(!result.aborted, qPrintable(result.message));
        QCOMPARE(m_finisher->orders.size(), 1);
        QCOMPARE(m_finisher->orders.first().customerOrder, QStringLiteral("55"));
        QCOMPARE(m_finisher->orders.first().integrationType, QStringLiteral("1"));
        // Layout 1 headers carry no observation.
        QCOMPARE(m_finisher->orders.first().observation, QString());
        QCOMPARE(m_finisher->workingOrders.first(), QStringList{"0000123=6"});
        // Set-aside products keep the seven-digit padded id.
        QCOMPARE(remainderRows(m_db), QStringList{"00001|55|0000999|1"});
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), QStringList{"pedido.ped2"});
    }

    // The finisher's answers: not saved goes on, abort stops with the file
    // left in place.
    void finisherOutcomes()
    {
        // Outcomes are used in the order orders are finished: the first gets NotSaved, the second
        // Abort, and the third order is never finished.
        m_finisher->outcomes = {OrderFinisher::Outcome::NotSaved, OrderFinisher::Outcome::Abort};
        // Order 1 places 7895, order 2 places 7891, and order 3 has no items.
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("1")), item0(QStringLiteral("7895"), QStringLiteral("1")),
                                       QStringLiteral("3"), header0(QStringLiteral("12345678000190"), QStringLiteral("2")),
                                       item0(QStringLiteral("7891"), QStringLiteral("1")), QStringLiteral("3"),
                                       header0(QStringLiteral("12345678000190"), QStringLiteral("3")), QStringLiteral("3")});
        const auto result = run();
        QVERIFY(result.aborted);
        QCOMPARE(m_finisher->orders.size(), 2);
        // The unsaved order's quantities stay and go with the next order.
        QCOMPARE(m_finisher->workingOrders[1], (QStringList{"0000001=1", "0000002=1", "0000123=1"}));
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
    }

    // A writer that keeps the file open adds an order after the file was
    // taken: the order is imported (in the same run when it comes while the
    // file's orders are imported, by the next run otherwise), and no order
    // is imported twice.
    void ordersAddedToATakenFileAreImported_data()
    {
        QTest::addColumn<bool>("whileImporting");
        QTest::newRow("added after the run") << false;
        QTest::newRow("added while the file's orders are imported") << true;
    }
    void ordersAddedToATakenFileAreImported()
    {
        QFETCH(bool, whileImporting);
        const QStringList second{header0(QStringLiteral("12345678000190"), QStringLiteral("7002")), item0(QStringLiteral("7895"), QStringLiteral("4")),
                                 QStringLiteral("3")};
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("7001")),
                                       item0(QStringLiteral("7891"), QStringLiteral("2")), QStringLiteral("3")});
        if (whileImporting) {
            // The hook runs once 7001 has been finished and appends the next order to the taken
            // copy while the run is still reading it.
            m_finisher->afterFinish = [&](const OrderFinisher::Order &o) {
                if (o.customerOrder == QLatin1String("7001"))
                    append(taken(QStringLiteral("a.PED")), second);
            };
        }
        const auto first = run();
        QVERIFY2(!first.aborted, qPrintable(first.message));
        if (!whileImporting) {
            QCOMPARE(first.ordersFinished, 1);
            append(taken(QStringLiteral("a.PED")), second);
            // A fresh watch reports the grown taken file as ready now that a new trailer follows
            // its recorded progress.
            QCOMPARE(OrderFileWatch().taken(orderFolder(), OrderLayout::Standard).ready, QStringList{"a.PED"});
            QCOMPARE(run().ordersFinished, 1);
        } else {
            QCOMPARE(first.ordersFinished, 2);
        }
        QCOMPARE(m_finisher->orders.size(), 2);
        QCOMPARE(m_finisher->orders.at(1).customerOrder, QStringLiteral("7002"));
        QCOMPARE(m_finisher->workingOrders.at(1), QStringList{"0000123=4"});
        // Each customer order is stored exactly once, so 7001 was not imported a second time.
        QCOMPARE(storedCustomerOrders(), (QStringList{"7001x1", "7002x1"}));
        // Nothing more to import; the next run finds nothing to do.
        const auto again = run();
        QCOMPARE(again.ordersFinished + again.ordersSkipped, 0);
        // The progress record now covers all six lines of both orders.
        QCOMPARE(takenProgress(orderFolder(), QStringLiteral("a.PED")).lines, 6);
    }

    // An order being added (its header and items, no trailer yet) waits:
    // the file stays in the work folder, never quiet, until the trailer
    // comes.
    void halfAddedOrderWaitsForItsTrailer()
    {
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("7001")),
                                       item0(QStringLiteral("7891"), QStringLiteral("2")), QStringLiteral("3")});
        run();
        // The header and item of 7002, with no trailer yet.
        append(taken(QStringLiteral("a.PED")), {header0(QStringLiteral("12345678000190"), QStringLiteral("7002")),
                                                item0(QStringLiteral("7895"), QStringLiteral("4"))});
        // An order without its trailer is not finished.
        QCOMPARE(run().ordersFinished, 0);
        OrderFileWatch watch;
        watch.quietLooks = 2;
        // Four looks while the trailer is missing: the file is not ready, and it is not quiet
        // however many looks pass.
        for (int look = 0; look < 4; ++look) {
            const OrderFileWatch::Taken t = watch.taken(orderFolder(), OrderLayout::Standard);
            QVERIFY(t.ready.isEmpty());
            QVERIFY(t.quiet.isEmpty());
        }
        append(taken(QStringLiteral("a.PED")), {QStringLiteral("3")});
        // The trailer makes the file ready again at the next look.
        QCOMPARE(watch.taken(orderFolder(), OrderLayout::Standard).ready, QStringList{"a.PED"});
        QCOMPARE(run().ordersFinished, 1);
        QCOMPARE(m_finisher->workingOrders.at(1), QStringList{"0000123=4"});
        // Unchanged from now on: quiet after the given number of looks.
        QVERIFY(watch.taken(orderFolder(), OrderLayout::Standard).quiet.isEmpty());
        watch.taken(orderFolder(), OrderLayout::Standard);
        // With quietLooks at 2, the third look after the import is the first to report the
        // unchanged file as quiet.
        QCOMPARE(watch.taken(orderFolder(), OrderLayout::Standard).quiet, QStringList{"a.PED"});
        // Releasing the quiet file moves it to Backup and clears its progress record, whose offset
        // reads 0 afterwards.
        QVERIFY(releaseTakenFile(orderFolder(), QStringLiteral("a.PED")));
        QCOMPARE(folderFiles(QStringLiteral("/Backup")), QStringList{"a.PED"});
        QVERIFY(takenFiles(orderFolder()).isEmpty());
        QCOMPARE(takenProgress(orderFolder(), QStringLiteral("a.PED")).offset, 0);
    }

    // A run killed while it imported a taken file: the next run finishes the
    // file from its record, and an order stored after the last record is
    // recognised by its customer's order number, so every order is stored
    // once.
    void killedRunIsFinishedByTheNext_data()
    {
        QTest::addColumn<bool>("firstStored");
        QTest::addColumn<bool>("firstRecorded");
        QTest::addColumn<int>("skipped");
        QTest::newRow("taken, nothing stored") << false << false << 0;
        QTest::newRow("first order stored, not recorded") << true << false << 1;
        QTest::newRow("first order stored and recorded") << true << true << 0;
    }
    void killedRunIsFinishedByTheNext()
    {
        QFETCH(bool, firstStored);
        QFETCH(bool, firstRecorded);
        QFETCH(int, skipped);
        const QStringList first{header0(QStringLiteral("12345678000190"), QStringLiteral("1")), item0(QStringLiteral("7891"), QStringLiteral("2")),
                                QStringLiteral("3")};
        const QStringList second{header0(QStringLiteral("12345678000190"), QStringLiteral("2")), item0(QStringLiteral("7895"), QStringLiteral("4")),
                                 QStringLiteral("3")};
        // The file is written straight into the work folder, as if a run had taken it and then
        // been killed.
        QDir().mkpath(takenFolder(orderFolder()));
        {
            QFile f(taken(QStringLiteral("a.PED")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write((first + second).join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        }
        // Stores customer order 1 as if the killed run had finished it.
        if (firstStored)
            db::exec(m_db, QStringLiteral("insert into pedido (pedido_id, cliente_id, cnpj, pedido_cliente, status, pedido_integrado) "
                                          "values ('00001', '101', '12345678000190', '1', 'C', 'S')"));
        // The progress record holds an offset and a line count. The offset is the first order's
        // three lines joined by CR LF plus the 2 bytes of the closing CR LF; the line count is 3.
        if (firstRecorded)
            QVERIFY(writeTakenProgress(orderFolder(), QStringLiteral("a.PED"),
                                       {qint64(first.join(QStringLiteral("\r\n")).size() + 2), int(first.size())}));
        const auto result = run();
        QVERIFY2(!result.aborted, qPrintable(result.message));
        // If the first order was stored but not recorded, the run rereads order 1 and skips it by
        // its customer order number. If it was recorded, reading starts at order 2 and nothing is
        // skipped.
        QCOMPARE(result.ordersSkipped, skipped);
        QCOMPARE(m_finisher->orders.size(), firstStored ? 1 : 2);
        QCOMPARE(m_finisher->orders.last().customerOrder, QStringLiteral("2"));
        QCOMPARE(m_finisher->workingOrders.last(), QStringList{"0000123=4"});
        QCOMPARE(storedCustomerOrders(), (QStringList{"1x1", "2x1"}));
        QCOMPARE(takenProgress(orderFolder(), QStringLiteral("a.PED")).lines, 6);
    }

    // Files above the size limit are not read: each goes to the refused
    // folder with a notice, once, and the rest of the folder is imported.
    // A file of exactly the limit is read as any other.
    void largeFilesAreRefused_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        // 3072 MB, shown as 3072,0 in the notice.
        QTest::newRow("3 GB") << qint64(3) * 1024 * 1024 * 1024 << true;
        // One byte over the limit still shows as 8,0 with one decimal.
        QTest::newRow("one byte over the limit") << kMaxOrderFileBytes + 1 << true;
        QTest::newRow("the limit") << kMaxOrderFileBytes << false;
    }
    void largeFilesAreRefused()
    {
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        // An order, then one long line of no kind (sparse past the limit).
        const QByteArray order = (QStringList{header0(QStringLiteral("12345678000190"), QStringLiteral("1")),
                                              item0(QStringLiteral("7891"), QStringLiteral("1")), QStringLiteral("3")}
                                      .join(QStringLiteral("\r\n"))
                                  + QStringLiteral("\r\n"))
                                     .toLatin1();
        {
            QFile f(QDir(orderFolder()).filePath(QStringLiteral("a.PED")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(order);
            if (size <= kMaxOrderFileBytes) {
                // Fills the file to exactly size bytes: the order, a line of nines that has no
                // kind, then the four bytes CR LF 3 LF.
                f.write(QByteArray(size - order.size() - 4, '9'));
                f.write("\r\n3\n");
            } else {
                // Past the limit the file is grown with resize, so the test never writes the
                // bytes.
                QVERIFY(f.resize(size));
            }
        }
        drop(QStringLiteral("b.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("2")), item0(QStringLiteral("7895"), QStringLiteral("4")),
                                       QStringLiteral("3")});
        // The watch settles the large file on its size alone, without reading it.
        OrderFileWatch watch;
        // The first call only records sizes, and the second reports both files settled, the large
        // one included.
        watch.settled(orderFolder(), QStringLiteral("PED"), OrderLayout::Standard);
        QCOMPARE(watch.settled(orderFolder(), QStringLiteral("PED"), OrderLayout::Standard), (QStringList{"a.PED", "b.PED"}));

        const auto result = run();
        QVERIFY2(!result.aborted, qPrintable(result.message));
        if (refused) {
            QCOMPARE(result.refused, QStringList{"a.PED"});
            QCOMPARE(m_dialogs->texts(),
                     QStringList{QStringLiteral("O arquivo de pedidos \"a.PED\" tem %1 MB, mais que o limite de 8,0 MB, e não foi importado.\r"
                                                "Ele foi movido para a pasta \"%2\". Divida os pedidos em arquivos menores e coloque-os de "
                                                "novo na pasta de pedidos.")
                                     .arg(size > kMaxOrderFileBytes + 1 ? QStringLiteral("3072,0") : QStringLiteral("8,0"),
                                          QDir::toNativeSeparators(refusedFolder(orderFolder())))});
            QCOMPARE(m_dialogs->requests.first().kind, int(mtWarning));
            QCOMPARE(folderFiles(QStringLiteral("/Recusados")), QStringList{"a.PED"});
            QCOMPARE(storedCustomerOrders(), QStringList{"2x1"});
        } else {
            QVERIFY(m_dialogs->requests.isEmpty());
            QCOMPARE(storedCustomerOrders(), (QStringList{"1x1", "2x1"}));
        }
        // b.PED is taken into Importando, and so is a.PED when it is within the limit. The order
        // folder ends up empty either way.
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), refused ? QStringList{"b.PED"} : (QStringList{"a.PED", "b.PED"}));
        QVERIFY(folderFiles().isEmpty());
        // Nothing is refused again at the next run.
        m_dialogs->requests.clear();
        // The refused file sits in Recusados, outside the order folder, so the next run neither
        // reads it nor reports it again.
        QVERIFY(run().refused.isEmpty());
        QVERIFY(m_dialogs->requests.isEmpty());
    }

    // A taken file that grows past the limit (a writer gone wrong): what
    // was imported from it stays, the file is refused.
    void takenFileGrowingPastTheLimitIsRefused()
    {
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("1")), item0(QStringLiteral("7891"), QStringLiteral("1")),
                                       QStringLiteral("3")});
        run();
        {
            QFile f(taken(QStringLiteral("a.PED")));
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The taken file is grown to twice the limit after its first order was imported.
            QVERIFY(f.resize(kMaxOrderFileBytes * 2));
        }
        // The watch still reports the file as ready; the size check happens in the run.
        QCOMPARE(OrderFileWatch().taken(orderFolder(), OrderLayout::Standard).ready, QStringList{"a.PED"});
        const auto result = run();
        QCOMPARE(result.refused, QStringList{"a.PED"});
        QCOMPARE(m_dialogs->texts().size(), 1);
        QVERIFY2(m_dialogs->texts().first().startsWith(QStringLiteral("O arquivo de pedidos \"a.PED\" passou de 8,0 MB enquanto era "
                                                                       "importado: os pedidos já importados dele ficam")),
                 qPrintable(m_dialogs->texts().first()));
        QCOMPARE(folderFiles(QStringLiteral("/Recusados")), QStringList{"a.PED"});
        QVERIFY(takenFiles(orderFolder()).isEmpty());
        // Order 1, imported before the file grew, stays stored.
        QCOMPARE(storedCustomerOrders(), QStringList{"1x1"});
    }

    void otherLayoutsImportNothing()
    {
        // The layout setting 5 names no layout, so the run reads no files and leaves a.PED where
        // it is.
        m_settings.layout = QStringLiteral("5");
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("1")), QStringLiteral("3")});
        const auto result = run();
        QCOMPARE(result.filesRead, 0);
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
    }

    void orderFilesOfTheFolder()
    {
        // Each file holds a lone trailer, since only the names matter here.
        for (const char *name : {"b.PED", "a.ped1", "c.txt", ".hidden.PED", "PED", "d.PEDX", "x.PED.tmp", "y.PED~"})
            drop(QString::fromLatin1(name), {QStringLiteral("3")});
        QDir(orderFolder()).mkdir(QStringLiteral("e.PED"));
        // Kept: names whose part after the last dot begins with PED in any case, sorted by name.
        // Left out: c.txt, the dot-prefixed hidden file, PED with no dot, x.PED.tmp and y.PED~
        // whose last extension differs, and the e.PED directory.
        QCOMPARE(listOrderFiles(orderFolder(), QStringLiteral("PED")), (QStringList{"a.ped1", "b.PED", "d.PEDX"}));
        // An empty extension would match every file with a dot.
        QVERIFY(listOrderFiles(orderFolder(), QStringLiteral(" ")).isEmpty());
        // A missing folder or an empty path gives an empty list.
        QVERIFY(listOrderFiles(orderFolder() + QStringLiteral("/none"), QStringLiteral("PED")).isEmpty());
        QVERIFY(listOrderFiles(QString(), QStringLiteral("PED")).isEmpty());
    }

    void orderNumbers()
    {
        // With no sequence row and no orders, the first number is 00001.
        QCOMPARE(nextOrderNumber(m_db), QStringLiteral("00001"));
        db::exec(m_db, QStringLiteral("insert into seq_pedido (pedido_id) values (41)"));
        db::exec(m_db, QStringLiteral("insert into pedido (pedido_id) values ('00042')"));
        db::exec(m_db, QStringLiteral("insert into pedido (pedido_id) values ('00043')"));
        // The result is past both the sequence value 41 and the stored orders up to 00043: one
        // past the highest, written as five digits.
        QCOMPARE(nextOrderNumber(m_db), QStringLiteral("00044"));
    }
};

QTEST_GUILESS_MAIN(TestOrderFileImport)
#include "test_order_file_import.moc"
