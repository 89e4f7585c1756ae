#pragma once

#include "base/Money.h"
#include "db/SchemaNames.h"
#include "order/GeneralBlocks.h"
#include "order/LoadReader.h"
#include "order/Pricing.h"
#include "order/PricingSettings.h"
#include "order/ProductSearch.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

namespace quorvel::order {

inline const QString kMsgNoCustomer = QStringLiteral("Favor Informar Razão Social!");
inline const QString kMsgNoPriceTable = QStringLiteral("Favor Informar Tabela de Preços!");

struct CustomerInfo
{
    QString clienteId;
    QString cnpj;
    QString razaoSocial;
    QString uf;
    QString cidadeId;
    bool st = false;                 // CLIENTES.ST = 'S'
    qint64 prazoMedioMaximo = 0;     // null counts as 0
};

struct PriceTableInfo
{
    QString tabelaId;
    QString nome;
    QString condicaoPgto;
    Money valorMinimo;
};

// Tax-substitution row of a product for the customer's state.
struct TaxRow
{
    QString produtoIdSt;
    Money ivaInterno, redutorInterno, redutorInternoIcms;
    Money ivaExterno, redutorExterno, redutorExternoIcms;
    Money icms, icmsInterno;
};

// One line of a promotional table (type 'A' open promotion, 'F' combo) that
// is valid for the customer and the price table.
struct PromoItem
{
    int table = -1; // index into the engine's promotional tables
    qint64 quantidade = 0;
    qint64 quantidadeMaxima = 0; // as stored: 0 means no upper limit
    Money preco;
    std::optional<Money> precoMinimo;
    Money desconto; // combined D1, D2 at 2 places
    std::optional<Money> desconto3;
    std::optional<qint64> prazo;
    Money precoLiquido; // net price at 2 places
    Money preco1;       // PRECO - PRECO * c4 / 100
    Money effectiveNet;
    QString progressivoId;
    QString brinde;
    QString qtdMaxBloqueada;

    bool contains(qint64 q) const
    {
        const qint64 upper = quantidadeMaxima == 0 ? 9999999 : quantidadeMaxima;
        return quantidade <= q && q <= upper;
    }
};

struct PromoTable
{
    QString id;
    QChar tipo; // 'A' or 'F'
    QString nome;
    QString condicaoPgto;
    bool unavailable = false; // combo on the customer's exclusion list
};

// A listed product: everything that does not depend on the working quantity.
struct Product
{
    QString produtoId;
    QString nomeProduto; // first 100 characters
    QString codigoBarra;
    QString referencia;
    QString principioAtivo;
    QString fabricanteId;
    QString nomeFabricante;
    QString fornecedorId;
    QString grupoId;
    QString nomeCategoria;
    QString imagem;
    QString tributacao;
    QString bloqueado;
    QString promocionalBloqueado;
    QString ferirPrecoMinimo;
    Money pmc;
    Money descontoBloqueado;
    qint64 embalagemPadrao = 0;
    qint64 multiploVenda = 0;
    qint64 quantidadeLimiteVenda = 0;
    std::optional<Money> estoque; // ESTOQUE.QUANTIDADE (the row exists; the value may be null)
    bool estoqueNovo = false;
    int tax = -1; // index into the tax rows, -1 without one

    // The selected price table's item.
    Money precoTabela;
    Money precoMinimoTabela; // 0.01 when null
    std::optional<Money> precoMinimoItem;
    Money descontoTabela;
    Money precoLiquidoTabela;
    std::optional<Money> desconto3Tabela;
    qint64 prazoTabela = 0;
    Money effectiveNetTabela;

    bool promocao = false;       // an open promotion beats the table
    bool comboAny = false;       // some valid combo lists the product
    bool comboAvailable = false; // ... not counting the unavailable combos

    // Ranges of this product's promotional items in the engine's item list.
    int openBegin = 0, openEnd = 0;   // type 'A'
    int comboBegin = 0, comboEnd = 0; // type 'F'

    // Working order (PRODUTOS scratch columns).
    std::optional<qint64> quantidade;
    QString comboMark; // PRODUTOS.TABELA_PROMOCIONAL_ID
    QDateTime dataHoraAlteracao;
};

// Everything the working quantity decides for one product in one grid.
struct PricedItem
{
    PriceOrigin origin = PriceOrigin::Table;
    int promoTable = -1; // winning promotional table, -1 for the price table
    Money preco;
    Money precoLiquido;
    Money precoMinimo;
    Money desconto3;
    qint64 prazo = 0;
    Money desconto;
    Money totalLiquido;
    Money valorSt;
    Money totalSt;
    qint64 prazoView = 1;
    // In-order grid.
    Money totalLiqEstoque;
    Money descontoFin;
    Money calculoPrazo;
    Money descontoBonus; // additional discount: always 0
};

// One list row with every field of the grids, for callers that want it whole.
struct ListRow
{
    int index = -1;
    const Product *product = nullptr;
    PricedItem price;
    QString tabelaPromocionalId; // winner's id, empty for the price table
    QString estoqueTexto;        // "SIM"/"NAO" or the figure
    bool combo = false;
    bool promocao = false;
    bool estoqueNovo = false;
    const TaxRow *tax = nullptr;
};

// Sums of the in-order rows that the totals use.
struct OrderSums
{
    int items = 0;
    Money totalLiquido;    // TL
    Money totalSt;         // TST
    Money calculoPrazo;    // TCP
    Money totalLiqEstoque; // TLE
    Money descontoFin;     // TFIN
    Money descontoBonus;   // TB
};

// What the product grid lists.
struct ProductQuery
{
    enum class Type { Edit, Referencia, Principio };
    Type type = Type::Edit;
    QString value;
    bool faltas = false;     // "Produtos que estavam em falta."
    bool semSt = false;      // "Produtos sem ST"
    bool comEstoque = false; // "Produtos com estoque."
    QStringList fabricantes; // ticked manufacturer names
    QStringList categorias;  // ticked category names
    // Banner promotion: only these products, and only with stock above 0.
    std::optional<QSet<QString>> onlyProducts;
};

// A row of the promotion-range panel.
struct RangeRow
{
    QString progressivoId;
    Money desconto;
    std::optional<qint64> prazo;
    Money preco;
    QString produtoId;
    qint64 quantidade = 0;
    qint64 quantidadeMaxima = 0;
    QString tabelaId;
    QString brinde;
    QChar tipo;
    Money precoMinimo;
    QString qtdMaxBloqueada;
    QString ferirPrecoMinimo;
    Money preco1;
    Money precoLiquido;
    Money descontoReal;
};

// Font colour of a list row.
enum class RowTone { Default, Combo, InOrder, Promotion, InStock, NoStock };

// The applicable range for quantity q (a quantity cell being typed): walking
// the rows in order with best = 50000.00, a row whose range holds q and whose
// net price at 2 places is below best is taken and becomes best. Returns the
// last row taken, or -1.
int applicableRange(const QVector<RangeRow> &rows, qint64 q);
// Whether row `row` lights up while the list is positioned on `positioned`
// and the remembered quantity is q.
bool rangeHighlighted(const QVector<RangeRow> &rows, int row, int positioned, qint64 q);

// Prices, flags and lists of the order window for one customer and one price
// table, computed in memory from data read once. Quantity changes re-price
// one product; searches filter precomputed texts.
class PricingEngine
{
public:
    struct LoadResult
    {
        bool ok = false;
        enum Problem { None, NoCustomer, NoPriceTable, DatabaseError } problem = None;
        QString message; // the text the window shows
    };

    PricingEngine() = default;

    // Reads everything the prices of `clienteId` under `tabelaId` need. Any
    // previous state is dropped first. The reads see what the connection
    // sees (see LoadReader); `path` Connection reads through the Qt driver.
    LoadResult load(const QSqlDatabase &db, const QString &clienteId, const QString &tabelaId,
                    const PricingSettings &settings, LoadReader::Path path = LoadReader::Path::Automatic);
    void clear();
    bool isLoaded() const { return m_loaded; }
    // Counts the clears (every load begins with one): a product index taken
    // before a change of this number points at nothing or at another
    // product, so whoever keeps indexes compares it.
    quint64 generation() const { return m_generation; }
    // The tables load() reads (the working-order columns of PRODUTOS aside,
    // which refreshWorkingOrder() reads again).
    static QList<db::TableName> tablesRead();
    // Until when what load() read stays true by the clock alone: the
    // promotions in force are those of the day it loaded, and a product
    // counts as back in stock for two days after its stock came back.
    const QDateTime &validUntil() const { return m_validUntil; }

    const CustomerInfo &customer() const { return m_customer; }
    const PriceTableInfo &priceTable() const { return m_table; }
    const PricingSettings &settings() const { return m_settings; }
    // Settings that change nothing read from the database (closed package).
    void setPromocaoFechada(bool closed) { m_settings.promocaoFechada = closed; }

    // The customer's unavailable combos (CombosDesc): left out of the
    // product grid's combo prices and combo flags.
    void setUnavailableCombos(const QStringList &ids);
    QStringList unavailableCombos() const;

    // Re-reads the working-order columns of PRODUTOS (other windows write
    // them) and re-prices the products whose values changed. Returns the
    // indexes that changed; throws db::DbError.
    QVector<int> refreshWorkingOrder(const QSqlDatabase &db);
    // The working order changed for one product (written by the caller).
    void setQuantity(int index, std::optional<qint64> quantidade, const QDateTime &changedAt);

    int productCount() const { return int(m_products.size()); }
    int indexOf(const QString &produtoId) const { return m_byId.value(produtoId, -1); }
    const Product &product(int index) const { return m_products[size_t(index)]; }
    const TaxRow *taxRow(int index) const;
    const PromoTable &promoTable(int index) const { return m_promoTables[size_t(index)]; }
    const std::vector<PromoItem> &promoItems() const { return m_items; }

    const PricedItem &priced(int index, GridKind kind) const;
    // The price of the product as if `quantidade` units were in the order
    // (the catalogue's product line), not cached.
    PricedItem pricedFor(int index, GridKind kind, qint64 quantidade) const;
    ListRow row(int index, GridKind kind) const;
    QString estoqueTexto(int index) const;
    bool comboFlag(int index, GridKind kind) const;
    // Font colour of the row; `nameCellFocused` for the focused row's name
    // cell, which shows promotions in the plain colour.
    RowTone tone(int index, GridKind kind, bool nameCellFocused = false) const;

    // Product grid: indexes in name order.
    QVector<int> productList(const ProductQuery &query) const;
    // In-order grid: products with a working quantity above 0, newest change first.
    QVector<int> inOrderList() const;
    OrderSums orderSums() const;

    // Promotion ranges of one product (CarregaPromocoes).
    QVector<RangeRow> ranges(int index, GridKind kind) const;

    // Product ids of one promotional table (banner promotion listing).
    static QSet<QString> productsOfPromotion(const QSqlDatabase &db, const QString &tabelaPromocionalId);

    // Approximate memory held, in bytes.
    size_t memoryUsage() const;

private:
    // A promotional line read for a product, before the lines are grouped.
    struct PendingPromoItem
    {
        int product;
        bool combo;
        PromoItem item;
    };
    bool loadCustomer(LoadReader &reader, const QString &clienteId);
    bool loadPriceTable(LoadReader &reader, const QString &tabelaId);
    void loadProducts(LoadReader &reader);
    void indexProducts();
    void loadPromotions(LoadReader &reader);
    void groupPromoItems(std::vector<PendingPromoItem> &pending);
    void computeFlags();
    PricedItem computePrice(int index, GridKind kind, std::optional<qint64> at = std::nullopt) const;
    const PromoItem *bestItem(int begin, int end, qint64 q, bool skipUnavailable) const;
    void invalidate(int index);

    bool m_loaded = false;
    quint64 m_generation = 0;
    QDateTime m_validUntil;
    PricingSettings m_settings;
    CustomerInfo m_customer;
    PriceTableInfo m_table;
    std::vector<Product> m_products; // sorted by name, then id
    QHash<QString, int> m_byId;
    std::vector<TaxRow> m_taxes;
    std::vector<PromoTable> m_promoTables;
    QHash<QString, int> m_promoById;
    std::vector<PromoItem> m_items; // grouped by product, 'A' before 'F'
    QSet<int> m_inOrder;            // products with a working quantity above 0
    SearchIndex m_search;           // search texts in product order

    struct Cache
    {
        std::vector<PricedItem> values;
        std::vector<bool> valid;
    };
    mutable Cache m_cache[2];
};

} // namespace quorvel::order
