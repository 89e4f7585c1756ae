// Pricing engine at the "large" scale. Every figure is compared with a
// baseline measured in this same run:
//   load            vs one SELECT of the same product rows through the
//                   engine's own statement interface (NativeRows)  (<= 1.2x)
//   re-price        vs load                                         (<= 1 %)
//   search keystroke vs load                                        (<= 2 %)
//   quantity change: the four source queries and the join per build
//                   vs the engine                                   (>= 20x faster)
//   memory added by a loaded engine                                 (<= 150 MB)

#include "../BenchFolder.h"
#include "../LargeCatalogue.h"
#include "../TimingCollector.h"
#include "base/Clock.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "db/NativeRows.h"
#include "db/SchemaUpgrade.h"
#include "demodata/DemoData.h"
#include "order/GeneralBlocks.h"
#include "order/Pricing.h"
#include "order/PricingEngine.h"
#include "order/WorkingOrder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QSqlRecord>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace quorvel;
using namespace quorvel::order;

namespace {

const QDate &kToday = bench::kDemoDay;
constexpr quint32 kSeed = bench::kDemoSeed;
const QString &kUser = bench::kDemoUser;

// State shared by every benchmark. main fills all of it before any benchmark runs, and the
// benchmarks only read it, apart from the quantities they change through the engine and the
// working order.
struct Context
{
    QSqlDatabase db;
    QString cliente;
    QString tabela;
    PricingSettings settings;
    std::unique_ptr<PricingEngine> engine; // loaded once for the per-change figures
    // Product indices into the loaded engine that the quantity benchmarks cycle through. main
    // takes every 61st index from 0; with 610 products that gives 0, 61, …, 549, ten candidates.
    // The cycling takes n % size, so the vector must not be empty.
    QVector<int> inOrderCandidates;
};
Context ctx;

// ---------------------------------------------------------------------------
// Database

QString prepareDatabase(QString *error)
{
    // Returns the path of the generated catalogue, or an empty string with *error set; main treats
    // empty as failure.
    return bench::largeCatalogue(QStringLiteral("pricing"), kSeed, kToday, kUser, error);
}

// ---------------------------------------------------------------------------
// Memory

size_t heapInUse()
{
    // Returns freed heap memory to the system first, so the resident figure read next to this one
    // reflects live data rather than pages malloc is still holding. The sum is the bytes malloc
    // has handed out in its arenas plus those in separately mapped large blocks; main takes it
    // before and after a load and subtracts.
    malloc_trim(0);
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Resident set size from /proc/self/statm. The second field is the resident page count, which is
// multiplied by 4096 bytes per page. Returns 0 when the file cannot be opened or has fewer than
// two fields.
size_t residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? size_t(parts[1].toLongLong()) * 4096 : 0;
}

// ---------------------------------------------------------------------------
// The straightforward way: on every build, the four source sets are read
// from the database and joined in memory.

struct BaselineRow
{
    // One row of the straightforward build: just what a grid row shows once the winning price is
    // known.
    QString produtoId;
    QString nome;
    Money precoLiquido;
    Money totalLiquido;
    Money valorSt;
    qint64 prazoView = 0;
};

// The best promotional line of one kind for one product, kept per product id by the promotions
// query below.
struct PromoRow
{
    QString tabelaId;
    PriceSource source;
};

std::vector<BaselineRow> straightforwardBuild(const QSqlDatabase &db)
{
    // Reads the customer from the loaded engine, so ctx.engine must be loaded before this is
    // called.
    const CustomerInfo &c = ctx.engine->customer();
    GeneralBlocks blocks;
    // The general blocks are loaded on every build, as everything else is here. Products they
    // forbid are dropped after the SQL, in memory.
    blocks.load(db, {c.clienteId, c.uf, c.cidadeId});

    struct Base
    {
        QString id, nome, fab, forn, grupo;
        std::optional<qint64> qty;
        bool tax = false;
        Money ri, iva, ric, icmsi;
    };
    QHash<QString, Base> base;
    {
        // Products the customer may see: category and stock rows are required, while the ST row
        // for the customer's state is optional. Rows blocked for this customer are excluded in
        // SQL.
        QSqlQuery q = db::exec(db, QStringLiteral(
                                       "SELECT p.PRODUTO_ID, p.NOME_PRODUTO, p.FABRICANTE_ID, p.FORNECEDOR_ID, p.GRUPO_ID, "
                                       "p.QUANTIDADE, c.NOME_CATEGORIA, e.QUANTIDADE, s.PRODUTO_ID, s.REDUTOR_INTERNO, "
                                       "s.IVA_INTERNO, s.REDUTOR_INTERNO_ICMS, s.ICMS_INTERNO, p.CODIGO_BARRA, p.REFERENCIA, "
                                       "p.PRINCIPIO_ATIVO, p.NOME_FABRICANTE, p.EMBALAGEM_PADRAO, p.PMC, p.TRIBUTACAO "
                                       "FROM PRODUTOS p JOIN CATEGORIA c ON c.CATEGORIA_ID = p.CATEGORIA_ID "
                                       "JOIN ESTOQUE e ON e.PRODUTO_ID = p.PRODUTO_ID "
                                       "LEFT JOIN PRODUTOS_ST s ON s.PRODUTO_ID = p.PRODUTO_ID AND s.UF = :uf "
                                       "WHERE NOT EXISTS (SELECT 1 FROM PRODUTOS_BLO_CLIENTE b WHERE b.PRODUTO_ID = p.PRODUTO_ID "
                                       "AND b.CLIENTE_ID = :cliente)"),
                               {{":uf", c.uf}, {":cliente", c.clienteId}});
        while (q.next()) {
            Base b;
            b.id = q.value(0).toString();
            b.nome = q.value(1).toString();
            b.fab = q.value(2).toString();
            b.forn = q.value(3).toString();
            b.grupo = q.value(4).toString();
            // Filtered before any money is parsed, so a blocked product costs only its five id and
            // name reads.
            if (!blocks.allows(b.fab, b.forn, b.grupo, b.id))
                continue;
            // A null working quantity leaves qty empty, and the join later uses 0 for it; the
            // total of a product not in the order is therefore zero.
            if (!q.value(5).isNull())
                b.qty = q.value(5).toLongLong();
            // A product is under ST exactly when the left-joined PRODUTOS_ST row exists, seen as a
            // non-null s.PRODUTO_ID.
            b.tax = !q.value(8).isNull();
            b.ri = Money::fromVariant(q.value(9));
            b.iva = Money::fromVariant(q.value(10));
            b.ric = Money::fromVariant(q.value(11));
            b.icmsi = Money::fromVariant(q.value(12));
            base.insert(b.id, b);
        }
    }
    struct Table
    {
        PriceSource source;
        qint64 prazoTabela = 0;
    };
    QHash<QString, Table> table;
    {
        // The customer's price table, with the group term for the product's group on the same
        // table when one exists.
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT t.PRODUTO_ID, t.PRECO, t.PRECO_MINIMO, t.DESCONTO1, t.DESCONTO2, "
                                                  "t.DESCONTO3, t.PRAZO, g.PRAZO FROM TABELA_PRECO_ITEM t "
                                                  "JOIN PRODUTOS p ON p.PRODUTO_ID = t.PRODUTO_ID "
                                                  "LEFT JOIN GRUPO_PRODUTO_PRAZO g ON g.GRUPO_ID = p.GRUPO_ID "
                                                  "AND g.TABELA_ID = t.TABELA_ID WHERE t.TABELA_ID = :tabela"),
                               {{":tabela", ctx.tabela}});
        while (q.next()) {
            Table t;
            const Money preco = Money::fromVariant(q.value(1));
            t.source.preco = preco;
            // The net price comes from the list price and the first two discounts. The third
            // discount is carried separately for chooseWinner.
            t.source.precoLiquido = netPrice(preco, Money::fromVariant(q.value(3)), Money::fromVariant(q.value(4)));
            // A null minimum price becomes Money::fromRaw(100) rather than zero.
            t.source.precoMinimo = q.value(2).isNull() ? Money::fromRaw(100) : Money::fromVariant(q.value(2));
            t.source.desconto3 = Money::fromVariant(q.value(5));
            const qint64 group = q.value(7).toLongLong();
            // A positive group term wins over the item term. A null group term reads as 0 and
            // falls back: group 45 and item 30 give 45, no group row and item 30 give 30.
            t.prazoTabela = group > 0 ? group : q.value(6).toLongLong();
            t.source.prazo = t.prazoTabela;
            table.insert(q.value(0).toString(), t);
        }
    }
    // Reads the promotional lines of one type that are valid for this customer and keeps the
    // cheapest per product. A table is valid when it starts by today plus difDataInicialPromo and
    // ends no earlier than today plus difDataFinalPromo. It must also list no customers at all, or
    // list this one. The product's working quantity, with null counted as 1, must be at least the
    // line's minimum, and no more than its maximum unless that maximum is 0.
    auto promotions = [&](const char *tipo) {
        QHash<QString, PromoRow> best;
        QSqlQuery q = db::exec(
            db,
            QStringLiteral("SELECT i.PRODUTO_ID, i.TABELA_ID, i.PRECO, i.PRECO_MINIMO, i.DESCONTO1, i.DESCONTO2, i.DESCONTO3, "
                           "i.PRAZO FROM TABELA_PROMOCIONAL_ITEM i "
                           "JOIN TABELA_PROMOCIONAL tp ON tp.TABELA_ID = i.TABELA_ID "
                           "JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
                           "WHERE tp.TIPO = :tipo AND tp.DATA_INICIAL <= :inicio AND tp.DATA_FINAL >= :fim "
                           "AND (NOT EXISTS (SELECT 1 FROM TABELA_PROMOCIONAL_CLIENTE x WHERE x.TABELA_ID = tp.TABELA_ID) "
                           "OR EXISTS (SELECT 1 FROM TABELA_PROMOCIONAL_CLIENTE x WHERE x.TABELA_ID = tp.TABELA_ID "
                           "AND x.CLIENTE_ID = :cliente)) "
                           "AND i.QUANTIDADE <= COALESCE(p.QUANTIDADE, 1) "
                           "AND (i.QUANTIDADE_MAXIMA = 0 OR COALESCE(p.QUANTIDADE, 1) <= i.QUANTIDADE_MAXIMA)"),
            {{":tipo", QString::fromLatin1(tipo)},
             {":inicio", Clock::today().addDays(ctx.settings.difDataInicialPromo)},
             {":fim", Clock::today().addDays(ctx.settings.difDataFinalPromo)},
             {":cliente", c.clienteId}});
        while (q.next()) {
            PromoRow r;
            r.tabelaId = q.value(1).toString();
            r.source.preco = Money::fromVariant(q.value(2));
            r.source.precoLiquido = netPrice(r.source.preco, Money::fromVariant(q.value(4)), Money::fromVariant(q.value(5)));
            r.source.precoMinimo = Money::fromVariant(q.value(3));
            // The third discount and the term are set only when the line carries them; otherwise
            // the PriceSource defaults stay.
            if (!q.value(6).isNull())
                r.source.desconto3 = Money::fromVariant(q.value(6));
            if (!q.value(7).isNull())
                r.source.prazo = q.value(7).toLongLong();
            const QString id = q.value(0).toString();
            auto it = best.find(id);
            // Strictly lower net price replaces, so of two equally priced lines the first one read
            // is kept.
            if (it == best.end() || r.source.precoLiquido < it->source.precoLiquido)
                best.insert(id, r);
        }
        return best;
    };
    // The same query once for type "A" and once for type "F"; both results go to chooseWinner
    // below.
    const QHash<QString, PromoRow> open = promotions("A");
    const QHash<QString, PromoRow> combos = promotions("F");

    std::vector<BaselineRow> rows;
    rows.reserve(size_t(base.size()));
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        const auto t = table.constFind(it.key());
        // A product with no row in the customer's price table is not listed, even if a promotion
        // covers it.
        if (t == table.constEnd())
            continue;
        const auto p = open.constFind(it.key());
        const auto pc = combos.constFind(it.key());
        // An absent promotion is passed as a null pointer, so chooseWinner sees at most the table
        // price and the two promotional sources.
        const WinningPrice w = chooseWinner(t->source, p == open.constEnd() ? nullptr : &p->source,
                                            pc == combos.constEnd() ? nullptr : &pc->source);
        BaselineRow r;
        r.produtoId = it->id;
        r.nome = it->nome;
        r.precoLiquido = w.precoLiquido;
        r.totalLiquido = quantityMoney(it->qty.value_or(0)) * w.precoLiquido;
        if (it->tax)
            r.valorSt = substitutionTax(w.precoLiquido, it->ri, it->iva, it->ric, it->icmsi);
        // The displayed term combines the winner's term, the table term and the customer's maximum
        // average term.
        r.prazoView = termView(w.prazo, t->prazoTabela, c.prazoMedioMaximo);
        rows.push_back(std::move(r));
    }
    // Sorted by name, so the result matches the order of a product listing, and the sort is part
    // of the measured cost.
    std::sort(rows.begin(), rows.end(), [](const BaselineRow &a, const BaselineRow &b) { return a.nome < b.nome; });
    return rows;
}

// ---------------------------------------------------------------------------
// Benchmarks

const QString kMainSelect = QStringLiteral(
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

// The floor: the same product rows through the engine's own statement
// interface, on an attachment of its own as the engine's load opens one,
// every cell unpacked and its text copied once.
void BM_NativeSelect(benchmark::State &state)
{
    size_t rows = 0;
    // NativeRows takes positional parameters, so both named parameters become "?". The bound
    // values follow in the same order, uf first and then tabela, as they appear in the statement.
    const QString sql = QString(kMainSelect).replace(QStringLiteral(":uf"), QStringLiteral("?")).replace(
        QStringLiteral(":tabela"), QStringLiteral("?"));
    for (auto _ : state) {
        // A new NativeRows each iteration, so opening its attachment is part of the floor, as it
        // is part of the engine's load.
        db::NativeRows native(ctx.db);
        std::vector<QByteArray> texts;
        texts.reserve(30000 * 16);
        std::int64_t sum = 0;
        // Reset every iteration, so the counter reports the row count of the last one.
        rows = 0;
        const bool ok = native.forEachRow(sql, {ctx.engine->customer().uf, ctx.tabela}, {},
                                          [&](const db::NativeCell *cells, int count) {
                                              ++rows;
                                              for (int i = 0; i < count; ++i) {
                                                  // Text cells are copied into owned byte arrays;
                                                  // every other cell is read as an integer and summed.
                                                  // Together with DoNotOptimize this keeps each cell's
                                                  // unpacking from being optimised away.
                                                  if (cells[i].type == db::NativeCell::Type::Text)
                                                      texts.emplace_back(cells[i].text.data(), cells[i].text.size());
                                                  else
                                                      sum += cells[i].integer;
                                              }
                                          });
        // A failed statement marks the benchmark as skipped with the engine's message; main then
        // sees no time for it and prints no line that needs it.
        if (!ok)
            state.SkipWithError(qPrintable(native.error()));
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = double(rows);
}

// The former floor: the same rows through the Qt driver into QVariantLists.
void BM_PlainSelect(benchmark::State &state)
{
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<QVariantList> out;
        out.reserve(30000);
        QSqlQuery q = db::exec(ctx.db, kMainSelect, {{":uf", ctx.engine->customer().uf}, {":tabela", ctx.tabela}});
        // kMainSelect selects exactly 39 columns; each one is read into the row's QVariantList.
        const int columns = 39;
        while (q.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << q.value(i);
            out.push_back(std::move(row));
        }
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["rows"] = double(rows);
}

void BM_EngineLoad(benchmark::State &state)
{
    size_t products = 0, items = 0;
    for (auto _ : state) {
        // The engine is created and destroyed inside the timed loop, so freeing its data is part
        // of the load figure.
        PricingEngine e;
        const auto r = e.load(ctx.db, ctx.cliente, ctx.tabela, ctx.settings);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.message));
        // Both counters come from the last iteration; every load of the same database gives the
        // same counts.
        products = size_t(e.productCount());
        items = e.promoItems().size();
    }
    state.counters["products"] = double(products);
    state.counters["promo_lines"] = double(items);
}

// The same load through the connection (as inside a caller's transaction).
void BM_EngineLoadThroughQtDriver(benchmark::State &state)
{
    for (auto _ : state) {
        PricingEngine e;
        // Reads through the Qt connection instead of a separate attachment, the path used inside a
        // caller's transaction.
        const auto r = e.load(ctx.db, ctx.cliente, ctx.tabela, ctx.settings, LoadReader::Path::Connection);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.message));
    }
}

void BM_Reprice(benchmark::State &state)
{
    PricingEngine &e = *ctx.engine;
    const QVector<int> &c = ctx.inOrderCandidates;
    qint64 n = 0;
    for (auto _ : state) {
        // Cycles through the candidates with quantities 1 to 15: n = 16 picks candidate 16 % size
        // and sets quantity 2. Only the engine changes; nothing is written to the database.
        const int index = c[int(n % c.size())];
        e.setQuantity(index, 1 + n % 15, Clock::now());
        benchmark::DoNotOptimize(e.priced(index, GridKind::Products));
        benchmark::DoNotOptimize(e.priced(index, GridKind::InOrder));
        benchmark::DoNotOptimize(e.orderSums());
        ++n;
    }
}

void BM_RepriceWithWrite(benchmark::State &state)
{
    PricingEngine &e = *ctx.engine;
    WorkingOrder w(ctx.db);
    const QVector<int> &c = ctx.inOrderCandidates;
    qint64 n = 0;
    for (auto _ : state) {
        const int index = c[int(n % c.size())];
        // The working order is written first, and its returned timestamp is given to the engine,
        // so the engine and the stored row agree on the change time. This write is also what the
        // straightforward figure pays, which keeps the 20x comparison even.
        const QDateTime when = w.setQuantity(e.product(index).produtoId, 1 + n % 15);
        e.setQuantity(index, 1 + n % 15, when);
        benchmark::DoNotOptimize(e.priced(index, GridKind::Products));
        benchmark::DoNotOptimize(e.orderSums());
        ++n;
    }
}

void BM_StraightforwardQuantityChange(benchmark::State &state)
{
    WorkingOrder w(ctx.db);
    const QVector<int> &c = ctx.inOrderCandidates;
    qint64 n = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const int index = c[int(n % c.size())];
        // The same write as RepriceWithWrite, with the same product and quantity sequence,
        // followed by a full rebuild from the database.
        w.setQuantity(ctx.engine->product(index).produtoId, 1 + n % 15);
        // Uses ctx.engine only for the product id and the customer; the rows themselves come from
        // the database alone.
        const std::vector<BaselineRow> built = straightforwardBuild(ctx.db);
        rows = built.size();
        benchmark::DoNotOptimize(built);
        ++n;
    }
    state.counters["rows"] = double(rows);
}

void BM_SearchKeystroke(benchmark::State &state)
{
    // Successive prefixes of one search, as typed key by key. The 14 entries match the n % 14
    // below.
    static const char *const typed[] = {"D", "DI", "DIP", "DIPI", "DIPIR", "DIPIRO", "DIPIRON", "DIPIRONA",
                                        "DIPIRONA ", "DIPIRONA 5", "DIPIRONA 50", "DIPIRONA 500", "DIPIRONA 500M",
                                        "DIPIRONA 500MG"};
    PricingEngine &e = *ctx.engine;
    qint64 n = 0;
    size_t found = 0;
    for (auto _ : state) {
        ProductQuery q;
        q.value = QString::fromLatin1(typed[n % 14]);
        // Each keystroke is a fresh query on the loaded engine, with no state kept from the
        // previous prefix.
        const QVector<int> rows = e.productList(q);
        found = size_t(rows.size());
        benchmark::DoNotOptimize(rows);
        ++n;
    }
    state.counters["last_found"] = double(found);
}

void BM_FullListing(benchmark::State &state)
{
    PricingEngine &e = *ctx.engine;
    size_t found = 0;
    for (auto _ : state) {
        // An empty query lists every product, and each listed row is priced, as the grid does when
        // it shows the full list.
        const QVector<int> rows = e.productList(ProductQuery());
        for (int i : rows)
            benchmark::DoNotOptimize(e.priced(i, GridKind::Products));
        found = size_t(rows.size());
    }
    state.counters["listed"] = double(found);
}

// The order refresh re-reads the working-order columns (other windows write
// them) before the in-order grid is listed again.
void BM_RefreshWorkingOrder(benchmark::State &state)
{
    PricingEngine &e = *ctx.engine;
    for (auto _ : state) {
        // Re-reads the working-order columns from the database and lists the in-order grid again
        // with its sums.
        benchmark::DoNotOptimize(e.refreshWorkingOrder(ctx.db));
        benchmark::DoNotOptimize(e.inOrderList());
        benchmark::DoNotOptimize(e.orderSums());
    }
}

// Seconds per iteration of every finished benchmark.

} // namespace

int main(int argc, char **argv)
{
    // The Qt SQL classes need an application object before the connection is opened.
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // The temporary directory serves as the program folder for the run and is removed when main
    // returns.
    bench::useProgramFolder(home, kToday);

    QString error;
    const QString source = prepareDatabase(&error);
    if (source.isEmpty()) {
        std::fprintf(stderr, "cannot build the catalogue: %s\n", qPrintable(error));
        return 1;
    }
    // The benchmarks run on a copy opened as the program database, so their writes never reach the
    // generated catalogue.
    if (!bench::openCopyAsProgramDatabase(home, source, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ctx.db = db::connection();
    ctx.settings = PricingSettings::read(ctx.db);
    // A customer under ST with the largest price table it may use: of the
    // first few, the one that sees the most products.
    {
        // Up to six customers under ST with the price tables they may use, largest table first.
        // The ordering makes the candidate set the same on every run.
        QSqlQuery q = db::exec(ctx.db, QStringLiteral(
                                           "select first 6 c.cliente_id, t.tabela_id from clientes c "
                                           "join tabela_preco_cliente t on t.cliente_id = c.cliente_id "
                                           "where c.st = 'S' order by (select count(*) from tabela_preco_item i "
                                           "where i.tabela_id = t.tabela_id) desc, c.cliente_id, t.tabela_id"));
        QList<QPair<QString, QString>> candidates;
        while (q.next())
            candidates << qMakePair(q.value(0).toString(), q.value(1).toString());
        // Releases the result set before the probe loads run on the same connection.
        q.finish();
        int best = -1;
        for (const auto &c : candidates) {
            PricingEngine probe;
            // Each candidate is probed with a full load, and the one that sees the most products
            // wins; a tie keeps the earlier one. If every probe fails, cliente stays empty and the
            // measured load below fails, ending the run.
            if (probe.load(ctx.db, c.first, c.second, ctx.settings).ok && probe.productCount() > best) {
                best = probe.productCount();
                ctx.cliente = c.first;
                ctx.tabela = c.second;
            }
        }
    }
    // A working order of 40 items.
    db::exec(ctx.db, QStringLiteral("update produtos set quantidade = null where quantidade is not null"));
    db::exec(ctx.db, QStringLiteral("update produtos set quantidade = 3, data_hora_alteracao = :d "
                                    "where produto_id in (select first 40 skip 100 produto_id from tabela_preco_item "
                                    "where tabela_id = :t order by produto_id)"),
             {{":d", Clock::now()}, {":t", ctx.tabela}});

    // Memory: warm the database cache with one load, then measure another.
    {
        // The first load warms the database cache and is destroyed before the measurement. What
        // the second load adds is then the engine's own data, not the cache.
        PricingEngine warm;
        warm.load(ctx.db, ctx.cliente, ctx.tabela, ctx.settings);
    }
    const size_t heapBefore = heapInUse();
    const size_t rssBefore = residentBytes();
    ctx.engine = std::make_unique<PricingEngine>();
    const auto loaded = ctx.engine->load(ctx.db, ctx.cliente, ctx.tabela, ctx.settings);
    if (!loaded.ok) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(loaded.message));
        return 1;
    }
    // Price every listed row once, as a full listing does.
    for (int i : ctx.engine->productList(ProductQuery()))
        ctx.engine->priced(i, GridKind::Products);
    // Taken before the candidate list and the benchmark library allocate anything, so only the
    // engine's load and pricing lie between the two readings.
    const size_t heapAfter = heapInUse();
    const size_t rssAfter = residentBytes();
    for (int i = 0; i < ctx.engine->productCount(); i += 61)
        ctx.inOrderCandidates << i;

    benchmark::Initialize(&argc, argv);
    // The millisecond-scale benchmarks get at least two seconds each, so they run enough
    // iterations to give a stable mean.
    benchmark::RegisterBenchmark("NativeSelect", BM_NativeSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("PlainSelect", BM_PlainSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("EngineLoadThroughQtDriver", BM_EngineLoadThroughQtDriver)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("EngineLoad", BM_EngineLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("Reprice", BM_Reprice)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RepriceWithWrite", BM_RepriceWithWrite)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("StraightforwardQuantityChange", BM_StraightforwardQuantityChange)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("SearchKeystroke", BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FullListing", BM_FullListing)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("RefreshWorkingOrder", BM_RefreshWorkingOrder)->Unit(benchmark::kMillisecond);
    quorvel::bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // A missing name gives 0, for a skipped or unrun benchmark. Every line below that uses a time
    // is printed only when its inputs are positive.
    auto s = [&](const char *name) {
        const auto it = collector.seconds.find(name);
        return it == collector.seconds.end() ? 0.0 : it->second;
    };
    const double load = s("EngineLoad"), native = s("NativeSelect"), plain = s("PlainSelect"),
                 loadQt = s("EngineLoadThroughQtDriver"), reprice = s("Reprice"),
                 repriceWrite = s("RepriceWithWrite"), naive = s("StraightforwardQuantityChange"),
                 search = s("SearchKeystroke");
    const double heapMb = double(heapAfter - heapBefore) / (1024.0 * 1024.0);
    const double rssMb = double(rssAfter - rssBefore) / (1024.0 * 1024.0);
    auto verdict = [](bool ok) { return ok ? "met" : "NOT MET"; };
    std::printf("\nPricing engine, large scale (%d listed products, %zu promotional lines for the customer)\n",
                ctx.engine->productCount(), ctx.engine->promoItems().size());
    std::printf("%-44s %12s %12s %10s %8s\n", "figure", "measured", "baseline", "ratio", "target");
    if (load > 0 && native > 0)
        std::printf("%-44s %10.1f ms %10.1f ms %9.2fx %8s  (<= 1.2x)\n", "engine load vs native SELECT", load * 1e3,
                    native * 1e3, load / native, verdict(load / native <= 1.2));
    // operator[] yields 0 for a missing entry, which the check below then rejects.
    const double loadCpu = collector.cpuSeconds["EngineLoad"], nativeCpu = collector.cpuSeconds["NativeSelect"];
    if (loadCpu > 0 && nativeCpu > 0)
        std::printf("%-44s %10.1f ms %10.1f ms %9.2fx   (same figure in CPU time)\n",
                    "engine load vs native SELECT, CPU", loadCpu * 1e3, nativeCpu * 1e3, loadCpu / nativeCpu);
    if (load > 0 && plain > 0)
        std::printf("%-44s %10.1f ms %10.1f ms %9.2fx   (information: the former floor)\n",
                    "engine load vs Qt-driver SELECT", load * 1e3, plain * 1e3, load / plain);
    if (loadQt > 0 && plain > 0)
        std::printf("%-44s %10.1f ms %10.1f ms %9.2fx   (information: inside a transaction)\n",
                    "load through the Qt driver vs Qt SELECT", loadQt * 1e3, plain * 1e3, loadQt / plain);
    if (load > 0 && reprice > 0)
        std::printf("%-44s %10.2f us %10.1f ms %9.4f%% %8s  (<= 1 %%)\n", "re-price one quantity change vs load",
                    reprice * 1e6, load * 1e3, 100 * reprice / load, verdict(reprice / load <= 0.01));
    if (load > 0 && search > 0)
        std::printf("%-44s %10.2f us %10.1f ms %9.4f%% %8s  (<= 2 %%)\n", "search keystroke vs load", search * 1e6,
                    load * 1e3, 100 * search / load, verdict(search / load <= 0.02));
    // Both sides include the same working-order write, so the ratio compares only in-memory
    // re-pricing with the full rebuild.
    if (naive > 0 && repriceWrite > 0)
        std::printf("%-44s %10.2f us %10.1f ms %9.0fx %8s  (>= 20x)\n", "quantity change: engine vs straightforward",
                    repriceWrite * 1e6, naive * 1e3, naive / repriceWrite, verdict(naive / repriceWrite >= 20));
    std::printf("%-44s %10.1f MB %12s %10s %8s  (<= 150 MB; resident %+.1f MB)\n", "memory added by the loaded engine",
                heapMb, "-", "-", verdict(heapMb <= 150), rssMb);
    if (load > 0 && s("RefreshWorkingOrder") > 0)
        std::printf("%-44s %10.2f ms %10.1f ms %9.2f%%   (information)\n", "order refresh: working order re-read vs load",
                    s("RefreshWorkingOrder") * 1e3, load * 1e3, 100 * s("RefreshWorkingOrder") / load);
    // The engine and the local database handle are released before the connection is closed, so no
    // handle still uses it when it is removed.
    ctx.engine.reset();
    ctx.db = QSqlDatabase();
    db::closeConnection(db::kMainConnection);
    return 0;
}
