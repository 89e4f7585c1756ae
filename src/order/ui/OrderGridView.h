#pragma once

#include "order/OrderGridModels.h"

#include <QHash>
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
    // The rows' font size ("Fonte Grid") and the column widths that go with
    // it: the clerk's own widths for this font when there are, else widths
    // that fit the captions and the figures the columns hold.
    void applyFont(int size);
    // Hides the columns this grid does not show for the customer, the stock
    // setting and the font.
    void applyColumns(const OrderGridModel::Visibility &visibility);
    // Fits the columns into the grid's width: "Nome Produto" takes what the
    // others leave; "Qtde." and the money and number columns keep the width
    // of their figures; the bar code and the manufacturer give way first.
    void fitColumns();
    // The widths the clerk set by hand, kept in Config.ini per grid and
    // font size ("Padrao/Colunas_<grid>_<font>").
    void saveColumnWidths() const;

    // The width a column wants at the current font, and the least it may be
    // given (both without the clerk's widths).
    int preferredWidth(int column) const;
    int leastWidth(int column) const;

    // Every quantity editor opened in this grid, with its cell; the window
    // watches its keys (the editor carries the grid in a property).
    std::function<void(QLineEdit *, const QModelIndex &)> editorOpened;
    static OrderGridView *gridOfEditor(const QObject *editor);

Q_SIGNALS:
    void comboButtonPressed(const QModelIndex &index);
    // A click on the "Img" cell of a row: its product's picture.
    void imageRequested(const QModelIndex &index);
    void menuRequested(const QPoint &globalPos);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void loadColumnWidths(int size);
    QString widthsKey(int size) const;

    OrderGridModel *m_model;
    QSortFilterProxyModel *m_proxy;
    GridKind m_kind;
    int m_fontSize = 10;
    bool m_fitting = false;
    // Per font size: the columns the clerk sized by hand.
    QHash<int, QHash<int, int>> m_userWidths;
};

} // namespace quorvel::order
