#include "PricingFixture.h"

#include "base/Installation.h"
#include "db/SessionSettings.h"
#include "order/OrderOpening.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::PricingFixture;

namespace {

// Customer "1" with tables TA (payment kind A) and TB (kind B), both of
// priority 20 so that no table is taken by its priority alone.
void scenario(PricingFixture &f)
{
    f.customer(QStringLiteral("1"));
    f.priceTable(QStringLiteral("TA"), QStringLiteral("A"), 20);
    f.priceTable(QStringLiteral("TB"), QStringLiteral("B"), 20);
    for (const char *t : {"TA", "TB"})
        f.exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('1', :t)", {{":t", QString::fromLatin1(t)}});
    SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
    installation::setConfigValue(QStringLiteral("Padrao/CNPJ"), QStringLiteral("00.000.000/0001-1"));
    installation::setConfigValue(QStringLiteral("Padrao/Tabela"), QStringLiteral("TB"));
    installation::setConfigValue(QStringLiteral("Padrao/Qtd_prazo"), QStringLiteral("2"));
    installation::setConfigValue(QStringLiteral("Padrao/Prazo2"), QStringLiteral("28"));
}

QString selectedTable(const OrderOpening &o)
{
    return o.table >= 0 ? o.tables.at(o.table).tabelaId : QString();
}

} // namespace

// What the order window shows when it opens, worked out without a window.
class TestOrderOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { SessionSettings::instance().clear(); }

    // The defaults file chooses the customer and the table of a new order;
    // a closed-package payment kind keeps only the tables of that kind.
    void newOrderFromDefaults_data()
    {
        QTest::addColumn<QString>("tipoPgtoFechada");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("selected");
        QTest::newRow("open") << "" << QStringList{"TA", "TB"} << "TB";
        QTest::newRow("closed package of kind A lists all") << "A" << QStringList{"TA", "TB"} << "TB";
        QTest::newRow("closed package of kind B") << "B" << QStringList{"TB"} << "TB";
    }
    void newOrderFromDefaults()
    {
        QFETCH(QString, tipoPgtoFechada);
        QFETCH(QStringList, tables);
        QFETCH(QString, selected);
        PricingFixture f;
        scenario(f);
        f.exec("update parametros set promocao_fechada='S', tipo_pgto_fechada=:t, tabela_id_fechada='TB'",
               {{":t", tipoPgtoFechada}});
        f.exec("insert into seq_pedido (pedido_id) values (6)");
        const OrderOpening o = OrderOpening::read(f.db, {}, SessionSettings::instance());
        QVERIFY(o.errors.isEmpty());
        QVERIFY(o.closedPackage.closed);
        QCOMPARE(o.closedPackage.paymentType, tipoPgtoFechada);
        QCOMPARE(o.closedPackage.tableId, QStringLiteral("TB"));
        QCOMPARE(o.numeroPedido, QStringLiteral("00007"));
        QCOMPARE(o.customer, 0);
        QStringList ids;
        for (const PriceTableEntry &t : o.tables)
            ids << t.tabelaId;
        QCOMPARE(ids, tables);
        QCOMPARE(selectedTable(o), selected);
        QCOMPARE(o.focus, OrderOpening::Focus::Search);
        QCOMPARE(o.installmentCount, QStringLiteral("2"));
        QCOMPARE(o.installmentDays.mid(0, 2), (QStringList{"7", "28"}));
    }

    // The order under edit keeps its number, customer and table, whatever
    // the defaults or the request say.
    void orderUnderEdit()
    {
        PricingFixture f;
        scenario(f);
        f.exec("insert into pedido (pedido_id, cliente_id, tabela_id, status) values ('00031', '1', 'TA', 'A')");
        OrderWindowRequest request;
        request.cnpj = QStringLiteral("99.999.999/0001-99");
        const OrderOpening o = OrderOpening::read(f.db, request, SessionSettings::instance());
        QCOMPARE(o.numeroPedido, QStringLiteral("00031"));
        QCOMPARE(o.customer, 0);
        QCOMPARE(selectedTable(o), QStringLiteral("TA"));
    }

    // An order from the order list: its customer and table replace the
    // defaults, its days the saved ones (the count is the days above 0),
    // and the rest of the request passes to the window.
    void requestFromOrderList()
    {
        PricingFixture f;
        scenario(f);
        f.customer(QStringLiteral("2"));
        f.exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('2', 'TA')");
        OrderWindowRequest request;
        request.cnpj = QStringLiteral("00.000.000/0001-2");
        request.tabelaId = QStringLiteral("TA");
        request.pedidoCliente = QStringLiteral("PC9");
        request.obsCliente = QStringLiteral("urgente");
        request.prazos = QStringList{"28", "35", "", "0"};
        request.shortagesFilter = true;
        request.combosBanner = QStringLiteral("K1");
        const OrderOpening o = OrderOpening::read(f.db, request, SessionSettings::instance());
        QCOMPARE(o.customers.at(o.customer).clienteId, QStringLiteral("2"));
        QCOMPARE(selectedTable(o), QStringLiteral("TA"));
        QCOMPARE(o.installmentCount, QStringLiteral("2"));
        QCOMPARE(o.installmentDays, request.prazos);
        QCOMPARE(o.pedidoCliente, QStringLiteral("PC9"));
        QCOMPARE(o.obsCliente, QStringLiteral("urgente"));
        QVERIFY(o.shortagesFilter);
        QCOMPARE(o.combosToOpen, QStringLiteral("K1,"));
        QVERIFY(!o.combosOffered); // no promotion banner
    }

    // Requests wait in the home window until an order window opens: a later
    // one adds to the waiting one, and an edit or a clone brings its whole
    // header (an empty remark of the later order clears the earlier one).
    void waitingRequestsMerge()
    {
        OrderWindowRequest waiting;
        waiting.promotionBanner = QStringLiteral("PROMO1");
        waiting.shortagesFilter = true;
        OrderWindowRequest edit;
        edit.cnpj = QStringLiteral("00.000.000/0001-1");
        edit.tabelaId = QStringLiteral("TA");
        edit.obsCliente = QStringLiteral("urgente");
        edit.prazos = QStringList{"28"};
        waiting.merge(edit);
        QCOMPARE(waiting.promotionBanner, QStringLiteral("PROMO1"));
        QVERIFY(waiting.shortagesFilter);
        QCOMPARE(waiting.obsCliente, QStringLiteral("urgente"));

        OrderWindowRequest clone;
        clone.cnpj = QStringLiteral("00.000.000/0001-2");
        clone.tabelaId = QStringLiteral("TB");
        waiting.merge(clone);
        QCOMPARE(waiting.cnpj, QStringLiteral("00.000.000/0001-2"));
        QCOMPARE(waiting.tabelaId, QStringLiteral("TB"));
        QVERIFY(waiting.obsCliente.isEmpty());
        QVERIFY(waiting.prazos.isEmpty());

        OrderWindowRequest banner;
        banner.combosBanner = QStringLiteral("K1");
        waiting.merge(banner);
        QCOMPARE(waiting.cnpj, QStringLiteral("00.000.000/0001-2"));
        QCOMPARE(waiting.combosBanner, QStringLiteral("K1"));
        QCOMPARE(waiting.promotionBanner, QStringLiteral("PROMO1"));
    }

    // A banner promotion counts the combos as offered only when a customer
    // and a table are known to start with.
    void bannerPromotion_data()
    {
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<int>("focus");
        QTest::newRow("defaults") << true << true << int(OrderOpening::Focus::Search);
        QTest::newRow("no defaults") << false << false << int(OrderOpening::Focus::Customer);
    }
    void bannerPromotion()
    {
        QFETCH(bool, defaults);
        QFETCH(bool, offered);
        QFETCH(int, focus);
        PricingFixture f;
        scenario(f);
        if (!defaults)
            SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("N"));
        OrderWindowRequest request;
        request.promotionBanner = QStringLiteral("PROMO1");
        const OrderOpening o = OrderOpening::read(f.db, request, SessionSettings::instance());
        QCOMPARE(o.promotionBanner, QStringLiteral("PROMO1"));
        QCOMPARE(o.combosOffered, offered);
        QCOMPARE(int(o.focus), focus);
        QVERIFY(o.combosToOpen.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOrderOpening)
#include "test_order_opening.moc"
