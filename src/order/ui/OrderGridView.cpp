#include "order/ui/OrderGridView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace quorvel::order {

namespace {

const char *const kEditorGrid = "quorvelGrid";

// Quantity editors carry their grid, so that the window can route their
// keys, and are announced to the grid's owner.
class QuantityDelegate : public QStyledItemDelegate
{
public:
    explicit QuantityDelegate(OrderGridView *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            editor->setProperty(kEditorGrid, QVariant::fromValue(static_cast<QObject *>(m_grid)));
            if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_grid->editorOpened)
                m_grid->editorOpened(line, index);
        }
        return editor;
    }

private:
    OrderGridView *m_grid;
};

// The "Nome Produto" cell: rows of products that belong to a combo carry a
// small "Abrir Combo" button at the right of the cell.
class ComboButtonDelegate : public QStyledItemDelegate
{
public:
    explicit ComboButtonDelegate(OrderGridView *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    static QRect buttonRect(const QRect &cell)
    {
        const int side = qMax(8, qMin(cell.height() - 2, 20));
        return QRect(cell.right() - side, cell.top() + (cell.height() - side) / 2, side, side);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(OrderGridModel::ComboRole).toBool())
            return;
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("+");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() == QEvent::MouseButtonRelease && index.data(OrderGridModel::ComboRole).toBool()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
                Q_EMIT m_grid->comboButtonPressed(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && index.data(OrderGridModel::ComboRole).toBool()
            && buttonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Abrir Combo"), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    OrderGridView *m_grid;
};

} // namespace

OrderGridView::OrderGridView(OrderGridModel *model, GridKind kind, QWidget *parent)
    : QTableView(parent), m_model(model), m_proxy(new QSortFilterProxyModel(this)), m_kind(kind)
{
    m_proxy->setSourceModel(model);
    m_proxy->setSortRole(OrderGridModel::SortRole);
    setModel(m_proxy);
    setSortingEnabled(true);
    sortByColumn(-1, Qt::AscendingOrder);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setItemDelegateForColumn(OrderGridModel::ColQuantidade, new QuantityDelegate(this));
    setItemDelegateForColumn(OrderGridModel::ColNomeProduto, new ComboButtonDelegate(this));
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == OrderGridModel::ColImagem)
            Q_EMIT imageRequested(index);
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            return;
        setCurrentIndex(index);
        Q_EMIT menuRequested(viewport()->mapToGlobal(pos));
    });
}

OrderGridView *OrderGridView::gridOfEditor(const QObject *editor)
{
    return qobject_cast<OrderGridView *>(editor->property(kEditorGrid).value<QObject *>());
}

int OrderGridView::engineIndexAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    return m_model->engineIndex(m_proxy->mapToSource(index).row());
}

int OrderGridView::viewRowOf(int engineIndex) const
{
    const int row = m_model->rowOf(engineIndex);
    return row < 0 ? -1 : m_proxy->mapFromSource(m_model->index(row, 0)).row();
}

void OrderGridView::selectQuantity(int viewRow)
{
    setCurrentIndex(m_proxy->index(viewRow, OrderGridModel::ColQuantidade));
}

void OrderGridView::clearSort(Qt::SortOrder indicator)
{
    m_proxy->sort(-1);
    horizontalHeader()->setSortIndicator(-1, indicator);
}

void OrderGridView::applyFont(int size)
{
    m_model->setFontSize(size);
    QFont rows = font();
    rows.setPointSize(size);
    const QFontMetrics fm(rows);
    const int margin = size > 9 ? 24 : 6;
    setFont(rows);
    verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    for (int col = 0; col < OrderGridModel::ColumnCount; ++col) {
        const int caption = fm.horizontalAdvance(OrderGridModel::caption(col));
        int width = caption + margin;
        if (col == OrderGridModel::ColNomeProduto)
            width = caption + 120;
        else if (col == OrderGridModel::ColEst)
            width = caption + 6;
        else if (col == OrderGridModel::ColTributacao)
            width = caption + 1;
        else if (col == OrderGridModel::ColFabricante)
            width = std::max(width, (margin + caption) / 2);
        setColumnWidth(col, width);
    }
}

void OrderGridView::applyColumns(const OrderGridModel::Visibility &visibility)
{
    for (int col = 0; col < OrderGridModel::ColumnCount; ++col)
        setColumnHidden(col, OrderGridModel::isColumnHidden(m_kind, col, visibility));
}

} // namespace quorvel::order
