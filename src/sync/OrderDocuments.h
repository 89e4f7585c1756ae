#pragma once

#include "base/Money.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <nlohmann/json.hpp>

namespace quorvel::sync {

// The body of "EnvioPedido": {"capa":[header],"item":[lines]}. Members keep
// the order below and every value is a JSON string; numbers use the decimal
// comma whatever the machine's locale.
class OrderJsonBuilder
{
public:
    // `order` is a row of "select * from pedido"; the lines are read from
    // PEDIDO_ITEM in the database's order. Throws db::DbError.
    static nlohmann::ordered_json build(const QSqlDatabase &db, const QSqlRecord &order, const QString &usuarioId);
    static nlohmann::ordered_json header(const QSqlRecord &order, const QString &usuarioId);
    // `item` is a row of "select * from pedido_item".
    static nlohmann::ordered_json item(const QSqlRecord &item);
};

// The body of "BuscaRetornos": {"Pedidos":[{"PedidoId","Autenticacao",
// "ClienteId","DataPedido","Status"}...]}, every value a JSON string.
class ReturnsRequestBuilder
{
public:
    static nlohmann::ordered_json build(const QList<QSqlRecord> &orders);
    static nlohmann::ordered_json entry(const QSqlRecord &order);
};

struct ReturnedItem
{
    QString produtoId;
    qint64 quantidade = 0;
    Money desconto;
    Money precoLiquido;
    // Net price times quantity, at the cent (halves away from zero, as the
    // database rounds).
    Money totalLiquido() const;
};

struct OrderReturn
{
    QString pedidoIdText; // "PedidoId" as the server sent it (number or text)
    QString pedidoId;     // the local number, at least five digits: "00042"
    QString status;
    QString pedidoDistribuidora;
    QString numeroNota;
    Money totalLiquido;
    QList<ReturnedItem> itens;
};

// Reads the member "Retornos" of an answer. A return with an empty or
// unreadable "PedidoId", or lacking one of "Status", "PedidoDistribuidora",
// "NumeroNota", "TotalLiquido" (or holding a value that cannot be read), is
// skipped; so is an element of "Itens" lacking "ProdutoId", "Quantidade",
// "Desconto" or "PrecoLiquido". Numbers may be JSON numbers or texts with a
// decimal comma or point.
QList<OrderReturn> readReturns(const nlohmann::ordered_json &answer);

// "PedidoId" in the pattern "00000": 42 and "42" give "00042". Empty for a
// value that is not a whole number.
QString localOrderNumber(const nlohmann::ordered_json &value);

// The order numbers the server confirmed in an upload answer: the "PedidoId"
// of each element of "Dados", as text (a number is written in digits); an
// empty text for an element without one.
QList<QString> confirmedNumbers(const nlohmann::ordered_json &answer, bool *hasDados);

} // namespace quorvel::sync
