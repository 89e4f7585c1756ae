/*
 * Tests how the order window's two grids, the product list and the in-order list, route typed keys
 * and report typed quantities. Each test fills a PricingFixture through scenario, loads a
 * PricingEngine for customer "1" and table T1, builds an OrderGridsPanel on that engine and lists
 * rows into both grids. It then drives a grid either with a synthetic key press or with a direct
 * setData. Results are read from signal spies on the panel, from the texts recorded by
 * ScriptedDialogPresenter, and from the focus widget and current index.
 */
#include "PricingFixture.h"

#include "order/QuantityRules.h"
#include "order/ui/OrderGridView.h"
#include "order/ui/OrderGridsPanel.h"
#include "support/ScriptedDialogPresenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;

namespace {

// Customer "1", table T1, products P1 "ALFA" (2 in the order) and P2 "BETA".
void scenario(PricingFixture &f)
{
    f.customer(QStringLiteral("1"));
    f.priceTable(QStringLiteral("T1"));
    // One ProductSpec is reused for P2 by overwriting id and name, so every other field P2 has
    // comes from the same spec as P1.
    ProductSpec p;
    p.id = QStringLiteral("P1");
    p.name = QStringLiteral("ALFA");
    f.product(p);
    f.tableItem(QStringLiteral("T1"), QStringLiteral("P1"));
    p.id = QStringLiteral("P2");
    p.name = QStringLiteral("BETA");
    f.product(p);
    f.tableItem(QStringLiteral("T1"), QStringLiteral("P2"));
    // Only P1 gets a quantity, so the in-order grid shows one row while the product grid shows
    // both products.
    f.quantity(QStringLiteral("P1"), 2);
}

// Sends a single key press, with no release, straight to the target. sendEvent handles it before
// returning, so the spies can be read right after; text is the character the panel acts on.
void press(QWidget *target, int key, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestOrderGridsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Where a key typed in a grid (or in its open quantity editor) goes.
    // Routes: "grid" (the grid moves), "edit:TEXT" (the quantity editor is
    // open with TEXT), "search:TEXT", "header" (customer or table asked
    // for), "closed" (the closed-package notice), "swallowed".
    void keyRoutes_data()
    {
        // inOrder picks the in-order grid over the product grid, inEditor opens the quantity
        // editor before the key, header is what headerReady answers, closed sets the closed
        // package, and column is the current cell's column.
        QTest::addColumn<bool>("inOrder");
        QTest::addColumn<bool>("inEditor");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("route");
        const int name = OrderGridModel::ColNomeProduto;
        const int qty = OrderGridModel::ColQuantidade;
        // clang-format off
        QTest::newRow("arrow moves")              << false << false << true  << false << qty  << int(Qt::Key_Down) << "" << "grid";
        QTest::newRow("arrow without header")     << false << false << false << false << qty  << int(Qt::Key_Down) << "" << "grid";
        // A digit opens the quantity editor with that digit, even when the name column is current;
        // the test then checks that the current column moved to quantity.
        QTest::newRow("digit on quantity")        << false << false << true  << false << qty  << int(Qt::Key_5) << "5" << "edit:5";
        QTest::newRow("digit on name")            << false << false << true  << false << name << int(Qt::Key_7) << "7" << "edit:7";
        QTest::newRow("digit in order grid")      << true  << false << true  << false << name << int(Qt::Key_3) << "3" << "edit:3";
        // The search text is uppercased: a typed "d" is reported as "D".
        QTest::newRow("letter to search")         << false << false << true  << false << qty  << int(Qt::Key_D) << "d" << "search:D";
        // A minus sign is swallowed in the product grid but starts a search in the in-order grid.
        QTest::newRow("sign in product grid")     << false << false << true  << false << qty  << int(Qt::Key_Minus) << "-" << "swallowed";
        QTest::newRow("sign in order grid")       << true  << false << true  << false << qty  << int(Qt::Key_Minus) << "-" << "search:-";
        // Without a header, digits and letters both ask for the customer or table instead of
        // editing or searching.
        QTest::newRow("digit without header")     << false << false << false << false << qty  << int(Qt::Key_5) << "5" << "header";
        QTest::newRow("letter without header")    << true  << false << false << false << qty  << int(Qt::Key_D) << "d" << "header";
        // Under a closed package, a digit in the product grid brings the notice, while letters
        // still search and the in-order grid still edits.
        QTest::newRow("closed package digit")     << false << false << true  << true  << qty  << int(Qt::Key_5) << "5" << "closed";
        QTest::newRow("closed package letter")    << false << false << true  << true  << qty  << int(Qt::Key_D) << "d" << "search:D";
        QTest::newRow("closed, order grid digit") << true  << false << true  << true  << qty  << int(Qt::Key_5) << "5" << "edit:5";
        QTest::newRow("editor keeps digits")      << false << true  << true  << false << qty  << int(Qt::Key_4) << "4" << "edit:4";
        QTest::newRow("editor letter to search")  << false << true  << true  << false << qty  << int(Qt::Key_B) << "b" << "search:B";
        // The closed-package notice also wins over an editor that is already open, and that editor
        // stays open.
        QTest::newRow("editor closed package")    << false << true  << true  << true  << qty  << int(Qt::Key_4) << "4" << "closed";
        QTest::newRow("order editor letter")      << true  << true  << true  << false << qty  << int(Qt::Key_X) << "x" << "search:X";
        // clang-format on
    }
    void keyRoutes()
    {
        QFETCH(bool, inOrder);
        QFETCH(bool, inEditor);
        QFETCH(bool, header);
        QFETCH(bool, closed);
        QFETCH(int, column);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, route);

        PricingFixture f;
        scenario(f);
        PricingEngine engine;
        QVERIFY(engine.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), PricingSettings()).ok);
        OrderGridsPanel panel(engine);
        // The panel asks headerReady whether a customer and table are chosen, so each row's header
        // flag decides that answer.
        panel.headerReady = [header] { return header; };
        panel.setClosedPackage(closed);
        // Both grids must be filled before the key; the row-count check below depends on these two
        // calls.
        panel.productModel()->list(ProductQuery());
        panel.listOrderRows();
        // Shown, activated and given an event pass so that setFocus and the editor's focus take
        // effect; focusWidget is used below to find the editor.
        panel.show();
        panel.activateWindow();
        QCoreApplication::processEvents();

        OrderGridView *grid = inOrder ? panel.inOrder() : panel.products();
        // Two products in the product grid and only the ordered P1 in the in-order grid.
        QCOMPARE(grid->model()->rowCount(), inOrder ? 1 : 2);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, column));
        QWidget *target = grid;
        if (inEditor) {
            // Opening the editor moves focus into it, so in these rows the key goes to the
            // QLineEdit rather than to the grid.
            grid->edit(grid->currentIndex());
            target = QApplication::focusWidget();
            QVERIFY(qobject_cast<QLineEdit *>(target));
        }

        // Made before the key press so that any message the panel shows is captured in
        // dialogs.texts().
        ScriptedDialogPresenter dialogs;
        QSignalSpy searched(&panel, &OrderGridsPanel::searchTyped);
        QSignalSpy headerAsked(&panel, &OrderGridsPanel::headerRequired);
        press(target, key, text);

        // Splits the route at its first colon, for example "edit:5" into "edit" and "5"; routes
        // without a colon give an empty value.
        const QString kind = route.section(QLatin1Char(':'), 0, 0);
        const QString value = route.section(QLatin1Char(':'), 1);
        QCOMPARE(searched.size(), kind == QLatin1String("search") ? 1 : 0);
        if (kind == QLatin1String("search"))
            QCOMPARE(searched.first().first().toString(), value);
        QCOMPARE(headerAsked.size(), kind == QLatin1String("header") ? 1 : 0);
        QCOMPARE(dialogs.texts(), kind == QLatin1String("closed") ? QStringList{kMsgClosedPackage} : QStringList());
        // An editor left for the search closes as focus leaves it.
        const bool editing = grid->indexWidget(grid->currentIndex()) != nullptr;
        // When an editor hands a letter to the search, the editor closes only as focus leaves it,
        // so its state is not checked. Otherwise an editor must be open for edit routes and for
        // the closed route when one was already open.
        if (!inEditor || kind != QLatin1String("search"))
            QCOMPARE(editing, kind == QLatin1String("edit") || (kind == QLatin1String("closed") && inEditor));
        if (kind == QLatin1String("edit")) {
            auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(editor);
            QVERIFY2(editor->text().endsWith(value), qPrintable(editor->text())); // typed over the row's quantity
            // Checks that a digit typed on the name column ended with the quantity cell current.
            QCOMPARE(grid->currentIndex().column(), int(OrderGridModel::ColQuantidade));
        }
        // Only the arrow moves the current row, from 0 to 1; every other route leaves row 0
        // current.
        QCOMPARE(grid->currentIndex().row(), kind == QLatin1String("grid") ? 1 : 0);
    }

    // A value typed into "Qtde." is reported with its grid, not written.
    void committedQuantityNamesItsGrid()
    {
        PricingFixture f;
        scenario(f);
        PricingEngine engine;
        QVERIFY(engine.load(f.db, QStringLiteral("1"), QStringLiteral("T1"), PricingSettings()).ok);
        OrderGridsPanel panel(engine);
        panel.productModel()->list(ProductQuery());
        panel.listOrderRows();
        QSignalSpy committed(&panel, &OrderGridsPanel::quantityCommitted);
        // Row 0 holds P1 in both grids, as the expected engine index shows. Both writes go through
        // each grid's model rather than through an editor.
        for (OrderGridView *grid : {panel.products(), panel.inOrder()})
            grid->model()->setData(grid->model()->index(0, OrderGridModel::ColQuantidade), QStringLiteral("6"));
        QCOMPARE(committed.size(), 2);
        const int p1 = engine.indexOf(QStringLiteral("P1"));
        // Each emission carries the engine index, the raw text, and a flag that is true for the
        // product grid and false for the in-order grid, in the order the grids were written.
        QCOMPARE(committed[0], (QVariantList{p1, QStringLiteral("6"), true}));
        QCOMPARE(committed[1], (QVariantList{p1, QStringLiteral("6"), false}));
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets, focus handling and key events here
// need.
QTEST_MAIN(TestOrderGridsPanel)
#include "test_order_grids_panel.moc"
