// The catalogue window's product look-up at the "large" scale, compared with
// the pricing engine's load for the same customer and price table measured
// in this same run:
//   look-up (page source read, product line, bands, best band) <= 2 % of the load
// The catalogue window keeps its prices loaded: a look-up prices one
// product, it does not load the catalogue again.

#include "../BenchFolder.h"
#include "../LargeCatalogue.h"
#include "../TimingCollector.h"
#include "base/Installation.h"
#include "catalog/CatalogOrder.h"
#include "catalog/SelectedProduct.h"
#include "db/Connection.h"
#include "order/PricingEngine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace quorvel;
using namespace quorvel::catalog;

namespace {

const QDate &kToday = bench::kDemoDay;
constexpr quint32 kSeed = bench::kDemoSeed;
const QString &kUser = bench::kDemoUser;

struct Context
{
    QSqlDatabase db;
    QString cnpj, clienteId, tabelaId;
    CatalogSettings settings;
    QStringList pages; // one catalogue page per product, the product picked
    std::unique_ptr<CatalogOrder> catalogue;
    size_t products = 0, bands = 0;
};
Context ctx;

// A catalogue page of a dozen products with one of them picked.
QString pageFor(const QString &produtoId, const QStringList &shown)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Catálogo</title></head>\n"
                                  "<body>\n<form><input type=\"hidden\" id=\"formProdutoSelecionado\" value=\"%1\"></form>\n")
                       .arg(produtoId.toULongLong());
    for (const QString &id : shown)
        html += QStringLiteral("<div class=\"produto\" onclick=\"escolher('%1')\"><img src=\"/imagens/produto/%1\">"
                               "<div class=\"nome\">PRODUTO %1 COM UM NOME COMPRIDO</div></div>\n")
                    .arg(id);
    return html + QStringLiteral("</body></html>\n");
}

void BM_EngineLoad(benchmark::State &state)
{
    for (auto _ : state) {
        order::PricingEngine e;
        const auto r = e.load(ctx.db, ctx.clienteId, ctx.tabelaId, ctx.settings.pricing);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.message));
        benchmark::DoNotOptimize(e.productCount());
    }
}

// The product button: the remembered customer and table read again, the page
// source read, the product line and its bands, the best band for a quantity.
void BM_Lookup(benchmark::State &state)
{
    qint64 n = 0;
    size_t bands = 0;
    for (auto _ : state) {
        if (!ctx.catalogue->useRememberedHeader())
            state.SkipWithError("no customer or table");
        const SelectedProduct picked = readSelectedProduct(ctx.pages[int(n % ctx.pages.size())]);
        const std::optional<ProductLine> line = ctx.catalogue->productLine(picked.produtoId);
        if (!line) {
            state.SkipWithError(qPrintable(QStringLiteral("no line for ") + picked.produtoId));
            break;
        }
        bands += size_t(line->bands.size());
        benchmark::DoNotOptimize(bestBand(line->bands, 12));
        ++n;
    }
    ctx.bands = n ? bands / size_t(n) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    bench::useProgramFolder(home, kToday);

    QString error;
    const QString source = bench::largeCatalogue(QStringLiteral("catalog"), kSeed, kToday, kUser, &error);
    if (source.isEmpty() || !bench::openCopyAsProgramDatabase(home, source, &error)) {
        std::fprintf(stderr, "cannot prepare the catalogue: %s\n", qPrintable(error));
        return 1;
    }
    ctx.db = db::connection();
    ctx.settings.pricing = order::PricingSettings::read(ctx.db);
    ctx.settings.percEmbPadrao = Money(80);
    // The customer and table of the pricing benchmark: a customer under ST
    // with the largest price table it may use.
    {
        const std::optional<bench::PricedCustomer> c = bench::largestTableCustomer(ctx.db);
        if (!c) {
            std::fprintf(stderr, "no customer with a price table\n");
            return 1;
        }
        ctx.cnpj = c->cnpj;
        ctx.clienteId = c->clienteId;
        ctx.tabelaId = c->tabelaId;
    }
    // The order window remembers them in Config.ini, where the catalogue
    // window reads them before each look-up.
    installation::setConfigValue(QStringLiteral("Padrao/CNPJ"), ctx.cnpj);
    installation::setConfigValue(QStringLiteral("Padrao/Tabela"), ctx.tabelaId);
    ctx.catalogue = std::make_unique<CatalogOrder>(ctx.db, ctx.settings, kToday);
    if (!ctx.catalogue->useHeader(ctx.cnpj, ctx.tabelaId)) {
        std::fprintf(stderr, "the catalogue could not load the customer's prices\n");
        return 1;
    }
    // Pages picking products that have promotional bands first, then others.
    {
        const order::PricingEngine &engine = ctx.catalogue->engine();
        ctx.products = size_t(engine.productCount());
        QStringList withBands, plain;
        for (int i = 0; i < engine.productCount() && withBands.size() < 200; ++i) {
            const QString id = engine.product(i).produtoId;
            (engine.ranges(i, order::GridKind::Products).isEmpty() ? plain : withBands) << id;
        }
        const QStringList picked = withBands + plain.mid(0, 50);
        for (qsizetype i = 0; i < picked.size(); ++i)
            ctx.pages << pageFor(picked[i], picked.mid((i / 12) * 12, 12));
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("EngineLoad", BM_EngineLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("Lookup", BM_Lookup)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    auto s = [&](const char *name) {
        const auto it = collector.seconds.find(name);
        return it == collector.seconds.end() ? 0.0 : it->second;
    };
    auto cpu = [&](const char *name) {
        const auto it = collector.cpuSeconds.find(name);
        return it == collector.cpuSeconds.end() ? 0.0 : it->second;
    };
    const double load = s("EngineLoad");
    const double lookup = s("Lookup");
    std::printf("\nCatalogue look-up, large scale (%zu products priced; %zu bands per looked-up product on average)\n",
                ctx.products, ctx.bands);
    std::printf("%-46s %12s %12s %10s %8s\n", "figure", "measured", "engine load", "ratio", "target");
    if (load > 0 && lookup > 0)
        std::printf("%-46s %10.3f ms %10.1f ms %9.3f%% %8s  (<= 2 %%; CPU %.3f ms vs %.1f ms)\n",
                    "product look-up in the catalogue window", lookup * 1e3, load * 1e3, 100 * lookup / load,
                    lookup / load <= 0.02 ? "met" : "NOT MET", cpu("Lookup") * 1e3, cpu("EngineLoad") * 1e3);
    ctx.catalogue.reset();
    ctx.db = QSqlDatabase();
    db::closeConnection(db::kMainConnection);
    return 0;
}
