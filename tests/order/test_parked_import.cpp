#include "PricingFixture.h"

#include "order/ParkedImport.h"
#include "order/WorkingOrder.h"

#include <QtTest>

#include <mutex>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

class TestParkedImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What was there before the run → whether the import ran, whether the
    // order under edit was finished, what the import found in the working
    // order and what the user has afterwards.
    void runs_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("imported");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("importSawOrder");
        QTest::addColumn<int>("after"); // P1's quantity after the run, -1 for none
        QTest::newRow("user's order") << "order" << true << false << false << 4;
        // Not parked: the (here unfinished) order under edit mixes with the import.
        QTest::newRow("order under edit") << "edit" << true << true << true << 9;
        QTest::newRow("killed run") << "killed" << true << false << false << 4;
        QTest::newRow("rows waiting") << "waiting" << false << false << false << -1;
        QTest::newRow("synchronisation") << "lock" << false << false << false << 4;
    }
    void runs()
    {
        QFETCH(QString, before);
        QFETCH(bool, imported);
        QFETCH(bool, finished);
        QFETCH(bool, importSawOrder);
        QFETCH(int, after);

        PricingFixture f;
        f.customer(QStringLiteral("1"));
        ProductSpec p;
        p.id = QStringLiteral("P1");
        p.name = QStringLiteral("ALFA");
        f.product(p);
        f.quantity(QStringLiteral("P1"), 4);
        WorkingOrder working(f.db);
        if (before == QLatin1String("edit"))
            f.exec("insert into pedido (pedido_id, cliente_id, tabela_id, status) values ('00009', '1', 'T1', 'A')");
        if (before == QLatin1String("killed") || before == QLatin1String("waiting"))
            working.park();
        if (before == QLatin1String("waiting"))
            f.exec("delete from produtos_temp_estado"); // parked by the schema upgrade: no run record
        std::unique_lock held(WorkingOrder::parkingLock(), std::defer_lock);
        if (before == QLatin1String("lock"))
            held.lock();

        bool ranImport = false;
        bool ranFinish = false;
        bool sawOrder = false;
        const bool result = runParkedImport(
            f.db, [&] { ranFinish = true; },
            [&] {
                ranImport = true;
                sawOrder = WorkingOrder(f.db).isInUse();
                // An imported order left unfinished does not stay.
                WorkingOrder(f.db).setQuantity(QStringLiteral("P1"), 9);
            });
        if (held.owns_lock())
            held.unlock();

        QCOMPARE(result, imported);
        QCOMPARE(ranImport, imported);
        QCOMPARE(ranFinish, finished);
        QCOMPARE(sawOrder, importSawOrder);
        const QVariant quantity = db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'"));
        QCOMPARE(quantity.isNull() ? -1 : quantity.toInt(), after);
        QCOMPARE(working.hasParkedItems(), before == QLatin1String("waiting"));
    }
};

QTEST_MAIN(TestParkedImport)
#include "test_parked_import.moc"
