#include "PricingFixture.h"

#include "app/Dialogs.h"
#include "app/Installation.h"
#include "app/SessionSettings.h"
#include "order/OrderHandOver.h"
#include "order/WorkingOrder.h"
#include "order/ui/TFEmissaoPedido.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

// Customer "1" with tables TA (priority 0) and TB (priority 0), products P1
// (10.00) and P2 (4.00) in both.
void scenario(PricingFixture &f, std::optional<int> priorityB = 0)
{
    f.customer(QStringLiteral("1"));
    f.priceTable(QStringLiteral("TA"), QStringLiteral("A"), 0);
    f.priceTable(QStringLiteral("TB"), QStringLiteral("A"), priorityB);
    for (const char *t : {"TA", "TB"})
        f.exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('1', :t)", {{":t", QString::fromLatin1(t)}});
    ProductSpec p1;
    p1.id = QStringLiteral("P1");
    p1.name = QStringLiteral("DIPIRONA 500MG");
    ProductSpec p2;
    p2.id = QStringLiteral("P2");
    p2.name = QStringLiteral("PARACETAMOL 750MG");
    f.product(p1);
    f.product(p2);
    ItemSpec cheap;
    cheap.preco = 4;
    for (const char *t : {"TA", "TB"}) {
        f.tableItem(QString::fromLatin1(t), QStringLiteral("P1"));
        f.tableItem(QString::fromLatin1(t), QStringLiteral("P2"), cheap);
    }
}

void setDefaults(const QString &cnpj, const QString &tabela)
{
    installation::setConfigValue(QStringLiteral("Padrao/CNPJ"), cnpj);
    installation::setConfigValue(QStringLiteral("Padrao/Tabela"), tabela);
}

void open(TFEmissaoPedido &w)
{
    w.show();
    QCoreApplication::processEvents(); // the opening runs right after the show
}

void keyIn(QWidget *w, Qt::Key key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

} // namespace

class TestEmissaoPedido : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        SessionSettings::instance().clear();
        OrderHandOver::instance() = OrderHandOver();
    }

    void openingWithoutDefaults()
    {
        PricingFixture f;
        scenario(f);
        f.exec("insert into seq_pedido (pedido_id) values (41)");
        f.exec("insert into pedido (pedido_id, status) values ('00042', 'B')");
        f.exec("insert into pedido (pedido_id, status) values ('00043', 'C')");
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TB"));
        TFEmissaoPedido w;
        open(w);
        QCOMPARE(w.NumeroPedido(), QStringLiteral("00044"));
        QCOMPARE(w.customerBox()->currentIndex(), -1);
        QCOMPARE(w.tableBox()->currentIndex(), -1);
        QCOMPARE(w.customerBox()->count(), 1);

        // Searching without a customer is refused.
        ScriptedDialogPresenter dialogs;
        w.searchBox()->setText(QStringLiteral("DIP"));
        keyIn(w.searchBox(), Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Favor Informar Razão Social!")});
        QCOMPARE(dialogs.requests.first().kind, int(mtError));
        QCOMPARE(w.productModel()->rowCount(), 0);
    }

    void defaultsAndPriorityTable_data()
    {
        QTest::addColumn<int>("priorityB");
        QTest::addColumn<QString>("defaultTable");
        QTest::addColumn<QString>("selected");
        QTest::newRow("defaults file") << 0 << "TB" << "TABELA TB";
        QTest::newRow("priority 5 wins") << 5 << "TA" << "TABELA TB";
    }
    void defaultsAndPriorityTable()
    {
        QFETCH(int, priorityB);
        QFETCH(QString, defaultTable);
        QFETCH(QString, selected);
        PricingFixture f;
        scenario(f, priorityB);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), defaultTable);
        TFEmissaoPedido w;
        open(w);
        QCOMPARE(w.customerBox()->currentText(), QStringLiteral("00.000.000/0001-1 - FARMACIA 1"));
        QCOMPARE(w.tableBox()->currentText(), selected);
        QCOMPARE(w.NumeroPedido(), QStringLiteral("00001"));
    }

    void searchTypeAndRefresh()
    {
        PricingFixture f;
        scenario(f);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        open(w);
        ScriptedDialogPresenter dialogs;

        w.searchBox()->setText(QStringLiteral("500MG  DIP"));
        keyIn(w.searchBox(), Qt::Key_Return);
        QCOMPARE(w.productModel()->rowCount(), 1);
        QVERIFY(dialogs.requests.isEmpty());

        // A quantity typed in the product grid goes into the working order
        // and the in-order grid, and the totals follow.
        auto *proxy = static_cast<QSortFilterProxyModel *>(w.productGrid()->model());
        proxy->setData(proxy->index(0, OrderGridModel::ColQuantidade), QStringLiteral("3"));
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 3);
        QCOMPARE(w.orderModel()->rowCount(), 1);
        QCOMPARE(w.totalBox(0)->text(), QStringLiteral("30,00"));
        QCOMPARE(w.totalBox(5)->text(), QStringLiteral("30,00"));

        // Another window writes the working order; the refresh shows it.
        WorkingOrder(f.db).setQuantity(QStringLiteral("P2"), 5);
        w.AtualizarPedidos();
        QCOMPARE(w.orderModel()->rowCount(), 2);
        QCOMPARE(w.totalBox(0)->text(), QStringLiteral("50,00"));

        // A letter typed in the product grid goes to the search box.
        w.searchBox()->clear();
        keyIn(w.productGrid(), Qt::Key_P, QStringLiteral("p"));
        QCOMPARE(w.searchBox()->text(), QStringLiteral("P"));

        w.searchBox()->setText(QStringLiteral("XAROPE"));
        keyIn(w.searchBox(), Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Pesquisa não encontrou nenhum produto!")});

        // Zero takes the product out of the order.
        w.commitQuantity(w.engine().indexOf(QStringLiteral("P1")), QStringLiteral("0"), false);
        w.AtualizaTotais(); // what the deferred-totals timer runs
        QCOMPARE(w.totalBox(0)->text(), QStringLiteral("20,00"));
        QVERIFY(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).isNull());
    }

    void installmentsFromDefaults()
    {
        PricingFixture f;
        scenario(f);
        SessionSettings::instance().setNumber(QStringLiteral("QTDE_PARCELAS"), Money(3));
        installation::setConfigValue(QStringLiteral("Padrao/Qtd_prazo"), QStringLiteral("4"));
        installation::setConfigValue(QStringLiteral("Padrao/Prazo2"), QStringLiteral("28"));
        installation::setConfigValue(QStringLiteral("Padrao/Prazo3"), QStringLiteral("45"));
        installation::setConfigValue(QStringLiteral("Padrao/Prazo5"), QStringLiteral("90"));
        installation::setConfigValue(QStringLiteral("Padrao/Font"), QStringLiteral("12"));
        TFEmissaoPedido w;
        open(w);
        // The opening's VerificaPrazo counts the days left after the cut.
        QCOMPARE(w.installmentCount()->text(), QStringLiteral("3"));
        QCOMPARE(w.installmentBox(0)->text(), QStringLiteral("7"));
        QCOMPARE(w.installmentBox(1)->text(), QStringLiteral("28"));
        QCOMPARE(w.installmentBox(2)->text(), QStringLiteral("45"));
        for (int i = 3; i < 12; ++i) {
            QCOMPARE(w.installmentBox(i)->text(), QStringLiteral("0"));
            QVERIFY(!w.installmentBox(i)->isEnabled());
        }
        QCOMPARE(w.fontBox()->currentText(), QStringLiteral("12"));
        QCOMPARE(w.productModel()->fontSize(), 12);
    }

    void orderUnderEditAndClosing()
    {
        PricingFixture f;
        scenario(f);
        f.exec("insert into pedido (pedido_id, cliente_id, tabela_id, status) values ('00009', '1', 'TB', 'A')");
        f.quantity(QStringLiteral("P2"), 2);
        TFEmissaoPedido w;
        open(w);
        QCOMPARE(w.NumeroPedido(), QStringLiteral("00009"));
        QCOMPARE(w.customerBox()->currentIndex(), 0);
        QCOMPARE(w.tableBox()->currentText(), QStringLiteral("TABELA TB"));
        QCOMPARE(w.orderModel()->rowCount(), 1);
        QCOMPARE(w.totalBox(0)->text(), QStringLiteral("8,00"));
        w.installmentBox(1)->setText(QStringLiteral("35"));
        w.close();
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/Tabela")).toString(), QStringLiteral("TB"));
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/Prazo2")).toString(), QStringLiteral("35"));
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/CNPJ")).toString(), QStringLiteral("00.000.000/0001-1"));
        // Closing leaves the working order alone.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P2'")).toInt(), 2);
    }

    // An integration run sets the user's order aside around the import.
    void integrationRun()
    {
        PricingFixture f;
        scenario(f);
        f.quantity(QStringLiteral("P1"), 4);
        OrderHandOver::instance().ImportacaoIntegrada = QStringLiteral("S");
        TFEmissaoPedido w;
        bool imported = false;
        w.importacaoIntegrada = [&](TFEmissaoPedido *) {
            imported = true;
            QVERIFY(!WorkingOrder(f.db).isInUse());
            WorkingOrder(f.db).setQuantity(QStringLiteral("P2"), 1);
            WorkingOrder(f.db).clear();
        };
        open(w);
        w.runIntegration(); // what the integration-start timer runs
        QVERIFY(imported);
        QCOMPARE(OrderHandOver::instance().ImportacaoIntegrada, QStringLiteral("N"));
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 4);
    }
};

QTEST_MAIN(TestEmissaoPedido)
#include "test_emissao_pedido.moc"
