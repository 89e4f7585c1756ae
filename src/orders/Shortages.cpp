#include "orders/Shortages.h"

#include "db/Connection.h"

#include <QSqlQuery>

namespace quorvel::orders {

QList<ShortageRow> loadShortages(const QSqlDatabase &db, const QDateTime &now)
{
    QList<ShortageRow> rows;
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select p.codigo_barra, p.produto_id, p.nome_produto, f.nome_fabricante"
                                          " from produtos p join fabricante f on f.fabricante_id=p.fabricante_id"
                                          " join estoque_novo e on e.produto_id=p.produto_id"
                                          " where e.quantidade>0 and e.data_hora_atualizacao>=:desde"
                                          " group by p.codigo_barra, p.produto_id, p.nome_produto, f.nome_fabricante"
                                          " order by f.nome_fabricante, p.nome_produto"),
                           {{":desde", now.addDays(-2)}});
    while (q.next())
        rows << ShortageRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    return rows;
}

void ShortagesModel::setRows(QList<ShortageRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const ShortageRow *ShortagesModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ShortagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ShortagesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags ShortagesModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant ShortagesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const ShortageRow &r = m_rows.at(index.row());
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
