// The order window's opening at the "large" scale, on the remembered
// customer and price table (the window selects them and reads the working
// order and its totals as it opens). Both figures run the real window,
// offscreen, in this same run:
//   first opening (the prices loaded)                           the floor
//   second opening, nothing changed (the kept engine and lists
//   handed to the new window; only the working order read)     <= 10 % of the first

#include "../BenchFolder.h"
#include "../LargeCatalogue.h"
#include "../TimingCollector.h"
#include "base/Installation.h"
#include "db/Connection.h"
#include "db/SessionSettings.h"
#include "order/KeptPricingEngine.h"
#include "order/WorkingOrder.h"
#include "order/ui/TFEmissaoPedido.h"
#include "support/ScriptedDialogPresenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace quorvel;
using namespace quorvel::order;

namespace {

const QDate &kToday = bench::kDemoDay;
constexpr quint32 kSeed = bench::kDemoSeed;
const QString &kUser = bench::kDemoUser;

struct Context
{
    std::shared_ptr<KeptOrderReads> kept;
    int products = 0;
    int inOrder = 0;
};
Context ctx;

// One opening as the home window does it: the window made with the shared
// engine, shown, its opening run; then closed.
bool openOnce(const std::shared_ptr<KeptOrderReads> &kept)
{
    TFEmissaoPedido window({}, QSqlDatabase(), nullptr, kept);
    window.show();
    QCoreApplication::processEvents(); // the opening runs right after the show
    return kept->prices.engine().isLoaded();
}

void BM_FirstOpening(benchmark::State &state)
{
    for (auto _ : state) {
        if (!openOnce(std::make_shared<KeptOrderReads>()))
            state.SkipWithError("the window did not load the prices");
    }
}

void BM_SecondOpening(benchmark::State &state)
{
    for (auto _ : state) {
        if (!openOnce(ctx.kept))
            state.SkipWithError("the window lost the prices");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    bench::useProgramFolder(home, kToday);
    ScriptedDialogPresenter dialogs; // a message would otherwise wait for a click

    QString error;
    const QString source = bench::largeCatalogue(QStringLiteral("pricing"), kSeed, kToday, kUser, &error);
    if (source.isEmpty() || !bench::openCopyAsProgramDatabase(home, source, &error)) {
        std::fprintf(stderr, "cannot prepare the catalogue: %s\n", qPrintable(error));
        return 1;
    }
    const QSqlDatabase db = db::connection();
    // A customer under ST with the largest price table it may use, remembered
    // as the window's defaults, and a working order of 50 products.
    const std::optional<bench::PricedCustomer> customer = bench::largestTableCustomer(db);
    if (!customer) {
        std::fprintf(stderr, "no customer with a price table\n");
        return 1;
    }
    const QString cnpj = customer->cnpj, tabelaId = customer->tabelaId;
    installation::setConfigValue(QStringLiteral("Padrao/CNPJ"), cnpj);
    installation::setConfigValue(QStringLiteral("Padrao/Tabela"), tabelaId);
    SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
    {
        QSqlQuery q = db::exec(db, QStringLiteral("select first 50 produto_id from tabela_preco_item where tabela_id = :t "
                                                  "order by produto_id"),
                               {{":t", tabelaId}});
        WorkingOrder working(db);
        while (q.next())
            working.setQuantity(q.value(0).toString(), 2);
    }

    ctx.kept = std::make_shared<KeptOrderReads>();
    if (!openOnce(ctx.kept)) {
        std::fprintf(stderr, "the order window did not load the prices (messages: %s)\n",
                     qPrintable(dialogs.texts().join(QStringLiteral(" | "))));
        return 1;
    }
    ctx.products = ctx.kept->prices.engine().productCount();
    ctx.inOrder = int(ctx.kept->prices.engine().inOrderList().size());

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_FirstOpening", BM_FirstOpening)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_SecondOpening", BM_SecondOpening)->Unit(benchmark::kMillisecond)->Iterations(20);
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const double first = collector.seconds["BM_FirstOpening"];
    const double second = collector.seconds["BM_SecondOpening"];
    const double firstCpu = collector.cpuSeconds["BM_FirstOpening"];
    const double secondCpu = collector.cpuSeconds["BM_SecondOpening"];
    std::printf("\n%d products in the price table, %d in the working order\n", ctx.products, ctx.inOrder);
    std::printf("first opening:  %.1f ms (CPU %.1f ms)\n", first * 1e3, firstCpu * 1e3);
    std::printf("second opening: %.1f ms (CPU %.1f ms)\n", second * 1e3, secondCpu * 1e3);
    if (first > 0 && firstCpu > 0)
        std::printf("second / first: %.1f %% (CPU %.1f %%), target <= 10 %%\n", 100 * second / first,
                    100 * secondCpu / firstCpu);
    if (!dialogs.requests.isEmpty())
        std::printf("messages shown: %s\n", qPrintable(dialogs.texts().join(QStringLiteral(" | "))));
    return 0;
}
