#pragma once

#include "order/OrderGridModels.h"

#include <QTableView>

#include <functional>

class QLineEdit;
class QSortFilterProxyModel;

namespace quorvel::order {

// One of the order window's two product grids (the product list or the
// items in the order): a sortable view over an OrderGridModel, with the
// quantity editor of "Qtde." and the "Abrir Combo" button of "Nome Produto".
class OrderGridView : public QTableView
{
    Q_OBJECT

public:
    OrderGridView(OrderGridModel *model, GridKind kind, QWidget *parent = nullptr);

    OrderGridModel *gridModel() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    GridKind kind() const { return m_kind; }
    bool isProductList() const { return m_kind == GridKind::Products; }

    // The engine index of a view index (or of the current one); -1 for none.
    int engineIndexAt(const QModelIndex &index) const;
    int currentEngineIndex() const { return engineIndexAt(currentIndex()); }
    // The view row of a product, -1 when it is not listed.
    int viewRowOf(int engineIndex) const;
    // Makes the "Qtde." cell of a view row current.
    void selectQuantity(int viewRow);
    // Shows the rows in the model's own order again (no user sort).
    void clearSort(Qt::SortOrder indicator);
    // The rows' font size ("Fonte Grid") and the column widths that go with it.
    void applyFont(int size);
    // Hides the columns this grid does not show for the customer, the stock
    // setting and the font.
    void applyColumns(const OrderGridModel::Visibility &visibility);

    // Every quantity editor opened in this grid, with its cell; the window
    // watches its keys (the editor carries the grid in a property).
    std::function<void(QLineEdit *, const QModelIndex &)> editorOpened;
    static OrderGridView *gridOfEditor(const QObject *editor);

Q_SIGNALS:
    void comboButtonPressed(const QModelIndex &index);
    // A click on the "Img" cell of a row: its product's picture.
    void imageRequested(const QModelIndex &index);
    void menuRequested(const QPoint &globalPos);

private:
    OrderGridModel *m_model;
    QSortFilterProxyModel *m_proxy;
    GridKind m_kind;
};

} // namespace quorvel::order
