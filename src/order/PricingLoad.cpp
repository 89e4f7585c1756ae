// The pricing engine's load: what the prices of one customer under one
// price table need, read once in a few bulk statements.

#include "order/PricingEngine.h"

#include "base/Clock.h"
#include "db/Connection.h"
#include "order/GeneralBlocks.h"
#include "order/LoadReader.h"
#include "order/PromotionScope.h"

#include <algorithm>

namespace quorvel::order {

namespace {

// Price term per product group of the price table: the longest one.
QHash<QString, qint64> readGroupTerms(LoadReader &reader, const QString &tabelaId)
{
    // Holds the longest term found for each group id. A group with no rows for this price table is
    // absent, so callers get 0 from value() and fall back to the item's own term.
    QHash<QString, qint64> terms;
    // These hold column positions. The columns callback fills them, and the row callback reads
    // them, so each row is read by index instead of by name.
    int grupoId = 0, prazo = 0;
    reader.select(QStringLiteral("SELECT GRUPO_ID, PRAZO FROM GRUPO_PRODUTO_PRAZO WHERE TABELA_ID = :tabela"),
                  {{QStringLiteral(":tabela"), tabelaId}},
                  [&](const LoadColumns &c) {
                      grupoId = c["GRUPO_ID"];
                      prazo = c["PRAZO"];
                  },
                  [&](const LoadRow &r) {
                      // operator[] inserts 0 for a group seen for the first time, so max() then
                      // keeps the larger term. For example, rows of 30, 60 and 45 for one group
                      // leave 60. A null PRAZO counts as 0 here.
                      qint64 &known = terms[r.text(grupoId)];
                      known = std::max(known, r.intOr0(prazo));
                  });
    return terms;
}

// Products whose stock came back in the last two days; `validUntil` comes
// down to the moment the first of them stops counting.
QSet<QString> readBackInStock(LoadReader &reader, const QDateTime &now, QDateTime &validUntil)
{
    // Holds the product ids of the stock rows updated inside the window. Duplicate rows for one
    // product collapse into one entry.
    QSet<QString> out;
    int produtoId = 0, atualizacao = 0;
    reader.select(
        QStringLiteral("SELECT PRODUTO_ID, DATA_HORA_ATUALIZACAO FROM ESTOQUE_NOVO WHERE DATA_HORA_ATUALIZACAO >= :limite"),
        {{QStringLiteral(":limite"), now.addDays(-2)}},
        [&](const LoadColumns &c) {
            produtoId = c["PRODUTO_ID"];
            atualizacao = c["DATA_HORA_ATUALIZACAO"];
        },
        [&](const LoadRow &r) {
            out.insert(r.text(produtoId));
            // validUntil is only ever lowered, never raised. Suppose the caller passes tomorrow's
            // midnight and a row was updated two days ago at 15:00. That row stops being recent
            // today at 15:00, so validUntil drops to today 15:00.
            validUntil = std::min(validUntil, r.dateTime(atualizacao).addDays(2));
        });
    return out;
}

// One row per product of the price table that has a category and a stock
// row, with the state's tax row when there is one.
const QString kProductRows = QStringLiteral(
    "SELECT p.PRODUTO_ID, p.NOME_PRODUTO, p.CODIGO_BARRA, p.REFERENCIA, p.PRINCIPIO_ATIVO, "
    "p.FABRICANTE_ID, p.NOME_FABRICANTE, p.FORNECEDOR_ID, p.GRUPO_ID, c.NOME_CATEGORIA, "
    "p.IMAGEM, p.TRIBUTACAO, p.BLOQUEADO, p.PROMOCIONAL_BLOQUEADO, p.FERIR_PRECO_MINIMO, "
    "p.PMC, p.DESCONTO_BLOQUEADO, p.EMBALAGEM_PADRAO, p.MULTIPLO_VENDA, p.QUANTIDADE_LIMITE_VENDA, "
    "p.QUANTIDADE, p.TABELA_PROMOCIONAL_ID, p.DATA_HORA_ALTERACAO, e.QUANTIDADE AS ESTOQUE, "
    "t.PRECO, t.PRECO_MINIMO, t.DESCONTO1, t.DESCONTO2, t.DESCONTO3, t.PRAZO, "
    "s.PRODUTO_ID AS PRODUTO_ID_ST, s.IVA_INTERNO, s.REDUTOR_INTERNO, s.REDUTOR_INTERNO_ICMS, s.IVA_EXTERNO, "
    "s.REDUTOR_EXTERNO, s.REDUTOR_EXTERNO_ICMS, s.ICMS, s.ICMS_INTERNO "
    "FROM TABELA_PRECO_ITEM t "
    "JOIN PRODUTOS p ON p.PRODUTO_ID = t.PRODUTO_ID "
    "JOIN CATEGORIA c ON c.CATEGORIA_ID = p.CATEGORIA_ID "
    "JOIN ESTOQUE e ON e.PRODUTO_ID = p.PRODUTO_ID "
    "LEFT JOIN PRODUTOS_ST s ON s.PRODUTO_ID = p.PRODUTO_ID AND s.UF = :uf "
    "WHERE t.TABELA_ID = :tabela");

// The positions of kProductRows' columns.
struct ProductColumns
{
    // comboMark is read from the TABELA_PROMOCIONAL_ID column, not from a column with a matching
    // name.
    int produtoId, nomeProduto, codigoBarra, referencia, principioAtivo, fabricanteId, nomeFabricante, fornecedorId,
        grupoId, nomeCategoria, imagem, tributacao, bloqueado, promocionalBloqueado, ferirPrecoMinimo, pmc,
        descontoBloqueado, embalagemPadrao, multiploVenda, quantidadeLimiteVenda, quantidade, comboMark,
        dataHoraAlteracao, estoque, preco, precoMinimo, desconto1, desconto2, desconto3, prazo, produtoIdSt, ivaInterno,
        redutorInterno, redutorInternoIcms, ivaExterno, redutorExterno, redutorExternoIcms, icms, icmsInterno;

    // Looks up every column position once from the result's header. The statement names each
    // column, including the aliased ESTOQUE and PRODUTO_ID_ST, so each lookup has a distinct name.
    explicit ProductColumns(const LoadColumns &c)
        : produtoId(c["PRODUTO_ID"]), nomeProduto(c["NOME_PRODUTO"]), codigoBarra(c["CODIGO_BARRA"]),
          referencia(c["REFERENCIA"]), principioAtivo(c["PRINCIPIO_ATIVO"]), fabricanteId(c["FABRICANTE_ID"]),
          nomeFabricante(c["NOME_FABRICANTE"]), fornecedorId(c["FORNECEDOR_ID"]), grupoId(c["GRUPO_ID"]),
          nomeCategoria(c["NOME_CATEGORIA"]), imagem(c["IMAGEM"]), tributacao(c["TRIBUTACAO"]),
          bloqueado(c["BLOQUEADO"]), promocionalBloqueado(c["PROMOCIONAL_BLOQUEADO"]),
          ferirPrecoMinimo(c["FERIR_PRECO_MINIMO"]), pmc(c["PMC"]), descontoBloqueado(c["DESCONTO_BLOQUEADO"]),
          embalagemPadrao(c["EMBALAGEM_PADRAO"]), multiploVenda(c["MULTIPLO_VENDA"]),
          quantidadeLimiteVenda(c["QUANTIDADE_LIMITE_VENDA"]), quantidade(c["QUANTIDADE"]),
          comboMark(c["TABELA_PROMOCIONAL_ID"]), dataHoraAlteracao(c["DATA_HORA_ALTERACAO"]), estoque(c["ESTOQUE"]),
          preco(c["PRECO"]), precoMinimo(c["PRECO_MINIMO"]), desconto1(c["DESCONTO1"]), desconto2(c["DESCONTO2"]),
          desconto3(c["DESCONTO3"]), prazo(c["PRAZO"]), produtoIdSt(c["PRODUTO_ID_ST"]), ivaInterno(c["IVA_INTERNO"]),
          redutorInterno(c["REDUTOR_INTERNO"]), redutorInternoIcms(c["REDUTOR_INTERNO_ICMS"]),
          ivaExterno(c["IVA_EXTERNO"]), redutorExterno(c["REDUTOR_EXTERNO"]),
          redutorExternoIcms(c["REDUTOR_EXTERNO_ICMS"]), icms(c["ICMS"]), icmsInterno(c["ICMS_INTERNO"])
    {
    }
};

// The product's own columns and its working-order columns.
void readProduct(const LoadRow &r, const ProductColumns &c, Product &p)
{
    // The name is cut to 100 characters here. The cut value is the one that indexProducts sorts by
    // and hands to the search index.
    p.nomeProduto = r.text(c.nomeProduto).left(100);
    p.codigoBarra = r.text(c.codigoBarra);
    p.referencia = r.text(c.referencia);
    p.principioAtivo = r.text(c.principioAtivo);
    p.nomeFabricante = r.text(c.nomeFabricante);
    p.nomeCategoria = r.text(c.nomeCategoria);
    p.imagem = r.text(c.imagem);
    p.tributacao = r.text(c.tributacao);
    p.bloqueado = r.text(c.bloqueado);
    p.promocionalBloqueado = r.text(c.promocionalBloqueado);
    p.ferirPrecoMinimo = r.text(c.ferirPrecoMinimo);
    p.pmc = r.money(c.pmc);
    p.descontoBloqueado = r.money(c.descontoBloqueado);
    p.embalagemPadrao = r.intOr0(c.embalagemPadrao);
    p.multiploVenda = r.intOr0(c.multiploVenda);
    p.quantidadeLimiteVenda = r.intOr0(c.quantidadeLimiteVenda);
    // Kept optional rather than read as 0. indexProducts treats only a present value above 0 as
    // being in the working order.
    p.quantidade = r.optInt(c.quantidade);
    p.comboMark = r.text(c.comboMark);
    p.dataHoraAlteracao = r.dateTime(c.dataHoraAlteracao);
    // Stays empty when the stock row's QUANTIDADE is null, even though the inner join guarantees
    // that a stock row exists.
    p.estoque = r.optMoney(c.estoque);
}

// The price table's item; the group's term, when there is one, wins over
// the item's.
void readTableItem(const LoadRow &r, const ProductColumns &c, qint64 groupTerm, Product &p)
{
    // Fills only the price-table fields of p. The product's own fields are filled by readProduct.
    p.precoTabela = r.money(c.preco);
    p.precoMinimoItem = r.optMoney(c.precoMinimo);
    // precoMinimoItem keeps the null when the item has no minimum. precoMinimoTabela falls back to
    // Money::fromRaw(100) in that case.
    p.precoMinimoTabela = p.precoMinimoItem.value_or(Money::fromRaw(100));
    const Money d1 = r.money(c.desconto1);
    const Money d2 = r.money(c.desconto2);
    p.desconto3Tabela = r.optMoney(c.desconto3);
    // Both discounts feed three derived values: the combined discount rounded to 2 places, the net
    // price, and the effective net. The effective net also takes the item's minimum, which may be
    // null.
    p.descontoTabela = combinedDiscountRounded(d1, d2, 2);
    p.precoLiquidoTabela = netPrice(p.precoTabela, d1, d2);
    p.effectiveNetTabela = effectiveNetPrice(p.precoTabela, d1, d2, p.precoMinimoItem);
    // Only a positive group term overrides the item. With a group term of 60 and an item PRAZO of
    // 30 the result is 60. If the group is missing or has 0, the result is 30.
    p.prazoTabela = groupTerm > 0 ? groupTerm : r.intOr0(c.prazo);
}

// Returns a value only when the LEFT JOIN to PRODUTOS_ST matched a row for the customer's state.
std::optional<TaxRow> readTaxRow(const LoadRow &r, const ProductColumns &c)
{
    // A null PRODUTO_ID_ST means no tax row matched, so the other tax columns of this row are not
    // read.
    if (r.isNull(c.produtoIdSt))
        return std::nullopt;
    TaxRow t;
    t.produtoIdSt = r.text(c.produtoIdSt);
    t.ivaInterno = r.money(c.ivaInterno);
    t.redutorInterno = r.money(c.redutorInterno);
    t.redutorInternoIcms = r.money(c.redutorInternoIcms);
    t.ivaExterno = r.money(c.ivaExterno);
    t.redutorExterno = r.money(c.redutorExterno);
    t.redutorExternoIcms = r.money(c.redutorExternoIcms);
    t.icms = r.money(c.icms);
    t.icmsInterno = r.money(c.icmsInterno);
    return t;
}

// The lines of the promotional tables meant for the customer and the price
// table, with their table's kind, in one pass.
const QString kPromotionLines = QStringLiteral(
    "SELECT tp.TABELA_ID, tp.TIPO, tp.NOME_TABELA, tp.CONDICAO_PGTO, "
    "i.PRODUTO_ID, i.QUANTIDADE, i.QUANTIDADE_MAXIMA, i.PRECO, i.PRECO_MINIMO, "
    "i.DESCONTO1, i.DESCONTO2, i.DESCONTO3, i.PRAZO, i.PROGRESSIVO_ID, i.BRINDE, i.QTD_MAX_BLOQUEADA "
    "FROM TABELA_PROMOCIONAL tp "
    "JOIN TABELA_PROMOCIONAL_ITEM i ON i.TABELA_ID = tp.TABELA_ID "
    "WHERE tp.TIPO IN ('A', 'F') AND ");

// Column positions for kPromotionLines. They are resolved by name once per statement, the same way
// as ProductColumns.
struct PromotionColumns
{
    int tabelaId, tipo, nomeTabela, condicaoPgto, produtoId, quantidade, quantidadeMaxima, preco, precoMinimo, desconto1,
        desconto2, desconto3, prazo, progressivoId, brinde, qtdMaxBloqueada;

    explicit PromotionColumns(const LoadColumns &c)
        : tabelaId(c["TABELA_ID"]), tipo(c["TIPO"]), nomeTabela(c["NOME_TABELA"]), condicaoPgto(c["CONDICAO_PGTO"]),
          produtoId(c["PRODUTO_ID"]), quantidade(c["QUANTIDADE"]), quantidadeMaxima(c["QUANTIDADE_MAXIMA"]),
          preco(c["PRECO"]), precoMinimo(c["PRECO_MINIMO"]), desconto1(c["DESCONTO1"]), desconto2(c["DESCONTO2"]),
          desconto3(c["DESCONTO3"]), prazo(c["PRAZO"]), progressivoId(c["PROGRESSIVO_ID"]), brinde(c["BRINDE"]),
          qtdMaxBloqueada(c["QTD_MAX_BLOQUEADA"])
    {
    }
};

// `table` is the promotion table's index in m_promoTables. It is not the table's id.
PromoItem readPromoItem(const LoadRow &r, const PromotionColumns &c, int table)
{
    PromoItem it;
    it.table = table;
    it.quantidade = r.intOr0(c.quantidade);
    it.quantidadeMaxima = r.intOr0(c.quantidadeMaxima);
    it.preco = r.money(c.preco);
    it.precoMinimo = r.optMoney(c.precoMinimo);
    const Money d1 = r.money(c.desconto1);
    const Money d2 = r.money(c.desconto2);
    it.desconto3 = r.optMoney(c.desconto3);
    it.prazo = r.optInt(c.prazo);
    it.progressivoId = r.text(c.progressivoId);
    it.brinde = r.text(c.brinde);
    it.qtdMaxBloqueada = r.text(c.qtdMaxBloqueada);
    // The discounts are used in three ways, as for the price table. preco1 keeps the unrounded net
    // so that groupPromoItems can sort by it.
    it.desconto = combinedDiscountRounded(d1, d2, 2);
    it.precoLiquido = netPrice(it.preco, d1, d2);
    it.preco1 = unroundedNetPrice(it.preco, d1, d2);
    // The effective net never falls below the item's minimum price. With preco1 at 8.50 and a
    // minimum of 9.00 it is 9.00. With no minimum it is preco1.
    it.effectiveNet = it.precoMinimo && *it.precoMinimo > it.preco1 ? *it.precoMinimo : it.preco1;
    return it;
}

// The start, end and customer values are always bound. The table and payment-condition values are
// added only when their settings flags are set.
LoadParams scopeParams(const PromotionScope &scope)
{
    LoadParams params{{QStringLiteral(":scope_inicio"), scope.startBound()},
                      {QStringLiteral(":scope_fim"), scope.endBound()},
                      {QStringLiteral(":scope_cliente"), scope.clienteId}};
    if (scope.vinculoPromTabela)
        params.append({QStringLiteral(":scope_tabela"), scope.tabelaId});
    if (scope.vinculoPromTabelaTipo)
        params.append({QStringLiteral(":scope_condicao"), scope.condicaoPgto});
    return params;
}

} // namespace

// Either loads everything and returns ok, or leaves the engine cleared with a problem code and
// message.
PricingEngine::LoadResult PricingEngine::load(const QSqlDatabase &db, const QString &clienteId, const QString &tabelaId,
                                              const PricingSettings &settings, LoadReader::Path path)
{
    // Runs before the checks, so a failed load never leaves data from an earlier load behind.
    clear();
    // Stored first because loadPromotions reads the promotion settings from m_settings.
    m_settings = settings;
    LoadResult result;
    // Ids that are blank or only whitespace are rejected before any statement runs.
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
        LoadReader reader(db, path);
        // The order of steps matters. Products need the customer's state and the table id.
        // Promotions need m_byId, which loadProducts builds.
        if (!loadCustomer(reader, clienteId)) {
            result.problem = LoadResult::NoCustomer;
            result.message = kMsgNoCustomer;
            // clear() runs here because the reader may already have filled part of the engine
            // state.
            clear();
            return result;
        }
        if (!loadPriceTable(reader, tabelaId)) {
            result.problem = LoadResult::NoPriceTable;
            result.message = kMsgNoPriceTable;
            clear();
            return result;
        }
        loadProducts(reader);
        loadPromotions(reader);
    } catch (const db::DbError &e) {
        clear();
        result.problem = LoadResult::DatabaseError;
        result.message = e.message();
        return result;
    }
    // Runs only after a complete, successful read, outside the try block.
    computeFlags();
    // Each cache gets one slot per product, indexed like the sorted m_products, and every slot
    // starts invalid.
    for (Cache &c : m_cache) {
        c.values.assign(m_products.size(), PricedItem());
        c.valid.assign(m_products.size(), false);
    }
    // m_loaded is set only on this path. Every failure path above returns before reaching it.
    m_loaded = true;
    result.ok = true;
    return result;
}

// Builds a fixed list of table names on each call and reads no engine state.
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

// Keeps only the first row returned. This relies on m_customer.clienteId being empty on entry,
// which load() ensures by calling clear() first.
bool PricingEngine::loadCustomer(LoadReader &reader, const QString &clienteId)
{
    int id = 0, cnpj = 0, razaoSocial = 0, uf = 0, cidadeId = 0, st = 0, prazoMedioMaximo = 0;
    reader.select(QStringLiteral("SELECT CLIENTE_ID, CNPJ, RAZAO_SOCIAL, UF, CIDADE_ID, ST, PRAZO_MEDIO_MAXIMO "
                                 "FROM CLIENTES WHERE CLIENTE_ID = :cliente"),
                  {{QStringLiteral(":cliente"), clienteId}},
                  [&](const LoadColumns &c) {
                      id = c["CLIENTE_ID"];
                      cnpj = c["CNPJ"];
                      razaoSocial = c["RAZAO_SOCIAL"];
                      uf = c["UF"];
                      cidadeId = c["CIDADE_ID"];
                      st = c["ST"];
                      prazoMedioMaximo = c["PRAZO_MEDIO_MAXIMO"];
                  },
                  [&](const LoadRow &r) {
                      // Skips any later rows once a customer has been filled in.
                      if (!m_customer.clienteId.isEmpty())
                          return;
                      m_customer.clienteId = r.text(id);
                      m_customer.cnpj = r.text(cnpj);
                      m_customer.razaoSocial = r.text(razaoSocial);
                      m_customer.uf = r.text(uf);
                      m_customer.cidadeId = r.text(cidadeId);
                      // Only the exact text "S" sets st. Lower case, blank or null all give false.
                      m_customer.st = r.text(st) == QLatin1String("S");
                      m_customer.prazoMedioMaximo = r.intOr0(prazoMedioMaximo);
                  });
    // Success is judged by the id read back from the row. A row whose CLIENTE_ID is empty
    // therefore counts as not found.
    return !m_customer.clienteId.isEmpty();
}

bool PricingEngine::loadPriceTable(LoadReader &reader, const QString &tabelaId)
{
    // A separate flag is used here, so a row is accepted even if its text fields are empty.
    bool found = false;
    int id = 0, nome = 0, condicaoPgto = 0, valorMinimo = 0;
    reader.select(QStringLiteral("SELECT TABELA_ID, NOME_TABELA, CONDICAO_PGTO, VALOR_MINIMO "
                                 "FROM TABELA_PRECO WHERE TABELA_ID = :tabela"),
                  {{QStringLiteral(":tabela"), tabelaId}},
                  [&](const LoadColumns &c) {
                      id = c["TABELA_ID"];
                      nome = c["NOME_TABELA"];
                      condicaoPgto = c["CONDICAO_PGTO"];
                      valorMinimo = c["VALOR_MINIMO"];
                  },
                  [&](const LoadRow &r) {
                      if (found)
                          return;
                      found = true;
                      m_table.tabelaId = r.text(id);
                      m_table.nome = r.text(nome);
                      m_table.condicaoPgto = r.text(condicaoPgto);
                      m_table.valorMinimo = r.money(valorMinimo);
                  });
    return found;
}

// Reads the group terms and the recent stock rows first, then walks the product rows. The row
// callback looks these up for every product.
void PricingEngine::loadProducts(LoadReader &reader)
{
    const QHash<QString, qint64> groupTerms = readGroupTerms(reader, m_table.tabelaId);
    const QDateTime now = Clock::now();
    // The data is valid at most until the next midnight. readBackInStock may then lower this to an
    // earlier time.
    m_validUntil = QDateTime(now.date().addDays(1), QTime(0, 0));
    const QSet<QString> backInStock = readBackInStock(reader, now, m_validUntil);
    CustomerAvailability availability;
    availability.load(reader, {m_customer.clienteId, m_customer.uf, m_customer.cidadeId});

    // Optional because ProductColumns can only be built from the header that the columns callback
    // receives.
    std::optional<ProductColumns> c;
    QSet<QString> seen;
    reader.select(
        kProductRows, {{QStringLiteral(":uf"), m_customer.uf}, {QStringLiteral(":tabela"), m_table.tabelaId}},
        [&](const LoadColumns &columns) { c.emplace(columns); }, [&](const LoadRow &r) {
            Product p;
            p.produtoId = r.text(c->produtoId);
            // The joins can return one product more than once. The first row that passes the
            // checks wins, and later rows for the same id are dropped.
            if (availability.blockedForCustomer(p.produtoId) || seen.contains(p.produtoId))
                return;
            p.fabricanteId = r.text(c->fabricanteId);
            p.fornecedorId = r.text(c->fornecedorId);
            p.grupoId = r.text(c->grupoId);
            if (!availability.allows(p.produtoId, p.fabricanteId, p.fornecedorId, p.grupoId))
                return;
            // The id is marked as seen only after both availability checks pass. A rejected row
            // does not block a later row for the same id.
            seen.insert(p.produtoId);
            readProduct(r, *c, p);
            p.estoqueNovo = backInStock.contains(p.produtoId);
            // A product without a group passes a term of 0, so readTableItem uses the item's own
            // term.
            readTableItem(r, *c, p.grupoId.isEmpty() ? 0 : groupTerms.value(p.grupoId, 0), p);
            if (std::optional<TaxRow> tax = readTaxRow(r, *c)) {
                // The index is taken before push_back, so it equals the new tax row's position in
                // m_taxes. Sorting products later does not change it.
                p.tax = int(m_taxes.size());
                m_taxes.push_back(std::move(*tax));
            }
            m_products.push_back(std::move(p));
        });
    // Reorders m_products. Product indices are only meaningful after this call.
    indexProducts();
}

void PricingEngine::indexProducts()
{
    // Name order: sort positions, then move each product once.
    std::vector<int> order(m_products.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // When two names are equal, the product id decides the order. This keeps the order the same on
    // every load. QString::compare here is case-sensitive.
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
        // Entries go into the search index and m_byId in the final sorted order. Ids are unique
        // because of the `seen` check in loadProducts.
        m_search.append({p.nomeProduto, p.nomeFabricante, p.principioAtivo, p.referencia}, p.produtoId, p.codigoBarra);
        m_byId.insert(p.produtoId, int(i));
        // Only products with a present quantity above 0 count as already in the working order.
        if (p.quantidade && *p.quantidade > 0)
            m_inOrder.insert(int(i));
    }
}

// Reads every promotion line in scope for the customer and price table, registers each promotion
// table once, and turns each line into a pending item for a loaded product.
void PricingEngine::loadPromotions(LoadReader &reader)
{
    PromotionScope scope;
    scope.clienteId = m_customer.clienteId;
    scope.tabelaId = m_table.tabelaId;
    scope.condicaoPgto = m_table.condicaoPgto;
    // The date window is computed from the clock's today plus the start and end offsets in the
    // settings.
    scope.today = Clock::today();
    scope.difDataInicialPromo = m_settings.difDataInicialPromo;
    scope.difDataFinalPromo = m_settings.difDataFinalPromo;
    scope.vinculoPromTabela = m_settings.vinculoPromTabela;
    scope.vinculoPromTabelaTipo = m_settings.vinculoPromTabelaTipo;

    std::vector<PendingPromoItem> pending;
    std::optional<PromotionColumns> c;
    // kPromotionLines ends in "AND ", so the scope condition, written against the alias "tp",
    // completes its WHERE clause.
    reader.select(
        kPromotionLines + scope.condition(QStringLiteral("tp")), scopeParams(scope),
        [&](const LoadColumns &columns) { c.emplace(columns); }, [&](const LoadRow &r) {
            const QString tableId = r.text(c->tabelaId);
            // Each promotion table is created when its first line arrives. Later lines reuse its
            // index through m_promoById.
            int table = m_promoById.value(tableId, -1);
            if (table < 0) {
                PromoTable t;
                t.id = tableId;
                const QString tipo = r.text(c->tipo);
                // Only the first character of TIPO is kept. An empty value gives a null QChar.
                t.tipo = tipo.isEmpty() ? QChar() : tipo.at(0);
                t.nome = r.text(c->nomeTabela);
                t.condicaoPgto = r.text(c->condicaoPgto);
                table = int(m_promoTables.size());
                m_promoById.insert(t.id, table);
                m_promoTables.push_back(std::move(t));
            }
            // Lines for products that were not loaded are dropped. Their table, however, stays
            // registered.
            const int product = m_byId.value(r.text(c->produtoId), -1);
            if (product < 0)
                return;
            // Lines from tables of kind 'F' are marked combo. The SQL only admits 'A' and 'F', so
            // every other line is open.
            pending.push_back({product, m_promoTables[size_t(table)].tipo == QLatin1Char('F'), readPromoItem(r, *c, table)});
        });
    groupPromoItems(pending);
}

// Sorts the pending items, then copies them into m_items. Each product gets two contiguous ranges:
// open items first, then combo items.
void PricingEngine::groupPromoItems(std::vector<PendingPromoItem> &pending)
{
    // Grouped by product, open promotions first, each group in range order:
    // by lowest quantity, then net price.
    std::sort(pending.begin(), pending.end(), [this](const PendingPromoItem &a, const PendingPromoItem &b) {
        if (a.product != b.product)
            return a.product < b.product;
        // Open items sort before combo items within a product, which the two loops below depend
        // on.
        if (a.combo != b.combo)
            return !a.combo;
        if (a.item.quantidade != b.item.quantidade)
            return a.item.quantidade < b.item.quantidade;
        if (a.item.preco1 != b.item.preco1)
            return a.item.preco1 < b.item.preco1;
        // The last two keys are the table id and progressivoId. They make the order fixed when
        // quantity and net price tie.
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
        // Only products that have pending items get their ranges set here.
        Product &p = m_products[size_t(product)];
        p.openBegin = int(m_items.size());
        // For example, a product with two open items and one combo item, starting at m_items
        // position 10, gets openBegin 10, openEnd and comboBegin 12, and comboEnd 13.
        for (; i < pending.size() && pending[i].product == product && !pending[i].combo; ++i)
            m_items.push_back(std::move(pending[i].item));
        // When begin equals end, that range is empty.
        p.openEnd = p.comboBegin = int(m_items.size());
        for (; i < pending.size() && pending[i].product == product; ++i)
            m_items.push_back(std::move(pending[i].item));
        p.comboEnd = int(m_items.size());
    }
}

} // namespace quorvel::order
