/*
 * Drives IntegrationTimers through its two timer slots against a scratch program folder and a
 * seeded database, then checks database rows, folder contents, dialogs, alerts and timer state.
 * init builds a fresh folder, database and settings for each test, installs a finisher factory
 * that records the pending flag it is given and keeps the RecordingFinisher it creates, collects
 * alerts, and fixes the clock. Tests write layout-0 order files with header0 and item0, call
 * Timer_IntegraTimer or Timer_Ins_Ret_Int_CliTimer directly, and compare the results. userOrder
 * and userOrderState build and snapshot the user's own working order so a test can show that a run
 * hands it back unchanged.
 */
#include "IntegrationData.h"
#include "RecordingFinisher.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Installation.h"
#include "db/Connection.h"
#include "integration/IntegrationTimers.h"
#include "integration/TextFormat.h"
#include "order/WorkingOrder.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <future>
#include <mutex>
#include <thread>

using namespace quorvel;
using namespace quorvel::integration;
using namespace quorvel::test;

namespace {

// Builds a layout-0 header: record type '1', then the CNPJ padded to 18 columns and the order
// number padded to 10, giving 29 characters in all.
QString header0(const QString &cnpj, const QString &order)
{
    return QLatin1Char('1') + padRight(cnpj, 18) + padRight(order, 10);
}
// Builds a layout-0 item line: record type '2', the barcode padded right to 15 columns and the
// quantity padded left to 10, giving 26 characters.
QString item0(const QString &bar, const QString &qty)
{
    return QLatin1Char('2') + padRight(bar, 15) + padLeft(qty, 10);
}

// Every scratch column of the products in the working order, and the
// closed-package state: what the user must find again after a run.
QStringList userOrderState(const QSqlDatabase &db)
{
    // Each product row becomes one string of seven columns joined by '|'. The closed-package
    // columns are appended as a last "fechada:" entry, so one list comparison covers both tables.
    QStringList out;
    // The query orders by produto_id, so two snapshots compare equal whatever order the rows are
    // stored in.
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select produto_id, quantidade, tabela_promocional_id, "
                                          "bloqueado, desconto_bloqueado, "
                                          "promocional_bloqueado, data_hora_alteracao from "
                                          "produtos where quantidade > 0 "
                                          "order by produto_id"));
    while (q.next()) {
        QStringList row;
        // The count of 7 must match the seven columns in the select list above; a column added
        // there would otherwise be ignored.
        for (int c = 0; c < 7; ++c)
            row << q.value(c).toString();
        out << row.join(QLatin1Char('|'));
    }
    QSqlQuery p = db::exec(db,
                           QStringLiteral("select promocao_fechada, tipo_pgto_fechada, "
                                          "tabela_id_fechada from parametros"));
    // If parametros has no row, no "fechada:" entry is added and the snapshot holds only product
    // rows.
    if (p.next())
        out << QStringLiteral("fechada:") + p.value(0).toString() + QLatin1Char('|') + p.value(1).toString() + QLatin1Char('|')
                + p.value(2).toString();
    return out;
}

// Hands the run a finishing that forwards to one the test keeps.
class Forwarding : public OrderFinisher
{
public:
    explicit Forwarding(OrderFinisher *target) : m_target(target) { }
    Outcome finish(const Order &order) override { return m_target->finish(order); }
    void refresh() override { m_target->refresh(); }

private:
    // Not owned here. The target must outlive this wrapper, which m_finisher ensures until cleanup
    // or the next factory call.
    OrderFinisher *m_target;
};

} // namespace

// Each test slot gets a fresh fixture from init and is torn down by cleanup, so no folder, row or
// timer state carries over from one test to the next.
class TestIntegrationTimers : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;
    std::unique_ptr<ScriptedDialogPresenter> m_dialogs;
    std::unique_ptr<IntegrationTimers> m_timers;
    IntegrationSettings m_settings;
    // Replaced on each factory call, so after a tick it holds only what the latest run finished.
    std::unique_ptr<RecordingFinisher> m_finisher; // the last one a run asked for
    QList<bool> m_pendingFlags;                    // what each run's finishing was told
    // Filled by the alert callback set in init, one entry per alert raised by the return timer.
    QList<ReturnAlert> m_alerts;

    // Order, return and invoice folders all sit under the fixture's program folder, and init
    // creates each of them.
    QString orderFolder() const { return m_folder->path(QStringLiteral("pedidos")); }
    QString returnFolder() const { return m_folder->path(QStringLiteral("retornos")); }
    QString invoiceFolder() const { return m_folder->path(QStringLiteral("notas")); }

    // Writes an order file; unless `fresh`, the timer has already seen it
    // at this size (a tick before the one the test runs).
    void drop(const QString &name, const QStringList &lines, bool fresh = false)
    {
        {
            // The inner block closes the file before settled() runs, so the size recorded is the
            // final size on disk.
            QFile f(QDir(orderFolder()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Lines are joined with CRLF and end with a trailing CRLF, so the last line, usually
            // the trailer "3", is complete.
            f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        }
        // settled() records the file's current size now, so the tick the test runs next sees the
        // same size and may take the file. A fresh file is first seen on that tick and has to
        // wait.
        if (!fresh)
            m_timers->orderFiles.settled(m_settings.orderFolder, m_settings.orderExtension);
    }

    // The sub path is appended directly, so callers pass it with a leading slash, such as
    // "/Importando". Only files are listed, sorted by name, so expected lists are written in name
    // order.
    QStringList folderFiles(const QString &sub = QString()) const { return QDir(orderFolder() + sub).entryList(QDir::Files, QDir::Name); }

    // The user's own order in progress: a combo item with its block values
    // and an ordinary item, under a closed package.
    void userOrder()
    {
        // Product 0000004 gets quantity 3 plus values in every block column, so a run that
        // disturbed any of these columns would change userOrderState.
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=3, tabela_promocional_id='K1', "
                                "bloqueado='S', desconto_bloqueado=5.5, "
                                "promocional_bloqueado='P7', data_hora_alteracao='2024-03-01 "
                                "10:11:12' where produto_id='0000004'"));
        // Product 0000123 is an ordinary item with quantity 2. With the update above, workingOrder
        // reads {"0000004=3", "0000123=2"}.
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=2, bloqueado='N', "
                                "data_hora_alteracao='2024-03-02 08:00:00' "
                                "where produto_id='0000123'"));
        // Sets the closed package on the single settings row; userOrderState reads these three
        // columns back as its "fechada:" line.
        db::exec(m_db,
                 QStringLiteral("update parametros set promocao_fechada='S', "
                                "tipo_pgto_fechada='A', tabela_id_fechada='T1'"));
    }

    // Counts every row in pedido, whether it came from an import or was inserted by a test.
    int orderCount() { return db::scalar(m_db, QStringLiteral("select count(*) from pedido")).toInt(); }

private Q_SLOTS:
    void init()
    {
        // Each test starts from a new program folder and a database opened inside it.
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        seedIntegrationData(m_db);
        // The order, return and invoice folders must exist before a tick lists or writes into
        // them.
        QDir().mkpath(orderFolder());
        QDir().mkpath(returnFolder());
        QDir().mkpath(invoiceFolder());
        // T1 is the default price table that imports fall back on;
        // malformedLineNeverLosesTheWorkingOrder switches it to T9 to cause the price-table
        // notice.
        installation::setConfigValue(QStringLiteral("Padrao/Tabela"), QStringLiteral("T1"));
        // Resetting to a default-constructed value first ensures no field set by an earlier test
        // survives.
        m_settings = IntegrationSettings();
        m_settings.integrated = QStringLiteral("S");
        m_settings.layout = QStringLiteral("0");
        m_settings.orderFolder = orderFolder();
        m_settings.orderExtension = QStringLiteral("PED");
        m_settings.defaultFields = QStringLiteral("S");
        m_settings.returnFolder = returnFolder();
        m_settings.returnExtension = QStringLiteral("RET");
        m_settings.invoiceFolder = invoiceFolder();
        m_settings.invoiceExtension = QStringLiteral("NOT");
        m_settings.returnState = QStringLiteral("N");
        m_dialogs = std::make_unique<ScriptedDialogPresenter>();
        m_finisher.reset();
        m_pendingFlags.clear();
        m_alerts.clear();
        m_timers = std::make_unique<IntegrationTimers>(m_db);
        m_timers->companyName = QStringLiteral("Brenvale");
        // The lambda returns m_settings by value on each call. A test that edits m_settings after
        // init, as idleTicks does, therefore changes what the next tick reads.
        m_timers->settings = [this] { return m_settings; };
        // Each call records its pending flag, so m_pendingFlags shows how many runs asked for a
        // finishing and what each one was told.
        m_timers->finisherFactory = [this](bool pending) -> std::unique_ptr<OrderFinisher> {
            m_pendingFlags << pending;
            m_finisher = std::make_unique<RecordingFinisher>(m_db);
            return std::make_unique<Forwarding>(m_finisher.get());
        };
        m_timers->alert = [this](const ReturnAlert &a) { m_alerts << a; };
        // A fixed clock makes any timestamp written during a run the same on every execution.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    }

    void cleanup()
    {
        // Passes an empty QDateTime to undo the fixed clock set in init.
        Clock::setFixed(QDateTime());
        // The timers go first so nothing they hold still points at the RecordingFinisher released
        // on the next line.
        m_timers.reset();
        m_finisher.reset();
        m_dialogs.reset();
        // The database handle is dropped before the fixture that opened it is destroyed.
        m_db = QSqlDatabase();
        m_folder.reset();
    }

    // A dropped file becomes an order built from the file's items alone;
    // the user's order is parked around it and comes back untouched; the
    // file is taken into the work folder and the timer runs again.
    void droppedFileIsImported()
    {
        // The user's order is set up before the file is written, so the run has to park it and
        // restore it around the import.
        userOrder();
        const QStringList before = userOrderState(m_db);
        // The file holds one header for customer order 0000001234, two items (7891 x5 and 7894 x1)
        // and the trailer "3".
        drop(QStringLiteral("a.PED"),
             {header0(QStringLiteral("12345678000190"), QStringLiteral("0000001234")), item0(QStringLiteral("7891"), QStringLiteral("5")),
              item0(QStringLiteral("7894"), QStringLiteral("1")), QStringLiteral("3")});
        // The spy is attached before the tick so it records both the start and the end of the run.
        QSignalSpy running(m_timers.get(), &IntegrationTimers::runningChanged);
        m_timers->Timer_IntegraTimer();

        // Exactly two changes, true then false, show that the run started once and ended once.
        QCOMPARE(running.size(), 2);
        QCOMPARE(running.at(0).at(0).toBool(), true);
        QCOMPARE(running.at(1).at(0).toBool(), false);
        QVERIFY(!m_timers->integrationRunning());
        // The order timer is running again after the run, so later files will be picked up.
        QVERIFY(m_timers->Timer_Integra.isActive());

        QVERIFY(m_finisher);
        QCOMPARE(m_finisher->orders.size(), 1);
        // The finished order carries "1234" from the header's "0000001234".
        QCOMPARE(m_finisher->orders.first().customerOrder, QStringLiteral("1234"));
        // Only the file's items were in the order being finished.
        QCOMPARE(m_finisher->workingOrders.first(), (QStringList{"0000001=5", "0000002=5"}));
        // Item 7894 did not reach the finished order; it is left as one remainder row under order
        // 00001 and customer order 1234, quantity 1.
        QCOMPARE(remainderRows(m_db), QStringList{"00001|1234|7894|1"});
        QCOMPARE(orderCount(), 1);

        QCOMPARE(userOrderState(m_db), before);
        QCOMPARE(workingOrder(m_db), (QStringList{"0000004=3", "0000123=2"}));
        // The parking table is empty again once the user's order has been restored from it.
        QCOMPARE(db::scalar(m_db, QStringLiteral("select count(*) from produtos_temp")).toInt(), 0);
        QCOMPARE(folderFiles(), QStringList());
        // The taken file is moved into the Importando subfolder and is no longer in the order
        // folder.
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), QStringList{"a.PED"});
        QCOMPARE(m_dialogs->requests.size(), 0);
    }

    // A file is taken once its trailer is there and its size has stayed
    // the same from one tick to the next; a temporary name is never taken.
    void onlySettledCompleteFilesAreTaken()
    {
        // Three files cover three cases: half.PED has no trailer, copy.PED.tmp has a name that
        // does not end in the order extension, and new.PED is complete but written fresh.
        const QString head = header0(QStringLiteral("12345678000190"), QStringLiteral("41"));
        const QString line = item0(QStringLiteral("7891"), QStringLiteral("2"));
        drop(QStringLiteral("half.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("42")), line});
        drop(QStringLiteral("copy.PED.tmp"), {header0(QStringLiteral("12345678000190"), QStringLiteral("43")), line,
                                              QStringLiteral("3")});
        drop(QStringLiteral("new.PED"), {head, line, QStringLiteral("3")}, true);
        // First tick: half.PED has no trailer, copy.PED.tmp is ignored, and new.PED is seen for
        // the first time, so no order is made.
        m_timers->Timer_IntegraTimer();
        QCOMPARE(orderCount(), 0);
        QCOMPARE(folderFiles(), (QStringList{"copy.PED.tmp", "half.PED", "new.PED"}));

        // The writer finishes the half file meanwhile: it has grown, so it
        // waits one more tick.
        drop(QStringLiteral("half.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("42")), line,
                                          QStringLiteral("3")}, true);
        // Second tick: new.PED has kept its size since the first tick and is imported, giving one
        // order. half.PED has grown since its size was recorded, so it stays.
        m_timers->Timer_IntegraTimer();
        QCOMPARE(orderCount(), 1);
        QCOMPARE(folderFiles(), (QStringList{"copy.PED.tmp", "half.PED"}));
        // Third tick: half.PED has kept its size and is imported, giving two orders in all.
        m_timers->Timer_IntegraTimer();
        QCOMPARE(orderCount(), 2);
        QCOMPARE(folderFiles(), QStringList{"copy.PED.tmp"});
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), (QStringList{"half.PED", "new.PED"}));
        QVERIFY(m_timers->Timer_Integra.isActive());
    }

    // A pharmacy system writes order 7001 with its trailer and keeps the
    // file open; the file is taken; twelve seconds later the system adds
    // order 7002 through the handle it holds. The next tick imports 7002
    // (7001 once), and the file goes to Backup, whole, only after it has
    // stayed unchanged for the quiet looks.
    void orderAddedByAWriterHoldingTheFileIsImported()
    {
        QFile writer(QDir(orderFolder()).filePath(QStringLiteral("a.PED")));
        // Unbuffered makes each write reach the file at once while the handle stays open, as a
        // writer that never closes the file would leave it.
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // The last element "3\r\n" makes the joined text end with the trailer and a CRLF, so the
        // file is complete on disk.
        writer.write(QStringList{header0(QStringLiteral("12345678000190"), QStringLiteral("7001")), item0(QStringLiteral("7891"), QStringLiteral("2")),
                                 QStringLiteral("3\r\n")}
                         .join(QStringLiteral("\r\n"))
                         .toLatin1());
        // Records the file's size so the next tick finds it settled and takes it.
        m_timers->orderFiles.settled(m_settings.orderFolder, m_settings.orderExtension);
        m_timers->Timer_IntegraTimer();
        QCOMPARE(orderCount(), 1);
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), QStringList{"a.PED"});

        // The second order goes through the same open handle into the file, which now sits in the
        // work folder.
        writer.write(QStringList{header0(QStringLiteral("12345678000190"), QStringLiteral("7002")), item0(QStringLiteral("7895"), QStringLiteral("4")),
                                 QStringLiteral("3\r\n")}
                         .join(QStringLiteral("\r\n"))
                         .toLatin1());
        // This tick's finishing is a new RecordingFinisher, so orders.size() of 1 shows that only
        // 7002 was finished and 7001 was not imported again.
        m_timers->Timer_IntegraTimer();
        QCOMPARE(m_finisher->orders.size(), 1);
        QCOMPARE(m_finisher->orders.first().customerOrder, QStringLiteral("7002"));
        // Item 7895 x4 becomes product 0000123 with quantity 4.
        QCOMPARE(m_finisher->workingOrders.first(), QStringList{"0000123=4"});
        // Two distinct customer orders, 7001 and 7002, show that each was stored exactly once.
        QCOMPARE(db::scalar(m_db, QStringLiteral("select count(distinct pedido_cliente) from pedido")).toInt(), 2);
        QCOMPARE(orderCount(), 2);
        writer.close();

        // Unchanged: it waits the quiet looks in the work folder, then goes
        // to Backup holding both orders.
        m_timers->orderFiles.quietLooks = 3;
        // With quietLooks set to 3, the file stays in Importando through these two ticks.
        for (int tick = 1; tick < 3; ++tick) {
            m_timers->Timer_IntegraTimer();
            QCOMPARE(folderFiles(QStringLiteral("/Importando")), QStringList{"a.PED"});
        }
        // On the third unchanged look the file leaves the work folder and goes to Backup.
        m_timers->Timer_IntegraTimer();
        QVERIFY(folderFiles(QStringLiteral("/Importando")).isEmpty());
        QCOMPARE(folderFiles(QStringLiteral("/Backup")), QStringList{"a.PED"});
        QFile kept(QDir(orderFolder()).filePath(QStringLiteral("Backup/a.PED")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Both trailers "\r\n3\r\n" are still in the kept file, so it was moved whole, holding
        // both orders.
        QCOMPARE(kept.readAll().count("\r\n3\r\n"), 2);
        QCOMPARE(orderCount(), 2);
        QCOMPARE(m_dialogs->requests.size(), 0);
        QVERIFY(m_timers->Timer_Integra.isActive());
    }

    // The same file dropped again: its order is a duplicate, nothing is
    // finished; the first file goes to Backup, the second is taken.
    void duplicateIsSkippedAndMovedToBackup()
    {
        // Customer order 77 with one item, used for both drops so the second file carries the same
        // order.
        const QStringList lines{header0(QStringLiteral("12345678000190"), QStringLiteral("77")),
                                item0(QStringLiteral("7891"), QStringLiteral("2")), QStringLiteral("3")};
        drop(QStringLiteral("a.PED"), lines);
        m_timers->Timer_IntegraTimer();
        QCOMPARE(orderCount(), 1);

        // The first a.PED already sits in Importando; this writes a second file with the same name
        // into the order folder.
        drop(QStringLiteral("a.PED"), lines);
        // The user's order is set up only now, so the skipped run has to leave it exactly as
        // found.
        userOrder();
        const QStringList before = userOrderState(m_db);
        m_timers->Timer_IntegraTimer();
        QCOMPARE(m_finisher->orders.size(), 0);
        // The duplicate is counted in the run's import summary instead of being finished.
        QCOMPARE(m_timers->lastRun().import.ordersSkipped, 1);
        QCOMPARE(orderCount(), 1);
        QCOMPARE(folderFiles(), QStringList());
        // The earlier copy has moved from Importando to Backup, and the new copy now occupies
        // Importando.
        QCOMPARE(folderFiles(QStringLiteral("/Backup")), QStringList{"a.PED"});
        QCOMPARE(folderFiles(QStringLiteral("/Importando")), QStringList{"a.PED"});
        QCOMPARE(userOrderState(m_db), before);
        QVERIFY(m_timers->Timer_Integra.isActive());
    }

    // A malformed line stops the import with its notice: the items read
    // before it leave the working order, the user's order comes back, the
    // file stays for the next run, and the timer runs again.
    void malformedLineNeverLosesTheWorkingOrder_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("notice");
        QTest::newRow("unreadable quantity") << QStringList{
            header0(QStringLiteral("12345678000190"), QStringLiteral("5")), item0(QStringLiteral("7891"), QStringLiteral("4")),
            QLatin1Char('2') + padRight(QStringLiteral("7893"), 15) + QStringLiteral("12x4"),
            QStringLiteral("3")} << QStringLiteral("Erro na linha: 3!");
        // These lines are well formed; the failure comes from the default table being switched to
        // T9 in the test below.
        QTest::newRow("no usable price table") << QStringList{header0(QStringLiteral("12345678000190"), QStringLiteral("6")),
                                                              item0(QStringLiteral("7891"), QStringLiteral("4")), QStringLiteral("3")}
                                               << QStringLiteral("Informe uma tabela de preços e feche a tela de "
                                                                 "cadastro de pedidos!");
    }
    void malformedLineNeverLosesTheWorkingOrder()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, notice);
        // The notice text picks the case: only the price-table row changes the default table.
        if (notice.startsWith(QStringLiteral("Informe")))
            installation::setConfigValue(QStringLiteral("Padrao/Tabela"), QStringLiteral("T9"));
        userOrder();
        const QStringList before = userOrderState(m_db);
        drop(QStringLiteral("bad.PED"), lines);
        m_timers->Timer_IntegraTimer();

        // The run reports that the import was aborted.
        QVERIFY(m_timers->lastRun().import.aborted);
        // Exactly one dialog appears, with the row's notice text.
        QCOMPARE(m_dialogs->texts(), QStringList{notice});
        QCOMPARE(userOrderState(m_db), before);
        QCOMPARE(workingOrder(m_db), (QStringList{"0000004=3", "0000123=2"}));
        QCOMPARE(orderCount(), 0);
        // The file stays in the order folder instead of moving to Importando, so a later run reads
        // it again.
        QCOMPARE(folderFiles(), QStringList{"bad.PED"});
        QVERIFY(m_timers->Timer_Integra.isActive());
    }

    // A finishing check that stops with the abort leaves the file too, and
    // the order it refused does not stay in the user's working order.
    void refusedFinishingKeepsTheFile()
    {
        userOrder();
        const QStringList before = userOrderState(m_db);
        drop(QStringLiteral("a.PED"),
             {header0(QStringLiteral("12345678000190"), QStringLiteral("8")), item0(QStringLiteral("7891"), QStringLiteral("1")),
              QStringLiteral("3")});
        // This factory records no pending flag and makes every finishing refuse its first order.
        m_timers->finisherFactory = [this](bool) -> std::unique_ptr<OrderFinisher> {
            m_finisher = std::make_unique<RecordingFinisher>(m_db);
            // The queued Abort is the outcome returned for the first finish call.
            m_finisher->outcomes << OrderFinisher::Outcome::Abort;
            return std::make_unique<Forwarding>(m_finisher.get());
        };
        m_timers->Timer_IntegraTimer();
        // finish was reached once, so the refusal came from the finishing itself and not from
        // reading the file.
        QCOMPARE(m_finisher->orders.size(), 1);
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
        QCOMPARE(userOrderState(m_db), before);
        QCOMPARE(workingOrder(m_db), (QStringList{"0000004=3", "0000123=2"}));
    }

    // Under a closed package only tables of its payment condition serve: the
    // condition comes from the settings row, not from the settings cache.
    void closedPackageConditionIsReadFresh()
    {
        // Only the database row names payment condition P.
        db::exec(m_db, QStringLiteral("update parametros set tipo_pgto_fechada='P'"));
        // The cached setting is cleared, so the expected dialog can only come from the value read
        // from parametros.
        m_settings.closedPaymentType.clear();
        drop(QStringLiteral("a.PED"),
             {header0(QStringLiteral("12345678000190"), QStringLiteral("12")), item0(QStringLiteral("7891"), QStringLiteral("1")),
              QStringLiteral("3")});
        m_timers->Timer_IntegraTimer();
        // No price table serves condition P, so the import stops with the price-table notice.
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Informe uma tabela de preços e feche a tela de cadastro de pedidos!")});
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
        QCOMPARE(orderCount(), 0);
    }

    // Nothing is read while the import cannot finish orders, or while an
    // earlier parked order still waits in PRODUTOS_TEMP.
    void runDoesNotStartWithoutSafeGround()
    {
        userOrder();
        const QStringList before = userOrderState(m_db);
        drop(QStringLiteral("a.PED"), {header0(QStringLiteral("12345678000190"), QStringLiteral("9")), QStringLiteral("3")});

        // Without a factory the run cannot finish orders and does not start.
        m_timers->finisherFactory = nullptr;
        m_timers->Timer_IntegraTimer();
        QVERIFY(!m_timers->lastRun().started);
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
        QCOMPARE(userOrderState(m_db), before);

        // A plain RecordingFinisher is enough here because no run in this test is expected to
        // finish anything.
        m_timers->finisherFactory = [this](bool) -> std::unique_ptr<OrderFinisher> { return std::make_unique<RecordingFinisher>(m_db); };
        // A leftover row in the parking table marks an earlier parked order still waiting, which
        // blocks the next run.
        db::exec(m_db,
                 QStringLiteral("insert into produtos_temp (produto_id, "
                                "quantidade) values ('0000001', 6)"));
        m_timers->Timer_IntegraTimer();
        QVERIFY(!m_timers->lastRun().started);
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
        QCOMPARE(userOrderState(m_db), before);
        // The leftover row keeps its quantity of 6, so the blocked run did not touch it.
        QCOMPARE(db::scalar(m_db,
                            QStringLiteral("select quantidade from produtos_temp "
                                           "where produto_id='0000001'"))
                     .toInt(),
                 6);
        QVERIFY(m_timers->Timer_Integra.isActive());
        // The leftover row is cleared so only the lock below can block the next tick.
        db::exec(m_db, QStringLiteral("delete from produtos_temp"));

        // A product synchronisation holds PRODUTOS_TEMP on another thread.
        std::promise<void> held, release;
        std::thread sync([&] {
            std::lock_guard lock(order::WorkingOrder::parkingLock());
            held.set_value();
            release.get_future().wait();
        });
        // Waiting here ensures the tick runs while the lock is held.
        held.get_future().wait();
        // release is only set after this call returns, so the tick must give up on the held lock
        // instead of waiting for it, or the test would hang.
        m_timers->Timer_IntegraTimer();
        release.set_value();
        sync.join();
        QVERIFY(!m_timers->lastRun().started);
        QCOMPARE(folderFiles(), QStringList{"a.PED"});
        QCOMPARE(userOrderState(m_db), before);
        QVERIFY(m_timers->Timer_Integra.isActive());

        // With the lock free and the parking table empty, the run starts, and the user's order
        // still comes back unchanged.
        m_timers->Timer_IntegraTimer();
        QVERIFY(m_timers->lastRun().started);
        QCOMPARE(userOrderState(m_db), before);
    }

    // An order under edit is finished first (with its own finishing); from
    // then on imported orders are told PedidoPendente.
    void orderUnderEditIsFinishedFirst()
    {
        // Order 00050 with status 'A' is the order under edit that the run has to finish before
        // importing.
        db::exec(m_db,
                 QStringLiteral("insert into pedido (pedido_id, cliente_id, "
                                "status) values ('00050', '101', 'A')"));
        db::exec(m_db, QStringLiteral("update produtos set quantidade=7 where produto_id='0000123'"));
        QStringList seenAtFinish;
        // The hook records the working order it finds, then marks 00050 as 'B' and clears every
        // quantity, as a successful finishing of that order would.
        m_timers->finishOrderUnderEdit = [&] {
            seenAtFinish = workingOrder(m_db);
            db::exec(m_db, QStringLiteral("update pedido set status='B' where pedido_id='00050'"));
            db::exec(m_db, QStringLiteral("update produtos set quantidade=null"));
        };
        drop(QStringLiteral("a.PED"),
             {header0(QStringLiteral("12345678000190"), QStringLiteral("10")), item0(QStringLiteral("7891"), QStringLiteral("1")),
              QStringLiteral("3")});
        m_timers->Timer_IntegraTimer();
        // When the hook ran, the working order held only the order under edit: product 0000123
        // with quantity 7.
        QCOMPARE(seenAtFinish, QStringList{"0000123=7"});
        QVERIFY(m_timers->lastRun().orderUnderEdit);
        // Exactly one finishing was requested, and it was told the order is pending.
        QCOMPARE(m_pendingFlags, QList<bool>{true});
        QVERIFY(m_timers->pedidoPendente());
        QCOMPARE(m_finisher->workingOrders.first(), (QStringList{"0000001=1", "0000002=1"}));
        // Nothing is left in the working order: the hook cleared it and no parked order was put
        // back.
        QCOMPARE(workingOrder(m_db), QStringList());
    }

    // An order under edit whose finishing did not go through is parked
    // with the rest, so the imported order does not take its items.
    void unfinishedOrderUnderEditIsParked()
    {
        db::exec(m_db,
                 QStringLiteral("insert into pedido (pedido_id, cliente_id, "
                                "status) values ('00050', '101', 'A')"));
        db::exec(m_db, QStringLiteral("update produtos set quantidade=7 where produto_id='0000123'"));
        // A hook that does nothing leaves 00050 at status 'A' with its quantity of 7 still in the
        // working order.
        m_timers->finishOrderUnderEdit = [] {};
        drop(QStringLiteral("a.PED"),
             {header0(QStringLiteral("12345678000190"), QStringLiteral("11")), item0(QStringLiteral("7891"), QStringLiteral("1")),
              QStringLiteral("3")});
        m_timers->Timer_IntegraTimer();
        // The imported order still holds only the file's items, without the order under edit's
        // product 0000123.
        QCOMPARE(m_finisher->workingOrders.first(), (QStringList{"0000001=1", "0000002=1"}));
        // The order under edit's quantity of 7 was parked and then restored after the import.
        QCOMPARE(workingOrder(m_db), QStringList{"0000123=7"});
        QCOMPARE(db::scalar(m_db, QStringLiteral("select status from pedido where pedido_id='00050'")).toString(), QStringLiteral("A"));
    }

    // Ticks that find nothing to do leave everything alone.
    void idleTicks_data()
    {
        QTest::addColumn<QString>("integrated");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("withFile");
        // Each row leaves one condition unmet: no file, integration switched off with "N", or a
        // layout value of "3".
        QTest::newRow("no file") << "S"
                                 << "0" << false;
        QTest::newRow("not integrated") << "N"
                                        << "0" << true;
        QTest::newRow("unknown layout") << "S"
                                        << "3" << true;
    }
    void idleTicks()
    {
        QFETCH(QString, integrated);
        QFETCH(QString, layout);
        QFETCH(bool, withFile);
        m_settings.integrated = integrated;
        m_settings.layout = layout;
        if (withFile)
            drop(QStringLiteral("a.PED"), {QStringLiteral("3")});
        int imports = 0;
        // Replacing importOrders with a counter shows whether a tick would have gone on to import.
        m_timers->importOrders = [&] { ++imports; };
        m_timers->Timer_IntegraTimer();
        QCOMPARE(imports, 0);
        QVERIFY(m_timers->Timer_Integra.isActive());
        QCOMPARE(m_dialogs->requests.size(), 0);
    }

    // The settings switch the timers; the order-file timer never starts
    // while an import runs (a settings reload during an import's notice).
    void settingsSwitchTheTimers()
    {
        // Applying settings that enable integration starts both timers at 5000 ms.
        m_timers->applySettings(true);
        QVERIFY(m_timers->Timer_Integra.isActive());
        QVERIFY(m_timers->Timer_Ins_Ret_Int_Cli.isActive());
        QCOMPARE(m_timers->Timer_Integra.interval(), 5000);
        QCOMPARE(m_timers->Timer_Ins_Ret_Int_Cli.interval(), 5000);
        m_timers->applySettings(false);
        QVERIFY(!m_timers->Timer_Integra.isActive());
        QVERIFY(!m_timers->Timer_Ins_Ret_Int_Cli.isActive());

        // A file is needed so the tick reaches importOrders.
        drop(QStringLiteral("a.PED"), {QStringLiteral("3")});
        bool startedDuringImport = true;
        // The import hook reapplies the settings mid-run and records whether the order timer came
        // back on.
        m_timers->importOrders = [&] {
            m_timers->applySettings(true);
            startedDuringImport = m_timers->Timer_Integra.isActive();
        };
        m_timers->Timer_IntegraTimer();
        // The order timer stays stopped while the import is still running.
        QVERIFY(!startedDuringImport);
        QVERIFY(m_timers->Timer_Ins_Ret_Int_Cli.isActive());
        // After the run ends, the order timer is running again.
        QVERIFY(m_timers->Timer_Integra.isActive());
    }

    // Folder settings name folders of the installation.
    void settingFolders_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("relative"); // to the program folder; empty: the setting itself
        // An absolute path is kept as it is, and so is an empty setting.
        QTest::newRow("absolute") << "/srv/farma/pedidos" << "";
        // A setting with a leading backslash and backslashes between parts resolves inside the
        // program folder; a case difference resolves to the case found on disk.
        QTest::newRow("installation style") << "\\Integracao\\Envio" << "Integracao/Envio";
        QTest::newRow("other case on disk") << "\\integracao\\ENVIO" << "Integracao/Envio";
        QTest::newRow("plain relative") << "retornos" << "retornos";
        QTest::newRow("empty") << "" << "";
    }
    void settingFolders()
    {
        QFETCH(QString, setting);
        QFETCH(QString, relative);
        // The folder must exist for the case lookup to find Integracao/Envio.
        QDir().mkpath(m_folder->path(QStringLiteral("Integracao/Envio")));
        db::exec(m_db, QStringLiteral("update parametros set dir_pedidos=:d"), {{":d", setting}});
        // An empty relative column means the setting is expected back unchanged.
        const QString expected = relative.isEmpty() ? setting : m_folder->path(relative);
        QCOMPARE(IntegrationSettings::load(m_db).orderFolder, expected);
    }

    void returnActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("returnState");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("action");
        // The enum values are stored as int so they fit a QTest data column.
        const int none = int(ReturnAction::None), order = int(ReturnAction::OrderFile), invoice = int(ReturnAction::InvoiceFile);
        QTest::newRow("sent, not processed") << "D"
                                             << "P"
                                             << "2" << none;
        QTest::newRow("in analysis") << "E"
                                     << "P"
                                     << "2" << none;
        QTest::newRow("processed") << "F"
                                   << "P"
                                   << "2" << order;
        QTest::newRow("processed, empty state") << "F"
                                                << ""
                                                << "2" << order;
        QTest::newRow("invoiced, order file due") << "G"
                                                  << "P"
                                                  << "2" << order;
        QTest::newRow("cancelled") << "I"
                                   << "P"
                                   << "2" << order;
        QTest::newRow("delivered") << "J"
                                   << "P"
                                   << "2" << order;
        QTest::newRow("stock request kept") << "B"
                                            << "P"
                                            << "1" << order;
        QTest::newRow("kept, other type") << "B"
                                          << "P"
                                          << "2" << none;
        QTest::newRow("to send, stock request") << "C"
                                                << "P"
                                                << "1" << none;
        QTest::newRow("processed, invoice due") << "F"
                                                << "N"
                                                << "2" << none;
        QTest::newRow("invoiced, invoice due") << "G"
                                               << "N"
                                               << "2" << invoice;
        QTest::newRow("in transit, invoice due") << "H"
                                                 << "N"
                                                 << "2" << invoice;
        QTest::newRow("cancelled, invoice due") << "I"
                                                << "N"
                                                << "2" << invoice;
        QTest::newRow("done") << "J"
                              << "S"
                              << "2" << none;
    }
    void returnActions()
    {
        QFETCH(QString, status);
        QFETCH(QString, returnState);
        QFETCH(QString, type);
        QFETCH(int, action);
        // Compares as int so a mismatch prints both numbers.
        QCOMPARE(int(returnActionFor(status, returnState, type)), action);
    }

    // The walk over imported orders: each due order gets its file and its
    // alert, the others are left; an order of state "N" gets its invoice
    // file on a later tick once invoiced.
    void returnTickWritesDueFiles()
    {
        // Inserts one integrated-type-2 order with one item of product 0000001 (quantity 4,
        // returned 4 at price 10). The customer order is the last three characters of the id.
        auto addOrder = [this](const QString &id, const QString &status, const QString &state, const QString &integrated) {
            db::exec(m_db,
                     QStringLiteral("insert into pedido (pedido_id, cliente_id, cnpj, "
                                    "pedido_cliente, status, status_retorno, pedido_integrado, "
                                    "tipo_pedido_integracao, nfe) values (:id, '101', "
                                    "'12.345.678/0001-90', :pc, :status, :state, :integrado, "
                                    "'2', '55')"),
                     {{":id", id}, {":pc", id.right(3)}, {":status", status}, {":state", state}, {":integrado", integrated}});
            db::exec(m_db,
                     QStringLiteral("insert into pedido_item (pedido_id, produto_id, "
                                    "quantidade, quantidade_retorno, preco_liquido_retorno) "
                                    "values (:id, '0000001', 4, 4, 10)"),
                     {{":id", id}});
        };
        // Stock row for the returned product.
        db::exec(m_db,
                 QStringLiteral("insert into estoque (produto_id, "
                                "quantidade) values ('0000001', 9)"));
        // 00001 (F, P, integrated) is due. 00002 has status D, 00003 is already S, and 00004 is
        // not integrated, so none of those three is due.
        addOrder(QStringLiteral("00001"), QStringLiteral("F"), QStringLiteral("P"), QStringLiteral("S"));
        addOrder(QStringLiteral("00002"), QStringLiteral("D"), QStringLiteral("P"), QStringLiteral("S"));
        addOrder(QStringLiteral("00003"), QStringLiteral("J"), QStringLiteral("S"), QStringLiteral("S"));
        addOrder(QStringLiteral("00004"), QStringLiteral("F"), QStringLiteral("P"), QStringLiteral("N"));

        m_timers->Timer_Ins_Ret_Int_CliTimer();
        QVERIFY(m_timers->Timer_Ins_Ret_Int_Cli.isActive());
        // The only file is named from the CNPJ without punctuation plus the customer order "001"
        // padded to ten digits: "12345678000190" + "0000000001" + ".RET".
        QCOMPARE(QDir(returnFolder()).entryList(QDir::Files),
                 QStringList{QStringLiteral("12345678000190") + QStringLiteral("0000000001.RET")});
        QCOMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts.first().caption, QStringLiteral("Brenvale"));
        // The alert action is "Dir|", the return folder, a trailing backslash and a closing '|'.
        QCOMPARE(m_alerts.first().action, QStringLiteral("Dir|") + returnFolder() + QStringLiteral("\\|"));
        auto state = [this](const QString &id) {
            return db::scalar(m_db, QStringLiteral("select status_retorno from pedido where pedido_id=:id"), {{":id", id}}).toString();
        };
        // After its order file, 00001 moves from P to N and now waits for its invoice.
        QCOMPARE(state(QStringLiteral("00001")), QStringLiteral("N"));
        QCOMPARE(state(QStringLiteral("00002")), QStringLiteral("P"));
        QCOMPARE(state(QStringLiteral("00004")), QStringLiteral("P"));

        // Not invoiced yet: nothing more.
        m_timers->Timer_Ins_Ret_Int_CliTimer();
        // While 00001 is still F under state N, a tick adds no file and no alert.
        QCOMPARE(m_alerts.size(), 1);
        // Status G makes 00001 due for its invoice file on the next tick.
        db::exec(m_db, QStringLiteral("update pedido set status='G' where pedido_id='00001'"));
        m_timers->Timer_Ins_Ret_Int_CliTimer();
        QCOMPARE(m_alerts.size(), 2);
        QCOMPARE(QDir(invoiceFolder()).entryList(QDir::Files).size(), 1);
        // After the invoice file, state S means no further return action.
        QCOMPARE(state(QStringLiteral("00001")), QStringLiteral("S"));
        QCOMPARE(m_dialogs->requests.size(), 0);
    }

    // A file that cannot be written ends the tick with the error: the
    // order stays due and the timer stays stopped until the settings are
    // applied again.
    void failingReturnWriteStopsTheTimer()
    {
        db::exec(m_db,
                 QStringLiteral("insert into pedido (pedido_id, cliente_id, cnpj, "
                                "pedido_cliente, status, status_retorno, pedido_integrado) "
                                "values ('00001', '101', '1', '1', 'F', 'P', 'S')"));
        // The return folder is replaced by a plain file of the same name, so writing a file into
        // it fails.
        QDir(returnFolder()).removeRecursively();
        QFile blocker(returnFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The timer is started first so the test can see the failure stop it.
        m_timers->Timer_Ins_Ret_Int_Cli.start();
        m_timers->Timer_Ins_Ret_Int_CliTimer();
        QVERIFY(!m_timers->Timer_Ins_Ret_Int_Cli.isActive());
        QCOMPARE(m_dialogs->requests.size(), 1);
        // A single error dialog reports the failed write.
        QCOMPARE(m_dialogs->requests.first().kind, int(mtError));
        QVERIFY(m_alerts.isEmpty());
        // The order's return state stays P, so it is still due for a later tick.
        QCOMPARE(db::scalar(m_db, QStringLiteral("select status_retorno from pedido")).toString(), QStringLiteral("P"));
        // Reapplying the settings restarts the return timer.
        m_timers->applySettings(true);
        QVERIFY(m_timers->Timer_Ins_Ret_Int_Cli.isActive());
    }
};

// The test runs without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestIntegrationTimers)
#include "test_integration_timers.moc"
