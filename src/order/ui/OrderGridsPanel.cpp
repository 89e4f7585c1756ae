/*
 * Builds the order window's product list and in-order grid over one pricing engine, with the
 * active-ingredient and reference labels and the range panel, and routes their signals, keys and
 * focus. Each grid, and every quantity editor a grid opens, gets this panel as event filter, so
 * eventFilter sends key presses to gridKey or editorKey. A change of current cell moves to "Qtde."
 * when the engine's combo flag is off, fills the labels for the product list and points the range
 * panel at that grid; m_rangeOwner remembers which grid that was. m_editStartQuantity holds the
 * row's quantity from the editor's opening until quantityDone. What the window decides leaves
 * through signals.
 */
#include "order/ui/OrderGridsPanel.h"

#include "order/OrderMessages.h"
#include "order/ui/OrderGridView.h"
#include "order/ui/OrderWindowLook.h"
#include "order/ui/RangePanel.h"
#include "widgets/WindowSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace quorvel::order {

// Both models read the same engine. The layout stacks the product grid, the labels and the
// in-order grid with a 3:2 stretch between the grids, and puts the range panel at the right with
// no stretch.
OrderGridsPanel::OrderGridsPanel(PricingEngine &engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    m_productModel = new OrderGridModel(&m_engine, GridKind::Products, this);
    m_orderModel = new OrderGridModel(&m_engine, GridKind::InOrder, this);
    m_productGrid = new OrderGridView(m_productModel, GridKind::Products, this);
    m_productGrid->setObjectName(QStringLiteral("produtos"));
    m_productGrid->setAccessibleName(QStringLiteral("Produtos"));
    m_orderGrid = new OrderGridView(m_orderModel, GridKind::InOrder, this);
    m_orderGrid->setObjectName(QStringLiteral("itensPedido"));
    m_orderGrid->setAccessibleName(QStringLiteral("Itens do Pedido"));
    m_ranges = new RangePanel(this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    left->addWidget(m_productGrid, 3);
    auto *info = new QHBoxLayout;
    info->addWidget(new QLabel(QStringLiteral("Princípio ativo:"), this));
    m_principio = referenceLabel(QStringLiteral("principioAtivo"), QStringLiteral("Para filtrar por Princípio Atívo clique aqui!"));
    info->addWidget(m_principio, 1);
    info->addWidget(new QLabel(QStringLiteral("Referência:"), this));
    m_referencia = referenceLabel(QStringLiteral("referencia"), QStringLiteral("Para filtrar por Produto Referência clique aqui"));
    info->addWidget(m_referencia, 1);
    left->addLayout(info);
    left->addWidget(m_orderGrid, 2);
    row->addLayout(left, 1);
    row->addWidget(m_ranges, 0);

    for (OrderGridView *grid : {m_productGrid, m_orderGrid}) {
        grid->installEventFilter(this);
        // The filter goes on the editor before editorOpened runs, so its keys already reach
        // editorKey; eventFilter finds the grid again through OrderGridView::gridOfEditor.
        grid->editorOpened = [this, grid](QLineEdit *editor, const QModelIndex &index) {
            editor->installEventFilter(this);
            editorOpened(grid, editor, index);
        };
        connect(grid, &OrderGridView::comboButtonPressed, this,
                [this, grid](const QModelIndex &index) { Q_EMIT comboAsked(grid, index); });
        connect(grid, &OrderGridView::imageRequested, this,
                [this, grid](const QModelIndex &index) { Q_EMIT imageAsked(grid, index); });
        connect(grid, &OrderGridView::menuRequested, this, [this, grid](const QPoint &at) {
            // menuFor leaves the menu to its caller; the unique_ptr deletes it when exec returns,
            // after any triggered action has run.
            std::unique_ptr<QMenu> menu(menuFor(grid));
            menu->exec(at);
        });
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, grid](const QModelIndex &current) { currentChanged(grid, current); });
    }
    // The last argument tells which grid committed: true for the product list, false for the
    // in-order grid.
    connect(m_productModel, &OrderGridModel::quantityEdited, this,
            [this](int e, const QString &text) { Q_EMIT quantityCommitted(e, text, true); });
    connect(m_orderModel, &OrderGridModel::quantityEdited, this,
            [this](int e, const QString &text) { Q_EMIT quantityCommitted(e, text, false); });
    // A click anywhere on an in-order row makes its "Qtde." current, so a digit typed next edits
    // the quantity.
    connect(m_orderGrid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        m_orderGrid->setCurrentIndex(index.siblingAtColumn(OrderGridModel::ColQuantidade));
    });
}

// The panel filters the label's mouse presses; eventFilter turns a press into referenceClicked
// with the label's current text.
QLabel *OrderGridsPanel::referenceLabel(const QString &name, const QString &tip)
{
    auto *label = new QLabel(this);
    label->setObjectName(name);
    label->setToolTip(tip);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    return label;
}

void OrderGridsPanel::showRanges(OrderGridView *grid)
{
    // Remembered for refreshRanges; a grid with no current row passes -1 as the engine index.
    m_rangeOwner = grid;
    m_ranges->showProduct(m_engine, grid->currentEngineIndex(), grid->kind());
}

void OrderGridsPanel::refreshRanges()
{
    // Before any grid has been shown, the product list is the default.
    showRanges(m_rangeOwner ? m_rangeOwner : m_productGrid);
}

void OrderGridsPanel::clearRows()
{
    m_productModel->clearRows();
    m_orderModel->clearRows();
    // The ranges are emptied with the rows, so the panel keeps nothing of a product the engine is
    // about to change.
    m_ranges->setRanges({});
}

void OrderGridsPanel::productChanged(int engineIndex)
{
    m_productModel->productChanged(engineIndex);
    m_orderModel->productChanged(engineIndex);
}

void OrderGridsPanel::quantityDone()
{
    m_editStartQuantity.reset();
    m_ranges->setQuantity(std::nullopt);
}

void OrderGridsPanel::listOrderRows()
{
    // Without a loaded engine the in-order grid is only emptied; its sort is left as it was.
    if (!m_engine.isLoaded()) {
        m_orderModel->clearRows();
        return;
    }
    m_orderModel->listInOrder();
    // Newest change first: the engine's order, with the user's sort removed.
    m_orderGrid->clearSort(Qt::DescendingOrder);
}

void OrderGridsPanel::focusOrderQuantity(int engineIndex)
{
    // -1 when the product is not listed in the in-order grid; focus and selection then stay where
    // they are.
    const int row = m_orderGrid->viewRowOf(engineIndex);
    if (row >= 0) {
        m_orderGrid->setFocus();
        m_orderGrid->selectQuantity(row);
    }
}

void OrderGridsPanel::focusFirstProduct()
{
    m_productGrid->setFocus();
    // selectQuantity takes a view row, so row 0 is the first row in the proxy's present order.
    if (m_productGrid->proxy()->rowCount() > 0)
        m_productGrid->selectQuantity(0);
}

void OrderGridsPanel::showSearchResult(bool found)
{
    // The ranges follow the product list and any edit start is dropped before the user sort is
    // removed; focus moves only when the search found something.
    showRanges(m_productGrid);
    quantityDone();
    m_productGrid->clearSort(Qt::AscendingOrder);
    if (found)
        focusFirstProduct();
}

void OrderGridsPanel::applyFont(int size)
{
    m_productGrid->applyFont(size);
    m_orderGrid->applyFont(size);
}

void OrderGridsPanel::applyColumns(const OrderGridModel::Visibility &visibility)
{
    m_productGrid->applyColumns(visibility);
    m_orderGrid->applyColumns(visibility);
}

void OrderGridsPanel::saveColumnWidths() const
{
    m_productGrid->saveColumnWidths();
    m_orderGrid->saveColumnWidths();
}

// Built fresh for each pop-up. "Remover Combo" shows only when the focused product's comboMark is
// not empty, read now; the copy actions read the current row again when triggered, and with no row
// or an empty field they show the notice instead of touching the clipboard.
QMenu *OrderGridsPanel::menuFor(OrderGridView *grid)
{
    auto *menu = new QMenu(this);
    auto copy = [this, grid](bool barcode) {
        const int e = grid->currentEngineIndex();
        const QString value = e < 0 ? QString() : barcode ? m_engine.product(e).codigoBarra : m_engine.product(e).produtoId;
        if (value.isEmpty()) {
            notice(QStringLiteral("Nenhum produto foi selecionado!"), mtInformation);
            return;
        }
        widgets::copyToClipboard(value);
    };
    connect(menu->addAction(QStringLiteral("Copiar Código de Barras")), &QAction::triggered, this, [copy] { copy(true); });
    connect(menu->addAction(QStringLiteral("Copiar Código Produto")), &QAction::triggered, this, [copy] { copy(false); });
    QAction *remove = menu->addAction(QStringLiteral("Remover Combo"));
    const int e = grid->currentEngineIndex();
    remove->setVisible(e >= 0 && !m_engine.product(e).comboMark.isEmpty());
    connect(remove, &QAction::triggered, this, [this, grid] { Q_EMIT removeComboAsked(grid); });
    return menu;
}

void OrderGridsPanel::currentChanged(OrderGridView *grid, const QModelIndex &current)
{
    // setFocusedRow takes a source row, so the proxy index is mapped back first; an invalid
    // current maps to row -1.
    grid->gridModel()->setFocusedRow(grid->proxy()->mapToSource(current).row());
    const int e = grid->engineIndexAt(current);
    if (e < 0)
        return;
    // When the combo flag is off, any other column moves to "Qtde.". The move waits for the next
    // event-loop pass and is dropped if the current cell changed meanwhile, so the current index
    // is not changed from inside its own currentChanged.
    if (!m_engine.comboFlag(e, grid->kind()) && current.column() != OrderGridModel::ColQuantidade) {
        QTimer::singleShot(0, grid, [grid, current] {
            if (grid->currentIndex() == current)
                grid->setCurrentIndex(current.siblingAtColumn(OrderGridModel::ColQuantidade));
        });
    }
    // Only the product list fills the labels; a row of the in-order grid leaves them on the
    // product shown last.
    if (grid == m_productGrid) {
        m_principio->setText(m_engine.product(e).principioAtivo);
        m_referencia->setText(m_engine.product(e).referencia);
    }
    showRanges(grid);
}

void OrderGridsPanel::editorOpened(OrderGridView *grid, QLineEdit *editor, const QModelIndex &index)
{
    // Editing begins: the range panel shows this grid's ranges and follows
    // the row's quantity, then what is typed.
    showRanges(grid);
    const int e = grid->engineIndexAt(index);
    // Empty when the cell maps to no product.
    m_editStartQuantity = e >= 0 ? m_engine.product(e).quantidade : std::nullopt;
    m_ranges->setQuantity(m_editStartQuantity);
    m_ranges->positionOnQuantity();
    // Each editor gets its own connection, which goes away with the editor.
    connect(editor, &QLineEdit::textEdited, this,
            [this, editor](const QString &text) { m_ranges->followTyping(editor, text, m_editStartQuantity); });
}

// Returns true when the key is taken. Navigation keys pass first; then a missing header is checked
// before the closed package, so without customer and table nothing edits or searches.
bool OrderGridsPanel::gridKey(OrderGridView *grid, QKeyEvent *event)
{
    if (!isCharacterKey(event) && !isEditKey(event))
        return false; // navigation keys
    // Without a headerReady function the header counts as ready.
    if (headerReady && !headerReady()) {
        Q_EMIT headerRequired();
        return true;
    }
    if (grid->isProductList() && m_closedPackage && isEditKey(event)) {
        notice(kMsgClosedPackage, mtWarning);
        return true;
    }
    if (isEditKey(event)) {
        const QModelIndex current = grid->currentIndex();
        // A digit on another column opens the "Qtde." editor of that row; other edit keys, and
        // digits already on "Qtde.", go on to the grid.
        if (isDigitKey(event) && current.isValid() && current.column() != OrderGridModel::ColQuantidade) {
            const QModelIndex qty = current.siblingAtColumn(OrderGridModel::ColQuantidade);
            grid->setCurrentIndex(qty);
            grid->edit(qty);
            // edit() moves the focus to the new editor; the copy of the key goes there only when
            // the focus left the grid, so the first digit is not lost and a refused edit sends
            // nothing.
            if (QWidget *editor = QApplication::focusWidget(); editor && editor != grid) {
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
                QApplication::sendEvent(editor, &copy);
            }
            return true;
        }
        return false;
    }
    // Letters (any character in the in-order grid) go to the search box.
    if (grid->isProductList() && !isLetterKey(event))
        return true;
    // In the product list any other character was taken silently above; what reaches here is sent
    // uppercased.
    Q_EMIT searchTyped(event->text().toUpper());
    return true;
}

// A non-digit character leaves the editor: focus returns to the grid and the key is handled as if
// typed there, so a letter continues the search. With the closed package, edit keys in a
// product-list editor are taken with the warning.
bool OrderGridsPanel::editorKey(OrderGridView *grid, QKeyEvent *event)
{
    // A quantity editor: only digits, Backspace and Enter stay there.
    if (isCharacterKey(event) && !isDigitKey(event)) {
        grid->setFocus();
        return gridKey(grid, event);
    }
    if (grid->isProductList() && m_closedPackage && isEditKey(event)) {
        notice(kMsgClosedPackage, mtWarning);
        return true;
    }
    return false;
}

// Key presses of the grids and their editors go to gridKey and editorKey, focus events keep the
// product list on "Qtde." and announce leaving the in-order grid, and presses on the labels become
// referenceClicked.
bool OrderGridsPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_productGrid || watched == m_orderGrid)
            return gridKey(static_cast<OrderGridView *>(watched), key);
        if (OrderGridView *grid = OrderGridView::gridOfEditor(watched))
            return editorKey(grid, key);
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_orderGrid) {
            // The new focus widget is only known after the event; orderGridLeft fires only when
            // focus landed on a widget outside the grid and its editors, not when no widget has
            // focus.
            QTimer::singleShot(0, this, [this] {
                QWidget *now = QApplication::focusWidget();
                if (now && now != m_orderGrid && !m_orderGrid->isAncestorOf(now))
                    Q_EMIT orderGridLeft();
            });
        }
        break;
    case QEvent::FocusIn:
        if (watched == m_productGrid) {
            const QModelIndex current = m_productGrid->currentIndex();
            if (current.isValid() && current.column() != OrderGridModel::ColQuantidade)
                m_productGrid->setCurrentIndex(current.siblingAtColumn(OrderGridModel::ColQuantidade));
        }
        break;
    case QEvent::MouseButtonPress:
        // The press is taken, so the label does nothing else with it.
        if (watched == m_principio || watched == m_referencia) {
            const auto type = watched == m_principio ? ProductQuery::Type::Principio : ProductQuery::Type::Referencia;
            Q_EMIT referenceClicked(type, static_cast<QLabel *>(watched)->text());
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel::order
