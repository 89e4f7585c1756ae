// An integrated pharmacy's road, end to end: the real program, offscreen,
// synchronises from the reference server, picks up an order file dropped
// into its order folder, stores the order priced by the pricing engine,
// sends it, follows its returns, and writes the order return file and the
// invoice return file into the pharmacy's folders. The user's own order in
// progress stays as it was throughout.

#include "base/Clock.h"
#include "db/Connection.h"
#include "devserver/DevServer.h"
#include "integration/TextFormat.h"
#include "order/PricingEngine.h"
#include "order/PricingSettings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

namespace {

// The user id handed to quorvel-mkdb when it builds the database.
const QString kUser = QStringLiteral("0000000001");
// The customer's order number in the file header. It reappears in the stored order's
// pedido_cliente and in both return file names.
const QString kCustomerOrder = QStringLiteral("4242");
// An item line whose barcode is not one of the chosen products. The return file is expected to
// list it with a zero quantity, and no order item is stored for it.
const QString kUnknownBarCode = QStringLiteral("7899999999991");

// A product the file orders, with its quantity and the engine's prices rounded to two places. The
// stored order item must match these prices exactly.
struct ExpectedItem
{
    QString produtoId;
    QString barCode;
    int quantity = 0;
    Money preco;
    Money desconto;
    Money precoLiquido;
};

QStringList lines(const QString &path)
{
    // A missing file gives an empty list, so any later size comparison fails.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = f.readAll();
    // A missing final CRLF turns into a single marker line, which makes the comparison fail and
    // print the reason.
    if (!content.endsWith("\r\n"))
        return {QStringLiteral("<no CR LF at the end>")};
    // The final CRLF is chopped first, so splitting leaves no empty last element. Latin-1 matches
    // the encoding the files are compared against.
    QStringList out = QString::fromLatin1(content.chopped(2)).split(QStringLiteral("\r\n"));
    return out;
}

} // namespace

// Each test owns a folder fixture with the database and Config.ini, a reference server, and the
// program's process. cleanup() releases all three.
class TestIntegrationE2E : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<QProcess> m_program;

    void writeConnection()
    {
        QSettings ini(m_folder->path(QStringLiteral("Config.ini")), QSettings::IniFormat);
        // Default options are used for the credentials. The server's options differ from the
        // defaults only in statusStepSeconds, so these credentials are the ones the server holds.
        const devserver::DevServerOptions defaults;
        ini.setValue(QStringLiteral("Conexao/DiretorioUrl"), m_server->baseUrl());
        ini.setValue(QStringLiteral("Conexao/DiretorioUsuario"), defaults.directoryUser);
        ini.setValue(QStringLiteral("Conexao/DiretorioSenha"), defaults.directoryPassword);
        ini.setValue(QStringLiteral("Conexao/ApiUsuario"), defaults.apiUser);
        ini.setValue(QStringLiteral("Conexao/ApiSenha"), defaults.apiPassword);
    }

    void startProgram(bool quitWhenIdle)
    {
        // A fresh QProcess replaces the previous one, so the second start also drops the handle of
        // the finished first run.
        m_program = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), m_folder->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), m_folder->path(QStringLiteral("dialogs.jsonl")));
        env.insert(QStringLiteral("QUORVEL_WORKER_PASS_MS"), QStringLiteral("20"));
        // With this variable set, the run ends by itself, so waitForFinished can return after the
        // first synchronisation.
        if (quitWhenIdle)
            env.insert(QStringLiteral("QUORVEL_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        // A private single-instance lock, apart from other copies on this machine.
        const QString runtime = m_folder->path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // The runtime folder is owner-only (0700), as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("TMPDIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->path(QStringLiteral("config")));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(
            QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
            QStringLiteral("--disable-gpu --disable-background-networking --disable-component-update --disable-sync --no-first-run"));
        m_program->setProcessEnvironment(env);
        m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program->start(test::binaryDir() + QStringLiteral("/quorvel"), {});
        QVERIFY(m_program->waitForStarted());
    }

    // Waits for something the program does; the limit only keeps a broken
    // run from hanging.
    template <typename F> bool waitFor(F condition)
    {
        // The wait stops early if the program exits. The condition is then checked once more, so
        // an exit counts as failure unless the condition already holds. The limit is ten minutes.
        return QTest::qWaitFor([&] { return condition() || m_program->state() != QProcess::Running; }, 600000) && condition();
    }

    // Reads dialogs.jsonl one JSON object per line and keeps each "text". A line that does not
    // parse yields an empty string, which still fails an empty-list comparison.
    QStringList dialogs() const
    {
        QStringList out;
        QFile f(m_folder->path(QStringLiteral("dialogs.jsonl")));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                out << QJsonDocument::fromJson(f.readLine()).object().value(QStringLiteral("text")).toString();
        return out;
    }

    QString folder(const QString &name) const { return m_folder->path(name); }

private Q_SLOTS:
    void init()
    {
        // The server's clock: statuses move only when the test moves it.
        Clock::setFixed(QDateTime::currentDateTime().addSecs(-3600));
    }

    void cleanup()
    {
        if (m_program && m_program->state() == QProcess::Running) {
            m_program->kill();
            m_program->waitForFinished();
        }
        m_program.reset();
        m_server.reset();
        m_folder.reset();
        Clock::setFixed(QDateTime());
    }

    void orderFileToReturnFiles()
    {
        // Database::None makes the fixture create no database. The quorvel-mkdb tool builds it,
        // and the test requires exit code 0.
        m_folder = std::make_unique<ProgramFolderFixture>(ProgramFolderFixture::Database::None);
        QVERIFY(QProcess::execute(test::binaryDir() + QStringLiteral("/quorvel-mkdb"),
                                  {m_folder->databasePath(), QStringLiteral("--user"), kUser})
                == 0);
        devserver::DevServerOptions options;
        options.statusStepSeconds = 60;
        m_server = std::make_unique<devserver::DevServer>(options);
        QVERIFY(m_server->start());
        writeConnection();

        // First start: the full synchronisation, then the program ends.
        startProgram(true);
        // The first run ends by itself and must exit normally within ten minutes.
        QVERIFY(m_program->waitForFinished(600000));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);

        // The pharmacy's side: folders, layout "Padrão", invoice files too,
        // the imported orders' price table from the defaults file.
        for (const QString &name :
             {QStringLiteral("farmacia/pedidos"), QStringLiteral("farmacia/retornos"), QStringLiteral("farmacia/notas")})
            QDir().mkpath(folder(name));
        QString customerId, cnpj, tableId;
        QList<ExpectedItem> expected;
        QString userProduct;
        {
            QSqlDatabase db = m_folder->open(QStringLiteral("prepare"));
            // A set update time shows that the first run's synchronisation reached the database.
            QVERIFY(!db::scalar(db, QStringLiteral("select data_hora_atualizacao from parametros")).isNull());
            // Points the order, return and invoice folders at farmacia, with the extensions PED,
            // RET and NOT. The other flags in parametros are the ones the import reads.
            db::exec(db,
                     QStringLiteral(
                         "update parametros set integrado='S', layout_integracao='0', dir_pedidos=:p, extencao_ped='PED', dir_retornos=:r, "
                         "extencao_ret='RET', dir_notas=:n, extencao_not='NOT', status_retorno='N', campos_default='S', "
                         "exirge_pedido_minimo='N', data_hora_atualizacao_estoque=:agora"),
                     {{":p", folder(QStringLiteral("farmacia/pedidos"))},
                      {":r", folder(QStringLiteral("farmacia/retornos"))},
                      {":n", folder(QStringLiteral("farmacia/notas"))},
                      {":agora", QDateTime::currentDateTime()}});

            // The customer with the lowest id that has a CNPJ, a matching state, and a price
            // table. The ordering makes the choice repeatable.
            QSqlQuery c
                = db::exec(db,
                           QStringLiteral("select first 1 c.cliente_id, c.cnpj, t.tabela_id from clientes c join estados e on e.uf=c.uf "
                                          "join tabela_preco_cliente t on t.cliente_id=c.cliente_id where c.cnpj is not null order by "
                                          "c.cliente_id, t.tabela_id"));
            QVERIFY(c.next());
            customerId = c.value(0).toString();
            cnpj = c.value(1).toString();
            tableId = c.value(2).toString();
            c.finish();

            // Products priced in the table, with stock of at least 20, not blocked for the
            // customer, and each with a unique barcode of 8 to 15 characters that fits the 15-wide
            // item field.
            QSqlQuery p = db::exec(
                db,
                QStringLiteral(
                    "select first 4 p.produto_id, p.codigo_barra from produtos p join tabela_preco_item t on t.produto_id=p.produto_id "
                    "and t.tabela_id=:t join estoque e on e.produto_id=p.produto_id where e.quantidade >= 20 and "
                    "char_length(p.codigo_barra) between 8 and 15 and not exists (select 1 from produtos_blo_cliente b "
                    "where b.cliente_id=:c and b.produto_id=p.produto_id) and (select count(*) from produtos x "
                    "where x.codigo_barra=p.codigo_barra)=1 order by p.produto_id"),
                {{":t", tableId}, {":c", customerId}});
            // The four products get quantities 3, 4, 5 and 6 in id order.
            int quantity = 3;
            while (p.next()) {
                ExpectedItem item;
                item.produtoId = p.value(0).toString();
                item.barCode = p.value(1).toString();
                item.quantity = quantity++;
                expected << item;
            }
            p.finish();
            QCOMPARE(expected.size(), 4);
            // The last one is the user's own order in progress.
            userProduct = expected.takeLast().produtoId;

            // The prices the engine gives for these quantities.
            for (const ExpectedItem &item : expected)
                db::exec(db, QStringLiteral("update produtos set quantidade=:q where produto_id=:p"),
                         {{":q", item.quantity}, {":p", item.produtoId}});
            // The engine is loaded for the same customer, table and settings that the import uses.
            // It then reads the quantities just written as its working order, so priced() reflects
            // these exact quantities.
            order::PricingEngine engine;
            QVERIFY(engine.load(db, customerId, tableId, order::PricingSettings::read(db)).ok);
            engine.refreshWorkingOrder(db);
            for (ExpectedItem &item : expected) {
                const int index = engine.indexOf(item.produtoId);
                QVERIFY(index >= 0);
                const order::PricedItem &price = engine.priced(index, order::GridKind::InOrder);
                item.preco = price.preco.round2();
                item.desconto = price.desconto.round2();
                item.precoLiquido = price.precoLiquido.round2();
                // A positive net price shows that the engine actually priced the product.
                QVERIFY(item.precoLiquido > Money());
            }
            // The working quantities are cleared, and only the user's product gets quantity 2,
            // promotional table 'K9' and a fixed timestamp. The end of the test expects exactly
            // these values back.
            db::exec(db, QStringLiteral("update produtos set quantidade=null"));
            db::exec(
                db,
                QStringLiteral("update produtos set quantidade=2, tabela_promocional_id='K9', data_hora_alteracao='2024-02-03 04:05:06' "
                               "where produto_id=:p"),
                {{":p", userProduct}});
        }
        db::closeConnection(QStringLiteral("prepare"));
        {
            QSettings ini(m_folder->path(QStringLiteral("Config.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Padrao/Tabela"), tableId);
        }

        // The pharmacy's system drops its order file.
        QStringList file{QLatin1Char('1') + integration::padRight(cnpj, 18) + integration::padLeft(kCustomerOrder, 10)};
        for (const ExpectedItem &item : expected)
            file << QLatin1Char('2') + integration::padRight(item.barCode, 15) + integration::padLeft(QString::number(item.quantity), 10);
        file << QLatin1Char('2') + integration::padRight(kUnknownBarCode, 15) + integration::padLeft(QStringLiteral("7"), 10);
        file << QStringLiteral("3");
        {
            QFile out(folder(QStringLiteral("farmacia/pedidos/pedido1.PED")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        }

        // Second start, integrated: the file goes in, the order goes up and
        // its returns come back.
        startProgram(false);
        // Taken into the work folder (it goes to Backup once it has been
        // left unchanged for a minute).
        QVERIFY(waitFor([&] {
            // Either folder counts, because the file may already have moved on to Backup by the
            // time of the check.
            return QFile::exists(folder(QStringLiteral("farmacia/pedidos/Importando/pedido1.PED")))
                || QFile::exists(folder(QStringLiteral("farmacia/pedidos/Backup/pedido1.PED")));
        }));
        // One accepted order shows that the file's order was stored and sent.
        QVERIFY(waitFor([&] { return m_server->core().acceptedOrderCount() == 1; }));
        // Processed: the order return file.
        Clock::advance(120);
        // The file name is the CNPJ with '.', '/' and '-' removed, padded to 14, then the
        // customer's order padded to 10, then ".RET". For example, "12.345.678/0001-90" becomes
        // "12345678000190".
        const QString returnName = integration::padRight(QString(cnpj).remove(QRegularExpression(QStringLiteral("[./-]"))), 14)
            + integration::padLeft(kCustomerOrder, 10) + QStringLiteral(".RET");
        QVERIFY(waitFor([&] { return QFile::exists(folder(QStringLiteral("farmacia/retornos/")) + returnName); }));
        // Invoiced: the invoice return file.
        Clock::advance(60);
        // The invoice file has the same stem with ".NOT".
        const QString invoiceName = QString(returnName).replace(QStringLiteral(".RET"), QStringLiteral(".NOT"));
        QVERIFY(waitFor([&] { return QFile::exists(folder(QStringLiteral("farmacia/notas/")) + invoiceName); }));
        m_program->terminate();
        QVERIFY(m_program->waitForFinished(120000));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);

        // QDir::Files lists no folders, so an empty list means the order file has moved out into
        // its subfolders.
        QCOMPARE(QDir(folder(QStringLiteral("farmacia/pedidos"))).entryList(QDir::Files), QStringList());
        // No dialog was shown, not even for the unknown barcode.
        QCOMPARE(dialogs(), QStringList());

        QSqlDatabase db = m_folder->open(QStringLiteral("check"));
        QSqlQuery o = db::exec(
            db,
            QStringLiteral(
                "select pedido_id, cliente_id, tabela_id, pedido_cliente, pedido_integrado, status, status_retorno, pedido_servidor "
                "from pedido"));
        // Exactly one order must exist, tied to the chosen customer, table and customer order, and
        // flagged as integrated ('S'). It must have a status of G, H or J, status_retorno 'S', and
        // a server number.
        QVERIFY(o.next());
        const QString pedidoId = o.value(0).toString();
        QCOMPARE(o.value(1).toString(), customerId);
        QCOMPARE(o.value(2).toString(), tableId);
        QCOMPARE(o.value(3).toString(), kCustomerOrder);
        QCOMPARE(o.value(4).toString(), QStringLiteral("S"));
        QVERIFY2(QStringList({"G", "H", "J"}).contains(o.value(5).toString()), qPrintable(o.value(5).toString()));
        QCOMPARE(o.value(6).toString(), QStringLiteral("S"));
        QVERIFY(!o.value(7).toString().isEmpty());
        QVERIFY(!o.next());
        o.finish();

        // Stored with the engine's prices.
        QStringList returnItems;
        // Each item must be stored with its file quantity and the engine's prices. Its served
        // quantity, quantidade_retorno, goes into the return line expected for it.
        for (const ExpectedItem &item : expected) {
            QSqlQuery i
                = db::exec(db,
                           QStringLiteral("select quantidade, preco_venda, desconto, preco_liquido, quantidade_retorno from pedido_item "
                                          "where pedido_id=:o and produto_id=:p"),
                           {{":o", pedidoId}, {":p", item.produtoId}});
            QVERIFY2(i.next(), qPrintable(item.produtoId));
            QCOMPARE(i.value(0).toInt(), item.quantity);
            QCOMPARE(Money::fromVariant(i.value(1)), item.preco);
            QCOMPARE(Money::fromVariant(i.value(2)), item.desconto);
            QCOMPARE(Money::fromVariant(i.value(3)), item.precoLiquido);
            returnItems << QLatin1Char('2') + integration::padRight(item.barCode, 15)
                    + integration::padLeft(QString::number(i.value(4).toInt()), 10);
        }
        // A count of three means the unknown barcode produced no order item.
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from pedido_item")).toInt(), expected.size());

        // The return file: header, the served quantities, the line that
        // could not be ordered, the trailer.
        QStringList expectedReturn{QLatin1Char('1') + integration::padRight(cnpj, 18) + integration::padLeft(kCustomerOrder, 10)};
        // The item lines are compared after sorting, so their order in the file does not matter.
        // The header and the tail must match in place.
        returnItems.sort();
        expectedReturn << returnItems;
        // The unknown barcode comes back with a zero quantity, followed by the "3FIM" trailer.
        expectedReturn << QLatin1Char('2') + integration::padRight(kUnknownBarCode, 15) + QStringLiteral("0000000000");
        expectedReturn << QStringLiteral("3FIM");
        QStringList written = lines(folder(QStringLiteral("farmacia/retornos/")) + returnName);
        QCOMPARE(written.size(), expectedReturn.size());
        QStringList writtenItems = written.mid(1, returnItems.size());
        writtenItems.sort();
        QCOMPARE(written.first(), expectedReturn.first());
        QCOMPARE(writtenItems, returnItems);
        QCOMPARE(written.mid(1 + returnItems.size()), expectedReturn.mid(1 + returnItems.size()));
        // Only the invoice file's trailer line is checked.
        QCOMPARE(lines(folder(QStringLiteral("farmacia/notas/")) + invoiceName).last(), QStringLiteral("3FIM"));

        // The user's own order came back as it was.
        QSqlQuery w = db::exec(
            db,
            QStringLiteral(
                "select produto_id, quantidade, tabela_promocional_id, data_hora_alteracao from produtos where quantidade is not null "
                "and quantidade > 0"));
        QVERIFY(w.next());
        QCOMPARE(w.value(0).toString(), userProduct);
        QCOMPARE(w.value(1).toInt(), 2);
        QCOMPARE(w.value(2).toString(), QStringLiteral("K9"));
        QCOMPARE(w.value(3).toDateTime(), QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
        QVERIFY(!w.next());
    }
};

// The test process itself needs no GUI. The program under test runs with its own offscreen
// platform.
QTEST_GUILESS_MAIN(TestIntegrationE2E)
#include "test_integration_e2e.moc"
