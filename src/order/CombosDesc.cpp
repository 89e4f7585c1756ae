#include "order/CombosDesc.h"

#include "base/Money.h"
#include "db/Connection.h"
#include "order/GeneralBlocks.h"

#include <QSet>

namespace quorvel::order {

QStringList CombosDesc(const QSqlDatabase &db, const QString &clienteId)
{
    GeneralBlocks::Customer customer;
    customer.clienteId = clienteId;
    {
        QSqlQuery c = db::exec(db, QStringLiteral("SELECT UF, CIDADE_ID, CLIENTE_ID FROM CLIENTES WHERE CLIENTE_ID = :CLIENTE_ID"),
                               {{":CLIENTE_ID", clienteId}});
        if (c.next()) {
            customer.uf = c.value(0).toString();
            customer.cidadeId = c.value(1).toString();
            customer.clienteId = c.value(2).toString();
        }
    }
    GeneralBlocks blocks;
    blocks.load(db, customer);

    QSqlQuery q = db::exec(db, QStringLiteral("SELECT i.TABELA_ID, i.QUANTIDADE, i.QUANTIDADE_MAXIMA, e.QUANTIDADE, "
                                              "p.PRODUTO_ID, p.FABRICANTE_ID, p.FORNECEDOR_ID, p.GRUPO_ID "
                                              "FROM TABELA_PROMOCIONAL_ITEM i "
                                              "JOIN TABELA_PROMOCIONAL t ON t.TABELA_ID = i.TABELA_ID "
                                              "LEFT JOIN ESTOQUE e ON e.PRODUTO_ID = i.PRODUTO_ID "
                                              "LEFT JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
                                              "WHERE t.TIPO = 'F'"));
    QSet<QString> out;
    while (q.next()) {
        const QString tableId = q.value(0).toString();
        if (out.contains(tableId))
            continue;
        const Money kitQty = Money::fromVariant(q.value(1));
        const Money maximum = Money::fromVariant(q.value(2));
        const Money stock = Money::fromVariant(q.value(3)); // 0 when there is no stock row
        const bool productMissing = q.value(4).isNull();
        bool unavailable = stock <= Money() || kitQty > stock || (maximum > Money() && kitQty > maximum) || productMissing;
        if (!unavailable
            && !blocks.allows(q.value(5).toString(), q.value(6).toString(), q.value(7).toString(), q.value(4).toString()))
            unavailable = true;
        if (unavailable)
            out.insert(tableId);
    }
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
