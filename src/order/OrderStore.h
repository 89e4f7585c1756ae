#pragma once

#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <optional>

// The stored orders: the only owner of the SQL of PEDIDO, PEDIDO_ITEM,
// PEDIDO_ITEM_COMPLEMENTO and SEQ_PEDIDO. Every method throws db::DbError
// when a statement fails. Methods made of several statements join the
// transaction open on the connection, or run in one of their own.
namespace quorvel::order {

// Header values of a stored order.
struct StoredOrderHeader
{
    QString pedidoId;
    QString clienteId;
    QString cnpj;
    QString tabelaId;
    QString pedidoCliente;
    QString obsCliente;
    QStringList prazos; // PRAZO1 ... PRAZO12
    QString status;
    QString tipoPedidoIntegracao;
    QString pedidoDistribuidora;
    QString nfe;
};

// One stored item as the working order takes it over (edit and clone).
struct StoredOrderItem
{
    QString produtoId;
    std::optional<qint64> quantidade;
    QString comboId;            // TABELA_PROMOCIONAL_ID_COMBO, empty when none
    QDateTime dataHoraGravacao; // invalid when not recorded
};

// One item to store.
struct OrderItemRow
{
    QString produtoId;
    qint64 quantidade = 0;
    Money precoVenda;
    Money desconto;
    Money precoLiquido;
    Money totalLiquido;
    QString tabelaPromocionalId;      // promotion the price came from
    QString tabelaPromocionalIdCombo; // combo the item belongs to
    QDateTime dataHoraGravacao;       // when it entered the order
    Money valorSt;
    Money totalSt;
};

// The header to store.
struct OrderHeaderRow
{
    QString pedidoId;
    QString clienteId;
    QString razaoSocial;
    QString cnpj;
    QString tabelaId;
    QString nomeTabela;
    QDate dataPedido;
    QString dataHoraAlteracao; // text
    QString status;            // "C" or "B"
    QStringList prazos;        // PRAZO1 ... PRAZO12, the day boxes' texts
    QString pedidoCliente;
    Money totalLiquido;
    Money totalLiquidoEstoque;
    Money totalSt;
    QString obsCliente;
    bool pedidoIntegrado = false;
    QString tipoPedidoIntegracao;
};

struct OrderDocument
{
    OrderHeaderRow header;
    QList<OrderItemRow> items;
};

// One row of the order list, with the texts the list shows.
struct OrderListRow
{
    QString cnpj;
    QString tabelaId;
    QString pedidoId;
    QDate dataPedido;
    QString razaoSocial;
    QString tabela; // table id, "-", table name
    QString dataHoraAlteracao;
    std::optional<Money> totalLiquido;
    std::optional<Money> totalLiquidoRetorno;
    std::optional<Money> totalSt;
    QString fechada;
    QString obsCliente;
    QString pedidoDistribuidora;
    QString status; // caption, filled by the list
    QString obs;
    QString statusId; // letter
    QString parcelamento;
};

// One item of the order list, with its product and manufacturer names.
struct OrderListItem
{
    QString pedidoId;
    QString produtoId;
    QString bloqueado; // shown as stored
    std::optional<qint64> quantidade;
    std::optional<qint64> quantidadeRetorno;
    std::optional<Money> precoVenda;
    std::optional<Money> desconto;
    std::optional<Money> descontoRetorno;
    std::optional<Money> precoLiquido;
    std::optional<Money> precoLiquidoRetorno;
    std::optional<Money> totalLiquido;
    std::optional<Money> totalLiquidoRetorno;
    std::optional<Money> totalSt;
    std::optional<Money> valorSt;
    QString codigoBarra;
    QString nomeProduto;
    QString nomeFabricante;
};

// An item with its product's bar code, price and stock, for the return
// files of imported orders. Empty columns read as zero.
struct StoredLineForReturn
{
    QString produtoId;
    QString codigoBarra;     // PRODUTOS.CODIGO_BARRA
    Money precoVendaProduto; // PRODUTOS.PRECO_VENDA
    Money quantidade;
    Money quantidadeRetorno;
    Money precoLiquido;
    Money precoLiquidoRetorno;
    Money desconto;
    Money descontoRetorno;
    Money estoque; // ESTOQUE.QUANTIDADE, zero when not read
};

// A line of an order file set aside (PEDIDO_ITEM_COMPLEMENTO).
struct SetAsideLine
{
    QString codigoBarra;
    Money quantidade;
};

// An imported order whose return files may still be due.
struct IntegratedOrderState
{
    QString pedidoId;
    QString status;
    QString statusRetorno;
    QString tipoPedidoIntegracao;
};

// What the server's return says about one order.
struct ServedItem
{
    QString produtoId;
    qint64 quantidade = 0;
    Money desconto;
    Money precoLiquido;
    Money totalLiquido;
};
struct ServedOrder
{
    QString pedidoId;
    QString status;
    QString pedidoDistribuidora;
    QString numeroNota;
    Money totalLiquido;
    QList<ServedItem> itens;
};

class OrderStore
{
public:
    explicit OrderStore(QSqlDatabase db);

    // ------------------------------------------------ numbers and edit state

    // Number the next new order gets: one above the counter, skipping numbers
    // that an order already has; five digits at least.
    QString nextOrderNumber() const;
    static QString formatOrderNumber(qint64 number);

    std::optional<StoredOrderHeader> header(const QString &pedidoId) const;
    // The stored order in status 'A', if any.
    std::optional<StoredOrderHeader> orderUnderEdit() const;
    QList<StoredOrderItem> items(const QString &pedidoId) const;
    // Status 'A': the working order holds this order's items.
    void markUnderEdit(const QString &pedidoId);
    // Every order in status 'A' goes back to 'B'.
    void releaseOrdersUnderEdit();

    // ------------------------------------------------ finishing

    // Header and items (an existing order of that number keeps FECHADA and
    // PEDIDO_DISTRIBUIDORA and has its items replaced), the order sequence
    // moved on, ALTERANDO 'N'.
    void save(const OrderDocument &document);
    // Sum of TOTAL_LIQUIDO of the customer's orders of `day` that count as
    // committed (any status but 'I', 'A' and 'B').
    Money committedOn(const QString &clienteId, const QDate &day) const;
    // Some order waits for the upload (status 'C').
    bool hasOrdersToSend() const;

    // ------------------------------------------------ order files

    enum class CustomerKey { Cnpj, ClienteId };
    // An order of this customer with this customer order number exists.
    bool customerOrderExists(const QString &pedidoCliente, CustomerKey kind, const QString &key) const;
    QString integrationType(const QString &pedidoId) const;
    void clearSetAside(const QString &pedidoId);
    void setAside(const QString &pedidoId, const QString &pedidoCliente, const QString &codigoBarra, qint64 quantidade);
    QList<SetAsideLine> setAsideLines(const QString &pedidoId) const;
    // Items joined with their products (and, with `withStock`, only those
    // with a stock row), by product id.
    QList<StoredLineForReturn> linesForReturn(const QString &pedidoId, bool withStock) const;
    // Imported orders whose return state is not 'S'.
    QList<IntegratedOrderState> integratedOrdersAwaitingReturn() const;
    void setReturnState(const QString &pedidoId, const QString &state);
    // A return file written under `prepared` that goes to `published` once
    // the transaction recording it (with the order's return state) has
    // committed. The rows left are publications a killed process did not
    // finish: prepared path -> published path.
    void recordPublication(const QString &pedidoId, const QString &prepared, const QString &published);
    QList<QPair<QString, QString>> pendingPublications() const;
    void publicationDone(const QString &prepared);

    // ------------------------------------------------ list

    // Every order, by status, date (newest first) and number.
    QList<OrderListRow> listOrders() const;
    // The items of every order whose product and manufacturer exist, by
    // product name.
    QList<OrderListItem> listItems() const;
    // Header, items and set-aside lines; `complementFirst` decides the order
    // of the statements.
    void deleteOrder(const QString &pedidoId, bool complementFirst = false);

    // ------------------------------------------------ server

    // Whole rows of PEDIDO and PEDIDO_ITEM: the wire documents are built from
    // every column.
    // Orders waiting for the server: "C" orders, and "D" orders that never
    // got the server's number (at once without a send time, else after
    // 30 s), dated `since` or later.
    QList<QSqlRecord> ordersToSend(const QDate &since) const;
    QList<QSqlRecord> itemRecords(const QString &pedidoId) const;
    // Orders dated `since` or later in one of `statuses`, by status.
    QList<QSqlRecord> ordersInStatus(const QStringList &statuses, const QDate &since) const;
    // The server took the order: status 'D', its number (at most ten
    // characters kept) and the send time.
    void confirmUpload(const QString &pedidoId, const QString &serverNumber);
    // The served items and the header, all or nothing. Says whether the
    // stored order changed (a return repeated by the server changes
    // nothing), or that no order has that number.
    enum class ReturnApplied { Changed, Unchanged, UnknownOrder };
    ReturnApplied applyReturn(const ServedOrder &order);

private:
    QSqlDatabase m_db;
};

} // namespace quorvel::order
