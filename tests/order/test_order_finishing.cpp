/*
 * Exercises order finishing against a seeded database: typed orders through
 * OrderFinishing::Finalizar, file orders through the imported-order finisher, and cancellation
 * through OrderFinishing::Cancelar. Each test checks what ends up in the pedido header and
 * pedido_item rows, in the working order kept in produtos, in seq_pedido and in the worker task
 * list. OrderFixture seeds the data, session() loads a PricingEngine and wraps it in an
 * OrderSession, and finish() runs the finishing over that session. A ScriptedDialogPresenter is
 * created before finishing; its answers list is consumed question by question and every request is
 * recorded, so tests check both the texts and the dialog kinds. The worker task list is a
 * process-wide singleton, so the fixture clears it on construction and destruction to keep queued
 * tasks from leaking between tests.
 */
#include "PricingFixture.h"

#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "base/WorkerTaskList.h"
#include "integration/ImportedOrderFinisher.h"
#include "order/OrderFinishing.h"
#include "order/WorkingOrder.h"
#include "support/ScriptedDialogPresenter.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

using Stop = FinishOutcome::Stop;
using Result = FinishOutcome::Result;
// Registering both enums lets QTest::addColumn and QFETCH carry Stop and Result values in the data
// tables of finishingStops.
Q_DECLARE_METATYPE(quorvel::order::FinishOutcome::Stop)
Q_DECLARE_METATYPE(quorvel::order::FinishOutcome::Result)

namespace {

// The tests treat this instant as the present. The stored DATA_HORA_ALTERACAO is expected to read
// 10:00 of this day, and refresh times are set relative to it.
const QDateTime kNow(QDate(2024, 5, 10), QTime(10, 0));

// A customer with ST, a price table (minimum 100.00) and three products:
// P1 at 10.00 with a tax row (ST 0.54 a unit), P2 at 20.00 with an open
// promotion at 18.00, P3 at 30.00. The local data were refreshed today.
class OrderFixture : public PricingFixture
{
public:
    // Seeds everything a finishing needs. Tests that alter rules or rows must do so before calling
    // session(), because that is when the engine reads the data.
    OrderFixture()
    {
        customer(QStringLiteral("C1"));
        priceTable(QStringLiteral("T1"));
        // Rises by 10 per product, so P1, P2 and P3 get table prices 10, 20 and 30.
        int price = 10;
        for (const char *id : {"P1", "P2", "P3"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            product(p);
            ItemSpec item;
            item.preco = price;
            item.prazo = 30;
            tableItem(QStringLiteral("T1"), p.id, item);
            price += 10;
        }
        // Only P1 gets a tax row, which is why the stored P2 item has valor_st and total_st of
        // 0.00.
        tax(QStringLiteral("P1"), QStringLiteral("SP"), 30, 18);
        promotion(QStringLiteral("PR1"));
        PromoItemSpec promo;
        // With d1 = 10 the stored P2 item reads preco_venda 20.00, desconto 10.00 and
        // preco_liquido 18.00, since 20 less 10% gives 18.
        promo.preco = 20;
        promo.d1 = 10;
        promoItem(QStringLiteral("PR1"), QStringLiteral("P2"), promo);
        exec("update produtos set embalagem_padrao = 0");
        // A refresh one hour before kNow passes the stale-data check by default. AUT1 reappears as
        // the header's AUTENTICACAO. promocao_fechada 'N' keeps FECHADA empty unless a test sets
        // it.
        exec("update parametros set data_hora_atualizacao = :d, autenticacao = 'AUT1', promocao_fechada = 'N'",
             {{":d", kNow.addSecs(-3600)}});
        // Limits loose enough that only the rows which shorten them, or add installments, reach
        // the term and installment stops.
        rules.terms.prazoLimite = Money(5000);
        rules.terms.prazoMultiplo = Money(1);
        rules.terms.qtdeParcelas = 12;
        WorkerTaskList::instance().clear();
    }

    // Clearing again here stops a task queued by this test from showing up in the next test's
    // contains() checks.
    ~OrderFixture() { WorkerTaskList::instance().clear(); }

    // The usual order: 10 x P1 (100.00, ST 5.40) at 9:00, 3 x P2 at the
    // promotion (54.00) at 9:30.
    void usualOrder()
    {
        // The timestamps become each item's data_hora_gravacao. The order totals 10 × 10.00 + 3 ×
        // 18.00 = 154.00.
        quantity(QStringLiteral("P1"), 10, QString(), QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
        quantity(QStringLiteral("P2"), 3, QString(), QDateTime(QDate(2024, 5, 10), QTime(9, 30)));
    }

    // The order window's rules over a freshly loaded engine, one installment
    // on day 30.
    OrderSession &session()
    {
        // Every call replaces both engine and session, so the engine rereads the working order.
        // orderSequence relies on this after changing a quantity.
        engine = std::make_unique<PricingEngine>();
        const auto loaded = engine->load(db, QStringLiteral("C1"), QStringLiteral("T1"), PricingSettings{});
        // qFatal ends the whole test process, not just the current test.
        if (!loaded.ok)
            qFatal("engine not loaded");
        m_session = std::make_unique<OrderSession>(db, *engine, rules);
        // Count and day are given as the text a user would type into the window.
        m_session->terms().setCount(QStringLiteral("1"));
        m_session->terms().setDay(1, QStringLiteral("30"));
        return *m_session;
    }

    FinishOutcome finish(OrderContext &context)
    {
        // Reuses an existing session, so term changes made on it after session() (as
        // finishingStops does) reach the finishing. A session is built only when none exists.
        OrderSession &s = m_session ? *m_session : session();
        return OrderFinishing(s).Finalizar(context);
    }

    int count(const char *sql) { return db::scalar(db, QString::fromUtf8(sql)).toInt(); }

    // Returns an empty record when the order is absent; field() on it yields empty strings.
    QSqlRecord header(const QString &id = QStringLiteral("00001"))
    {
        QSqlQuery q = db::exec(db, QStringLiteral("select * from pedido where pedido_id = :id"), {{":id", id}});
        return q.next() ? q.record() : QSqlRecord();
    }

    // produto_id -> the stored item's columns as text.
    QMap<QString, QStringList> items(const QString &id = QStringLiteral("00001"))
    {
        // Keyed by produto_id, so each list starts at tabela_id. Index 1 is quantidade and index 9
        // is data_hora_gravacao.
        QMap<QString, QStringList> out;
        QSqlQuery q = db::exec(
            db,
            QStringLiteral("select produto_id, tabela_id, quantidade, preco_venda, desconto, preco_liquido, "
                           "total_liquido, tabela_promocional_id, tabela_promocional_id_combo, data_hora_alteracao, "
                           "data_hora_gravacao, valor_st, total_st, bloqueado from pedido_item where pedido_id = :id"),
            {{":id", id}});
        while (q.next()) {
            QStringList row;
            // Starts at 1 because column 0, produto_id, is the map key; the 13 remaining columns
            // end at bloqueado.
            for (int i = 1; i < 14; ++i) {
                const QVariant v = q.value(i);
                // Date-times are cut to minutes and doubles to two decimals. Values stored as
                // text, such as data_hora_alteracao in the expectations, pass through toString
                // unchanged.
                if (v.typeId() == QMetaType::QDateTime)
                    row << v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
                else if (v.typeId() == QMetaType::Double)
                    row << Money::fromVariant(v).toString(2);
                else
                    row << v.toString();
            }
            out.insert(q.value(0).toString(), row);
        }
        return out;
    }

    // Working-order quantities by product.
    QMap<QString, QString> workingOrder()
    {
        QMap<QString, QString> out;
        QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, bloqueado "
                                                  "from produtos order by produto_id"));
        // Each product becomes "quantidade|tabela_promocional_id|bloqueado" with a null quantity
        // written as "null", so an emptied working order reads "null||N".
        while (q.next())
            out.insert(q.value(0).toString(), QStringLiteral("%1|%2|%3")
                                                  .arg(q.value(1).isNull() ? QStringLiteral("null") : q.value(1).toString(),
                                                       q.value(2).toString(), q.value(3).toString()));
        return out;
    }

    QList<qlonglong> sequence()
    {
        QList<qlonglong> out;
        // Returns every row. The tests expect either no row or a single row holding the last
        // number used.
        QSqlQuery q = db::exec(db, QStringLiteral("select pedido_id from seq_pedido"));
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    }

    // Tests change these before calling session(), which hands them to the new OrderSession.
    OrderRulesSettings rules;
    // Public so tests can look up grid indexes with indexOf and inspect inOrderList after
    // finishing.
    std::unique_ptr<PricingEngine> engine;

private:
    // Null until session() runs; finish() builds one on demand when it is still null.
    std::unique_ptr<OrderSession> m_session;
};

// Mimics the fields typed in the order window. PC-9 is expected back as the header's
// PEDIDO_CLIENTE.
OrderContext typed(const QString &number = QStringLiteral("00001"))
{
    OrderContext c;
    c.numeroPedido = number;
    c.pedidoCliente = QStringLiteral("PC-9");
    return c;
}

QString money(const QSqlRecord &r, const char *column)
{
    // Formats to two decimals so header totals compare as text, e.g. "154.00", whatever numeric
    // type the column returns.
    return Money::fromVariant(r.value(QLatin1String(column))).toString(2);
}

QString field(const QSqlRecord &r, const char *column)
{
    // Null or missing columns come back as an empty string, which the FECHADA and
    // TIPO_PEDIDO_INTEGRACAO checks rely on.
    return r.value(QLatin1String(column)).toString();
}

} // namespace

class TestOrderFinishing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The save question is always answered Yes; the second answer decides the send. Yes stores
    // status C and queues the upload, No stores B and queues nothing.
    void typedOrderIsStored_data()
    {
        QTest::addColumn<int>("sendAnswer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("queued");
        QTest::newRow("Sim, Sim: to send") << int(mrYes) << "C" << true;
        QTest::newRow("Sim, Não: kept") << int(mrNo) << "B" << false;
    }

    void typedOrderIsStored()
    {
        QFETCH(int, sendAnswer);
        QFETCH(QString, status);
        QFETCH(bool, queued);
        OrderFixture f;
        f.usualOrder();
        f.session();
        OrderContext context = typed();
        context.obsCliente = QStringLiteral("ENTREGAR CEDO");
        ScriptedDialogPresenter dialogs;
        // Answers are consumed in question order: first the save question, then the send question.
        dialogs.answers = {mrYes, sendAnswer};
        const FinishOutcome out = f.finish(context);

        QCOMPARE(out.result, Result::Saved);
        QCOMPARE(out.status, status);
        QVERIFY(out.closeWindow);
        // The order number follows ".:" in both questions, and the send question is asked only
        // after the save was accepted.
        QCOMPARE(dialogs.texts(), (QStringList{"Deseja gravar o pedido.:00001?", "Enviar o pedido.:00001?"}));
        // Both questions are confirmations with Yes and No buttons and Yes as the default.
        for (const DialogRequest &r : dialogs.requests) {
            QCOMPARE(r.kind, int(mtConfirmation));
            QCOMPARE(r.buttons, quint16(mbYes | mbNo));
            QCOMPARE(r.defaultResult, int(mrYes));
        }

        const QSqlRecord h = f.header();
        QCOMPARE(field(h, "CLIENTE_ID"), QStringLiteral("C1"));
        QCOMPARE(field(h, "RAZAO_SOCIAL"), QStringLiteral("FARMACIA C1"));
        QCOMPARE(field(h, "CNPJ"), QStringLiteral("00.000.000/0001-C1"));
        QCOMPARE(field(h, "TABELA_ID"), QStringLiteral("T1"));
        QCOMPARE(field(h, "NOME_TABELA"), QStringLiteral("TABELA T1"));
        // DATA_PEDIDO takes the day of kNow, not the time the items were entered.
        QCOMPARE(h.value(QStringLiteral("DATA_PEDIDO")).toDate(), QDate(2024, 5, 10));
        QCOMPARE(field(h, "DATA_HORA_ALTERACAO"), QStringLiteral("10/05/2024 10:00:00"));
        QCOMPARE(field(h, "STATUS"), status);
        QCOMPARE(field(h, "PRAZO1"), QStringLiteral("30"));
        // Unused installment slots 2 to 12 are stored as "0", not left null.
        for (int i = 2; i <= 12; ++i)
            QCOMPARE(h.value(QStringLiteral("PRAZO%1").arg(i)).toString(), QStringLiteral("0"));
        QCOMPARE(field(h, "PEDIDO_CLIENTE"), QStringLiteral("PC-9"));
        QCOMPARE(field(h, "AUTENTICACAO"), QStringLiteral("AUT1"));
        // 100.00 for P1 plus 54.00 for P2; TOTAL_ST comes from P1 alone, 10 × 0.54 = 5.40.
        QCOMPARE(money(h, "TOTAL_LIQUIDO"), QStringLiteral("154.00"));
        QCOMPARE(money(h, "TOTAL_LIQUIDO_ESTOQUE"), QStringLiteral("154.00"));
        QCOMPARE(money(h, "TOTAL_ST"), QStringLiteral("5.40"));
        QCOMPARE(field(h, "OBS_CLIENTE"), QStringLiteral("ENTREGAR CEDO"));
        QCOMPARE(field(h, "PEDIDO_INTEGRADO"), QStringLiteral("N"));
        QCOMPARE(field(h, "STATUS_RETORNO"), QStringLiteral("P"));
        QCOMPARE(field(h, "TIPO_PEDIDO_INTEGRACAO"), QString());
        QCOMPARE(field(h, "ALTERANDO"), QStringLiteral("N"));
        QCOMPARE(field(h, "FECHADA"), QString());
        QCOMPARE(field(h, "PEDIDO_DISTRIBUIDORA"), QStringLiteral("0"));

        // P3 was never given a quantity, so only two items are stored.
        const QMap<QString, QStringList> items = f.items();
        QCOMPARE(items.keys(), (QStringList{"P1", "P2"}));
        // P1 has no discount or promotion: 10 × 10.00 = 100.00, with ST 0.54 a unit giving 5.40.
        QCOMPARE(items[QStringLiteral("P1")],
                 (QStringList{"T1", "10", "10.00", "0.00", "10.00", "100.00", "", "", "10/05/2024 10:00:00",
                              "2024-05-10 09:00", "0.54", "5.40", "N"}));
        // P2 is stored at the promotion: 20.00 less 10% = 18.00, × 3 = 54.00, tagged with PR1 and
        // without ST.
        QCOMPARE(items[QStringLiteral("P2")],
                 (QStringList{"T1", "3", "20.00", "10.00", "18.00", "54.00", "PR1", "", "10/05/2024 10:00:00",
                              "2024-05-10 09:30", "0.00", "0.00", "N"}));

        // The working order is empty, the sequence holds the number, the
        // upload is queued when sending.
        for (const QString &row : f.workingOrder())
            QVERIFY2(row.startsWith(QLatin1String("null||N")), qPrintable(row));
        // Finishing order 00001 leaves the counter at 1.
        QCOMPARE(f.sequence(), QList<qlonglong>{1});
        QCOMPARE(WorkerTaskList::instance().contains(kTaskEnviaPedidos), queued);
        QCOMPARE(out.uploadQueued, queued);
        // Finishing clears the observation in the caller's context, so the next order starts
        // without it.
        QVERIFY(context.obsCliente.isEmpty());
        QVERIFY(f.engine->inOrderList().isEmpty());
    }

    // Each check stops with its messages; nothing is written and the
    // working order stays for correction.
    void finishingStops_data()
    {
        // setup is a key that finishingStops turns into data or rule changes. answers are the
        // scripted replies and messages the expected dialog texts.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<Result>("result");
        QTest::addColumn<Stop>("stop");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("empty order") << "empty" << QList<int>{} << Result::NotSaved << Stop::EmptyOrder
                                     << QStringList{kMsgEmptyOrder};
        // Refresh a day before kNow. The order stops and the data refresh task gets queued.
        QTest::newRow("stale data")
            << "stale" << QList<int>{} << Result::NotSaved << Stop::StaleData
            << QStringList{QStringLiteral("Antes de gravar este pedido, precisamos atualizar os dados!\r"
                                          "Fique tranquilo seu pedido ficará salvo, assim que finalizar,\r"
                                          "lembre-se de conferir os preços, algum item pode ter sido alterado!")};
        // A null refresh time is treated as stale too. The messages column stays empty because
        // finishingStops skips the text check for this row.
        QTest::newRow("never refreshed") << "never" << QList<int>{} << Result::NotSaved << Stop::StaleData
                                         << QStringList{};
        // Both term rows use installments on days 30 and 60. Raising prazoMultiplo to 15 changes
        // only the second line of the warning.
        QTest::newRow("average term exceeded, multiple 1")
            << "term" << QList<int>{} << Result::Aborted << Stop::AverageTermExceeded
            << QStringList{QStringLiteral("Prazo médio parcelas está menor que prazo médio do pedido!"),
                           QStringLiteral("Verificar o prazo!")};
        QTest::newRow("average term exceeded, multiple 15")
            << "term15" << QList<int>{} << Result::Aborted << Stop::AverageTermExceeded
            << QStringList{QStringLiteral("Prazo médio parcelas está menor que prazo médio do pedido!"),
                           QStringLiteral("Por favor, diminui a quantidade de parcelas ou diminui os dias de vencimento!")};
        // Minimum 1300 against an order of 154.00.
        QTest::newRow("minimum order") << "minimum" << QList<int>{} << Result::Aborted << Stop::MinimumOrder
                                       << QStringList{QStringLiteral("O total do pedido, não atingiu o valor mínimo.\r"
                                                                     "Valor mínimo do pedido R$ 1.300,00.\r"
                                                                     "Valor do pedido R$ 154,00.")};
        // Minimum 150 is met by 154.00, but P1's stock is cut to 4. The expected 94,00 matches 4 ×
        // 10.00 for P1 plus 54.00 for P2.
        QTest::newRow("minimum with stock")
            << "stock" << QList<int>{} << Result::Aborted << Stop::MinimumWithStock
            << QStringList{QStringLiteral("O total pedido atingiu o valor mínimo, mas alguns produtos estão com estoque "
                                          "zerado ou baixo.\rValor mínimo do pedido R$ 150,00.\r"
                                          "Valor do pedido com estoque  R$ 94,00.")};
        // Two installments of 15 and 30 days split 154.00 into 77.00 each, below the 100.00
        // minimum per installment.
        QTest::newRow("installment minimum")
            << "installment" << QList<int>{} << Result::Aborted << Stop::InstallmentMinimum
            << QStringList{QStringLiteral("O valor por parcela, tem que ser igual ou superior a R$ 100,00.\r"
                                          "Por favor reduz o numero de parcelas!")};
        // Declining the save question is the only row that reaches the questions.
        QTest::newRow("declining the save") << "usual" << QList<int>{mrNo} << Result::NotSaved << Stop::Declined
                                            << QStringList{QStringLiteral("Deseja gravar o pedido.:00001?")};
    }

    void finishingStops()
    {
        QFETCH(QString, setup);
        QFETCH(QList<int>, answers);
        QFETCH(Result, result);
        QFETCH(Stop, stop);
        QFETCH(QStringList, messages);

        OrderFixture f;
        // Every row except "empty" gets the usual order, so each stop is hit with items present.
        if (setup != QLatin1String("empty"))
            f.usualOrder();
        if (setup == QLatin1String("stale"))
            f.exec("update parametros set data_hora_atualizacao = :d", {{":d", kNow.addDays(-1)}});
        if (setup == QLatin1String("never"))
            f.exec("update parametros set data_hora_atualizacao = null");
        if (setup == QLatin1String("term15"))
            f.rules.terms.prazoMultiplo = Money(15);
        // The three value checks run only with exirgePedidoMinimo set.
        if (setup == QLatin1String("minimum") || setup == QLatin1String("stock") || setup == QLatin1String("installment"))
            f.rules.totals.exirgePedidoMinimo = true;
        if (setup == QLatin1String("minimum"))
            f.exec("update tabela_preco set valor_minimo = 1300");
        if (setup == QLatin1String("stock")) {
            f.exec("update tabela_preco set valor_minimo = 150");
            f.exec("update estoque set quantidade = 4 where produto_id = 'P1'");
        }
        if (setup == QLatin1String("installment"))
            f.rules.totals.valorMinimoParcelas = Money(100);
        // Term edits go through the session's terms after it exists, which is why finish() must
        // reuse this session instead of building a new one.
        OrderSession &session = f.session();
        if (setup.startsWith(QLatin1String("term"))) {
            session.terms().setCount(QStringLiteral("2"));
            session.terms().setDay(2, QStringLiteral("60"));
        }
        if (setup == QLatin1String("installment")) {
            session.terms().setCount(QStringLiteral("2"));
            session.terms().setDay(1, QStringLiteral("15"));
            session.terms().setDay(2, QStringLiteral("30"));
        }
        // Snapshot used to prove that a stop leaves the working order untouched.
        const QMap<QString, QString> before = f.workingOrder();

        ScriptedDialogPresenter dialogs;
        dialogs.answers = answers;
        OrderContext context = typed();
        const FinishOutcome out = f.finish(context);
        QCOMPARE(out.result, result);
        QCOMPARE(out.stop, stop);
        if (setup != QLatin1String("never"))
            QCOMPARE(dialogs.texts(), messages);
        // Only the average-term stop asks the window to focus the first installment day.
        QCOMPARE(out.focusFirstDay, stop == Stop::AverageTermExceeded);
        QCOMPARE(f.count("select count(*) from pedido"), 0);
        QCOMPARE(f.count("select count(*) from pedido_item"), 0);
        QCOMPARE(f.workingOrder(), before);
        QVERIFY(f.sequence().isEmpty());
        QVERIFY(!WorkerTaskList::instance().contains(kTaskEnviaPedidos));
        // The data refresh task is queued only for the stale-data stop; no stop queues the upload.
        QCOMPARE(WorkerTaskList::instance().contains(kTaskAtualizaDados), stop == Stop::StaleData);
        // Value stops report through warnings, while the stale, empty and declined cases use other
        // dialog kinds.
        if (stop != Stop::Declined && stop != Stop::StaleData && stop != Stop::EmptyOrder)
            for (const DialogRequest &r : dialogs.requests)
                QCOMPARE(r.kind, int(mtWarning));
    }

    void staleDataQueuesTheRefreshOnce()
    {
        OrderFixture f;
        f.usualOrder();
        // Only ten hours and one minute before kNow, yet it still counts as stale.
        f.exec("update parametros set data_hora_atualizacao = :d", {{":d", QDateTime(QDate(2024, 5, 9), QTime(23, 59))}});
        f.session();
        ScriptedDialogPresenter dialogs;
        OrderContext context = typed();
        // Finishing twice shows the warning each time but leaves a single refresh task in the
        // list.
        QCOMPARE(f.finish(context).stop, Stop::StaleData);
        QCOMPARE(f.finish(context).stop, Stop::StaleData);
        QCOMPARE(WorkerTaskList::instance().items(), QStringList{kTaskAtualizaDados});
        QCOMPARE(dialogs.requests.size(), 2);
    }

    // Value checks that let the order through.
    void valueChecksThatPass_data()
    {
        QTest::addColumn<bool>("exige");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("minInstallment");
        QTest::addColumn<int>("committedToday");
        QTest::addColumn<QString>("count");

        // Minimum 300: the order's 154.00 plus 200.00 already committed that day in order 00009
        // gives 354.00.
        QTest::newRow("minimum reached with the day's orders") << true << 300 << 0 << 200 << "1";
        // Minimum 100 is met by 154.00, and with one installment the 1000.00 per-installment
        // minimum does not apply.
        QTest::newRow("one installment is not checked") << true << 100 << 1000 << 0 << "1";
        // Without the flag, neither the 1000 minimum nor 77.00 per installment on two installments
        // stops the order.
        QTest::newRow("no value check without EXIRGE_PEDIDO_MINIMO") << false << 1000 << 1000 << 0 << "2";
    }

    void valueChecksThatPass()
    {
        QFETCH(bool, exige);
        QFETCH(int, minimum);
        QFETCH(int, minInstallment);
        QFETCH(int, committedToday);
        QFETCH(QString, count);
        OrderFixture f;
        f.usualOrder();
        f.rules.totals.exirgePedidoMinimo = exige;
        f.rules.totals.valorMinimoParcelas = Money(minInstallment);
        f.exec("update tabela_preco set valor_minimo = :m", {{":m", minimum}});
        // A prior order for the same customer dated the day of kNow; its total counts toward the
        // minimum in the first row.
        if (committedToday > 0)
            f.exec("insert into pedido (pedido_id, cliente_id, status, data_pedido, total_liquido) "
                   "values ('00009', 'C1', 'D', :d, :t)",
                   {{":d", kNow.date()}, {":t", committedToday}});
        OrderSession &session = f.session();
        // Count is set as text; the two-installment case gets days 15 and 30.
        session.terms().setCount(count);
        if (count == QLatin1String("2")) {
            session.terms().setDay(1, QStringLiteral("15"));
            session.terms().setDay(2, QStringLiteral("30"));
        }
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes, mrYes};
        OrderContext context = typed();
        const FinishOutcome out = f.finish(context);
        QCOMPARE(out.result, Result::Saved);
        // Only the save and send questions appear, so no value warning was raised.
        QCOMPARE(dialogs.requests.size(), 2);
        QCOMPARE(field(f.header(), "STATUS"), QStringLiteral("C"));
    }

    // An order reopened from the order list keeps its number, is dated
    // today, has its items replaced and keeps FECHADA and
    // PEDIDO_DISTRIBUIDORA. It was left with ALTERANDO 'S' by an older
    // version, which does not stop it.
    void reopenedOrderKeepsItsNumber()
    {
        OrderFixture f;
        // Existing order 00007 is dated earlier, has status B, FECHADA 'S', PEDIDO_DISTRIBUIDORA
        // 123 and ALTERANDO 'S'. Its items P1 × 2 and P3 × 1 follow.
        f.exec("insert into pedido (pedido_id, cliente_id, tabela_id, status, data_pedido, total_liquido, fechada, "
               "pedido_distribuidora, alterando, pedido_servidor) "
               "values ('00007', 'C1', 'T1', 'B', '2024-04-01', 60, 'S', '123', 'S', 'SRV1')");
        f.exec("insert into pedido_item (pedido_id, produto_id, tabela_id, quantidade, data_hora_gravacao) "
               "values ('00007', 'P1', 'T1', 2, '2024-04-01 08:00:00')");
        f.exec("insert into pedido_item (pedido_id, produto_id, tabela_id, quantidade, data_hora_gravacao) "
               "values ('00007', 'P3', 'T1', 1, '2024-04-01 08:05:00')");
        // The counter is above the reopened number, to show that finishing 00007 does not lower
        // it.
        f.exec("insert into seq_pedido (pedido_id) values (12)");
        // beginEdit runs before session(), so the engine loads 00007's items. P1 is then changed
        // to 5 through the grid, as a user would.
        WorkingOrder(f.db).beginEdit(QStringLiteral("00007"));
        OrderSession &session = f.session();
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes, mrYes};
        session.commitQuantity(GridKind::InOrder, f.engine->indexOf(QStringLiteral("P1")), QStringLiteral("5"), false);
        OrderContext context = typed(QStringLiteral("00007"));
        QCOMPARE(f.finish(context).result, Result::Saved);

        QCOMPARE(f.count("select count(*) from pedido"), 1);
        const QSqlRecord h = f.header(QStringLiteral("00007"));
        QCOMPARE(h.value(QStringLiteral("DATA_PEDIDO")).toDate(), QDate(2024, 5, 10));
        QCOMPARE(field(h, "STATUS"), QStringLiteral("C"));
        QCOMPARE(field(h, "FECHADA"), QStringLiteral("S"));
        QCOMPARE(field(h, "PEDIDO_DISTRIBUIDORA"), QStringLiteral("123"));
        QCOMPARE(field(h, "ALTERANDO"), QStringLiteral("N"));
        // 5 × 10.00 for P1 plus 1 × 30.00 for P3 = 80.00.
        QCOMPARE(money(h, "TOTAL_LIQUIDO"), QStringLiteral("80.00"));
        const QMap<QString, QStringList> items = f.items(QStringLiteral("00007"));
        QCOMPARE(items.keys(), (QStringList{"P1", "P3"}));
        QCOMPARE(items[QStringLiteral("P1")].at(1), QStringLiteral("5"));
        // P3 was not touched, so its item keeps the original recording time.
        QCOMPARE(items[QStringLiteral("P3")].at(9), QStringLiteral("2024-04-01 08:05"));
        // The counter is not moved back by an older number.
        QCOMPARE(f.sequence(), QList<qlonglong>{12});
    }

    void orderSequence()
    {
        OrderFixture f;
        ScriptedDialogPresenter dialogs;
        // Save Yes and send No for each of the two orders.
        dialogs.answers = {mrYes, mrNo, mrYes, mrNo};
        // The first order ever creates the row.
        f.quantity(QStringLiteral("P3"), 1);
        f.session();
        // With seq_pedido empty the next number is 00001; nextOrderNumber is read before
        // finishing.
        OrderContext first = typed(WorkingOrder(f.db).nextOrderNumber());
        QCOMPARE(first.numeroPedido, QStringLiteral("00001"));
        QCOMPARE(f.finish(first).result, Result::Saved);
        QCOMPARE(f.sequence(), QList<qlonglong>{1});
        // Later orders overwrite it.
        f.quantity(QStringLiteral("P3"), 2);
        // Rebuilt so the engine picks up the new P3 quantity written after the first order emptied
        // the working order.
        f.session();
        OrderContext second = typed(WorkingOrder(f.db).nextOrderNumber());
        QCOMPARE(second.numeroPedido, QStringLiteral("00002"));
        QCOMPARE(f.finish(second).result, Result::Saved);
        QCOMPARE(f.sequence(), QList<qlonglong>{2});
        QCOMPARE(f.count("select count(*) from pedido"), 2);
    }

    void closedPackageMarksTheOrder()
    {
        OrderFixture f;
        f.usualOrder();
        // A closed promotion with a payment type and table set before finishing.
        f.exec("update parametros set promocao_fechada = 'S', tipo_pgto_fechada = 'X', tabela_id_fechada = 'T1'");
        f.session();
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes, mrYes};
        OrderContext context = typed();
        QCOMPARE(f.finish(context).result, Result::Saved);
        // The order is marked FECHADA, and the closed-promotion parameters are reset: the flag
        // back to 'N', the other two to null.
        QCOMPARE(field(f.header(), "FECHADA"), QStringLiteral("S"));
        QSqlQuery q = db::exec(f.db, QStringLiteral("select promocao_fechada, tipo_pgto_fechada, tabela_id_fechada "
                                                    "from parametros"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("N"));
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.value(2).isNull());
    }

    // A statement that fails leaves neither a half-written order nor an
    // emptied working order.
    void failedWriteLeavesEverything_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new order") << false;
        QTest::newRow("order under edit") << true;
    }

    void failedWriteLeavesEverything()
    {
        QFETCH(bool, existing);
        OrderFixture f;
        if (existing) {
            // Pre-existing 00001 with status A and P3 × 7, to check that a failed rewrite restores
            // it.
            f.exec("insert into pedido (pedido_id, cliente_id, status, alterando) values ('00001', 'C1', 'A', 'N')");
            f.exec("insert into pedido_item (pedido_id, produto_id, quantidade) values ('00001', 'P3', 7)");
        }
        f.usualOrder();
        f.session();
        const QMap<QString, QString> before = f.workingOrder();
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes, mrYes};
        OrderContext context = typed();
        context.pedidoCliente = QStringLiteral("12345678901"); // one character too many for the column
        const FinishOutcome out = f.finish(context);
        QCOMPARE(out.result, Result::Aborted);
        QCOMPARE(out.stop, Stop::DatabaseError);
        // Save and send questions are answered before the write fails; the third request is the
        // error dialog.
        QCOMPARE(dialogs.requests.size(), 3);
        QCOMPARE(dialogs.requests.last().kind, int(mtError));
        // Everything is rolled back: the working order, the existing header and items, the
        // sequence, and no upload task.
        QCOMPARE(f.workingOrder(), before);
        QCOMPARE(f.count("select count(*) from pedido"), existing ? 1 : 0);
        QCOMPARE(f.items().keys(), existing ? QStringList{"P3"} : QStringList{});
        if (existing)
            QCOMPARE(field(f.header(), "STATUS"), QStringLiteral("A"));
        QVERIFY(f.sequence().isEmpty());
        QVERIFY(!WorkerTaskList::instance().contains(kTaskEnviaPedidos));
    }

    // Orders of the pharmacy's files: no questions, status by integration
    // type and pending order, the layout's installment count.
    void importedOrders_data()
    {
        // type is the integration type and pending the pending-order flag. layout and qtdeParcelas
        // feed SessionSettings; days are the expected PRAZO columns.
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("qtdeParcelas");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("messages");

        using O = integration::OrderFinisher::Outcome;
        // Type 1 is stored as B; other types as C unless a pending order came first. With layout
        // "" or "0" a single installment on day 7 is stored.
        QTest::newRow("type 1 is kept") << "1" << false << "" << 12 << int(O::Saved) << "B" << QStringList{"7"}
                                        << QStringList{};
        QTest::newRow("other types are sent") << "2" << false << "0" << 12 << int(O::Saved) << "C" << QStringList{"7"}
                                              << QStringList{};
        QTest::newRow("after a pending order they are kept") << "2" << true << "" << 12 << int(O::Saved) << "B"
                                                             << QStringList{"7"} << QStringList{};
        // Layout "3" yields installments on days 15, 30 and 45.
        QTest::newRow("the layout's installments") << "2" << false << "3" << 12 << int(O::Saved) << "C"
                                                   << QStringList{"15", "30", "45"} << QStringList{};
        // Layout 3 against QTDE_PARCELAS 2 aborts with the limit message followed by the limit,
        // and nothing is stored.
        QTest::newRow("layout above QTDE_PARCELAS stops") << "2" << false << "3" << 2 << int(O::Abort) << ""
                                                          << QStringList{}
                                                          << QStringList{kMsgInstallmentLimit + QStringLiteral("2")};
    }

    void importedOrders()
    {
        QFETCH(QString, type);
        QFETCH(bool, pending);
        QFETCH(QString, layout);
        QFETCH(int, qtdeParcelas);
        QFETCH(int, outcome);
        QFETCH(QString, status);
        QFETCH(QStringList, days);
        QFETCH(QStringList, messages);
        OrderFixture f;
        f.usualOrder();
        // The imported finisher reads its limits from this singleton rather than
        // OrderRulesSettings. It is cleared before and after so the values do not leak into other
        // tests.
        SessionSettings &s = SessionSettings::instance();
        s.clear();
        s.setNumber(QStringLiteral("PRAZO_LIMITE"), Money(5000));
        s.setNumber(QStringLiteral("PRAZO_MULTIPLO"), Money(1));
        s.setNumber(QStringLiteral("QTDE_PARCELAS"), Money(qtdeParcelas));
        s.setText(QStringLiteral("PARCELAS_LAYOUT"), layout);

        integration::ImportedOrderFinisher finisher(f.db);
        finisher.setPedidoPendente(pending);
        ScriptedDialogPresenter dialogs;
        integration::OrderFinisher::Order order;
        order.orderNumber = QStringLiteral("00003");
        order.customerId = QStringLiteral("C1");
        order.cnpj = QStringLiteral("00.000.000/0001-C1");
        order.tableId = QStringLiteral("T1");
        order.customerOrder = QStringLiteral("ARQ-1");
        order.observation = QStringLiteral("PEDIDO DO ARQUIVO");
        order.integrationType = type;
        // Outcome is compared as int because the data column stores it that way.
        QCOMPARE(int(finisher.finish(order)), outcome);
        QCOMPARE(dialogs.texts(), messages);
        s.clear();

        // An empty expected status marks the aborting row, which must leave no header.
        if (status.isEmpty()) {
            QCOMPARE(f.count("select count(*) from pedido"), 0);
            return;
        }
        const QSqlRecord h = f.header(QStringLiteral("00003"));
        QCOMPARE(field(h, "STATUS"), status);
        QCOMPARE(field(h, "PEDIDO_INTEGRADO"), QStringLiteral("S"));
        QCOMPARE(field(h, "PEDIDO_CLIENTE"), QStringLiteral("ARQ-1"));
        QCOMPARE(field(h, "OBS_CLIENTE"), QStringLiteral("PEDIDO DO ARQUIVO"));
        QCOMPARE(field(h, "TIPO_PEDIDO_INTEGRACAO"), type);
        QStringList stored;
        // Only as many PRAZO columns as expected days are compared.
        for (int i = 1; i <= days.size(); ++i)
            stored << h.value(QStringLiteral("PRAZO%1").arg(i)).toString();
        QCOMPARE(stored, days);
        QCOMPARE(f.items(QStringLiteral("00003")).size(), 2);
        // The upload is queued only for orders stored with status C.
        QCOMPARE(WorkerTaskList::instance().contains(kTaskEnviaPedidos), status == QLatin1String("C"));
    }

    void cancelling_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cancelled");
        // The cancel question defaults to No; Sim resets order A to B and empties the working
        // order.
        QTest::newRow("Não changes nothing") << int(mrNo) << false;
        QTest::newRow("Sim puts the order back and empties the working order") << int(mrYes) << true;
    }

    void cancelling()
    {
        QFETCH(int, answer);
        QFETCH(bool, cancelled);
        OrderFixture f;
        // 00004 has status A and 00005 has status C; only the A order is expected to change on
        // cancelling.
        f.exec("insert into pedido (pedido_id, cliente_id, status) values ('00004', 'C1', 'A')");
        f.exec("insert into pedido (pedido_id, cliente_id, status) values ('00005', 'C1', 'C')");
        f.usualOrder();
        // P3 is blocked and the promotion closed, so the reset of both can be seen after a Yes.
        f.exec("update produtos set bloqueado = 'S' where produto_id = 'P3'");
        f.exec("update parametros set promocao_fechada = 'S'");
        const QMap<QString, QString> before = f.workingOrder();
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {answer};
        OrderContext context = typed();
        context.obsCliente = QStringLiteral("OBS");
        // Static call given the database and the context pointer; returns whether the cancel went
        // through.
        QCOMPARE(OrderFinishing::Cancelar(f.db, &context), cancelled);
        QCOMPARE(dialogs.requests.first().text, kMsgCancelQuestion);
        QCOMPARE(dialogs.requests.first().defaultResult, int(mrNo));
        QCOMPARE(field(f.header(QStringLiteral("00004")), "STATUS"), cancelled ? QStringLiteral("B") : QStringLiteral("A"));
        QCOMPARE(field(f.header(QStringLiteral("00005")), "STATUS"), QStringLiteral("C"));
        // A confirmed cancel also reopens the closed promotion by setting the flag back to 'N'.
        QCOMPARE(db::scalar(f.db, QStringLiteral("select promocao_fechada from parametros")).toString(),
                 cancelled ? QStringLiteral("N") : QStringLiteral("S"));
        if (cancelled) {
            QCOMPARE(dialogs.texts().last(), kMsgCancelled);
            QVERIFY(context.obsCliente.isEmpty());
            // Every product, including blocked P3, is reset to a null quantity, no promotion table
            // and bloqueado 'N'.
            for (const QString &row : f.workingOrder())
                QCOMPARE(row, QStringLiteral("null||N"));
        } else {
            // On No only the question was shown and nothing changed, including the context's
            // observation.
            QCOMPARE(dialogs.requests.size(), 1);
            QCOMPARE(f.workingOrder(), before);
            QCOMPARE(context.obsCliente, QStringLiteral("OBS"));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOrderFinishing)
#include "test_order_finishing.moc"
