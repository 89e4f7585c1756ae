/*
 * Finds the promotional tables of type 'F' whose kit cannot be served to one customer, and turns a
 * list of ids into quoted text. CombosDesc first reads the customer's state, city and id so the
 * general blocks can be loaded. It then walks every item of every such table, joined with its
 * stock and product rows. One failing item marks its table, and the table's later rows are
 * skipped. The marked ids come back sorted.
 */
#include "order/CombosDesc.h"

#include "base/Money.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "order/GeneralBlocks.h"

#include <QSet>

namespace quorvel::order {

QStringList CombosDesc(const QSqlDatabase &db, const QString &clienteId)
{
    GeneralBlocks::Customer customer;
    // Set before the lookup, so a customer with no CLIENTES row still gets blocks loaded by the
    // given id, with an empty state and city.
    customer.clienteId = clienteId;
    {
        QSqlQuery c = db::exec(db, QStringLiteral("SELECT UF, CIDADE_ID, CLIENTE_ID FROM CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID"),
                               {{":CLIENTE_ID", clienteId}});
        if (c.next()) {
            customer.uf = db::field(c, "UF").toString();
            customer.cidadeId = db::field(c, "CIDADE_ID").toString();
            customer.clienteId = db::field(c, "CLIENTE_ID").toString();
        }
    }
    GeneralBlocks blocks;
    // Loaded once and then asked for every item row of the scan below.
    blocks.load(db, customer);

    QSqlQuery q = db::exec(db, QStringLiteral("SELECT i.TABELA_ID, i.QUANTIDADE, i.QUANTIDADE_MAXIMA, e.QUANTIDADE AS ESTOQUE, "
                                              "p.PRODUTO_ID, p.FABRICANTE_ID, p.FORNECEDOR_ID, p.GRUPO_ID "
                                              "FROM TABELA_PROMOCIONAL_ITEM i "
                                              "JOIN TABELA_PROMOCIONAL t ON t.TABELA_ID = i.TABELA_ID "
                                              "LEFT JOIN ESTOQUE e ON e.PRODUTO_ID = i.PRODUTO_ID "
                                              "LEFT JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
                                              "WHERE t.TIPO = 'F'"));
    const db::Columns col(q);
    const int tabelaId = col["TABELA_ID"], quantidade = col["QUANTIDADE"], quantidadeMaxima = col["QUANTIDADE_MAXIMA"],
              estoque = col["ESTOQUE"], produtoId = col["PRODUTO_ID"], fabricanteId = col["FABRICANTE_ID"],
              fornecedorId = col["FORNECEDOR_ID"], grupoId = col["GRUPO_ID"];
    QSet<QString> out;
    while (q.next()) {
        const QString tableId = q.value(tabelaId).toString();
        // One failing item is enough to mark a table, so its remaining rows need no checks.
        if (out.contains(tableId))
            continue;
        const Money kitQty = Money::fromVariant(q.value(quantidade));
        const Money maximum = Money::fromVariant(q.value(quantidadeMaxima));
        const Money stock = Money::fromVariant(q.value(estoque)); // 0 when there is no stock row
        const bool productMissing = q.value(produtoId).isNull();
        // A kit of 3 against a stock of 2 fails. A maximum of 0 or less means no limit, so a kit
        // of 5 fails only against a positive maximum such as 4.
        bool unavailable = stock <= Money() || kitQty > stock || (maximum > Money() && kitQty > maximum) || productMissing;
        // The blocks are consulted only for rows that passed the stock, maximum and product
        // checks.
        if (!unavailable
            && !blocks.allows(q.value(fabricanteId).toString(), q.value(fornecedorId).toString(),
                              q.value(grupoId).toString(), q.value(produtoId).toString()))
            unavailable = true;
        if (unavailable)
            out.insert(tableId);
    }
    // A QSet has no order, so the list is sorted to give a stable result.
    QStringList list(out.begin(), out.end());
    list.sort();
    return list;
}

QString quotedComboList(const QStringList &ids)
{
    QStringList quoted;
    quoted.reserve(ids.size());
    for (const QString &id : ids)
        quoted << QLatin1Char('\'') + QString(id).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

} // namespace quorvel::order
