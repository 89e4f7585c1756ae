#include "OrderWindowParts.h"
#include "PricingFixture.h"

#include "base/Dialogs.h"
#include "base/Installation.h"
#include "db/SessionSettings.h"
#include "db/TableGenerations.h"
#include "order/ComboRules.h"
#include "order/WorkingOrder.h"
#include "order/ui/TFEmissaoPedido.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"
#include "app/ui/PromoWiring.h"
#include "promo/ui/TFCombos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::OrderWindowParts;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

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

// The window shown, active, with its opening run: the focus moves with
// events as it does on a desktop.
void openActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    QUORVEL_WAIT_UNTIL("the order window is active", [&] { return w.isActiveWindow(); });
    QCoreApplication::processEvents();
}

// A search listed the product grid and an editor is open on the first
// row's "Qtde." with a figure typed and not confirmed.
QLineEdit *typeWithoutConfirming(const OrderWindowParts &p, const QString &search, const QString &typed)
{
    p.search->setText(search);
    keyIn(p.search, Qt::Key_Return);
    p.products->setFocus();
    const QModelIndex qty = p.products->model()->index(0, OrderGridModel::ColQuantidade);
    p.products->setCurrentIndex(qty);
    p.products->edit(qty);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (editor)
        editor->setText(typed);
    return editor;
}

// The section of a column in a grid lies wholly inside the visible width.
bool wholeOnScreen(const OrderGridView *grid, int column)
{
    const QHeaderView *header = grid->horizontalHeader();
    const int left = header->sectionViewportPosition(column);
    return left >= 0 && left + header->sectionSize(column) <= grid->viewport()->width();
}

} // namespace

class TestEmissaoPedido : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        SessionSettings::instance().clear();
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
        const OrderWindowParts p(w);
        QCOMPARE(w.NumeroPedido(), QStringLiteral("00044"));
        QCOMPARE(p.customer->currentIndex(), -1);
        QCOMPARE(p.table->currentIndex(), -1);
        QCOMPARE(p.customer->count(), 1);

        // Searching without a customer is refused.
        ScriptedDialogPresenter dialogs;
        p.search->setText(QStringLiteral("DIP"));
        keyIn(p.search, Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Favor Informar Razão Social!")});
        QCOMPARE(dialogs.requests.first().kind, int(mtError));
        QCOMPARE(p.productModel()->rowCount(), 0);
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
        const OrderWindowParts p(w);
        QCOMPARE(p.customer->currentText(), QStringLiteral("00.000.000/0001-1 - FARMACIA 1"));
        QCOMPARE(p.table->currentText(), selected);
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
        const OrderWindowParts p(w);
        ScriptedDialogPresenter dialogs;

        p.search->setText(QStringLiteral("500MG  DIP"));
        keyIn(p.search, Qt::Key_Return);
        QCOMPARE(p.productModel()->rowCount(), 1);
        QVERIFY(dialogs.requests.isEmpty());

        // A quantity typed in the product grid goes into the working order
        // and the in-order grid, and the totals follow.
        auto *proxy = static_cast<QSortFilterProxyModel *>(p.products->model());
        proxy->setData(proxy->index(0, OrderGridModel::ColQuantidade), QStringLiteral("3"));
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 3);
        QCOMPARE(p.orderModel()->rowCount(), 1);
        QCOMPARE(p.total("totalPed")->text(), QStringLiteral("30,00"));
        QCOMPARE(p.total("totalLiq")->text(), QStringLiteral("30,00"));

        // Another window writes the working order; the refresh shows it.
        WorkingOrder(f.db).setQuantity(QStringLiteral("P2"), 5);
        w.AtualizarPedidos();
        QCOMPARE(p.orderModel()->rowCount(), 2);
        QCOMPARE(p.total("totalPed")->text(), QStringLiteral("50,00"));

        // A letter typed in the product grid goes to the search box.
        p.search->clear();
        keyIn(p.products, Qt::Key_P, QStringLiteral("p"));
        QCOMPARE(p.search->text(), QStringLiteral("P"));

        p.search->setText(QStringLiteral("XAROPE"));
        keyIn(p.search, Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Pesquisa não encontrou nenhum produto!")});

        // Zero takes the product out of the order.
        w.commitQuantity(w.engine().indexOf(QStringLiteral("P1")), QStringLiteral("0"), false);
        w.AtualizaTotais(); // what the deferred-totals timer runs
        QCOMPARE(p.total("totalPed")->text(), QStringLiteral("20,00"));
        QVERIFY(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).isNull());
    }

    // Order windows share what they read that only the synchronisation
    // changes: a window opened again on the same customer and table reads no
    // prices and no customer list, only the working order, until a write to
    // the tables they come from is committed.
    void reopeningKeepsPricesAndLists()
    {
        PricingFixture f;
        scenario(f);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        auto kept = std::make_shared<KeptOrderReads>();
        const auto openAndList = [&](const char *expectedTotal, int expectedCustomers) {
            TFEmissaoPedido w({}, QSqlDatabase(), nullptr, kept);
            open(w);
            const OrderWindowParts p(w);
            p.search->setText(QStringLiteral("MG"));
            keyIn(p.search, Qt::Key_Return);
            w.AtualizaTotais();
            QCOMPARE(p.total("totalPed")->text(), QString::fromLatin1(expectedTotal));
            QCOMPARE(p.customer->count(), expectedCustomers);
        };
        WorkingOrder(f.db).setQuantity(QStringLiteral("P1"), 3);
        openAndList("30,00", 1);

        // Unannounced price change and customer, and another writer's
        // quantity.
        f.exec("update tabela_preco_item set preco = 12 where produto_id = 'P1'");
        f.customer(QStringLiteral("2"));
        WorkingOrder(f.db).setQuantity(QStringLiteral("P2"), 5);
        openAndList("50,00", 1); // 3 x 10.00 + 5 x 4.00: the kept prices, the fresh order

        db::TableGenerations::changed(db::TableName::known(u"TABELA_PRECO_ITEM"));
        db::TableGenerations::changed(db::TableName::known(u"CLIENTES"));
        openAndList("56,00", 2); // 3 x 12.00 + 5 x 4.00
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
        const OrderWindowParts p(w);
        // The opening's VerificaPrazo counts the days left after the cut.
        QCOMPARE(p.count->text(), QStringLiteral("3"));
        QCOMPARE(p.day(1)->text(), QStringLiteral("7"));
        QCOMPARE(p.day(2)->text(), QStringLiteral("28"));
        QCOMPARE(p.day(3)->text(), QStringLiteral("45"));
        for (int i = 3; i < 12; ++i) {
            QCOMPARE(p.day(i + 1)->text(), QStringLiteral("0"));
            QVERIFY(!p.day(i + 1)->isEnabled());
        }
        QCOMPARE(p.font->currentText(), QStringLiteral("12"));
        QCOMPARE(p.productModel()->fontSize(), 12);
    }

    void orderUnderEditAndClosing()
    {
        PricingFixture f;
        scenario(f);
        f.exec("insert into pedido (pedido_id, cliente_id, tabela_id, status) values ('00009', '1', 'TB', 'A')");
        f.quantity(QStringLiteral("P2"), 2);
        TFEmissaoPedido w;
        open(w);
        const OrderWindowParts p(w);
        QCOMPARE(w.NumeroPedido(), QStringLiteral("00009"));
        QCOMPARE(p.customer->currentIndex(), 0);
        QCOMPARE(p.table->currentText(), QStringLiteral("TABELA TB"));
        QCOMPARE(p.orderModel()->rowCount(), 1);
        QCOMPARE(p.total("totalPed")->text(), QStringLiteral("8,00"));
        p.day(2)->setText(QStringLiteral("35"));
        w.close();
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/Tabela")).toString(), QStringLiteral("TB"));
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/Prazo2")).toString(), QStringLiteral("35"));
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/CNPJ")).toString(), QStringLiteral("00.000.000/0001-1"));
        // Closing leaves the working order alone.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P2'")).toInt(), 2);
    }

    // The payment panel runs its rules as the count is typed, and the
    // totals panel takes its colours from the minimums.
    void paymentPanelAndTotalsColours()
    {
        PricingFixture f;
        scenario(f);
        f.quantity(QStringLiteral("P1"), 9); // 90.00 at 30 days
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        SessionSettings::instance().setNumber(QStringLiteral("VALOR_MINIMO_PARCELAS"), Money(50));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        open(w);
        const OrderWindowParts p(w);
        QCOMPARE(p.pmPedido->text(), QStringLiteral("30"));
        // The table's minimum of 100.00 is not reached.
        QCOMPARE(p.totals->palette().color(QPalette::Window), QColor(108, 0, 0));
        QCOMPARE(p.total("totalPed")->palette().color(QPalette::Base), QColor(108, 0, 0));

        // Three installments typed: the days follow Pm Pedido.
        QLineEdit *count = p.count;
        QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(count, QStringLiteral("3"));
        QStringList days;
        for (int i = 0; i < 4; ++i)
            days << p.day(i + 1)->text();
        QCOMPARE(days, (QStringList{"15", "30", "45", "0"}));
        QCOMPARE(count->text(), QStringLiteral("3"));
        QCOMPARE(p.pmParcelas->text(), QStringLiteral("30"));
        QCOMPARE(p.pmParcelas->palette().color(QPalette::Base), QColor(131, 141, 153));
        // 30.00 an installment, under the 50.00 minimum.
        QCOMPARE(p.installment->text(), QStringLiteral("R$ 30,00"));
        QCOMPARE(p.installment->palette().color(QPalette::WindowText), QColor(177, 29, 7));

        // Only digits go into a day box.
        QTest::keyClick(p.day(1), Qt::Key_X);
        QCOMPARE(p.day(1)->text(), QStringLiteral("15"));
        // A day above the average: Pm Parcelas turns orange.
        p.day(3)->setFocus();
        QTest::keyClick(p.day(3), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(p.day(3), QStringLiteral("90"));
        QTest::keyClick(p.day(3), Qt::Key_Return);
        w.VerificaPrazo();
        QCOMPARE(p.pmParcelas->text(), QStringLiteral("45"));
        QCOMPARE(p.pmParcelas->palette().color(QPalette::Base), QColor(220, 115, 10));

        // Another window adds 40.00: the minimum is reached.
        WorkingOrder(f.db).setQuantity(QStringLiteral("P2"), 10);
        w.AtualizarPedidos();
        QCOMPARE(p.total("totalPed")->text(), QStringLiteral("130,00"));
        QCOMPARE(p.totals->palette().color(QPalette::Window), QColor(64, 128, 128));
    }

    // "Remover Combo" takes the whole kit out; "Cancelar" asks and empties
    // the working order.
    void removeComboAndCancel()
    {
        PricingFixture f;
        scenario(f);
        f.promotion(QStringLiteral("K1"), QStringLiteral("F"));
        PromoItemSpec line;
        line.qmin = 2;
        f.promoItem(QStringLiteral("K1"), QStringLiteral("P1"), line);
        line.qmin = 3;
        f.promoItem(QStringLiteral("K1"), QStringLiteral("P2"), line);
        f.quantity(QStringLiteral("P1"), 4, QStringLiteral("K1"));
        f.quantity(QStringLiteral("P2"), 6, QStringLiteral("K1"));
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        open(w);
        const OrderWindowParts p(w);
        QVERIFY(!p.abrirCombos->isHidden()); // a combo is offered
        QCOMPARE(p.orderModel()->rowCount(), 2);     // the whole kit stays

        ScriptedDialogPresenter dialogs;
        p.inOrder->setCurrentIndex(p.inOrder->model()->index(0, OrderGridModel::ColNomeProduto));
        std::unique_ptr<QMenu> menu(w.gridMenu(p.inOrder));
        QStringList visible;
        for (QAction *a : menu->actions())
            if (a->isVisible())
                visible << a->text();
        QCOMPARE(visible, (QStringList{"Copiar Código de Barras", "Copiar Código Produto", "Remover Combo"}));
        dialogs.answers = {mrYes};
        w.RemoverComboClick(p.inOrder);
        QCOMPARE(dialogs.texts(), QStringList{kMsgRemoveCombo});
        QCOMPARE(db::scalar(f.db, QStringLiteral("select count(*) from produtos where quantidade is not null "
                                                 "or tabela_promocional_id is not null"))
                     .toInt(),
                 0);
        QCOMPARE(p.orderModel()->rowCount(), 0);

        WorkingOrder(f.db).setQuantity(QStringLiteral("P1"), 3);
        w.AtualizarPedidos();
        QCOMPARE(p.orderModel()->rowCount(), 1);
        p.inOrder->setCurrentIndex(p.inOrder->model()->index(0, OrderGridModel::ColQuantidade));
        menu.reset(w.gridMenu(p.inOrder));
        QVERIFY(!menu->actions().last()->isVisible()); // no combo mark, no "Remover Combo"

        dialogs.requests.clear();
        dialogs.answers = {mrNo};
        QVERIFY(!w.SpeedButton2Click());
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 3);
        QVERIFY(w.isVisible());
        dialogs.answers = {mrYes};
        QVERIFY(w.SpeedButton2Click());
        QCOMPARE(dialogs.texts(), (QStringList{QStringLiteral("Deseja cancelar a edição do pedido?"),
                                               QStringLiteral("Deseja cancelar a edição do pedido?"),
                                               QStringLiteral("Edição cancelada com sucesso!")}));
        QCOMPARE(dialogs.requests.first().defaultResult, int(mrNo));
        QVERIFY(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).isNull());
        QVERIFY(!w.isVisible());
    }

    // "Produtos que estavam em falta." asks before it loads, unless the
    // shortages window asked for it.
    void shortagesFilter()
    {
        PricingFixture f;
        scenario(f);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        {
            TFEmissaoPedido w;
            open(w);
            const OrderWindowParts p(w);
            auto *shortages = OrderWindowParts::find<QCheckBox>(w, QStringLiteral("faltas"));
            ScriptedDialogPresenter dialogs;
            p.search->setText(QStringLiteral("DIP"));
            dialogs.answers = {mrNo};
            shortages->setChecked(true);
            QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Deseja carregar os produtos?")});
            QVERIFY(!shortages->isChecked());
            QCOMPARE(p.search->text(), QStringLiteral("DIP"));
            dialogs.answers = {mrYes};
            shortages->setChecked(true);
            QCOMPARE(dialogs.requests.size(), 2);
            QVERIFY(shortages->isChecked());
            QCOMPARE(p.search->text(), QString()); // the list ran without the search text
        }
        OrderWindowRequest request;
        request.shortagesFilter = true;
        TFEmissaoPedido w(request);
        ScriptedDialogPresenter dialogs;
        open(w);
        QVERIFY(OrderWindowParts::find<QCheckBox>(w, QStringLiteral("faltas"))->isChecked());
        QVERIFY(dialogs.requests.isEmpty());
    }

    // The "Total ST." line of the totals panel, caption and box, shows
    // only for a customer under ST.
    void totalStLineFollowsTheCustomer()
    {
        PricingFixture f;
        scenario(f);
        f.exec("update clientes set st = 'N'");
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        open(w);
        const OrderWindowParts p(w);
        QVERIFY(!p.total("totalSt")->isVisible());
        QVERIFY(!OrderWindowParts::find<QLabel>(w, QStringLiteral("totalStRotulo"))->isVisible());
        QVERIFY(OrderWindowParts::find<QLabel>(w, QStringLiteral("totalPedRotulo"))->isVisible());
        // Empty grids say so.
        auto *noData = p.products->viewport()->findChild<QLabel *>(QStringLiteral("semDados"));
        QVERIFY(noData && noData->isVisible());
        QCOMPARE(noData->text(), QStringLiteral("<Sem Dados>"));
    }

    // The header's fields and actions never overlap, with every action
    // shown, from the smallest window width the program supports up.
    void headerDoesNotOverlap_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1024") << 1024;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1920") << 1920;
    }
    void headerDoesNotOverlap()
    {
        QFETCH(int, width);
        PricingFixture f;
        scenario(f);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        w.resize(width, 768);
        open(w);
        for (const char *name : {"abrirCombos", "bonus", "atualizarPedidos"})
            OrderWindowParts::find<QWidget>(w, QString::fromLatin1(name))->show();
        auto *header = OrderWindowParts::find<QFrame>(w, QStringLiteral("cabecalho"));
        header->layout()->activate();
        QCOMPARE(w.width(), width);
        QList<QWidget *> parts;
        for (QWidget *child : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                parts << child;
        QCOMPARE(parts.size(), 12); // three captions, three boxes, six actions
        auto nameOf = [](const QWidget *part) {
            const auto *label = qobject_cast<const QLabel *>(part);
            return label ? label->text() : part->objectName();
        };
        for (int i = 0; i < parts.size(); ++i) {
            const QRect a = parts[i]->geometry();
            QVERIFY2(header->rect().contains(a), qPrintable(nameOf(parts[i]) + QStringLiteral(" leaves the header")));
            for (int j = i + 1; j < parts.size(); ++j) {
                const QString pair = QStringLiteral("%1 / %2").arg(nameOf(parts[i]), nameOf(parts[j]));
                QVERIFY2(!a.intersects(parts[j]->geometry()), qPrintable(pair));
            }
        }
    }

    // The product grid's rows come from the pricing engine. When the engine
    // is dropped or loaded again under them (the opening run again, a
    // synchronisation), a quantity editor still open on one of them gives
    // way without committing into a product that is gone, whatever takes
    // the focus next.
    void staleRowsAfterTheEngineChanges()
    {
        PricingFixture f;
        scenario(f);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        openActive(w);
        const OrderWindowParts p(w);
        ScriptedDialogPresenter dialogs;

        // A synchronisation ends while the clerk is typing a quantity.
        QLineEdit *editor = typeWithoutConfirming(p, QStringLiteral("MG"), QStringLiteral("7"));
        QVERIFY(editor);
        QCOMPARE(p.productModel()->rowCount(), 2);
        w.productDataChanged();
        p.search->setFocus();
        QCOMPARE(p.productModel()->rowCount(), 0);
        QVERIFY(db::scalar(f.db, QStringLiteral("select count(*) from produtos where quantidade is not null")).toInt() == 0);

        // The opening runs again on no customer (the engine is dropped)
        // while an editor is open: the focus goes to the customer box.
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("N"));
        editor = typeWithoutConfirming(p, QStringLiteral("MG"), QStringLiteral("5"));
        QVERIFY(editor);
        w.Inicio();
        QCOMPARE(QApplication::focusWidget(), p.customer);
        QCOMPARE(p.productModel()->rowCount(), 0);
        QVERIFY(db::scalar(f.db, QStringLiteral("select count(*) from produtos where quantidade is not null")).toInt() == 0);
        QVERIFY(dialogs.requests.isEmpty());
    }

    // The opening runs once, when the window opens. Shown again (its frame
    // restored or brought back over another child window, a show event of
    // the toolkit), the window keeps the customer, the table, the items and
    // the totals the clerk has.
    void showingAgainKeepsTheOrder()
    {
        PricingFixture f;
        scenario(f);
        f.quantity(QStringLiteral("P1"), 3);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        QMdiArea area;
        area.resize(1024, 700);
        auto *w = new TFEmissaoPedido;
        QMdiSubWindow *frame = area.addSubWindow(w);
        area.show();
        frame->showMaximized();
        QUORVEL_WAIT_UNTIL("the opening has run", [&] { return w->currentTable() != nullptr; });
        const OrderWindowParts p(*w);
        p.pedidoCliente->setText(QStringLiteral("PC1"));
        QCOMPARE(p.total("totalPed")->text(), QStringLiteral("30,00"));
        // An opening now would select nothing.
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("N"));

        const auto keeps = [&](const char *after) {
            QCoreApplication::processEvents();
            QVERIFY2(p.customer->currentIndex() == 0, after);
            QVERIFY2(p.table->currentText() == QLatin1String("TABELA TA"), after);
            QVERIFY2(p.total("totalPed")->text() == QLatin1String("30,00"), after);
            QVERIFY2(p.orderModel()->rowCount() == 1, after);
            QVERIFY2(p.pedidoCliente->text() == QLatin1String("PC1"), after);
        };
        // Another child window over it, and back.
        auto *other = area.addSubWindow(new QWidget);
        other->showMaximized();
        area.setActiveSubWindow(other);
        area.setActiveSubWindow(frame);
        keeps("another window went over it");
        frame->showMinimized();
        frame->showMaximized();
        keeps("minimised and restored");
        w->hide();
        w->show();
        QShowEvent shown;
        QApplication::sendEvent(w, &shown);
        keeps("show events");
    }

    // The combos window opens by itself 300 ms after the table is chosen;
    // the clerk typing the search at that moment goes on typing into the
    // search box, and the window is there to be gone to.
    void combosOpenedByItselfLeaveTheKeyboard()
    {
        PricingFixture f;
        scenario(f);
        f.promotion(QStringLiteral("K1"), QStringLiteral("F"));
        PromoItemSpec line;
        line.qmin = 2;
        f.promoItem(QStringLiteral("K1"), QStringLiteral("P1"), line);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        promo::attachToOrderWindow(w, {});
        openActive(w);
        const OrderWindowParts p(w);
        QVERIFY(!p.abrirCombos->isHidden());
        QCOMPARE(QApplication::focusWidget(), p.search);
        QTest::keyClicks(p.search, QStringLiteral("dip"));

        promo::TFCombos *combos = nullptr;
        QUORVEL_WAIT_UNTIL("the combos window has opened by itself", [&] {
            combos = w.findChild<promo::TFCombos *>();
            return combos && combos->isVisible();
        });
        QVERIFY(!QApplication::activeModalWidget());
        QUORVEL_WAIT_UNTIL("the keyboard is back in the search box",
                           [&] { return QApplication::focusWidget() == p.search && w.isActiveWindow(); });
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("irona"));
        QCOMPARE(p.search->text(), QStringLiteral("DIPIRONA"));
        QVERIFY(combos->isVisible());
        QVERIFY(w.CombosAbertos);

        // The clerk goes to it: a click in it, then it keeps the keyboard.
        auto *kits = combos->findChild<QTableWidget *>(QStringLiteral("kits"));
        QTest::mouseClick(kits->viewport(), Qt::LeftButton, {}, kits->visualItemRect(kits->item(0, 1)).center());
        combos->activateWindow();
        QUORVEL_WAIT_UNTIL("the combos window has the keyboard", [&] { return combos->isActiveWindow(); });
        QCoreApplication::processEvents();
        QVERIFY(combos->isActiveWindow());

        // "Abrir Combos" asked by the clerk: one combos window, modal; the
        // one beside the order gives way.
        QPointer<promo::TFCombos> beside = combos;
        const void *besideWindow = combos;
        const void *modalWindow = nullptr;
        int shownWithIt = -1;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (auto *modal = qobject_cast<promo::TFCombos *>(QApplication::activeModalWidget())) {
                modalWindow = modal;
                shownWithIt = beside && beside->isVisible() ? 1 : 0;
                modal->done(0);
            }
        });
        driver.start(10);
        QTest::mouseClick(p.abrirCombos, Qt::LeftButton);
        driver.stop();
        QVERIFY(modalWindow && modalWindow != besideWindow);
        QCOMPARE(shownWithIt, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(beside.isNull());
    }

    // Columns at the widths clerks use: the name takes what the other
    // columns leave; every figure of "Qtde.", the prices and the totals
    // shows whole; where the columns cannot all fit (1024 pixels with the
    // ST columns) the grid scrolls little, and going to a quantity or a
    // total leaves the name on screen.
    void columnsFitTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("st");
        QTest::newRow("1024, customer under ST") << 1024 << "S";
        QTest::newRow("1024") << 1024 << "N";
        QTest::newRow("1366, customer under ST") << 1366 << "S";
        QTest::newRow("1920") << 1920 << "N";
    }
    void columnsFitTheWindow()
    {
        QFETCH(int, width);
        QFETCH(QString, st);
        PricingFixture f;
        scenario(f);
        f.exec("update clientes set st = :st", {{":st", st}});
        f.exec("update produtos set nome_produto = 'DIPIRONA SODICA 500MG COMPRIMIDO CAIXA COM 240 UNIDADES' "
               "where produto_id = 'P1'");
        f.quantity(QStringLiteral("P2"), 100);
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        setDefaults(QStringLiteral("00.000.000/0001-1"), QStringLiteral("TA"));
        TFEmissaoPedido w;
        w.resize(width, 740);
        openActive(w);
        const OrderWindowParts p(w);
        p.search->setText(QStringLiteral("MG"));
        keyIn(p.search, Qt::Key_Return);
        QCOMPARE(p.productModel()->rowCount(), 2);

        for (OrderGridView *grid : {p.products, p.inOrder}) {
            const QString name = grid->objectName();
            const QHeaderView *header = grid->horizontalHeader();
            const int nameLeast = grid->leastWidth(OrderGridModel::ColNomeProduto);
            int others = 0;
            QUORVEL_WAIT_UNTIL("the columns are fitted to the grid", [&] {
                others = 0;
                for (int c = 0; c < OrderGridModel::ColumnCount; ++c)
                    if (c != OrderGridModel::ColNomeProduto && !grid->isColumnHidden(c))
                        others += header->sectionSize(c);
                const int nameWidth = header->sectionSize(OrderGridModel::ColNomeProduto);
                return nameWidth + others == grid->viewport()->width()
                    || (nameWidth == nameLeast && nameWidth + others > grid->viewport()->width());
            });
            const int overflow = others + header->sectionSize(OrderGridModel::ColNomeProduto) - grid->viewport()->width();
            if (width > 1024 || st == QLatin1String("N"))
                QVERIFY2(overflow <= 0 && grid->horizontalScrollBar()->maximum() == 0, qPrintable(name));
            // The name gets what is left, and never less than 14 characters.
            QVERIFY2(header->sectionSize(OrderGridModel::ColNomeProduto) >= nameLeast, qPrintable(name));
            const QFontMetrics fm(grid->font());
            if (width >= 1366)
                QVERIFY2(header->sectionSize(OrderGridModel::ColNomeProduto) >= fm.averageCharWidth() * 30, qPrintable(name));
            for (int column : {OrderGridModel::ColQuantidade, OrderGridModel::ColTotalLiquido, OrderGridModel::ColPrecoLiquido,
                               OrderGridModel::ColTotalSt}) {
                if (grid->isColumnHidden(column))
                    continue;
                const QString what = name + QLatin1Char(' ') + OrderGridModel::caption(column);
                QVERIFY2(header->sectionSize(column) >= grid->leastWidth(column), qPrintable(what));
                grid->scrollTo(grid->model()->index(0, column));
                QVERIFY2(wholeOnScreen(grid, column), qPrintable(what));
                const int left = std::max(0, header->sectionViewportPosition(OrderGridModel::ColNomeProduto));
                const int right = std::min(grid->viewport()->width(),
                                           header->sectionViewportPosition(OrderGridModel::ColNomeProduto)
                                               + header->sectionSize(OrderGridModel::ColNomeProduto));
                QVERIFY2(right - left >= nameLeast / 2, qPrintable(what + QStringLiteral(": the name went off")));
            }
            QVERIFY(header->sectionSize(OrderGridModel::ColQuantidade) > fm.horizontalAdvance(QStringLiteral("99999")));
            QVERIFY(header->sectionSize(OrderGridModel::ColTotalLiquido) > fm.horizontalAdvance(QStringLiteral("99.999,99")));
        }
        QCOMPARE(p.inOrder->model()->index(0, OrderGridModel::ColQuantidade).data().toString(), QStringLiteral("100"));

        // Typing a quantity keeps the name on screen.
        QLineEdit *editor = typeWithoutConfirming(p, QStringLiteral("MG"), QStringLiteral("12"));
        QVERIFY(editor);
        QVERIFY(editor->geometry().left() >= 0 && editor->geometry().right() <= p.products->viewport()->width());
        QVERIFY(p.products->horizontalHeader()->sectionViewportPosition(OrderGridModel::ColNomeProduto)
                    + p.products->horizontalHeader()->sectionSize(OrderGridModel::ColNomeProduto)
                >= p.products->leastWidth(OrderGridModel::ColNomeProduto) / 2);
    }

    // A width the clerk gives a column stays, with the grid's font size,
    // for the next windows too; another font size has widths of its own.
    void clerksColumnWidthsStay()
    {
        PricingFixture f;
        scenario(f);
        const auto fabricante = [](const OrderWindowParts &p) {
            return p.products->horizontalHeader()->sectionSize(OrderGridModel::ColFabricante);
        };
        {
            TFEmissaoPedido w;
            w.resize(1366, 740);
            open(w);
            const OrderWindowParts p(w);
            QVERIFY(fabricante(p) != 210);
            p.products->horizontalHeader()->resizeSection(OrderGridModel::ColFabricante, 210); // the clerk drags it
            w.close();
        }
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/Colunas_produtos_10")).toString(),
                 QStringLiteral("NOME_FABRICANTE=210"));
        TFEmissaoPedido w;
        w.resize(1366, 740);
        open(w);
        const OrderWindowParts p(w);
        QCOMPARE(fabricante(p), 210);
        p.font->setCurrentText(QStringLiteral("12"));
        QVERIFY(fabricante(p) != 210);
        p.font->setCurrentText(QStringLiteral("10"));
        QCOMPARE(fabricante(p), 210);
    }

    // An integration run sets the user's order aside around the import.
    void integrationRun()
    {
        PricingFixture f;
        scenario(f);
        f.quantity(QStringLiteral("P1"), 4);
        OrderWindowRequest request;
        request.integratedImport = true;
        TFEmissaoPedido w(request);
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
        QCOMPARE(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 4);
    }
};

QTEST_MAIN(TestEmissaoPedido)
#include "test_emissao_pedido.moc"
