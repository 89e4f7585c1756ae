/*
 * Tests the combo (kit) rules against a fixture database. ComboFixture builds customer C1, table
 * T1, products P1 to P3 and combo CB1. Each test marks quantities with quantity(), alters the
 * data, then calls ValidaCombosInseridos, combosToOpen or removeCombo. It checks the returned
 * result and the product rows read back by state(). The data-driven tests pair a setup keyword
 * with the action and the rows expected after the check.
 */
#include "PricingFixture.h"

#include "base/Dialogs.h"
#include "order/ComboRules.h"
#include "support/ScriptedDialogPresenter.h"

#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

using Action = KitDecision::Action;
// Registering the enum as a metatype lets QTest::addColumn<Action> and QFETCH carry it through the
// data rows.
Q_DECLARE_METATYPE(quorvel::order::KitDecision::Action)

namespace {

// Customer C1, table T1 with P1, P2, P3 (stock 100 each) and the combo CB1:
// 2 x P1 and 3 x P2.
class ComboFixture : public PricingFixture
{
public:
    ComboFixture()
    {
        customer(QStringLiteral("C1"));
        priceTable(QStringLiteral("T1"));
        for (const char *id : {"P1", "P2", "P3"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            product(p);
            // Each product gets a default row in T1, so all three can be priced on that table
            // until a test deletes one.
            tableItem(QStringLiteral("T1"), p.id, ItemSpec{});
        }
        promotion(QStringLiteral("CB1"), QStringLiteral("F"));
        line(QStringLiteral("CB1"), QStringLiteral("P1"), 2);
        line(QStringLiteral("CB1"), QStringLiteral("P2"), 3);
    }

    // A combo line sets only qmin, the count of that product in one kit; CB1 therefore needs 2 x
    // P1 and 3 x P2 per kit.
    void line(const QString &combo, const QString &produto, int quantidade)
    {
        PromoItemSpec item;
        item.qmin = quantidade;
        promoItem(combo, produto, item);
    }

    // "quantity|mark" of each product.
    QStringList state()
    {
        QStringList out;
        // Ordering by produto_id fixes the list as P1, P2, P3. A null quantity shows as "-", so
        // "-|" is a product neither in the order nor marked.
        QSqlQuery q = db::exec(db, QStringLiteral("select quantidade, tabela_promocional_id from produtos order by produto_id"));
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("-") : q.value(0).toString()) + QLatin1Char('|')
                    + q.value(1).toString();
        return out;
    }

    // Default settings give no slack on a combo's start date, which is the strict case
    // kitDatesUseTheSettings compares against.
    ComboRules rules() { return ComboRules(db, ComboSettings{}); }
};

} // namespace

class TestComboRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kitCheck_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("p1");
        QTest::addColumn<int>("p2");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("after");

        // "whole" is two kits: 4 = 2 x 2 of P1 and 6 = 2 x 3 of P2. "oneKit" is a single kit, and
        // "none" means every quantity and mark is cleared.
        const QStringList whole{"4|CB1", "6|CB1", "-|"};
        const QStringList oneKit{"2|CB1", "3|CB1", "-|"};
        const QStringList none{"-|", "-|", "-|"};
        QTest::newRow("a whole kit stays") << "" << 4 << 6 << Action::Kept << whole;
        // 6 of P1 is three kits' worth while 6 of P2 is two; the check keeps the rows as they are
        // instead of trimming to two kits.
        QTest::newRow("uneven kit counts are not evened out") << "" << 6 << 6 << Action::Kept
                                                              << QStringList{"6|CB1", "6|CB1", "-|"};
        QTest::newRow("P2 blocked for the customer: one kit") << "blocked" << 4 << 6 << Action::Rebuilt << oneKit;
        QTest::newRow("P2 refused by a general block: one kit") << "general" << 4 << 6 << Action::Rebuilt << oneKit;
        QTest::newRow("P2 left the price table: one kit") << "table" << 4 << 6 << Action::Rebuilt << oneKit;
        // P3 is not a CB1 line, so the rebuild drops its row and mark, while P1 and P2 keep their
        // two whole kits.
        QTest::newRow("a product outside the kit carries the mark") << "extra" << 4 << 6 << Action::Rebuilt << whole;
        // Two units of P2 in stock cannot fill the three one kit needs, so the whole kit is
        // removed.
        QTest::newRow("stock of P2 below one kit: removed") << "stock" << 4 << 6 << Action::Removed << none;
        QTest::newRow("sale limit of P1 below one kit: removed") << "limit" << 4 << 6 << Action::Removed << none;
        // With only P2's stock row gone, P2 has no stock bound and both kits stay; deleting every
        // stock row instead removes the kit.
        QTest::newRow("P2 without a stock row sets no limit") << "nostock" << 4 << 6 << Action::Kept << whole;
        QTest::newRow("no stock row at all: removed") << "nostockall" << 4 << 6 << Action::Removed << none;
        QTest::newRow("an ended combo leaves the order") << "ended" << 4 << 6 << Action::Removed << none;
    }

    void kitCheck()
    {
        QFETCH(QString, setup);
        QFETCH(int, p1);
        QFETCH(int, p2);
        QFETCH(Action, action);
        QFETCH(QStringList, after);
        ComboFixture f;
        // quantity() writes both the quantity and the CB1 mark, which is what makes the rows count
        // as an inserted kit.
        f.quantity(QStringLiteral("P1"), p1, QStringLiteral("CB1"));
        f.quantity(QStringLiteral("P2"), p2, QStringLiteral("CB1"));
        if (setup == QLatin1String("blocked"))
            f.exec("insert into produtos_blo_cliente (produto_id, cliente_id) values ('P2', 'C1')");
        if (setup == QLatin1String("general"))
            f.block(QStringLiteral("PRODUTO"), QStringLiteral("P2"), QStringLiteral("CLIENTE"), QStringLiteral("C1"),
                    QStringLiteral("N"));
        if (setup == QLatin1String("table"))
            f.exec("delete from tabela_preco_item where produto_id = 'P2'");
        if (setup == QLatin1String("extra"))
            f.quantity(QStringLiteral("P3"), 9, QStringLiteral("CB1"));
        if (setup == QLatin1String("stock"))
            f.exec("update estoque set quantidade = 2 where produto_id = 'P2'");
        if (setup == QLatin1String("limit"))
            f.exec("update produtos set quantidade_limite_venda = 1 where produto_id = 'P1'");
        if (setup == QLatin1String("nostock"))
            f.exec("delete from estoque where produto_id = 'P2'");
        if (setup == QLatin1String("nostockall"))
            f.exec("delete from estoque");
        if (setup == QLatin1String("ended"))
            f.exec("update tabela_promocional set data_final = '2024-05-09' where tabela_id = 'CB1'");

        // Each case has exactly one kit, CB1. changed() must be true exactly when its action is
        // anything other than Kept.
        const ComboCheck check = f.rules().ValidaCombosInseridos(QStringLiteral("C1"), QStringLiteral("T1"));
        QCOMPARE(check.kits.size(), 1);
        QCOMPARE(check.kits.first().comboId, QStringLiteral("CB1"));
        QCOMPARE(check.kits.first().action, action);
        QCOMPARE(check.changed(), action != Action::Kept);
        QCOMPARE(f.state(), after);
    }

    // The check takes a combo as in force from today plus
    // DIF_DATA_INICIAL_PROMO, as the combos window lists it.
    void kitDatesUseTheSettings()
    {
        ComboFixture f;
        f.exec("update tabela_promocional set data_inicial = '2024-05-12' where tabela_id = 'CB1'");
        f.quantity(QStringLiteral("P1"), 2, QStringLiteral("CB1"));
        f.quantity(QStringLiteral("P2"), 3, QStringLiteral("CB1"));
        ComboSettings s;
        s.difDataInicialPromo = 2; // 2024-05-12 <= today + 2
        ComboRules rules(f.db, s);
        QCOMPARE(rules.ValidaCombosInseridos(QStringLiteral("C1"), QStringLiteral("T1")).kits.first().action,
                 Action::Kept);
        // With default settings the same start date falls outside the window, so the kit is
        // removed.
        ComboRules strict(f.db, ComboSettings{});
        QCOMPARE(strict.ValidaCombosInseridos(QStringLiteral("C1"), QStringLiteral("T1")).kits.first().action,
                 Action::Removed);
    }

    void withoutPriceTableKitsAreLeft()
    {
        ComboFixture f;
        f.quantity(QStringLiteral("P1"), 6, QStringLiteral("CB1"));
        f.quantity(QStringLiteral("P2"), 3, QStringLiteral("CB1"));
        // An empty table id skips the kit check entirely; the offer is still checked, and even the
        // uneven 6 and 3 stay untouched.
        const ComboCheck check = f.rules().ValidaCombosInseridos(QStringLiteral("C1"), QString());
        QVERIFY(check.offerChecked);
        QVERIFY(check.kits.isEmpty());
        QCOMPARE(f.state(), (QStringList{"6|CB1", "3|CB1", "-|"}));
    }

    void offer_data()
    {
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<bool>("p2Short");
        QTest::addColumn<bool>("secondCombo");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QStringList>("unavailable");

        // Shortening P2 to 2 units makes CB1 unavailable. CB2, built from P3 alone, keeps the
        // offer visible. An empty customer skips the offer check.
        QTest::newRow("a combo the customer can take") << "C1" << false << false << true << QStringList{};
        QTest::newRow("its only combo is unavailable") << "C1" << true << false << false << QStringList{"CB1"};
        QTest::newRow("another combo is still offered") << "C1" << true << true << true << QStringList{"CB1"};
        QTest::newRow("no customer: no offer") << "" << false << false << false << QStringList{};
    }

    void offer()
    {
        QFETCH(QString, cliente);
        QFETCH(bool, p2Short);
        QFETCH(bool, secondCombo);
        QFETCH(bool, visible);
        QFETCH(QStringList, unavailable);
        ComboFixture f;
        if (p2Short)
            f.exec("update estoque set quantidade = 2 where produto_id = 'P2'");
        if (secondCombo) {
            f.promotion(QStringLiteral("CB2"), QStringLiteral("F"));
            f.line(QStringLiteral("CB2"), QStringLiteral("P3"), 1);
        }
        const ComboCheck check = f.rules().ValidaCombosInseridos(cliente, QStringLiteral("T1"));
        // offerChecked follows the customer alone, independent of stock or of a second combo.
        QCOMPARE(check.offerChecked, !cliente.isEmpty());
        QCOMPARE(check.offerVisible, visible);
        QCOMPARE(check.unavailable, unavailable);
    }

    void combosToOpen()
    {
        ComboFixture f;
        f.promotion(QStringLiteral("CB2"), QStringLiteral("F"));
        f.line(QStringLiteral("CB2"), QStringLiteral("P1"), 1);
        f.promotion(QStringLiteral("CB3"), QStringLiteral("F"));
        f.line(QStringLiteral("CB3"), QStringLiteral("P1"), 1);
        f.line(QStringLiteral("CB3"), QStringLiteral("P2"), 200); // more than the stock: unavailable
        // CB4's date range has already ended, so it is never among the combos opened.
        f.promotion(QStringLiteral("CB4"), QStringLiteral("F"), QDate(2024, 1, 1), QDate(2024, 2, 1));
        f.line(QStringLiteral("CB4"), QStringLiteral("P1"), 1);
        ComboRules rules = f.rules();
        // A row in a combo opens that combo.
        QCOMPARE(rules.combosToOpen(QStringLiteral("C1"), QStringLiteral("T1"), QStringLiteral("P1"), QStringLiteral("CB2")),
                 QStringLiteral("CB2,"));
        // Otherwise the current combos with the product the customer can take.
        QCOMPARE(rules.combosToOpen(QStringLiteral("C1"), QStringLiteral("T1"), QStringLiteral("P1"), QString()),
                 QStringLiteral("CB1,CB2,"));
        // P3 belongs to no combo, and a blank mark opens none, so the result is empty.
        QCOMPARE(rules.combosToOpen(QStringLiteral("C1"), QStringLiteral("T1"), QStringLiteral("P3"), QStringLiteral(" ")),
                 QString());
    }

    void removingACombo_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("after");
        // P3's unmarked 5 units are untouched in both cases; only CB1's rows depend on the answer.
        QTest::newRow("Não keeps the kit") << int(mrNo) << QStringList{"2|CB1", "3|CB1", "5|"};
        QTest::newRow("Sim takes the whole kit out") << int(mrYes) << QStringList{"-|", "-|", "5|"};
    }

    void removingACombo()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, after);
        ComboFixture f;
        f.quantity(QStringLiteral("P1"), 2, QStringLiteral("CB1"));
        f.quantity(QStringLiteral("P2"), 3, QStringLiteral("CB1"));
        f.quantity(QStringLiteral("P3"), 5);
        ScriptedDialogPresenter dialogs;
        // The scripted presenter returns this answer to the single confirmation removeCombo shows.
        dialogs.answers = {answer};
        QCOMPARE(f.rules().removeCombo(QStringLiteral("CB1")), answer == mrYes);
        QCOMPARE(dialogs.texts(), QStringList{kMsgRemoveCombo});
        // The confirmation defaults to "No", so an unintended Enter keeps the kit.
        QCOMPARE(dialogs.requests.first().defaultResult, int(mrNo));
        QCOMPARE(f.state(), after);
        // A row without a combo mark has nothing to remove.
        QVERIFY(!f.rules().removeCombo(QString()));
        // Still one request: an empty mark returns false without asking.
        QCOMPARE(dialogs.requests.size(), 1);
    }
};

// No widgets are needed, since every dialog goes through the scripted presenter, so the test runs
// without a GUI application.
QTEST_GUILESS_MAIN(TestComboRules)
#include "test_combo_rules.moc"
