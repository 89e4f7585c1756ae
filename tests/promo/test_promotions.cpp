/*
 * A Qt test suite for the promotion module that builds one shared database fixture in initTestCase
 * and reads a PromoContext for customer C1 under price table T1. The fixture holds customers, a
 * price table, products in several stock and block states, and promotions each set up for one
 * listing case. Most tests open a PromotionCatalog with that context and a fixed day, then check
 * listings, lines, gifts and net prices. Other tests check the pure helpers, or drive
 * PromotionQuantityChain::commit while a ScriptedDialogPresenter records each dialog and replays
 * scripted answers. QtTest runs the slots in declaration order against the same database, so rows
 * added by one test (L1, M1, P8, P9, gifts) stay visible to the tests after it.
 */
#include "order/PricingFixture.h"

#include "base/Dialogs.h"
#include "promo/PromotionQuantity.h"
#include "promo/Promotions.h"
#include "support/ScriptedDialogPresenter.h"

#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::promo;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

// Lets LineTone be a QTest column type and be read back with QFETCH in lineTones.
Q_DECLARE_METATYPE(quorvel::promo::LineTone)

namespace {

// A fixed day makes the date windows deterministic: A5 starts two days after it, A6 five days
// after, and A7 ended the day before.
const QDate kToday(2024, 5, 10);

// -1 stands for an empty value in the tables below.
std::optional<qint64> opt(int v)
{
    // Any negative value maps to nullopt, while 0 stays a real value, so opt(0) and opt(-1)
    // compare differently (combo lines expect opt(0)).
    return v < 0 ? std::nullopt : std::optional<qint64>(v);
}

// Stock defaults to 100, and passing nullopt leaves the product without a stock figure. The
// barcode is "789" followed by the id, so P7 gives "789P7" as lines() expects.
ProductSpec product(const char *id, const char *name, std::optional<int> stock = 100)
{
    ProductSpec p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.barcode = QStringLiteral("789") + p.id;
    p.stock = stock;
    return p;
}

// Keeps the rows' order, so comparing with an expected list checks the sort as well as which
// promotions appear.
QStringList ids(const QVector<PromotionRow> &rows)
{
    QStringList out;
    for (const PromotionRow &r : rows)
        out << r.tabelaId;
    return out;
}

// Builds one promotion item band: quantity range qmin to qmax, price, first discount and an
// optional minimum price. A qmax of 0 is used for a range with no upper bound.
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

// Test class whose slots share the fixture and the context built once in initTestCase.
class TestPromotions : public QObject
{
    Q_OBJECT

    std::unique_ptr<PricingFixture> m_f;
    // Read once after all fixture rows exist, and reused by every catalog test.
    PromoContext m_context;

    // Baseline settings. difDataInicialPromo 3 lets a promotion starting up to three days ahead be
    // listed (A5 at +2 yes, A6 at +5 no), and difDataFinalPromo 0 drops one that ended yesterday.
    // qtdEstoquePopup 30 is the stock level below which the chain shows its notice. percEmbPadrao
    // 50 is the share of a box at which the chain offers to round up to full boxes.
    PromoSettings settings() const
    {
        PromoSettings s;
        s.pricing.difDataInicialPromo = 3;
        s.pricing.difDataFinalPromo = 0;
        s.qtdEstoquePopup = Money(30);
        s.percEmbPadrao = Money(50);
        return s;
    }

    // Reads the working quantity stored on the product row; a null column comes back as nullopt,
    // so -1 in the chain table means the product was taken out.
    std::optional<qint64> storedQuantity(const QString &id)
    {
        const QVariant v = db::scalar(m_f->db, QStringLiteral("select quantidade from produtos where produto_id = :p"),
                                      {{":p", id}});
        return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
    }

private Q_SLOTS:
    // One customer, one price table and a promotion per listing case, each
    // named after what it tests.
    void initTestCase()
    {
        // The fixture outlives every slot and is only released in cleanupTestCase.
        m_f = std::make_unique<PricingFixture>();
        PricingFixture &f = *m_f;
        f.customer(QStringLiteral("C1"), QStringLiteral("SP"));
        f.customer(QStringLiteral("C2"), QStringLiteral("SP"));
        f.priceTable(QStringLiteral("T1"), QStringLiteral("P"));
        f.product(product("P1", "AMOXICILINA"));
        f.product(product("P2", "BUSCOPAN"));
        f.product(product("P3", "CATAFLAN", 0));          // out of stock
        f.product(product("P4", "DORFLEX", std::nullopt)); // no stock row
        f.product(product("P5", "ENO"));                   // blocked for C1 in PRODUTOS_BLO_CLIENTE
        ProductSpec blocked = product("P6", "FLUOXETINA"); // blocked by a general block
        blocked.fabricanteId = QStringLiteral("F9");
        f.product(blocked);
        f.product(product("P7", "GELOL", 10));
        // A customer-specific block: P5 stays sellable for C2 but not for C1.
        f.exec("insert into produtos_blo_cliente (cliente_id, produto_id) values ('C1', 'P5')");
        // A general block on manufacturer F9 for the state SP. P6 carries fabricanteId F9, and
        // both customers are in SP.
        f.block(QStringLiteral("FABRICANTE"), QStringLiteral("F9"), QStringLiteral("UF"), QStringLiteral("SP"),
                QStringLiteral("N"));

        // Listed: an open promotion and a combo, each with a sellable line.
        f.promotion(QStringLiteral("A1"));
        // A1 has two bands for P1, 1-5 at 10 and 6-12 at 9. Its P3 line is out of stock, yet A1 is
        // still listed because P1 is sellable.
        f.promoItem(QStringLiteral("A1"), QStringLiteral("P1"), band(1, 5));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("P1"), band(6, 12, 9));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("P3"));
        // The "F" type makes F1 a combo, which the listing puts ahead of normal promotions.
        f.promotion(QStringLiteral("F1"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("F1"), QStringLiteral("P2"), band(2));
        // Not listed: every product out of stock, without stock, blocked.
        f.promotion(QStringLiteral("A2"));
        // Each A2 line fails for its own reason: zero stock, no stock figure, customer block,
        // manufacturer block. So A2 never shows up and lines("A2") returns nothing.
        f.promoItem(QStringLiteral("A2"), QStringLiteral("P3"));
        f.promoItem(QStringLiteral("A2"), QStringLiteral("P4"));
        f.promoItem(QStringLiteral("A2"), QStringLiteral("P5"));
        f.promoItem(QStringLiteral("A2"), QStringLiteral("P6"));
        // Another customer's promotion, and one listing C1 itself.
        f.promotion(QStringLiteral("A3"));
        f.promoItem(QStringLiteral("A3"), QStringLiteral("P1"));
        // Restricting A3 to C2 hides it from C1, while A4, restricted to C1, is listed.
        f.promoCustomer(QStringLiteral("A3"), QStringLiteral("C2"));
        f.promotion(QStringLiteral("A4"));
        f.promoItem(QStringLiteral("A4"), QStringLiteral("P1"));
        f.promoCustomer(QStringLiteral("A4"), QStringLiteral("C1"));
        // Dates: starts in two days (inside today + 3), starts in five days,
        // ended yesterday.
        f.promotion(QStringLiteral("A5"), QStringLiteral("A"), kToday.addDays(2));
        f.promoItem(QStringLiteral("A5"), QStringLiteral("P1"));
        f.promotion(QStringLiteral("A6"), QStringLiteral("A"), kToday.addDays(5));
        f.promoItem(QStringLiteral("A6"), QStringLiteral("P1"));
        f.promotion(QStringLiteral("A7"), QStringLiteral("A"), QDate(2024, 5, 1), kToday.addDays(-1));
        f.promoItem(QStringLiteral("A7"), QStringLiteral("P1"));
        // A combo on the customer's unavailable list.
        f.promotion(QStringLiteral("F2"), QStringLiteral("F"));
        // F2 is a sellable combo. It drops out only because listing() passes it in the unavailable
        // list given to open.
        f.promoItem(QStringLiteral("F2"), QStringLiteral("P2"));
        // Cash payment, not linked to T1.
        f.promotion(QStringLiteral("A8"), QStringLiteral("A"), QDate(2024, 5, 1), QDate(2024, 5, 31), QStringLiteral("V"));
        f.promoItem(QStringLiteral("A8"), QStringLiteral("P1"));
        // This link is what the "linked to the price table" listing row relies on to keep A1
        // alone.
        f.exec("insert into tabela_promocional_tabela (tabela_id, tabela_promocional_id) values ('T1', 'A1')");

        // contextNeedsCustomerAndTable shows that this customer document and T1 resolve to C1 with
        // payment condition P.
        m_context = *PromoContext::read(f.db, QStringLiteral("00.000.000/0001-C1"), QStringLiteral("T1"));
    }

    void cleanupTestCase() { m_f.reset(); }

    // An empty or unknown customer document, or an empty or unknown table, each give no context;
    // only both known give one.
    void contextNeedsCustomerAndTable_data()
    {
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("tabela");
        QTest::addColumn<bool>("found");
        QTest::newRow("both") << "00.000.000/0001-C1" << "T1" << true;
        QTest::newRow("no customer") << "" << "T1" << false;
        QTest::newRow("no table") << "00.000.000/0001-C1" << "" << false;
        QTest::newRow("unknown table") << "00.000.000/0001-C1" << "T9" << false;
        QTest::newRow("unknown customer") << "11.111.111/0001-11" << "T1" << false;
    }

    // When found, the context carries the customer id and the payment condition of table T1, set
    // to "P" in initTestCase.
    void contextNeedsCustomerAndTable()
    {
        QFETCH(QString, cnpj);
        QFETCH(QString, tabela);
        QFETCH(bool, found);
        const std::optional<PromoContext> c = PromoContext::read(m_f->db, cnpj, tabela);
        QCOMPARE(c.has_value(), found);
        if (found) {
            QCOMPARE(c->clienteId, QStringLiteral("C1"));
            QCOMPARE(c->condicaoPgto, QStringLiteral("P"));
        }
    }

    // Which promotions the customer sees, under each setting.
    void listing_data()
    {
        QTest::addColumn<bool>("vinculo");
        QTest::addColumn<bool>("vinculoTipo");
        QTest::addColumn<QStringList>("expected");
        // Combos first, then by name ("PROMO <id>").
        QTest::newRow("plain") << false << false << QStringList{"F1", "A1", "A4", "A5", "A8"};
        QTest::newRow("linked to the price table") << true << false << QStringList{"A1"};
        QTest::newRow("payment condition of the table") << false << true << QStringList{"F1", "A1", "A4", "A5"};
    }

    void listing()
    {
        QFETCH(bool, vinculo);
        QFETCH(bool, vinculoTipo);
        QFETCH(QStringList, expected);
        // Gives every promotion but A8 the table's condition 'P', so the payment-condition row
        // drops only A8. Repeating the update for each data row changes nothing.
        m_f->exec("update tabela_promocional set condicao_pgto = 'P' where tabela_id <> 'A8'");
        PromoSettings s = settings();
        s.pricing.vinculoPromTabela = vinculo;
        s.pricing.vinculoPromTabelaTipo = vinculoTipo;
        PromotionCatalog catalog(m_f->db, s);
        catalog.open(m_context, {QStringLiteral("F2")}, kToday);
        QCOMPARE(ids(catalog.promotions()), expected);
    }

    // Checks the display texts: 'P', 'V' and empty payment conditions map to three labels, and the
    // combo flag switches the promotion type label.
    void rowTexts()
    {
        PromotionRow r;
        r.condicaoPgto = QStringLiteral("P");
        QCOMPARE(r.tipoPgto(), QStringLiteral("A Prazo"));
        r.condicaoPgto = QStringLiteral("V");
        QCOMPARE(r.tipoPgto(), QStringLiteral("A Vista"));
        r.condicaoPgto = QString();
        QCOMPARE(r.tipoPgto(), QStringLiteral("Prazo/Vista"));
        QCOMPARE(r.tipoPromocao(), QStringLiteral("Normal"));
        r.combo = true;
        QCOMPARE(r.tipoPromocao(), QStringLiteral("Combo"));
    }

    // Lines: only products the customer can buy with stock above the line's
    // minimum, by name and then minimum, with the working quantity.
    void lines()
    {
        PricingFixture &f = *m_f;
        f.promotion(QStringLiteral("L1"));
        // Stock 10 equals this band's minimum of 10, so the line is dropped: stock must be
        // strictly above the minimum.
        f.promoItem(QStringLiteral("L1"), QStringLiteral("P7"), band(10)); // stock exactly 10
        f.promoItem(QStringLiteral("L1"), QStringLiteral("P7"), band(9, 9)); // stock 10 > 9
        f.promoItem(QStringLiteral("L1"), QStringLiteral("P2"), band(5, 9));
        f.promoItem(QStringLiteral("L1"), QStringLiteral("P2"), band(1, 4));
        f.promoItem(QStringLiteral("L1"), QStringLiteral("P5"));                          // blocked for the customer
        f.promoItem(QStringLiteral("L1"), QStringLiteral("P6"));                          // general block
        // Working quantities stored for P2 and P7 should appear on their lines.
        f.quantity(QStringLiteral("P2"), 3);
        // P7 gets its working quantity with a third argument "F9", and its line is then expected
        // to come back bloqueado.
        f.quantity(QStringLiteral("P7"), 4, QStringLiteral("F9"));

        PromotionCatalog catalog(f.db, settings());
        catalog.open(m_context, {}, kToday);
        const QVector<PromotionLine> lines = catalog.lines(QStringLiteral("L1"));
        // The three survivors are the two P2 bands and P7's 9-9 band. P5 and P6 are blocked and
        // P7's 10-minimum band has too little stock. BUSCOPAN sorts before GELOL, and P2's bands
        // sort by minimum, 1 before 5.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].produtoId, QStringLiteral("P2"));
        QCOMPARE(lines[0].qtdMin, 1);
        QCOMPARE(lines[1].qtdMin, 5);
        QCOMPARE(lines[0].quantidade, opt(3));
        QVERIFY(!lines[0].bloqueado);
        QCOMPARE(lines[2].produtoId, QStringLiteral("P7"));
        QCOMPARE(lines[2].qtdMin, 9);
        QVERIFY(lines[2].bloqueado);
        // Without verEstoque the stock column only says "SIM"; the combo check below shows the
        // figure itself once verEstoque is set.
        QCOMPARE(lines[2].estoqueTexto, QStringLiteral("SIM"));
        QCOMPARE(lines[2].codigoBarra, QStringLiteral("789P7"));
        QCOMPARE(lines[2].caixa, 12);
        QVERIFY(catalog.lines(QStringLiteral("A2")).isEmpty()); // not a listed promotion

        // Combo lines show 0 whatever the working quantity; the figure of
        // the stock when VER_ESTOQUE asks for it.
        PromoSettings s = settings();
        s.pricing.verEstoque = true;
        PromotionCatalog combos(f.db, s);
        combos.open(m_context, {}, kToday);
        const QVector<PromotionLine> kit = combos.lines(QStringLiteral("F1"));
        QCOMPARE(kit.size(), 1);
        QCOMPARE(kit[0].quantidade, opt(0));
        QVERIFY(kit[0].combo);
        QCOMPARE(kit[0].estoqueTexto, QStringLiteral("100"));
        // Clears the working quantities so later tests do not start with P2 or P7 already in the
        // order.
        f.quantity(QStringLiteral("P2"), std::nullopt);
        f.quantity(QStringLiteral("P7"), std::nullopt);
    }

    void netPrice_data()
    {
        QTest::addColumn<double>("preco");
        QTest::addColumn<double>("d1");
        QTest::addColumn<double>("d2");
        QTest::addColumn<double>("minimo"); // below 0: none
        QTest::addColumn<bool>("applyMinimum");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("discount");
        // 20 × 0.90 = 18 and 18 × 0.95 = 17.1, so the discount over the price is 1 − 17.1 / 20 =
        // 14.5%.
        QTest::newRow("two-step discount") << 20.0 << 10.0 << 5.0 << -1.0 << true << "17.1000" << "14.5000";
        // 10.25 × 0.9 = 9.225 rounds half to even to 9.22. The discount comes from the rounded
        // net: 1 − 9.22 / 10.25 = 10.0488%, shown as 10.05.
        QTest::newRow("halves to even") << 10.25 << 10.0 << 0.0 << -1.0 << true << "9.2200" << "10.0500";
        // The 18 minimum beats the 17.1 net, so the net is 18 and the discount becomes 1 − 18 / 20
        // = 10%.
        QTest::newRow("minimum above the net") << 20.0 << 10.0 << 5.0 << 18.0 << true << "18.0000" << "10.0000";
        QTest::newRow("minimum ignored") << 20.0 << 10.0 << 5.0 << 18.0 << false << "17.1000" << "14.5000";
        // A minimum of 25 raises the net above the price of 20; the discount would be −25% and is
        // expected as 0 instead.
        QTest::newRow("minimum above the price: no negative discount") << 20.0 << 0.0 << 0.0 << 25.0 << true << "25.0000"
                                                                        << "0.0000";
        // With a zero price both figures stay 0: the minimum of 5 is not applied, and no discount
        // is divided out of a zero price.
        QTest::newRow("price 0") << 0.0 << 10.0 << 0.0 << 5.0 << true << "0.0000" << "0.0000";
    }

    void netPrice()
    {
        QFETCH(double, preco);
        QFETCH(double, d1);
        QFETCH(double, d2);
        QFETCH(double, minimo);
        QFETCH(bool, applyMinimum);
        QFETCH(QString, net);
        QFETCH(QString, discount);
        // A negative minimo from the table becomes no minimum at all.
        const NetFigures f = promotionNet(Money::fromDouble(preco), Money::fromDouble(d1), Money::fromDouble(d2),
                                          minimo < 0 ? std::nullopt : std::optional<Money>(Money::fromDouble(minimo)),
                                          applyMinimum);
        QCOMPARE(f.precoLiquido.toString(4), net);
        QCOMPARE(f.desconto.toString(4), discount);
    }

    // The line's minimum applies with the setting or when the product may
    // not go below it; a gift's minimum only with the setting and the
    // promotion's own flag.
    void minimumPriceRules()
    {
        PricingFixture &f = *m_f;
        ProductSpec strict = product("P8", "HIDRATANTE");
        strict.ferirPrecoMinimo = QStringLiteral("N");
        f.product(strict);
        f.product(product("P9", "IBUPROFENO"));
        f.exec("update produtos set preco_minimo = 9.5 where produto_id = 'P9'");
        f.promotion(QStringLiteral("M1"));
        // Only M1 carries the promotion's own respect-minimum flag, so its gift takes the product
        // minimum while A1's gift does not.
        f.exec("update tabela_promocional set respeita_preco_min_produto = 'S' where tabela_id = 'M1'");
        // Price 10 with a 20% discount nets 8, under the line minimum of 9. The setting or P8's
        // strict flag decides whether 9 applies.
        f.promoItem(QStringLiteral("M1"), QStringLiteral("P8"), band(1, 0, 10, 20, 9));
        f.promoItem(QStringLiteral("M1"), QStringLiteral("P1"), band(1, 0, 10, 20, 9));
        // A gift of P9 (product minimum 9.5) against P1: price 10 less 10% nets 9, and the 9.5
        // minimum applies only with the setting on and M1's flag.
        f.exec("insert into tabela_promocional_item_brinde (tabela_id, produto_id, produto_ref_id, preco, desconto1, "
               "desconto2, quantidade, prazo) values ('M1', 'P9', 'P1', 10, 10, 0, 2, 30)");
        f.exec("insert into tabela_promocional_item_brinde (tabela_id, produto_id, produto_ref_id, preco, desconto1, "
               "desconto2, quantidade, prazo) values ('A1', 'P9', 'P1', 10, 10, 0, 1, 30)");

        struct Case
        {
            bool setting;
            const char *strictNet; // P8, FERIR_PRECO_MINIMO 'N'
            const char *plainNet;  // P1
            const char *giftNet;   // gift of M1 (promotion respects minimums)
            const char *otherGiftNet; // gift of A1 (it does not)
        };
        // With the setting on, both lines rise to 9 and M1's gift to 9.5. With it off, only strict
        // P8 keeps 9, P1 drops to 8, and M1's gift stays at 9. A1's gift is 9 in both cases.
        for (const Case &c : {Case{true, "9.0000", "9.0000", "9.5000", "9.0000"},
                              Case{false, "9.0000", "8.0000", "9.0000", "9.0000"}}) {
            PromoSettings s = settings();
            s.pricing.respeitaPrecoMinProduto = c.setting;
            PromotionCatalog catalog(f.db, s);
            catalog.open(m_context, {}, kToday);
            const QVector<PromotionLine> lines = catalog.lines(QStringLiteral("M1"));
            QCOMPARE(lines.size(), 2);
            // AMOXICILINA (P1) sorts before HIDRATANTE (P8), so the strict line comes second.
            QCOMPARE(lines[0].produtoId, QStringLiteral("P1"));
            QCOMPARE(lines[0].precoLiquido.toString(4), QString::fromLatin1(c.plainNet));
            QCOMPARE(lines[1].precoLiquido.toString(4), QString::fromLatin1(c.strictNet));
            const QVector<GiftLine> gifts = catalog.gifts(QStringLiteral("P1"));
            QCOMPARE(gifts.size(), 2);
            // Same gift product: by quantity.
            QCOMPARE(gifts[0].tabelaId, QStringLiteral("A1"));
            QCOMPARE(gifts[0].precoLiquido.toString(4), QString::fromLatin1(c.otherGiftNet));
            QCOMPARE(gifts[1].precoLiquido.toString(4), QString::fromLatin1(c.giftNet));
            QCOMPARE(gifts[1].nomeProduto, QStringLiteral("IBUPROFENO"));
        }
    }

    void lineTones_data()
    {
        QTest::addColumn<int>("stock");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<bool>("gift");
        QTest::addColumn<LineTone>("tone");
        // Lines in lineTones use the range 6-12. No stock wins over an in-range gift; outside the
        // range wins over the gift flag; an in-range gift wins over being in the order; and a line
        // without a quantity gets the default tone.
        QTest::newRow("no stock wins") << 0 << 8 << true << LineTone::NoStock;
        QTest::newRow("below the range") << 50 << 5 << true << LineTone::OutOfRange;
        QTest::newRow("above the range") << 50 << 13 << false << LineTone::OutOfRange;
        QTest::newRow("gift") << 50 << 8 << true << LineTone::Gift;
        QTest::newRow("in the order") << 50 << 8 << false << LineTone::InOrder;
        QTest::newRow("plain") << 50 << -1 << false << LineTone::Default;
    }

    void lineTones()
    {
        QFETCH(int, stock);
        QFETCH(int, quantity);
        QFETCH(bool, gift);
        QFETCH(LineTone, tone);
        PromotionLine l;
        l.estoque = Money(stock);
        l.quantidade = opt(quantity);
        l.brinde = gift;
        l.qtdMin = 6;
        l.qtdMax = 12;
        QCOMPARE(lineTone(l), tone);
    }

    void keys_data()
    {
        QTest::addColumn<bool>("combo");
        QTest::addColumn<bool>("kitItem");
        QTest::addColumn<bool>("gift");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("messages");
        // The key kind is passed as an int column and cast back to order::QuantityKey in keys().
        const int digit = int(order::QuantityKey::Digit), other = int(order::QuantityKey::Other);
        QTest::newRow("digit") << false << false << false << digit << true << QStringList{};
        QTest::newRow("enter") << false << false << false << int(order::QuantityKey::Enter) << true << QStringList{};
        // A key that is not a quantity key is refused before the combo check, so no message
        // appears even on a combo.
        QTest::newRow("letter is swallowed quietly") << true << false << false << other << false << QStringList{};
        QTest::newRow("combo") << true << false << false << digit << false << QStringList{kMsgClosedPromotion};
        QTest::newRow("product in a kit") << false << true << false << digit << false << QStringList{kMsgPackageItem};
        // A line with gifts refuses even Backspace and shows the same message as a product in a
        // kit.
        QTest::newRow("line with gifts") << false << false << true << int(order::QuantityKey::Backspace) << false
                                         << QStringList{kMsgPackageItem};
    }

    void keys()
    {
        QFETCH(bool, combo);
        QFETCH(bool, kitItem);
        QFETCH(bool, gift);
        QFETCH(int, key);
        QFETCH(bool, accepted);
        QFETCH(QStringList, messages);
        PromotionLine l;
        l.combo = combo;
        l.bloqueado = kitItem;
        l.brinde = gift;
        // The presenter exists before the call so every dialog the check raises is recorded in
        // texts().
        ScriptedDialogPresenter dialogs;
        QCOMPARE(promotionKeyAccepted(l, order::QuantityKey(key)), accepted);
        QCOMPARE(dialogs.texts(), messages);
    }

    // The whole chain on one line: what is shown or asked, in which order,
    // and what the working order ends up with.
    void chain_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("qmin");
        QTest::addColumn<int>("qmax");
        QTest::addColumn<int>("multiple");
        QTest::addColumn<int>("box");
        // In this table -1 means absent for current, stock, handedOver and stored, and a limit of
        // 0 means no daily limit.
        QTest::addColumn<int>("stock"); // -1: no stock figure
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("handedOver");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("messages");

        using C = PromotionQuantityChain;
        const QString low = order::QuantityChain::lowStockMessage(order::GridKind::InOrder);
        // Below the minimum the product is removed rather than raised to 6.
        QTest::newRow("5 in a range 6-12 leaves the product out") << "5" << -1 << 6 << 12 << 1 << 0 << 500 << 0 << -1
                                                                  << QList<int>{} << -1
                                                                  << QStringList{C::minimumMessage(6)};
        QTest::newRow("13 in a range 6-12 orders 12") << "13" << -1 << 6 << 12 << 1 << 0 << 500 << 0 << -1 << QList<int>{}
                                                      << 12 << QStringList{C::maximumMessage(12)};
        QTest::newRow("range without maximum") << "40" << -1 << 6 << 0 << 1 << 0 << 500 << 0 << -1 << QList<int>{} << 40
                                               << QStringList{};
        // 8 is not a multiple of 6, so the chain proposes the next multiple, 12. Sim stores 12,
        // while Não in the next row restores the cell's previous 6.
        QTest::newRow("multiple 6, typed 8, Sim") << "8" << -1 << 1 << 0 << 6 << 0 << 500 << 0 << -1
                                                  << QList<int>{mrYes} << 12
                                                  << QStringList{order::QuantityChain::multipleQuestion(6, 12)};
        QTest::newRow("multiple 6, typed 8, Não keeps the cell") << "8" << 6 << 1 << 0 << 6 << 0 << 500 << 0 << -1
                                                                 << QList<int>{mrNo} << 6
                                                                 << QStringList{order::QuantityChain::multipleQuestion(6, 12)};
        // 16 is 6 past one box of 10, and 6 reaches the 50% threshold, so it offers 20, two full
        // boxes. 14 is only 4 past, below 5, so nothing is offered.
        QTest::newRow("box 10 at 50%, typed 16, proposes 20") << "16" << -1 << 1 << 0 << 1 << 10 << 500 << 0 << -1
                                                              << QList<int>{mrYes} << 20 << QStringList{C::boxQuestion(20, 2)};
        QTest::newRow("box offer declined") << "16" << -1 << 1 << 0 << 1 << 10 << 500 << 0 << -1 << QList<int>{mrNo} << 16
                                            << QStringList{C::boxQuestion(20, 2)};
        QTest::newRow("box 10 at 50%, typed 14, proposes nothing") << "14" << -1 << 1 << 0 << 1 << 10 << 500 << 0 << -1
                                                                   << QList<int>{} << 14 << QStringList{};
        // A typed 20 above stock 15 brings up the low-stock notice but keeps 20. Stock 20 under
        // the notice level of 30 does the same for 5, and so does a line with no stock figure.
        QTest::newRow("low stock keeps the value") << "20" << -1 << 1 << 0 << 1 << 0 << 15 << 0 << -1 << QList<int>{} << 20
                                                   << QStringList{low};
        QTest::newRow("stock below the notice level") << "5" << -1 << 1 << 0 << 1 << 0 << 20 << 0 << -1 << QList<int>{}
                                                      << 5 << QStringList{low};
        QTest::newRow("no stock figure") << "5" << -1 << 1 << 0 << 1 << 0 << -1 << 0 << -1 << QList<int>{} << 5
                                         << QStringList{low};
        // A daily limit of 5 cuts the typed 8 down to 5 and says so.
        QTest::newRow("daily limit") << "8" << -1 << 1 << 0 << 1 << 0 << 500 << 5 << -1 << QList<int>{} << 5
                                     << QStringList{order::QuantityChain::limitMessage(order::GridKind::InOrder, 5)};
        // 0 or an empty entry removes the product without any dialog, whatever the range, multiple
        // or box.
        QTest::newRow("0 takes it out") << "0" << 7 << 6 << 12 << 6 << 10 << 500 << 0 << -1 << QList<int>{} << -1
                                        << QStringList{};
        QTest::newRow("empty takes it out") << "" << 7 << 6 << 12 << 1 << 0 << 500 << 0 << -1 << QList<int>{} << -1
                                            << QStringList{};
        QTest::newRow("the image window's quantity replaces the typed one") << "3" << -1 << 1 << 0 << 1 << 0 << 500 << 0
                                                                            << 9 << QList<int>{} << 9 << QStringList{};
        // 30 is cut to the maximum 25, then rounded to the next multiple of 4, 28. Since 28 is 8
        // past two boxes of 10, full boxes give 30; each step's dialog appears in that order.
        QTest::newRow("maximum, multiple, box in that order") << "30" << -1 << 1 << 25 << 4 << 10 << 500 << 0 << -1
                                                              << QList<int>{mrYes, mrYes} << 30
                                                              << QStringList{C::maximumMessage(25),
                                                                             order::QuantityChain::multipleQuestion(4, 28),
                                                                             C::boxQuestion(30, 3)};
    }

    void chain()
    {
        QFETCH(QString, typed);
        QFETCH(int, current);
        QFETCH(int, qmin);
        QFETCH(int, qmax);
        QFETCH(int, multiple);
        QFETCH(int, box);
        QFETCH(int, stock);
        QFETCH(int, limit);
        QFETCH(int, handedOver);
        QFETCH(QList<int>, answers);
        QFETCH(int, stored);
        QFETCH(QStringList, messages);

        // Stores the same starting quantity as the line holds, so the database and the line agree
        // before commit.
        m_f->quantity(QStringLiteral("P1"), current < 0 ? std::nullopt : std::optional<int>(current));
        PromotionLine l;
        l.produtoId = QStringLiteral("P1");
        l.quantidade = opt(current);
        l.qtdMin = qmin;
        l.qtdMax = qmax;
        l.multiploVenda = multiple;
        l.caixa = box;
        l.estoque = stock < 0 ? std::nullopt : std::optional<Money>(Money(stock));
        l.quantidadeLimiteVenda = limit;

        PromotionQuantityChain chain(m_f->db, settings());
        ScriptedDialogPresenter dialogs;
        dialogs.answers = answers;
        // The third argument, when present, replaces the typed text as the quantity to commit.
        const PromotionQuantityOutcome out = chain.commit(l, typed, opt(handedOver));
        QCOMPARE(dialogs.texts(), messages);
        QVERIFY(out.ran);
        // Every row in the table runs and writes, including the removals, which clear the stored
        // quantity and the cell text.
        QVERIFY(out.written);
        QCOMPARE(out.quantity, opt(stored));
        QCOMPARE(storedQuantity(QStringLiteral("P1")), opt(stored));
        QCOMPARE(out.cellText, stored < 0 ? QString() : QString::number(stored));
        // The kit mark is never touched.
        QVERIFY(db::scalar(m_f->db, QStringLiteral("select tabela_promocional_id from produtos where produto_id = 'P1'"))
                    .isNull());
    }

    void sameValueDoesNothing()
    {
        m_f->quantity(QStringLiteral("P1"), 7);
        PromotionLine l;
        l.produtoId = QStringLiteral("P1");
        // Committing the quantity already on the line does nothing, although the minimum of 8
        // would otherwise warn.
        l.quantidade = 7;
        l.qtdMin = 8; // would warn
        PromotionQuantityChain chain(m_f->db, settings());
        ScriptedDialogPresenter dialogs;
        QVERIFY(!chain.commit(l, QStringLiteral("7")).ran);
        l.quantidade.reset();
        // An empty entry on a line without a quantity is likewise no change, so no dialog appears
        // and the stored 7 stays.
        QVERIFY(!chain.commit(l, QString()).ran);
        QVERIFY(dialogs.requests.isEmpty());
        QCOMPARE(storedQuantity(QStringLiteral("P1")), opt(7));
    }

    void noticesHaveTheirKinds()
    {
        m_f->quantity(QStringLiteral("P1"), std::nullopt);
        PromotionLine l;
        l.produtoId = QStringLiteral("P1");
        l.qtdMax = 4;
        l.multiploVenda = 3;
        l.estoque = Money(2);
        PromotionQuantityChain chain(m_f->db, settings());
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes};
        // Typed 5 over a maximum of 4 gives a Close-only warning. 4 is not a multiple of 3, so a
        // Yes/No confirmation defaults to Yes and is answered Yes. Stock 2 is below both the
        // quantity and the level of 30, which gives an information dialog with Cancel.
        chain.commit(l, QStringLiteral("5"));
        QCOMPARE(dialogs.requests.size(), 3);
        QCOMPARE(dialogs.requests[0].kind, int(mtWarning));
        QCOMPARE(dialogs.requests[0].buttons, quint16(mbClose));
        QCOMPARE(dialogs.requests[1].kind, int(mtConfirmation));
        QCOMPARE(dialogs.requests[1].buttons, quint16(mbYes | mbNo));
        QCOMPARE(dialogs.requests[1].defaultResult, int(mrYes));
        QCOMPARE(dialogs.requests[2].kind, int(mtInformation));
        QCOMPARE(dialogs.requests[2].buttons, quint16(mbCancel));
    }
};

// Runs the tests without a GUI application, as they only use the database and the scripted dialog
// presenter.
QTEST_GUILESS_MAIN(TestPromotions)
#include "test_promotions.moc"
