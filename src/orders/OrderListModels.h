#pragma once

#include "orders/OrderList.h"

#include <QAbstractTableModel>

namespace quorvel::orders {

// The orders of the order list, one row each, in the list's order.
class OrderMasterModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Pedido,
        DtaPedido,
        RazaoSocial,
        CondicaoComercial,
        DtaHoraCriacao,
        TotalSt,
        TotalLiq,
        TotalLiqRet,
        Situacao,
        Parcelas,
        ObsDistrib,
        ObsCliente,
        PedDistr,
        StatusId, // hidden
        ColumnCount
    };
    enum Role { StatusLetterRole = Qt::UserRole + 1, PedidoIdRole };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<OrderRow> rows);
    const OrderRow *orderAt(int row) const;
    int rowOf(const QString &pedidoId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<OrderRow> m_rows;
};

// The items of one order.
class OrderItemsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        CodigoBarra,
        NomeProduto,
        Fabricante,
        Qtde,
        QtdeRet,
        Base,
        Desc,
        DescRet,
        Liq,
        LiqRet,
        TotalLiq,
        TotalLiqRet,
        PedidoId,  // hidden
        Bloqueado, // hidden
        ProdutoId, // hidden
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setItems(QList<OrderItemRow> items);
    const OrderItemRow *itemAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<OrderItemRow> m_items;
};

} // namespace quorvel::orders
