/*
 * Tests the order totals. computeTotals turns item sums and settings into the totals panel;
 * TotalsSettings picks the minimum order; AdditionalDiscountTiers and OrderTotals decide when
 * crossing a discount tier asks for a refresh; and committedAmount adds up what a customer has
 * already committed on a day. The pure computations take hand-built TotalsInput and
 * TotalsSettings. The database-backed checks fill a PricingFixture first, and the last two drive
 * OrderSession and QuantityCommit on a loaded PricingEngine to show the totals fed from real
 * items. Money values are built from doubles through m.
 */
#include "PricingFixture.h"

#include "order/OrderSession.h"
#include "order/OrderTotals.h"
#include "order/QuantityCommit.h"
#include "support/ScriptedDialogPresenter.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

// Lets cases be written as plain decimals and compared with the Money fields the code produces.
Money m(double v)
{
    return Money::fromDouble(v);
}

// One state of the totals panel: the sums over the order's items and the
// settings it is computed from, then what it shows.
struct PanelCase
{
    double totalLiquido = 0;    // sum of TOTAL_LIQUIDO
    double totalLiqEstoque = 0; // sum of TOTAL_LIQ_ESTOQUE
    double totalSt = 0;         // sum of TOTAL_ST
    double descontoFin = 0;     // sum of DESCONTO_FIN
    double calculoPrazo = 0;    // sum of CALCULO_PRAZO
    QString count = QStringLiteral("1"); // the installment-count box
    // Above 11, the financial discount is dropped from the panel, as the check on descFin in
    // panel() shows.
    int pmParcelas = 0;
    // The highest Pm Pedido the panel may show; an empty order is capped by it.
    int prazoMedioMaximo = 60;
    double tableMinimum = 0; // the price table's minimum order
    double committed = 0;    // orders already placed today
    double minInstallment = 0;

    // Expected values: the net total with two decimals and the installment as "R$" text, with dot
    // thousands and a comma for decimals.
    QString totalLiq{};
    QString installment{};
    int pmPedido = 0;
    // These two flags also choose which of the colours the panel is expected to use.
    bool belowMinimum = false;
    bool installmentLow = false;
};

} // namespace

// Registers PanelCase so that it can be a QTest data column.
Q_DECLARE_METATYPE(PanelCase)

class TestOrderTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The panel from the sums: boxes, installment, Pm Pedido, colours.
    void panel_data()
    {
        QTest::addColumn<PanelCase>("c");
        // An empty order shows 0.00 under a table minimum of 100, so it is below the minimum; with
        // a zero total, Pm Pedido is 7.
        QTest::newRow("empty order") << PanelCase{.tableMinimum = 100,
                                                  .totalLiq = "0.00",
                                                  .installment = "R$ 0,00",
                                                  .pmPedido = 7,
                                                  .belowMinimum = true};
        // The same empty order with a cap of 5 shows Pm Pedido 5, and an empty count box still
        // gives R$ 0,00.
        QTest::newRow("empty order, Pm Pedido capped")
            << PanelCase{.count = "", .prazoMedioMaximo = 5, .totalLiq = "0.00", .installment = "R$ 0,00", .pmPedido = 5};
        // Only the in-stock 200.00 counts: 200 + 12.5 ST − 4 financial discount = 208.50, paid in
        // one installment. Pm Pedido is 6000 / 200 = 30, so calculoPrazo is divided by the
        // in-stock total.
        QTest::newRow("300.00 with 100.00 out of stock") << PanelCase{.totalLiquido = 300,
                                                                      .totalLiqEstoque = 200,
                                                                      .totalSt = 12.5,
                                                                      .descontoFin = 4,
                                                                      .calculoPrazo = 6000,
                                                                      .pmParcelas = 11,
                                                                      .tableMinimum = 100,
                                                                      .totalLiq = "208.50",
                                                                      .installment = "R$ 208,50",
                                                                      .pmPedido = 30};
        // The same sums with pmParcelas 12 keep the discount out: 200 + 12.5 = 212.50, split into
        // two installments of 106.25.
        QTest::newRow("Pm Parcelas 12 drops the financial discount") << PanelCase{.totalLiquido = 300,
                                                                                  .totalLiqEstoque = 200,
                                                                                  .totalSt = 12.5,
                                                                                  .descontoFin = 4,
                                                                                  .calculoPrazo = 6000,
                                                                                  .count = "2",
                                                                                  .pmParcelas = 12,
                                                                                  .tableMinimum = 100,
                                                                                  .totalLiq = "212.50",
                                                                                  .installment = "R$ 106,25",
                                                                                  .pmPedido = 30};
        // 150 of this order plus 400 already committed today gives 550, which clears the minimum
        // of 500; the shown total stays 150.00.
        QTest::newRow("400.00 committed today reaches 500.00") << PanelCase{.totalLiquido = 150,
                                                                            .totalLiqEstoque = 150,
                                                                            .calculoPrazo = 4500,
                                                                            .pmParcelas = 30,
                                                                            .tableMinimum = 500,
                                                                            .committed = 400,
                                                                            .totalLiq = "150.00",
                                                                            .installment = "R$ 150,00",
                                                                            .pmPedido = 30};
        // Without the 400 committed, 150 falls under 500, and the panel turns to the below-minimum
        // colour.
        QTest::newRow("without it the panel is dark red") << PanelCase{.totalLiquido = 150,
                                                                       .totalLiqEstoque = 150,
                                                                       .calculoPrazo = 4500,
                                                                       .pmParcelas = 30,
                                                                       .tableMinimum = 500,
                                                                       .totalLiq = "150.00",
                                                                       .installment = "R$ 150,00",
                                                                       .pmPedido = 30,
                                                                       .belowMinimum = true};
        // 90 split into 3 installments gives 30 each, which is under the minimum installment of
        // 50, so the installment is flagged.
        QTest::newRow("three installments of 30.00 under 50.00") << PanelCase{.totalLiquido = 90,
                                                                              .totalLiqEstoque = 90,
                                                                              .calculoPrazo = 2700,
                                                                              .count = "3",
                                                                              .pmParcelas = 30,
                                                                              .minInstallment = 50,
                                                                              .totalLiq = "90.00",
                                                                              .installment = "R$ 30,00",
                                                                              .pmPedido = 30,
                                                                              .installmentLow = true};
        // With one installment, 30 under 50 is still not flagged.
        QTest::newRow("a single installment is never red") << PanelCase{.totalLiquido = 30,
                                                                        .totalLiqEstoque = 30,
                                                                        .calculoPrazo = 900,
                                                                        .pmParcelas = 30,
                                                                        .minInstallment = 50,
                                                                        .totalLiq = "30.00",
                                                                        .installment = "R$ 30,00",
                                                                        .pmPedido = 30};
        // A count of "x" counts as one installment of 90, which is not under 50.
        QTest::newRow("count that is no number counts 1") << PanelCase{.totalLiquido = 90,
                                                                       .totalLiqEstoque = 90,
                                                                       .calculoPrazo = 2700,
                                                                       .count = "x",
                                                                       .pmParcelas = 30,
                                                                       .minInstallment = 50,
                                                                       .totalLiq = "90.00",
                                                                       .installment = "R$ 90,00",
                                                                       .pmPedido = 30};
        // 21000 / 400 = 52.5, which is shown as 52 and stays under the default cap of 60.
        QTest::newRow("Pm Pedido 52") << PanelCase{.totalLiquido = 400,
                                                   .totalLiqEstoque = 400,
                                                   .calculoPrazo = 21000,
                                                   .pmParcelas = 30,
                                                   .totalLiq = "400.00",
                                                   .installment = "R$ 400,00",
                                                   .pmPedido = 52};
        // 100 / 400 = 0.25 is raised to 1.
        QTest::newRow("Pm Pedido below 1 becomes 1") << PanelCase{.totalLiquido = 400,
                                                                  .totalLiqEstoque = 400,
                                                                  .calculoPrazo = 100,
                                                                  .pmParcelas = 30,
                                                                  .totalLiq = "400.00",
                                                                  .installment = "R$ 400,00",
                                                                  .pmPedido = 1};
        // 2469 split in two gives 1234.50, written as R$ 1.234,50; with no terms and a non-zero
        // total, Pm Pedido is 1, unlike the 7 of an empty order.
        QTest::newRow("thousands in the installment") << PanelCase{.totalLiquido = 2469,
                                                                   .totalLiqEstoque = 2469,
                                                                   .count = "2",
                                                                   .totalLiq = "2469.00",
                                                                   .installment = "R$ 1.234,50",
                                                                   .pmPedido = 1};
    }

    void panel()
    {
        QFETCH(PanelCase, c);

        TotalsInput in;
        in.sums.totalLiquido = m(c.totalLiquido);
        in.sums.totalLiqEstoque = m(c.totalLiqEstoque);
        in.sums.totalSt = m(c.totalSt);
        in.sums.descontoFin = m(c.descontoFin);
        in.sums.calculoPrazo = m(c.calculoPrazo);
        in.countText = c.count;
        in.pmParcelas = c.pmParcelas;
        in.prazoMedioMaximo = c.prazoMedioMaximo;
        in.tableMinimum = m(c.tableMinimum);
        in.valorComprometido = m(c.committed);
        TotalsSettings s;
        s.valorMinimoParcelas = m(c.minInstallment);
        // A pure function of the input and the settings, so each row needs no database.
        const TotalsPanel p = computeTotals(in, s);
        QCOMPARE(p.totalPed, m(c.totalLiquido));
        QCOMPARE(p.totalDisp, m(c.totalLiqEstoque));
        QCOMPARE(p.totalSt, m(c.totalSt));
        // descFin is the financial discount negated, and zero once pmParcelas passes 11.
        QCOMPARE(p.descFin, c.pmParcelas > 11 ? Money() : -m(c.descontoFin));
        // No bonus is fed in, so the bonus discount stays zero in every row.
        QCOMPARE(p.descBonus, Money());
        QCOMPARE(p.totalLiq.toString(2), c.totalLiq);
        QCOMPARE(p.installmentText, c.installment);
        QCOMPARE(p.pmPedido, qint64(c.pmPedido));
        QCOMPARE(p.belowMinimum, c.belowMinimum);
        QCOMPARE(p.panelColor, c.belowMinimum ? kTotalsBelowMinimum : kTotalsNormal);
        QCOMPARE(p.installmentBelowMinimum, c.installmentLow);
        QCOMPARE(p.installmentColor, c.installmentLow ? kInstallmentBelowMinimum : kInstallmentNormal);
    }

    void minimumFromTheUserOrTheTable()
    {
        TotalsSettings s;
        s.valorMinimoPedido = Money(500);
        // While valorMinimoPedParam is false, the table's 100 is used; once it is set, the user's
        // 500 replaces it.
        QCOMPARE(s.minimumOrder(Money(100)), Money(100));
        s.valorMinimoPedParam = true;
        QCOMPARE(s.minimumOrder(Money(100)), Money(500));
    }

    // Crossing a tier of the additional-discount rules asks for one refresh;
    // staying in it does not.
    void discountTierAsksForARefresh()
    {
        // Tier minimums are 100 and 500; only the in-stock total is fed in, so tiers follow
        // totalLiqEstoque.
        AdditionalDiscountTiers tiers;
        tiers.setMinimums({Money(100), Money(500)});
        // One OrderTotals is kept across all the runs below, because it remembers the current tier
        // between calls.
        OrderTotals totals;
        auto run = [&](int stockTotal) {
            TotalsInput in;
            in.sums.totalLiqEstoque = Money(stockTotal);
            return totals.AtualizaTotais(in, tiers).refreshNeeded;
        };
        // 50 is below the first tier, and the tier starts empty, so no refresh is asked for.
        QVERIFY(!run(50));
        QVERIFY(run(150));
        QCOMPARE(totals.tier(), Money(100));
        // 150 and then 499 stay in tier 100, so no refresh; 500 enters tier 500.
        QVERIFY(!run(150));
        QVERIFY(!run(499));
        QVERIFY(run(500));
        QCOMPARE(totals.tier(), Money(500));
        // Dropping to 20 leaves every tier, which asks for one refresh and empties the tier;
        // repeating 20 asks for none.
        QVERIFY(run(20));
        QCOMPARE(totals.tier(), Money());
        QVERIFY(!run(20));
        // The last stock total fed in is kept as well.
        QCOMPARE(totals.stockTotal(), Money(20));
    }

    void tiersInForceToday()
    {
        PricingFixture f;
        auto rule = [&](int id, const char *todos, double minimo, QDate from, QDate to) {
            f.exec("insert into desc_adicional (desc_id, todos_requisitos, pedido_minimo, data_inicial, data_final) "
                   "values (:id, :todos, :min, :ini, :fim)",
                   {{":id", id}, {":todos", todos ? QVariant(QString::fromLatin1(todos)) : QVariant()}, {":min", minimo},
                    {":ini", from}, {":fim", to}});
        };
        // A fixed day keeps the rule windows independent of the clock.
        const QDate today(2024, 5, 10);
        // Rule 1, marked S, is kept even without item lines.
        rule(1, "S", 100, today, today);
        rule(2, "N", 200, today.addDays(-1), today.addDays(1)); // no lines: left out
        rule(3, "N", 300, today.addDays(-1), today.addDays(1));
        f.exec("insert into desc_adicional_item (desc_id, codigo_id, tipo) values (3, 'X', 'PRODUTO')");
        // Rule 4 counts as N with no lines, so it is left out like rule 2; that is why 1000 maps
        // to 300 and not 400.
        rule(4, nullptr, 400, today, today.addDays(3));         // empty counts as 'N'
        rule(5, "S", 50, today.addDays(1), today.addDays(9));   // not yet
        AdditionalDiscountTiers tiers;
        // The rules in force are 1 (100) and 3 (300); rule 5 starts the next day.
        tiers.load(f.db, today);
        QVERIFY(tiers.any());
        QCOMPARE(tiers.tierFor(Money(99)), std::nullopt);
        // tierFor gives the largest minimum not above the amount: 99 gets none, 250 gets 100 and
        // 1000 gets 300.
        QCOMPARE(tiers.tierFor(Money(250)), std::optional<Money>(Money(100)));
        QCOMPARE(tiers.tierFor(Money(1000)), std::optional<Money>(Money(300)));
        // Thirty days on, every rule has ended, so no tier is left.
        tiers.load(f.db, today.addDays(30));
        QVERIFY(!tiers.any());
    }

    void committedAmountOfToday()
    {
        PricingFixture f;
        // Pending sales count toward the committed amount: 50 for C1, while C2's 70 is ignored for
        // C1.
        f.exec("insert into vendas_pendentes (cliente_id, valor) values ('C1', 50)");
        f.exec("insert into vendas_pendentes (cliente_id, valor) values ('C2', 70)");
        auto order = [&](const char *id, const char *cliente, const char *status, QDate date, double total) {
            f.exec("insert into pedido (pedido_id, cliente_id, status, data_pedido, total_liquido) "
                   "values (:id, :c, :s, :d, :t)",
                   {{":id", QString::fromLatin1(id)}, {":c", QString::fromLatin1(cliente)},
                    {":s", QString::fromLatin1(status)}, {":d", date}, {":t", total}});
        };
        const QDate today(2024, 5, 10);
        // Only C1's orders of today with status D or C count; B, A and I, yesterday's order and
        // C2's order are left out.
        order("00001", "C1", "D", today, 400);
        order("00002", "C1", "C", today, 25.5);
        order("00003", "C1", "B", today, 1000);
        order("00004", "C1", "A", today, 1000);
        order("00005", "C1", "I", today, 1000);
        order("00006", "C1", "D", today.addDays(-1), 1000);
        order("00007", "C2", "D", today, 1000);
        // 50 pending + 400 + 25.5 = 475.5.
        QCOMPARE(committedAmount(f.db, QStringLiteral("C1"), today), m(475.5));
        // A customer with no rows gets a zero Money.
        QCOMPARE(committedAmount(f.db, QStringLiteral("C9"), today), Money());
    }

    // The session feeds the totals from the engine: items with terms 30
    // (net 100.00) and 60 (net 300.00) give Pm Pedido 52, which goes into
    // the payment panel.
    void sessionTotalsFromTheEngine()
    {
        PricingFixture f;
        f.customer(QStringLiteral("C1"));
        f.priceTable(QStringLiteral("T1"));
        ProductSpec a;
        a.id = QStringLiteral("P1");
        a.name = QStringLiteral("A");
        ProductSpec b = a;
        b.id = QStringLiteral("P2");
        b.name = QStringLiteral("B");
        f.product(a);
        f.product(b);
        ItemSpec ia;
        ia.preco = 10;
        ia.prazo = 30;
        ItemSpec ib;
        ib.preco = 30;
        ib.prazo = 60;
        f.tableItem(QStringLiteral("T1"), a.id, ia);
        f.tableItem(QStringLiteral("T1"), b.id, ib);
        // P1 is 10 units at 10.00 (100.00, term 30) and P2 is 10 units at 30.00 (300.00, term 60).
        // The weighted sum is 100×30 + 300×60 = 21000, and 21000 / 400 = 52.5, shown as 52.
        f.quantity(a.id, 10);
        f.quantity(b.id, 10);
        PricingEngine engine;
        QVERIFY(engine.load(f.db, QStringLiteral("C1"), QStringLiteral("T1"), PricingSettings{}).ok);
        OrderSession session(f.db, engine, OrderRulesSettings{});
        // The installment count is set before the totals run, which read it from the terms.
        session.terms().setCount(QStringLiteral("1"));
        // Returns a reference to the session's own panel, the same one panel() gives later.
        const TotalsPanel &p = session.AtualizaTotais();
        QCOMPARE(p.totalPed, Money(400));
        QCOMPARE(p.pmPedido, qint64(52));
        // The session also writes Pm Pedido as text into the payment terms.
        QCOMPARE(session.terms().pmPedido(), QStringLiteral("52"));
        QCOMPARE(p.minimum, Money(100)); // the fixture's table minimum
    }

    // What follows a quantity commit: in the product list the order refresh
    // and the totals; in the in-order grid only the deferred totals; an
    // index outside the products does nothing.
    void quantityCommitFollowUps()
    {
        PricingFixture f;
        f.customer(QStringLiteral("C1"));
        f.priceTable(QStringLiteral("T1"));
        ProductSpec p;
        p.id = QStringLiteral("P1");
        p.name = QStringLiteral("DIPIRONA");
        f.product(p);
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P1"), ItemSpec{});
        f.exec("update produtos set embalagem_padrao = 0"); // no box questions
        PricingEngine engine;
        QVERIFY(engine.load(f.db, QStringLiteral("C1"), QStringLiteral("T1"), PricingSettings{}).ok);
        OrderSession session(f.db, engine, OrderRulesSettings{});
        const int p1 = engine.indexOf(QStringLiteral("P1"));
        // Reads the stored quantity straight from the table, showing what the commit really wrote.
        const auto stored = [&] {
            return db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt();
        };
        // Must exist before the commits to catch any dialog they raise; the test ends by checking
        // none was asked for.
        ScriptedDialogPresenter dialogs;

        // A product-grid commit writes 3, refreshes the order and runs the totals: three units
        // give 30.00.
        QuantityCommit commit = QuantityCommit::run(session, GridKind::Products, p1, QStringLiteral("3"), false);
        QCOMPARE(commit.outcome.result, QuantityOutcome::Result::Written);
        QVERIFY(commit.refreshed);
        QCOMPARE(session.panel().totalPed, Money(30)); // the totals ran
        QCOMPARE(stored(), 3);

        // An in-order commit writes 5 but only marks the totals as deferred, so the panel still
        // shows 30.00.
        commit = QuantityCommit::run(session, GridKind::InOrder, p1, QStringLiteral("5"), false);
        QCOMPARE(commit.outcome.result, QuantityOutcome::Result::Written);
        QVERIFY(!commit.refreshed);
        QVERIFY(commit.outcome.deferredTotals);
        QCOMPARE(session.panel().totalPed, Money(30)); // left to the caller's timer
        QCOMPARE(stored(), 5);

        // -1 and productCount both lie outside the product indexes; each is abandoned with no
        // refresh and no write, so 5 stays stored.
        for (int outside : {-1, engine.productCount()}) {
            commit = QuantityCommit::run(session, GridKind::Products, outside, QStringLiteral("7"), false);
            QCOMPARE(commit.outcome.result, QuantityOutcome::Result::Abandoned);
            QVERIFY(!commit.refreshed);
        }
        QCOMPARE(stored(), 5);
        QVERIFY(dialogs.requests.isEmpty());
    }
};

// No widgets are used here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestOrderTotals)
#include "test_order_totals.moc"
