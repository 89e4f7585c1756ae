/*
 * Declares the two table models of the order list on top of RowTableModel. OrderMasterModel holds
 * one row per order and OrderItemsModel one row per item of an order. Each Column enum fixes both
 * the cell switch in data() and the caption order in headerData(). ColumnCount, the last
 * enumerator, is the column count each model passes to the base.
 */
#pragma once

#include "orders/OrderList.h"
#include "orders/RowTableModel.h"

namespace quorvel::orders {

// The orders of the order list, one row each, in the list's order.
class OrderMasterModel : public RowTableModel<OrderRow>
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
    // StatusLetterRole starts above Qt::UserRole so it cannot clash with Qt's own roles;
    // PedidoIdRole follows at Qt::UserRole + 2.
    enum Role { StatusLetterRole = Qt::UserRole + 1, PedidoIdRole };

    explicit OrderMasterModel(QObject *parent = nullptr) : RowTableModel(ColumnCount, parent) {}

    // -1 when no row has that order number.
    int rowOf(const QString &pedidoId) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// The items of one order.
class OrderItemsModel : public RowTableModel<OrderItemRow>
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

    explicit OrderItemsModel(QObject *parent = nullptr) : RowTableModel(ColumnCount, parent) {}

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

} // namespace quorvel::orders
