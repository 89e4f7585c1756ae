// The table synchronisation's progress (rows of each table and of the whole
// answer, the time left) and its log lines, on the meter alone and on a real
// synchronisation of the reference server's data.

#include "ServerCore.h"
#include "ServerData.h"

#include "db/Connection.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"
#include "sync/ServerOperations.h"
#include "sync/ServerSession.h"
#include "sync/SyncProgress.h"
#include "sync/TableSync.h"

#include <QRegularExpression>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::test::ProgramFolderFixture;

namespace {

// The reference server's answer to a full synchronisation of user 1.
QByteArray serverAnswer(const devserver::ServerData &data)
{
    // The reference server runs in-process with default options, so requests go straight to
    // ServerCore::handle and never touch the network. The lambda builds a POST to the operation's
    // path with the JSON body, and adds a Bearer header only when a token is given; the login call
    // passes none.
    devserver::DevServerOptions options;
    devserver::ServerCore core(options, data);
    auto post = [&core](const char *operation, const nlohmann::ordered_json &body, const QByteArray &token) {
        devserver::HttpRequest r;
        r.method = "POST";
        r.path = QStringLiteral("/datasnap/rest/TSMExemplo/") + QLatin1String(operation);
        r.body = QByteArray::fromStdString(body.dump());
        if (!token.isEmpty())
            r.authorization = "Bearer " + token;
        return core.handle(r);
    };
    const devserver::HttpReply login = post("Login",
                                            {{"User", options.apiUser.toStdString()},
                                             {"Pas", options.apiPassword.toStdString()},
                                             {"UsuarioId", "0000000001"},
                                             {"Cnpj", "N"}},
                                            QByteArray());
    // The token is the login reply's "authorization" field, or an empty string if the field is
    // missing. nlohmann's parse throws if the login body is not JSON.
    const auto token = nlohmann::ordered_json::parse(login.body.toStdString()).value("authorization", std::string());
    const devserver::HttpReply reply
        = post("BuscaAtualizacao", buildSyncRequest(QStringLiteral("AtualizaGeral"), QStringLiteral("0000000001")),
               QByteArray::fromStdString(token));
    // A failed answer comes back empty, which callers treat as failure; the test checks for this
    // with QVERIFY(!first.isEmpty()).
    return reply.status == 200 ? reply.body : QByteArray();
}

// A transport that ignores the request and replies 200 with the stored body, so a session replays
// a previously fetched answer without contacting the base URL.
class RecordedAnswer : public HttpTransport
{
public:
    explicit RecordedAnswer(QByteArray body) : m_body(std::move(body)) {}
    HttpAnswer send(const HttpRequest &) override { return {200, m_body, QString()}; }

private:
    QByteArray m_body;
};

// Keeps every progress report in the order it arrived, so tests can check that the reports only
// move forward.
class ProgressRecorder : public WorkerUi
{
public:
    QList<TableSyncProgress> reports;
    void tableProgress(const TableSyncProgress &progress) override { reports << progress; }
};

// The info lines of one category written while it lives.
class LogCapture
{
public:
    // The handler must be a plain function pointer with no context, so the captured lines and the
    // previous handler live in statics. The destructor puts the previous handler back.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Only info messages of the "quorvel.sync" category are kept. Every other message is
        // dropped, not passed on to the previous handler.
        if (type == QtInfoMsg && context.category && QByteArray(context.category) == "quorvel.sync")
            lines << message;
    }
    static QtMessageHandler s_previous;
};
// Nothing clears these lines automatically, so each test clears them before installing a capture.
QStringList LogCapture::lines;
QtMessageHandler LogCapture::s_previous = nullptr;

bool synchronise(QSqlDatabase db, const QByteArray &answer, WorkerUi &ui)
{
    // The session gets the replaying transport, a default ServerConfig and fixed URL and token
    // values. Whatever request it builds, it always reads the given answer.
    ServerSession session(db, ui, std::make_unique<RecordedAnswer>(answer), ServerConfig(), QStringLiteral("Brenvale"));
    session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    session.setServerToken(QStringLiteral("t"));
    return AtualizacaoTabelas(session, QStringLiteral("AtualizaGeral"));
}

} // namespace

class TestSyncProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three tables weighing 100, 300 and 600 packed bytes: the bar follows
    // the weights, the total rows are estimated from the tables read so far
    // until the last one, and the time left shows only on a long run.
    void meterFollowsTheWeights_data()
    {
        // Weights are 100, 300 and 600, 1000 in all, and the tables hold 10, 40 and 60 rows. In
        // "second table, a quarter", permille is 100 + 300·10/40 = 175, done rows are 10 + 10 =
        // 20, and the estimated total is 50 rows per 400 bytes scaled to 1000 bytes, which gives
        // 125. At 20000 ms for 175 permille, the whole run takes about 114286 ms, leaving about 94
        // s.
        QTest::addColumn<int>("position");
        QTest::addColumn<qint64>("tableRows");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("permille");
        QTest::addColumn<qint64>("doneRows");
        QTest::addColumn<qint64>("totalRows");
        QTest::addColumn<bool>("estimated");
        QTest::addColumn<int>("secondsLeft");

        // 10 rows in 100 bytes so far: 1000 bytes hold about 100 rows.
        QTest::newRow("first table, half") << 1 << qint64(10) << qint64(5) << qint64(1000) << 50 << qint64(5) << qint64(100)
                                           << true << -1;
        // The time left is -1 at 1000 and 2000 ms but shown at 20000 ms. The last done row is -1
        // too, because nothing is left.
        QTest::newRow("first table, done") << 1 << qint64(10) << qint64(10) << qint64(2000) << 100 << qint64(10)
                                           << qint64(100) << true << -1;
        // The second table: 40 rows in 300 bytes; 50 rows in 400 bytes.
        QTest::newRow("second table, a quarter, long run")
            << 2 << qint64(40) << qint64(10) << qint64(20000) << 175 << qint64(20) << qint64(125) << true << 94;
        // On the last table the total is exact: 10 + 40 + 60 = 110. Permille is 100 + 300 +
        // 600·30/60 = 700, and 40000 ms at 700 permille leaves about 17 s.
        QTest::newRow("last table, known total") << 3 << qint64(60) << qint64(30) << qint64(40000) << 700 << qint64(80)
                                                 << qint64(110) << false << 17;
        QTest::newRow("last table, done") << 3 << qint64(60) << qint64(60) << qint64(50000) << 1000 << qint64(110)
                                          << qint64(110) << false << -1;
    }
    void meterFollowsTheWeights()
    {
        QFETCH(int, position);
        QFETCH(qint64, tableRows);
        QFETCH(qint64, done);
        QFETCH(qint64, elapsedMs);
        TableSyncMeter meter({100, 300, 600});
        const QList<qint64> rows{10, 40, 60};
        // Each earlier table is taken, reported fully with zero elapsed time and finished. The
        // meter then holds completed tables before the one under test.
        for (int p = 1; p < position; ++p) {
            meter.tableTaken(p, QStringLiteral("T%1").arg(p), rows.at(p - 1));
            meter.rows(rows.at(p - 1), rows.at(p - 1), 0);
            meter.tableFinished();
        }
        meter.tableTaken(position, QStringLiteral("T%1").arg(position), tableRows);
        const TableSyncProgress p = meter.rows(done, tableRows, elapsedMs);
        QCOMPARE(p.table, position);
        QCOMPARE(p.tables, 3);
        QCOMPARE(p.tableDone, done);
        QCOMPARE(p.tableRows, tableRows);
        QTEST(p.permille, "permille");
        QTEST(p.doneRows, "doneRows");
        QTEST(p.totalRows, "totalRows");
        QTEST(p.totalEstimated, "estimated");
        QTEST(p.secondsLeft, "secondsLeft");
    }

    // A table with no packed data and no rows still moves the bar; a report
    // beyond the table's rows stays within them.
    void emptyTablesAndOverreports()
    {
        // With both weights zero, each table takes half the bar, and a table with no rows counts
        // as complete as soon as it is reported.
        TableSyncMeter meter({0, 0});
        meter.tableTaken(1, QStringLiteral("A"), 0);
        QCOMPARE(meter.rows(0, 0, 0).permille, 500);
        meter.tableFinished();
        meter.tableTaken(2, QStringLiteral("B"), 3);
        // Seven rows reported against three are held to three. The total of 0 + 3 is exact because
        // this is the last table.
        const TableSyncProgress p = meter.rows(7, 3, 0);
        QCOMPARE(p.tableDone, qint64(3));
        QCOMPARE(p.permille, 1000);
        QCOMPARE(p.totalRows, qint64(3));
    }

    void progressText_data()
    {
        QTest::addColumn<int>("tables");
        QTest::addColumn<bool>("estimated");
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<QString>("text");
        // With a single table only the table part appears. From 25 tables the total is added,
        // prefixed "cerca de" when estimated. Numbers use a dot as the thousands separator.
        QTest::newRow("one table") << 1 << false << -1 << QStringLiteral("PRODUTOS: 1.200 de 40.000 linhas");
        QTest::newRow("estimated total")
            << 25 << true << -1 << QStringLiteral("PRODUTOS: 1.200 de 40.000 linhas · total: 5.300 de cerca de 310.000 linhas");
        QTest::newRow("seconds left") << 25 << false << 42
                                      << QStringLiteral("PRODUTOS: 1.200 de 40.000 linhas · total: 5.300 de 310.000 linhas · "
                                                        "cerca de 42 s restantes");
        // Sixty seconds reads as one minute in the singular, and 121 seconds becomes 3 minutes:
        // partial minutes round up.
        QTest::newRow("one minute") << 25 << false << 60
                                    << QStringLiteral("PRODUTOS: 1.200 de 40.000 linhas · total: 5.300 de 310.000 linhas · "
                                                      "cerca de 1 min restante");
        QTest::newRow("minutes, rounded up")
            << 25 << false << 121
            << QStringLiteral("PRODUTOS: 1.200 de 40.000 linhas · total: 5.300 de 310.000 linhas · cerca de 3 min restantes");
    }
    void progressText()
    {
        QFETCH(int, tables);
        QFETCH(bool, estimated);
        QFETCH(int, secondsLeft);
        // Only the table count, the estimate flag and the time left vary between rows; the counts
        // stay fixed.
        TableSyncProgress p;
        p.name = QStringLiteral("PRODUTOS");
        p.tables = tables;
        p.tableDone = 1200;
        p.tableRows = 40000;
        p.doneRows = 5300;
        p.totalRows = 310000;
        p.totalEstimated = estimated;
        p.secondsLeft = secondsLeft;
        QTEST(tableProgressText(p), "text");
    }

    // A real synchronisation of the reference data: every table reports its
    // rows from the first to the last, the bar only moves forward and ends
    // full, the total is exact once the last table is read. The log has one
    // line per table with the rows inserted, updated and deleted: all
    // inserted the first time, only the differences the second time.
    void synchronisationReportsRowsAndLogsEachTable()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        ScriptedDialogPresenter dialogs;
        // The selection is what the server sends user 1, and it supplies the expected row count of
        // each table.
        devserver::ServerData data = devserver::makeServerData(demo::Scale::Small, 3, QDate::currentDate());
        const QByteArray first = serverAnswer(data);
        QVERIFY(!first.isEmpty());
        const demo::DataSet selection = data.selectForUser(data.data, QStringLiteral("0000000001"));

        ProgressRecorder ui;
        // The capture lives only in this block, so the previous handler is back before any
        // QCOMPARE writes output.
        LogCapture::lines.clear();
        {
            LogCapture capture;
            QVERIFY(synchronise(db, first, ui));
        }
        QVERIFY(!ui.reports.isEmpty());
        QMap<int, TableSyncProgress> lastOfTable;
        int permille = 0;
        qint64 doneRows = 0;
        // Permille and done rows must never drop, and no table may report more done rows than it
        // has. lastOfTable keeps each table position's final report.
        for (const TableSyncProgress &p : ui.reports) {
            QCOMPARE(p.tables, 25);
            QVERIFY2(p.permille >= permille, qPrintable(p.name));
            QVERIFY2(p.doneRows >= doneRows, qPrintable(p.name));
            QVERIFY(p.tableDone <= p.tableRows);
            permille = p.permille;
            doneRows = p.doneRows;
            lastOfTable[p.table] = p;
        }
        // All 25 positions must have reported at least once.
        QCOMPARE(lastOfTable.size(), 25);
        qint64 answerRows = 0;
        for (const TableSyncProgress &p : lastOfTable) {
            const demo::Table *t = devserver::findTable(selection, p.name);
            // A table absent from the selection is expected to report zero rows.
            const qint64 rows = t ? t->rows.size() : 0;
            QCOMPARE(p.tableRows, rows);
            QCOMPARE(p.tableDone, rows);
            answerRows += rows;
        }
        // The last report must show a full bar and an exact total equal to the rows of all tables.
        const TableSyncProgress &end = ui.reports.last();
        QCOMPARE(end.permille, 1000);
        QVERIFY(!end.totalEstimated);
        QCOMPARE(end.totalRows, answerRows);
        QCOMPARE(end.doneRows, answerRows);

        // The colon in the prefix keeps one table name from matching a longer one that starts with
        // it. A missing line yields an empty string, which then fails the pattern.
        auto tableLine = [](const QString &table) {
            for (const QString &line : LogCapture::lines)
                if (line.startsWith(QStringLiteral("Table %1: ").arg(table)))
                    return line;
            return QString();
        };
        // Every row inserted, but the settings row, which is only ever
        // updated.
        static const QRegularExpression tablePattern(
            QStringLiteral(R"(^Table (\S+): (\d+) inserted, (\d+) updated, (\d+) deleted \((\d+) rows in the answer, \d+ ms\)$)"));
        // Captures are name, inserted, updated, deleted and rows in the answer; the duration is
        // only required to be digits.
        qint64 inserted = 0;
        qint64 updated = 0;
        // For each server table, the answer holds the selection's rows, inserted plus updated
        // covers them all, and nothing is deleted. The sums feed the expected summary line.
        for (const devserver::TableInfo &info : devserver::serverTables()) {
            const demo::Table *t = devserver::findTable(selection, info.name);
            const qint64 rows = t ? t->rows.size() : 0;
            const QRegularExpressionMatch m = tablePattern.match(tableLine(info.name));
            QVERIFY2(m.hasMatch(), qPrintable(info.name));
            QCOMPARE(m.captured(5).toLongLong(), rows);
            QCOMPARE(m.captured(2).toLongLong() + m.captured(3).toLongLong(), rows);
            QCOMPARE(m.captured(4).toLongLong(), qint64(0));
            if (info.name != QLatin1String("PARAMETROS"))
                QCOMPARE(m.captured(2).toLongLong(), rows);
            inserted += m.captured(2).toLongLong();
            updated += m.captured(3).toLongLong();
        }
        // The summary line must be the last one captured, with the same totals as the table lines.
        QVERIFY2(LogCapture::lines.last().startsWith(
                     QStringLiteral("Tables of AtualizaGeral done: 25 of 25 written, %1 inserted, %2 updated, 0 deleted in ")
                         .arg(inserted)
                         .arg(updated)),
                 qPrintable(LogCapture::lines.last()));

        // Two prices change and a stock row goes.
        demo::DataSet changed = selection;
        // Rows 0 and 5 of the price items get 0.01 added to PRECO, and the fourth stock row is
        // removed.
        demo::Table *items = devserver::findTable(changed, QStringLiteral("TABELA_PRECO_ITEM"));
        const int price = int(items->columns.indexOf(QStringLiteral("PRECO")));
        for (int row : {0, 5})
            items->rows[row][price] = items->rows[row][price].toDouble() + 0.01;
        devserver::findTable(changed, QStringLiteral("ESTOQUE"))->rows.removeAt(3);
        // The server now answers with the changed set whatever it is asked; the set is captured by
        // value.
        data.selectForUser = [changed](const demo::DataSet &, const QString &) { return changed; };
        ProgressRecorder again;
        LogCapture::lines.clear();
        {
            LogCapture capture;
            QVERIFY(synchronise(db, serverAnswer(data), again));
        }
        // stockRows counts the stock table after the removal, so it matches the rows in the second
        // answer.
        const qint64 stockRows = devserver::findTable(changed, QStringLiteral("ESTOQUE"))->rows.size();
        QVERIFY2(tableLine(QStringLiteral("TABELA_PRECO_ITEM")).startsWith(QStringLiteral("Table TABELA_PRECO_ITEM: 0 inserted, 2 updated, 0 deleted")),
                 qPrintable(tableLine(QStringLiteral("TABELA_PRECO_ITEM"))));
        QVERIFY2(tableLine(QStringLiteral("ESTOQUE"))
                     .startsWith(QStringLiteral("Table ESTOQUE: 0 inserted, 0 updated, 1 deleted (%1 rows in the answer").arg(stockRows)),
                 qPrintable(tableLine(QStringLiteral("ESTOQUE"))));
        // The deleted row counts among the stock table's rows dealt with.
        for (const TableSyncProgress &p : again.reports)
            if (p.name == QLatin1String("ESTOQUE") && p.tableDone == p.tableRows)
                QCOMPARE(p.tableRows, stockRows + 1);
        QCOMPARE(again.reports.last().permille, 1000);
        // Neither run may open a dialog.
        QVERIFY(dialogs.requests.isEmpty());
    }
};

// Runs the tests under a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSyncProgress)
#include "test_sync_progress.moc"
