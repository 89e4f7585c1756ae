#include "order/PricingEngine.h"

#include "base/Clock.h"
#include "db/Connection.h"
#include "db/ReadTransaction.h"
#include "order/ProductSearch.h"
#include "order/PromotionScope.h"
#include "order/StoredValues.h"
#include "order/WorkingOrder.h"

#include <QSqlError>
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
    ++m_generation;
    m_loaded = false;
    m_validUntil = QDateTime();
    m_customer = CustomerInfo();
    m_table = PriceTableInfo();
    m_products.clear();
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

PricingEngine::LoadResult PricingEngine::load(const QSqlDatabase &db, const QString &clienteId, const QString &tabelaId,
                                              const PricingSettings &settings)
{
    clear();
    m_settings = settings;
    LoadResult result;
    if (clienteId.trimmed().isEmpty()) {
        result.problem = LoadResult::NoCustomer;
        result.message = kMsgNoCustomer;
        return result;
    }
    if (tabelaId.trimmed().isEmpty()) {
        result.problem = LoadResult::NoPriceTable;
        result.message = kMsgNoPriceTable;
        return result;
    }
    try {
        db::ReadTransaction transaction(db);
        loadCustomer(db, clienteId);
        if (m_customer.clienteId.isEmpty()) {
            result.problem = LoadResult::NoCustomer;
            result.message = kMsgNoCustomer;
            clear();
            return result;
        }
        {
            QSqlQuery q = db::exec(db,
                                   QStringLiteral("SELECT TABELA_ID, NOME_TABELA, CONDICAO_PGTO, VALOR_MINIMO "
                                                  "FROM TABELA_PRECO WHERE TABELA_ID = :tabela"),
                                   {{":tabela", tabelaId}});
            if (!q.next()) {
                result.problem = LoadResult::NoPriceTable;
                result.message = kMsgNoPriceTable;
                clear();
                return result;
            }
            m_table.tabelaId = q.value(0).toString();
            m_table.nome = q.value(1).toString();
            m_table.condicaoPgto = q.value(2).toString();
            m_table.valorMinimo = Money::fromVariant(q.value(3));
        }
        loadProducts(db);
        loadPromotions(db);
    } catch (const db::DbError &e) {
        clear();
        result.problem = LoadResult::DatabaseError;
        result.message = e.message();
        return result;
    }
    computeFlags();
    for (Cache &c : m_cache) {
        c.values.assign(m_products.size(), PricedItem());
        c.valid.assign(m_products.size(), false);
    }
    m_loaded = true;
    result.ok = true;
    return result;
}

QList<db::TableName> PricingEngine::tablesRead()
{
    QList<db::TableName> tables;
    for (const char *name : {"CLIENTES", "TABELA_PRECO", "GRUPO_PRODUTO_PRAZO", "ESTOQUE_NOVO", "BLOQUEIOS_GERAIS",
                             "PRODUTOS_BLO_CLIENTE", "TABELA_PRECO_ITEM", "PRODUTOS", "CATEGORIA", "ESTOQUE", "PRODUTOS_ST",
                             "TABELA_PROMOCIONAL", "TABELA_PROMOCIONAL_ITEM", "TABELA_PROMOCIONAL_CLIENTE",
                             "TABELA_PROMOCIONAL_TABELA"})
        tables << db::TableName::known(QLatin1String(name));
    return tables;
}

void PricingEngine::loadCustomer(const QSqlDatabase &db, const QString &clienteId)
{
    QSqlQuery q = db::exec(db,
                           QStringLiteral("SELECT CLIENTE_ID, CNPJ, RAZAO_SOCIAL, UF, CIDADE_ID, ST, PRAZO_MEDIO_MAXIMO "
                                          "FROM CLIENTES WHERE CLIENTE_ID = :cliente"),
                           {{":cliente", clienteId}});
    if (!q.next())
        return;
    m_customer.clienteId = q.value(0).toString();
    m_customer.cnpj = q.value(1).toString();
    m_customer.razaoSocial = q.value(2).toString();
    m_customer.uf = q.value(3).toString();
    m_customer.cidadeId = q.value(4).toString();
    m_customer.st = q.value(5).toString() == QLatin1String("S");
    m_customer.prazoMedioMaximo = intOr0(q.value(6));
}

void PricingEngine::loadProducts(const QSqlDatabase &db)
{
    const QString tabelaId = m_table.tabelaId;

    QHash<QString, qint64> groupTerms;
    {
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT GRUPO_ID, PRAZO FROM GRUPO_PRODUTO_PRAZO WHERE TABELA_ID = :tabela"),
                               {{":tabela", tabelaId}});
        while (q.next()) {
            const qint64 term = intOr0(q.value(1));
            qint64 &known = groupTerms[q.value(0).toString()];
            known = std::max(known, term);
        }
    }
    QSet<QString> backInStock;
    {
        const QDateTime now = Clock::now();
        m_validUntil = QDateTime(now.date().addDays(1), QTime(0, 0));
        QSqlQuery q = db::exec(
            db,
            QStringLiteral("SELECT PRODUTO_ID, DATA_HORA_ATUALIZACAO FROM ESTOQUE_NOVO WHERE DATA_HORA_ATUALIZACAO >= :limite"),
            {{":limite", now.addDays(-2)}});
        while (q.next()) {
            backInStock.insert(q.value(0).toString());
            m_validUntil = std::min(m_validUntil, q.value(1).toDateTime().addDays(2));
        }
    }
    CustomerAvailability availability;
    availability.load(db, {m_customer.clienteId, m_customer.uf, m_customer.cidadeId});

    // One row per product of the price table that has a category and a
    // stock row, with the state's tax row when there is one.
    QSqlQuery q = db::exec(
        db,
        QStringLiteral(
            "SELECT p.PRODUTO_ID, p.NOME_PRODUTO, p.CODIGO_BARRA, p.REFERENCIA, p.PRINCIPIO_ATIVO, "
            "p.FABRICANTE_ID, p.NOME_FABRICANTE, p.FORNECEDOR_ID, p.GRUPO_ID, c.NOME_CATEGORIA, "
            "p.IMAGEM, p.TRIBUTACAO, p.BLOQUEADO, p.PROMOCIONAL_BLOQUEADO, p.FERIR_PRECO_MINIMO, "
            "p.PMC, p.DESCONTO_BLOQUEADO, p.EMBALAGEM_PADRAO, p.MULTIPLO_VENDA, p.QUANTIDADE_LIMITE_VENDA, "
            "p.QUANTIDADE, p.TABELA_PROMOCIONAL_ID, p.DATA_HORA_ALTERACAO, e.QUANTIDADE, "
            "t.PRECO, t.PRECO_MINIMO, t.DESCONTO1, t.DESCONTO2, t.DESCONTO3, t.PRAZO, "
            "s.PRODUTO_ID, s.IVA_INTERNO, s.REDUTOR_INTERNO, s.REDUTOR_INTERNO_ICMS, s.IVA_EXTERNO, "
            "s.REDUTOR_EXTERNO, s.REDUTOR_EXTERNO_ICMS, s.ICMS, s.ICMS_INTERNO "
            "FROM TABELA_PRECO_ITEM t "
            "JOIN PRODUTOS p ON p.PRODUTO_ID = t.PRODUTO_ID "
            "JOIN CATEGORIA c ON c.CATEGORIA_ID = p.CATEGORIA_ID "
            "JOIN ESTOQUE e ON e.PRODUTO_ID = p.PRODUTO_ID "
            "LEFT JOIN PRODUTOS_ST s ON s.PRODUTO_ID = p.PRODUTO_ID AND s.UF = :uf "
            "WHERE t.TABELA_ID = :tabela"),
        {{":uf", m_customer.uf}, {":tabela", tabelaId}});

    QSet<QString> seen;
    while (q.next()) {
        Product p;
        p.produtoId = q.value(0).toString();
        if (availability.blockedForCustomer(p.produtoId) || seen.contains(p.produtoId))
            continue;
        p.fabricanteId = q.value(5).toString();
        p.fornecedorId = q.value(7).toString();
        p.grupoId = q.value(8).toString();
        if (!availability.allows(p.produtoId, p.fabricanteId, p.fornecedorId, p.grupoId))
            continue;
        seen.insert(p.produtoId);
        p.nomeProduto = q.value(1).toString().left(100);
        p.codigoBarra = q.value(2).toString();
        p.referencia = q.value(3).toString();
        p.principioAtivo = q.value(4).toString();
        p.nomeFabricante = q.value(6).toString();
        p.nomeCategoria = q.value(9).toString();
        p.imagem = q.value(10).toString();
        p.tributacao = q.value(11).toString();
        p.bloqueado = q.value(12).toString();
        p.promocionalBloqueado = q.value(13).toString();
        p.ferirPrecoMinimo = q.value(14).toString();
        p.pmc = Money::fromVariant(q.value(15));
        p.descontoBloqueado = Money::fromVariant(q.value(16));
        p.embalagemPadrao = intOr0(q.value(17));
        p.multiploVenda = intOr0(q.value(18));
        p.quantidadeLimiteVenda = intOr0(q.value(19));
        p.quantidade = optInt(q.value(20));
        p.comboMark = q.value(21).toString();
        p.dataHoraAlteracao = q.value(22).toDateTime();
        p.estoque = optMoney(q.value(23));
        p.estoqueNovo = backInStock.contains(p.produtoId);

        p.precoTabela = Money::fromVariant(q.value(24));
        p.precoMinimoItem = optMoney(q.value(25));
        p.precoMinimoTabela = p.precoMinimoItem.value_or(Money::fromRaw(100));
        const Money d1 = Money::fromVariant(q.value(26));
        const Money d2 = Money::fromVariant(q.value(27));
        p.desconto3Tabela = optMoney(q.value(28));
        p.descontoTabela = combinedDiscountRounded(d1, d2, 2);
        p.precoLiquidoTabela = netPrice(p.precoTabela, d1, d2);
        p.effectiveNetTabela = effectiveNetPrice(p.precoTabela, d1, d2, p.precoMinimoItem);
        const qint64 groupTerm = p.grupoId.isEmpty() ? 0 : groupTerms.value(p.grupoId, 0);
        p.prazoTabela = groupTerm > 0 ? groupTerm : intOr0(q.value(29));

        if (!q.value(30).isNull()) {
            TaxRow t;
            t.produtoIdSt = q.value(30).toString();
            t.ivaInterno = Money::fromVariant(q.value(31));
            t.redutorInterno = Money::fromVariant(q.value(32));
            t.redutorInternoIcms = Money::fromVariant(q.value(33));
            t.ivaExterno = Money::fromVariant(q.value(34));
            t.redutorExterno = Money::fromVariant(q.value(35));
            t.redutorExternoIcms = Money::fromVariant(q.value(36));
            t.icms = Money::fromVariant(q.value(37));
            t.icmsInterno = Money::fromVariant(q.value(38));
            p.tax = int(m_taxes.size());
            m_taxes.push_back(std::move(t));
        }

        m_products.push_back(std::move(p));
    }

    // Name order: sort positions, then move each product once.
    std::vector<int> order(m_products.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [this](int x, int y) {
        const Product &a = m_products[size_t(x)];
        const Product &b = m_products[size_t(y)];
        const int c = a.nomeProduto.compare(b.nomeProduto);
        return c != 0 ? c < 0 : a.produtoId < b.produtoId;
    });
    std::vector<Product> sorted;
    sorted.reserve(m_products.size());
    for (int i : order)
        sorted.push_back(std::move(m_products[size_t(i)]));
    m_products = std::move(sorted);
    m_byId.reserve(qsizetype(m_products.size()));
    m_search.reserve(int(m_products.size()), qsizetype(m_products.size()) * 96);
    for (size_t i = 0; i < m_products.size(); ++i) {
        const Product &p = m_products[i];
        m_search.append({p.nomeProduto, p.nomeFabricante, p.principioAtivo, p.referencia}, p.produtoId, p.codigoBarra);
        m_byId.insert(p.produtoId, int(i));
        if (p.quantidade && *p.quantidade > 0)
            m_inOrder.insert(int(i));
    }
}

void PricingEngine::loadPromotions(const QSqlDatabase &db)
{
    PromotionScope scope;
    scope.clienteId = m_customer.clienteId;
    scope.tabelaId = m_table.tabelaId;
    scope.condicaoPgto = m_table.condicaoPgto;
    scope.today = Clock::today();
    scope.difDataInicialPromo = m_settings.difDataInicialPromo;
    scope.difDataFinalPromo = m_settings.difDataFinalPromo;
    scope.vinculoPromTabela = m_settings.vinculoPromTabela;
    scope.vinculoPromTabelaTipo = m_settings.vinculoPromTabelaTipo;

    // The lines of the promotional tables meant for the customer and the
    // price table, with their table's kind, in one pass.
    const QString sql = QStringLiteral(
        "SELECT tp.TABELA_ID, tp.TIPO, tp.NOME_TABELA, tp.CONDICAO_PGTO, "
        "i.PRODUTO_ID, i.QUANTIDADE, i.QUANTIDADE_MAXIMA, i.PRECO, i.PRECO_MINIMO, "
        "i.DESCONTO1, i.DESCONTO2, i.DESCONTO3, i.PRAZO, i.PROGRESSIVO_ID, i.BRINDE, i.QTD_MAX_BLOQUEADA "
        "FROM TABELA_PROMOCIONAL tp "
        "JOIN TABELA_PROMOCIONAL_ITEM i ON i.TABELA_ID = tp.TABELA_ID "
        "WHERE tp.TIPO IN ('A', 'F') AND ") + scope.condition(QStringLiteral("tp"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError(q.lastError().text());
    scope.bind(q);
    if (!q.exec())
        throw db::DbError(q.lastError().text());

    struct Pending
    {
        int product;
        bool combo;
        PromoItem item;
    };
    std::vector<Pending> pending;
    while (q.next()) {
        const QString tableId = q.value(0).toString();
        int table = m_promoById.value(tableId, -1);
        if (table < 0) {
            PromoTable t;
            t.id = tableId;
            const QString tipo = q.value(1).toString();
            t.tipo = tipo.isEmpty() ? QChar() : tipo.at(0);
            t.nome = q.value(2).toString();
            t.condicaoPgto = q.value(3).toString();
            table = int(m_promoTables.size());
            m_promoById.insert(t.id, table);
            m_promoTables.push_back(std::move(t));
        }
        const int product = m_byId.value(q.value(4).toString(), -1);
        if (product < 0)
            continue;
        PromoItem it;
        it.table = table;
        it.quantidade = intOr0(q.value(5));
        it.quantidadeMaxima = intOr0(q.value(6));
        it.preco = Money::fromVariant(q.value(7));
        it.precoMinimo = optMoney(q.value(8));
        const Money d1 = Money::fromVariant(q.value(9));
        const Money d2 = Money::fromVariant(q.value(10));
        it.desconto3 = optMoney(q.value(11));
        it.prazo = optInt(q.value(12));
        it.progressivoId = q.value(13).toString();
        it.brinde = q.value(14).toString();
        it.qtdMaxBloqueada = q.value(15).toString();
        it.desconto = combinedDiscountRounded(d1, d2, 2);
        it.precoLiquido = netPrice(it.preco, d1, d2);
        it.preco1 = unroundedNetPrice(it.preco, d1, d2);
        it.effectiveNet = it.precoMinimo && *it.precoMinimo > it.preco1 ? *it.precoMinimo : it.preco1;
        pending.push_back({product, m_promoTables[size_t(table)].tipo == QLatin1Char('F'), std::move(it)});
    }
    // Grouped by product, open promotions first, each group in range order:
    // by lowest quantity, then net price.
    std::sort(pending.begin(), pending.end(), [this](const Pending &a, const Pending &b) {
        if (a.product != b.product)
            return a.product < b.product;
        if (a.combo != b.combo)
            return !a.combo;
        if (a.item.quantidade != b.item.quantidade)
            return a.item.quantidade < b.item.quantidade;
        if (a.item.preco1 != b.item.preco1)
            return a.item.preco1 < b.item.preco1;
        const QString &ta = m_promoTables[size_t(a.item.table)].id;
        const QString &tb = m_promoTables[size_t(b.item.table)].id;
        if (ta != tb)
            return ta < tb;
        return a.item.progressivoId < b.item.progressivoId;
    });
    m_items.reserve(pending.size());
    size_t i = 0;
    while (i < pending.size()) {
        const int product = pending[i].product;
        Product &p = m_products[size_t(product)];
        p.openBegin = int(m_items.size());
        for (; i < pending.size() && pending[i].product == product && !pending[i].combo; ++i)
            m_items.push_back(std::move(pending[i].item));
        p.openEnd = p.comboBegin = int(m_items.size());
        for (; i < pending.size() && pending[i].product == product; ++i)
            m_items.push_back(std::move(pending[i].item));
        p.comboEnd = int(m_items.size());
    }
}

void PricingEngine::computeFlags()
{
    for (Product &p : m_products) {
        p.promocao = false;
        for (int i = p.openBegin; i < p.openEnd; ++i) {
            if (m_items[size_t(i)].effectiveNet < p.effectiveNetTabela) {
                p.promocao = true;
                break;
            }
        }
        p.comboAny = p.comboEnd > p.comboBegin;
        p.comboAvailable = false;
        for (int i = p.comboBegin; i < p.comboEnd; ++i) {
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
    for (Cache &c : m_cache)
        if (size_t(index) < c.valid.size())
            c.valid[size_t(index)] = false;
}

void PricingEngine::setQuantity(int index, std::optional<qint64> quantidade, const QDateTime &changedAt)
{
    if (index < 0 || size_t(index) >= m_products.size())
        return;
    Product &p = m_products[size_t(index)];
    p.quantidade = quantidade;
    p.dataHoraAlteracao = changedAt;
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
        const int index = m_byId.value(row.produtoId, -1);
        if (index >= 0)
            fresh.insert(index, {row.quantidade, row.tabelaPromocionalId, row.dataHoraAlteracao});
    }
    QVector<int> changed;
    for (size_t i = 0; i < m_products.size(); ++i) {
        Product &p = m_products[i];
        const auto it = fresh.constFind(int(i));
        if (it == fresh.constEnd()) {
            if (!p.quantidade && p.comboMark.isEmpty())
                continue;
            p.quantidade.reset();
            p.comboMark.clear();
        } else {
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
        r.calculoPrazo = quantityMoney(r.prazoView) * r.totalLiqEstoque;
    }
    return r;
}

const PricedItem &PricingEngine::priced(int index, GridKind kind) const
{
    Cache &c = m_cache[kindIndex(kind)];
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
    if (!p.comboMark.isEmpty())
        return RowTone::Combo;
    if (kind == GridKind::InOrder) {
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
    const std::vector<char> found = m_search.matches(search);
    const QSet<QString> fabricantes(query.fabricantes.begin(), query.fabricantes.end());
    const QSet<QString> categorias(query.categorias.begin(), query.categorias.end());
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
        if (!fabricantes.isEmpty() && !fabricantes.contains(p.nomeFabricante))
            continue;
        if (!categorias.isEmpty() && !categorias.contains(p.nomeCategoria))
            continue;
        switch (query.type) {
        case ProductQuery::Type::Referencia:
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
    const bool combos = m_settings.promocaoFechada;
    const int begin = combos ? p.comboBegin : p.openBegin;
    const int end = combos ? p.comboEnd : p.openEnd;
    const bool applyMinimum = m_settings.respeitaPrecoMinProduto || p.ferirPrecoMinimo == QLatin1String("N");
    for (int i = begin; i < end; ++i) {
        const PromoItem &it = m_items[size_t(i)];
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
    Money best = Money(50000);
    int taken = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const RangeRow &r = rows[i];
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
    if (r.progressivoId != rows[positioned].progressivoId)
        return false;
    return q >= r.quantidade && (r.quantidadeMaxima == 0 || r.quantidadeMaxima >= q);
}

QSet<QString> PricingEngine::productsOfPromotion(const QSqlDatabase &db, const QString &tabelaPromocionalId)
{
    QSet<QString> out;
    QSqlQuery q = db::exec(db, QStringLiteral("SELECT PRODUTO_ID FROM TABELA_PROMOCIONAL_ITEM WHERE TABELA_ID = :tabela"),
                           {{":tabela", tabelaPromocionalId}});
    while (q.next())
        out.insert(q.value(0).toString());
    return out;
}

size_t PricingEngine::memoryUsage() const
{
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
