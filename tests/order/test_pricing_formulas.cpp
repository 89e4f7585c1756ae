/*
 * Qt Test checks for the order pricing formulas and the product search. Each `_data` slot feeds
 * rows into the slot of the same name, which reads them with QFETCH and compares against the
 * figures the rows spell out. The slots cover net price from a price and two discounts, list
 * discount, substitution tax, the term shown, stock-covered totals, financial discount, the choice
 * between table, promotion and combo prices, range figures and range selection. They also cover
 * settings read from the session and search folding and matching. The only shared state is the
 * SessionSettings singleton, which settingsFromSession clears before and after use.
 */
#include "order/Pricing.h"
#include "order/PricingEngine.h"
#include "order/ProductSearch.h"
#include "order/PricingSettings.h"
#include "base/SearchText.h"
#include "db/SessionSettings.h"
#include "support/SearchCases.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;

namespace {
// Builds a Money from Latin-1 text through Money::fromText, so the expected figures can be written
// as short literals.
Money m(const char *text)
{
    return Money::fromText(QString::fromLatin1(text));
}

// The figures of one price range: the grid, the range's prices, discount and
// minimum, then its net price and real discount.
struct RangeCase
{
    GridKind grid = GridKind::Products;
    QString preco{};
    QString preco1{};
    QString desconto{};
    // A minimum of "0" with applyMinimum true is what every row gets unless it sets them, so only
    // the minimum rows test the floor.
    QString minimo = QStringLiteral("0");
    bool applyMinimum = true;
    QString net{};
    QString real{};
};
} // namespace

// Registering RangeCase lets rangeFigures_data use the whole struct as one column.
Q_DECLARE_METATYPE(RangeCase)

class TestPricingFormulas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The combined discount of a and b is 1 - (1 - a)(1 - b): for 10 and 5 that is 1 - 0.9 * 0.95
    // = 14.5 %, and 20 less 14.5 % gives 17.10.
    void netPrice_data()
    {
        QTest::addColumn<QString>("preco");
        QTest::addColumn<QString>("d1");
        QTest::addColumn<QString>("d2");
        QTest::addColumn<QString>("combined");
        QTest::addColumn<QString>("net");
        QTest::newRow("example") << "20.00" << "10" << "5" << "14.50" << "17.10";
        QTest::newRow("no discount") << "10.00" << "0" << "0" << "0.00" << "10.00";
        // 1.25 * 10% = 0.125 taken off: 1.125 rounds half away to 1.13
        QTest::newRow("half away") << "1.25" << "10" << "0" << "10.00" << "1.13";
        // combined of 33.33 and 33.33 is 55.5511... -> 55.55
        QTest::newRow("combined rounds") << "100.00" << "33.33" << "33.33" << "55.55" << "44.45";
        // 10.01 * (1 - 0.0005): rounded to 4 places (10.0050) and then to 2 (10.01)
        QTest::newRow("two roundings") << "10.01" << "0.05" << "0" << "0.05" << "10.01";
        // A combined discount of 100 % leaves a net of exactly 0.
        QTest::newRow("full discount") << "10.00" << "100" << "0" << "100.00" << "0.00";
    }
    // Each row checks both the 2-place combined discount and the net price, so a wrong net can be
    // told apart from a wrong combined figure.
    void netPrice()
    {
        QFETCH(QString, preco);
        QFETCH(QString, d1);
        QFETCH(QString, d2);
        QFETCH(QString, combined);
        QFETCH(QString, net);
        const Money p = Money::fromText(preco), a = Money::fromText(d1), b = Money::fromText(d2);
        QCOMPARE(combinedDiscountRounded(a, b, 2), Money::fromText(combined));
        QCOMPARE(order::netPrice(p, a, b), Money::fromText(net));
    }

    // effectiveNetPrice takes an optional minimum: none leaves the computed 17.1, a minimum of 18
    // above it wins, and a minimum of 17 below it changes nothing.
    void effectiveNetUsesMinimumAndFourPlaces()
    {
        // combined(10, 5) at 4 places is 14.5: 20 - 2.9 = 17.10
        QCOMPARE(effectiveNetPrice(m("20"), m("10"), m("5"), std::nullopt), m("17.1"));
        QCOMPARE(effectiveNetPrice(m("20"), m("10"), m("5"), m("18")), m("18"));
        QCOMPARE(effectiveNetPrice(m("20"), m("10"), m("5"), m("17")), m("17.1"));
        // 9.99 with 33.33 %: 9.99 - 3.329667 = 6.660333 -> 6.6603
        QCOMPARE(unroundedNetPrice(m("9.99"), m("33.33"), m("0")), m("6.6603"));
    }

    // The list discount is the percentage by which net falls short of price: 1 - 17.10 / 20 = 14.5
    // %, shown as 14.50.
    void listDiscount_data()
    {
        QTest::addColumn<QString>("preco");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("expected");
        QTest::newRow("17.10 of 20") << "20" << "17.10" << "14.50";
        // A net equal to or above the price gives 0 rather than a negative discount.
        QTest::newRow("not below") << "10" << "10" << "0";
        QTest::newRow("above") << "10" << "12" << "0";
        // A price of 0 gives 0, so no row divides by zero.
        QTest::newRow("price 0") << "0" << "0" << "0";
        // 1 - 9.99 / 10.49 = 4.7664...% -> 4.77
        QTest::newRow("exact ratio") << "10.49" << "9.99" << "4.77";
        // 0.125 % exactly: half to even gives 0.12
        QTest::newRow("half even") << "800" << "799" << "0.12";
    }
    void listDiscount()
    {
        QFETCH(QString, preco);
        QFETCH(QString, net);
        QFETCH(QString, expected);
        QCOMPARE(order::listDiscount(Money::fromText(preco), Money::fromText(net)), Money::fromText(expected));
    }

    // The tax is p less ri %, raised by iva %, times icmsi %, minus p less ric % times icmsi %: 10
    // * 1.3 * 0.18 - 10 * 0.18 = 2.34 - 1.80 = 0.54.
    void substitutionTax_data()
    {
        QTest::addColumn<QString>("p");
        QTest::addColumn<QString>("ri");
        QTest::addColumn<QString>("iva");
        QTest::addColumn<QString>("ric");
        QTest::addColumn<QString>("icmsi");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << "10.00" << "0" << "30" << "0" << "18" << "0.54";
        // A zero icmsi rate makes both terms 0, whatever the other figures are.
        QTest::newRow("no rate") << "10.00" << "0" << "30" << "0" << "0" << "0";
        // (10 - 1) * 1.3 * 0.18 - (10 - 2) * 0.18 = 2.106 - 1.44 = 0.666
        QTest::newRow("reductions") << "10.00" << "10" << "30" << "20" << "18" << "0.67";
        // 2.5 * 1.25 * 0.17 - 2.5 * 0.17 = 0.10625 -> 0.11
        QTest::newRow("rounding") << "2.50" << "0" << "25" << "0" << "17" << "0.11";
        // 1.25 * 0.2 * 0.1 = 0.025 exactly: half to even gives 0.02
        QTest::newRow("half even") << "1.25" << "0" << "20" << "0" << "10" << "0.02";
    }
    void substitutionTax()
    {
        QFETCH(QString, p);
        QFETCH(QString, ri);
        QFETCH(QString, iva);
        QFETCH(QString, ric);
        QFETCH(QString, icmsi);
        QFETCH(QString, expected);
        QCOMPARE(order::substitutionTax(Money::fromText(p), Money::fromText(ri), Money::fromText(iva), Money::fromText(ric),
                                        Money::fromText(icmsi)),
                 Money::fromText(expected));
    }

    // The rows show the order of fallbacks: the row's own term, then the table term, then the
    // customer maximum, capped at that maximum, and 1 when all are zero.
    void termView_data()
    {
        QTest::addColumn<qint64>("prazo");
        QTest::addColumn<qint64>("prazoTabela");
        QTest::addColumn<qint64>("maximo");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("all zero") << qint64(0) << qint64(0) << qint64(0) << qint64(1);
        QTest::newRow("capped") << qint64(90) << qint64(30) << qint64(60) << qint64(60);
        QTest::newRow("own term") << qint64(45) << qint64(30) << qint64(60) << qint64(45);
        QTest::newRow("table term") << qint64(0) << qint64(28) << qint64(60) << qint64(28);
        QTest::newRow("customer maximum") << qint64(0) << qint64(0) << qint64(35) << qint64(35);
        // With a maximum of 0 the result is 1, even though the row's own term is 30.
        QTest::newRow("no maximum") << qint64(30) << qint64(0) << qint64(0) << qint64(1);
    }
    void termView()
    {
        QFETCH(qint64, prazo);
        QFETCH(qint64, prazoTabela);
        QFETCH(qint64, maximo);
        QFETCH(qint64, expected);
        QCOMPARE(order::termView(prazo, prazoTabela, maximo), expected);
    }

    // When stock covers the quantity the total is quantity times net (10 * 2.50 = 25.00). When
    // stock falls short, only whole stock units count (4 * 2.50 = 10.00). Stock below one,
    // negative or absent gives 0.
    void stockCoveredTotal_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("stock"); // empty: no figure
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stock short") << 10 << "4" << "2.50" << "10.00";
        QTest::newRow("stock below one") << 10 << "0.5" << "2.50" << "0";
        QTest::newRow("stock enough") << 10 << "40" << "2.50" << "25.00";
        QTest::newRow("stock equal") << 10 << "10" << "2.50" << "25.00";
        QTest::newRow("no stock figure") << 10 << "" << "2.50" << "0";
        QTest::newRow("negative stock") << 10 << "-3" << "2.50" << "0";
    }
    void stockCoveredTotal()
    {
        QFETCH(int, quantity);
        QFETCH(QString, stock);
        QFETCH(QString, net);
        QFETCH(QString, expected);
        // Empty text becomes std::nullopt, so the "no stock figure" row passes no stock at all
        // rather than a zero.
        const std::optional<Money> s = stock.isEmpty() ? std::nullopt : std::optional<Money>(Money::fromText(stock));
        QCOMPARE(order::stockCoveredTotal(quantity, s, Money::fromText(net)), Money::fromText(expected));
    }

    // financialDiscount takes a percentage and an amount. The first check is 2 % of 100 = 2, with
    // no rounding involved.
    void financialDiscountRoundsHalfEven()
    {
        QCOMPARE(financialDiscount(m("2"), m("100")), m("2"));
        // 2.5 % of 10.10 = 0.2525 -> 0.25; 2.5 % of 10.30 = 0.2575 -> 0.26
        QCOMPARE(financialDiscount(m("2.5"), m("10.10")), m("0.25"));
        QCOMPARE(financialDiscount(m("2.5"), m("10.30")), m("0.26"));
        // 5 % of 0.50 = 0.025 exactly -> 0.02
        QCOMPARE(financialDiscount(m("5"), m("0.50")), m("0.02"));
        // A default-constructed Money amount gives a default-constructed Money discount.
        QCOMPARE(financialDiscount(m("5"), Money()), Money());
    }

    // Per the rows, a promotion wins only when strictly below the table net, and a tie keeps the
    // table. A present combo wins even above the table and above a lower promotion.
    void winnerRule_data()
    {
        QTest::addColumn<QString>("tableNet");
        QTest::addColumn<QString>("promoNet");  // empty: no promotion
        QTest::addColumn<QString>("comboNet");  // empty: no combo
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("net");
        QTest::newRow("promotion lower") << "10.00" << "9.99" << "" << int(PriceOrigin::Promotion) << "9.99";
        QTest::newRow("promotion equal") << "10.00" << "10.00" << "" << int(PriceOrigin::Table) << "10.00";
        QTest::newRow("promotion higher") << "10.00" << "10.50" << "" << int(PriceOrigin::Table) << "10.00";
        QTest::newRow("combo higher") << "10.00" << "" << "12.00" << int(PriceOrigin::Combo) << "12.00";
        QTest::newRow("combo over promotion") << "10.00" << "8.00" << "9.00" << int(PriceOrigin::Combo) << "9.00";
        QTest::newRow("table only") << "10.00" << "" << "" << int(PriceOrigin::Table) << "10.00";
    }
    void winnerRule()
    {
        QFETCH(QString, tableNet);
        QFETCH(QString, promoNet);
        QFETCH(QString, comboNet);
        QFETCH(int, origin);
        QFETCH(QString, net);
        // The three sources carry different prices, minimums, financial discounts and terms, so
        // the fields copied into the result show which source won.
        PriceSource table{m("11"), Money::fromText(tableNet), m("0.01"), m("1"), 30};
        PriceSource promo{m("12"), Money::fromText(promoNet), m("5"), m("2"), 45};
        PriceSource combo{m("13"), Money::fromText(comboNet), m("6"), m("3"), 60};
        // Empty text in the row means the source is absent and is passed as a null pointer.
        const WinningPrice w = chooseWinner(table, promoNet.isEmpty() ? nullptr : &promo,
                                            comboNet.isEmpty() ? nullptr : &combo);
        QCOMPARE(int(w.origin), origin);
        QCOMPARE(w.precoLiquido, Money::fromText(net));
        // Picks the source the expected origin names, so the remaining fields can be compared
        // against it.
        const PriceSource &winner = origin == int(PriceOrigin::Combo) ? combo
                                    : origin == int(PriceOrigin::Promotion) ? promo
                                                                            : table;
        QCOMPARE(w.preco, winner.preco);
        QCOMPARE(w.precoMinimo, winner.precoMinimo);
        // desconto3 and prazo are optionals in PriceSource; every source here sets them, so
        // dereferencing is valid.
        QCOMPARE(w.desconto3, *winner.desconto3);
        QCOMPARE(w.prazo, *winner.prazo);
    }

    // The winning promotion has a term of 0 and a financial discount of 0, so the result takes the
    // table's 30 and 1.5 instead.
    void winnerFallsBackForTermAndFinancialDiscount()
    {
        PriceSource table{m("10"), m("10"), m("0.01"), m("1.5"), 30};
        PriceSource promo{m("9"), m("9"), Money(), m("0"), 0};
        WinningPrice w = chooseWinner(table, &promo, nullptr);
        QCOMPARE(int(w.origin), int(PriceOrigin::Promotion));
        QCOMPARE(w.prazo, qint64(30));
        QCOMPARE(w.desconto3, m("1.5"));

        // A combo without term or financial discount leaves them to the
        // winning promotion.
        PriceSource promo2{m("9"), m("9"), Money(), m("4"), 50};
        // std::nullopt for both lets the combo inherit the winning promotion's 50 and 4.
        PriceSource combo{m("12"), m("12"), Money(), std::nullopt, std::nullopt};
        w = chooseWinner(table, &promo2, &combo);
        QCOMPARE(int(w.origin), int(PriceOrigin::Combo));
        QCOMPARE(w.precoLiquido, m("12"));
        QCOMPARE(w.prazo, qint64(50));
        QCOMPARE(w.desconto3, m("4"));
        // ... and a combo value of 0 falls back to the table's.
        PriceSource combo0{m("12"), m("12"), Money(), m("0"), 0};
        w = chooseWinner(table, &promo2, &combo0);
        // The promotion's 50 and 4 are passed over here: zero combo values go straight to the
        // table's, unlike std::nullopt.
        QCOMPARE(w.prazo, qint64(30));
        QCOMPARE(w.desconto3, m("1.5"));
    }

    // On the product grid the net 8.8850 becomes 8.88, and the real discount is recomputed from
    // it: 1 - 8.88 / 10 = 11.2 %. The in-order grid keeps 8.885 and the given 11.15.
    void rangeFigures_data()
    {
        QTest::addColumn<RangeCase>("c");
        // Short alias so the in-order rows fit on one line.
        const GridKind O = GridKind::InOrder;
        QTest::newRow("products rounds")
            << RangeCase{.preco = "10", .preco1 = "8.8850", .desconto = "11.15", .net = "8.88", .real = "11.2"};
        QTest::newRow("in-order keeps")
            << RangeCase{.grid = O, .preco = "10", .preco1 = "8.8850", .desconto = "11.15", .net = "8.885", .real = "11.15"};
        // preco1 8.00 is below the minimum 9.00, so the net rises to 9.00 and the real discount
        // falls to 1 - 9 / 10 = 10 %.
        QTest::newRow("products minimum")
            << RangeCase{.preco = "10", .preco1 = "8.00", .desconto = "20", .minimo = "9.00", .net = "9.00", .real = "10"};
        QTest::newRow("minimum off") << RangeCase{.preco = "10",
                                                  .preco1 = "8.00",
                                                  .desconto = "20",
                                                  .minimo = "9.00",
                                                  .applyMinimum = false,
                                                  .net = "8.00",
                                                  .real = "20"};
        // On the in-order grid the minimum 9.50 also lifts the net, giving 1 - 9.5 / 10 = 5 %.
        QTest::newRow("in-order minimum") << RangeCase{
            .grid = O, .preco = "10", .preco1 = "8.00", .desconto = "20", .minimo = "9.50", .net = "9.50", .real = "5"};
        // A minimum of 12 above the price 10 would give -20 %; the real discount is held at 0.
        QTest::newRow("negative becomes 0")
            << RangeCase{.preco = "10", .preco1 = "8.00", .desconto = "20", .minimo = "12.00", .net = "12.00", .real = "0"};
        QTest::newRow("price 0") << RangeCase{.preco = "0", .preco1 = "0", .desconto = "0", .net = "0", .real = "0"};
    }
    void rangeFigures()
    {
        QFETCH(RangeCase, c);
        const RangeFigures f = order::rangeFigures(c.grid, Money::fromText(c.preco), Money::fromText(c.preco1),
                                                   Money::fromText(c.desconto), Money::fromText(c.minimo), c.applyMinimum);
        QCOMPARE(f.precoLiquido, Money::fromText(c.net));
        QCOMPARE(f.descontoReal, Money::fromText(c.real));
    }

    // applicableRange returns the index of the row whose quantity span holds the quantity, or -1
    // when none does. A maximum of 0 leaves the range open above, so 12 falls in 10-0.
    void applicableRangeAndHighlight()
    {
        // Ranges 1-9 at 10.00 and 10-0 at 9.00 of one progressive promotion,
        // and another promotion 5-20 at 9.50.
        QVector<RangeRow> rows(3);
        rows[0].progressivoId = QStringLiteral("P");
        rows[0].quantidade = 1;
        rows[0].quantidadeMaxima = 9;
        rows[0].precoLiquido = m("10");
        rows[1].progressivoId = QStringLiteral("Q");
        rows[1].quantidade = 5;
        rows[1].quantidadeMaxima = 20;
        rows[1].precoLiquido = m("9.5");
        rows[2].progressivoId = QStringLiteral("P");
        rows[2].quantidade = 10;
        rows[2].quantidadeMaxima = 0;
        rows[2].precoLiquido = m("9");
        QCOMPARE(applicableRange(rows, 12), 2);
        QCOMPARE(applicableRange(rows, 3), 0);
        // Quantity 7 lies in both 1-9 at 10.00 and 5-20 at 9.50; index 1 is chosen, the one with
        // the lower net.
        QCOMPARE(applicableRange(rows, 7), 1);
        QCOMPARE(applicableRange(rows, 0), -1);
        // rangeHighlighted takes the row, the positioned range and the quantity. Row 0 shares
        // promotion P with the positioned row but 12 is outside 1-9, so it stays unlit.
        QVERIFY(rangeHighlighted(rows, 2, 2, 12));
        QVERIFY(!rangeHighlighted(rows, 0, 2, 12));
        QVERIFY(!rangeHighlighted(rows, 1, 2, 12)); // another promotion
        QVERIFY(rangeHighlighted(rows, 0, 0, 5));
        // Once 10-0 costs 50000, quantity 12 moves to 5-20 at 9.50, so among matching ranges the
        // lower net wins.
        rows[2].precoLiquido = m("50000");
        QCOMPARE(applicableRange(rows, 12), 1);
    }

    // Clearing the singleton first leaves every key empty, so the first read shows the defaults.
    void settingsFromSession()
    {
        SessionSettings &session = SessionSettings::instance();
        session.clear();
        PricingSettings s = PricingSettings::fromSession(session, false);
        QVERIFY(s.respeitaPrecoMinProduto); // empty counts as 'S'
        QVERIFY(!s.estoqueZerado);
        session.setText(QStringLiteral("respeita_preco_min_produto"), QStringLiteral("N"));
        session.setText(QStringLiteral("ESTOQUE_ZERADO"), QStringLiteral("S"));
        session.setText(QStringLiteral("VINCULO_PROM_TABELA"), QStringLiteral("S"));
        // Numbers are stored as Money and read back as integers, and the negative -2 keeps its
        // sign.
        session.setNumber(QStringLiteral("DIF_DATA_INICIAL_PROMO"), Money(3));
        session.setNumber(QStringLiteral("DIF_DATA_FINAL_PROMO"), Money(-2));
        s = PricingSettings::fromSession(session, true);
        QVERIFY(!s.respeitaPrecoMinProduto);
        QVERIFY(s.estoqueZerado);
        QVERIFY(s.vinculoPromTabela);
        // Setting VINCULO_PROM_TABELA to S does not turn on vinculoPromTabelaTipo.
        QVERIFY(!s.vinculoPromTabelaTipo);
        QCOMPARE(s.difDataInicialPromo, 3);
        QCOMPARE(s.difDataFinalPromo, -2);
        // Only the second fromSession call passes true, and after it promocaoFechada reads true.
        QVERIFY(s.promocaoFechada);
        // Cleared again so the values written here do not reach later tests that use the
        // singleton.
        session.clear();
    }

    // matches returns one char per appended product. "CD" would only match if ABC ran into DEF,
    // and "C DE" or "2 5" would only match by taking one word from each product, so all three must
    // miss both.
    void searchIndexKeepsProductsApart()
    {
        SearchIndex index;
        index.append("ABC", "12", "34");
        index.append("DEF", "56", "78");
        QCOMPARE(index.matches(SearchCondition(QStringLiteral("CD"))), (std::vector<char>{0, 0}));
        QCOMPARE(index.matches(SearchCondition(QStringLiteral("C DE"))), (std::vector<char>{0, 0}));
        QCOMPARE(index.matches(SearchCondition(QStringLiteral("2 5"))), (std::vector<char>{0, 0}));
        QCOMPARE(index.matches(SearchCondition(QStringLiteral("F"))), (std::vector<char>{0, 1}));
        // Blank search text matches every product.
        QCOMPARE(index.matches(SearchCondition(QStringLiteral(" "))), (std::vector<char>{1, 1}));
    }

    // Text words may appear in any order. Words matched against the id or barcode must appear in
    // the typed order: "12 78" finds 123478, but "78 12" does not.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("match");
        QTest::newRow("empty") << "" << "DIPIRONA" << "1" << "" << true;
        QTest::newRow("blanks only") << "   " << "DIPIRONA" << "1" << "" << true;
        QTest::newRow("two words any order") << "500MG  dipi" << "DIPIRONA 500MG GOTASEMS" << "1" << "" << true;
        QTest::newRow("word missing") << "DIPI  XAROPE" << "DIPIRONA 500MG" << "1" << "" << false;
        QTest::newRow("words across fields") << "GOTASEMS" << "DIPIRONAGOTASEMS" << "1" << "" << true;
        QTest::newRow("id in order") << "12  78" << "NOTHING" << "123478" << "" << true;
        QTest::newRow("id wrong order") << "78  12" << "NOTHING" << "123478" << "" << false;
        QTest::newRow("barcode in order") << " 789 55" << "NOTHING" << "1" << "7891234556" << true;
        QTest::newRow("lower case typed") << "dipirona" << "DIPIRONA" << "1" << "" << true;
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QString, haystack);
        QFETCH(QString, id);
        QFETCH(QString, barcode);
        QFETCH(bool, match);
        // First the condition alone, on one product's text, id and barcode.
        QCOMPARE(SearchCondition(typed).matches(haystack, id, barcode), match);

        // The index of many products answers the same for each of them, and
        // words never run from one product into the next.
        SearchIndex index;
        // The tested product sits between ABC500 and MG, so a typed "500MG" could only match by
        // joining neighbours; each neighbour must answer as it would alone.
        index.append(SearchCondition::text(QStringLiteral("ABC500")), "9", "");
        index.append(SearchCondition::text(haystack), SearchCondition::text(id), SearchCondition::text(barcode));
        index.append(SearchCondition::text(QStringLiteral("MG")), "78", "");
        const std::vector<char> hits = index.matches(SearchCondition(typed));
        QCOMPARE(bool(hits[1]), match);
        QCOMPARE(bool(hits[0]), SearchCondition(typed).matches(QStringLiteral("ABC500"), QStringLiteral("9"), QString()));
        QCOMPARE(bool(hits[2]), SearchCondition(typed).matches(QStringLiteral("MG"), QStringLiteral("78"), QString()));
    }

    // Every search folds both sides the same way: marks dropped after a
    // canonical decomposition, upper case. Latin-1 text takes a table, the
    // rest Unicode normalisation; both must agree.
    void searchFolding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("accents and case") << QStringLiteral("Álcool em gel 70%") << QStringLiteral("ALCOOL EM GEL 70%");
        QTest::newRow("tilde and cedilla") << QStringLiteral("ação Çç") << QStringLiteral("ACAO CC");
        QTest::newRow("plain ASCII") << QStringLiteral("abc-123 XYZ") << QStringLiteral("ABC-123 XYZ");
        QTest::newRow("every Latin-1 vowel") << QStringLiteral("àáâãäåèéêëìíîïòóôõöùúûüýÿñ")
                                             << QStringLiteral("AAAAAAEEEEIIIIOOOOOUUUUYYN");
        // Sharp s folds to two letters, so the folded text can be longer than the input.
        QTest::newRow("sharp s") << QStringLiteral("straße") << QStringLiteral("STRASSE");
        // A combining acute that is already separate is dropped, giving the same result as the
        // precomposed é.
        QTest::newRow("already decomposed") << QStringLiteral("cafe\u0301") << QStringLiteral("CAFE");
        QTest::newRow("beyond Latin-1") << QStringLiteral("ŝ ș ǎ") << QStringLiteral("S S A");
        // Marks are dropped but other signs, such as the dash and ®, pass through unchanged.
        QTest::newRow("other signs kept") << QStringLiteral("café–bar ®") << QStringLiteral("CAFE–BAR ®");
        QTest::newRow("Greek") << QStringLiteral("ά") << QStringLiteral("Α");
        QTest::newRow("empty") << QString() << QString();
    }
    // Four checks: the QString and UTF-8 forms agree, folding folded text changes nothing, and
    // appending two pieces gives the whole.
    void searchFolding()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(searchFolded(text), folded);
        QCOMPARE(searchFoldedUtf8(text), folded.toUtf8());
        QCOMPARE(searchFolded(folded), folded);
        // Character by character: a text folded in pieces folds whole.
        const qsizetype half = text.size() / 2;
        QByteArray pieces;
        appendSearchFolded(pieces, QStringView(text).left(half));
        appendSearchFolded(pieces, QStringView(text).mid(half));
        QCOMPARE(pieces, folded.toUtf8());
    }

    // Rows come from the shared test::searchCases list, each with its own name.
    void searchCasesFold_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        for (const test::SearchCase &c : test::searchCases())
            QTest::newRow(c.name) << c.typed << c.text << c.found;
    }
    // The same case must agree on three routes: a plain contains test on folded text,
    // SearchCondition::matches, and the index.
    void searchCasesFold()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(bool, found);
        QCOMPARE(searchContains(text, searchFolded(typed)), found);
        QCOMPARE(SearchCondition(typed).matches(text, QStringLiteral("0000001"), QString()), found);
        SearchIndex index;
        // A decoy product is appended first, so the case under test is at index 1 of the hits.
        index.append({QStringLiteral("OUTRO")}, QStringLiteral("0000002"), QString());
        index.append({text}, QStringLiteral("0000001"), QString());
        QCOMPARE(bool(index.matches(SearchCondition(typed))[1]), found);
    }
};

// Supplies main() for a test that needs no GUI. The generated .moc is included because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestPricingFormulas)
#include "test_pricing_formulas.moc"
