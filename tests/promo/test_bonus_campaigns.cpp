/*
 * Checks BonusCampaigns and bonusDescription against campaigns stored in the desc_adicional tables
 * of a PricingFixture database, with today fixed at 10 May 2024. initTestCase fills products,
 * manufacturers, campaigns, their items and blocked items once. campaigns then checks which
 * campaigns load, in what order, and how their items and exclusions read. The last test deletes
 * rows from this shared fixture, so it relies on QtTest running slots in declaration order, after
 * campaigns.
 */
#include "order/PricingFixture.h"

#include "order/OrderTotals.h"
#include "promo/BonusCampaigns.h"

#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::promo;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

// Campaign 4 ends the day before this date and campaign 6 starts and ends on it, so only 6 is
// current among those two.
const QDate kToday(2024, 5, 10);

// Each item becomes type text, code, name and discount with two decimals, for example "Produto P1
// DIPIRONA 4.00".
QStringList describe(const QVector<BonusItem> &items)
{
    QStringList out;
    for (const BonusItem &i : items)
        out << QStringLiteral("%1 %2 %3 %4").arg(i.tipoTexto(), i.codigo, i.descricao, i.desconto.toString(2));
    return out;
}

} // namespace

class TestBonusCampaigns : public QObject
{
    Q_OBJECT

    std::unique_ptr<PricingFixture> m_f;

    void campaign(int id, const char *todos, double desconto, QDate inicio, QDate fim, double minimo = 1500)
    {
        m_f->exec("insert into desc_adicional (desc_id, data_inicial, data_final, todos_requisitos, desconto, "
                  "pedido_minimo, novo) values (:id, :ini, :fim, :todos, :desc, :min, null)",
                  {{":id", id},
                   {":ini", inicio},
                   {":fim", fim},
                   {":todos", QString::fromLatin1(todos)},
                   {":desc", desconto},
                   {":min", minimo}});
    }

    // tipo is "FAB" for a manufacturer code or "PRO" for a product code.
    void item(int id, const char *tipo, const char *codigo, double desconto)
    {
        m_f->exec("insert into desc_adicional_item (desc_id, codigo_id, tipo, desconto) values (:id, :c, :t, :d)",
                  {{":id", id}, {":c", QString::fromLatin1(codigo)}, {":t", QString::fromLatin1(tipo)}, {":d", desconto}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_f = std::make_unique<PricingFixture>();
        PricingFixture &f = *m_f;
        ProductSpec p;
        p.id = QStringLiteral("P1");
        p.name = QStringLiteral("DIPIRONA");
        f.product(p);
        p.id = QStringLiteral("P2");
        p.name = QStringLiteral("AMOXICILINA");
        f.product(p);
        f.exec("insert into fabricante (fabricante_id, nome_fabricante) values ('F1', 'ACME')");
        f.exec("insert into fabricante (fabricante_id, nome_fabricante) values ('F5', 'SEM PRODUTOS')");

        const QDate start(2024, 5, 1), end(2024, 5, 31);
        campaign(1, "S", 2.5, start, end);
        // Campaign 2 is limited to its items and has an 800 minimum, which reads R$ 800,00.
        campaign(2, "N", 3, start, end, 800);
        item(2, "FAB", "F1", 0);     // shows the campaign's 3,00
        item(2, "FAB", "F5", 5);     // manufacturer without products: left out
        item(2, "PRO", "P1", 4);
        item(2, "PRO", "P404", 4);   // unknown product: left out
        campaign(3, "N", 2, start, end); // limited to items but lists none
        // Campaign 4 ended yesterday and is absent from the loaded rows.
        campaign(4, "S", 1, start, kToday.addDays(-1));
        campaign(6, "S", 1.25, kToday, kToday, 123456.78);
        // Blocked codes are loaded as exclusions with a 0.00 discount. F5 appears there even
        // though it is left out of campaign 2's items.
        f.exec("insert into desc_adicional_item_bloqueio (codigo_id, tipo) values ('P2', 'PRO')");
        f.exec("insert into desc_adicional_item_bloqueio (codigo_id, tipo) values ('F5', 'FAB')");
        f.exec("insert into desc_adicional_item_bloqueio (codigo_id, tipo) values ('F1', 'FAB')");
    }

    void cleanupTestCase() { m_f.reset(); }

    void campaigns()
    {
        BonusCampaigns b;
        b.load(m_f->db, kToday);
        QStringList rows;
        for (const BonusCampaign &c : b.campaigns())
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(c.descId)
                        .arg(c.descricao(), c.desconto().toString(2), c.todosProdutos(), c.pedidoMinimoTexto(), c.novo);
        // Loaded campaigns come in the order 6, 2, 1, and campaigns 3 and 4 are absent. Campaign 2
        // reads 0.00 and "Não" because its discounts live in its items.
        QCOMPARE(rows, (QStringList{"6|Desconto de até 1,25%|1.25|Sim|R$ 123.456,78|S",
                                    "2|Desconto nos detalhes (+)|0.00|Não|R$ 800,00|S",
                                    "1|Desconto de até 2,50%|2.50|Sim|R$ 1.500,00|S"}));
        QCOMPARE(b.focusedCampaign(), 1);
        QVERIFY(b.campaigns()[0].items.isEmpty()); // "<Todos>"
        // F1 was stored with 0 and reads 3.00, the campaign's own discount. P1 keeps its stored 4.
        QCOMPARE(describe(b.campaigns()[1].items),
                 (QStringList{"Fabricante F1 ACME 3.00", "Produto P1 DIPIRONA 4.00"}));
        QCOMPARE(describe(b.exclusions()), (QStringList{"Fabricante F1 ACME 0.00", "Fabricante F5 SEM PRODUTOS 0.00",
                                                        "Produto P2 AMOXICILINA 0.00"}));
    }

    void descriptions_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals with a comma") << true << 2.5 << "Desconto de até 2,50%";
        QTest::newRow("whole") << true << 10.0 << "Desconto de até 10,00%";
        QTest::newRow("listed items") << false << 2.5 << "Desconto nos detalhes (+)";
    }

    void descriptions()
    {
        QFETCH(bool, all);
        QFETCH(double, desconto);
        QFETCH(QString, text);
        // Values are written with two decimals and a decimal comma, so 10.0 gives "10,00%".
        // all=false ignores the value.
        QCOMPARE(bonusDescription(all, Money::fromDouble(desconto)), text);
    }

    // A campaign limited to items that lists none neither shows in the
    // window nor makes the order window's bonus button appear.
    void campaignWithoutItemsShowsNoButton()
    {
        // Only campaign 3 is left: it is limited to items but lists none.
        m_f->exec("delete from desc_adicional where desc_id <> 3");
        BonusCampaigns b;
        b.load(m_f->db, kToday);
        QVERIFY(b.campaigns().isEmpty());
        QCOMPARE(b.focusedCampaign(), -1);
        order::AdditionalDiscountTiers tiers;
        tiers.load(m_f->db, kToday);
        // The order side's discount tiers agree and find nothing for campaign 3.
        QVERIFY(!tiers.any());
        // With the blocked rows removed, a reload must empty the exclusions left from the previous
        // load.
        m_f->exec("delete from desc_adicional_item_bloqueio");
        b.load(m_f->db, kToday);
        QVERIFY(b.exclusions().isEmpty()); // "<Nenhum>"
    }
};

QTEST_GUILESS_MAIN(TestBonusCampaigns)
#include "test_bonus_campaigns.moc"
