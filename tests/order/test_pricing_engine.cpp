/*
 * Checks PricingEngine as loaded from a PricingFixture database for customer "1" and price table
 * "T1": the product and in-order lists, search and filters, promotion choice and validity,
 * quantity ranges, tax and order sums, refreshes of the working order, KeptPricingEngine reuse and
 * the two read paths of LoadReader. Each test builds its own fixture, and most start from basic(),
 * whose P1 at 10.00 is the table price promotions are measured against. Products are found by id
 * through indexOf, and rows are read per GridKind because the products grid and the in-order grid
 * can price the same product differently. List orders in the expectations are part of what is
 * checked.
 */
#include "PricingFixture.h"

#include "db/TableGenerations.h"
#include "order/KeptPricingEngine.h"
#include "order/PricingEngine.h"
#include "support/SearchCases.h"

#include <QtTest>

#include <functional>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

namespace {

// Parsing decimal text keeps expected figures such as 9.5 or 0.14 exact, with no trip through
// double.
Money m(const char *text)
{
    return Money::fromText(QString::fromLatin1(text));
}

// Only id and name are set; stock, group, category and the rest keep the ProductSpec defaults the
// fixture gives them.
ProductSpec prod(const char *id, const char *name)
{
    ProductSpec p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    return p;
}

// Keeps the order of the indexes, so comparing its result checks the list order as well.
QStringList ids(const PricingEngine &e, const QVector<int> &indexes)
{
    QStringList out;
    for (int i : indexes)
        out << e.product(i).produtoId;
    return out;
}

// A product the engine did not load gives a default ListRow, so the test fails on the compared
// fields rather than on a bad index.
ListRow rowOf(const PricingEngine &e, const char *id, GridKind kind = GridKind::Products)
{
    const int i = e.indexOf(QString::fromLatin1(id));
    if (i < 0)
        return ListRow();
    return e.row(i, kind);
}

// Customer "1" in SP, price table "T1", product P1 at 10.00 in it.
void basic(PricingFixture &f)
{
    f.customer(QStringLiteral("1"));
    f.priceTable(QStringLiteral("T1"));
    f.product(prod("P1", "PRODUTO UM"));
    f.tableItem(QStringLiteral("T1"), QStringLiteral("P1"));
}

// Customer "1" and table "T1" always; settings default unless a test passes its own.
void load(PricingEngine &e, PricingFixture &f, const PricingSettings &s = PricingSettings())
{
    const auto r = e.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), s);
    QVERIFY2(r.ok, qPrintable(r.message));
}

// Everything a load put in the engine, one line per product, tax row and
// promotional line, with the prices of both grids.
QStringList engineText(const PricingEngine &e)
{
    // Each line is joined with '|' and figures use four places, so two engines that differ
    // anywhere, even in rounding, give different lists.
    QStringList out;
    const CustomerInfo &c = e.customer();
    out << QStringList{c.clienteId, c.cnpj, c.razaoSocial, c.uf, c.cidadeId, QString::number(c.st),
                       QString::number(c.prazoMedioMaximo)}
               .join(QLatin1Char('|'));
    const PriceTableInfo &t = e.priceTable();
    out << QStringList{t.tabelaId, t.nome, t.condicaoPgto, t.valorMinimo.toString(4)}.join(QLatin1Char('|'));
    out << e.validUntil().toString(Qt::ISODateWithMs);
    // "null" tells an absent value apart from a zero one.
    const auto opt = [](const auto &v) { return v ? QString::number(*v) : QStringLiteral("null"); };
    const auto optMoney = [](const std::optional<Money> &v) { return v ? v->toString(4) : QStringLiteral("null"); };
    for (int i = 0; i < e.productCount(); ++i) {
        const Product &p = e.product(i);
        out << QStringList{p.produtoId, p.nomeProduto, p.codigoBarra, p.referencia, p.principioAtivo, p.fabricanteId,
                           p.nomeFabricante, p.fornecedorId, p.grupoId, p.nomeCategoria, p.imagem, p.tributacao,
                           p.bloqueado, p.promocionalBloqueado, p.ferirPrecoMinimo, p.pmc.toString(4),
                           p.descontoBloqueado.toString(4), QString::number(p.embalagemPadrao),
                           QString::number(p.multiploVenda), QString::number(p.quantidadeLimiteVenda),
                           optMoney(p.estoque), QString::number(p.estoqueNovo), p.precoTabela.toString(4),
                           p.precoMinimoTabela.toString(4), optMoney(p.precoMinimoItem), p.descontoTabela.toString(4),
                           p.precoLiquidoTabela.toString(4), optMoney(p.desconto3Tabela), QString::number(p.prazoTabela),
                           p.effectiveNetTabela.toString(4), QString::number(p.promocao), QString::number(p.comboAny),
                           QString::number(p.openEnd - p.openBegin), QString::number(p.comboEnd - p.comboBegin),
                           opt(p.quantidade), p.comboMark, p.dataHoraAlteracao.toString(Qt::ISODateWithMs)}
                   .join(QLatin1Char('|'));
        // Only products with a tax row for the customer's state add this line.
        if (const TaxRow *tax = e.taxRow(i))
            out << QStringList{tax->produtoIdSt, tax->ivaInterno.toString(4), tax->redutorInterno.toString(4),
                               tax->redutorInternoIcms.toString(4), tax->ivaExterno.toString(4),
                               tax->redutorExterno.toString(4), tax->redutorExternoIcms.toString(4),
                               tax->icms.toString(4), tax->icmsInterno.toString(4)}
                       .join(QLatin1Char('|'));
        // Both grids are written because a product can be priced differently in each, as the
        // unavailable combo test shows.
        for (const GridKind kind : {GridKind::Products, GridKind::InOrder}) {
            const PricedItem &r = e.priced(i, kind);
            out << QStringList{QString::number(r.promoTable), r.preco.toString(4), r.precoLiquido.toString(4),
                               r.valorSt.toString(4), r.totalLiquido.toString(4), QString::number(r.prazoView)}
                       .join(QLatin1Char('|'));
        }
        // Walks from openBegin to comboEnd, covering the product's open promotional lines and then
        // its combo lines.
        for (int j = p.openBegin; j < p.comboEnd; ++j) {
            const PromoItem &it = e.promoItems()[size_t(j)];
            const PromoTable &pt = e.promoTable(it.table);
            out << QStringList{pt.id, QString(pt.tipo), pt.nome, pt.condicaoPgto, QString::number(it.quantidade),
                               QString::number(it.quantidadeMaxima), it.preco.toString(4), optMoney(it.precoMinimo),
                               it.desconto.toString(4), optMoney(it.desconto3), opt(it.prazo), it.precoLiquido.toString(4),
                               it.preco1.toString(4), it.effectiveNet.toString(4), it.progressivoId, it.brinde,
                               it.qtdMaxBloqueada}
                       .join(QLatin1Char('|'));
        }
    }
    return out;
}

// One promotion against the validity rules: its days around today, whom and
// which table it is linked to, the settings that shift or require those
// links, and whether its price applies.
struct ValidityCase
{
    // Offsets are added to the fixed day set in promotionValidity, so negative values lie before
    // it.
    int startsIn = 0; // the first day, in days from today
    int endsIn = 0;   // the last day, in days from today
    QString linkedCustomer{}; // empty: no customer rows; the order's customer is "1"
    // Adds a row linking the promotion to table "T1".
    bool linkedToTable = false;
    QString condicao = QStringLiteral("A"); // the promotion's payment kind
    int difInicial = 0; // DIF_DATA_INICIAL_PROMO
    int difFinal = 0;   // DIF_DATA_FINAL_PROMO
    bool vinculo = false;     // VINCULO_PROM_TABELA
    bool vinculoTipo = false; // VINCULO_PROM_TABELA_TIPO
    // Whether the promotional price 9 replaces the table price 10 for P1.
    bool applies = false;
};

} // namespace

// Registers the struct so one QTest column carries a whole case.
Q_DECLARE_METATYPE(ValidityCase)

class TestPricingEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadRefusesMissingCustomerOrTable_data()
    {
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("tabela");
        QTest::addColumn<QString>("message");
        // An unknown customer or table gives the same message as an empty one.
        QTest::newRow("no customer") << "" << "T1" << "Favor Informar Razão Social!";
        QTest::newRow("no table") << "1" << "" << "Favor Informar Tabela de Preços!";
        QTest::newRow("unknown customer") << "9" << "T1" << "Favor Informar Razão Social!";
        QTest::newRow("unknown table") << "1" << "TX" << "Favor Informar Tabela de Preços!";
    }
    // A refused load leaves the engine unloaded and both lists empty.
    void loadRefusesMissingCustomerOrTable()
    {
        QFETCH(QString, cliente);
        QFETCH(QString, tabela);
        QFETCH(QString, message);
        PricingFixture f;
        basic(f);
        PricingEngine e;
        const auto r = e.load(f.db, cliente, tabela, PricingSettings());
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QVERIFY(!e.isLoaded());
        QVERIFY(e.productList(ProductQuery()).isEmpty());
        QVERIFY(e.inOrderList().isEmpty());
    }

    void winnerThroughTheLists_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<double>("promoPrice");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("tableId");
        QTest::addColumn<bool>("promocao");
        QTest::addColumn<bool>("combo");
        // P1's table price is 10.00: a promotion wins only below it, so 10.00 leaves no
        // promotional table, while a combo (kind "F") wins at 12.00 even above it.
        QTest::newRow("promotion 9.99") << "A" << 9.99 << "9.99" << "PR" << true << false;
        QTest::newRow("promotion 10.00") << "A" << 10.00 << "10.00" << "" << false << false;
        QTest::newRow("combo 12.00") << "F" << 12.00 << "12.00" << "PR" << false << true;
    }
    void winnerThroughTheLists()
    {
        QFETCH(QString, tipo);
        QFETCH(double, promoPrice);
        QFETCH(QString, net);
        QFETCH(QString, tableId);
        QFETCH(bool, promocao);
        QFETCH(bool, combo);
        PricingFixture f;
        basic(f);
        f.promotion(QStringLiteral("PR"), tipo);
        PromoItemSpec pi;
        pi.preco = promoPrice;
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P1"), pi);
        PricingEngine e;
        load(e, f);
        const ListRow r = rowOf(e, "P1");
        QCOMPARE(r.price.precoLiquido, Money::fromText(net));
        QCOMPARE(r.price.preco, Money::fromText(net));
        QCOMPARE(r.tabelaPromocionalId, tableId);
        QCOMPARE(r.promocao, promocao);
        QCOMPARE(r.combo, combo);
        // The winning price is the net price itself, so no discount is shown.
        QCOMPARE(r.price.desconto, Money());
    }

    // Range 10 to 0 applies from 10 up; a product outside the order is
    // priced as for one unit.
    void quantityRanges()
    {
        PricingFixture f;
        basic(f);
        f.product(prod("P2", "PRODUTO DOIS"));
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"));
        f.promotion(QStringLiteral("PR"));
        PromoItemSpec from10;
        from10.preco = 9.0;
        // With qmax 0 the range has no upper end.
        from10.qmin = 10;
        from10.qmax = 0;
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P1"), from10);
        PromoItemSpec upTo5;
        upTo5.preco = 9.5;
        upTo5.qmin = 1;
        upTo5.qmax = 5;
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P2"), upTo5);
        // Quantity 9 is below the range's 10, so P1 loads at the table price.
        f.quantity(QStringLiteral("P1"), 9);

        PricingEngine e;
        load(e, f);
        QCOMPARE(rowOf(e, "P1").price.precoLiquido, m("10"));
        QCOMPARE(rowOf(e, "P2").price.precoLiquido, m("9.5")); // quantity null: as for 1

        const int p1 = e.indexOf(QStringLiteral("P1"));
        const int p2 = e.indexOf(QStringLiteral("P2"));
        // 9999999 checks the open upper end; the in-order total is the quantity times 9.00 in
        // Money's raw units.
        for (qint64 q : {qint64(10), qint64(9999999)}) {
            e.setQuantity(p1, q, Clock::now());
            QCOMPARE(e.row(p1, GridKind::Products).price.precoLiquido, m("9"));
            QCOMPARE(e.row(p1, GridKind::InOrder).price.totalLiquido, Money::fromRaw(q * 9 * Money::Scale));
        }
        // Quantity 0 is outside the range again and falls back to 10.
        e.setQuantity(p1, 0, Clock::now());
        QCOMPARE(e.row(p1, GridKind::Products).price.precoLiquido, m("10"));
        // Quantity 6 is above P2's maximum of 5, so the table price returns.
        e.setQuantity(p2, 6, Clock::now());
        QCOMPARE(e.row(p2, GridKind::Products).price.precoLiquido, m("10"));
        e.setQuantity(p2, 5, Clock::now());
        QCOMPARE(e.row(p2, GridKind::Products).price.precoLiquido, m("9.5"));
    }

    void termsAndFinancialDiscount()
    {
        PricingFixture f;
        basic(f);
        f.product(prod("P2", "PRODUTO DOIS"));
        ItemSpec i;
        i.prazo = 30;
        i.d3 = 1.5;
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"), i);
        // G1 gives 45 days in "T1"; the row for "T9" belongs to another table and is ignored.
        f.exec("insert into grupo_produto_prazo (grupo_id, tabela_id, prazo) values ('G1', 'T1', 45)");
        f.exec("insert into grupo_produto_prazo (grupo_id, tabela_id, prazo) values ('G2', 'T1', 0)");
        f.exec("insert into grupo_produto_prazo (grupo_id, tabela_id, prazo) values ('G3', 'T9', 50)");
        // P2 moves to G2, whose term of 0 is ignored in favour of the item's 30.
        f.exec("update produtos set grupo_id = 'G2' where produto_id = 'P2'");
        f.promotion(QStringLiteral("PR"));
        PromoItemSpec pi;
        pi.preco = 9;
        // A promotional term and DESCONTO3 of 0 both fall back to the table item's values, as the
        // last two checks show.
        pi.prazo = 0;
        pi.d3 = 0;
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P2"), pi);

        PricingEngine e;
        load(e, f);
        const ListRow r1 = rowOf(e, "P1");
        QCOMPARE(r1.product->prazoTabela, qint64(45)); // group term over the item's 30
        QCOMPARE(r1.price.prazoView, qint64(45));
        const ListRow r2 = rowOf(e, "P2");
        QCOMPARE(r2.tabelaPromocionalId, QStringLiteral("PR"));
        QCOMPARE(r2.product->prazoTabela, qint64(30)); // group term 0 does not count
        QCOMPARE(r2.price.prazo, qint64(30));          // promotional term 0 falls back
        QCOMPARE(r2.price.desconto3, m("1.5"));        // promotional DESCONTO3 0 falls back
    }

    void generalBlocks_data()
    {
        // Each row hides or allows products by origin and scope; "N" hides, "S" allows.
        QTest::addColumn<QStringList>("rows"); // origin kind|origin id|scope|scope value|authorised
        QTest::addColumn<bool>("listed");
        QTest::newRow("no rows") << QStringList() << true;
        QTest::newRow("manufacturer N in state") << QStringList{"FABRICANTE|F1|UF|SP|N"} << false;
        // An "S" row for this product and customer lets it through despite the state-wide "N".
        QTest::newRow("N in state, S for product and customer")
            << QStringList{"FABRICANTE|F1|UF|SP|N", "PRODUTO|P1|CLIENTE|1|S"} << true;
        QTest::newRow("other state") << QStringList{"FABRICANTE|F1|UF|MG|N"} << true;
        QTest::newRow("group N in city") << QStringList{"GRUPO_PRODUTO|G1|CIDADE|100|N"} << false;
        QTest::newRow("supplier S for customer") << QStringList{"FORNECEDOR|R1|CLIENTE|1|S"} << true;
        QTest::newRow("other customer") << QStringList{"PRODUTO|P1|CLIENTE|2|N"} << true;
        // An "S" for the same origin in another scope also lets it through.
        QTest::newRow("N and S same origin") << QStringList{"FABRICANTE|F1|UF|SP|N", "FABRICANTE|F1|CIDADE|100|S"} << true;
        QTest::newRow("other manufacturer") << QStringList{"FABRICANTE|F9|UF|SP|N"} << true;
    }
    // The blocking rows are written before the load, and a quantity is set so the in-order list is
    // checked too: a hidden product leaves it as well.
    void generalBlocks()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, listed);
        PricingFixture f;
        basic(f);
        for (const QString &row : rows) {
            const QStringList v = row.split(QLatin1Char('|'));
            f.block(v[0], v[1], v[2], v[3], v[4]);
        }
        f.quantity(QStringLiteral("P1"), 2);
        PricingEngine e;
        load(e, f);
        QCOMPARE(e.productList(ProductQuery()).size(), listed ? 1 : 0);
        QCOMPARE(e.inOrderList().size(), listed ? 1 : 0);
    }

    // Without stock row, category, price-table item, or blocked for the
    // customer: never listed, not even with a working quantity.
    void hiddenProducts()
    {
        PricingFixture f;
        basic(f);
        ProductSpec noStock = prod("P2", "SEM ESTOQUE");
        // No stock row at all, unlike a stock of 0.
        noStock.stock.reset();
        f.product(noStock);
        ProductSpec noCategory = prod("P3", "SEM CATEGORIA");
        // A category id with no category behind it.
        noCategory.categoriaId = QStringLiteral("CX");
        f.product(noCategory);
        f.product(prod("P4", "BLOQUEADO CLIENTE"));
        f.product(prod("P5", "FORA DA TABELA"));
        for (const char *id : {"P2", "P3", "P4"})
            f.tableItem(QStringLiteral("T1"), QString::fromLatin1(id));
        // Blocked for customer "1" alone.
        f.exec("insert into produtos_blo_cliente (produto_id, cliente_id) values ('P4', '1')");
        for (const char *id : {"P1", "P2", "P3", "P4", "P5"})
            f.quantity(QString::fromLatin1(id), 3);

        PricingEngine e;
        PricingSettings s;
        // Zero stock is allowed, so stock is not what hides P2.
        s.estoqueZerado = true;
        load(e, f, s);
        QCOMPARE(ids(e, e.productList(ProductQuery())), QStringList{"P1"});
        QCOMPARE(ids(e, e.inOrderList()), QStringList{"P1"});
        // P2 is not loaded at all, not just left out of the lists.
        QCOMPARE(e.indexOf(QStringLiteral("P2")), -1);
    }

    void stockFiltersAndText()
    {
        PricingFixture f;
        basic(f); // stock 100
        ProductSpec zero = prod("P2", "ZERO");
        zero.stock = 0;
        ProductSpec negative = prod("P3", "NEGATIVO");
        negative.stock = -2;
        ProductSpec nullStock = prod("P4", "NULO");
        nullStock.stockNull = true;
        for (const ProductSpec &p : {zero, negative, nullStock}) {
            f.product(p);
            f.tableItem(QStringLiteral("T1"), p.id);
        }
        PricingEngine e;
        load(e, f);
        // With default settings only P1, with stock 100, is listed; zero, negative and null stock
        // are not.
        QCOMPARE(ids(e, e.productList(ProductQuery())), QStringList{"P1"});
        // Without verEstoque, stock shows as "SIM" instead of the figure.
        QCOMPARE(e.estoqueTexto(e.indexOf(QStringLiteral("P1"))), QStringLiteral("SIM"));

        PricingSettings s;
        s.estoqueZerado = true;
        s.verEstoque = true;
        load(e, f, s);
        // All four are listed, sorted by name: NEGATIVO, NULO, PRODUTO UM, ZERO.
        QCOMPARE(ids(e, e.productList(ProductQuery())), (QStringList{"P3", "P4", "P1", "P2"}));
        ProductQuery withStock;
        withStock.comEstoque = true;
        QCOMPARE(ids(e, e.productList(withStock)), QStringList{"P1"});
        // With verEstoque the figure is shown, and a null stock shows as empty text.
        QCOMPARE(e.estoqueTexto(e.indexOf(QStringLiteral("P3"))), QStringLiteral("-2"));
        QCOMPARE(e.estoqueTexto(e.indexOf(QStringLiteral("P4"))), QString());
        s.verEstoque = false;
        load(e, f, s);
        // Without verEstoque a null stock shows as "NAO".
        QCOMPARE(e.estoqueTexto(e.indexOf(QStringLiteral("P4"))), QStringLiteral("NAO"));
    }

    void searchAndFilters()
    {
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        f.priceTable(QStringLiteral("T1"));
        ProductSpec a = prod("P1", "DIPIRONA 500MG");
        ProductSpec b = prod("P2", "PARACETAMOL 500MG");
        b.principio = QStringLiteral("DIPIRONA SODICA");
        b.nomeFabricante = QStringLiteral("EMS");
        b.categoriaId = QStringLiteral("C2");
        ProductSpec c = prod("P3", "AMOXICILINA");
        c.barcode = QStringLiteral("7500MG9DIPI1");
        c.referencia = QStringLiteral("REF-A");
        ProductSpec d = prod("P4", "IBUPROFENO");
        d.barcode = QStringLiteral("DIPI500MG");
        ProductSpec e5 = prod("P5", "Dipirona gotas");
        e5.referencia = QStringLiteral("REF-A");
        for (const ProductSpec &p : {a, b, c, d, e5}) {
            f.product(p);
            f.tableItem(QStringLiteral("T1"), p.id);
        }
        f.tax(QStringLiteral("P1"), QStringLiteral("SP"), 30, 18);
        PricingEngine e;
        load(e, f);

        ProductQuery q;
        // Two words with odd spacing and case: P1 has both in its name, P2 through its name and
        // active principle, P3 through its barcode; results are sorted by name. P4's barcode holds
        // both words and is not among them.
        q.value = QStringLiteral("500mg  DIPI");
        QCOMPARE(ids(e, e.productList(q)), (QStringList{"P3", "P1", "P2"}));
        // Spaces trimmed and case ignored: "Dipirona gotas" matches, and P2 through its active
        // principle.
        q.value = QStringLiteral("  dipirona ");
        QCOMPARE(ids(e, e.productList(q)), (QStringList{"P1", "P5", "P2"}));
        q.fabricantes = QStringList{QStringLiteral("EMS")};
        QCOMPARE(ids(e, e.productList(q)), QStringList{"P2"});
        q.fabricantes.clear();
        // P1 has a tax row, so semSt drops it; P2's category C2 is not MEDICAMENTOS, which leaves
        // P5.
        q.categorias = QStringList{QStringLiteral("MEDICAMENTOS")};
        q.semSt = true;
        QCOMPARE(ids(e, e.productList(q)), QStringList{"P5"});

        ProductQuery ref;
        ref.type = ProductQuery::Type::Referencia;
        ref.value = QStringLiteral("REF-A");
        // A reference search matches the whole value: "REF-A" finds P3 and P5, "REF" finds
        // nothing.
        QCOMPARE(ids(e, e.productList(ref)), (QStringList{"P3", "P5"}));
        ref.value = QStringLiteral("REF");
        QVERIFY(e.productList(ref).isEmpty());
        ProductQuery principio;
        principio.type = ProductQuery::Type::Principio;
        principio.value = QStringLiteral("DIPIRONA SODICA");
        QCOMPARE(ids(e, e.productList(principio)), QStringList{"P2"});
        // The search text is compared, never run: quotes are plain text.
        q = ProductQuery();
        // Text that would change a query if run as SQL matches no product.
        q.value = QStringLiteral("' OR 1=1 --");
        QVERIFY(e.productList(q).isEmpty());
    }

    // The product list finds what the clerk types whatever its accents and
    // case: one product per case of the shared table.
    void searchIgnoresAccentsAndCase()
    {
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        f.priceTable(QStringLiteral("T1"));
        const QList<test::SearchCase> cases = test::searchCases();
        for (int i = 0; i < cases.size(); ++i) {
            ProductSpec p = prod("", "");
            p.id = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
            p.name = cases[i].text;
            p.nomeFabricante = QStringLiteral("LAB");
            f.product(p);
            f.tableItem(QStringLiteral("T1"), p.id);
        }
        PricingEngine e;
        load(e, f);
        for (int i = 0; i < cases.size(); ++i) {
            ProductQuery q;
            q.value = cases[i].typed;
            const QString id = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
            // Each case states whether its typed text must find its own product.
            QVERIFY2(ids(e, e.productList(q)).contains(id) == cases[i].found, cases[i].name);
        }
    }

    void bannerPromotionThenFullListing()
    {
        PricingFixture f;
        basic(f);
        ProductSpec p2 = prod("P2", "SEM ESTOQUE");
        p2.stock = 0;
        f.product(p2);
        f.product(prod("P3", "FORA DA PROMO"));
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"));
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P3"));
        f.promotion(QStringLiteral("PB"));
        f.promoItem(QStringLiteral("PB"), QStringLiteral("P1"));
        f.promoItem(QStringLiteral("PB"), QStringLiteral("P2"));
        PricingEngine e;
        PricingSettings s;
        s.estoqueZerado = true;
        load(e, f, s);
        ProductQuery banner;
        // The banner list is the promotion's products, but P2 with stock 0 is still left out; the
        // full listing below includes it.
        banner.onlyProducts = PricingEngine::productsOfPromotion(f.db, QStringLiteral("PB"));
        QCOMPARE(ids(e, e.productList(banner)), QStringList{"P1"});
        // The full listing is sorted by name: FORA DA PROMO, PRODUTO UM, SEM ESTOQUE.
        QCOMPARE(ids(e, e.productList(ProductQuery())), (QStringList{"P3", "P1", "P2"}));
    }

    void promotionValidity_data()
    {
        QTest::addColumn<ValidityCase>("c");
        QTest::newRow("current") << ValidityCase{.applies = true};
        QTest::newRow("ended") << ValidityCase{.startsIn = -5, .endsIn = -1};
        QTest::newRow("starts tomorrow") << ValidityCase{.startsIn = 1, .endsIn = 9};
        // A promotion starting tomorrow applies when the start offset is 1.
        QTest::newRow("starts tomorrow, offset 1") << ValidityCase{.startsIn = 1, .endsIn = 9, .difInicial = 1, .applies = true};
        // One ending today with an end offset of 1 does not apply.
        QTest::newRow("ends today, offset 1") << ValidityCase{.startsIn = -3, .difFinal = 1};
        QTest::newRow("other customer") << ValidityCase{.linkedCustomer = "2"};
        QTest::newRow("this customer") << ValidityCase{.linkedCustomer = "1", .applies = true};
        QTest::newRow("table link required") << ValidityCase{.vinculo = true};
        // With VINCULO_PROM_TABELA set, only the linking row lets the promotion apply.
        QTest::newRow("table link present") << ValidityCase{.linkedToTable = true, .vinculo = true, .applies = true};
        // With VINCULO_PROM_TABELA_TIPO set, a promotion whose payment kind is "B" does not apply.
        QTest::newRow("other payment kind") << ValidityCase{.condicao = "B", .vinculoTipo = true};
        QTest::newRow("same payment kind") << ValidityCase{.vinculoTipo = true, .applies = true};
    }
    void promotionValidity()
    {
        QFETCH(ValidityCase, c);
        // The promotion's first and last days are placed relative to this day.
        const QDate today(2024, 5, 10);
        const QDate inicio = today.addDays(c.startsIn);
        const QDate fim = today.addDays(c.endsIn);
        const QString &linkedCustomer = c.linkedCustomer;
        const bool linkedToTable = c.linkedToTable;
        const QString &condicao = c.condicao;
        const int difInicial = c.difInicial;
        const int difFinal = c.difFinal;
        const bool vinculo = c.vinculo;
        const bool vinculoTipo = c.vinculoTipo;
        const bool applies = c.applies;
        PricingFixture f;
        basic(f);
        // Customer "2" exists so a promotion can be linked to another real customer.
        f.customer(QStringLiteral("2"));
        f.promotion(QStringLiteral("PR"), QStringLiteral("A"), inicio, fim, condicao);
        PromoItemSpec pi;
        pi.preco = 9;
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P1"), pi);
        if (!linkedCustomer.isEmpty())
            f.promoCustomer(QStringLiteral("PR"), linkedCustomer);
        if (linkedToTable)
            f.exec("insert into tabela_promocional_tabela (tabela_id, tabela_promocional_id) values ('T1', 'PR')");
        PricingSettings s;
        s.difDataInicialPromo = difInicial;
        s.difDataFinalPromo = difFinal;
        s.vinculoPromTabela = vinculo;
        s.vinculoPromTabelaTipo = vinculoTipo;
        PricingEngine e;
        load(e, f, s);
        QCOMPARE(rowOf(e, "P1").price.precoLiquido, applies ? m("9") : m("10"));
        QCOMPARE(rowOf(e, "P1").promocao, applies);
        // A promotion that applies also gives P1 one quantity range.
        QCOMPARE(e.ranges(e.indexOf(QStringLiteral("P1")), GridKind::Products).size(), applies ? 1 : 0);
    }

    // An unavailable combo keeps its price only in the in-order grid.
    void unavailableCombos()
    {
        PricingFixture f;
        basic(f);
        f.promotion(QStringLiteral("CB"), QStringLiteral("F"));
        PromoItemSpec pi;
        pi.preco = 12;
        f.promoItem(QStringLiteral("CB"), QStringLiteral("P1"), pi);
        f.quantity(QStringLiteral("P1"), 1);
        PricingEngine e;
        load(e, f);
        // Marked unavailable after the load, the combo drops out of the products grid only.
        e.setUnavailableCombos({QStringLiteral("CB")});
        const ListRow grid = rowOf(e, "P1", GridKind::Products);
        QCOMPARE(grid.price.precoLiquido, m("10"));
        QVERIFY(!grid.combo);
        const ListRow inOrder = rowOf(e, "P1", GridKind::InOrder);
        QCOMPARE(inOrder.price.precoLiquido, m("12"));
        QCOMPARE(inOrder.tabelaPromocionalId, QStringLiteral("CB"));
        QVERIFY(inOrder.combo);
        // Clearing the list restores the combo price in the products grid.
        e.setUnavailableCombos({});
        QCOMPARE(rowOf(e, "P1", GridKind::Products).price.precoLiquido, m("12"));
    }

    // The minimum price decides the promotion flag and the ranges, never the
    // row's net price.
    void minimumPriceOnlyDecidesFlagAndRanges()
    {
        PricingFixture f;
        basic(f);
        f.promotion(QStringLiteral("PR"));
        PromoItemSpec pi;
        pi.preco = 9;
        // A minimum of 10.5 above the price 9 keeps the net at 9 but clears the flag and the
        // ranges.
        pi.minimo = 10.5;
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P1"), pi);
        PricingEngine e;
        load(e, f);
        const ListRow r = rowOf(e, "P1");
        QCOMPARE(r.price.precoLiquido, m("9"));
        QCOMPARE(r.tabelaPromocionalId, QStringLiteral("PR"));
        QVERIFY(!r.promocao);
        QVERIFY(e.ranges(r.index, GridKind::Products).isEmpty());
    }

    void taxAndOrderFigures()
    {
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        f.priceTable(QStringLiteral("T1"));
        ProductSpec p1 = prod("P1", "COM ST");
        p1.stock = 4;
        f.product(p1);
        ItemSpec i;
        i.preco = 2.5;
        // 2.50 with DESCONTO3 2 and a stock of 4 against a quantity of 10.
        i.d3 = 2;
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P1"), i);
        f.tax(QStringLiteral("P1"), QStringLiteral("SP"), 30, 18);
        f.product(prod("P2", "ST DE OUTRO ESTADO"));
        ItemSpec i2;
        i2.preco = 10;
        i2.prazo = 60;
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"), i2);
        // P2's tax row is for "MG", not the customer's "SP".
        f.tax(QStringLiteral("P2"), QStringLiteral("MG"), 30, 18);
        f.quantity(QStringLiteral("P1"), 10, QString(), QDateTime(QDate(2024, 5, 10), QTime(8, 0)));
        f.quantity(QStringLiteral("P2"), 3, QString(), QDateTime(QDate(2024, 5, 10), QTime(9, 0)));

        PricingEngine e;
        load(e, f);
        // The in-order list puts the latest change first: P2 written an hour after P1.
        QCOMPARE(ids(e, e.inOrderList()), (QStringList{"P2", "P1"}));
        const ListRow r1 = rowOf(e, "P1", GridKind::InOrder);
        QCOMPARE(r1.price.valorSt, m("0.14")); // 2.50 * 1.3 * 0.18 - 2.50 * 0.18 = 0.135
        // The total uses the rounded unit value: 10 × 0.14 = 1.40, not 10 × 0.135.
        QCOMPARE(r1.price.totalSt, m("1.4"));
        QCOMPARE(r1.price.totalLiquido, m("25"));
        // 10.00 is the 4 units in stock at 2.50, not the 10 ordered.
        QCOMPARE(r1.price.totalLiqEstoque, m("10"));
        // 2% of that 10.00 gives 0.20.
        QCOMPARE(r1.price.descontoFin, m("0.2"));
        QCOMPARE(r1.price.calculoPrazo, m("300"));
        const ListRow r2 = rowOf(e, "P2", GridKind::InOrder);
        QVERIFY(r2.tax == nullptr);
        QCOMPARE(r2.price.valorSt, Money());
        // P2 has stock 100, so all 3 units count: 3 × 10.00.
        QCOMPARE(r2.price.totalLiqEstoque, m("30"));
        QCOMPARE(r2.price.prazoView, qint64(60));

        const OrderSums s = e.orderSums();
        QCOMPARE(s.items, 2);
        QCOMPARE(s.totalLiquido, m("55"));
        QCOMPARE(s.totalSt, m("1.4"));
        QCOMPARE(s.totalLiqEstoque, m("40"));
        // P2's share is its 60 days × 30.00 = 1800, leaving P1's 300.
        QCOMPARE(s.calculoPrazo, m("2100"));
        QCOMPARE(s.descontoFin, m("0.2"));
        QCOMPARE(s.descontoBonus, Money());
    }

    void rangesOfAProduct_data()
    {
        QTest::addColumn<bool>("respeita");
        QTest::addColumn<QString>("ferir");
        QTest::addColumn<bool>("fechada");
        // "min-max net real", one row per range of P1 in the products grid.
        QTest::addColumn<QStringList>("expected"); // "min-max net real" per row, product grid
        // With the minimum binding, 11 less 20% (8.80) and 10 less 10% (9.00) both stop at 9.50;
        // the real discounts are (11 - 9.5) / 11 = 13.6364% and 5%. The 10.50 line from 20 up
        // never appears.
        QTest::newRow("minimum binding")
            << true << "S" << false << QStringList{"1-9 9.90 0", "10-0 9.50 13.6364", "10-0 9.50 5"};
        // When the minimum may be broken, 8.80 and 9.00 stand and the real discounts are the
        // nominal 20 and 10.
        QTest::newRow("minimum may be broken")
            << false << "S" << false << QStringList{"1-9 9.90 0", "10-0 8.80 20", "10-0 9.00 10"};
        // "N" on the product binds the minimum even when the settings allow breaking it.
        QTest::newRow("product forbids breaking")
            << false << "N" << false << QStringList{"1-9 9.90 0", "10-0 9.50 13.6364", "10-0 9.50 5"};
        // With closed promotions only the combo line remains.
        QTest::newRow("closed package: combos") << true << "S" << true << QStringList{"2-0 7.00 0"};
    }
    void rangesOfAProduct()
    {
        QFETCH(bool, respeita);
        QFETCH(QString, ferir);
        QFETCH(bool, fechada);
        QFETCH(QStringList, expected);
        PricingFixture f;
        f.customer(QStringLiteral("1"));
        f.priceTable(QStringLiteral("T1"));
        ProductSpec p = prod("P1", "FAIXAS");
        p.ferirPrecoMinimo = ferir;
        f.product(p);
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P1"));
        f.promotion(QStringLiteral("PA"));
        f.promotion(QStringLiteral("PB"));
        f.promotion(QStringLiteral("CB"), QStringLiteral("F"));
        PromoItemSpec a;
        a.preco = 9.9;
        a.qmin = 1;
        a.qmax = 9;
        f.promoItem(QStringLiteral("PA"), QStringLiteral("P1"), a);
        PromoItemSpec b;
        b.preco = 10;
        b.d1 = 10;
        b.qmin = 10;
        b.minimo = 9.5;
        f.promoItem(QStringLiteral("PA"), QStringLiteral("P1"), b);
        PromoItemSpec c;
        c.preco = 11;
        c.d1 = 20;
        c.qmin = 10;
        c.minimo = 9.5;
        f.promoItem(QStringLiteral("PB"), QStringLiteral("P1"), c);
        PromoItemSpec notLower;
        notLower.preco = 10.5;
        notLower.qmin = 20;
        notLower.progressivo = QStringLiteral("X");
        f.promoItem(QStringLiteral("PB"), QStringLiteral("P1"), notLower);
        PromoItemSpec combo;
        combo.preco = 7;
        combo.qmin = 2;
        f.promoItem(QStringLiteral("CB"), QStringLiteral("P1"), combo);

        PricingSettings s;
        s.respeitaPrecoMinProduto = respeita;
        s.promocaoFechada = fechada;
        PricingEngine e;
        load(e, f, s);
        const QVector<RangeRow> rows = e.ranges(e.indexOf(QStringLiteral("P1")), GridKind::Products);
        QStringList got;
        for (const RangeRow &r : rows)
            got << QStringLiteral("%1-%2 %3 %4")
                       .arg(r.quantidade)
                       .arg(r.quantidadeMaxima)
                       .arg(r.precoLiquido.toString(2), r.descontoReal.toShortString());
        QCOMPARE(got, expected);
        // The in-order variant keeps four places and the combined discount.
        const QVector<RangeRow> inOrder = e.ranges(e.indexOf(QStringLiteral("P1")), GridKind::InOrder);
        QCOMPARE(inOrder.size(), rows.size());
        // Only the case that breaks the minimum has a 20% row to compare.
        if (!fechada && !respeita && ferir == QLatin1String("S"))
            QCOMPARE(inOrder[1].descontoReal, m("20"));
    }

    void workingOrderChanges()
    {
        PricingFixture f;
        basic(f);
        f.product(prod("P2", "PRODUTO DOIS"));
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"));
        PricingEngine e;
        load(e, f);
        QVERIFY(e.inOrderList().isEmpty());

        // Another window writes the working order; the refresh re-reads it.
        f.quantity(QStringLiteral("P1"), 2, QString(), QDateTime(QDate(2024, 5, 10), QTime(9, 30)));
        f.quantity(QStringLiteral("P2"), 1, QStringLiteral("CB"), QDateTime(QDate(2024, 5, 10), QTime(9, 45)));
        // The refresh returns the indexes of the products it re-read; the second refresh finds
        // nothing new.
        QVector<int> changed = e.refreshWorkingOrder(f.db);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(ids(e, e.inOrderList()), (QStringList{"P2", "P1"}));
        QCOMPARE(e.product(e.indexOf(QStringLiteral("P2"))).comboMark, QStringLiteral("CB"));
        // Two units of P1 and one of P2 at 10.00 each.
        QCOMPARE(e.orderSums().totalLiquido, m("30"));
        QVERIFY(e.refreshWorkingOrder(f.db).isEmpty());

        // A quantity typed here re-prices that product only.
        const int p1 = e.indexOf(QStringLiteral("P1"));
        e.setQuantity(p1, 5, QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
        // Five units of P1 plus one of P2; the typed change also moves P1 to the front of the
        // in-order list.
        QCOMPARE(e.orderSums().totalLiquido, m("60"));
        QCOMPARE(ids(e, e.inOrderList()), (QStringList{"P1", "P2"}));
        // No quantity takes P1 out of the order.
        e.setQuantity(p1, std::nullopt, Clock::now());
        QCOMPARE(ids(e, e.inOrderList()), QStringList{"P2"});

        f.exec("update produtos set quantidade = null, tabela_promocional_id = null");
        changed = e.refreshWorkingOrder(f.db);
        // Only P2 changes, since P1 had already lost its quantity here.
        QCOMPARE(ids(e, changed), QStringList{"P2"});
        QVERIFY(e.inOrderList().isEmpty());
        QCOMPARE(e.orderSums().totalLiquido, Money());
    }

    void backInStock()
    {
        PricingFixture f;
        basic(f);
        f.product(prod("P2", "VOLTOU HA TRES DIAS"));
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"));
        f.exec("insert into estoque_novo (produto_id, quantidade, data_hora_atualizacao) values ('P1', 5, :d)",
               {{":d", QDateTime(QDate(2024, 5, 9), QTime(10, 0))}});
        f.exec("insert into estoque_novo (produto_id, quantidade, data_hora_atualizacao) values ('P2', 5, :d)",
               {{":d", QDateTime(QDate(2024, 5, 7), QTime(10, 0))}});
        PricingEngine e;
        load(e, f);
        ProductQuery q;
        // faltas lists products back in stock within the last two days: P1, whose row is newer,
        // and not P2.
        q.faltas = true;
        QCOMPARE(ids(e, e.productList(q)), QStringList{"P1"});
        QVERIFY(rowOf(e, "P1").estoqueNovo);
        // The back-in-stock mark shows only in the products grid.
        QVERIFY(!rowOf(e, "P1", GridKind::InOrder).estoqueNovo);
    }

    void rowTones()
    {
        PricingFixture f;
        basic(f);
        ProductSpec noStock = prod("P2", "SEM ESTOQUE");
        noStock.stock = 0;
        f.product(noStock);
        f.product(prod("P3", "PROMOCAO"));
        f.product(prod("P4", "COMBO"));
        for (const char *id : {"P2", "P3", "P4"})
            f.tableItem(QStringLiteral("T1"), QString::fromLatin1(id));
        f.promotion(QStringLiteral("PR"));
        PromoItemSpec pi;
        pi.preco = 9;
        f.promoItem(QStringLiteral("PR"), QStringLiteral("P3"), pi);
        f.quantity(QStringLiteral("P1"), 1);
        f.quantity(QStringLiteral("P2"), 1);
        f.quantity(QStringLiteral("P4"), 1, QStringLiteral("CB"));
        PricingSettings s;
        s.estoqueZerado = true;
        PricingEngine e;
        load(e, f, s);
        auto tone = [&](const char *id, GridKind k, bool focused = false) {
            return e.tone(e.indexOf(QString::fromLatin1(id)), k, focused);
        };
        // A product in the order shows as such in the products grid, even P2 with no stock; the
        // in-order grid shows P2 as out of stock.
        QCOMPARE(tone("P1", GridKind::Products), RowTone::InOrder);
        QCOMPARE(tone("P2", GridKind::Products), RowTone::InOrder);
        QCOMPARE(tone("P2", GridKind::InOrder), RowTone::NoStock);
        QCOMPARE(tone("P3", GridKind::Products), RowTone::Promotion);
        // Focus turns the promotion tone into the plain in-stock one.
        QCOMPARE(tone("P3", GridKind::Products, true), RowTone::InStock);
        QCOMPARE(tone("P4", GridKind::Products), RowTone::Combo);
        QCOMPARE(tone("P4", GridKind::InOrder), RowTone::Combo);
        e.setQuantity(e.indexOf(QStringLiteral("P2")), std::nullopt, Clock::now());
        // Taken out of the order, P2 shows its lack of stock in the products grid.
        QCOMPARE(tone("P2", GridKind::Products), RowTone::NoStock);
    }

    // The kept engine is handed back while its inputs are unchanged. Each
    // case raises P1's price to 12.00 without telling anyone, then does
    // something: the engine is either kept (P1 still at 10.00, nothing was
    // read) or loaded again (12.00).
    void keptEngineLoadsAgainOnlyWhenItsInputsChange()
    {
        struct Case
        {
            const char *name;
            std::function<void(PricingFixture &, QString &cliente, PricingSettings &)> change;
            bool kept;
        };
        // Marks a table as changed, as a commit to it would, without touching its rows.
        const auto committed = [](const char *table) {
            return [table](PricingFixture &, QString &, PricingSettings &) {
                db::TableGenerations::changed(db::TableName::known(QLatin1String(table)));
            };
        };
        // "The next day" advances 14 hours, far enough to pass the engine's validUntil at the next
        // midnight; one hour does not.
        const std::vector<Case> cases = {
            {"nothing changed", [](PricingFixture &, QString &, PricingSettings &) {}, true},
            {"a table it read was written", committed("TABELA_PRECO_ITEM"), false},
            {"stock was written", committed("ESTOQUE"), false},
            {"a table it does not read was written", committed("PEDIDO"), true},
            {"every table may have changed",
             [](PricingFixture &, QString &, PricingSettings &) { db::TableGenerations::changedEverything(); }, false},
            {"another customer",
             [](PricingFixture &f, QString &cliente, PricingSettings &) {
                 f.customer(QStringLiteral("2"));
                 cliente = QStringLiteral("2");
             },
             false},
            {"other settings", [](PricingFixture &, QString &, PricingSettings &s) { s.estoqueZerado = true; }, false},
            {"the next day", [](PricingFixture &, QString &, PricingSettings &) { Clock::advance(14 * 3600); }, false},
            {"later the same day", [](PricingFixture &, QString &, PricingSettings &) { Clock::advance(3600); }, true},
        };
        for (const Case &c : cases) {
            // A new fixture and a new kept engine for each case, so no case sees another's engine.
            PricingFixture f;
            basic(f);
            KeptPricingEngine kept;
            QString cliente = QStringLiteral("1");
            PricingSettings settings;
            const auto first = kept.ensure(f.db, cliente, QStringLiteral("T1"), settings);
            QVERIFY2(first.result.ok && !first.reused, c.name);
            // The price change is written without marking the table, so only a reload can show
            // 12.00.
            f.exec("update tabela_preco_item set preco = 12 where produto_id = 'P1'");
            c.change(f, cliente, settings);
            const auto second = kept.ensure(f.db, cliente, QStringLiteral("T1"), settings);
            QVERIFY2(second.result.ok, c.name);
            QVERIFY2(second.reused == c.kept, c.name);
            const QString expected = c.kept ? QStringLiteral("10.00") : QStringLiteral("12.00");
            QCOMPARE(rowOf(kept.engine(), "P1").price.precoLiquido.toString(), expected);
        }
    }

    // A product counts as back in stock for two days: the kept engine goes
    // when the first of its back-in-stock products passes that mark.
    void keptEngineLoadsAgainWhenBackInStockEnds()
    {
        PricingFixture f;
        basic(f);
        // The back-in-stock row sits close enough to its two-day mark that the first two-hour step
        // leaves the engine held and the second passes the mark.
        f.exec("insert into estoque_novo (produto_id, quantidade, data_hora_atualizacao) values ('P1', 5, :d)",
               {{":d", QDateTime(QDate(2024, 5, 8), QTime(13, 0))}});
        KeptPricingEngine kept;
        QVERIFY(kept.ensure(f.db, QStringLiteral("1"), QStringLiteral("T1"), PricingSettings()).result.ok);
        QVERIFY(rowOf(kept.engine(), "P1").estoqueNovo);
        Clock::advance(2 * 3600);
        QVERIFY(kept.holds(QStringLiteral("1"), QStringLiteral("T1"), PricingSettings()));
        Clock::advance(2 * 3600);
        const auto again = kept.ensure(f.db, QStringLiteral("1"), QStringLiteral("T1"), PricingSettings());
        QVERIFY(again.result.ok && !again.reused);
        QVERIFY(!rowOf(kept.engine(), "P1").estoqueNovo);
    }

    // The load reads through the engine's own interface and, while the
    // connection has a transaction open, through the connection: both give
    // the same engine, field by field, on data with NULLs, decimals,
    // accents, times with milliseconds, blocks, group terms and both kinds
    // of promotional lines.
    void nativeAndConnectionLoadsAgree()
    {
        PricingFixture f;
        basic(f);
        ProductSpec accented = prod("P2", "");
        accented.name = QStringLiteral("ÁGUA OXIGENADA 10 VOLUMES É BOA");
        accented.principio = QStringLiteral("PERÓXIDO");
        accented.referencia = QStringLiteral("REF-Ç");
        accented.barcode = QStringLiteral("7891234567890");
        f.product(accented);
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"), {12.34, 5.5, 2.25, 1.75, std::nullopt, 11.11});
        ProductSpec noStockFigure = prod("P3", "SEM NUMERO DE ESTOQUE");
        noStockFigure.stockNull = true;
        noStockFigure.grupoId = QStringLiteral("G2");
        f.product(noStockFigure);
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P3"), {7.77, 0, 0, std::nullopt, 45, std::nullopt});
        ProductSpec blocked = prod("P4", "BLOQUEADO PELO FABRICANTE");
        blocked.fabricanteId = QStringLiteral("F9");
        f.product(blocked);
        f.tableItem(QStringLiteral("T1"), QStringLiteral("P4"));
        f.block(QStringLiteral("FABRICANTE"), QStringLiteral("F9"), QStringLiteral("UF"), QStringLiteral("SP"),
                QStringLiteral("N"));
        f.exec("insert into grupo_produto_prazo (grupo_id, prazo, tabela_id) values ('G2', 60, 'T1')");
        f.tax(QStringLiteral("P2"), QStringLiteral("SP"), 35.37, 18, 10.5, 2.25);
        f.promotion(QStringLiteral("PA"));
        f.promoItem(QStringLiteral("PA"), QStringLiteral("P2"), {11.5, 3.33, 0, 2.5, 28, 9.99, 1, 10, QString()});
        f.promoItem(QStringLiteral("PA"), QStringLiteral("P2"), {10.25, 0, 0, std::nullopt, std::nullopt, std::nullopt, 11, 0, QString()});
        f.promotion(QStringLiteral("PF"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("PF"), QStringLiteral("P1"), {9.5, 1, 1, std::nullopt, 14, std::nullopt, 2, 6, QString()});
        f.quantity(QStringLiteral("P2"), 4, QStringLiteral("PF"), QDateTime(QDate(2024, 5, 10), QTime(9, 1, 2, 345)));
        f.exec("insert into estoque_novo (produto_id, quantidade, data_hora_atualizacao) values ('P3', 5, :d)",
               {{":d", QDateTime(QDate(2024, 5, 9), QTime(8, 7, 6, 543))}});

        // No transaction is open, so the default load reads through the engine's own interface.
        QVERIFY(LoadReader(f.db).native());
        PricingEngine native;
        load(native, f);
        PricingEngine connection;
        const auto loaded = connection.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), PricingSettings(),
                                            LoadReader::Path::Connection);
        QVERIFY2(loaded.ok, qPrintable(loaded.message));
        // P4 is blocked by its manufacturer in "SP", so three products remain.
        QCOMPARE(native.productCount(), 3);
        QCOMPARE(engineText(native), engineText(connection));
        // A few figures by hand, so that both agreeing on nothing fails.
        const Product &p2 = native.product(native.indexOf(QStringLiteral("P2")));
        QCOMPARE(p2.nomeProduto, QStringLiteral("ÁGUA OXIGENADA 10 VOLUMES É BOA"));
        QCOMPARE(p2.precoTabela, m("12.34"));
        QCOMPARE(p2.dataHoraAlteracao, QDateTime(QDate(2024, 5, 10), QTime(9, 1, 2, 345)));
        QCOMPARE(native.taxRow(native.indexOf(QStringLiteral("P2")))->ivaInterno, m("35.37"));
        // P3 takes group G2's 60 days over its item's 45.
        QCOMPARE(native.product(native.indexOf(QStringLiteral("P3"))).prazoTabela, 60);
        QVERIFY(!native.product(native.indexOf(QStringLiteral("P3"))).estoque.has_value());
        // The load is valid until the next midnight.
        QCOMPARE(native.validUntil(), QDateTime(QDate(2024, 5, 11), QTime(0, 0)));
        // Two lines of "PA" for P2 and one of the combo "PF" for P1.
        QCOMPARE(native.promoItems().size(), size_t(3));
    }

    // Another attachment would not see what the connection has not
    // committed: a load inside the caller's transaction reads through the
    // connection and sees the working quantity written in it.
    void loadInsideAnOpenTransactionSeesItsWrites()
    {
        PricingFixture f;
        basic(f);
        QVERIFY(f.db.transaction());
        f.quantity(QStringLiteral("P1"), 3);
        // With the transaction open, the reader uses the connection instead.
        QVERIFY(!LoadReader(f.db).native());
        PricingEngine e;
        load(e, f);
        QCOMPARE(ids(e, e.inOrderList()), QStringList{"P1"});
        QCOMPARE(e.orderSums().totalLiquido, m("30"));
        // After the rollback the working quantity is gone and a new load lists nothing in the
        // order.
        QVERIFY(f.db.rollback());
        load(e, f);
        QVERIFY(e.inOrderList().isEmpty());
    }

    // Named placeholders become the engine's positional ones (text in
    // quotes left alone, a name used twice bound twice), every kind of
    // value is bound as the Qt driver binds it (a null text is NULL, an
    // empty one is not) and reads back as the Qt driver gives it.
    void loadReaderValues()
    {
        PricingFixture f;
        // Firebird's one-row RDB$DATABASE gives exactly one row. ':nao' is quoted text, not a
        // placeholder, and :texto is used twice. The WHERE on :vazio returns the row only if an
        // empty text is bound as '' and not as NULL.
        const QString sql = QStringLiteral(
            "SELECT CAST(':nao' AS VARCHAR(10)) AS LITERAL, CAST(:texto AS VARCHAR(40)) AS TEXTO, CAST(:dia AS DATE) AS DIA, "
            "CAST(:momento AS TIMESTAMP) AS MOMENTO, CAST(:valor AS NUMERIC(15,2)) AS VALOR, "
            "CAST(:inteiro AS INTEGER) AS INTEIRO, CAST(:nulo AS VARCHAR(5)) AS NULO, "
            "CAST(:texto AS VARCHAR(40)) AS DE_NOVO, CAST(2.5 AS NUMERIC(10,1)) AS MEIO, "
            "CAST(:vazio AS VARCHAR(5)) AS VAZIO, CAST(:sem_texto AS VARCHAR(5)) AS SEM_TEXTO "
            "FROM RDB$DATABASE WHERE :vazio = ''");
        const LoadParams params{{QStringLiteral(":texto"), QStringLiteral("São João ç")},
                                {QStringLiteral(":dia"), QDate(2024, 2, 29)},
                                {QStringLiteral(":momento"), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 765))},
                                {QStringLiteral(":valor"), 1234.56},
                                {QStringLiteral(":inteiro"), 42},
                                {QStringLiteral(":nulo"), QVariant()},
                                {QStringLiteral(":vazio"), QStringLiteral("")},
                                {QStringLiteral(":sem_texto"), QString()}};
        // Both paths run the same statement and must read the same values.
        for (const auto path : {LoadReader::Path::Automatic, LoadReader::Path::Connection}) {
            LoadReader reader(f.db, path);
            // Automatic reads natively here because no transaction is open.
            QCOMPARE(reader.native(), path == LoadReader::Path::Automatic);
            int rows = 0;
            std::optional<LoadColumns> c;
            reader.select(sql, params, [&](const LoadColumns &columns) { c.emplace(columns); },
                          [&](const LoadRow &r) {
                              ++rows;
                              // Column lookup ignores case: "literal" finds LITERAL.
                              QCOMPARE(r.text((*c)["literal"]), QStringLiteral(":nao"));
                              QCOMPARE(r.text((*c)["TEXTO"]), QStringLiteral("São João ç"));
                              QCOMPARE(r.text((*c)["DE_NOVO"]), QStringLiteral("São João ç"));
                              QCOMPARE(r.dateTime((*c)["DIA"]).date(), QDate(2024, 2, 29));
                              QCOMPARE(r.dateTime((*c)["MOMENTO"]),
                                       QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 765)));
                              QCOMPARE(r.optMoney((*c)["VALOR"]), std::optional<Money>(m("1234.56")));
                              QCOMPARE(r.optInt((*c)["INTEIRO"]), std::optional<qint64>(42));
                              QVERIFY(r.isNull((*c)["NULO"]));
                              QCOMPARE(r.optMoney((*c)["NULO"]), std::optional<Money>());
                              // NUMERIC 2.5 read as an integer gives 3.
                              QCOMPARE(r.optInt((*c)["MEIO"]), std::optional<qint64>(3));
                              QCOMPARE(r.text((*c)["VAZIO"]), QString());
                              QVERIFY(!r.isNull((*c)["VAZIO"]));
                              QVERIFY(r.isNull((*c)["SEM_TEXTO"])); // a null QString is NULL, as the Qt driver binds it
                          });
            QCOMPARE(rows, 1);
            // A placeholder without a value and a column the statement does
            // not yield are faults of the statement.
            QVERIFY_THROWS_EXCEPTION(db::DbError, reader.select(sql, {}, [](const LoadColumns &) {}, [](const LoadRow &) {}));
            // Looking up a column the statement does not yield throws DbError as well.
            QVERIFY_THROWS_EXCEPTION(db::DbError, reader.select(sql, params, [](const LoadColumns &columns) { columns["OUTRA"]; },
                                                                [](const LoadRow &) {}));
        }
    }
};

// The engine and its tests need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPricingEngine)
#include "test_pricing_engine.moc"
