/*
 * Turns order rows and item rows into the cells, colours, alignment and headers of the two grids
 * of the order list. Each data() gets its row through rowFor, so an invalid or out-of-range index
 * yields an empty QVariant, and then switches on role and column. Display texts come from the
 * formatting helpers of OrderList.h. A background is returned only when the colour helper gives a
 * valid colour, so otherwise the view keeps its own. Header captions are indexed by the Column
 * enums, so the caption arrays must stay in enum order.
 */
#include "orders/OrderListModels.h"

namespace quorvel::orders {

namespace {

// Shared by the money and quantity columns; data() returns it through toInt(), as an int of
// alignment flags.
const Qt::Alignment kNumber = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

// Linear scan in list order that returns the first row with that order number, or -1 when none
// matches or the model is empty, so callers must check before building an index.
int OrderMasterModel::rowOf(const QString &pedidoId) const
{
    for (int i = 0; i < rows().size(); ++i)
        if (rows().at(i).pedidoId == pedidoId)
            return i;
    return -1;
}

QVariant OrderMasterModel::data(const QModelIndex &index, int role) const
{
    const OrderRow *row = rowFor(index);
    if (!row)
        return {};
    const OrderRow &r = *row;
    // The two custom roles give the status letter and the order number from a cell in any column
    // of the row, not only from their own columns.
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Pedido: return r.pedidoId;
        case DtaPedido: return dateText(r.dataPedido);
        case RazaoSocial: return r.razaoSocial;
        case CondicaoComercial: return r.tabela;
        case DtaHoraCriacao: return r.dataHoraAlteracao;
        case TotalSt: return moneyText(r.totalSt);
        case TotalLiq: return moneyText(r.totalLiquido);
        case TotalLiqRet: return moneyText(r.totalLiquidoRetorno);
        case Situacao:
            // The stored caption of H has no accent; the list draws it with one.
            return r.statusId == QLatin1String("H") ? QStringLiteral("Em Trânsito") : r.status;
        case Parcelas: return r.parcelamento;
        case ObsDistrib: return r.obs;
        case ObsCliente: return r.obsCliente;
        case PedDistr: return r.pedidoDistribuidora;
        case StatusId: return r.statusId;
        }
        return {};
    case Qt::BackgroundRole:
        // Only the Situação cell is coloured. An invalid colour from statusColour means no colour,
        // so nothing is returned and the view's default background stays.
        if (index.column() == Situacao) {
            const QColor c = statusColour(r.statusId);
            if (c.isValid())
                return c;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Only the three total columns are right-aligned; the text columns keep the view's default
        // alignment.
        if (index.column() == TotalSt || index.column() == TotalLiq || index.column() == TotalLiqRet)
            return kNumber.toInt();
        return {};
    case StatusLetterRole:
        return r.statusId;
    case PedidoIdRole:
        return r.pedidoId;
    }
    return {};
}

QVariant OrderMasterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // In Column order: the last caption belongs to the hidden StatusId column.
    static const char *const captions[ColumnCount] = {
        "Pedido",      "Dta. Pedido",     "Razão Social",   "Condição Comercial", "Dta. Hora Criação",
        "Total ST.",   "Total Liq.",      "Total liq. Ret.", "Situação",          "Parcelas em Dias",
        "Obs. Distrib.", "Obs. Cliente",  "Ped. Distr.",    "STATUS_ID",
    };
    // Sections outside 0..ColumnCount-1 give an empty QVariant instead of reading past the array.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

QVariant OrderItemsModel::data(const QModelIndex &index, int role) const
{
    const OrderItemRow *row = rowFor(index);
    if (!row)
        return {};
    const OrderItemRow &it = *row;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case CodigoBarra: return it.codigoBarra;
        case NomeProduto: return it.nomeProduto;
        case Fabricante: return it.nomeFabricante;
        case Qtde: return wholeText(it.quantidade);
        case QtdeRet: return wholeText(it.quantidadeRetorno);
        case Base: return moneyText(it.precoVenda);
        case Desc: return percentText(it.desconto);
        case DescRet: return percentText(it.descontoRetorno);
        case Liq: return moneyText(it.precoLiquido);
        case LiqRet: return moneyText(it.precoLiquidoRetorno);
        case TotalLiq: return moneyText(it.totalLiquido);
        case TotalLiqRet: return moneyText(it.totalLiquidoRetorno);
        case PedidoId: return it.pedidoId;
        case Bloqueado: return it.bloqueado;
        case ProdutoId: return it.produtoId;
        }
        return {};
    case Qt::BackgroundRole:
        // Traced through the colour rule: an item with 5 ordered and 0 returned gets red, 5 and 3
        // gets yellow, and 5 and 5 gets no colour, so the cell keeps the view's default.
        if (index.column() == QtdeRet) {
            const QColor c = returnedQuantityColour(it.quantidade, it.quantidadeRetorno);
            if (c.isValid())
                return c;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Relies on enum order: every column from Qtde through TotalLiqRet (quantities, prices,
        // discounts and totals) is right-aligned, so a column inserted in that range is
        // right-aligned too.
        if (index.column() >= Qtde && index.column() <= TotalLiqRet)
            return kNumber.toInt();
        return {};
    }
    return {};
}

QVariant OrderItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // In Column order; the last three captions belong to the hidden columns.
    static const char *const captions[ColumnCount] = {
        "Código Barra", "Nome Produto", "Fabricante",   "Qtde.",          "Qtde. Ret.",
        "$ Base",       "% Desc.",      "% Desc. Ret.", "$ Liq.",         "$ Liq. Ret.",
        "$ Total Liq.", "$ Total Liq. Ret.", "PEDIDO_ID", "BLOQUEADO",    "PRODUTO_ID",
    };
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

} // namespace quorvel::orders
