/*
 * Parameterised Qt test that checks each way of writing the working order still works while
 * another connection holds product P1, plus a test of the order's read methods. For each Writer
 * row, the test seeds P1 and P2, runs the row's setup and moves the clock forward. A RowHolder
 * thread then updates P1's name in an open transaction. The writer runs on the main connection and
 * must wait on that row. Once the holder commits, P1 must carry the writer's quantity and combo
 * mark, the holder's name and the new change time.
 */
#include "PricingFixture.h"

#include "catalog/CatalogOrder.h"
#include "db/Connection.h"
#include "integration/ItemImport.h"
#include "order/WorkingOrder.h"

#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

// One writer of the working order, as a window, an import or the combo
// rules call it, and what it leaves on product P1.
struct Writer
{
    std::function<void(PricingFixture &)> before; // state set up before the row is held
    // Runs on the fixture's main connection while P1 is held; a db::DbError it throws is caught
    // and reported as the test's failure message.
    std::function<void(const QSqlDatabase &)> write;
    QString quantity; // QUANTIDADE of P1 afterwards, "null" when empty
    QString combo;    // TABELA_PROMOCIONAL_ID of P1 afterwards
};

// Gives P1 as "quantity|combo|name", for example "7||NOVO", or an empty string when P1 is missing;
// a null quantity prints as the word null so it cannot be mistaken for an empty one, while a null
// combo and an empty combo both print as empty.
QString p1State(const QSqlDatabase &db)
{
    QSqlQuery q = db::exec(db, QStringLiteral("select quantidade, tabela_promocional_id, nome_produto from produtos "
                                              "where produto_id='P1'"));
    if (!q.next())
        return QString();
    return QStringList{q.value(0).isNull() ? QStringLiteral("null") : q.value(0).toString(), q.value(1).toString(),
                       q.value(2).toString()}
        .join(QLatin1Char('|'));
}

// Holds P1 in another connection's open transaction, as the table
// synchronisation does, and commits only once the main connection's write
// on PRODUTOS waits for that row (seen in the monitoring tables), or once
// the write has ended without waiting.
class RowHolder
{
public:
    // Only stores the database path; no connection is opened until start.
    explicit RowHolder(const QString &path) : m_path(path) {}

    // False when this engine does not show other connections' statements.
    bool start(const QSqlDatabase &main)
    {
        // The main connection's own attachment id lets the holder thread pick out the main
        // connection's statements in the monitoring tables.
        const QVariant mainId = db::scalar(main, QStringLiteral("select current_connection from rdb$database"));
        // The promise lives on start's stack and is captured by reference; start blocks on its
        // future until run has set it, and run does not touch it afterwards.
        std::promise<bool> ready;
        m_thread = std::thread([this, mainId, &ready] { run(mainId, ready); });
        // Returns only once run has either found the main connection invisible or already updated
        // P1 in its open transaction, so any write that follows meets the held row.
        const bool ok = ready.get_future().get();
        // When the engine hides other attachments, run has already closed its connections; finish
        // just joins the thread, and m_sawWait stays false.
        if (!ok)
            finish();
        return ok;
    }

    // Called once the write has returned; true when it had waited.
    bool finish()
    {
        // Set before the join so the polling loop stops if the write ended without being seen
        // waiting; the holder then commits and the thread can end instead of the join blocking for
        // good.
        m_writeDone = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_sawWait;
    }

private:
    // Runs on its own thread with two private connections: one holds the row and the other watches
    // the main connection, so the watch queries are never blocked by the held transaction.
    void run(const QVariant &mainId, std::promise<bool> &ready)
    {
        const QString holderName = QStringLiteral("holder");
        const QString watchName = QStringLiteral("watch");
        {
            db::openConnection(holderName, m_path);
            db::openConnection(watchName, m_path);
            QSqlDatabase holder = db::connection(holderName);
            QSqlDatabase watch = db::connection(watchName);
            // Counts the main connection's row among the attachments; 0 means this engine does not
            // list other connections, and the test is skipped.
            const bool visible = db::scalar(watch,
                                            QStringLiteral("select count(*) from mon$attachments where mon$attachment_id = :id"),
                                            {{":id", mainId}})
                                     .toInt()
                > 0;
            if (!visible) {
                ready.set_value(false);
            } else {
                db::Transaction transaction(holder);
                // Takes P1's row lock in an uncommitted transaction, changing only the name, which
                // no writer sets, so the final row shows both the holder's 'NOVO' and the writer's
                // values.
                db::exec(holder, QStringLiteral("update produtos set nome_produto='NOVO' where produto_id='P1'"));
                // Signalled only after the row is held, so start cannot return before the lock
                // exists.
                ready.set_value(true);
                while (!m_writeDone) {
                    // Looks for an UPDATE PRODUTOS statement of the main connection in a non-idle
                    // state (mon$state other than 0); upper() makes the match ignore the
                    // statement's letter case.
                    const int waiting =
                        db::scalar(watch,
                                   QStringLiteral("select count(*) from mon$statements where mon$attachment_id = :id "
                                                  "and mon$state <> 0 and upper(mon$sql_text) starting with 'UPDATE PRODUTOS'"),
                                   {{":id", mainId}})
                            .toInt();
                    if (waiting > 0) {
                        // Having seen the wait, the loop stops and commits at once, releasing the
                        // row so the waiting write can go on.
                        m_sawWait = true;
                        break;
                    }
                    // Polls every 5 ms until the write is seen waiting or finish reports it done.
                    QThread::msleep(5);
                }
                // Runs whether or not a wait was seen, so the main connection is never left
                // blocked behind this row.
                transaction.commit();
            }
        }
        // Connections are closed only after the handles from the inner scope are gone.
        db::closeConnection(watchName);
        db::closeConnection(holderName);
    }

    QString m_path;
    std::thread m_thread;
    // Both flags are shared between the test thread and the holder thread, hence atomic.
    std::atomic<bool> m_writeDone{false};
    std::atomic<bool> m_sawWait{false};
};

} // namespace

// Registers Writer so QTest::addColumn<Writer> and QFETCH can carry it through the data table.
Q_DECLARE_METATYPE(Writer)

class TestWorkingOrderWriters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every writer of the working order records the change time and keeps
    // its write when the table synchronisation holds the product row: the
    // write waits, the database then reports an update conflict, and the
    // write is made again.
    void writerSurvivesTheSynchronisation_data()
    {
        QTest::addColumn<Writer>("writer");
        // No setup: typing 7 on an empty P1 must leave quantity 7 and no combo mark.
        QTest::newRow("quantity typed")
            << Writer{{}, [](const QSqlDatabase &db) { WorkingOrder(db).setQuantity(QStringLiteral("P1"), 7); }, "7", ""};
        // Setup gives P1 quantity 3, so clearing it must turn the stored quantity to null rather
        // than 0.
        QTest::newRow("quantity taken out")
            << Writer{[](PricingFixture &f) { f.quantity(QStringLiteral("P1"), 3); },
                      [](const QSqlDatabase &db) { WorkingOrder(db).setQuantity(QStringLiteral("P1"), std::nullopt); },
                      "null",
                      ""};
        // Writes P1 as 2 units of combo CB, so both the quantity and the mark must survive.
        QTest::newRow("combo item") << Writer{{},
                                              [](const QSqlDatabase &db) {
                                                  WorkingOrder(db).setComboQuantity(QStringLiteral("P1"), 2, QStringLiteral("CB"));
                                              },
                                              "2",
                                              "CB"};
        QTest::newRow("order file") << Writer{{},
                                              [](const QSqlDatabase &db) {
                                                  WorkingOrder(db).setQuantities({QStringLiteral("P1")}, 4);
                                              },
                                              "4",
                                              ""};
        // Bar code 7890001 is P1's (set in the test body); the import must report 1 applied row,
        // and a failed QCOMPARE here returns from the lambda and marks the test failed.
        QTest::newRow("item import by bar code")
            << Writer{{},
                      [](const QSqlDatabase &db) {
                          QCOMPARE(integration::applyQuantities(db, {{QStringLiteral("7890001"), QStringLiteral("5")}}), 1);
                      },
                      "5",
                      ""};
        // The kit writes P1 and P2 together under CB; only P1 is held and checked.
        QTest::newRow("kit rebuilt") << Writer{{},
                                               [](const QSqlDatabase &db) {
                                                   WorkingOrder(db).setKit(QStringLiteral("CB"),
                                                                           {{QStringLiteral("P1"), 3}, {QStringLiteral("P2"), 6}});
                                               },
                                               "3",
                                               "CB"};
        // Setup puts P1 in kit CB with 2 units; removing the kit must empty both the quantity and
        // the combo mark.
        QTest::newRow("kit removed")
            << Writer{[](PricingFixture &f) { f.quantity(QStringLiteral("P1"), 2, QStringLiteral("CB")); },
                      [](const QSqlDatabase &db) { WorkingOrder(db).removeKit(QStringLiteral("CB")); },
                      "null",
                      ""};
        QTest::newRow("catalogue window") << Writer{{},
                                                    [](const QSqlDatabase &db) {
                                                        catalog::CatalogSettings settings;
                                                        // A full-box percentage of 100 keeps the add from
                                                        // offering boxes, so 8 units are written as asked.
                                                        settings.percEmbPadrao = Money(100); // no full boxes offered
                                                        const auto out = catalog::CatalogOrder(db, settings)
                                                                             .add(QStringLiteral("P1"), 8);
                                                        QCOMPARE(out.result,
                                                                 catalog::CatalogOrder::AddOutcome::Result::Written);
                                                    },
                                                    "8",
                                                    ""};
        // Setup stores order 00009 with P1 at 6 units; merging it must bring that quantity into
        // the working order.
        QTest::newRow("stored order cloned")
            << Writer{[](PricingFixture &f) {
                          f.exec("insert into pedido (pedido_id, cliente_id, status) values ('00009', '1', 'B')");
                          f.exec("insert into pedido_item (pedido_id, produto_id, quantidade, tabela_promocional_id_combo) "
                                 "values ('00009', 'P1', 6, '')");
                      },
                      [](const QSqlDatabase &db) { WorkingOrder(db).mergeStoredOrder(QStringLiteral("00009")); },
                      "6",
                      ""};
    }
    void writerSurvivesTheSynchronisation()
    {
        QFETCH(Writer, writer);
        PricingFixture f;
        ProductSpec p1;
        p1.id = QStringLiteral("P1");
        p1.name = QStringLiteral("PRODUTO P1");
        // This bar code is what the "item import by bar code" row resolves to P1.
        p1.barcode = QStringLiteral("7890001");
        f.product(p1);
        ProductSpec p2;
        p2.id = QStringLiteral("P2");
        p2.name = QStringLiteral("PRODUTO P2");
        f.product(p2);
        // The setup runs before the holder starts, so its writes are in place before the row is
        // locked.
        if (writer.before)
            writer.before(f);
        // Moves the fixed clock on, so the change time checked at the end can only come from the
        // write made under the lock.
        Clock::advance(90);

        RowHolder holder(f.folder.databasePath());
        if (!holder.start(f.db))
            QSKIP("the engine does not show other connections' statements");
        QString failure;
        // The DbError is caught rather than left to escape, so finish below still joins the holder
        // thread before any check can end the test; a joinable std::thread destroyed during
        // unwinding would terminate the process.
        try {
            writer.write(f.db);
        } catch (const db::DbError &e) {
            failure = e.message();
        }
        const bool waited = holder.finish();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(waited);

        // Expected state is the row's quantity and combo plus the holder's committed 'NOVO'; for
        // the typed row that is "7||NOVO".
        QCOMPARE(p1State(f.db), QStringList({writer.quantity, writer.combo, QStringLiteral("NOVO")}).join(QLatin1Char('|')));
        // The change time must equal the advanced clock, showing the retried write recorded its
        // own time.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select data_hora_alteracao from produtos where produto_id='P1'")).toDateTime(),
                 Clock::now());
    }

    // The store's reads give the block flag as a yes/no and the rows that
    // carry a quantity or a combo mark.
    void readsOfTheWorkingOrder()
    {
        PricingFixture f;
        // P4 gets neither quantity nor combo mark, so it must appear in none of the reads below.
        for (const char *id : {"P1", "P2", "P3", "P4"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            f.product(p);
        }
        f.quantity(QStringLiteral("P1"), 2);
        f.quantity(QStringLiteral("P2"), 3, QStringLiteral("CB"));
        // P3 carries combo CB with no quantity, which separates rows marked by a combo from rows
        // that hold a quantity.
        f.quantity(QStringLiteral("P3"), std::nullopt, QStringLiteral("CB"));
        // P1's 'S' must read as true and P2's null as false.
        f.exec("update produtos set bloqueado='S' where produto_id='P1'");
        f.exec("update produtos set bloqueado=null where produto_id='P2'");

        WorkingOrder w(f.db);
        const QList<WorkingItem> items = w.items();
        // Only two of the four products come back as items, and only P1's block flag is set.
        QCOMPARE(items.size(), 2);
        for (const WorkingItem &it : items)
            QCOMPARE(it.bloqueado, it.produtoId == QLatin1String("P1"));

        QStringList marked;
        for (const WorkingRow &row : w.markedRows())
            marked << row.produtoId + QLatin1Char(':') + (row.quantidade ? QString::number(*row.quantidade) : QStringLiteral("-"))
                    + QLatin1Char(':') + row.tabelaPromocionalId;
        marked.sort();
        QCOMPARE(marked, QStringList({"P1:2:", "P2:3:CB", "P3:-:CB"}));

        QStringList kit;
        // Kit CB lists both of its rows, including P3, which has no quantity.
        for (const WorkingItem &row : w.kitRows(QStringLiteral("CB")))
            kit << row.produtoId;
        kit.sort();
        QCOMPARE(kit, QStringList({"P2", "P3"}));
        // Two rows carry CB, yet it is listed once.
        QCOMPARE(w.comboMarks(), QStringList{"CB"});
    }
};

QTEST_GUILESS_MAIN(TestWorkingOrderWriters)
#include "test_working_order_writers.moc"
