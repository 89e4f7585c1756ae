#include "order/PricingFixture.h"

#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "catalog/CatalogOrder.h"
#include "catalog/ProductPicture.h"
#include "catalog/SelectedProduct.h"
#include "order/WorkingOrder.h"
#include "support/ScriptedDialogPresenter.h"

#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::catalog;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

Q_DECLARE_METATYPE(quorvel::catalog::SelectedProduct::State)

namespace {

const QString kCnpj = QStringLiteral("00.000.000/0001-C1");

PromoItemSpec band(int qmin, int qmax, double preco, const QString &progressivo = QString())
{
    PromoItemSpec s;
    s.qmin = qmin;
    s.qmax = qmax;
    s.preco = preco;
    s.progressivo = progressivo;
    return s;
}

qint64 workingQuantity(const QSqlDatabase &db, const QString &id)
{
    const QVariant v = db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id = :p"), {{":p", id}});
    return v.isNull() ? -1 : v.toLongLong();
}

} // namespace

class TestCatalogRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<PricingFixture> m_f;

    CatalogOrder catalogue()
    {
        CatalogSettings settings;
        settings.percEmbPadrao = Money(50);
        CatalogOrder c(m_f->db, settings);
        if (!c.useHeader(kCnpj, QStringLiteral("T1")))
            qFatal("the fixture's customer and table did not load");
        return c;
    }

    void setProduct(const QString &id, qint64 box, qint64 limit)
    {
        m_f->exec("update produtos set embalagem_padrao = :e, quantidade_limite_venda = :l where produto_id = :p",
                  {{":e", box}, {":l", limit}, {":p", id}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_f = std::make_unique<PricingFixture>();
        PricingFixture &f = *m_f;
        f.customer(QStringLiteral("C1"));
        f.priceTable(QStringLiteral("T1"));
        for (const char *id : {"0000001", "0000002", "0000003", "0000004"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            f.product(p);
            ItemSpec item;
            item.preco = 10.5;
            f.tableItem(QStringLiteral("T1"), p.id, item);
        }
        // Bands 1-11 at 10.00 and 12-up at 9.50 for the first product.
        f.promotion(QStringLiteral("A1"));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("0000001"), band(1, 11, 10.0));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("0000001"), band(12, 0, 9.5));
        // A band dearer than the table is not shown.
        f.promoItem(QStringLiteral("A1"), QStringLiteral("0000002"), band(1, 0, 11.0));
        // Two combos hold the third product; one of them cannot be taken (no
        // stock for the fourth product it also holds).
        f.promotion(QStringLiteral("F1"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("F1"), QStringLiteral("0000003"), band(1, 0, 9.0));
        f.promotion(QStringLiteral("F2"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("F2"), QStringLiteral("0000003"), band(1, 0, 9.0));
        f.promoItem(QStringLiteral("F2"), QStringLiteral("0000004"), band(1, 0, 9.0));
        f.exec("update estoque set quantidade = 0 where produto_id = '0000004'");
        // Expired combo.
        f.promotion(QStringLiteral("F3"), QStringLiteral("F"), QDate(2024, 1, 1), QDate(2024, 1, 31));
        f.promoItem(QStringLiteral("F3"), QStringLiteral("0000003"), band(1, 0, 9.0));
        SessionSettings::instance().setNumber(QStringLiteral("PERC_EMB_PADRAO"), Money(50));
    }

    void cleanupTestCase() { m_f.reset(); }

    void init()
    {
        m_f->exec("update produtos set quantidade = null, tabela_promocional_id = null, embalagem_padrao = 0, "
                  "quantidade_limite_venda = 0");
        m_f->exec("delete from produtos_blo_cliente");
        m_f->exec("update parametros set promocao_fechada = 'N'");
    }

    void selectedProduct_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<SelectedProduct::State>("state");
        QTest::addColumn<QString>("produtoId");
        using S = SelectedProduct::State;
        const QString marker = QStringLiteral("<input type=\"hidden\" id=\"formProdutoSelecionado\" ");
        QTest::newRow("code 123") << marker + "value=\"123\">" << S::Selected << "0000123";
        QTest::newRow("zeros kept once") << "<p>x</p>\n" + marker + "value=\"0001234\">\n" << S::Selected << "0001234";
        QTest::newRow("empty value") << marker + "value=\"\">" << S::Empty << QString();
        QTest::newRow("value on the next line")
            << QStringLiteral("<input type=\"hidden\" id=\"formProdutoSelecionado\">\n") + QString(60, ' ')
                   + "value=\"42\">"
            << S::Selected << "0000042";
        QTest::newRow("value past 80 characters of the next line")
            << QStringLiteral("<input type=\"hidden\" id=\"formProdutoSelecionado\">\n") + QString(80, ' ')
                   + "value=\"42\">"
            << S::None << QString();
        QTest::newRow("value two lines down")
            << QStringLiteral("<div id=\"formProdutoSelecionado\">\n\nvalue=\"42\">") << S::None << QString();
        QTest::newRow("value past 300 characters of the marker line")
            << marker + QString(300, ' ') + "value=\"42\">" << S::None << QString();
        QTest::newRow("eleven digits close in time") << marker + "value=\"12345678901\">" << S::Selected << "12345678901";
        QTest::newRow("twelve digits do not close") << marker + "value=\"123456789012\">" << S::None << QString();
        QTest::newRow("quote without the bracket") << marker + "value=\"123\" data-x=\"1\">" << S::None << QString();
        QTest::newRow("not a number") << marker + "value=\"12a\">" << S::None << QString();
        QTest::newRow("no marker") << QStringLiteral("<input type=\"hidden\" id=\"outro\" value=\"123\">") << S::None
                                   << QString();
        QTest::newRow("first readable marker decides")
            << marker + "value=\"x\">\n" + marker + "value=\"7\">\n" + marker + "value=\"\">" << S::Selected << "0000007";
    }

    void selectedProduct()
    {
        QFETCH(QString, html);
        QFETCH(SelectedProduct::State, state);
        QFETCH(QString, produtoId);
        const SelectedProduct s = readSelectedProduct(html);
        QCOMPARE(s.state, state);
        QCOMPARE(s.produtoId, produtoId);
    }

    void pictureAddress_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("address");
        const QString base = QStringLiteral("http://loja.example/imagens/produto/");
        QTest::newRow("zeros dropped") << "0001234" << base + "1234";
        QTest::newRow("plain number") << "77" << base + "77";
        QTest::newRow("all zeros") << "0000000" << base + "0";
        QTest::newRow("letters") << "AB12" << base + "9999999999";
        QTest::newRow("empty") << "" << base + "9999999999";
        QTest::newRow("path characters") << "../1" << base + "9999999999";
    }

    void pictureAddress()
    {
        QFETCH(QString, id);
        QFETCH(QString, address);
        QCOMPARE(catalog::pictureAddress(QStringLiteral("http://loja.example/imagens/produto/"), id).toString(), address);
    }

    void pictureStoreSetting()
    {
        setPictureStoreBase(QStringLiteral("http://127.0.0.1:8080/imagens/produto/"));
        QCOMPARE(pictureStoreBase(), QStringLiteral("http://127.0.0.1:8080/imagens/produto/"));
        // Only a web address is used: a file or a local-scheme address is not.
        setPictureStoreBase(QStringLiteral("file:///etc/"));
        QCOMPARE(pictureStoreBase(), QString());
        setPictureStoreBase(QStringLiteral("local:/Logo/"));
        QCOMPARE(pictureStoreBase(), QString());
    }

    void productLineAndBands()
    {
        CatalogOrder c = catalogue();
        const std::optional<ProductLine> line = c.productLine(QStringLiteral("0000001"));
        QVERIFY(line);
        QCOMPARE(line->nomeProduto, QStringLiteral("PRODUTO 0000001"));
        QVERIFY(!line->quantidade);
        QVERIFY(!line->combo);
        // The engine's own price for one unit: the 1-11 band beats the table.
        const int index = c.engine().indexOf(QStringLiteral("0000001"));
        QCOMPARE(line->precoLiquido, c.engine().priced(index, order::GridKind::InOrder).precoLiquido);
        QCOMPARE(line->precoLiquido, Money(10));
        QCOMPARE(line->bands.size(), 2);
        QCOMPARE(line->bands[0].quantidade, 1);
        QCOMPARE(line->bands[1].quantidade, 12);

        // 12 makes the second band current and painted, the first not.
        const int best = bestBand(line->bands, 12);
        QCOMPARE(best, 1);
        QVERIFY(bandPainted(line->bands, 1, best, 12));
        QVERIFY(!bandPainted(line->bands, 0, best, 12));
        QCOMPARE(bestBand(line->bands, 11), 0);
        QCOMPARE(bestBand(line->bands, 0), -1);

        // Another window puts 12 in the order: the line shows them, and its
        // price is still the one-unit price.
        order::WorkingOrder(m_f->db).setQuantity(QStringLiteral("0000001"), 12);
        const std::optional<ProductLine> again = c.productLine(QStringLiteral("0000001"));
        QVERIFY(again);
        QCOMPARE(again->quantidade, std::optional<qint64>(12));
        QCOMPARE(again->precoLiquido, Money(10));

        // A band dearer than the table is left out; an unknown product has no line.
        const std::optional<ProductLine> dear = c.productLine(QStringLiteral("0000002"));
        QVERIFY(dear);
        QVERIFY(dear->bands.isEmpty());
        QCOMPARE(dear->precoLiquido, Money::fromDouble(10.5));
        QVERIFY(!c.productLine(QStringLiteral("9999999")));
    }

    void header()
    {
        CatalogSettings settings;
        CatalogOrder c(m_f->db, settings);
        QVERIFY(!c.useHeader(QString(), QStringLiteral("T1")));
        QVERIFY(!c.useHeader(kCnpj, QString()));
        QVERIFY(!c.useHeader(QStringLiteral("11.111.111/0001-11"), QStringLiteral("T1")));
        QVERIFY(!c.hasHeader());
        QVERIFY(!c.productLine(QStringLiteral("0000001")));
        QVERIFY(c.useHeader(kCnpj, QStringLiteral("T1")));
        QVERIFY(c.hasHeader());

        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrClose, mrNo};
        QVERIFY(!CatalogOrder::askForHeader());
        QCOMPARE(dialogs.texts(), QStringList({kMsgNoHeader, kMsgAskHeader}));
    }

    void add_data()
    {
        QTest::addColumn<qint64>("box");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("typed");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<qint64>("written");
        const QString round24 =
            QStringLiteral("Deseja arredondar a quantidade  para.:24?\r24 Unidades, corresponde a.:2 Caixa(s) Fechada!");
        const QString limit5 = QStringLiteral("Esse produto está com a compra limitada em 5 unidades por dia!");
        QTest::newRow("box 12, 20 rounded up") << 12LL << 0LL << 20LL << QList<int>{mrYes} << QStringList{round24} << 24LL;
        QTest::newRow("box 12, 20 kept") << 12LL << 0LL << 20LL << QList<int>{mrNo} << QStringList{round24} << 20LL;
        QTest::newRow("box 12, 14 not asked") << 12LL << 0LL << 14LL << QList<int>{} << QStringList{} << 14LL;
        QTest::newRow("box 12, 24 whole boxes") << 12LL << 0LL << 24LL << QList<int>{} << QStringList{} << 24LL;
        QTest::newRow("daily limit 5, 8 typed") << 0LL << 5LL << 8LL << QList<int>{mrClose} << QStringList{limit5} << 5LL;
        QTest::newRow("daily limit 5, 5 typed") << 0LL << 5LL << 5LL << QList<int>{} << QStringList{} << 5LL;
        QTest::newRow("rounding before the limit")
            << 12LL << 5LL << 20LL << QList<int>{mrYes, mrClose} << QStringList{round24, limit5} << 5LL;
    }

    void add()
    {
        QFETCH(qint64, box);
        QFETCH(qint64, limit);
        QFETCH(qint64, typed);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, texts);
        QFETCH(qint64, written);
        setProduct(QStringLiteral("0000002"), box, limit);
        CatalogOrder c = catalogue();
        ScriptedDialogPresenter dialogs;
        dialogs.answers = answers;
        const CatalogOrder::AddOutcome out = c.add(QStringLiteral("0000002"), typed);
        QCOMPARE(dialogs.texts(), texts);
        for (const DialogRequest &r : dialogs.requests)
            QCOMPARE(r.kind, int(mtInformation));
        QCOMPARE(out.result, CatalogOrder::AddOutcome::Result::Written);
        QCOMPARE(out.quantity, written);
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000002")), written);
        // The change time is recorded as for every writer, and the line
        // shows the quantity without a reload of the prices.
        QVERIFY(!db::scalar(m_f->db, QStringLiteral("select data_hora_alteracao from produtos where produto_id = '0000002'"))
                     .isNull());
        QCOMPARE(c.productLine(QStringLiteral("0000002"))->quantidade, std::optional<qint64>(written));
    }

    void addRefused()
    {
        CatalogOrder c = catalogue();
        ScriptedDialogPresenter dialogs;

        // Part of a combo in the order: unchanged.
        order::WorkingOrder(m_f->db).setComboQuantity(QStringLiteral("0000003"), 2, QStringLiteral("F1"));
        CatalogOrder::AddOutcome out = c.add(QStringLiteral("0000003"), 7);
        QCOMPARE(out.result, CatalogOrder::AddOutcome::Result::ComboItem);
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000003")), 2);

        // Blocked for the customer, or unknown.
        m_f->exec("insert into produtos_blo_cliente (produto_id, cliente_id) values ('0000002', 'C1')");
        QCOMPARE(c.add(QStringLiteral("0000002"), 7).result, CatalogOrder::AddOutcome::Result::NotForSale);
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000002")), -1);
        QCOMPARE(c.add(QStringLiteral("0009999"), 7).result, CatalogOrder::AddOutcome::Result::NotForSale);
        QCOMPARE(dialogs.texts(), QStringList({kMsgComboItem, kMsgNotForSale, kMsgNotForSale}));
    }

    void addWithClosedPackage()
    {
        m_f->exec("update parametros set promocao_fechada = 'S'");
        CatalogOrder c = catalogue();
        for (const int answer : {mrNo, mrYes}) {
            ScriptedDialogPresenter dialogs;
            dialogs.answers = {answer};
            const CatalogOrder::AddOutcome out = c.add(QStringLiteral("0000001"), 3);
            QCOMPARE(out.result, CatalogOrder::AddOutcome::Result::ClosedPackage);
            QCOMPARE(out.startNewOrder, answer == mrYes);
            QCOMPARE(dialogs.texts(), QStringList{kMsgClosedPackage});
            QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000001")), -1);
        }
    }

    void combosToOpen()
    {
        CatalogOrder c = catalogue();
        // Not in a combo: the combos in force holding it, less those the
        // customer cannot take.
        std::optional<ProductLine> line = c.productLine(QStringLiteral("0000003"));
        QVERIFY(line);
        QCOMPARE(c.combosToOpen(*line), QStringLiteral("F1,"));
        QCOMPARE(c.combosToOpen(*c.productLine(QStringLiteral("0000002"))), QString());
        // In the order through a combo: that combo, and the box is closed to typing.
        order::WorkingOrder(m_f->db).setComboQuantity(QStringLiteral("0000003"), 1, QStringLiteral("F2"));
        line = c.productLine(QStringLiteral("0000003"));
        QVERIFY(line->combo);
        QCOMPARE(line->tabelaPromocionalIdCombo, QStringLiteral("F2"));
        QCOMPARE(c.combosToOpen(*line), QStringLiteral("F2,"));
    }
};

QTEST_GUILESS_MAIN(TestCatalogRules)
#include "test_catalog_rules.moc"
