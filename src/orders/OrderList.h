#pragma once

#include "base/Money.h"
#include "order/OrderStore.h"
#include "order/OrderWindowRequest.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::orders {

// Caption of an order status letter: "Editando", "A Enviar"... "Outros".
QString statusCaption(const QString &letter);
// Background of the "Situação" cell; invalid for "leave as it is".
QColor statusColour(const QString &letter);
// Background of an item's "Qtde. Ret." cell: red when nothing was served,
// yellow when less than ordered; invalid otherwise.
QColor returnedQuantityColour(std::optional<qint64> ordered, std::optional<qint64> returned);

// Display texts in the Brazilian forms of the grids.
QString moneyText(const std::optional<Money> &value);    // "###,###,##0.00": "1.234,50"
QString wholeText(const std::optional<qint64> &value);   // ",0": "1.234"
QString percentText(const std::optional<Money> &value);  // ",0.00%": "10,00%"
QString dateText(const QDate &date);                     // "dd/MM/yyyy"

// One row of the order list, and one item of an order with its product and
// manufacturer names.
using OrderRow = order::OrderListRow;
using OrderItemRow = order::OrderListItem;

// Every stored order, newest number first. Throws db::DbError.
QList<OrderRow> loadOrders(const QSqlDatabase &db);
// The items of every order whose product and manufacturer exist, by order
// number, each list sorted by product name. Throws db::DbError.
QHash<QString, QList<OrderItemRow>> loadOrderItems(const QSqlDatabase &db);

// Which items of the order row's popup menu are offered.
struct MasterMenu
{
    bool editar = false;
    bool excluir = false;
    bool clonar = false;
    bool buscarRetornos = false;
    bool remover = false;
    bool operator==(const MasterMenu &) const = default;
};
MasterMenu masterMenuFor(const QString &statusLetter, const QDate &dataPedido, const QDate &today);

// The commands of the order list. Each asks its questions through
// PopUpMessage and tells the window what to do next.
class OrderListActions
{
public:
    explicit OrderListActions(QSqlDatabase db);

    enum class Outcome {
        None,
        Reload,          // reload the lists
        OpenOrderWindow, // reload, close the order window, start a new order, close the list
    };

    // An accepted edit or clone leaves in orderRequest what the order window
    // opens with (customer, table, terms, remark); other outcomes leave it
    // empty.
    Outcome Editar(const OrderRow &row);
    Outcome Clonar(const OrderRow &row);
    Outcome Excluir(const OrderRow &row);
    // The Delete key on an order row: any status.
    Outcome ExcluirTecla(const OrderRow &row);
    Outcome Remover(const OrderRow &row);
    order::OrderWindowRequest orderRequest;

    // Queues the worker's returns download when an order row is focused.
    void BuscarRetornos(const OrderRow *row);

    enum class Code { Barra, Produto };
    // The code to put on the clipboard, or nothing after the notice
    // "Nenhum produto foi selecionado!".
    static std::optional<QString> codeToCopy(const OrderItemRow *item, Code code);
    static std::optional<QString> codeToCopy(const QString &value);

    // Some product of the working order has a quantity.
    bool workingOrderInUse() const;
    // The number of an order in status 'A', if any.
    std::optional<QString> orderUnderEdit() const;
    // Header, items and complement rows, in one transaction.
    void deleteOrder(const QString &pedidoId, bool complementFirst);

private:
    Outcome deleteAsked(const OrderRow &row, const QString &question, const QString &done, int doneKind,
                        bool complementFirst);
    void showError(const QString &what, const QString &detail);

    QSqlDatabase m_db;
};

} // namespace quorvel::orders
