#include "PricingFixture.h"

#include "order/OrderSession.h"
#include "order/OrderTotals.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

Money m(double v)
{
    return Money::fromDouble(v);
}

} // namespace

class TestOrderTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The panel from the sums: boxes, installment, Pm Pedido, colours.
    void panel_data()
    {
        QTest::addColumn<double>("tl");    // sum of TOTAL_LIQUIDO
        QTest::addColumn<double>("tle");   // sum of TOTAL_LIQ_ESTOQUE
        QTest::addColumn<double>("tst");   // sum of TOTAL_ST
        QTest::addColumn<double>("tfin");  // sum of DESCONTO_FIN
        QTest::addColumn<double>("tcp");   // sum of CALCULO_PRAZO
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("pmParcelas");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("minimum");      // the price table's
        QTest::addColumn<double>("committed");
        QTest::addColumn<double>("minInstallment");
        QTest::addColumn<QString>("totalLiq");
        QTest::addColumn<QString>("installment");
        QTest::addColumn<int>("pmPedido");
        QTest::addColumn<bool>("belowMinimum");
        QTest::addColumn<bool>("installmentLow");

        QTest::newRow("empty order") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << "1" << 0 << 60 << 100.0 << 0.0 << 0.0
                                     << "0.00" << "R$ 0,00" << 7 << true << false;
        QTest::newRow("empty order, Pm Pedido capped") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << "" << 0 << 5 << 0.0 << 0.0
                                                       << 0.0 << "0.00" << "R$ 0,00" << 5 << false << false;
        QTest::newRow("300.00 with 100.00 out of stock") << 300.0 << 200.0 << 12.5 << 4.0 << 6000.0 << "1" << 11
                                                         << 60 << 100.0 << 0.0 << 0.0 << "208.50" << "R$ 208,50" << 30
                                                         << false << false;
        QTest::newRow("Pm Parcelas 12 drops the financial discount") << 300.0 << 200.0 << 12.5 << 4.0 << 6000.0 << "2"
                                                                     << 12 << 60 << 100.0 << 0.0 << 0.0 << "212.50"
                                                                     << "R$ 106,25" << 30 << false << false;
        QTest::newRow("400.00 committed today reaches 500.00") << 150.0 << 150.0 << 0.0 << 0.0 << 4500.0 << "1" << 30
                                                               << 60 << 500.0 << 400.0 << 0.0 << "150.00" << "R$ 150,00"
                                                               << 30 << false << false;
        QTest::newRow("without it the panel is dark red") << 150.0 << 150.0 << 0.0 << 0.0 << 4500.0 << "1" << 30 << 60
                                                          << 500.0 << 0.0 << 0.0 << "150.00" << "R$ 150,00" << 30 << true
                                                          << false;
        QTest::newRow("three installments of 30.00 under 50.00") << 90.0 << 90.0 << 0.0 << 0.0 << 2700.0 << "3" << 30
                                                                 << 60 << 0.0 << 0.0 << 50.0 << "90.00" << "R$ 30,00"
                                                                 << 30 << false << true;
        QTest::newRow("a single installment is never red") << 30.0 << 30.0 << 0.0 << 0.0 << 900.0 << "1" << 30 << 60
                                                           << 0.0 << 0.0 << 50.0 << "30.00" << "R$ 30,00" << 30 << false
                                                           << false;
        QTest::newRow("count that is no number counts 1") << 90.0 << 90.0 << 0.0 << 0.0 << 2700.0 << "x" << 30 << 60
                                                          << 0.0 << 0.0 << 50.0 << "90.00" << "R$ 90,00" << 30 << false
                                                          << false;
        QTest::newRow("Pm Pedido 52") << 400.0 << 400.0 << 0.0 << 0.0 << 21000.0 << "1" << 30 << 60 << 0.0 << 0.0
                                      << 0.0 << "400.00" << "R$ 400,00" << 52 << false << false;
        QTest::newRow("Pm Pedido below 1 becomes 1") << 400.0 << 400.0 << 0.0 << 0.0 << 100.0 << "1" << 30 << 60 << 0.0
                                                     << 0.0 << 0.0 << "400.00" << "R$ 400,00" << 1 << false << false;
        QTest::newRow("thousands in the installment") << 2469.0 << 2469.0 << 0.0 << 0.0 << 0.0 << "2" << 0 << 60 << 0.0
                                                      << 0.0 << 0.0 << "2469.00" << "R$ 1.234,50" << 1 << false << false;
    }

    void panel()
    {
        QFETCH(double, tl);
        QFETCH(double, tle);
        QFETCH(double, tst);
        QFETCH(double, tfin);
        QFETCH(double, tcp);
        QFETCH(QString, count);
        QFETCH(int, pmParcelas);
        QFETCH(int, maximum);
        QFETCH(double, minimum);
        QFETCH(double, committed);
        QFETCH(double, minInstallment);
        QFETCH(QString, totalLiq);
        QFETCH(QString, installment);
        QFETCH(int, pmPedido);
        QFETCH(bool, belowMinimum);
        QFETCH(bool, installmentLow);

        TotalsInput in;
        in.sums.totalLiquido = m(tl);
        in.sums.totalLiqEstoque = m(tle);
        in.sums.totalSt = m(tst);
        in.sums.descontoFin = m(tfin);
        in.sums.calculoPrazo = m(tcp);
        in.countText = count;
        in.pmParcelas = pmParcelas;
        in.prazoMedioMaximo = maximum;
        in.tableMinimum = m(minimum);
        in.valorComprometido = m(committed);
        TotalsSettings s;
        s.valorMinimoParcelas = m(minInstallment);
        const TotalsPanel p = computeTotals(in, s);
        QCOMPARE(p.totalPed, m(tl));
        QCOMPARE(p.totalDisp, m(tle));
        QCOMPARE(p.totalSt, m(tst));
        QCOMPARE(p.descFin, pmParcelas > 11 ? Money() : -m(tfin));
        QCOMPARE(p.descBonus, Money());
        QCOMPARE(p.totalLiq.toString(2), totalLiq);
        QCOMPARE(p.installmentText, installment);
        QCOMPARE(p.pmPedido, qint64(pmPedido));
        QCOMPARE(p.belowMinimum, belowMinimum);
        QCOMPARE(p.panelColor, belowMinimum ? kTotalsBelowMinimum : kTotalsNormal);
        QCOMPARE(p.installmentBelowMinimum, installmentLow);
        QCOMPARE(p.installmentColor, installmentLow ? kInstallmentBelowMinimum : kInstallmentNormal);
    }

    void minimumFromTheUserOrTheTable()
    {
        TotalsSettings s;
        s.valorMinimoPedido = Money(500);
        QCOMPARE(s.minimumOrder(Money(100)), Money(100));
        s.valorMinimoPedParam = true;
        QCOMPARE(s.minimumOrder(Money(100)), Money(500));
    }

    // Crossing a tier of the additional-discount rules asks for one refresh;
    // staying in it does not.
    void discountTierAsksForARefresh()
    {
        AdditionalDiscountTiers tiers;
        tiers.setMinimums({Money(100), Money(500)});
        OrderTotals totals;
        auto run = [&](int stockTotal) {
            TotalsInput in;
            in.sums.totalLiqEstoque = Money(stockTotal);
            return totals.AtualizaTotais(in, tiers).refreshNeeded;
        };
        QVERIFY(!run(50));
        QVERIFY(run(150));
        QCOMPARE(totals.tier(), Money(100));
        QVERIFY(!run(150));
        QVERIFY(!run(499));
        QVERIFY(run(500));
        QCOMPARE(totals.tier(), Money(500));
        QVERIFY(run(20));
        QCOMPARE(totals.tier(), Money());
        QVERIFY(!run(20));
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
        const QDate today(2024, 5, 10);
        rule(1, "S", 100, today, today);
        rule(2, "N", 200, today.addDays(-1), today.addDays(1)); // no lines: left out
        rule(3, "N", 300, today.addDays(-1), today.addDays(1));
        f.exec("insert into desc_adicional_item (desc_id, codigo_id, tipo) values (3, 'X', 'PRODUTO')");
        rule(4, nullptr, 400, today, today.addDays(3));         // empty counts as 'N'
        rule(5, "S", 50, today.addDays(1), today.addDays(9));   // not yet
        AdditionalDiscountTiers tiers;
        tiers.load(f.db, today);
        QVERIFY(tiers.any());
        QCOMPARE(tiers.tierFor(Money(99)), std::nullopt);
        QCOMPARE(tiers.tierFor(Money(250)), std::optional<Money>(Money(100)));
        QCOMPARE(tiers.tierFor(Money(1000)), std::optional<Money>(Money(300)));
        tiers.load(f.db, today.addDays(30));
        QVERIFY(!tiers.any());
    }

    void committedAmountOfToday()
    {
        PricingFixture f;
        f.exec("insert into vendas_pendentes (cliente_id, valor) values ('C1', 50)");
        f.exec("insert into vendas_pendentes (cliente_id, valor) values ('C2', 70)");
        auto order = [&](const char *id, const char *cliente, const char *status, QDate date, double total) {
            f.exec("insert into pedido (pedido_id, cliente_id, status, data_pedido, total_liquido) "
                   "values (:id, :c, :s, :d, :t)",
                   {{":id", QString::fromLatin1(id)}, {":c", QString::fromLatin1(cliente)},
                    {":s", QString::fromLatin1(status)}, {":d", date}, {":t", total}});
        };
        const QDate today(2024, 5, 10);
        order("00001", "C1", "D", today, 400);
        order("00002", "C1", "C", today, 25.5);
        order("00003", "C1", "B", today, 1000);
        order("00004", "C1", "A", today, 1000);
        order("00005", "C1", "I", today, 1000);
        order("00006", "C1", "D", today.addDays(-1), 1000);
        order("00007", "C2", "D", today, 1000);
        QCOMPARE(committedAmount(f.db, QStringLiteral("C1"), today), m(475.5));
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
        f.quantity(a.id, 10);
        f.quantity(b.id, 10);
        PricingEngine engine;
        QVERIFY(engine.load(f.db, QStringLiteral("C1"), QStringLiteral("T1"), PricingSettings{}).ok);
        OrderSession session(f.db, engine, OrderRulesSettings{});
        session.terms().setCount(QStringLiteral("1"));
        const TotalsPanel &p = session.AtualizaTotais();
        QCOMPARE(p.totalPed, Money(400));
        QCOMPARE(p.pmPedido, qint64(52));
        QCOMPARE(session.terms().pmPedido(), QStringLiteral("52"));
        QCOMPARE(p.minimum, Money(100)); // the fixture's table minimum
    }
};

QTEST_GUILESS_MAIN(TestOrderTotals)
#include "test_order_totals.moc"
