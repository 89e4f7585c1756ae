/*
 * Shows every stored order in a master grid and, below it, the items of the current order in a
 * grid the search box filters, with context menus and the Delete key driving the order commands.
 * reload reads all orders and all items in one pass. m_allItems keeps the items keyed by order id,
 * and showItemsOf copies one order's list into the items model whenever the current master row
 * changes. Each order command copies the focused OrderRow before passing it to OrderListActions.
 * apply then turns the returned Outcome into nothing, a reload, or a reload followed by
 * startNewOrder and closing this window. Reloads run on first show, when open finds the window
 * already there, on the host's ordersChanged signal, and when the sub-window is activated after
 * the first show.
 */
#include "orders/ui/TFPedidos.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "widgets/WindowHost.h"
#include "db/Connection.h"
#include "widgets/WindowSupport.h"
#include "widgets/GridTexts.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel {

using namespace orders;
using namespace widgets;

namespace {

// Serves both as this widget's object name and as the key that open passes to the host's
// showChild.
const QString kKey = QStringLiteral("TFPedidos");

// The status cell keeps its colour on a selected row, with black text.
class StatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Only cells whose model supplies a BackgroundRole value lose the selected state, so their own
    // colour is painted instead of the highlight; cells without one are drawn selected as usual.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(Qt::BackgroundRole).isValid() && (option->state & QStyle::State_Selected)) {
            option->state &= ~QStyle::State_Selected;
            option->palette.setColor(QPalette::Text, Qt::black);
        }
    }
};

// Builds a read-only grid that selects whole rows. The custom context-menu policy makes the view
// emit customContextMenuRequested, which the constructor connects to the popup menus.
QTableView *makeGrid(QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->hide();
    view->setAlternatingRowColors(false);
    return view;
}

} // namespace

// The models and the proxy take this widget as parent and live as long as it does. The layout is a
// coloured title panel above a vertical splitter that holds the master grid and the items section.
TFPedidos::TFPedidos(QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_db(db), m_actions(db), m_master(new OrderMasterModel(this)), m_items(new OrderItemsModel(this)),
      m_itemsProxy(new SearchFilterProxy(this))
{
    setObjectName(kKey);
    setWindowTitle(QStringLiteral("Pedidos"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("painel"));
    applyStandardColour(panel);
    auto *panelLayout = new QVBoxLayout(panel);
    auto *title = new QLabel(QStringLiteral("Pedidos"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    title->setFont(bold);
    panelLayout->addWidget(title);
    layout->addWidget(panel);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_masterView = makeGrid(splitter);
    m_masterView->setObjectName(QStringLiteral("pedidos"));
    m_masterView->setAccessibleName(QStringLiteral("Pedidos"));
    m_masterView->setModel(m_master);
    grid::showEmptyMark(m_masterView);
    // The status id stays in the model for masterMenuFor, through OrderRow, but is not shown.
    m_masterView->setColumnHidden(OrderMasterModel::StatusId, true);
    m_masterView->setItemDelegateForColumn(OrderMasterModel::Situacao, new StatusDelegate(m_masterView));
    // Lets eventFilter catch the Delete key on the master grid.
    m_masterView->installEventFilter(this);

    auto *detail = new QWidget(splitter);
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    auto *detailTitle = new QLabel(QStringLiteral("Itens"), detail);
    detailLayout->addWidget(detailTitle);
    m_search = addSearchBox(detail, detailLayout);
    m_itemsProxy->setSourceModel(m_items);
    m_itemsProxy->setFilterKeyColumn(-1);
    m_itemView = makeGrid(detail);
    m_itemView->setObjectName(QStringLiteral("itens"));
    m_itemView->setAccessibleName(QStringLiteral("Itens"));
    m_itemView->setModel(m_itemsProxy);
    grid::showEmptyMark(m_itemView);
    // These columns stay in the model; focusedItem and reload read produtoId from the row itself,
    // not from the view.
    for (int c : {int(OrderItemsModel::PedidoId), int(OrderItemsModel::Bloqueado), int(OrderItemsModel::ProdutoId)})
        m_itemView->setColumnHidden(c, true);
    detailLayout->addWidget(m_itemView);
    // With a 3:2 ratio, the master grid gets three fifths of the splitter's height and the items
    // section two fifths.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    connect(m_search, &QLineEdit::textChanged, m_itemsProxy, &SearchFilterProxy::setSearchText);
    connect(m_masterView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showItemsOf(m_master->rowAt(current.row())); });

    m_masterMenu = new QMenu(this);
    m_editar = m_masterMenu->addAction(QStringLiteral("Editar Pedido"), this, &TFPedidos::EditarPedidoClick);
    m_excluir = m_masterMenu->addAction(QStringLiteral("Excluir Pedido"), this, &TFPedidos::ExcluirPedidoClick);
    m_clonar = m_masterMenu->addAction(QStringLiteral("Clonar Pedido"), this, &TFPedidos::ClonarPedidoClick);
    m_retornos = m_masterMenu->addAction(QStringLiteral("Buscar Retornos"), this, &TFPedidos::BuscarRetornosClick);
    m_remover = m_masterMenu->addAction(QStringLiteral("Remover pedido da lista"), this, &TFPedidos::RemoverPedidoClick);
    // This action is hidden and has no slot connected, so it never runs anything.
    m_documentos = m_masterMenu->addAction(QStringLiteral("Enviar Documentos"));
    m_documentos->setVisible(false);
    // A right-click first makes the clicked row current, so the menu acts on that row. A click on
    // empty space keeps the previous current row. No menu opens when no order is current, and
    // masterMenu() sets which actions are visible before the popup.
    connect(m_masterView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex at = m_masterView->indexAt(pos);
        if (at.isValid())
            m_masterView->setCurrentIndex(at);
        if (!focusedOrder())
            return;
        masterMenu()->popup(m_masterView->viewport()->mapToGlobal(pos));
    });

    m_itemMenu = new QMenu(this);
    m_itemMenu->addAction(QStringLiteral("Copiar Código de Barras"), this, &TFPedidos::CopiarCodigoBarraClick);
    m_itemMenu->addAction(QStringLiteral("Copiar Código Produto"), this, &TFPedidos::CopiarCodigoProdutoClick);
    // The item menu also opens over empty space; the copy slots then pass focusedItem(), which is
    // null when no item is current.
    connect(m_itemView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex at = m_itemView->indexAt(pos);
        if (at.isValid())
            m_itemView->setCurrentIndex(at);
        m_itemMenu->popup(m_itemView->viewport()->mapToGlobal(pos));
    });
}

TFPedidos::~TFPedidos() = default;

// Keeps one list per host: an existing one is brought forward and re-read. A new one is wired to
// the host for starting orders, for activation reloads through the sub-window filter, and for
// ordersChanged.
TFPedidos *TFPedidos::open(WindowHost *home)
{
    if (TFPedidos *existing = home->windows().find<TFPedidos>()) {
        home->showChild(kKey, existing);
        existing->reload();
        return existing;
    }
    auto *window = new TFPedidos(db::connection());
    window->startNewOrder = [home](const order::OrderWindowRequest &request) { startNewOrderFromHome(home, request); };
    QMdiSubWindow *sub = home->showChild(kKey, window);
    // eventFilter reloads on WindowActivate of parentWidget(), so this filter makes every
    // activation of the sub-window after the first show re-read the lists.
    sub->installEventFilter(window);
    // "Transmitindo" turns into "Enviado" while the clerk watches.
    connect(home, &WindowHost::ordersChanged, window, &TFPedidos::reload);
    return window;
}

// The first read waits until the first show. m_shownOnce also keeps activation events from
// reloading before that first read.
void TFPedidos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        reload();
    }
}

void TFPedidos::fitColumns()
{
    m_masterView->resizeColumnsToContents();
    m_itemView->resizeColumnsToContents();
}

// Saves the focused order id, product id and item scroll value before the models are refilled,
// because setRows replaces the rows that focusedOrder and focusedItem point into. If the read
// fails, both lists are emptied and a message is shown. For example, order "P1" focused with
// product "X" and the scroll at 40 comes back with P1 current, the first item with produtoId X
// current, and the scroll set to 40 again.
void TFPedidos::reload()
{
    // Copied as strings because the row pointers become stale once setRows runs.
    const QString focused = focusedOrder() ? focusedOrder()->pedidoId : QString();
    const QString focusedProduct = focusedItem() ? focusedItem()->produtoId : QString();
    const int itemScroll = m_itemView->verticalScrollBar()->value();
    try {
        m_master->setRows(loadOrders(m_db));
        m_allItems = loadOrderItems(m_db);
    } catch (const db::DbError &e) {
        qCWarning(lcOrders).noquote() << "Order list could not be read:" << e.message();
        PopUpMessage(QStringLiteral("Não foi possível ler os pedidos.\r") + e.message(), mtError, mbClose, mrClose);
        m_master->setRows({});
        m_allItems.clear();
    }
    // focusOrder fails when the order has left the list; the items grid is then cleared.
    if (focused.isEmpty() || !focusOrder(focused)) {
        showItemsOf(nullptr);
    } else {
        // The focused order's items stay open as they were: the same item
        // focused, the same rows in view.
        for (int row = 0; row < m_items->rowCount() && !focusedProduct.isEmpty(); ++row) {
            if (m_items->rowAt(row)->produtoId == focusedProduct) {
                const QModelIndex at = m_itemsProxy->mapFromSource(m_items->index(row, 0));
                if (at.isValid())
                    m_itemView->setCurrentIndex(at);
                break;
            }
        }
    }
    fitColumns();
    // Restored last, after the column resize and the refill; QScrollBar clamps the value when
    // fewer rows remain.
    m_itemView->verticalScrollBar()->setValue(itemScroll);
}

// Returns false when the id is not in the master model. The explicit showItemsOf covers the case
// where the row number has not changed and currentRowChanged does not fire.
bool TFPedidos::focusOrder(const QString &pedidoId)
{
    const int row = m_master->rowOf(pedidoId);
    if (row < 0)
        return false;
    m_masterView->setCurrentIndex(m_master->index(row, OrderMasterModel::Pedido));
    showItemsOf(m_master->rowAt(row));
    return true;
}

// QHash::value gives an empty list for an order with no items; a null row clears the grid.
void TFPedidos::showItemsOf(const OrderRow *row)
{
    m_items->setRows(row ? m_allItems.value(row->pedidoId) : QList<OrderItemRow>());
    m_itemView->resizeColumnsToContents();
}

// The pointer refers into the master model's rows and stays valid only until the next setRows.
const OrderRow *TFPedidos::focusedOrder() const
{
    const QModelIndex current = m_masterView->currentIndex();
    return current.isValid() ? m_master->rowAt(current.row()) : nullptr;
}

// The current index belongs to the proxy, so it is mapped back to the source row before the
// lookup.
const OrderItemRow *TFPedidos::focusedItem() const
{
    const QModelIndex current = m_itemView->currentIndex();
    if (!current.isValid())
        return nullptr;
    return m_items->rowAt(m_itemsProxy->mapToSource(current).row());
}

// Visibility depends on the order's status and date compared with today. With no focused order, a
// default MasterMenu decides.
void TFPedidos::updateMasterMenu()
{
    const OrderRow *row = focusedOrder();
    const MasterMenu m = row ? masterMenuFor(row->statusId, row->dataPedido, Clock::today()) : MasterMenu{};
    m_editar->setVisible(m.editar);
    m_excluir->setVisible(m.excluir);
    m_clonar->setVisible(m.clonar);
    m_retornos->setVisible(m.buscarRetornos);
    m_remover->setVisible(m.remover);
}

QMenu *TFPedidos::masterMenu()
{
    updateMasterMenu();
    return m_masterMenu;
}

// For OpenOrderWindow the list is re-read first. The QPointer then tells whether this widget still
// exists after startNewOrder, so closeChildWindow never gets a dangling pointer.
void TFPedidos::apply(OrderListActions::Outcome outcome)
{
    switch (outcome) {
    case OrderListActions::Outcome::None:
        return;
    case OrderListActions::Outcome::Reload:
        reload();
        return;
    case OrderListActions::Outcome::OpenOrderWindow: {
        reload();
        QPointer<TFPedidos> self(this);
        if (startNewOrder)
            startNewOrder(m_actions.orderRequest);
        if (self)
            closeChildWindow(self);
        return;
    }
    }
}

void TFPedidos::EditarPedidoClick()
{
    if (const OrderRow *row = focusedOrder()) {
        // Copied because the action can lead to a reload that frees the row the pointer refers to.
        const OrderRow copy = *row;
        apply(m_actions.Editar(copy));
    }
}

void TFPedidos::ExcluirPedidoClick()
{
    if (const OrderRow *row = focusedOrder()) {
        const OrderRow copy = *row;
        apply(m_actions.Excluir(copy));
    }
}

void TFPedidos::ClonarPedidoClick()
{
    if (const OrderRow *row = focusedOrder()) {
        const OrderRow copy = *row;
        apply(m_actions.Clonar(copy));
    }
}

void TFPedidos::BuscarRetornosClick()
{
    // Passes the pointer as is, which may be null; no Outcome is applied for this command.
    m_actions.BuscarRetornos(focusedOrder());
}

void TFPedidos::RemoverPedidoClick()
{
    if (const OrderRow *row = focusedOrder()) {
        const OrderRow copy = *row;
        apply(m_actions.Remover(copy));
    }
}

void TFPedidos::DeleteKeyPressed()
{
    if (const OrderRow *row = focusedOrder()) {
        const OrderRow copy = *row;
        apply(m_actions.ExcluirTecla(copy));
    }
}

void TFPedidos::CopiarCodigoBarraClick()
{
    // Nothing reaches the clipboard when codeToCopy returns an empty value, for example with no
    // current item.
    if (const auto code = OrderListActions::codeToCopy(focusedItem(), OrderListActions::Code::Barra))
        copyToClipboard(*code);
}

void TFPedidos::CopiarCodigoProdutoClick()
{
    if (const auto code = OrderListActions::codeToCopy(focusedItem(), OrderListActions::Code::Produto))
        copyToClipboard(*code);
}

// Delete on the master grid is consumed (returns true), so the view does not also handle it.
bool TFPedidos::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_masterView && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        DeleteKeyPressed();
        return true;
    }
    // The activate event is still passed on after the reload.
    if (watched == parentWidget() && event->type() == QEvent::WindowActivate && m_shownOnce)
        reload();
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel
