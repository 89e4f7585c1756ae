// The dataset text of a large table (price table items): reading it in one
// pass against reading it through a JSON tree, and writing it directly
// against writing a JSON tree. Both baselines run in the same program.
#include "sync/Dataset.h"
#include "sync/PackedText.h"

#include <benchmark/benchmark.h>

using namespace quorvel::sync;

namespace {

// Builds a table shaped like price-table items: two VARCHAR key columns, both named in the index,
// then six numeric columns. Row i gets product key 100000 + i and table key i % 8, so each row's
// key pair is distinct. The price cycles through 500 values: row 503 gets 12.34 + 3.
Dataset priceItems(int rows)
{
    Dataset ds;
    ds.table = QStringLiteral("TABELA_PRECO_ITEM");
    ds.index = QStringLiteral("PRODUTO_ID;TABELA_ID");
    ds.fields << describeColumn(QStringLiteral("PRODUTO_ID"), QStringLiteral("VARCHAR"), QStringLiteral("(10)"))
              << describeColumn(QStringLiteral("TABELA_ID"), QStringLiteral("VARCHAR"), QStringLiteral("(10)"))
              << describeColumn(QStringLiteral("DESCONTO1"), QStringLiteral("NUMERIC"), QStringLiteral("(15,2)"))
              << describeColumn(QStringLiteral("DESCONTO2"), QStringLiteral("NUMERIC"), QStringLiteral("(15,2)"))
              << describeColumn(QStringLiteral("DESCONTO3"), QStringLiteral("NUMERIC"), QStringLiteral("(15,2)"))
              << describeColumn(QStringLiteral("PRAZO"), QStringLiteral("NUMERIC"), QStringLiteral("(10)"))
              << describeColumn(QStringLiteral("PRECO"), QStringLiteral("NUMERIC"), QStringLiteral("(15,2)"))
              << describeColumn(QStringLiteral("PRECO_MINIMO"), QStringLiteral("NUMERIC"), QStringLiteral("(15,2)"));
    for (int i = 0; i < rows; ++i)
        ds.rows << QVariantList{QString::number(100000 + i), QString::number(i % 8), 1.5, 0.0, 0.0, 28, 12.34 + i % 500, 10.0};
    return ds;
}

// Built once, on the first call, and shared by every benchmark below, so building the 20000 rows
// is never part of a timed loop.
const Dataset &sample()
{
    static const Dataset ds = priceItems(20000);
    return ds;
}

// Written once from the same sample, so both parse benchmarks and the unpack benchmark read
// identical text.
const QString &sampleText()
{
    static const QString text = writeDataset(sample());
    return text;
}

// Parses the dataset text directly, with no intermediate tree; compare it with ParseThroughTree.
void ParseOnePass(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseDataset(sampleText()));
}
BENCHMARK(ParseOnePass)->Unit(benchmark::kMillisecond);

void ParseThroughTree(benchmark::State &state) // baseline
{
    // The UTF-8 conversion happens before the loop, so the baseline times only the JSON tree parse
    // plus reading the dataset out of that tree.
    const QByteArray utf8 = sampleText().toUtf8();
    for (auto _ : state) {
        const auto tree = nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd());
        benchmark::DoNotOptimize(parseDataset(tree));
    }
}
BENCHMARK(ParseThroughTree)->Unit(benchmark::kMillisecond);

void WriteDirect(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(writeDataset(sample()));
}
BENCHMARK(WriteDirect)->Unit(benchmark::kMillisecond);

// Builds the JSON tree for the dataset and then dumps it to text, the two-step counterpart of
// WriteDirect.
void WriteThroughTree(benchmark::State &state) // baseline
{
    for (auto _ : state)
        benchmark::DoNotOptimize(datasetToJson(sample()).dump());
}
BENCHMARK(WriteThroughTree)->Unit(benchmark::kMillisecond);

void UnpackCompac(benchmark::State &state)
{
    // Packing happens once, outside the loop, so only UnpackText of the packed sample text is
    // timed.
    const QString packed = PackText(sampleText());
    for (auto _ : state)
        benchmark::DoNotOptimize(UnpackText(packed));
}
BENCHMARK(UnpackCompac)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
