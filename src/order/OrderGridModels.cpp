/*
 * Two read-only table models for the order window. OrderGridModel maps each view row to an engine
 * product index and reads every shown value from the PricingEngine: stored product fields from
 * product() and prices for its grid kind from priced(). The row list is tied to the engine
 * generation taken in setRows, so rows listed before the engine was cleared or reloaded go blank
 * and cannot be edited. Quantity edits are never written back; they leave through the
 * quantityEdited signal. PromotionRangeModel lists the promotion ranges and highlights rows from
 * the quantity given to setQuantity, using applicableRange and rangeHighlighted.
 */
#include "order/OrderGridModels.h"

#include <QColor>

namespace quorvel::order {

namespace {

// Every money cell uses the same two-decimal text from Money::toDisplay.
QString money(const Money &m)
{
    return m.toDisplay(2);
}

// The same two-decimal text with a percent sign appended, used for the discount column.
QString percent(const Money &m)
{
    return m.toDisplay(2) + QLatin1Char('%');
}

// A product with no quantity gives an empty string, not "0" and not an invalid QVariant, so the
// cell is blank and an editor still receives a string.
QVariant quantityText(const std::optional<qint64> &q)
{
    return q ? QVariant(QString::number(*q)) : QVariant(QString());
}

// Numeric columns are right-aligned in TextAlignmentRole and every other column is left-aligned;
// ColEst is absent because it shows only a picture.
bool isNumeric(int column)
{
    switch (column) {
    case OrderGridModel::ColEstoq:
    case OrderGridModel::ColPrazo:
    case OrderGridModel::ColEmbalagem:
    case OrderGridModel::ColPmc:
    case OrderGridModel::ColPreco:
    case OrderGridModel::ColDesconto:
    case OrderGridModel::ColValorSt:
    case OrderGridModel::ColTotalSt:
    case OrderGridModel::ColPrecoLiquido:
    case OrderGridModel::ColQuantidade:
    case OrderGridModel::ColTotalLiquido:
    case OrderGridModel::ColTotalLiqEstoque:
    case OrderGridModel::ColDescontoFin:
    case OrderGridModel::ColCalculoPrazo:
        return true;
    default:
        return false;
    }
}

// Stock level: no stock value or stock at or below 0 gives 0, stock up to and including 10 gives
// 1, and more gives 2. For example, -3 gives 0, 10 gives 1 and 10.5 gives 2. The decoration,
// tooltip and StockLevelRole all come from this value.
int stockLevel(const std::optional<Money> &stock)
{
    if (!stock || *stock <= Money())
        return 0;
    return *stock <= Money(10) ? 1 : 2;
}

} // namespace

// RowTone::Default gives an invalid QColor; data() turns that into an empty QVariant, so the
// view's own palette colours the text.
QColor toneColor(RowTone tone)
{
    switch (tone) {
    case RowTone::Combo:
        return QColor(100, 33, 100);
    case RowTone::InOrder:
        return QColor(0, 151, 0);
    case RowTone::Promotion:
        return QColor(Qt::blue);
    case RowTone::InStock:
        return QColor(Qt::black);
    case RowTone::NoStock:
        return QColor(254, 114, 114);
    case RowTone::Default:
        break;
    }
    return QColor();
}

// ---------------------------------------------------------------------------

OrderGridModel::OrderGridModel(const PricingEngine *engine, GridKind kind, QObject *parent)
    : QAbstractTableModel(parent), m_engine(engine), m_kind(kind), m_generation(engine->generation())
{
    // The starting size of 10 matches the default Visibility::fontSize. The constructor also
    // stores the engine's current generation, so the empty model counts as current.
    m_font.setPointSize(10);
}

// The hidden columns keep their database field names as captions. ColTributacao's caption is three
// spaces.
QString OrderGridModel::caption(int column)
{
    switch (column) {
    case ColImagem: return QStringLiteral("Img");
    case ColTributacao: return QStringLiteral("   ");
    case ColCodigoBarra: return QStringLiteral("Código Barra");
    case ColNomeProduto: return QStringLiteral("Nome Produto");
    case ColFabricante: return QStringLiteral("Fabricante");
    case ColEst: return QStringLiteral("Est.");
    case ColEstoq: return QStringLiteral("Estoq.");
    case ColPrazo: return QStringLiteral("Prazo");
    case ColEmbalagem: return QStringLiteral("Emb.");
    case ColPmc: return QStringLiteral("P.M.C");
    case ColPreco: return QStringLiteral("Preço");
    case ColDesconto: return QStringLiteral("% Desc.");
    case ColValorSt: return QStringLiteral("Valor ST.");
    case ColTotalSt: return QStringLiteral("Total ST.");
    case ColPrecoLiquido: return QStringLiteral("Preço Liq.");
    case ColQuantidade: return QStringLiteral("Qtde.");
    case ColTotalLiquido: return QStringLiteral("Total Liq.");
    case ColProdutoId: return QStringLiteral("PRODUTO_ID");
    case ColComboMark: return QStringLiteral("TABELA_PROMOCIONAL_ID_COMBO");
    case ColCombo: return QStringLiteral("COMBO");
    case ColPromocao: return QStringLiteral("PROMOCAO");
    case ColTotalLiqEstoque: return QStringLiteral("TOTAL_LIQ_ESTOQUE");
    case ColDescontoFin: return QStringLiteral("DESCONTO_FIN");
    case ColDataHoraAlteracao: return QStringLiteral("DATA_HORA_ALTERACAO");
    case ColCalculoPrazo: return QStringLiteral("CALCULO_PRAZO");
    default: return QString();
    }
}

// `kind` does not affect the result. The bar-code column hides at 9 points or less. ColEst and
// ColEstoq exclude each other: with verEstoque the numeric stock shows and the coloured stock
// marker hides, and without it the reverse.
bool OrderGridModel::isColumnHidden(GridKind kind, int column, const Visibility &v)
{
    switch (column) {
    case ColImagem:
        return !v.pictures;
    case ColPmc:
    case ColProdutoId:
    case ColComboMark:
    case ColCombo:
    case ColPromocao:
    case ColTotalLiqEstoque:
    case ColDescontoFin:
    case ColDataHoraAlteracao:
    case ColCalculoPrazo:
        return true;
    case ColTributacao:
    case ColValorSt:
    case ColTotalSt:
        return !v.customerSt;
    case ColCodigoBarra:
        return v.fontSize <= 9;
    case ColEst:
        return v.verEstoque;
    case ColEstoq:
        return !v.verEstoque;
    default:
        Q_UNUSED(kind);
        return false;
    }
}

void OrderGridModel::setRows(const QVector<int> &indexes)
{
    // All state changes sit between beginResetModel and endResetModel, so views drop every index
    // they hold. The generation is taken here, which makes the new rows current.
    beginResetModel();
    m_generation = m_engine->generation();
    m_rows = indexes;
    // m_rowOf is the reverse map, from engine index to row. If an engine index is listed twice,
    // QHash::insert keeps the later row.
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(m_rows[i], i);
    // The focus is dropped because the old row number may now hold another product.
    m_focusedRow = -1;
    endResetModel();
}

void OrderGridModel::list(const ProductQuery &query)
{
    setRows(m_engine->productList(query));
}

void OrderGridModel::listInOrder()
{
    setRows(m_engine->inOrderList());
}

// An engine index that is not listed, or is from a stale listing, gives -1 from rowOf, and nothing
// is repainted.
void OrderGridModel::productChanged(int engineIndex)
{
    const int row = rowOf(engineIndex);
    if (row < 0)
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// Without the empty check, index(-1, 0) would give an invalid range.
void OrderGridModel::allChanged()
{
    if (m_rows.isEmpty())
        return;
    Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

// Returns -1 for stale rows as well as for out-of-range rows. Through this, data() returns nothing
// and flags() returns NoItemFlags for rows the engine no longer matches.
int OrderGridModel::engineIndex(int row) const
{
    return row >= 0 && row < m_rows.size() && current() ? m_rows[row] : -1;
}

int OrderGridModel::rowOf(int engineIndex) const
{
    return current() ? m_rowOf.value(engineIndex, -1) : -1;
}

// An out-of-range row clears the focus. Only the name cells of the old and new rows are repainted,
// because only that cell's colours depend on the focus.
void OrderGridModel::setFocusedRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        row = -1;
    if (row == m_focusedRow)
        return;
    const int old = m_focusedRow;
    m_focusedRow = row;
    if (old >= 0)
        Q_EMIT dataChanged(index(old, ColNomeProduto), index(old, ColNomeProduto));
    if (row >= 0)
        Q_EMIT dataChanged(index(row, ColNomeProduto), index(row, ColNomeProduto));
}

// Only sizes from 5 to 17 points are accepted. Asking for the current size does nothing, so no
// repaint is emitted.
void OrderGridModel::setFontSize(int points)
{
    if (points < 5 || points > 17 || points == m_font.pointSize())
        return;
    m_font.setPointSize(points);
    allChanged();
}

int OrderGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int OrderGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// `e` must be a valid engine index; data() ensures this through engineIndex. `p` holds the stored
// product fields and `r` holds the prices computed for this grid's kind.
QVariant OrderGridModel::display(int e, int column) const
{
    const Product &p = m_engine->product(e);
    const PricedItem &r = m_engine->priced(e, m_kind);
    switch (column) {
    case ColImagem: return p.imagem;
    case ColTributacao: return p.tributacao;
    case ColCodigoBarra: return p.codigoBarra;
    case ColNomeProduto: return p.nomeProduto;
    case ColFabricante: return p.nomeFabricante;
    case ColEst: return QString(); // drawn as a picture (decoration)
    // Stock is rounded half away from zero for display: 2.5 shows as 3 and -2.5 as -3. A product
    // with no stock value shows blank.
    case ColEstoq: return p.estoque ? QString::number(p.estoque->toInt64(Rounding::HalfAwayFromZero)) : QString();
    case ColPrazo: return QString::number(r.prazoView);
    case ColEmbalagem: return QString::number(p.embalagemPadrao);
    case ColPmc: return money(p.pmc);
    case ColPreco: return money(r.preco);
    case ColDesconto: return percent(r.desconto);
    case ColValorSt: return money(r.valorSt);
    case ColTotalSt: return money(r.totalSt);
    case ColPrecoLiquido: return money(r.precoLiquido);
    case ColQuantidade: return quantityText(p.quantidade);
    case ColTotalLiquido: return money(r.totalLiquido);
    case ColProdutoId: return p.produtoId;
    case ColComboMark: return p.comboMark;
    // The combo flag depends on the grid kind, so the same product can read "S" in one grid and
    // "N" in the other.
    case ColCombo: return m_engine->comboFlag(e, m_kind) ? QStringLiteral("S") : QStringLiteral("N");
    case ColPromocao: return p.promocao ? QStringLiteral("S") : QStringLiteral("N");
    case ColTotalLiqEstoque: return money(r.totalLiqEstoque);
    case ColDescontoFin: return money(r.descontoFin);
    case ColDataHoraAlteracao:
        return p.dataHoraAlteracao.isValid() ? p.dataHoraAlteracao.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
    case ColCalculoPrazo: return money(r.calculoPrazo);
    default: return QVariant();
    }
}

// Gives numbers for SortRole so that proxies sort by value instead of by text. A missing stock
// sorts as -1e18, below any real stock, and a missing quantity sorts as -1. Text columns fall back
// to their display text.
QVariant OrderGridModel::sortValue(int e, int column) const
{
    const Product &p = m_engine->product(e);
    const PricedItem &r = m_engine->priced(e, m_kind);
    switch (column) {
    case ColEst:
    case ColEstoq: return p.estoque ? p.estoque->toDouble() : -1e18;
    case ColPrazo: return qlonglong(r.prazoView);
    case ColEmbalagem: return qlonglong(p.embalagemPadrao);
    case ColPmc: return p.pmc.toDouble();
    case ColPreco: return r.preco.toDouble();
    case ColDesconto: return r.desconto.toDouble();
    case ColValorSt: return r.valorSt.toDouble();
    case ColTotalSt: return r.totalSt.toDouble();
    case ColPrecoLiquido: return r.precoLiquido.toDouble();
    case ColQuantidade: return p.quantidade ? qlonglong(*p.quantidade) : qlonglong(-1);
    case ColTotalLiquido: return r.totalLiquido.toDouble();
    case ColTotalLiqEstoque: return r.totalLiqEstoque.toDouble();
    case ColDescontoFin: return r.descontoFin.toDouble();
    case ColDataHoraAlteracao: return p.dataHoraAlteracao;
    case ColCalculoPrazo: return r.calculoPrazo.toDouble();
    default: return display(e, column);
    }
}

QVariant OrderGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= ColumnCount)
        return QVariant();
    const int e = engineIndex(index.row());
    if (e < 0)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display(e, column);
    // For the quantity column the editor starts with the same blank-or-number text the cell shows.
    case Qt::EditRole:
        if (column == ColQuantidade)
            return quantityText(m_engine->product(e).quantidade);
        return display(e, column);
    // The engine picks the text colour. It is told when the cell is the focused name cell, so that
    // cell can take its own tone over the light background set below.
    case Qt::ForegroundRole: {
        const bool focusedName = index.row() == m_focusedRow && column == ColNomeProduto;
        const QColor c = toneColor(m_engine->tone(e, m_kind, focusedName));
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::BackgroundRole:
        if (index.row() == m_focusedRow && column == ColNomeProduto)
            return kFocusedNameBackground;
        return QVariant();
    case Qt::FontRole:
        return m_font;
    case Qt::TextAlignmentRole:
        return isNumeric(column) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                 : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    // The stock marker colour follows stockLevel: red (the same red as the NoStock tone), amber or
    // green.
    case Qt::DecorationRole:
        if (column == ColEst) {
            switch (stockLevel(m_engine->product(e).estoque)) {
            case 0: return QColor(254, 114, 114);
            case 1: return QColor(230, 190, 0);
            default: return QColor(0, 151, 0);
            }
        }
        return QVariant();
    case Qt::ToolTipRole:
        if (column == ColEst) {
            switch (stockLevel(m_engine->product(e).estoque)) {
            case 0: return QStringLiteral("Sem Estoque");
            case 1: return QStringLiteral("Estoque Baixo");
            default: return QStringLiteral("Com Estoque");
            }
        }
        return QVariant();
    // The custom roles give views the raw engine index, the sort value, the stock level and the
    // combo markers without parsing text.
    case EngineIndexRole:
        return e;
    case SortRole:
        return sortValue(e, column);
    case StockLevelRole:
        return stockLevel(m_engine->product(e).estoque);
    case ComboRole:
        return m_engine->comboFlag(e, m_kind);
    case ComboItemRole:
        return !m_engine->product(e).comboMark.isEmpty();
    default:
        return QVariant();
    }
}

// Only horizontal sections inside the column range get captions and the grid font; all other cases
// go to the base class.
QVariant OrderGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return caption(section);
    if (role == Qt::FontRole)
        return m_font;
    return QVariant();
}

// Stale or invalid rows get no flags at all. The quantity cell is editable only when the product
// is not a combo item, that is, when comboMark is empty.
Qt::ItemFlags OrderGridModel::flags(const QModelIndex &index) const
{
    const int e = index.isValid() ? engineIndex(index.row()) : -1;
    if (e < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColQuantidade && m_engine->product(e).comboMark.isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

// Always returns false and never changes the model. The typed text is emitted raw, and the
// quantity rules elsewhere decide what happens to it. The flags check has already proved the row
// current, so the engine index emitted is not -1.
bool OrderGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != ColQuantidade || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Q_EMIT quantityEdited(engineIndex(index.row()), value.toString());
    return false;
}

// ---------------------------------------------------------------------------

PromotionRangeModel::PromotionRangeModel(QObject *parent) : QAbstractTableModel(parent) {}

// The positioned row is recomputed from any quantity already set, so setting the quantity before
// the ranges still positions the list.
void PromotionRangeModel::setRanges(const QVector<RangeRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_positioned = m_quantity ? applicableRange(m_rows, *m_quantity) : -1;
    endResetModel();
}

// Only BackgroundRole is reported changed because the highlight is the only thing that depends on
// the quantity. With no quantity, positionedRow() is -1 and no row is highlighted.
void PromotionRangeModel::setQuantity(std::optional<qint64> quantity)
{
    m_quantity = quantity;
    m_positioned = quantity ? applicableRange(m_rows, *quantity) : -1;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

int PromotionRangeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PromotionRangeModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// A row is highlighted only when a quantity is set and rangeHighlighted accepts the row, given the
// positioned row and that quantity.
QVariant PromotionRangeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const RangeRow &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColMin: return QString::number(r.quantidade);
        case ColMax: return QString::number(r.quantidadeMaxima);
        case ColDesconto: return r.descontoReal.toDisplay(2) + QLatin1Char('%');
        case ColPreco: return r.precoLiquido.toDisplay(2);
        default: return QVariant();
        }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (m_quantity && rangeHighlighted(m_rows, index.row(), m_positioned, *m_quantity))
            return kFocusedNameBackground;
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant PromotionRangeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColMin: return QStringLiteral("Min");
    case ColMax: return QStringLiteral("Max");
    case ColDesconto: return QStringLiteral("%Desc");
    case ColPreco: return QStringLiteral("Preço");
    default: return QVariant();
    }
}

// Range rows can be selected but never edited; the panel only displays them.
Qt::ItemFlags PromotionRangeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace quorvel::order
