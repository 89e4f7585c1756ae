/*
 * Qt Test suite that drives the order list, shortages and open-titles windows against a fresh
 * fixture database for every test, with the clock pinned to kToday at 10:00. init pins the clock,
 * opens a new program folder database and empties the worker task list, and cleanup undoes this in
 * reverse. Each test seeds rows through the fixture helpers and builds a window. It then acts
 * through the window's slots, keys or search box and checks the models, the dialog texts captured
 * by ScriptedDialogPresenter, the clipboard and the database. Tests that go through TFHome release
 * m_db first and later reach the data through db::connection().
 */
#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/WorkerTaskList.h"
#include "app/ui/TFHome.h"
#include "app/ui/WorkerBridge.h"
#include "orders/OpenTitles.h"
#include "orders/OrdersFixture.h"
#include "orders/Shortages.h"
#include "orders/ui/TFFaltas.h"
#include "orders/ui/TFPedidos.h"
#include "orders/ui/TFTitulos.h"
#include "app/ui/OrderWindowWiring.h"
#include "order/ui/TFEmissaoPedido.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/SearchCases.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QThread>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::orders;
using namespace quorvel::test;

namespace {

// Anchor for every seeded date: rows are placed so many days before or after it, and init fixes
// Clock to this day, so loaders that take "now" or today see the same day as the seeds.
const QDate kToday(2026, 3, 5);

// Returns the texts of the menu's visible actions in menu order, skipping hidden ones, so a
// comparison checks both which entries a popup shows and their order.
QStringList visibleActions(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (a->isVisible())
            out << a->text();
    return out;
}

} // namespace

class TestOrderWindows : public QObject
{
    Q_OBJECT

private:
    // Recreated in init for each test, so every test starts from an empty program folder and
    // database.
    std::unique_ptr<ProgramFolderFixture> m_folder;
    // Connection opened from m_folder; tests that hand the database over to TFHome clear it early.
    QSqlDatabase m_db;

    // Seeds two customers and five titles, all issued 30 days before kToday, with due dates
    // relative to it. D-5 points at customer C9, which has no CLIENTES row, and titlesWindow
    // expects it to be missing from loadTitles. The four listed values sum to 1000 + 200.5 + 50.25
    // + 10 = 1260.75, and Alfa Farma (C2) owns D-2 and D-4, for 210.50.
    void titles()
    {
        insertRow(m_db, QStringLiteral("CLIENTES"), {{QStringLiteral("CLIENTE_ID"), QStringLiteral("C1")}, {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Beta Drogaria")}});
        insertRow(m_db, QStringLiteral("CLIENTES"), {{QStringLiteral("CLIENTE_ID"), QStringLiteral("C2")}, {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Alfa Farma")}});
        auto title = [&](const QString &cliente, const QString &doc, int dueIn, double valor) {
            insertRow(m_db, QStringLiteral("TITULOS"),
                      {{QStringLiteral("CLIENTE_ID"), cliente},
                       {QStringLiteral("DOCUMENTO"), doc},
                       {QStringLiteral("EMISSAO"), kToday.addDays(-30)},
                       {QStringLiteral("VENCIMENTO"), kToday.addDays(dueIn)},
                       {QStringLiteral("VALOR"), valor}});
        };
        title(QStringLiteral("C1"), QStringLiteral("D-1"), 10, 1000.0);
        title(QStringLiteral("C2"), QStringLiteral("D-2"), -1, 200.5);  // due yesterday: not overdue
        title(QStringLiteral("C1"), QStringLiteral("D-3"), -3, 50.25);  // overdue
        title(QStringLiteral("C2"), QStringLiteral("D-4"), -10, 10.0);  // overdue
        title(QStringLiteral("C9"), QStringLiteral("D-5"), -10, 99.0);  // customer missing
    }

private Q_SLOTS:
    void init()
    {
        // The clock is fixed before the folder is opened, so anything stamped during setup already
        // uses the test day.
        Clock::setFixed(QDateTime(kToday, QTime(10, 0)));
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        // The worker task list is a process-wide singleton, so it is emptied here; otherwise tasks
        // queued by an earlier test would show up in checks such as the one after
        // BuscarRetornosClick.
        WorkerTaskList::instance().clear();
    }
    void cleanup()
    {
        // The handle is released before the folder fixture is destroyed, so no connection outlives
        // the database it points to.
        m_db = QSqlDatabase();
        m_folder.reset();
        // Clears the fixed time set in init.
        Clock::setFixed(QDateTime());
    }

    // Popup items follow the focused order; the Delete key asks and deletes
    // whatever the status; detail rows follow the focused order and the
    // search box.
    void orderListWindow()
    {
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Fabricante Um"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Dipirona"), QStringLiteral("F1"), QStringLiteral("7891"));
        addProduct(m_db, QStringLiteral("P2"), QStringLiteral("Soro"), QStringLiteral("F1"), QStringLiteral("7892"));
        // Three orders: two with status G and one with status C; only 00002 gets items (P1 and P2,
        // quantity 4 each).
        addOrder(m_db, QStringLiteral("00001"), QStringLiteral("G"), kToday.addDays(-3));
        addOrder(m_db, QStringLiteral("00002"), QStringLiteral("G"), kToday.addDays(-1));
        addOrder(m_db, QStringLiteral("00003"), QStringLiteral("C"), kToday);
        addItem(m_db, QStringLiteral("00002"), QStringLiteral("P1"), 4);
        addItem(m_db, QStringLiteral("00002"), QStringLiteral("P2"), 4);

        TFPedidos window(m_db);
        int started = 0;
        // Counts order starts; the delete path below must leave it at zero.
        window.startNewOrder = [&](const order::OrderWindowRequest &) { ++started; };
        window.show();
        QCOMPARE(window.masterModel()->rowCount(), 3);
        QVERIFY(window.focusOrder(QStringLiteral("00001")));
        // 00001 and 00002 share status G, yet 00002's popup also shows "Buscar Retornos".
        QCOMPARE(visibleActions(window.masterMenu()), (QStringList{"Clonar Pedido", "Remover pedido da lista"}));
        QVERIFY(window.focusOrder(QStringLiteral("00002")));
        QCOMPARE(visibleActions(window.masterMenu()), (QStringList{"Clonar Pedido", "Buscar Retornos", "Remover pedido da lista"}));
        QCOMPARE(window.itemsProxy()->rowCount(), 2);
        // "sor" matches Soro but not Dipirona, which leaves one of the two item rows.
        window.searchBox()->setText(QStringLiteral("sor"));
        QCOMPARE(window.itemsProxy()->rowCount(), 1);
        // The copy slots act on the focused item row, here P2, so they put its barcode 7892 and
        // then its code P2 on the clipboard.
        window.itemView()->setCurrentIndex(window.itemsProxy()->index(0, 0));
        window.CopiarCodigoBarraClick();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("7892"));
        window.CopiarCodigoProdutoClick();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("P2"));
        // The search is cleared so the later steps see all rows again.
        window.searchBox()->clear();

        window.BuscarRetornosClick();
        // Exactly one task is expected, because init emptied the list.
        QCOMPARE(WorkerTaskList::instance().items(), QStringList{"BuscaRetornos"});

        // The Delete key on an order the popup would not let delete.
        QVERIFY(window.focusOrder(QStringLiteral("00003")));
        // With status C the popup offers only cloning, yet the Delete key below still asks and
        // deletes.
        QCOMPARE(visibleActions(window.masterMenu()), QStringList{"Clonar Pedido"});
        ScriptedDialogPresenter dialogs;
        // One scripted "yes" answers the confirmation; the success message that follows is
        // recorded as well.
        dialogs.answers = {mrYes};
        window.masterView()->setFocus();
        QTest::keyClick(window.masterView(), Qt::Key_Delete);
        QCOMPARE(dialogs.texts(), (QStringList{"Deseja excluir o pedido.:00003?", "Pedido excluido com sucesso!"}));
        // The row leaves both the model and the pedido table.
        QCOMPARE(window.masterModel()->rowCount(), 2);
        QCOMPARE(count(m_db, QStringLiteral("pedido"), QStringLiteral("00003")), 0);
        QCOMPARE(started, 0);
    }

    // Cloning ends in a new order on the home window and closes the list.
    void cloneStartsNewOrder()
    {
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Fabricante Um"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Dipirona"));
        addOrder(m_db, QStringLiteral("00001"), QStringLiteral("F"), kToday);
        addItem(m_db, QStringLiteral("00001"), QStringLiteral("P1"), 4);
        // Heap-allocated with WA_DeleteOnClose so that closing deletes it; the QPointer turns null
        // at that point, which is how the wait below detects the close.
        auto *window = new TFPedidos(m_db);
        QPointer<TFPedidos> alive(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        QList<order::OrderWindowRequest> started;
        window->startNewOrder = [&](const order::OrderWindowRequest &request) { started << request; };
        window->show();
        QVERIFY(window->focusOrder(QStringLiteral("00001")));
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes};
        window->ClonarPedidoClick();
        QCOMPARE(started.size(), 1);
        // The request carries the order's CNPJ, 11222333000181.
        QCOMPARE(started.first().cnpj, QStringLiteral("11222333000181"));
        // The close is awaited rather than checked right away, because the window is not gone at
        // the moment ClonarPedidoClick returns.
        QUORVEL_WAIT_UNTIL("the order list is closed after the clone", [&] { return !alive; });
        // P1's quantidade still reads 4 after the clone.
        QCOMPARE(db::scalar(m_db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 4);
    }

    // Editing from the list opened in the home window: the order goes to
    // "A" and the order window opens on the order's request, the list
    // closes.
    void editOpensOrderWindowFromHome()
    {
        insertRow(m_db, QStringLiteral("CLIENTES"),
                  {{QStringLiteral("CLIENTE_ID"), QStringLiteral("C1")},
                   {QStringLiteral("CNPJ"), QStringLiteral("11222333000181")},
                   {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Farmácia Central")},
                   {QStringLiteral("UF"), QStringLiteral("DF")}});
        db::exec(m_db, QStringLiteral("update parametros set data_hora_atualizacao=current_timestamp"));
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Fabricante Um"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Dipirona"));
        // Order 00042 with status B and customer order reference PC7; PC7 must reappear in the
        // order window's pedidoCliente field.
        addOrder(m_db, QStringLiteral("00042"), QStringLiteral("B"), kToday, {{QStringLiteral("PEDIDO_CLIENTE"), QStringLiteral("PC7")}});
        addItem(m_db, QStringLiteral("00042"), QStringLiteral("P1"), 4);

        // The home window's data module opens the connection again.
        m_db = QSqlDatabase();
        ScriptedDialogPresenter dialogs;
        TFHome home;
        // Building the home window must not have asked the application to terminate.
        QVERIFY(!home.terminateRequested());
        // Wires the home window so that an edit request from the list opens TFEmissaoPedido.
        order::wireOrderWindow(home);
        // The list opens as a child of the home window, registered under the name TFPedidos.
        TFPedidos *list = TFPedidos::open(&home);
        QVERIFY(home.childWindow(QStringLiteral("TFPedidos")));
        list->reload(); // the home window itself is not shown here
        QVERIFY(list->focusOrder(QStringLiteral("00042")));
        // The "yes" answers the edit confirmation whose text is checked next.
        dialogs.answers = {mrYes};
        list->EditarPedidoClick();
        QCOMPARE(dialogs.texts().value(0), QStringLiteral("Deseja editar o pedido.:00042?"));
        QVERIFY(home.childWindow(QStringLiteral("TFEmissaoPedido")));
        QUORVEL_WAIT_UNTIL("the order list is closed after the edit",
                           [&] { return !home.childWindow(QStringLiteral("TFPedidos")); });
        // m_db was cleared above, so the test reads through db::connection().
        QSqlDatabase db = db::connection();
        // Editing moves the order from B to A, and P1's quantidade still reads 4.
        QCOMPARE(db::scalar(db, QStringLiteral("select status from pedido where pedido_id='00042'")).toString(), QStringLiteral("A"));
        QCOMPARE(db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 4);
        // The order window took the request: opening shows the order.
        QVERIFY(!home.takeOrderWindowRequest().editsOrder());
        auto *orderWindow = home.windows().find<order::TFEmissaoPedido>();
        QVERIFY(orderWindow);
        // Inicio loads the order from the request it took, giving number 00042 and reference PC7.
        orderWindow->Inicio();
        QCOMPARE(orderWindow->NumeroPedido(), QStringLiteral("00042"));
        QCOMPARE(orderWindow->findChild<QLineEdit *>(QStringLiteral("pedidoCliente"))->text(), QStringLiteral("PC7"));
        // The children are closed and the deferred deletions are flushed now, so the windows are
        // destroyed before the home window goes out of scope.
        home.closeAllChildren();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An open order list follows the worker's status changes: the captions
    // change ("Transmitindo" turns into "Enviado") while the focused order,
    // its focused item, the search and the other rows stay as they were.
    void orderListFollowsWorker()
    {
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Fabricante Um"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Dipirona"), QStringLiteral("F1"), QStringLiteral("7891"));
        addProduct(m_db, QStringLiteral("P2"), QStringLiteral("Soro"), QStringLiteral("F1"), QStringLiteral("7892"));
        addProduct(m_db, QStringLiteral("P3"), QStringLiteral("Atadura"), QStringLiteral("F1"), QStringLiteral("7893"));
        // Statuses B, C and C; the list shows B as "A Enviar" and C as "Transmitindo".
        addOrder(m_db, QStringLiteral("00001"), QStringLiteral("B"), kToday);
        addOrder(m_db, QStringLiteral("00002"), QStringLiteral("C"), kToday);
        addOrder(m_db, QStringLiteral("00003"), QStringLiteral("C"), kToday);
        for (const char *produto : {"P1", "P2", "P3"})
            addItem(m_db, QStringLiteral("00002"), QLatin1String(produto), 2);

        m_db = QSqlDatabase();
        ScriptedDialogPresenter dialogs;
        TFHome home;
        QVERIFY(!home.terminateRequested());
        TFPedidos *list = TFPedidos::open(&home);
        list->reload(); // the home window itself is not shown here
        QVERIFY(list->focusOrder(QStringLiteral("00002")));
        // "o" matches Dipirona and Soro but not Atadura.
        list->searchBox()->setText(QStringLiteral("o")); // Dipirona, Soro
        QCOMPARE(list->itemsProxy()->rowCount(), 2);
        // Soro is found by name rather than by row number, so the test does not depend on the
        // proxy's row order.
        for (int row = 0; row < list->itemsProxy()->rowCount(); ++row)
            if (list->itemsProxy()->index(row, OrderItemsModel::NomeProduto).data().toString() == QLatin1String("Soro"))
                list->itemView()->setCurrentIndex(list->itemsProxy()->index(row, 0));
        QCOMPARE(list->focusedItem()->produtoId, QStringLiteral("P2"));
        QCOMPARE(list->focusedOrder()->status, QStringLiteral("Transmitindo"));

        // The worker confirms both uploads and tells the windows from its
        // own thread.
        QSqlDatabase db = db::connection();
        // Writing status D stands in for the worker confirming both uploads; 00001 stays at B.
        db::exec(db, QStringLiteral("update pedido set status='D' where pedido_id in ('00002','00003')"));
        WorkerBridge bridge(&home);
        // ordersChanged is emitted from a separate thread, as the worker would, so the list has to
        // pick up the change across threads.
        std::unique_ptr<QThread> worker(QThread::create([&bridge] { bridge.ordersChanged(); }));
        worker->start();
        // Finishing the thread only proves the emit happened; the checks below confirm the list
        // refreshed while keeping its focus and search.
        QUORVEL_WAIT_UNTIL("the worker thread has finished", [&] { return worker->isFinished(); });

        QCOMPARE(list->focusedOrder()->pedidoId, QStringLiteral("00002"));
        QCOMPARE(list->focusedOrder()->status, QStringLiteral("Enviado"));
        QCOMPARE(list->masterModel()->rowAt(list->masterModel()->rowOf(QStringLiteral("00003")))->status,
                 QStringLiteral("Enviado"));
        QCOMPARE(list->masterModel()->rowAt(list->masterModel()->rowOf(QStringLiteral("00001")))->status,
                 QStringLiteral("A Enviar"));
        QCOMPARE(list->searchBox()->text(), QStringLiteral("o"));
        QCOMPARE(list->itemsProxy()->rowCount(), 2);
        QVERIFY(list->focusedItem());
        QCOMPARE(list->focusedItem()->produtoId, QStringLiteral("P2"));
        // The refresh must not raise any dialog.
        QVERIFY(dialogs.texts().isEmpty());
        home.closeAllChildren();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void shortagesWindow()
    {
        addManufacturer(m_db, QStringLiteral("F1"), QStringLiteral("Beta Lab"));
        addManufacturer(m_db, QStringLiteral("F2"), QStringLiteral("Alfa Lab"));
        addProduct(m_db, QStringLiteral("P1"), QStringLiteral("Zinco"), QStringLiteral("F1"));
        addProduct(m_db, QStringLiteral("P2"), QStringLiteral("Vitamina"), QStringLiteral("F2"));
        addProduct(m_db, QStringLiteral("P3"), QStringLiteral("Antigo"), QStringLiteral("F1"));
        addProduct(m_db, QStringLiteral("P4"), QStringLiteral("Acetona"), QStringLiteral("F1"));
        addProduct(m_db, QStringLiteral("P5"), QStringLiteral("Sem estoque"), QStringLiteral("F1"));
        // Each call adds a stock-return row in ESTOQUE_NOVO with a quantity and an update time
        // relative to now.
        auto back = [&](const QString &id, int quantidade, const QDateTime &when) {
            insertRow(m_db, QStringLiteral("ESTOQUE_NOVO"),
                      {{QStringLiteral("PRODUTO_ID"), id}, {QStringLiteral("QUANTIDADE"), quantidade}, {QStringLiteral("DATA_HORA_ATUALIZACAO"), when}});
        };
        const QDateTime now = Clock::now();
        back(QStringLiteral("P1"), 12, now.addSecs(-3600));
        back(QStringLiteral("P2"), 20, now.addDays(-1));
        back(QStringLiteral("P3"), 15, now.addDays(-3)); // seen three days ago
        // Two days minus 60 seconds old, so it is just newer than two days ago.
        back(QStringLiteral("P4"), 11, now.addDays(-2).addSecs(60));
        back(QStringLiteral("P5"), 0, now);

        // P3 (three days old) and P5 (quantity 0) are left out. The expected order P2, P4, P1
        // matches manufacturer and then product name: Alfa Lab's Vitamina, then Beta Lab's Acetona
        // and Zinco.
        const QList<ShortageRow> rows = loadShortages(m_db, now);
        QStringList ids;
        for (const ShortageRow &r : rows)
            ids << r.produtoId;
        QCOMPARE(ids, (QStringList{"P2", "P4", "P1"}));

        TFFaltas window(m_db);
        // Checks the model's structural consistency while the window uses it, and reports problems
        // as test failures.
        QAbstractItemModelTester tester(window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<order::OrderWindowRequest> started;
        window.startNewOrder = [&](const order::OrderWindowRequest &request) { started << request; };
        window.show();
        QCOMPARE(window.proxy()->rowCount(), 3);
        // Distinct manufacturers come back sorted, and restricting to Beta Lab drops Vitamina,
        // which leaves 2 rows.
        QCOMPARE(window.proxy()->distinctValues(ShortagesModel::Fabricante), (QStringList{"Alfa Lab", "Beta Lab"}));
        window.proxy()->setAllowedValues(ShortagesModel::Fabricante, {QStringLiteral("Beta Lab")});
        QCOMPARE(window.proxy()->rowCount(), 2);
        // The column's filter list: "Selecionar todos", then its values.
        std::unique_ptr<QMenu> filter(window.columnFilterMenu(ShortagesModel::Fabricante));
        QCOMPARE(visibleActions(filter.get()).mid(0, 1), QStringList{"Selecionar todos"});
        QCOMPARE(visibleActions(filter.get()).mid(2), (QStringList{"Alfa Lab", "Beta Lab"}));
        // "zin" together with the Beta Lab filter leaves only Zinco.
        window.searchBox()->setText(QStringLiteral("zin"));
        QCOMPARE(window.proxy()->rowCount(), 1);

        ScriptedDialogPresenter dialogs;
        window.CopiarCodigoProdutoClick();
        // With no current row, the copy slot shows this message instead of touching the clipboard.
        QCOMPARE(dialogs.texts(), QStringList{"Nenhum produto foi selecionado!"});
        window.view()->setCurrentIndex(window.proxy()->index(0, 0));
        window.CopiarCodigoProdutoClick();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("P1"));

        // Loading items starts one new order, and its request has shortagesFilter set.
        window.CarregarItensClick();
        QCOMPARE(started.size(), 1);
        QVERIFY(started.first().shortagesFilter);
    }

    // Overdue titles first and in bold red; the footer follows the search.
    void titlesWindow()
    {
        titles();
        const QList<TitleRow> rows = loadTitles(m_db, kToday);
        QStringList docs;
        for (const TitleRow &r : rows)
            docs << r.documento + (r.overdue ? QStringLiteral("!") : QString());
        // "!" marks overdue titles. The two overdue titles come first, D-4 (10 days late) before
        // D-3 (3 days), then D-2 and D-1. D-5 is absent because its customer does not exist.
        QCOMPARE(docs, (QStringList{"D-4!", "D-3!", "D-2", "D-1"}));

        TFTitulos window(m_db);
        QAbstractItemModelTester tester(window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.show();
        QSortFilterProxyModel *p = window.proxy();
        QCOMPARE(p->rowCount(), 4);
        QCOMPARE(p->index(0, OpenTitlesModel::Documento).data().toString(), QStringLiteral("D-4"));
        // The grid's currency text puts two spaces after "R$", unlike the footer's "R$ 1.260,75".
        QCOMPARE(p->index(0, OpenTitlesModel::Valor).data().toString(), QStringLiteral("R$  10,00"));
        QCOMPARE(p->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(p->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        // Row 2 is D-2, due yesterday and not overdue, so it has no foreground colour.
        QVERIFY(!p->index(2, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(window.footerSumText(), QStringLiteral("R$ 1.260,75"));
        QCOMPARE(window.footerCountText(), QStringLiteral("4"));
        // "alfa" matches Alfa Farma, keeping D-2 (200.50) and D-4 (10.00): sum 210.50 and count 2,
        // and the soma label shows the same text.
        window.searchBox()->setText(QStringLiteral("alfa"));
        QCOMPARE(window.footerSumText(), QStringLiteral("R$ 210,50"));
        QCOMPARE(window.footerCountText(), QStringLiteral("2"));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("soma"))->text(), QStringLiteral("R$ 210,50"));
        // A negative value keeps the minus sign in front of the currency symbol.
        QCOMPARE(titleValueText(Money(-3)), QStringLiteral("-R$  3,00"));
    }

    // The titles' search box finds a customer whatever its accents and
    // case: one customer and title per case of the shared table.
    void titlesSearchIgnoresAccentsAndCase()
    {
        // Each shared case gives one customer K<i> named with the case text and one title named
        // "T" followed by the i-th letter from A, so each title identifies its case.
        const QList<SearchCase> cases = searchCases();
        for (int i = 0; i < cases.size(); ++i) {
            const QString cliente = QStringLiteral("K%1").arg(i);
            insertRow(m_db, QStringLiteral("CLIENTES"),
                      {{QStringLiteral("CLIENTE_ID"), cliente}, {QStringLiteral("RAZAO_SOCIAL"), cases[i].text}});
            insertRow(m_db, QStringLiteral("TITULOS"),
                      {{QStringLiteral("CLIENTE_ID"), cliente},
                       {QStringLiteral("DOCUMENTO"), QStringLiteral("T") + QChar(u'A' + i)},
                       {QStringLiteral("EMISSAO"), kToday},
                       {QStringLiteral("VENCIMENTO"), kToday},
                       {QStringLiteral("VALOR"), 1.0}});
        }
        TFTitulos window(m_db);
        window.show();
        for (int i = 0; i < cases.size(); ++i) {
            window.searchBox()->setText(cases[i].typed);
            QStringList shown;
            for (int row = 0; row < window.proxy()->rowCount(); ++row)
                shown << window.proxy()->index(row, OpenTitlesModel::Documento).data().toString();
            // Typing the case's text must show that case's title exactly when the case expects a
            // match; the case name labels the failure.
            QVERIFY2(shown.contains(QStringLiteral("T") + QChar(u'A' + i)) == cases[i].found, cases[i].name);
        }
    }

    // The report on A4 landscape with the page set up as the grid's print.
    void titlesPrint()
    {
        titles();
        // Sixty extra titles of 1.0 each, due today, make the report long enough that printReport
        // must return at least 2.
        for (int i = 0; i < 60; ++i)
            insertRow(m_db, QStringLiteral("TITULOS"),
                      {{QStringLiteral("CLIENTE_ID"), QStringLiteral("C1")},
                       {QStringLiteral("DOCUMENTO"), QStringLiteral("X-%1").arg(i)},
                       {QStringLiteral("VENCIMENTO"), kToday},
                       {QStringLiteral("VALOR"), 1.0}});
        TFTitulos window(m_db);
        window.show();
        QPrinter printer(QPrinter::HighResolution);
        TFTitulos::configurePrinter(printer);
        QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        // Margins in millimetres, in left, top, right, bottom order: 20 mm at the top and 12.7 mm
        // on the other sides.
        QCOMPARE(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(12.7, 20.0, 12.7, 12.7));
        // Printing to a PDF file in the fixture folder needs no physical printer, and the file's
        // size proves something was written.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_folder->path(QStringLiteral("titulos.pdf")));
        QVERIFY(window.printReport(&printer) >= 2);
        QVERIFY(QFileInfo(m_folder->path(QStringLiteral("titulos.pdf"))).size() > 0);
        QVERIFY(TFTitulos::printFooterText(QDateTime(kToday, QTime(9, 5))).startsWith(QStringLiteral("Data e Hora Impressão: ")));
    }
};

// Creates the application object the widgets need and runs every private slot as a test, with init
// before and cleanup after each one.
QTEST_MAIN(TestOrderWindows)
#include "test_order_windows.moc"
