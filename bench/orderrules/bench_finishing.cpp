// Finishing an order of 200 items ("Finalizar" with both questions answered
// "Sim": refresh, kit check, terms, every check, header, items, working order
// cleared, sequence, upload queued) against the floor measured in the same
// run: the same writes bare (200 item rows, the header, the 200 working-order
// rows cleared by key, the sequence; prepared statements, one transaction).
// Target: finishing <= 1.5 x the floor in wall time and <= 2 x in CPU time.
// The ratio to the 200 item rows alone is printed beside it.

#include "../BenchFolder.h"
#include "../LargeCatalogue.h"
#include "../TimingCollector.h"
#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/ProgramFolder.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "db/SchemaUpgrade.h"
#include "demodata/DemoData.h"
#include "order/OrderFinishing.h"
#include "order/WorkingOrder.h"
#include "support/ScriptedDialogPresenter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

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
constexpr int kItems = 200;

struct Context
{
    QSqlDatabase db;
    QString cliente;
    QString tabela;
    PricingSettings pricing;
    QStringList products; // the 200 products of the order
    OrderDocument document; // the order's rows, for the baseline
};
Context ctx;

QString prepareDatabase(QString *error)
{
    return bench::largeCatalogue(QStringLiteral("finishing"), kSeed, kToday, kUser, error);
}

// The user's typing, not part of either figure: the 200 items go into the
// working order, the orders of earlier iterations are removed.
void prepareOrder()
{
    db::Transaction t(ctx.db);
    db::exec(ctx.db, QStringLiteral("delete from pedido_item"));
    db::exec(ctx.db, QStringLiteral("delete from pedido"));
    db::exec(ctx.db, QStringLiteral("delete from seq_pedido"));
    QSqlQuery q(ctx.db);
    q.prepare(QStringLiteral("update produtos set quantidade = :q, data_hora_alteracao = :d where produto_id = :p"));
    int n = 0;
    for (const QString &id : ctx.products) {
        q.bindValue(QStringLiteral(":q"), 1 + n % 7);
        q.bindValue(QStringLiteral(":d"), Clock::now().addSecs(-n));
        q.bindValue(QStringLiteral(":p"), id);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
        ++n;
    }
    t.commit();
    WorkerTaskList::instance().clear();
}

OrderRulesSettings rules()
{
    OrderRulesSettings r;
    r.terms.prazoLimite = Money(5000);
    r.terms.prazoMultiplo = Money(1);
    return r;
}

void BM_Finishing(benchmark::State &state)
{
    ScriptedDialogPresenter dialogs;
    // The engine and the session of an iteration are destroyed outside the
    // timing: freeing a catalogue of 24,000 products is not finishing.
    std::unique_ptr<PricingEngine> engine;
    std::unique_ptr<OrderSession> session;
    for (auto _ : state) {
        state.PauseTiming();
        session.reset();
        engine.reset();
        prepareOrder();
        engine = std::make_unique<PricingEngine>();
        if (!engine->load(ctx.db, ctx.cliente, ctx.tabela, ctx.pricing).ok)
            qFatal("engine");
        session = std::make_unique<OrderSession>(ctx.db, *engine, rules());
        session->refresh();
        session->terms().setCount(QStringLiteral("1"));
        session->terms().setDay(1, session->terms().pmPedido());
        dialogs.answers = {mrYes, mrYes};
        dialogs.requests.clear();
        OrderContext context;
        context.numeroPedido = QStringLiteral("00001");
        state.ResumeTiming();

        const FinishOutcome out = OrderFinishing(*session).Finalizar(context);

        state.PauseTiming();
        if (out.result != FinishOutcome::Result::Saved)
            qFatal("not saved: %s", qPrintable(dialogs.texts().join(QLatin1Char('|'))));
        if (db::scalar(ctx.db, QStringLiteral("select count(*) from pedido_item")).toInt() != kItems)
            qFatal("items");
        state.ResumeTiming();
    }
    session.reset();
    engine.reset();
}

void insertItems(const OrderDocument &doc)
{
    QSqlQuery q(ctx.db);
    q.prepare(QStringLiteral("INSERT INTO PEDIDO_ITEM (PEDIDO_ID, PRODUTO_ID, TABELA_ID, QUANTIDADE, PRECO_VENDA, "
                             "DESCONTO, PRECO_LIQUIDO, TOTAL_LIQUIDO, TABELA_PROMOCIONAL_ID, "
                             "TABELA_PROMOCIONAL_ID_COMBO, DATA_HORA_ALTERACAO, DATA_HORA_GRAVACAO, VALOR_ST, "
                             "TOTAL_ST, BLOQUEADO) VALUES (:pedido_id, :produto_id, :tabela_id, :quantidade, "
                             ":preco_venda, :desconto, :preco_liquido, :total_liquido, :tabela_promocional_id, "
                             ":tabela_promocional_id_combo, :data_hora_alteracao, :data_hora_gravacao, :valor_st, "
                             ":total_st, 'N')"));
    for (const OrderItemRow &it : doc.items) {
        q.bindValue(QStringLiteral(":pedido_id"), doc.header.pedidoId);
        q.bindValue(QStringLiteral(":produto_id"), it.produtoId);
        q.bindValue(QStringLiteral(":tabela_id"), doc.header.tabelaId);
        q.bindValue(QStringLiteral(":quantidade"), qlonglong(it.quantidade));
        q.bindValue(QStringLiteral(":preco_venda"), it.precoVenda.toDouble());
        q.bindValue(QStringLiteral(":desconto"), it.desconto.toDouble());
        q.bindValue(QStringLiteral(":preco_liquido"), it.precoLiquido.toDouble());
        q.bindValue(QStringLiteral(":total_liquido"), it.totalLiquido.toDouble());
        q.bindValue(QStringLiteral(":tabela_promocional_id"), it.tabelaPromocionalId);
        q.bindValue(QStringLiteral(":tabela_promocional_id_combo"), it.tabelaPromocionalIdCombo);
        q.bindValue(QStringLiteral(":data_hora_alteracao"), doc.header.dataHoraAlteracao);
        q.bindValue(QStringLiteral(":data_hora_gravacao"), it.dataHoraGravacao);
        q.bindValue(QStringLiteral(":valor_st"), it.valorSt.toDouble());
        q.bindValue(QStringLiteral(":total_st"), it.totalSt.toDouble());
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }
}

void BM_PlainItemInsert(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOrder();
        state.ResumeTiming();

        db::Transaction t(ctx.db);
        insertItems(ctx.document);
        t.commit();
    }
}

void exec(QSqlQuery &q)
{
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
}

// The floor: what finishing must write, and nothing else, with prepared
// statements in one transaction. The working-order rows are cleared by key,
// the keys known beforehand. The set-up is that of finishing, engine load
// included: its scan of PRODUTOS collects the old row versions the typing
// left, and the pages it changes doing so are written at the next commit,
// here as there.
void BM_BareWrites(benchmark::State &state)
{
    const OrderDocument &doc = ctx.document;
    const OrderHeaderRow &h = doc.header;
    for (auto _ : state) {
        state.PauseTiming();
        prepareOrder();
        {
            PricingEngine engine;
            if (!engine.load(ctx.db, ctx.cliente, ctx.tabela, ctx.pricing).ok)
                qFatal("engine");
        }
        state.ResumeTiming();

        db::Transaction t(ctx.db);
        insertItems(doc);
        QSqlQuery header(ctx.db);
        header.prepare(QStringLiteral(
            "INSERT INTO PEDIDO (PEDIDO_ID, CLIENTE_ID, RAZAO_SOCIAL, CNPJ, TABELA_ID, NOME_TABELA, DATA_PEDIDO, "
            "DATA_HORA_ALTERACAO, STATUS, PRAZO1, PRAZO2, PRAZO3, PRAZO4, PRAZO5, PRAZO6, PRAZO7, PRAZO8, PRAZO9, "
            "PRAZO10, PRAZO11, PRAZO12, PEDIDO_CLIENTE, TOTAL_LIQUIDO, TOTAL_LIQUIDO_ESTOQUE, TOTAL_ST, OBS_CLIENTE, "
            "PEDIDO_INTEGRADO, STATUS_RETORNO, TIPO_PEDIDO_INTEGRACAO, ALTERANDO, AUTENTICACAO, FECHADA, "
            "PEDIDO_DISTRIBUIDORA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '7', '0', '0', '0', '0', '0', '0', '0', '0', "
            "'0', '0', '0', '', ?, ?, ?, '', 'N', 'P', '', 'N', ?, '', '0')"));
        int i = 0;
        for (const QVariant &v : {QVariant(h.pedidoId), QVariant(h.clienteId), QVariant(h.razaoSocial), QVariant(h.cnpj),
                                  QVariant(h.tabelaId), QVariant(h.nomeTabela), QVariant(h.dataPedido),
                                  QVariant(h.dataHoraAlteracao), QVariant(h.status), QVariant(h.totalLiquido.round2().toDouble()),
                                  QVariant(h.totalLiquidoEstoque.round2().toDouble()), QVariant(h.totalSt.round2().toDouble()), QVariant(QStringLiteral("X"))})
            header.bindValue(i++, v);
        exec(header);
        QSqlQuery clear(ctx.db);
        clear.prepare(QStringLiteral(
            "UPDATE PRODUTOS SET QUANTIDADE = NULL, TABELA_PROMOCIONAL_ID = NULL, BLOQUEADO = 'N' WHERE PRODUTO_ID = ?"));
        for (const QString &id : ctx.products) {
            clear.bindValue(0, id);
            exec(clear);
        }
        QSqlQuery sequence(ctx.db);
        sequence.prepare(QStringLiteral("INSERT INTO SEQ_PEDIDO (PEDIDO_ID) VALUES (?)"));
        sequence.bindValue(0, 1);
        exec(sequence);
        t.commit();
    }
}

// What the working order's storage costs on its own: the 200 product rows
// emptied with the clearing statement in one transaction. They lie on as
// many data pages of PRODUTOS, each written at the commit.
void BM_WorkingOrderClear(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepareOrder();
        state.ResumeTiming();
        db::Transaction t(ctx.db);
        WorkingOrder(ctx.db).clear();
        t.commit();
    }
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    bench::useProgramFolder(home, kToday);

    QString error;
    const QString source = prepareDatabase(&error);
    if (source.isEmpty()) {
        std::fprintf(stderr, "cannot build the catalogue: %s\n", qPrintable(error));
        return 1;
    }
    if (!bench::openCopyAsProgramDatabase(home, source, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ctx.db = db::connection();
    db::exec(ctx.db, QStringLiteral("update parametros set data_hora_atualizacao = :d"), {{":d", Clock::now()}});
    ctx.pricing = PricingSettings::read(ctx.db);
    // The customer under ST with the largest price table.
    {
        const std::optional<bench::PricedCustomer> c =
            bench::largestTableCustomer(ctx.db, QStringLiteral("c.prazo_medio_maximo >= 30"));
        if (!c) {
            std::fprintf(stderr, "no customer\n");
            return 1;
        }
        ctx.cliente = c->clienteId;
        ctx.tabela = c->tabelaId;
    }
    // Every working order is cleared once, as after a first finishing.
    WorkingOrder(ctx.db).clear();
    // 200 listed products with stock, spread over the catalogue.
    PricingEngine engine;
    if (!engine.load(ctx.db, ctx.cliente, ctx.tabela, ctx.pricing).ok) {
        std::fprintf(stderr, "engine load failed\n");
        return 1;
    }
    ProductQuery all;
    all.comEstoque = true;
    const QVector<int> listed = engine.productList(all);
    const int stride = std::max(1, int(listed.size() / kItems));
    for (int i = 0; i < listed.size() && ctx.products.size() < kItems; i += stride)
        ctx.products << engine.product(listed[i]).produtoId;
    prepareOrder();
    engine.refreshWorkingOrder(ctx.db);
    {
        PaymentTerms terms;
        OrderContext context;
        context.numeroPedido = QStringLiteral("00001");
        ctx.document = buildOrderDocument(engine, terms, context, QStringLiteral("C"), Clock::now());
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("PlainItemInsert", BM_PlainItemInsert)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("BareWrites", BM_BareWrites)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("WorkingOrderClear", BM_WorkingOrderClear)->Unit(benchmark::kMillisecond)->Iterations(40);
    benchmark::RegisterBenchmark("Finishing", BM_Finishing)->Unit(benchmark::kMillisecond)->Iterations(40);
    quorvel::bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const double finishing = collector.seconds["Finishing"];
    const double plain = collector.seconds["PlainItemInsert"];
    std::printf("\nFinishing an order of %d items (%d listed products for the customer)\n", int(ctx.products.size()),
                engine.productCount());
    std::printf("%-40s %10.1f ms (%.1f ms CPU)\n", "finishing", finishing * 1e3, collector.cpuSeconds["Finishing"] * 1e3);
    std::printf("%-40s %10.1f ms (%.1f ms CPU)\n", "200 item rows, one prepared statement", plain * 1e3,
                collector.cpuSeconds["PlainItemInsert"] * 1e3);
    const double clear = collector.seconds["WorkingOrderClear"];
    std::printf("%-40s %10.1f ms (%.1f ms CPU)\n", "working order cleared alone", clear * 1e3,
                collector.cpuSeconds["WorkingOrderClear"] * 1e3);
    const double bare = collector.seconds["BareWrites"];
    const double bareCpu = collector.cpuSeconds["BareWrites"];
    std::printf("%-40s %10.1f ms (%.1f ms CPU)\n", "floor: the same writes bare", bare * 1e3, bareCpu * 1e3);
    if (bare > 0 && bareCpu > 0) {
        const double wall = finishing / bare;
        const double cpu = collector.cpuSeconds["Finishing"] / bareCpu;
        std::printf("%-40s %10.2fx  target <= 1.5x: %s\n", "ratio to the floor, wall", wall, wall <= 1.5 ? "met" : "NOT MET");
        std::printf("%-40s %10.2fx  target <= 2x: %s\n", "ratio to the floor, CPU", cpu, cpu <= 2.0 ? "met" : "NOT MET");
    }
    if (plain > 0)
        std::printf("%-40s %10.2fx (wall; %.2fx CPU)\n", "ratio to the item rows alone", finishing / plain,
                    collector.cpuSeconds["Finishing"] / collector.cpuSeconds["PlainItemInsert"]);
    db::closeConnection(db::kMainConnection);
    return 0;
}
