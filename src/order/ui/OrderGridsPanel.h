#pragma once

#include "order/OrderGridModels.h"
#include "order/PricingEngine.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;

namespace quorvel::order {

class OrderGridView;
class RangePanel;

// The order window's two grids over the pricing engine (the product list
// and the items in the order), the active-ingredient and reference labels
// between them and the range panel beside them. The panel routes the keys
// typed in a grid or in a quantity editor: digits and Enter edit "Qtde.",
// letters continue the search, navigation keys stay with the grid. What
// the window decides is asked through signals.
class OrderGridsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit OrderGridsPanel(PricingEngine &engine, QWidget *parent = nullptr);

    OrderGridView *products() const { return m_productGrid; }
    OrderGridView *inOrder() const { return m_orderGrid; }
    OrderGridModel *productModel() const { return m_productModel; }
    OrderGridModel *orderModel() const { return m_orderModel; }
    RangePanel *ranges() const { return m_ranges; }

    // Whether customer and price table are chosen; keys that edit or search
    // without them emit headerRequired instead.
    std::function<bool()> headerReady;
    // With the closed package, quantities of the product list are not typed.
    void setClosedPackage(bool closed) { m_closedPackage = closed; }

    // The range panel shows the focused product of a grid; refreshRanges
    // shows again the grid it showed last.
    void showRanges(OrderGridView *grid);
    void refreshRanges();
    // The engine is about to change: no rows and no ranges.
    void clearRows();
    // A product was re-priced or its quantity was taken back.
    void productChanged(int engineIndex);
    // The quantity edited last was committed: the range panel lets it go.
    void quantityDone();
    // The in-order grid lists the working order, newest change first.
    void listOrderRows();
    // Makes the product's "Qtde." current in the in-order grid.
    void focusOrderQuantity(int engineIndex);
    // Focus on the product list, on the first row's "Qtde." when it has rows.
    void focusFirstProduct();
    // A search listed the product grid: its ranges, its own order; focus on
    // its first row when something was found.
    void showSearchResult(bool found);
    void applyFont(int size);
    void applyColumns(const OrderGridModel::Visibility &visibility);
    // The column widths the clerk set, kept with the font size.
    void saveColumnWidths() const;

    // The pop-up menu of a grid for its focused row (owned by the caller).
    QMenu *menuFor(OrderGridView *grid);

Q_SIGNALS:
    void quantityCommitted(int engineIndex, const QString &text, bool productGrid);
    void headerRequired();
    void searchTyped(const QString &text);
    void comboAsked(OrderGridView *grid, const QModelIndex &index);
    void imageAsked(OrderGridView *grid, const QModelIndex &index);
    void removeComboAsked(OrderGridView *grid);
    // Focus went from the in-order grid to another widget.
    void orderGridLeft();
    // A click on the active ingredient or the reference of the product.
    void referenceClicked(ProductQuery::Type type, const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool gridKey(OrderGridView *grid, QKeyEvent *event);
    bool editorKey(OrderGridView *grid, QKeyEvent *event);
    void currentChanged(OrderGridView *grid, const QModelIndex &current);
    void editorOpened(OrderGridView *grid, QLineEdit *editor, const QModelIndex &index);
    QLabel *referenceLabel(const QString &name, const QString &tip);

    PricingEngine &m_engine;
    bool m_closedPackage = false;
    std::optional<qint64> m_editStartQuantity; // quantity of the row when editing began
    OrderGridModel *m_productModel = nullptr;
    OrderGridModel *m_orderModel = nullptr;
    OrderGridView *m_productGrid = nullptr;
    OrderGridView *m_orderGrid = nullptr;
    OrderGridView *m_rangeOwner = nullptr;
    RangePanel *m_ranges = nullptr;
    QLabel *m_principio = nullptr;
    QLabel *m_referencia = nullptr;
};

} // namespace quorvel::order
