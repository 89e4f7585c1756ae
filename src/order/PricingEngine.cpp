/*
 * Keeps one customer's products, tax rows and promotional items in memory and prices them on
 * demand. A load fills the vectors, and m_items is grouped per product so each Product only holds
 * index ranges into it. Quantity changes from setQuantity or refreshWorkingOrder update m_inOrder
 * and mark that product's cached prices stale in both grids. priced then recomputes lazily through
 * computePrice, which feeds the pure formulas of Pricing. The list, range and sums functions read
 * those cached prices. Indexes stay valid only until the next clear, which bumps the generation
 * counter.
 */
#include "order/PricingEngine.h"

#include "db/Columns.h"
#include "db/Connection.h"
#include "order/ProductSearch.h"
#include "order/WorkingOrder.h"

#include <QSqlQuery>

#include <algorithm>

namespace quorvel::order {

namespace {

int kindIndex(GridKind kind)
{
    return kind == GridKind::Products ? 0 : 1;
}

bool positive(const std::optional<Money> &v)
{
    return v && *v > Money();
}

} // namespace

void PricingEngine::clear()
{
    // The counter is bumped before anything is dropped, so holders of old indexes can tell the
    // indexes are stale.
    ++m_generation;
    m_loaded = false;
    m_validUntil = QDateTime();
    m_customer = CustomerInfo();
    m_table = PriceTableInfo();
    m_products.clear();
    // shrink_to_fit releases the capacity as well as the elements, so memoryUsage falls after a
    // clear.
    m_products.shrink_to_fit();
    m_byId.clear();
    m_taxes.clear();
    m_taxes.shrink_to_fit();
    m_promoTables.clear();
    m_promoById.clear();
    m_items.clear();
    m_items.shrink_to_fit();
    m_inOrder.clear();
    m_search.clear();
    for (Cache &c : m_cache) {
        c.values.clear();
        c.values.shrink_to_fit();
        c.valid.clear();
        c.valid.shrink_to_fit();
    }
}

void PricingEngine::computeFlags()
{
    for (Product &p : m_products) {
        p.promocao = false;
        for (int i = p.openBegin; i < p.openEnd; ++i) {
            // A product counts as promotional when any open line's effective net is below the
            // table's. Its quantity range is not checked here.
            if (m_items[size_t(i)].effectiveNet < p.effectiveNetTabela) {
                p.promocao = true;
                break;
            }
        }
        p.comboAny = p.comboEnd > p.comboBegin;
        p.comboAvailable = false;
        for (int i = p.comboBegin; i < p.comboEnd; ++i) {
            // comboAny counts every combo line, while comboAvailable ignores lines whose table is
            // on the unavailable list.
            if (!m_promoTables[size_t(m_items[size_t(i)].table)].unavailable) {
                p.comboAvailable = true;
                break;
            }
        }
    }
}

void PricingEngine::setUnavailableCombos(const QStringList &ids)
{
    const QSet<QString> set(ids.begin(), ids.end());
    for (PromoTable &t : m_promoTables)
        t.unavailable = t.tipo == QLatin1Char('F') && set.contains(t.id);
    computeFlags();
    // Only the product grid's prices skip unavailable combos (see computePrice), so the in-order
    // cache stays valid.
    auto &c = m_cache[kindIndex(GridKind::Products)];
    std::fill(c.valid.begin(), c.valid.end(), false);
}

QStringList PricingEngine::unavailableCombos() const
{
    QStringList out;
    for (const PromoTable &t : m_promoTables)
        if (t.unavailable)
            out << t.id;
    return out;
}

void PricingEngine::invalidate(int index)
{
    // The size check is there because clear empties the caches, so an index can exceed their size.
    for (Cache &c : m_cache)
        if (size_t(index) < c.valid.size())
            c.valid[size_t(index)] = false;
}

void PricingEngine::setQuantity(int index, std::optional<qint64> quantidade, const QDateTime &changedAt)
{
    // Out-of-range indexes are ignored and not reported.
    if (index < 0 || size_t(index) >= m_products.size())
        return;
    Product &p = m_products[size_t(index)];
    p.quantidade = quantidade;
    p.dataHoraAlteracao = changedAt;
    // Only a quantity above zero puts the product in the order. Zero or none removes it.
    if (quantidade && *quantidade > 0)
        m_inOrder.insert(index);
    else
        m_inOrder.remove(index);
    invalidate(index);
}

QVector<int> PricingEngine::refreshWorkingOrder(const QSqlDatabase &db)
{
    struct State
    {
        std::optional<qint64> quantidade;
        QString comboMark;
        QDateTime changedAt;
    };
    QHash<int, State> fresh;
    for (const WorkingRow &row : WorkingOrder(db).markedRows()) {
        // Rows for products not loaded are dropped.
        const int index = m_byId.value(row.produtoId, -1);
        if (index >= 0)
            fresh.insert(index, {row.quantidade, row.tabelaPromocionalId, row.dataHoraAlteracao});
    }
    QVector<int> changed;
    for (size_t i = 0; i < m_products.size(); ++i) {
        Product &p = m_products[i];
        const auto it = fresh.constFind(int(i));
        // A product missing from the fresh rows loses its quantity and combo mark. One that had
        // neither is not reported as changed.
        if (it == fresh.constEnd()) {
            if (!p.quantidade && p.comboMark.isEmpty())
                continue;
            p.quantidade.reset();
            p.comboMark.clear();
        } else {
            // The time of change is compared as well, so a rewrite with equal values still moves
            // the product in inOrderList.
            if (p.quantidade == it->quantidade && p.comboMark == it->comboMark && p.dataHoraAlteracao == it->changedAt)
                continue;
            p.quantidade = it->quantidade;
            p.comboMark = it->comboMark;
            p.dataHoraAlteracao = it->changedAt;
        }
        if (p.quantidade && *p.quantidade > 0)
            m_inOrder.insert(int(i));
        else
            m_inOrder.remove(int(i));
        invalidate(int(i));
        changed << int(i);
    }
    return changed;
}

const TaxRow *PricingEngine::taxRow(int index) const
{
    const int t = m_products[size_t(index)].tax;
    return t < 0 ? nullptr : &m_taxes[size_t(t)];
}

// Among lines whose range holds q, picks the lowest net. Strict < keeps the earliest of equal
// nets. Returns nullptr when no line qualifies.
const PromoItem *PricingEngine::bestItem(int begin, int end, qint64 q, bool skipUnavailable) const
{
    const PromoItem *best = nullptr;
    for (int i = begin; i < end; ++i) {
        const PromoItem &it = m_items[size_t(i)];
        if (!it.contains(q))
            continue;
        if (skipUnavailable && m_promoTables[size_t(it.table)].unavailable)
            continue;
        if (!best || it.precoLiquido < best->precoLiquido)
            best = &it;
    }
    return best;
}

PricedItem PricingEngine::computePrice(int index, GridKind kind, std::optional<qint64> at) const
{
    const Product &p = m_products[size_t(index)];
    // A product outside the order is priced as for one unit.
    const qint64 q = at ? *at : p.quantidade && *p.quantidade > 0 ? *p.quantidade : 1;
    const PromoItem *open = bestItem(p.openBegin, p.openEnd, q, false);
    // Unavailable combos are skipped only for the product grid. The in-order grid still prices
    // them.
    const PromoItem *combo = bestItem(p.comboBegin, p.comboEnd, q, kind == GridKind::Products);

    auto source = [](const PromoItem &it) {
        PriceSource s;
        s.preco = it.preco;
        s.precoLiquido = it.precoLiquido;
        s.precoMinimo = it.precoMinimo.value_or(Money());
        s.desconto3 = it.desconto3;
        s.prazo = it.prazo;
        return s;
    };
    PriceSource table;
    table.preco = p.precoTabela;
    table.precoLiquido = p.precoLiquidoTabela;
    table.precoMinimo = p.precoMinimoTabela;
    table.desconto3 = p.desconto3Tabela;
    table.prazo = p.prazoTabela;
    PriceSource openSource, comboSource;
    if (open)
        openSource = source(*open);
    if (combo)
        comboSource = source(*combo);
    const WinningPrice w = chooseWinner(table, open ? &openSource : nullptr, combo ? &comboSource : nullptr);

    PricedItem r;
    r.origin = w.origin;
    // combo and open are non-null here because chooseWinner gives these origins only when the
    // matching source was passed.
    if (w.origin == PriceOrigin::Combo)
        r.promoTable = combo->table;
    else if (w.origin == PriceOrigin::Promotion)
        r.promoTable = open->table;
    r.preco = w.preco;
    r.precoLiquido = w.precoLiquido;
    r.precoMinimo = w.precoMinimo;
    r.desconto3 = w.desconto3;
    r.prazo = w.prazo;
    r.desconto = listDiscount(r.preco, r.precoLiquido);
    const qint64 qty = p.quantidade.value_or(0);
    // Line totals use the working quantity, or 0 when there is none.
    r.totalLiquido = quantityMoney(qty) * r.precoLiquido;
    if (p.tax >= 0) {
        const TaxRow &t = m_taxes[size_t(p.tax)];
        r.valorSt = substitutionTax(r.precoLiquido, t.redutorInterno, t.ivaInterno, t.redutorInternoIcms, t.icmsInterno);
    }
    r.totalSt = quantityMoney(qty) * r.valorSt;
    r.prazoView = termView(r.prazo, p.prazoTabela, m_customer.prazoMedioMaximo);
    if (kind == GridKind::InOrder) {
        r.totalLiqEstoque = stockCoveredTotal(p.quantidade, p.estoque, r.precoLiquido);
        r.descontoFin = financialDiscount(r.desconto3, r.totalLiqEstoque);
        // The covered total is weighted by the shown term, so orderSums can build a term average
        // from TCP and TLE.
        r.calculoPrazo = quantityMoney(r.prazoView) * r.totalLiqEstoque;
    }
    return r;
}

const PricedItem &PricingEngine::priced(int index, GridKind kind) const
{
    Cache &c = m_cache[kindIndex(kind)];
    // Lazy fill: the value is computed on first use after an invalidate and reused until the next
    // one. This needs index in range and the caches sized by load.
    if (!c.valid[size_t(index)]) {
        c.values[size_t(index)] = computePrice(index, kind);
        c.valid[size_t(index)] = true;
    }
    return c.values[size_t(index)];
}

PricedItem PricingEngine::pricedFor(int index, GridKind kind, qint64 quantidade) const
{
    return computePrice(index, kind, quantidade);
}

QString PricingEngine::estoqueTexto(int index) const
{
    const Product &p = m_products[size_t(index)];
    if (m_settings.verEstoque)
        return p.estoque ? QString::number(p.estoque->toInt64(Rounding::HalfAwayFromZero)) : QString();
    return positive(p.estoque) ? QStringLiteral("SIM") : QStringLiteral("NAO");
}

bool PricingEngine::comboFlag(int index, GridKind kind) const
{
    const Product &p = m_products[size_t(index)];
    return kind == GridKind::Products ? p.comboAvailable : p.comboAny;
}

RowTone PricingEngine::tone(int index, GridKind kind, bool nameCellFocused) const
{
    const Product &p = m_products[size_t(index)];
    const bool inOrder = p.quantidade && *p.quantidade > 0;
    // The combo mark outranks every other colour in both grids.
    if (!p.comboMark.isEmpty())
        return RowTone::Combo;
    if (kind == GridKind::InOrder) {
        // In the in-order grid a product without stock shows NoStock even when ordered. The
        // product grid checks the order first.
        if (!positive(p.estoque))
            return RowTone::NoStock;
        return inOrder ? RowTone::InOrder : RowTone::Default;
    }
    if (inOrder)
        return RowTone::InOrder;
    if (positive(p.estoque))
        return p.promocao && !nameCellFocused ? RowTone::Promotion : RowTone::InStock;
    return RowTone::NoStock;
}

ListRow PricingEngine::row(int index, GridKind kind) const
{
    ListRow r;
    r.index = index;
    r.product = &m_products[size_t(index)];
    r.price = priced(index, kind);
    // The id is filled only when a promotional table won. It stays empty for the price table.
    if (r.price.promoTable >= 0)
        r.tabelaPromocionalId = m_promoTables[size_t(r.price.promoTable)].id;
    r.estoqueTexto = estoqueTexto(index);
    r.combo = comboFlag(index, kind);
    r.promocao = r.product->promocao;
    r.estoqueNovo = kind == GridKind::Products && r.product->estoqueNovo;
    r.tax = taxRow(index);
    return r;
}

QVector<int> PricingEngine::productList(const ProductQuery &query) const
{
    QVector<int> out;
    if (!m_loaded)
        return out;
    const SearchCondition search(query.type == ProductQuery::Type::Edit ? query.value : QString());
    // found is indexed in product order, matching m_products. Non-Edit queries pass an empty
    // search text.
    const std::vector<char> found = m_search.matches(search);
    const QSet<QString> fabricantes(query.fabricantes.begin(), query.fabricantes.end());
    const QSet<QString> categorias(query.categorias.begin(), query.categorias.end());
    // A banner promotion or a ticked stock filter demands stock even when the settings list
    // zero-stock products.
    const bool needStock = !m_settings.estoqueZerado || query.comEstoque || query.onlyProducts.has_value();
    out.reserve(int(m_products.size()));
    for (size_t i = 0; i < m_products.size(); ++i) {
        if (!found[i])
            continue;
        const Product &p = m_products[i];
        if (query.onlyProducts && !query.onlyProducts->contains(p.produtoId))
            continue;
        if (needStock && !positive(p.estoque))
            continue;
        if (query.faltas && !p.estoqueNovo)
            continue;
        if (query.semSt && p.tax >= 0)
            continue;
        // An empty tick list means no filter. Names must match exactly.
        if (!fabricantes.isEmpty() && !fabricantes.contains(p.nomeFabricante))
            continue;
        if (!categorias.isEmpty() && !categorias.contains(p.nomeCategoria))
            continue;
        switch (query.type) {
        case ProductQuery::Type::Referencia:
            // Reference and active-ingredient queries need an exact match of the whole value.
            if (p.referencia != query.value)
                continue;
            break;
        case ProductQuery::Type::Principio:
            if (p.principioAtivo != query.value)
                continue;
            break;
        case ProductQuery::Type::Edit:
            break;
        }
        out << int(i);
    }
    return out;
}

QVector<int> PricingEngine::inOrderList() const
{
    QVector<int> out(m_inOrder.begin(), m_inOrder.end());
    std::sort(out.begin(), out.end(), [this](int a, int b) {
        const QDateTime &da = m_products[size_t(a)].dataHoraAlteracao;
        const QDateTime &dbt = m_products[size_t(b)].dataHoraAlteracao;
        // Newest change first. Rows without a valid time go last, and equal times keep index
        // order.
        if (da != dbt) {
            if (!da.isValid())
                return false;
            if (!dbt.isValid())
                return true;
            return da > dbt;
        }
        return a < b;
    });
    return out;
}

OrderSums PricingEngine::orderSums() const
{
    OrderSums s;
    // m_inOrder has no defined order, but the sums do not depend on it. Each item is priced
    // through the in-order grid's cache.
    for (int index : m_inOrder) {
        const PricedItem &r = priced(index, GridKind::InOrder);
        ++s.items;
        s.totalLiquido += r.totalLiquido;
        s.totalSt += r.totalSt;
        s.calculoPrazo += r.calculoPrazo;
        s.totalLiqEstoque += r.totalLiqEstoque;
        s.descontoFin += r.descontoFin;
        s.descontoBonus += r.descontoBonus;
    }
    return s;
}

QVector<RangeRow> PricingEngine::ranges(int index, GridKind kind) const
{
    QVector<RangeRow> out;
    if (index < 0 || size_t(index) >= m_products.size())
        return out;
    const Product &p = m_products[size_t(index)];
    // The closed-package setting lists combo lines instead of open ones.
    const bool combos = m_settings.promocaoFechada;
    const int begin = combos ? p.comboBegin : p.openBegin;
    const int end = combos ? p.comboEnd : p.openEnd;
    // The minimum price is respected when the settings demand it or the product may not go below
    // its minimum ('N').
    const bool applyMinimum = m_settings.respeitaPrecoMinProduto || p.ferirPrecoMinimo == QLatin1String("N");
    for (int i = begin; i < end; ++i) {
        const PromoItem &it = m_items[size_t(i)];
        // Lines that do not beat the table's effective net are not shown as ranges.
        if (!(it.effectiveNet < p.effectiveNetTabela))
            continue;
        const PromoTable &t = m_promoTables[size_t(it.table)];
        RangeRow r;
        r.progressivoId = it.progressivoId;
        r.desconto = it.desconto;
        r.prazo = it.prazo;
        r.preco = it.preco;
        r.produtoId = p.produtoId;
        r.quantidade = it.quantidade;
        r.quantidadeMaxima = it.quantidadeMaxima;
        r.tabelaId = t.id;
        r.brinde = it.brinde;
        r.tipo = t.tipo;
        r.precoMinimo = it.precoMinimo.value_or(Money());
        r.qtdMaxBloqueada = it.qtdMaxBloqueada;
        r.ferirPrecoMinimo = p.ferirPrecoMinimo;
        r.preco1 = it.preco1;
        const RangeFigures f = rangeFigures(kind, r.preco, r.preco1, r.desconto, r.precoMinimo, applyMinimum);
        r.precoLiquido = f.precoLiquido;
        r.descontoReal = f.descontoReal;
        out << r;
    }
    return out;
}

int applicableRange(const QVector<RangeRow> &rows, qint64 q)
{
    // The 50000.00 start means a row whose rounded net is at or above it is never taken.
    Money best = Money(50000);
    int taken = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const RangeRow &r = rows[i];
        // Example: rows 1-9 at 10.00 and 10-0 at 9.50 with q=12. The first fails on its maximum,
        // so row 1 is returned. A maximum of 0 means no upper limit.
        if (q < r.quantidade)
            continue;
        if (r.quantidadeMaxima > 0 && q > r.quantidadeMaxima)
            continue;
        const Money net = r.precoLiquido.round2();
        if (net < best) {
            best = net;
            taken = i;
        }
    }
    return taken;
}

bool rangeHighlighted(const QVector<RangeRow> &rows, int row, int positioned, qint64 q)
{
    if (row < 0 || row >= rows.size() || positioned < 0 || positioned >= rows.size())
        return false;
    const RangeRow &r = rows[row];
    // Rows light up only within the positioned row's progressive group and only while q lies in
    // their own range.
    if (r.progressivoId != rows[positioned].progressivoId)
        return false;
    return q >= r.quantidade && (r.quantidadeMaxima == 0 || r.quantidadeMaxima >= q);
}

QSet<QString> PricingEngine::productsOfPromotion(const QSqlDatabase &db, const QString &tabelaPromocionalId)
{
    QSet<QString> out;
    QSqlQuery q = db::exec(db, QStringLiteral("SELECT PRODUTO_ID FROM TABELA_PROMOCIONAL_ITEM WHERE TABELA_ID = :tabela"),
                           {{":tabela", tabelaPromocionalId}});
    // The column index is looked up once before the loop.
    const int produtoId = db::Columns(q)["PRODUTO_ID"];
    while (q.next())
        out.insert(q.value(produtoId).toString());
    return out;
}

size_t PricingEngine::memoryUsage() const
{
    // QString stores UTF-16, two bytes per unit of capacity.
    auto str = [](const QString &s) { return size_t(s.capacity()) * 2; };
    size_t total = m_products.capacity() * sizeof(Product) + m_items.capacity() * sizeof(PromoItem)
                   + m_taxes.capacity() * sizeof(TaxRow);
    for (const Product &p : m_products)
        total += str(p.produtoId) + str(p.nomeProduto) + str(p.codigoBarra) + str(p.referencia) + str(p.principioAtivo)
                 + str(p.nomeFabricante) + str(p.nomeCategoria);
    total += m_search.memoryUsage();
    for (const Cache &c : m_cache)
        total += c.values.capacity() * sizeof(PricedItem) + c.valid.capacity() / 8;
    return total;
}

} // namespace quorvel::order
