// A day of an integrated pharmacy read back from the program's log: the real
// program, offscreen, against the reference server. The first start
// synchronises; the clerk then finishes an order to send; the second start
// imports the pharmacy's order file (one order stored, one for an unknown
// customer told to the user), sends both orders and applies their returns.
// The info lines of Logs/quorvel.log must tell that day in its order, and
// no password or token may be in the file.

#include "base/Clock.h"
#include "base/LogFile.h"
#include "db/Connection.h"
#include "devserver/DevServer.h"
#include "integration/TextFormat.h"
#include "order/OrderFinishing.h"
#include "order/OrderStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

namespace {

// The user id handed to quorvel-mkdb when it builds the database.
const QString kUser = QStringLiteral("0000000001");
// The customer's own order number, written into the first order's header line and expected back in
// the log line of order 00002.
const QString kCustomerOrder = QStringLiteral("4242");
// The CNPJ in the file's second order header. The test expects the program to name it in an
// information dialog and skip that order, so that order never reaches the server.
const QString kUnknownCnpj = QStringLiteral("99888777000166");

// The log's info lines without their moment: "quorvel.sync: Table ...".
QStringList infoLines(const QString &path)
{
    // An empty list when the log cannot be opened, so logged() stays false until the program has
    // written the file.
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Only lines that start with a millisecond timestamp followed by "INFO" and two spaces are
    // kept. Group 1 is the logger name and message. Lines of other levels, and any line without
    // the timestamp, are dropped.
    static const QRegularExpression info(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} INFO  (.*)$)"));
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = info.match(line);
        if (m.hasMatch())
            out << m.captured(1);
    }
    return out;
}

// Whether `patterns` match lines of `lines` in this order (other lines may
// come between them); `missing` names the first that did not.
bool inOrder(const QStringList &lines, const QStringList &patterns, QString *missing)
{
    // A single cursor moves forward through `lines`, and it steps past each match, so no line can
    // match two patterns. For lines [A, B, A], the patterns [A, A] match index 0 and then index 2.
    // The patterns [B, A, B] fail on the last B, which is then put in `missing`.
    qsizetype at = 0;
    for (const QString &pattern : patterns) {
        const QRegularExpression re(pattern);
        while (at < lines.size() && !re.match(lines.at(at)).hasMatch())
            ++at;
        // The cursor ran off the end, so this pattern and every later one is unmatched. Only the
        // first of them is reported.
        if (at == lines.size()) {
            *missing = pattern;
            return false;
        }
        ++at;
    }
    return true;
}

} // namespace

// Each test owns a folder fixture with the database and Config.ini, a reference server, and the
// program's process. cleanup() releases all three.
class TestDayLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<QProcess> m_program;

    QString folder(const QString &name) const { return m_folder->path(name); }
    // The program writes its log under Logs in its home folder, and QUORVEL_HOME points that home
    // at the fixture.
    QString logPath() const { return folder(QStringLiteral("Logs/quorvel.log")); }

    void startProgram(bool quitWhenIdle)
    {
        // A fresh QProcess replaces the previous one, so the second start also drops the handle of
        // the finished first run.
        m_program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), m_folder->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), folder(QStringLiteral("dialogs.jsonl")));
        env.insert(QStringLiteral("QUORVEL_WORKER_PASS_MS"), QStringLiteral("20"));
        // With this variable set, the run ends by itself, so waitForFinished can return after the
        // first synchronisation.
        if (quitWhenIdle)
            env.insert(QStringLiteral("QUORVEL_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        // A private single-instance lock, apart from other copies on this machine.
        const QString runtime = folder(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // The runtime folder is owner-only (0700), as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("TMPDIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(
            QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
            QStringLiteral("--disable-gpu --disable-background-networking --disable-component-update --disable-sync --no-first-run"));
        m_program->setProcessEnvironment(env);
        // The program's stderr goes to the test's stderr, so its messages show up in the test
        // output. Its stdout stays in the QProcess buffer.
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program->start(test::binaryDir() + QStringLiteral("/quorvel"), {});
        QVERIFY(m_program->waitForStarted());
    }

    // Waits for something the program does; the limit only keeps a broken
    // run from hanging.
    template <typename F> bool waitFor(F condition)
    {
        // The wait stops early if the program exits. The condition is then checked once more, so
        // an exit counts as failure unless the condition already holds. The limit is 600000 ms,
        // which is ten minutes.
        return QTest::qWaitFor([&] { return condition() || m_program->state() != QProcess::Running; }, 600000) && condition();
    }

    // The whole log is read again on each poll, so lines written after the last check are seen.
    bool logged(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        for (const QString &line : infoLines(logPath()))
            if (re.match(line).hasMatch())
                return true;
        return false;
    }

private Q_SLOTS:
    void init()
    {
        // The server's clock: statuses move only when the test moves it.
        Clock::setFixed(QDateTime::currentDateTime().addSecs(-3600));
    }

    void cleanup()
    {
        // The program is killed before the server and the folder are released, so no run outlives
        // them.
        if (m_program && m_program->state() == QProcess::Running) {
            m_program->kill();
            m_program->waitForFinished();
        }
        m_program.reset();
        m_server.reset();
        m_folder.reset();
        // A null QDateTime clears the fixed clock for the next test.
        Clock::setFixed(QDateTime());
    }

    void dayReadsFromTheLog()
    {
        // Database::None makes the fixture create no database. The quorvel-mkdb tool builds it at
        // databasePath, and the test requires exit code 0.
        m_folder = std::make_unique<ProgramFolderFixture>(ProgramFolderFixture::Database::None);
        QVERIFY(QProcess::execute(test::binaryDir() + QStringLiteral("/quorvel-mkdb"), {m_folder->databasePath(), QStringLiteral("--user"), kUser})
                == 0);
        devserver::DevServerOptions options;
        options.statusStepSeconds = 60;
        m_server = std::make_unique<devserver::DevServer>(options);
        QVERIFY(m_server->start());
        {
            // The directory and API passwords written here are the same option values that the end
            // of the test searches the log for.
            QSettings ini(folder(QStringLiteral("Config.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Conexao/DiretorioUrl"), m_server->baseUrl());
            ini.setValue(QStringLiteral("Conexao/DiretorioUsuario"), options.directoryUser);
            ini.setValue(QStringLiteral("Conexao/DiretorioSenha"), options.directoryPassword);
            ini.setValue(QStringLiteral("Conexao/ApiUsuario"), options.apiUser);
            ini.setValue(QStringLiteral("Conexao/ApiSenha"), options.apiPassword);
        }

        // Morning: the first start synchronises and ends.
        startProgram(true);
        // The first run ends by itself and must exit normally within ten minutes.
        QVERIFY(m_program->waitForFinished(600000));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);

        // The clerk finishes an order to send (the order window's
        // "Finalizar" stores it through the same call; its log line goes to
        // the installation's log while the program is closed), and the
        // pharmacy's system drops an order file.
        QDir().mkpath(folder(QStringLiteral("farmacia/pedidos")));
        QString customerId, cnpj, tableId;
        QStringList products, barCodes;
        QString authentication;
        {
            QSqlDatabase db = m_folder->open(QStringLiteral("prepare"));
            // Read now, so the end of the test can check that this value never appears in the log.
            authentication = db::scalar(db, QStringLiteral("select autenticacao from parametros")).toString();
            // Turns on integration with layout '0' and points the order folder, with the 'PED'
            // extension, at farmacia/pedidos. It also sets the other flags in parametros that the
            // import reads.
            db::exec(db,
                     QStringLiteral("update parametros set integrado='S', layout_integracao='0', dir_pedidos=:p, extencao_ped='PED', "
                                    "status_retorno='N', campos_default='S', exirge_pedido_minimo='N', "
                                    "data_hora_atualizacao_estoque=:agora"),
                     {{":p", folder(QStringLiteral("farmacia/pedidos"))}, {":agora", QDateTime::currentDateTime()}});
            // Picks the customer with the lowest id that has a CNPJ, a matching state, and a price
            // table. The ordering makes the choice repeatable between runs.
            QSqlQuery c = db::exec(db, QStringLiteral("select first 1 c.cliente_id, c.cnpj, t.tabela_id from clientes c join estados e "
                                                      "on e.uf=c.uf join tabela_preco_cliente t on t.cliente_id=c.cliente_id where "
                                                      "c.cnpj is not null order by c.cliente_id, t.tabela_id"));
            QVERIFY(c.next());
            customerId = c.value(0).toString();
            cnpj = c.value(1).toString();
            tableId = c.value(2).toString();
            c.finish();
            // Picks four products that are priced in that table, have at least 20 in stock, and
            // are not blocked for the customer. Each barcode must be 8 to 15 characters, so it
            // fits the 15-wide field of an item line, and must be unique, so an import that looks
            // products up by barcode finds exactly one.
            QSqlQuery p = db::exec(db,
                                   QStringLiteral("select first 4 p.produto_id, p.codigo_barra from produtos p join tabela_preco_item t on "
                                                  "t.produto_id=p.produto_id and t.tabela_id=:t join estoque e on e.produto_id=p.produto_id "
                                                  "where e.quantidade >= 20 and char_length(p.codigo_barra) between 8 and 15 and not "
                                                  "exists (select 1 from produtos_blo_cliente b where b.cliente_id=:c and "
                                                  "b.produto_id=p.produto_id) and (select count(*) from produtos x where "
                                                  "x.codigo_barra=p.codigo_barra)=1 order by p.produto_id"),
                                   {{":t", tableId}, {":c", customerId}});
            while (p.next()) {
                products << p.value(0).toString();
                barCodes << p.value(1).toString();
            }
            p.finish();
            // Products 0 and 1 go into the clerk's order and products 2 and 3 into the file's
            // first order. Barcode 0 is reused in the unknown-CNPJ order.
            QCOMPARE(products.size(), 4);

            order::OrderDocument document;
            order::OrderHeaderRow &h = document.header;
            h.pedidoId = QStringLiteral("00001");
            h.clienteId = customerId;
            h.cnpj = cnpj;
            h.tabelaId = tableId;
            h.dataPedido = QDate::currentDate();
            h.dataHoraAlteracao = order::orderTimestampText(QDateTime::currentDateTime());
            h.status = QStringLiteral("C");
            // Twelve payment terms: 28 days, then eleven zeros.
            h.prazos = QStringList{QStringLiteral("28")} + QStringList(11, QStringLiteral("0"));
            // Two items at 3 × 10 = 30 each give 60. The log pattern checks this as "2 item(s),
            // total 60.00".
            h.totalLiquido = Money(60);
            h.totalLiquidoEstoque = Money(60);
            for (const QString &id : products.mid(0, 2)) {
                order::OrderItemRow item;
                item.produtoId = id;
                item.quantidade = 3;
                item.precoVenda = Money(10);
                item.precoLiquido = Money(10);
                item.totalLiquido = Money(30);
                item.dataHoraGravacao = QDateTime::currentDateTime();
                document.items << item;
            }
            // The handler is alive for the whole storeOrder call, so the "Order 00001 stored" line
            // goes into the program's log file. It ends at the closing brace.
            LogFileHandler clerkLog(logPath());
            order::storeOrder(db, document);
        }
        // Called after the block has ended, so no QSqlDatabase copy of the "prepare" connection is
        // still held when it is removed.
        db::closeConnection(QStringLiteral("prepare"));
        {
            QSettings ini(folder(QStringLiteral("Config.ini")), QSettings::IniFormat);
            // The file import prices its orders with this default table, and the log expects order
            // 00002 under tableId.
            ini.setValue(QStringLiteral("Padrao/Tabela"), tableId);
        }
        // The record layout: '1' is the header, with the CNPJ padded right to 18 and the
        // customer's order padded left to 10. '2' is an item, with the barcode padded to 15 and
        // the quantity to 10. '3' closes an order. The items for i = 2 and i = 3 get quantities 3
        // and 4.
        QStringList file{QLatin1Char('1') + integration::padRight(cnpj, 18) + integration::padLeft(kCustomerOrder, 10)};
        for (int i = 2; i < 4; ++i)
            file << QLatin1Char('2') + integration::padRight(barCodes.at(i), 15) + integration::padLeft(QString::number(i + 1), 10);
        file << QStringLiteral("3");
        // A second order under the unknown CNPJ: number 4243, one unit of barcode 0.
        file << QLatin1Char('1') + integration::padRight(kUnknownCnpj, 18) + integration::padLeft(QStringLiteral("4243"), 10);
        file << QLatin1Char('2') + integration::padRight(barCodes.at(0), 15) + integration::padLeft(QStringLiteral("1"), 10);
        file << QStringLiteral("3");
        {
            QFile out(folder(QStringLiteral("farmacia/pedidos/pedido1.PED")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            // CRLF between records and after the last one, written as Latin-1.
            out.write(file.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        }

        // The day: the file goes in, both orders go up, their returns come.
        startProgram(false);
        // The two waits only show that both returns were logged. Their relative order is left to
        // the inOrder checks.
        QVERIFY(waitFor([&] { return logged(QStringLiteral("^quorvel\\.sync: Return applied to order 00001: status E")); }));
        QVERIFY(waitFor([&] { return logged(QStringLiteral("^quorvel\\.sync: Return applied to order 00002: status E")); }));
        // terminate() asks the program to close, and a normal exit within two minutes is required.
        // This differs from the kill in cleanup().
        m_program->terminate();
        QVERIFY(m_program->waitForFinished(120000));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        // Exactly two orders accepted means the unknown-CNPJ order was never sent.
        QCOMPARE(m_server->core().acceptedOrderCount(), 2);

        // The parsing happens once, after the program has stopped, so the log is complete.
        const QStringList lines = infoLines(logPath());
        // Escaped because the version string is used inside regular expressions, where its dots
        // would otherwise match any character.
        const QString version = QRegularExpression::escape(QStringLiteral(QUORVEL_VERSION));
        const QString started = QStringLiteral("^quorvel\\.app: Started Quorvel Brenvale version ") + version;
        QString missing;
        // The day in its order, and the two orders' roads through it (the
        // file import runs on the window's timer and the uploads on the
        // worker, so the two roads interleave freely).
        const QStringList day{
            started,
            QStringLiteral("^quorvel\\.sync: Synchronisation AtualizaGeral started at "),
            QStringLiteral("^quorvel\\.sync: Version check: version ") + version + QStringLiteral(" is current$"),
            QStringLiteral("^quorvel\\.sync: Tables of AtualizaGeral: the answer has 25 table\\(s\\)"),
            QStringLiteral("^quorvel\\.sync: Table PRODUTOS: [1-9]\\d* inserted, 0 updated, 0 deleted \\([1-9]\\d* rows in the answer"),
            QStringLiteral("^quorvel\\.sync: Table ESTOQUE: [1-9]\\d* inserted, 0 updated, 0 deleted"),
            QStringLiteral("^quorvel\\.sync: Tables of AtualizaGeral done: 25 of 25 written, [1-9]\\d* inserted"),
            QStringLiteral("^quorvel\\.sync: Synchronisation AtualizaGeral ended at "),
            QStringLiteral("^quorvel\\.app: Ended with code 0$"),
            QStringLiteral("^quorvel\\.order: Order 00001 stored with status C: customer %1, price table %2, 2 item\\(s\\), total 60\\.00$")
                .arg(customerId, tableId),
            started,
        };
        // On failure, the first unmatched pattern is printed along with every info line, so the
        // gap can be found.
        QVERIFY2(inOrder(lines, day, &missing), qPrintable(missing + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
        // `started` comes after the stored line here. This ties the sending to the second run,
        // since the order was stored while the program was closed.
        const QStringList clerkOrder{
            QStringLiteral("^quorvel\\.order: Order 00001 stored"),
            started,
            QStringLiteral("^quorvel\\.sync: Sending order 00001$"),
            QStringLiteral("^quorvel\\.sync: Order 00001 sent: the server's number is \\d+$"),
            QStringLiteral("^quorvel\\.ui: Shown alert: Pedido 00001 enviado com sucesso!$"),
            QStringLiteral("^quorvel\\.sync: Return applied to order 00001: status E, \\d+ item\\(s\\)"),
            QStringLiteral("^quorvel\\.ui: Shown alert: Retorno Pedido 1!$"),
        };
        QVERIFY2(inOrder(lines, clerkOrder, &missing), qPrintable(missing + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
        // The unknown CNPJ shows up three times: in the dialog text, in the "1 skipped" count, and
        // in the absence of a third order. The dialog is expected to end with "-> closed".
        const QStringList fileOrder{
            QStringLiteral("^quorvel\\.order: Order 00001 stored"),
            started,
            QStringLiteral("^quorvel\\.order: Order 00002 stored with status C: customer %1, price table %2, 2 item\\(s\\), total .*, "
                           "from the order file \\(customer's order %3\\)$")
                .arg(customerId, tableId, kCustomerOrder),
            QStringLiteral("^quorvel\\.ui: Shown information: \"Cnpj: %1 não cadastrado! / Os itens desse cnpj, não serão faturado\\.\" -> closed$")
                .arg(kUnknownCnpj),
            QStringLiteral("^quorvel\\.integration: Order file pedido1\\.PED: 1 order\\(s\\) stored, 1 skipped, 2 item\\(s\\) placed, 0 set aside$"),
            QStringLiteral("^quorvel\\.sync: Sending order 00002$"),
            QStringLiteral("^quorvel\\.sync: Order 00002 sent: the server's number is \\d+$"),
            QStringLiteral("^quorvel\\.sync: Return applied to order 00002: status E, \\d+ item\\(s\\)"),
            QStringLiteral("^quorvel\\.ui: Shown alert: Retorno Pedido 2!$"),
        };
        QVERIFY2(inOrder(lines, fileOrder, &missing), qPrintable(missing + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));

        // No secret in the whole file, at any level.
        QFile log(logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The whole file is searched, including the lines that infoLines drops.
        const QString text = QString::fromUtf8(log.readAll());
        for (const QString &secret : {options.apiPassword, options.directoryPassword})
            QVERIFY2(!text.contains(secret), qPrintable(secret));
        // Skipped when shorter than four characters, since so short a value could occur in
        // unrelated text.
        if (authentication.size() >= 4)
            QVERIFY(!text.contains(authentication));
        // The server's tokens are 32 hexadecimal digits.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[0-9a-f]{32}"))));
    }
};

// The test process itself needs no GUI. The program under test runs with its own offscreen
// platform.
QTEST_GUILESS_MAIN(TestDayLog)
#include "test_day_log.moc"
