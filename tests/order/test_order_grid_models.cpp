/*
 * Tests the order grid models against a pricing engine loaded from a fixture database. Each test
 * builds the same scenario and loads a PricingEngine for customer "1" and table "T1". It then
 * either wraps the engine in an OrderGridModel, as a product grid or an in-order grid, or feeds
 * its promotion ranges to a PromotionRangeModel. The checks cover formatted text, colors, flags,
 * signals and the mapping between rows and engine indexes. A QAbstractItemModelTester runs
 * alongside most models so that every reset or change also checks the item-model contract.
 */
#include "PricingFixture.h"

#include "order/OrderGridModels.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QSignalSpy>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

namespace {

// P1 in order (10 x 2.50, stock 4, ST row), P2 without stock, P3 on
// promotion with two ranges, P4 a combo item.
void scenario(PricingFixture &f)
{
    // The customer and table ids set here must match the ones each test passes to load.
    f.customer(QStringLiteral("1"));
    f.priceTable(QStringLiteral("T1"));
    ProductSpec p1;
    p1.id = QStringLiteral("P1");
    p1.name = QStringLiteral("ALFA");
    // Stock 4 is reported as low stock ("Estoque Baixo") in the product grid, while P3 and P4 with
    // 50 read as in stock.
    p1.stock = 4;
    p1.barcode = QStringLiteral("789");
    // Copies carry over the name, barcode and stock; only the fields reassigned below differ.
    ProductSpec p2 = p1;
    p2.id = QStringLiteral("P2");
    p2.name = QStringLiteral("BETA");
    p2.stock = 0;
    ProductSpec p3 = p1;
    p3.id = QStringLiteral("P3");
    p3.name = QStringLiteral("GAMA");
    p3.stock = 50;
    ProductSpec p4 = p3;
    p4.id = QStringLiteral("P4");
    p4.name = QStringLiteral("DELTA");
    for (const ProductSpec &p : {p1, p2, p3, p4})
        f.product(p);
    // Only P1 gets an explicit price of 2.50; the other table items keep the fixture defaults.
    ItemSpec i;
    i.preco = 2.5;
    f.tableItem(QStringLiteral("T1"), QStringLiteral("P1"), i);
    for (const char *id : {"P2", "P3", "P4"})
        f.tableItem(QStringLiteral("T1"), QString::fromLatin1(id));
    // The ST figures asserted later, 0,14 per unit and 1,40 for ten units, rest on this row for
    // P1.
    f.tax(QStringLiteral("P1"), QStringLiteral("SP"), 30, 18);
    // P3 gets two promotion ranges: PR covers quantities 1 to 9 at 9.9, and PR2 starts at 10 with
    // no upper bound at 9.
    f.promotion(QStringLiteral("PR"));
    PromoItemSpec low;
    low.preco = 9.9;
    low.qmin = 1;
    low.qmax = 9;
    low.progressivo = QStringLiteral("G");
    f.promoItem(QStringLiteral("PR"), QStringLiteral("P3"), low);
    PromoItemSpec high;
    high.preco = 9;
    high.qmin = 10;
    high.progressivo = QStringLiteral("G");
    f.promotion(QStringLiteral("PR2"));
    f.promoItem(QStringLiteral("PR2"), QStringLiteral("P3"), high);
    // P1 enters the order with 10 units, and the in-order grid echoes this timestamp in
    // ColDataHoraAlteracao.
    f.quantity(QStringLiteral("P1"), 10, QString(), QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
    // P4 enters with 2 units and "CB", which the grids show as a combo item: ComboItemRole is set
    // and the quantity is read-only.
    f.quantity(QStringLiteral("P4"), 2, QStringLiteral("CB"), QDateTime(QDate(2024, 5, 10), QTime(9, 30)));
}

} // namespace

// Each slot builds its own fixture and engine, so no state is shared between tests.
class TestOrderGridModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void productGrid()
    {
        PricingFixture f;
        scenario(f);
        PricingEngine e;
        PricingSettings s;
        // This setting is on here and in the stale-row test, and both list all four products,
        // including BETA with zero stock.
        s.estoqueZerado = true;
        QVERIFY(e.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), s).ok);
        OrderGridModel model(&e, GridKind::Products);
        // The tester checks model invariants after every later reset and data change, and fails
        // the test through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.list(ProductQuery());
        // With this data the rows come out ordered by name: ALFA, BETA, DELTA, GAMA.
        QCOMPARE(model.rowCount(), 4);
        auto cell = [&](int row, int column, int role = Qt::DisplayRole) { return model.index(row, column).data(role); };

        QCOMPARE(cell(0, OrderGridModel::ColNomeProduto).toString(), QStringLiteral("ALFA"));
        // Money is formatted with a comma decimal separator and two places.
        QCOMPARE(cell(0, OrderGridModel::ColPreco).toString(), QStringLiteral("2,50"));
        QCOMPARE(cell(0, OrderGridModel::ColQuantidade).toString(), QStringLiteral("10"));
        // 10 units times 2,50 gives 25,00.
        QCOMPARE(cell(0, OrderGridModel::ColTotalLiquido).toString(), QStringLiteral("25,00"));
        QCOMPARE(cell(0, OrderGridModel::ColValorSt).toString(), QStringLiteral("0,14"));
        QCOMPARE(cell(0, OrderGridModel::ColDesconto).toString(), QStringLiteral("0,00%"));
        QCOMPARE(cell(0, OrderGridModel::ColPrazo).toString(), QStringLiteral("30"));
        // A product in the order shows its name in green.
        QCOMPARE(cell(0, OrderGridModel::ColNomeProduto, Qt::ForegroundRole).value<QColor>(), QColor(0, 151, 0));
        QCOMPARE(cell(1, OrderGridModel::ColNomeProduto).toString(), QStringLiteral("BETA"));
        QCOMPARE(cell(1, OrderGridModel::ColNomeProduto, Qt::ForegroundRole).value<QColor>(), QColor(254, 114, 114));
        QCOMPARE(cell(1, OrderGridModel::ColEst, Qt::ToolTipRole).toString(), QStringLiteral("Sem Estoque"));
        QCOMPARE(cell(1, OrderGridModel::ColQuantidade).toString(), QString());
        QCOMPARE(cell(0, OrderGridModel::ColEst, Qt::ToolTipRole).toString(), QStringLiteral("Estoque Baixo"));
        QCOMPARE(cell(2, OrderGridModel::ColNomeProduto).toString(), QStringLiteral("DELTA"));
        // DELTA is in the order with 2 units, yet its color differs from the green of row 0, so
        // the combo color takes precedence.
        QCOMPARE(cell(2, 0, Qt::ForegroundRole).value<QColor>(), QColor(100, 33, 100));
        QCOMPARE(cell(3, OrderGridModel::ColPromocao).toString(), QStringLiteral("S"));
        // GAMA is out of the order and on promotion, so it reads blue.
        QCOMPARE(cell(3, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        QCOMPARE(cell(3, OrderGridModel::ColEst, Qt::ToolTipRole).toString(), QStringLiteral("Com Estoque"));

        // The quantity is editable except for combo items, and a typed value
        // is reported, not written.
        QVERIFY(model.flags(model.index(0, OrderGridModel::ColQuantidade)) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(2, OrderGridModel::ColQuantidade)) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(0, OrderGridModel::ColPreco)) & Qt::ItemIsEditable));
        QSignalSpy edited(&model, &OrderGridModel::quantityEdited);
        // Setting a quantity leaves the model unchanged and emits quantityEdited with the engine
        // index and the raw text; the caller decides what to apply.
        model.setData(model.index(3, OrderGridModel::ColQuantidade), QStringLiteral("12"));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited[0][0].toInt(), e.indexOf(QStringLiteral("P3")));
        QCOMPARE(edited[0][1].toString(), QStringLiteral("12"));
        // Row 2 is the combo item, so its quantity is not editable and no signal is emitted.
        model.setData(model.index(2, OrderGridModel::ColQuantidade), QStringLiteral("5"));
        QCOMPARE(edited.size(), 1);

        // Re-pricing one product repaints only its row.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const int p3 = e.indexOf(QStringLiteral("P3"));
        // The engine is changed first and the model is told afterwards; productChanged emits a
        // single dataChanged for the listed row of that product.
        e.setQuantity(p3, 12, Clock::now());
        model.productChanged(p3);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 3);
        // 12 units fall in PR2's open range from 10, so the net price becomes 9,00.
        QCOMPARE(cell(3, OrderGridModel::ColPrecoLiquido).toString(), QStringLiteral("9,00"));
        QCOMPARE(cell(3, OrderGridModel::ColDesconto).toString(), QStringLiteral("0,00%"));
        // Now in the order, GAMA turns green instead of the blue it had as a promotion.
        QCOMPARE(cell(3, 0, Qt::ForegroundRole).value<QColor>(), QColor(0, 151, 0));

        // Focused row: yellow name cell; a promotion reads in black there.
        e.setQuantity(p3, std::nullopt, Clock::now());
        model.setFocusedRow(3);
        QCOMPARE(cell(3, OrderGridModel::ColNomeProduto, Qt::BackgroundRole).value<QColor>(), QColor(252, 220, 130));
        QCOMPARE(cell(3, OrderGridModel::ColNomeProduto, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        // Only the name cell of the focused row gets a background.
        QVERIFY(!cell(3, OrderGridModel::ColPreco, Qt::BackgroundRole).isValid());
        // FontRole reports the point size set here.
        model.setFontSize(14);
        QCOMPARE(cell(0, 0, Qt::FontRole).value<QFont>().pointSize(), 14);

        ProductQuery q;
        // The lowercase search text still matches GAMA.
        q.value = QStringLiteral("gama");
        model.list(q);
        QCOMPARE(model.rowCount(), 1);
        // engineIndex maps a row to its engine index, and rowOf maps back, giving -1 for a product
        // that is not listed.
        QCOMPARE(model.engineIndex(0), p3);
        QCOMPARE(model.rowOf(e.indexOf(QStringLiteral("P1"))), -1);
        model.clearRows();
        QCOMPARE(model.rowCount(), 0);
    }

    void inOrderGrid()
    {
        PricingFixture f;
        scenario(f);
        PricingEngine e;
        QVERIFY(e.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), PricingSettings()).ok);
        OrderGridModel model(&e, GridKind::InOrder);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Only the two products with a quantity are listed, and DELTA comes before ALFA.
        model.listInOrder();
        QCOMPARE(model.rowCount(), 2);
        auto cell = [&](int row, int column, int role = Qt::DisplayRole) { return model.index(row, column).data(role); };
        QCOMPARE(cell(0, OrderGridModel::ColNomeProduto).toString(), QStringLiteral("DELTA"));
        QVERIFY(cell(0, 0, OrderGridModel::ComboItemRole).toBool());
        QCOMPARE(cell(1, OrderGridModel::ColTotalLiqEstoque).toString(), QStringLiteral("10,00"));
        QCOMPARE(cell(1, OrderGridModel::ColCalculoPrazo).toString(), QStringLiteral("300,00"));
        // 10 units at 0,14 ST each give 1,40.
        QCOMPARE(cell(1, OrderGridModel::ColTotalSt).toString(), QStringLiteral("1,40"));
        QCOMPARE(cell(1, OrderGridModel::ColDataHoraAlteracao).toString(), QStringLiteral("10/05/2024 09:00:00"));
        // SortRole gives the raw number, so sorting does not depend on formatted text.
        QCOMPARE(cell(1, OrderGridModel::ColTotalLiquido, OrderGridModel::SortRole).toDouble(), 25.0);
        QCOMPARE(cell(1, 0, Qt::ForegroundRole).value<QColor>(), QColor(0, 151, 0));

        // A product leaving the order keeps its row until the next listing.
        const int p1 = e.indexOf(QStringLiteral("P1"));
        e.setQuantity(p1, std::nullopt, Clock::now());
        model.productChanged(p1);
        QCOMPARE(model.rowCount(), 2);
        // productChanged repaints the row with a zero total but does not remove it.
        QCOMPARE(cell(1, OrderGridModel::ColTotalLiquido).toString(), QStringLiteral("0,00"));
        model.listInOrder();
        QCOMPARE(model.rowCount(), 1);
    }

    // Rows listed before the engine was cleared or loaded again (a view may
    // still hold their indexes, an open editor commits when the focus
    // moves): nothing is shown, nothing is editable, nothing is reported,
    // until they are listed again.
    void rowsOfAnEngineThatChanged()
    {
        PricingFixture f;
        scenario(f);
        PricingEngine e;
        PricingSettings s;
        s.estoqueZerado = true;
        QVERIFY(e.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), s).ok);
        OrderGridModel model(&e, GridKind::Products);
        model.list(ProductQuery());
        QCOMPARE(model.rowCount(), 4);
        const QModelIndex qty = model.index(0, OrderGridModel::ColQuantidade);
        QVERIFY(model.flags(qty) & Qt::ItemIsEditable);
        QSignalSpy edited(&model, &OrderGridModel::quantityEdited);

        // Checks every access path: flags, data, colors, setData, the signal, and both index
        // mappings.
        const auto stale = [&](const char *why) {
            QVERIFY2(model.flags(qty) == Qt::NoItemFlags, why);
            QVERIFY2(!model.data(qty).isValid(), why);
            QVERIFY2(!model.index(3, OrderGridModel::ColNomeProduto).data(Qt::ForegroundRole).isValid(), why);
            QVERIFY2(!model.setData(qty, QStringLiteral("7")), why);
            QVERIFY2(edited.isEmpty(), why);
            QVERIFY2(model.engineIndex(0) == -1, why);
            QVERIFY2(model.rowOf(e.indexOf(QStringLiteral("P1"))) == -1, why);
        };
        e.clear(); // dropped: no product left
        stale("the engine was dropped");
        // Loaded again with fewer products: old indexes would name others.
        f.exec("delete from tabela_preco_item where produto_id in ('P1', 'P2')");
        QVERIFY(e.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), s).ok);
        stale("the engine was loaded again");
        model.list(ProductQuery());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.engineIndex(0), e.indexOf(QStringLiteral("P4"))); // DELTA, a combo item
        QCOMPARE(model.engineIndex(1), e.indexOf(QStringLiteral("P3")));
        // After relisting, row 1 (GAMA) is editable again.
        QVERIFY(model.flags(model.index(1, OrderGridModel::ColQuantidade)) & Qt::ItemIsEditable);
    }

    // Each row gives the st, verEstoque and font options and the product-grid columns expected to
    // be visible, in column order.
    void columnVisibility_data()
    {
        QTest::addColumn<bool>("st");
        QTest::addColumn<bool>("verEstoque");
        QTest::addColumn<int>("font");
        QTest::addColumn<QList<int>>("shown");
        using M = OrderGridModel;
        QTest::newRow("plain") << false << false << 9
                               << QList<int>{M::ColNomeProduto, M::ColFabricante, M::ColEst, M::ColPrazo, M::ColEmbalagem,
                                             M::ColPreco, M::ColDesconto, M::ColPrecoLiquido, M::ColQuantidade,
                                             M::ColTotalLiquido};
        // Turning all three options on adds tax, barcode and both ST columns, and ColEst gives way
        // to the ColEstoq stock figure.
        QTest::newRow("st, figures, big font")
            << true << true << 10
            << QList<int>{M::ColTributacao, M::ColCodigoBarra, M::ColNomeProduto, M::ColFabricante, M::ColEstoq, M::ColPrazo,
                          M::ColEmbalagem, M::ColPreco, M::ColDesconto, M::ColValorSt, M::ColTotalSt, M::ColPrecoLiquido,
                          M::ColQuantidade, M::ColTotalLiquido};
    }
    void columnVisibility()
    {
        QFETCH(bool, st);
        QFETCH(bool, verEstoque);
        QFETCH(int, font);
        QFETCH(QList<int>, shown);
        QList<int> got;
        // isColumnHidden is static and takes the grid kind, the column and the options in
        // brace-initialized form, so no model is needed.
        for (int c = 0; c < OrderGridModel::ColumnCount; ++c)
            if (!OrderGridModel::isColumnHidden(GridKind::Products, c, {st, verEstoque, font}))
                got << c;
        QCOMPARE(got, shown);
    }

    void rangePanel()
    {
        PricingFixture f;
        scenario(f);
        PricingEngine e;
        QVERIFY(e.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), PricingSettings()).ok);
        // The range model is filled only from the list handed to setRanges and does not hold the
        // engine.
        PromotionRangeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRanges(e.ranges(e.indexOf(QStringLiteral("P3")), GridKind::Products));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("%Desc"));
        QCOMPARE(model.index(1, PromotionRangeModel::ColMin).data().toString(), QStringLiteral("10"));
        // PR2 has no upper bound, which shows as "0".
        QCOMPARE(model.index(1, PromotionRangeModel::ColMax).data().toString(), QStringLiteral("0"));
        QCOMPARE(model.index(1, PromotionRangeModel::ColPreco).data().toString(), QStringLiteral("9,00"));
        QCOMPARE(model.index(1, PromotionRangeModel::ColDesconto).data().toString(), QStringLiteral("0,00%"));
        // setQuantity positions on the range containing the quantity: 12 is at least 10, so row 1
        // is chosen; 5 lies within 1 to 9, so row 0 is chosen.
        model.setQuantity(12);
        QCOMPARE(model.positionedRow(), 1);
        // Only the positioned row gets a background.
        QVERIFY(model.index(1, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
        model.setQuantity(5);
        QCOMPARE(model.positionedRow(), 0);
        QVERIFY(model.index(0, 0).data(Qt::BackgroundRole).isValid());
        // An empty list empties the model.
        model.setRanges({});
        QCOMPARE(model.rowCount(), 0);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this source file.
QTEST_MAIN(TestOrderGridModels)
#include "test_order_grid_models.moc"
