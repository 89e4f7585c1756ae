/*
 * Inline helpers that seed the order-management test database. Each builds a column map of fixed
 * defaults, lets the caller's extra map replace or add columns, and hands the map to insertRow;
 * count reads the number of rows one order has in a table.
 */
#pragma once

// Orders, items and products of the order-management tests.

#include "db/Connection.h"
#include "sync/OrderSyncHarness.h"

#include <QDate>
#include <QSqlDatabase>
#include <QVariantMap>

namespace quorvel::test {

// Defaults to client C1, table T1 and a net total of 100; an extra entry with the same key
// replaces the default, because QVariantMap::insert overwrites.
inline void addOrder(const QSqlDatabase &db, const QString &id, const QString &status, const QDate &date,
                     const QVariantMap &extra = {})
{
    QVariantMap o{{QStringLiteral("PEDIDO_ID"), id},
                  {QStringLiteral("STATUS"), status},
                  {QStringLiteral("DATA_PEDIDO"), date},
                  {QStringLiteral("CLIENTE_ID"), QStringLiteral("C1")},
                  {QStringLiteral("CNPJ"), QStringLiteral("11222333000181")},
                  {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Farmácia Central")},
                  {QStringLiteral("TABELA_ID"), QStringLiteral("T1")},
                  {QStringLiteral("NOME_TABELA"), QStringLiteral("Tabela Um")},
                  {QStringLiteral("TOTAL_LIQUIDO"), 100.0}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        o.insert(it.key(), it.value());
    insertRow(db, QStringLiteral("PEDIDO"), o);
}

// Price 10 and total 10 × quantity, so 3 units give 30; an extra price does not change the
// computed total.
inline void addItem(const QSqlDatabase &db, const QString &pedido, const QString &produto, int quantidade,
                    const QVariantMap &extra = {})
{
    QVariantMap i{{QStringLiteral("PEDIDO_ID"), pedido},
                  {QStringLiteral("PRODUTO_ID"), produto},
                  {QStringLiteral("QUANTIDADE"), quantidade},
                  {QStringLiteral("PRECO_VENDA"), 10.0},
                  {QStringLiteral("DESCONTO"), 0.0},
                  {QStringLiteral("PRECO_LIQUIDO"), 10.0},
                  {QStringLiteral("TOTAL_LIQUIDO"), 10.0 * quantidade}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        i.insert(it.key(), it.value());
    insertRow(db, QStringLiteral("PEDIDO_ITEM"), i);
}

// An empty bar code becomes "789" followed by the id, so P1 gets "789P1", and products stay
// distinct.
inline void addProduct(const QSqlDatabase &db, const QString &id, const QString &name, const QString &fabricante = QStringLiteral("F1"),
                       const QString &barcode = QString())
{
    insertRow(db, QStringLiteral("PRODUTOS"),
              {{QStringLiteral("PRODUTO_ID"), id},
               {QStringLiteral("NOME_PRODUTO"), name},
               {QStringLiteral("FABRICANTE_ID"), fabricante},
               {QStringLiteral("CODIGO_BARRA"), barcode.isEmpty() ? QStringLiteral("789") + id : barcode}});
}

inline void addManufacturer(const QSqlDatabase &db, const QString &id, const QString &name)
{
    insertRow(db, QStringLiteral("FABRICANTE"), {{QStringLiteral("FABRICANTE_ID"), id}, {QStringLiteral("NOME_FABRICANTE"), name}});
}

// The table name is pasted into the SQL text and only the order id is bound, so the table must
// have a PEDIDO_ID column.
inline int count(const QSqlDatabase &db, const QString &table, const QString &pedidoId)
{
    return db::scalar(db, QStringLiteral("select count(*) from %1 where pedido_id=:id").arg(table), {{":id", pedidoId}}).toInt();
}

} // namespace quorvel::test
