/*
 * Reads the products whose stock rows show a positive quantity updated within the last two days,
 * and serves their bar code, name and manufacturer as a three-column grid. loadShortages builds
 * the rows, and ShortagesModel shows them through RowTableModel.
 */
#include "orders/Shortages.h"

#include "db/Columns.h"
#include "db/Connection.h"

#include <QSqlQuery>

namespace quorvel::orders {

QList<ShortageRow> loadShortages(const QSqlDatabase &db, const QDateTime &now)
{
    QList<ShortageRow> rows;
    // The inner joins drop products that lack a manufacturer or a stock row, and the group by
    // keeps one row per product even when several stock rows match. The cutoff is now minus two
    // days: a call at 10:00 keeps rows updated from 10:00 two days earlier onward.
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select p.codigo_barra, p.produto_id, p.nome_produto, f.nome_fabricante"
                                          " from produtos p join fabricante f on f.fabricante_id=p.fabricante_id"
                                          " join estoque_novo e on e.produto_id=p.produto_id"
                                          " where e.quantidade>0 and e.data_hora_atualizacao>=:desde"
                                          " group by p.codigo_barra, p.produto_id, p.nome_produto, f.nome_fabricante"
                                          " order by f.nome_fabricante, p.nome_produto"),
                           {{":desde", now.addDays(-2)}});
    // The positions of the result columns are looked up by name once and reused for every row.
    const db::Columns c(q);
    const int codigoBarra = c["CODIGO_BARRA"], produto = c["PRODUTO_ID"], nomeProduto = c["NOME_PRODUTO"],
              nomeFabricante = c["NOME_FABRICANTE"];
    // produtoId is read even though no column shows it, because the row menu copies it as the
    // product code.
    while (q.next())
        rows << ShortageRow{q.value(codigoBarra).toString(), q.value(produto).toString(), q.value(nomeProduto).toString(),
                            q.value(nomeFabricante).toString()};
    return rows;
}

QVariant ShortagesModel::data(const QModelIndex &index, int role) const
{
    const ShortageRow *row = rowFor(index);
    // Only display text is served; there are no colour or alignment roles here.
    if (!row || role != Qt::DisplayRole)
        return {};
    const ShortageRow &r = *row;
    switch (index.column()) {
    case CodigoBarra: return r.codigoBarra;
    case NomeProduto: return r.nomeProduto;
    case Fabricante: return r.nomeFabricante;
    }
    return {};
}

QVariant ShortagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[ColumnCount] = {"Código Barra", "Nome Produto", "Fabricante"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

} // namespace quorvel::orders
