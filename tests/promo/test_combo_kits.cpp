/*
 * Exercises ComboKits, the list of combo promotions a customer can order as whole kits, against a
 * PricingFixture database built once in initTestCase. Each test opens a fresh ComboKits through
 * openKits with the shared PromoContext, a two-day start offset and an unavailable list. Results
 * are read either from the kit objects or straight from the produtos rows, whose quantidade and
 * tabela_promocional_id columns hold the working order. init empties those columns before every
 * test, so a test that writes to the order leaves nothing for the next. One test also runs
 * order::ComboRules over a kit set here, to show that both sides keep it.
 */
#include "order/PricingFixture.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "order/ComboRules.h"
#include "promo/ComboKits.h"
#include "support/ScriptedDialogPresenter.h"

#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::promo;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

namespace {

// Date handed to every open call; one test checks that the fixture's clock reports the same day.
const QDate kToday(2024, 5, 10);

// Turns the data rows' -1 into "no value", matching a NULL quantidade as read by stored: opt(-1)
// is nullopt, opt(4) holds 4.
std::optional<qint64> opt(int v)
{
    return v < 0 ? std::nullopt : std::optional<qint64>(v);
}

// Builds one promotion line: qmin is the units per kit, qmax is the line's maximum (0 leaves only
// stock as the limit, as in K2), preco is the list price and d1 is a percentage discount. For
// "121", band(2, 0, 10, 10) gives a net price of 9.00 and a line total of 18.00.
PromoItemSpec band(int qmin, int qmax = 0, double preco = 10, double d1 = 0, std::optional<double> minimo = {})
{
    PromoItemSpec s;
    s.qmin = qmin;
    s.qmax = qmax;
    s.preco = preco;
    s.d1 = d1;
    s.minimo = minimo;
    return s;
}

} // namespace

class TestComboKits : public QObject
{
    Q_OBJECT

    std::unique_ptr<PricingFixture> m_f;
    // Read once in initTestCase for customer C1 and table T1; every openKits call reuses it.
    PromoContext m_context;

    // K9 is unavailable by default, matching the setup's combo that is unavailable for the
    // customer. The offset of 2 days is what admits K1, which starts at today + 2, and leaves out
    // K7, which starts at today + 3.
    ComboKits openKits(const QStringList &unavailable = {QStringLiteral("K9")})
    {
        PromoSettings s;
        s.pricing.difDataInicialPromo = 2;
        ComboKits kits(m_f->db, s);
        kits.open(m_context, unavailable, kToday);
        return kits;
    }

    // The working order's quantity for a product; a NULL column, meaning the product is not in the
    // order, comes back as nullopt.
    std::optional<qint64> stored(const QString &id)
    {
        const QVariant v = db::scalar(m_f->db, QStringLiteral("select quantidade from produtos where produto_id = :p"),
                                      {{":p", id}});
        return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
    }

    // The combo a product was ordered under; a NULL column reads as an empty string, which the
    // data rows expect for removed kits.
    QString mark(const QString &id)
    {
        return db::scalar(m_f->db, QStringLiteral("select tabela_promocional_id from produtos where produto_id = :p"),
                          {{":p", id}})
            .toString();
    }

    // Empties the whole working order, kit marks included; init runs it so that kitCount's rows
    // and the truncation test start from nothing.
    void clearOrder() { m_f->exec("update produtos set quantidade = null, tabela_promocional_id = null"); }

private Q_SLOTS:
    void initTestCase()
    {
        m_f = std::make_unique<PricingFixture>();
        PricingFixture &f = *m_f;
        f.customer(QStringLiteral("C1"));
        f.priceTable(QStringLiteral("T1"));
        // Adds one product; a nullopt stock creates no stock row, which is how P5 is left out of
        // K2's count.
        auto product = [&](const char *id, const char *name, std::optional<int> stock) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QString::fromLatin1(name);
            p.stock = stock;
            f.product(p);
        };
        product("P1", "AAS", 100);
        product("P2", "BUSCOPAN", 100);
        // P3's stock of 7 and P6's stock of 3 feed the K2 and K6 maxima checked in listing.
        product("P3", "CATAFLAN", 7);
        product("P4", "DORFLEX", 100);
        product("P5", "ENO", std::nullopt);
        product("P6", "FLUOXETINA", 3);

        // "121": 2 x P1 at 10.00 less 10 %, 1 x P2 at 5.00.
        f.promotion(QStringLiteral("121"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("121"), QStringLiteral("P1"), band(2, 0, 10, 10));
        f.promoItem(QStringLiteral("121"), QStringLiteral("P2"), band(1, 0, 5));
        // Limited by stock alone (line maximum 0): 7 / 3 = 2 kits; a line
        // without a stock row does not count.
        f.promotion(QStringLiteral("K2"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("K2"), QStringLiteral("P3"), band(3));
        f.promoItem(QStringLiteral("K2"), QStringLiteral("P5"), band(1));
        // The line's maximum below the stock: 6 / 2 = 3 kits.
        f.promotion(QStringLiteral("K3"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("K3"), QStringLiteral("P4"), band(2, 6));
        // Shares P1 with "121".
        f.promotion(QStringLiteral("K4"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("K4"), QStringLiteral("P1"), band(1));
        // A line of 0 units counts as 0.01: 3 / 0.01 = 300 kits.
        f.promotion(QStringLiteral("K6"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("K6"), QStringLiteral("P6"), band(0));
        // Left out: unavailable for the customer, starting after today + 2,
        // an open promotion, another customer's combo.
        f.promotion(QStringLiteral("K9"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("K9"), QStringLiteral("P2"));
        f.promotion(QStringLiteral("K7"), QStringLiteral("F"), kToday.addDays(3));
        f.promoItem(QStringLiteral("K7"), QStringLiteral("P2"));
        f.promotion(QStringLiteral("A1"), QStringLiteral("A"));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("P2"));
        f.promotion(QStringLiteral("K8"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("K8"), QStringLiteral("P2"));
        f.customer(QStringLiteral("C2"));
        f.promoCustomer(QStringLiteral("K8"), QStringLiteral("C2"));
        // Starts in two days: inside today + 2.
        f.promotion(QStringLiteral("K1"), QStringLiteral("F"), kToday.addDays(2));
        f.promoItem(QStringLiteral("K1"), QStringLiteral("P4"), band(1));

        m_context = *PromoContext::read(f.db, QStringLiteral("00.000.000/0001-C1"), QStringLiteral("T1"));
    }

    void cleanupTestCase() { m_f.reset(); }
    void init() { clearOrder(); }

    // Expected kits and maxima, in list order: "121" is min(100 / 2, 100 / 1) = 50, K2 is 7 / 3 =
    // 2 with the stockless P5 line ignored, K3 is its line maximum 6 / 2 = 3, and K6 is 3 / 0.01 =
    // 300. K7, K8, K9 and A1 are absent.
    void listing()
    {
        const ComboKits kits = openKits();
        QStringList ids;
        QList<qint64> maxima;
        for (const ComboKit &k : kits.kits()) {
            ids << k.tabelaId;
            maxima << k.quantidadeMaxima;
        }
        QCOMPARE(ids, (QStringList{"121", "K1", "K2", "K3", "K4", "K6"}));
        QCOMPARE(maxima, (QList<qint64>{50, 100, 2, 3, 100, 300}));
        const ComboKit *first = kits.kit(QStringLiteral("121"));
        QCOMPARE(first->ordem, 0);
        // One kit of "121" costs 2 × 9.00 + 1 × 5.00 = 23.00; nothing is in the order yet, so
        // quantidadePedido is 0.
        QCOMPARE(first->totalCombo.toString(2), QStringLiteral("23.00"));
        QCOMPARE(first->quantidadePedido, 0);

        const QVector<ComboKitLine> lines = kits.lines(QStringLiteral("121"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].produtoId, QStringLiteral("P1"));
        QCOMPARE(lines[0].quantidade, 2);
        QCOMPARE(lines[0].precoLiquido.toString(2), QStringLiteral("9.00"));
        QCOMPARE(lines[0].desconto.toString(2), QStringLiteral("10.00"));
        QCOMPARE(lines[0].total.toString(2), QStringLiteral("18.00"));
        QCOMPARE(lines[1].produtoId, QStringLiteral("P2"));
        // The line without a stock row is neither counted nor listed.
        QCOMPARE(kits.lines(QStringLiteral("K2")).size(), 1);
    }

    // Each row gives the kit, the text typed, how many "121" kits are already in the order, the
    // count setKitCount should return, the dialog texts, and the expected working quantity (-1 for
    // NULL) and mark of each product.
    void kitCount_data()
    {
        QTest::addColumn<QString>("kit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("preset121"); // kits of "121" already in the order
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("products");
        QTest::addColumn<QList<int>>("quantities");
        QTest::addColumn<QStringList>("marks");

        QTest::newRow("two kits of 2 x P1 + 1 x P2") << "121" << "2" << 0 << 2 << QStringList{} << QStringList{"P1", "P2"}
                                                     << QList<int>{4, 2} << QStringList{"121", "121"};
        // K2's maximum is 2, so 3 is clamped and the message is shown; P3 gets 2 × 3 = 6 and P5
        // gets 2 × 1 = 2.
        QTest::newRow("3 with a maximum of 2 becomes 2")
            << "K2" << "3" << 0 << 2 << QStringList{ComboKits::maximumMessage(2)} << QStringList{"P3", "P5"}
            << QList<int>{6, 2} << QStringList{"K2", "K2"};
        QTest::newRow("-1 removes the kit") << "121" << "-1" << 2 << 0 << QStringList{} << QStringList{"P1", "P2"}
                                            << QList<int>{-1, -1} << QStringList{"", ""};
        QTest::newRow("empty removes the kit") << "121" << "" << 1 << 0 << QStringList{} << QStringList{"P1", "P2"}
                                               << QList<int>{-1, -1} << QStringList{"", ""};
        // K4 shares P1 with "121", which already has one kit in the order, so K4 is refused and
        // the "121" lines keep 2 and 1 units.
        QTest::newRow("a conflicting kit is refused") << "K4" << "1" << 1 << 0 << QStringList{kMsgComboConflict}
                                                      << QStringList{"P1", "P2"} << QList<int>{2, 1}
                                                      << QStringList{"121", "121"};
        QTest::newRow("changing the count of the same kit") << "121" << "3" << 1 << 3 << QStringList{}
                                                            << QStringList{"P1", "P2"} << QList<int>{6, 3}
                                                            << QStringList{"121", "121"};
        // Text that is not a number counts as 0, which removes the kit just as -1 or an empty
        // entry does.
        QTest::newRow("text is 0") << "121" << "x" << 0 << 0 << QStringList{} << QStringList{"P1"} << QList<int>{-1}
                                   << QStringList{""};
    }

    void kitCount()
    {
        QFETCH(QString, kit);
        QFETCH(QString, typed);
        QFETCH(int, preset121);
        QFETCH(int, value);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, products);
        QFETCH(QList<int>, quantities);
        QFETCH(QStringList, marks);

        // Writes n kits of "121" straight into the working order before the kits are opened, so
        // that open counts them: 2n of P1 and n of P2, both with the "121" mark.
        if (preset121 > 0) {
            m_f->quantity(QStringLiteral("P1"), 2 * preset121, QStringLiteral("121"));
            m_f->quantity(QStringLiteral("P2"), preset121, QStringLiteral("121"));
        }
        ComboKits kits = openKits();
        QCOMPARE(kits.kit(QStringLiteral("121"))->quantidadePedido, preset121);
        // Created after openKits, so it records only the dialogs that setKitCount raises.
        ScriptedDialogPresenter dialogs;
        const KitCountOutcome out = kits.setKitCount(kit, typed);
        QCOMPARE(out.value, value);
        QCOMPARE(dialogs.texts(), messages);
        for (int i = 0; i < products.size(); ++i) {
            QCOMPARE(stored(products[i]), opt(quantities[i]));
            QCOMPARE(mark(products[i]), marks[i]);
        }
        // A refused kit stays out of the order, so its count remains 0 instead of the returned
        // value.
        QCOMPARE(kits.kit(kit)->quantidadePedido, out.conflict ? 0 : value);
        // Each "121" kit adds 23.00 to the order total: 3 kits give 69.00, and a removal gives 0.
        if (kit == QLatin1String("121"))
            QCOMPARE(kits.totalEmPedido(), Money(23 * value));
    }

    void kitsInTheOrderAreTruncated()
    {
        // Units that do not fill a whole kit are dropped: 5 of P1 and 2 of P2 count as two kits of
        // "121", worth 2 × 23.00 = 46.00.
        m_f->quantity(QStringLiteral("P1"), 5, QStringLiteral("121"));
        m_f->quantity(QStringLiteral("P2"), 2, QStringLiteral("121"));
        // P4 carries no mark, so K3, whose only line is P4, does not count it as a kit.
        m_f->quantity(QStringLiteral("P4"), 4); // in the order, not as a kit
        const ComboKits kits = openKits();
        QCOMPARE(kits.kit(QStringLiteral("121"))->quantidadePedido, 2); // 7 / 3
        QCOMPARE(kits.kit(QStringLiteral("121"))->totalPedido().toString(2), QStringLiteral("46.00"));
        QVERIFY(kits.kit(QStringLiteral("121"))->inOrder());
        QCOMPARE(kits.kit(QStringLiteral("K3"))->quantidadePedido, 0);
        QVERIFY(!kits.kit(QStringLiteral("K3"))->inOrder());
        QCOMPARE(kits.totalEmPedido().toString(2), QStringLiteral("46.00"));
    }

    // combosAbrir names the kits to expand. Named ids come back in list order, not typed order,
    // and "21" matches nothing because ids are compared whole. With combosAbrir empty, the six
    // listed kits give only the first; leaving out K1, K4 and K6 leaves three kits, and all of
    // them expand.
    void kitsToExpand_data()
    {
        QTest::addColumn<QStringList>("unavailable");
        QTest::addColumn<QString>("combosAbrir");
        QTest::addColumn<QStringList>("expanded");
        const QStringList usual{"K9"};
        QTest::newRow("named kits") << usual << "K3,K2," << QStringList{"K2", "K3"};
        QTest::newRow("whole ids only") << usual << "21," << QStringList{};
        QTest::newRow("more than three: the first") << usual << "" << QStringList{"121"};
        QTest::newRow("three or fewer: all") << QStringList{"K1", "K4", "K6", "K9"} << "" << QStringList{"121", "K2", "K3"};
    }

    void kitsToExpand()
    {
        QFETCH(QStringList, unavailable);
        QFETCH(QString, combosAbrir);
        QFETCH(QStringList, expanded);
        QCOMPARE(openKits(unavailable).kitsToExpand(combosAbrir), expanded);
    }

    // The combos window and the order's kit check take the same validity
    // window: a kit the window lists, for a combo that starts within
    // DIF_DATA_INICIAL_PROMO days, is still in the order after the check
    // (the order window runs it on every table change and before finishing).
    void aListedKitSurvivesTheKitCheck_data()
    {
        QTest::addColumn<int>("startsIn"); // days after today
        QTest::addColumn<bool>("listed");
        QTest::newRow("started yesterday") << -1 << true;
        QTest::newRow("starts today") << 0 << true;
        QTest::newRow("starts within the offset") << 2 << true;
        QTest::newRow("starts after the offset") << 3 << false;
    }
    void aListedKitSurvivesTheKitCheck()
    {
        QFETCH(int, startsIn);
        QFETCH(bool, listed);
        QCOMPARE(Clock::today(), kToday); // the fixture's clock
        // Moves K1's start for this row; the last lines restore it to today + 2, as initTestCase
        // set it.
        m_f->exec("update tabela_promocional set data_inicial = :d where tabela_id = 'K1'",
                  {{":d", kToday.addDays(startsIn)}});
        // Puts P4 in price table T1 for this row so the order check can price it; it is removed
        // again at the end.
        m_f->tableItem(QStringLiteral("T1"), QStringLiteral("P4"));

        ComboKits kits = openKits();
        QCOMPARE(kits.kit(QStringLiteral("K1")) != nullptr, listed);
        if (listed) {
            // Two kits of K1 put 2 × 1 = 2 units of P4 in the order.
            QCOMPARE(kits.setKitCount(QStringLiteral("K1"), QStringLiteral("2")).value, 2);
            QCOMPARE(stored(QStringLiteral("P4")), opt(2));
            // Same two-day offset as openKits, so both sides judge K1 by the same window.
            order::ComboSettings settings;
            settings.difDataInicialPromo = 2;
            const order::ComboCheck check =
                order::ComboRules(m_f->db, settings).ValidaCombosInseridos(QStringLiteral("C1"), QStringLiteral("T1"));
            QCOMPARE(check.kits.size(), 1);
            // The check keeps the kit, leaving its quantity and mark untouched.
            QCOMPARE(check.kits.first().action, order::KitDecision::Action::Kept);
            QCOMPARE(stored(QStringLiteral("P4")), opt(2));
            QCOMPARE(mark(QStringLiteral("P4")), QStringLiteral("K1"));
        }

        // Undoes this row's changes so that the next row and later tests see the setup's data.
        m_f->exec("delete from tabela_preco_item where produto_id = 'P4'");
        m_f->exec("update tabela_promocional set data_inicial = :d where tabela_id = 'K1'", {{":d", kToday.addDays(2)}});
    }

    void maximumMessageGroupsThousands()
    {
        // Counts of a thousand or more are written with a dot between the thousands, so 1500
        // becomes 1.500.
        QCOMPARE(ComboKits::maximumMessage(2), QStringLiteral("Quantidade máxima que pode ser pedida neste combo é de 2 combo(s)!"));
        QCOMPARE(ComboKits::maximumMessage(1500),
                 QStringLiteral("Quantidade máxima que pode ser pedida neste combo é de 1.500 combo(s)!"));
    }
};

// Runs under a QCoreApplication; no widget is created here.
QTEST_GUILESS_MAIN(TestComboKits)
#include "test_combo_kits.moc"
