#pragma once

#include "order/OrderWindowRequest.h"
#include "orders/OrderList.h"
#include "orders/OrderListModels.h"
#include "widgets/SearchFilter.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QTableView;

namespace quorvel {

class WindowHost;

// The order list: every stored order with its items below, and the
// commands on them (edit, clone, delete, remove, fetch returns, copy codes).
class TFPedidos : public QWidget
{
    Q_OBJECT
public:
    explicit TFPedidos(QSqlDatabase db, QWidget *parent = nullptr);
    ~TFPedidos() override;

    // Brings the list forward, or creates it in the home window.
    static TFPedidos *open(WindowHost *home);

    // How edit and clone start the order window; by default the home
    // window's "Novo Pedido" after closing an open order window.
    std::function<void(const order::OrderWindowRequest &)> startNewOrder;

    // Reopens both lists, keeping the focused order and its items as they
    // were shown (focused item, scroll position); also run when the worker
    // changes orders (WindowHost::ordersChanged).
    void reload();

    const orders::OrderRow *focusedOrder() const;
    const orders::OrderItemRow *focusedItem() const;
    bool focusOrder(const QString &pedidoId);

    // Popup menus, with the items the focused row offers.
    QMenu *masterMenu();
    QMenu *itemMenu() const { return m_itemMenu; }
    void updateMasterMenu();

    void EditarPedidoClick();
    void ExcluirPedidoClick();
    void ClonarPedidoClick();
    void BuscarRetornosClick();
    void RemoverPedidoClick();
    void DeleteKeyPressed();
    void CopiarCodigoBarraClick();
    void CopiarCodigoProdutoClick();

    QTableView *masterView() const { return m_masterView; }
    QTableView *itemView() const { return m_itemView; }
    QLineEdit *searchBox() const { return m_search; }
    orders::OrderMasterModel *masterModel() const { return m_master; }
    orders::OrderItemsModel *itemsModel() const { return m_items; }
    QSortFilterProxyModel *itemsProxy() const { return m_itemsProxy; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showItemsOf(const orders::OrderRow *row);
    void apply(orders::OrderListActions::Outcome outcome);
    void fitColumns();

    QSqlDatabase m_db;
    orders::OrderListActions m_actions;
    orders::OrderMasterModel *m_master;
    orders::OrderItemsModel *m_items;
    widgets::SearchFilterProxy *m_itemsProxy;
    QHash<QString, QList<orders::OrderItemRow>> m_allItems;
    QTableView *m_masterView;
    QTableView *m_itemView;
    QLineEdit *m_search;
    QMenu *m_masterMenu;
    QMenu *m_itemMenu;
    QAction *m_editar, *m_excluir, *m_clonar, *m_retornos, *m_remover, *m_documentos;
    bool m_shownOnce = false;
};

} // namespace quorvel
