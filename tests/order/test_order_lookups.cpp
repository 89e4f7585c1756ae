/*
 * Tests the read-only order lookups against a PricingFixture database: the combos a customer
 * cannot take, and their quoting into a single-quoted, comma-joined list with inner quotes
 * doubled; the preselection of a price table among a customer's tables; and the customer,
 * price-table, manufacturer and category lists. Each case fills a fresh fixture with only the rows
 * it needs, then compares the lookup's result with an expected list or index.
 */
#include "PricingFixture.h"

#include "order/CombosDesc.h"
#include "order/OrderHeader.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

class TestOrderLookups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case is one combo with one item; the case says whether the
    // customer may take it.
    void combosDesc_data()
    {
        QTest::addColumn<int>("stock"); // -1: no stock row
        QTest::addColumn<int>("kitQuantity");
        QTest::addColumn<int>("maximum");
        // With productExists false, P1 is left out of the products table while the combo still
        // names it.
        QTest::addColumn<bool>("productExists");
        QTest::addColumn<QString>("block"); // "kind|id|scope|value|authorised" or empty
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("available") << 10 << 2 << 0 << true << "" << false;
        QTest::newRow("no stock row") << -1 << 2 << 0 << true << "" << true;
        QTest::newRow("stock 0") << 0 << 2 << 0 << true << "" << true;
        // A stock of 1 under a kit quantity of 2 makes the combo unavailable.
        QTest::newRow("stock below kit") << 1 << 2 << 0 << true << "" << true;
        // A kit of 5 above a maximum of 4 is unavailable, but a kit of 4 at that maximum is not;
        // the rows with maximum 0 stay available, so 0 sets no limit.
        QTest::newRow("kit above maximum") << 10 << 5 << 4 << true << "" << true;
        QTest::newRow("kit at maximum") << 10 << 4 << 4 << true << "" << false;
        QTest::newRow("product missing") << 10 << 2 << 0 << false << "" << true;
        // The same manufacturer block on F1 with scope UF blocks with value SP but not with MG.
        QTest::newRow("blocked") << 10 << 2 << 0 << true << "FABRICANTE|F1|UF|SP|N" << true;
        QTest::newRow("blocked elsewhere") << 10 << 2 << 0 << true << "FABRICANTE|F1|UF|MG|N" << false;
        // An authorised (S) product block for customer 1 leaves the combo available.
        QTest::newRow("authorised") << 10 << 2 << 0 << true << "PRODUTO|P1|CLIENTE|1|S" << false;
    }
    void combosDesc()
    {
        QFETCH(int, stock);
        QFETCH(int, kitQuantity);
        QFETCH(int, maximum);
        QFETCH(bool, productExists);
        QFETCH(QString, block);
        QFETCH(bool, unavailable);
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        ProductSpec p;
        p.id = QStringLiteral("P1");
        p.name = QStringLiteral("KIT ITEM");
        // Clears the spec's own stock, so the only stock row P1 gets is the one this case inserts
        // below.
        p.stock.reset();
        if (productExists)
            f.product(p);
        // A stock of -1 means no stock row at all, which is tested apart from a row holding 0.
        if (stock >= 0)
            f.exec("insert into estoque (produto_id, quantidade) values ('P1', :q)", {{":q", stock}});
        if (!block.isEmpty()) {
            const QStringList v = block.split(QLatin1Char('|'));
            // The five parts are kind, id, scope, value and authorised, in that order.
            f.block(v[0], v[1], v[2], v[3], v[4]);
        }
        // A second, always available combo, and an open promotion that is
        // never listed.
        ProductSpec other;
        other.id = QStringLiteral("P2");
        other.name = QStringLiteral("OUTRO");
        // P2 is under manufacturer F2, so a block on F1 never reaches the second combo.
        other.fabricanteId = QStringLiteral("F2");
        f.product(other);
        // The quote in CB'1 lets the last check see quotedComboList double it.
        f.promotion(QStringLiteral("CB'1"), QStringLiteral("F"));
        f.promotion(QStringLiteral("CB2"), QStringLiteral("F"));
        // PA has kind A rather than F and a minimum of 500, yet it is never in the expected lists.
        f.promotion(QStringLiteral("PA"), QStringLiteral("A"));
        PromoItemSpec item;
        item.qmin = kitQuantity;
        item.qmax = maximum;
        f.promoItem(QStringLiteral("CB'1"), QStringLiteral("P1"), item);
        f.promoItem(QStringLiteral("CB2"), QStringLiteral("P2"));
        PromoItemSpec open;
        open.qmin = 500;
        f.promoItem(QStringLiteral("PA"), QStringLiteral("P2"), open);

        // Gets only the unavailable combos, so CB'1 appears alone or the list is empty.
        const QStringList list = CombosDesc(f.db, QStringLiteral("1"));
        QCOMPARE(list, unavailable ? QStringList{QStringLiteral("CB'1")} : QStringList());
        // The name CB'1 is quoted as 'CB''1'; an empty list gives an empty string.
        QCOMPARE(quotedComboList(list), unavailable ? QStringLiteral("'CB''1'") : QString());
    }

    void quotedList()
    {
        QCOMPARE(quotedComboList({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("'a','b'"));
        QCOMPARE(quotedComboList({}), QString());
    }

    void priceTablePreselection_data()
    {
        QTest::addColumn<QList<int>>("priorities"); // of tables TA, TB, TC; -1 for null
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("selected");
        // With priorities 20, 5 and 0, TB's 5 is picked over the wanted TC; in the other rows, 20
        // and 30 never override the wanted table.
        QTest::newRow("priority 5 wins over defaults") << QList<int>{20, 5, 0} << "TC" << "TB";
        QTest::newRow("priority 0 lets defaults win") << QList<int>{0, 0, 0} << "TC" << "TC";
        QTest::newRow("null lets defaults win") << QList<int>{-1, -1, 30} << "TA" << "TA";
        QTest::newRow("nothing wanted") << QList<int>{20, 30, 0} << "" << "";
        // A wanted table that the customer is not offered selects nothing, the same as an empty
        // wish.
        QTest::newRow("wanted not offered") << QList<int>{20, 30, 0} << "TX" << "";
    }
    void priceTablePreselection()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(QString, wanted);
        QFETCH(QString, selected);
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        const QStringList names{QStringLiteral("TA"), QStringLiteral("TB"), QStringLiteral("TC")};
        for (int i = 0; i < 3; ++i) {
            // A negative entry becomes nullopt, which stores a null priority.
            f.priceTable(names[i], QStringLiteral("A"), priorities[i] < 0 ? std::nullopt : std::optional<int>(priorities[i]));
            f.exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('1', :t)", {{":t", names[i]}});
        }
        const QList<PriceTableEntry> tables = priceTablesFor(f.db, QStringLiteral("1"));
        QCOMPARE(tables.size(), 3);
        // Returns an index into tables, or a negative value when no table is selected.
        const int i = preselectTable(tables, wanted);
        QCOMPARE(i < 0 ? QString() : tables[i].tabelaId, selected);
    }

    void lists()
    {
        PricingFixture f;
        f.customer(QStringLiteral("2"), QStringLiteral("MG"));
        f.customer(QStringLiteral("1"), QStringLiteral("SP"));
        f.customer(QStringLiteral("3"), QStringLiteral("XX")); // state not known
        // Customer 3, with the unknown state XX, is dropped, and customer 1 comes first although
        // it was inserted after customer 2.
        const QList<CustomerEntry> customers = customerList(f.db);
        QCOMPARE(customers.size(), 2);
        QCOMPARE(customers[0].clienteId, QStringLiteral("1"));
        // The display text joins the customer's CNPJ and name with " - ".
        QCOMPARE(customers[0].displayText(), QStringLiteral("00.000.000/0001-1 - FARMACIA 1"));
        QCOMPARE(customers[0].prazoMedioMaximo, qint64(60));

        f.priceTable(QStringLiteral("TA"), QStringLiteral("A"));
        f.priceTable(QStringLiteral("TB"), QStringLiteral("B"));
        f.exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('1', 'TA')");
        f.exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('1', 'TB')");
        // The third argument filters by payment kind: kind A lists both tables, while kind B keeps
        // only TB.
        QCOMPARE(priceTablesFor(f.db, QStringLiteral("1"), QStringLiteral("A")).size(), 2);
        const QList<PriceTableEntry> closed = priceTablesFor(f.db, QStringLiteral("1"), QStringLiteral("B"));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed[0].tabelaId, QStringLiteral("TB"));

        f.exec("insert into fabricante (fabricante_id, nome_fabricante) values ('F1', 'ACME')");
        f.exec("insert into fabricante (fabricante_id, nome_fabricante) values ('F2', 'SEM PRODUTOS')");
        ProductSpec p;
        p.id = QStringLiteral("P1");
        p.name = QStringLiteral("X");
        f.product(p);
        // Only the manufacturer that has a product is listed; F2, which has none, is left out.
        QCOMPARE(manufacturerNames(f.db), QStringList{QStringLiteral("ACME")});
        QCOMPARE(categoryNames(f.db), (QStringList{QStringLiteral("MEDICAMENTOS"), QStringLiteral("PERFUMARIA")}));
    }
};

// No widgets are used here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestOrderLookups)
#include "test_order_lookups.moc"
