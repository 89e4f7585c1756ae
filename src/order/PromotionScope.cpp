/*
 * Writes the promotional-table selection as an SQL fragment and binds its values. condition() and
 * bind() must be used on the same scope, because each optional clause adds a placeholder that
 * bind() fills only under the same flag.
 */
#include "order/PromotionScope.h"

namespace quorvel::order {

QString PromotionScope::condition(const QString &a) const
{
    // A promotional table with no TABELA_PROMOCIONAL_CLIENTE rows is for every customer; one with
    // rows applies only to the customers it lists.
    QString sql = QStringLiteral("%1.DATA_INICIAL <= :scope_inicio AND %1.DATA_FINAL >= :scope_fim "
                                 "AND (NOT EXISTS (SELECT 1 FROM TABELA_PROMOCIONAL_CLIENTE sc WHERE sc.TABELA_ID = %1.TABELA_ID) "
                                 "OR EXISTS (SELECT 1 FROM TABELA_PROMOCIONAL_CLIENTE sc WHERE sc.TABELA_ID = %1.TABELA_ID "
                                 "AND sc.CLIENTE_ID = :scope_cliente))")
                      .arg(a);
    if (vinculoPromTabela)
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM TABELA_PROMOCIONAL_TABELA sv WHERE sv.TABELA_ID = :scope_tabela "
                              "AND sv.TABELA_PROMOCIONAL_ID = %1.TABELA_ID)")
                   .arg(a);
    if (vinculoPromTabelaTipo)
        sql += QStringLiteral(" AND %1.CONDICAO_PGTO = :scope_condicao").arg(a);
    return sql;
}

void PromotionScope::bind(QSqlQuery &query) const
{
    // Both bounds are derived from today: today 10, offsets -2 and 3 give a start on or before day
    // 8 and an end on or after day 13.
    query.bindValue(QStringLiteral(":scope_inicio"), startBound());
    query.bindValue(QStringLiteral(":scope_fim"), endBound());
    query.bindValue(QStringLiteral(":scope_cliente"), clienteId);
    // These placeholders exist in the SQL only when their flag is on, so they are bound only then.
    if (vinculoPromTabela)
        query.bindValue(QStringLiteral(":scope_tabela"), tabelaId);
    if (vinculoPromTabelaTipo)
        query.bindValue(QStringLiteral(":scope_condicao"), condicaoPgto);
}

} // namespace quorvel::order
