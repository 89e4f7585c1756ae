// The promotions and combos windows at the "large" scale. Every figure is
// compared with the pricing engine's load for the same customer and price
// table, measured in this same run:
//   promotions window opening (unavailable combos, promotion list)   <= 25 % of the load
//   combos window opening (unavailable combos, kits and their lines) <= 25 % of the load
//   quantity typed in the promotions window (chain, write, re-read of
//   the expanded promotion's lines)                                   <= 5 % of the load

#include "../BenchFolder.h"
#include "../LargeCatalogue.h"
#include "../TimingCollector.h"
#include "base/Clock.h"
#include "db/Connection.h"
#include "order/CombosDesc.h"
#include "order/PricingEngine.h"
#include "promo/ComboKits.h"
#include "promo/PromotionQuantity.h"
#include "promo/Promotions.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace quorvel;
using namespace quorvel::promo;

namespace {

const QDate &kToday = bench::kDemoDay;
constexpr quint32 kSeed = bench::kDemoSeed;
const QString &kUser = bench::kDemoUser;

struct Context
{
    QSqlDatabase db;
    PromoContext context;
    PromoSettings settings;
    QString expanded;                // the promotion whose lines are typed into
    QVector<PromotionLine> lines;    // its lines as the window shows them
    size_t promotions = 0, kits = 0; // what the windows list
};
Context ctx;

void BM_EngineLoad(benchmark::State &state)
{
    for (auto _ : state) {
        order::PricingEngine e;
        const auto r = e.load(ctx.db, ctx.context.clienteId, ctx.context.tabelaId, ctx.settings.pricing);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.message));
        benchmark::DoNotOptimize(e.productCount());
    }
}

void BM_PromotionsOpen(benchmark::State &state)
{
    for (auto _ : state) {
        PromotionCatalog catalog(ctx.db, ctx.settings);
        catalog.open(ctx.context, order::CombosDesc(ctx.db, ctx.context.clienteId), kToday);
        ctx.promotions = size_t(catalog.promotions().size());
        benchmark::DoNotOptimize(catalog.promotions());
    }
    state.counters["promotions"] = double(ctx.promotions);
}

void BM_CombosOpen(benchmark::State &state)
{
    for (auto _ : state) {
        ComboKits kits(ctx.db, ctx.settings);
        kits.open(ctx.context, order::CombosDesc(ctx.db, ctx.context.clienteId), kToday);
        ctx.kits = size_t(kits.kits().size());
        benchmark::DoNotOptimize(kits.totalEmPedido());
    }
    state.counters["kits"] = double(ctx.kits);
}

// One quantity typed in "Qtde." of the expanded promotion: the chain and
// its write, then the re-read of that promotion's lines.
void BM_PromotionQuantity(benchmark::State &state)
{
    PromotionCatalog catalog(ctx.db, ctx.settings);
    catalog.open(ctx.context, order::CombosDesc(ctx.db, ctx.context.clienteId), kToday);
    PromotionQuantityChain chain(ctx.db, ctx.settings);
    qint64 n = 0;
    for (auto _ : state) {
        const PromotionLine &line = ctx.lines[int(n % ctx.lines.size())];
        PromotionLine current = line;
        current.quantidade.reset();
        chain.commit(current, QString::number(line.qtdMin + (n % 2)));
        benchmark::DoNotOptimize(catalog.lines(ctx.expanded));
        ++n;
    }
    state.counters["lines"] = double(ctx.lines.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    bench::useProgramFolder(home, kToday);

    QString error;
    const QString source = bench::largeCatalogue(QStringLiteral("promo"), kSeed, kToday, kUser, &error);
    if (source.isEmpty() || !bench::openCopyAsProgramDatabase(home, source, &error)) {
        std::fprintf(stderr, "cannot prepare the catalogue: %s\n", qPrintable(error));
        return 1;
    }
    ctx.db = db::connection();
    ctx.settings.pricing = order::PricingSettings::read(ctx.db);
    ctx.settings.qtdEstoquePopup = Money(10);
    ctx.settings.percEmbPadrao = Money(80);
    // The customer and table of the pricing benchmark: a customer under ST
    // with the largest price table it may use.
    {
        const std::optional<bench::PricedCustomer> customer = bench::largestTableCustomer(ctx.db);
        if (!customer) {
            std::fprintf(stderr, "no customer with a price table\n");
            return 1;
        }
        const QString cnpj = customer->cnpj, tabela = customer->tabelaId;
        const std::optional<PromoContext> c = PromoContext::read(ctx.db, cnpj, tabela);
        if (!c) {
            std::fprintf(stderr, "customer or table not found\n");
            return 1;
        }
        ctx.context = *c;
    }
    // The open promotion with the most lines is the one typed into.
    {
        PromotionCatalog catalog(ctx.db, ctx.settings);
        catalog.open(ctx.context, order::CombosDesc(ctx.db, ctx.context.clienteId), kToday);
        for (const PromotionRow &p : catalog.promotions()) {
            if (p.combo)
                continue;
            QVector<PromotionLine> lines = catalog.lines(p.tabelaId);
            if (lines.size() > ctx.lines.size()) {
                ctx.lines = std::move(lines);
                ctx.expanded = p.tabelaId;
            }
        }
        if (ctx.lines.isEmpty()) {
            std::fprintf(stderr, "no open promotion with lines for the customer\n");
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("EngineLoad", BM_EngineLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("PromotionsOpen", BM_PromotionsOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("CombosOpen", BM_CombosOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("PromotionQuantity", BM_PromotionQuantity)->Unit(benchmark::kMillisecond)->MinTime(2.0);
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
    auto verdict = [](bool ok) { return ok ? "met" : "NOT MET"; };
    std::printf("\nPromotions and combos, large scale (%zu promotions and %zu kits listed; typed into a promotion of "
                "%lld lines)\n",
                ctx.promotions, ctx.kits, static_cast<long long>(ctx.lines.size()));
    std::printf("%-46s %12s %12s %10s %8s\n", "figure", "measured", "engine load", "ratio", "target");
    struct Figure
    {
        const char *name;
        const char *label;
        double target;
    };
    for (const Figure &f : {Figure{"PromotionsOpen", "promotions window opening", 0.25},
                            Figure{"CombosOpen", "combos window opening", 0.25},
                            Figure{"PromotionQuantity", "quantity typed in the promotions window", 0.05}}) {
        const double t = s(f.name);
        if (load <= 0 || t <= 0)
            continue;
        std::printf("%-46s %10.2f ms %10.1f ms %9.2f%% %8s  (<= %.0f %%; CPU %.2f ms vs %.1f ms)\n", f.label, t * 1e3,
                    load * 1e3, 100 * t / load, verdict(t / load <= f.target), f.target * 100, cpu(f.name) * 1e3,
                    cpu("EngineLoad") * 1e3);
    }
    ctx.db = QSqlDatabase();
    db::closeConnection(db::kMainConnection);
    return 0;
}
