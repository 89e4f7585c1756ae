#pragma once

// A small commercial data set for the order-file import and the return
// files: two customers (one whose state the order window does not list),
// one price table, products with a shared bar code, a blocked product and
// one outside the table.

#include "db/Connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace quorvel::test {

inline void seedIntegrationData(const QSqlDatabase &db)
{
    using db::exec;
    exec(db, QStringLiteral("insert into estados (uf, estado) values ('SP', 'São Paulo')"));
    exec(db, QStringLiteral("insert into clientes (cliente_id, cnpj, razao_social, uf) values ('101', '12345678000190', 'FARMACIA UM', 'SP')"));
    exec(db, QStringLiteral("insert into clientes (cliente_id, cnpj, razao_social, uf) values ('202', '99999999000199', 'FARMACIA DOIS', 'XX')"));
    exec(db, QStringLiteral("insert into tabela_preco (tabela_id, nome_tabela, condicao_pgto) values ('T1', 'TABELA UM', 'A')"));
    exec(db, QStringLiteral("insert into tabela_preco_cliente (tabela_id, cliente_id) values ('T1', '101')"));
    const QList<std::pair<QString, QString>> products{{"0000001", "7891"}, {"0000002", "7891"}, {"0000003", "7893"},
                                                      {"0000004", "7894"}, {"0000123", "7895"}};
    for (const auto &[id, bar] : products) {
        exec(db, QStringLiteral("insert into produtos (produto_id, codigo_barra, preco_venda) values (:p, :b, 10)"), {{":p", id}, {":b", bar}});
        if (id != QLatin1String("0000004"))
            exec(db, QStringLiteral("insert into tabela_preco_item (tabela_id, produto_id, preco) values ('T1', :p, 10)"), {{":p", id}});
    }
    exec(db, QStringLiteral("insert into produtos_blo_cliente (produto_id, cliente_id) values ('0000003', '101')"));
}

// Working-order quantities, "id=quantity" for every product that has one.
inline QStringList workingOrder(const QSqlDatabase &db)
{
    QStringList out;
    QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade from produtos where quantidade is not null order by produto_id"));
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    return out;
}

inline QStringList remainderRows(const QSqlDatabase &db)
{
    QStringList out;
    QSqlQuery q = db::exec(db, QStringLiteral("select pedido_id, pedido_cliente, codigo_barra, quantidade from pedido_item_complemento "
                                              "order by pedido_id, codigo_barra"));
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}.join(QLatin1Char('|'));
    return out;
}

} // namespace quorvel::test
