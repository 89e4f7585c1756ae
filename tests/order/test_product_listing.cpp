/*
 * Qt Test for ProductListing over a PricingFixture database with three products in table T1, one
 * of them, P2, in promotion PR. It checks that the pricing engine loads only with both a customer
 * and a price table. The listing's base is read once and reused until showPromotion, baseChanged
 * or a new engine forces a fresh read. A promotion set before the first list narrows only that
 * list, and productDataChanged unloads the engine.
 */
#include "PricingFixture.h"

#include "order/ProductListing.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

// Collects the product ids of the model's rows and sorts them, so comparisons do not depend on
// grid order.
QStringList listed(const PricingEngine &engine, const OrderGridModel &model)
{
    QStringList ids;
    for (int e : model.rows())
        ids << engine.product(e).produtoId;
    ids.sort();
    return ids;
}

} // namespace

class TestProductListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The engine follows customer and table; the listing's base is read
    // once until the header or the data change; the banner promotion
    // narrows only the list that comes first.
    void engineBaseAndPromotion()
    {
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        f.priceTable(QStringLiteral("T1"));
        for (const char *id : {"P1", "P2", "P3"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            f.product(p);
            f.tableItem(QStringLiteral("T1"), p.id);
        }
        f.promotion(QStringLiteral("PR"));
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P2"));

        KeptPricingEngine prices;
        ProductListing listing(f.db, prices);
        CustomerEntry customer;
        customer.clienteId = QStringLiteral("1");
        PriceTableEntry table;
        table.tabelaId = QStringLiteral("T1");
        QString error;

        // With no price table ensureEngine fails.
        QVERIFY(!listing.ensureEngine(&customer, nullptr, false, &error));
        QVERIFY(listing.ensureEngine(&customer, &table, false, &error));
        QVERIFY(error.isEmpty());
        QVERIFY(listing.engineReady(&customer, &table));
        const PricingEngine &engine = prices.engine();
        OrderGridModel products(&engine, GridKind::Products);
        OrderGridModel inOrder(&engine, GridKind::InOrder);

        int baseReads = 0;
        // Each list call passes a callback that counts base reads, which is how the test sees
        // whether the base was reused.
        const auto list = [&] {
            return listing.list(products, inOrder, ProductQuery(), customer.clienteId, [&] { ++baseReads; });
        };
        listing.setPromotion(QStringLiteral("PR"));
        // The first list after setPromotion holds only P2, while the second shows all three, so
        // the narrowing is spent after one list.
        QVERIFY(list());
        QCOMPARE(listed(engine, products), QStringList{QStringLiteral("P2")});
        QVERIFY(list());
        QCOMPARE(listed(engine, products), (QStringList{"P1", "P2", "P3"}));
        QCOMPARE(baseReads, 1);

        // The working order is read again at every list.
        f.quantity(QStringLiteral("P3"), 4);
        // The new quantity of P3 shows up without another base read.
        list();
        QCOMPARE(engine.product(engine.indexOf(QStringLiteral("P3"))).quantidade, std::optional<qint64>(4));
        QCOMPARE(baseReads, 1);

        // showPromotion narrows the list again and costs a fresh base read.
        listing.showPromotion(QStringLiteral("PR"));
        list();
        QCOMPARE(listed(engine, products), QStringList{QStringLiteral("P2")});
        QCOMPARE(baseReads, 2);
        listing.baseChanged();
        list();
        QCOMPARE(baseReads, 3);

        // Without a table the engine goes; a synchronisation makes it load again.
        QVERIFY(!listing.ensureEngine(&customer, nullptr, false, &error));
        QVERIFY(!engine.isLoaded());
        QVERIFY(listing.ensureEngine(&customer, &table, false, &error));
        // productDataChanged leaves the engine not ready and unloaded even with customer and table
        // present.
        listing.productDataChanged();
        QVERIFY(!listing.engineReady(&customer, &table));
        QVERIFY(!engine.isLoaded());
    }
};

QTEST_GUILESS_MAIN(TestProductListing)
#include "test_product_listing.moc"
