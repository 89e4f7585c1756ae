/*
 * Reads what the order window's header offers: the customers, the price tables linked to one
 * customer, and the category and manufacturer names for the filter lists. Column positions are
 * looked up once by name through db::Columns before each row loop, and rows are then read by
 * index. offeredTables wraps priceTablesFor for the window, turning a missing customer or a
 * database error into an empty list. preselectTable picks an index in such a list.
 */
#include "order/OrderHeader.h"

#include "base/Log.h"
#include "db/Columns.h"
#include "db/Connection.h"

#include <QSqlQuery>

namespace quorvel::order {

QList<CustomerEntry> customerList(const QSqlDatabase &db)
{
    QList<CustomerEntry> out;
    // Customers whose UF has no row in ESTADOS are left out; cliente_id breaks ties between equal
    // company names so the order is stable.
    QSqlQuery q = db::exec(db, QStringLiteral("select c.cliente_id, c.cnpj, c.razao_social, c.uf, c.cidade_id, c.st, "
                                              "c.prazo_medio_maximo from clientes c "
                                              "where exists (select 1 from estados e where e.uf = c.uf) "
                                              "order by c.razao_social, c.cliente_id"));
    const db::Columns col(q);
    const int clienteId = col["CLIENTE_ID"], cnpj = col["CNPJ"], razaoSocial = col["RAZAO_SOCIAL"], uf = col["UF"],
              cidadeId = col["CIDADE_ID"], st = col["ST"], prazoMedioMaximo = col["PRAZO_MEDIO_MAXIMO"];
    while (q.next()) {
        CustomerEntry c;
        c.clienteId = q.value(clienteId).toString();
        c.cnpj = q.value(cnpj).toString();
        c.razaoSocial = q.value(razaoSocial).toString();
        c.uf = q.value(uf).toString();
        c.cidadeId = q.value(cidadeId).toString();
        c.st = q.value(st).toString();
        c.prazoMedioMaximo = q.value(prazoMedioMaximo).toLongLong();
        out << c;
    }
    return out;
}

QList<PriceTableEntry> priceTablesFor(const QSqlDatabase &db, const QString &clienteId, const QString &tipoPgtoFechada)
{
    // An empty payment kind or 'A' lists every table of the customer; any other value, e.g. 'B',
    // adds the condition filter below.
    const bool closed = !tipoPgtoFechada.isEmpty() && tipoPgtoFechada != QLatin1String("A");
    // Priority 0 or NULL becomes 9999, so such tables sort as if their priority were 9999.
    QString sql = QStringLiteral("select t.tabela_id, t.nome_tabela, t.condicao_pgto, t.valor_minimo, "
                                 "case when coalesce(t.prioridade, 0) = 0 then 9999 else t.prioridade end as prioridade "
                                 "from tabela_preco_cliente c join tabela_preco t on t.tabela_id = c.tabela_id "
                                 "where c.cliente_id = :cliente ");
    if (closed)
        sql += QStringLiteral("and t.condicao_pgto = :condicao ");
    // Column 5 is the computed priority; name and id follow as tie-breakers.
    sql += QStringLiteral("order by 5, t.nome_tabela, t.tabela_id");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError(sql);
    q.bindValue(QStringLiteral(":cliente"), clienteId);
    // The :condicao parameter exists only in the closed-package form of the SQL, so it is bound
    // only then.
    if (closed)
        q.bindValue(QStringLiteral(":condicao"), tipoPgtoFechada);
    if (!q.exec())
        throw db::DbError(sql);
    QList<PriceTableEntry> out;
    const db::Columns col(q);
    const int tabelaId = col["TABELA_ID"], nome = col["NOME_TABELA"], condicaoPgto = col["CONDICAO_PGTO"],
              valorMinimo = col["VALOR_MINIMO"], prioridade = col["PRIORIDADE"];
    while (q.next()) {
        PriceTableEntry t;
        t.tabelaId = q.value(tabelaId).toString();
        t.nome = q.value(nome).toString();
        t.condicaoPgto = q.value(condicaoPgto).toString();
        t.valorMinimo = Money::fromVariant(q.value(valorMinimo));
        t.prioridade = q.value(prioridade).toLongLong();
        out << t;
    }
    return out;
}

QList<PriceTableEntry> offeredTables(const QSqlDatabase &db, const CustomerEntry *customer,
                                     const QString &tipoPgtoFechada)
{
    if (!customer)
        return {};
    try {
        return priceTablesFor(db, customer->clienteId, tipoPgtoFechada);
    } catch (const db::DbError &e) {
        // The error is only logged; the window sees an empty list, as for a customer without
        // tables.
        qCWarning(lcOrder) << "order window: price tables not read:" << e.message();
        return {};
    }
}

int preselectTable(const QList<PriceTableEntry> &tables, const QString &wantedId)
{
    for (int i = 0; i < tables.size(); ++i) {
        // Walks in list order and stops at the first index that either has priority below 10 or
        // matches wantedId. With the list sorted by priority, a low-priority first table wins even
        // over the wanted id: [{id 7, prio 9}, {id 2, prio 9999}] with wantedId "2" gives 0.
        if (tables[i].prioridade < 10)
            return i;
        // An empty wantedId never matches, so without a table of priority below 10 the result is
        // -1.
        if (!wantedId.isEmpty() && tables[i].tabelaId == wantedId)
            return i;
    }
    return -1;
}

QStringList categoryNames(const QSqlDatabase &db)
{
    QStringList out;
    QSqlQuery q = db::exec(db, QStringLiteral("select nome_categoria from categoria order by nome_categoria"));
    const int nome = db::Columns(q)["NOME_CATEGORIA"];
    while (q.next())
        out << q.value(nome).toString();
    return out;
}

QStringList manufacturerNames(const QSqlDatabase &db)
{
    QStringList out;
    // The inner distinct over PRODUTOS keeps only manufacturers with at least one product.
    QSqlQuery q = db::exec(db, QStringLiteral("select distinct f.nome_fabricante from fabricante f "
                                              "join (select distinct fabricante_id from produtos) p "
                                              "on p.fabricante_id = f.fabricante_id order by 1"));
    const int nome = db::Columns(q)["NOME_FABRICANTE"];
    while (q.next())
        out << q.value(nome).toString();
    return out;
}

} // namespace quorvel::order
