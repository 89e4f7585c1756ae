// The client's update, file and banner operations against the reference
// server's handlers.
#include "FakeServer.h"

#include "base/Clock.h"
#include "base/Installation.h"
#include "base/ProgramFolder.h"
#include "db/SessionSettings.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "support/TestSupport.h"
#include "sync/ServerOperations.h"
#include "sync/Updates.h"
#include "UpdatesService.h"
#include "devserver/DevServer.h"
#include "sync/HttpTransport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::devserver::UpdateOptions;
using quorvel::devserver::UpdatesService;
using quorvel::test::FakeServer;
using quorvel::test::ProgramFolderFixture;
using quorvel::test::RecordingUi;
using json = nlohmann::ordered_json;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestUpdateServer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_serverDir;

    // Members are destroyed in reverse order, so the session goes first while the database, fake
    // server and recording UI it was built from are still alive; keep session declared last.
    struct Installation
    {
        ProgramFolderFixture folder;
        QSqlDatabase db;
        QString exe;
        FakeServer server;
        RecordingUi ui;
        std::unique_ptr<ServerSession> session;
    };

    // An installation of the current version talking to `service`, which
    // it trusts when `trusted`.
    std::unique_ptr<Installation> installation(UpdatesService &service, bool trusted = true)
    {
        auto i = std::make_unique<Installation>();
        i->db = i->folder.open();
        i->exe = i->folder.path(QStringLiteral("quorvel"));
        // The placeholder bytes are what tests compare against to tell whether the executable was
        // replaced or left alone.
        writeAll(i->exe, "the running program");
        updates::setRunningExecutable(i->exe);
        // Left out when untrusted, which is how refusedUpdate gets its "key not configured" case.
        if (trusted)
            installation::setConfigValue(QStringLiteral("Atualizacao/ChavePublica"), service.publicKeyBase64());
        // The handler captures the service by reference, so the service must outlive the
        // installation; each test declares its service first, so it is destroyed after the
        // installation.
        i->server.handler = [&service](const QString &operation, const QByteArray &body) {
            const devserver::UpdateReply r = service.handle(operation, body);
            // The service's reply body is parsed as JSON; a body that is not JSON makes parse
            // throw inside the fake server call.
            return FakeServer::Reply{r.status, json::parse(r.body.toStdString())};
        };
        i->session = test::makeSession(i->db, i->ui, i->server);
        return i;
    }

    // Every offer writes to the same "offered" file and names the same key path in the shared
    // server folder, so a later offer overwrites the earlier program bytes.
    UpdateOptions offer(const QByteArray &program, const QString &version, bool wrongSignature = false)
    {
        UpdateOptions options;
        options.programFile = m_serverDir.filePath(QStringLiteral("offered"));
        writeAll(options.programFile, program);
        options.programVersion = version;
        options.wrongSignature = wrongSignature;
        options.keyFile = m_serverDir.filePath(QStringLiteral("update.key"));
        return options;
    }

private Q_SLOTS:
    // Runs after each test function and resets the process-wide state the tests set (fixed clock,
    // running executable, task list, connection values, session settings), so one test cannot leak
    // into the next.
    void cleanup()
    {
        Clock::setFixed(QDateTime());
        updates::setRunningExecutable(QString());
        WorkerTaskList::instance().clear();
        ConnectionValues::instance().clear();
        SessionSettings::instance().clear();
    }

    // The "wrong" column checks two fields, wrongSignature and sendLogo, so a row expecting true
    // must pass both flags and a row expecting false must leave both off.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("rest");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("wrong"); // also the logo option
        // Arguments the parser does not know stay in the list in their order, as "--port 8210"
        // does here and "--port 1" in the next row.
        QTest::newRow("none") << QStringList{"--port", "8210"} << true << QStringList{"--port", "8210"} << "" << false;
        QTest::newRow("update") << QStringList{"--update-file", "/x/quorvel", "--port", "1", "--update-version", "1.2.0.0",
                                               "--update-bad-signature", "--update-logo"}
                                << true << QStringList{"--port", "1"} << "/x/quorvel" << true;
        // A later "--no-update-logo" turns off an earlier "--update-logo", so sendLogo ends false.
        QTest::newRow("logo switched off") << QStringList{"--update-logo", "--no-update-logo"} << true << QStringList()
                                           << "" << false;
        QTest::newRow("file without version") << QStringList{"--update-file", "/x"} << false << QStringList() << "" << false;
        QTest::newRow("bad version") << QStringList{"--update-file", "/x", "--update-version", "1.b"} << false
                                     << QStringList() << "" << false;
        QTest::newRow("missing value") << QStringList{"--update-key-file"} << false << QStringList() << "" << false;
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(QStringList, rest);
        QFETCH(QString, file);
        QFETCH(bool, wrong);
        UpdateOptions options;
        QString error;
        // The argument list is passed by pointer and edited in place, which is why it is compared
        // against the expected rest afterwards.
        QCOMPARE(devserver::takeUpdateArguments(&arguments, &options, &error), ok);
        // Success and an empty error go together: every failing row must explain itself, and every
        // passing row must leave the error untouched.
        QCOMPARE(error.isEmpty(), ok);
        if (ok) {
            QCOMPARE(arguments, rest);
            QCOMPARE(options.programFile, file);
            QCOMPARE(options.wrongSignature, wrong);
            QCOMPARE(options.sendLogo, wrong);
        }
    }

    // Keys are created on the first call and read back on the second, so both public keys must
    // match; a file holding anything else must make loading fail with a message.
    void keysAreKept()
    {
        const QString keyFile = m_serverDir.filePath(QStringLiteral("kept.key"));
        QByteArray pk1, sk1, pk2, sk2;
        QString error;
        QVERIFY(UpdatesService::loadOrCreateKeys(keyFile, &pk1, &sk1, &error));
        QVERIFY(UpdatesService::loadOrCreateKeys(keyFile, &pk2, &sk2, &error));
        QCOMPARE(pk1.size(), 32);
        QCOMPARE(pk2, pk1);
        // Masking with the group and other read bits must leave nothing, meaning the key file is
        // readable by its owner only.
        QCOMPARE(QFile::permissions(keyFile) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        writeAll(keyFile, "not a key");
        QVERIFY(!UpdatesService::loadOrCreateKeys(keyFile, &pk2, &sk2, &error));
        QVERIFY(!error.isEmpty());
    }

    // The demo folder script puts the server's key where the program reads
    // it, replacing an earlier one.
    void demoFolderKey()
    {
        // Both rounds run the script on the same demo folder, so the second round checks that a
        // folder already holding a key ends up with that round's key.
        QTemporaryDir demo;
        const QString script = test::sourceDir() + QStringLiteral("/scripts/make-demo-folder.sh");
        QString error;
        QByteArray pk, sk;
        for (int round = 0; round < 2; ++round) {
            // An empty path is passed, so the keys come back only through the output arguments.
            QVERIFY(UpdatesService::loadOrCreateKeys(QString(), &pk, &sk, &error));
            const QString key = QString::fromLatin1(pk.toBase64());
            QProcess process;
            process.start(QStringLiteral("bash"), {script, test::binaryDir(), demo.path(), key});
            // A timeout of -1 waits for the script however long it takes.
            QVERIFY(process.waitForFinished(-1));
            QCOMPARE(process.exitCode(), 0);
            setProgramFolder(demo.path());
            QCOMPARE(updates::publicKeySetting(), key);
            QCOMPARE(installation::configValue(QStringLiteral("Conexao/ApiUsuario")).toString(),
                     QStringLiteral("quorvelapiclient"));
            setProgramFolder(QString());
        }
    }

    // The signed update end to end: replaced, stamped backup, restart.
    void signedUpdate()
    {
        const QByteArray program("\x7f" "ELF version nine");
        UpdatesService service(offer(program, QStringLiteral("9.0.0.0")));
        QString error;
        QVERIFY2(service.start(&error), qPrintable(error));
        auto i = installation(service);
        // An older file already sits in the backup folder, so the update has to move it aside
        // under a stamped name.
        writeAll(i->folder.path(QStringLiteral("Conexoes/Versoes/Backup/quorvel")), "earlier");
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)));

        // A false result here means the update was installed and a restart asked for, while the
        // refusal and up-to-date cases return true.
        QVERIFY(!BuscaVersao(*i->session));

        QCOMPARE(readAll(i->exe), program);
        // The running program is moved aside under this name, not deleted, before the offered
        // bytes take its place.
        QCOMPARE(readAll(i->folder.path(QStringLiteral("VaturDeletar.exe"))), QByteArray("the running program"));
        QCOMPARE(readAll(i->folder.path(QStringLiteral("Conexoes/Versoes/Backup/quorvel14122026085I09.exe"))),
                 QByteArray("earlier"));
        // Exactly one restart request, carrying the message the user sees.
        QCOMPARE(i->ui.restarts.size(), 1);
        QCOMPARE(i->ui.restarts[0].message,
                 QStringLiteral("Existe uma nova versão para atualizar.\rNada do que está sendo feito será perdido!"));
    }

    // Wrongly signed, or not trusted: refused, nothing replaced.
    void refusedUpdate_data()
    {
        QTest::addColumn<bool>("wrongSignature");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("wrong signature") << true << true;
        QTest::newRow("key not configured") << false << false;
    }

    void refusedUpdate()
    {
        QFETCH(bool, wrongSignature);
        QFETCH(bool, trusted);
        // The two rows refuse for different reasons, one for a bad signature and one for a missing
        // trusted key, yet both must end with the same outcome.
        UpdatesService service(offer("\x7f" "ELF version nine", QStringLiteral("9.0.0.0"), wrongSignature));
        QString error;
        QVERIFY(service.start(&error));
        auto i = installation(service, trusted);

        // True means synchronisation goes on with the current program.
        QVERIFY(BuscaVersao(*i->session));

        QCOMPARE(readAll(i->exe), QByteArray("the running program"));
        // Neither the moved-aside copy nor a staged download may be left behind by a refusal.
        QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("VaturDeletar.exe"))));
        QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("Conexoes/Versoes/quorvel"))));
        QVERIFY(i->ui.restarts.isEmpty());
        // Only the prefix is checked, so the wording after it can name either reason.
        QVERIFY(i->ui.messages.last().startsWith(QStringLiteral("Atualização recusada")));
    }

    // Over HTTP against the running reference server: log in, then the
    // update is installed, or refused when the server signs it wrongly.
    void overHttp_data()
    {
        QTest::addColumn<bool>("wrongSignature");
        QTest::newRow("signed") << false;
        QTest::newRow("wrong signature") << true;
    }

    void overHttp()
    {
        QFETCH(bool, wrongSignature);
        const QByteArray program("\x7f" "ELF served over HTTP");
        devserver::DevServerOptions options;
        // The same offer helper feeds the HTTP server, so the row's signature flag reaches the
        // update service behind it.
        options.updates = offer(program, QStringLiteral("9.0.0.0"), wrongSignature);
        devserver::DevServer server(options);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));

        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const QString exe = folder.path(QStringLiteral("quorvel"));
        writeAll(exe, "the running program");
        updates::setRunningExecutable(exe);
        // The trusted key comes from the server's own update service, so the "signed" row passes
        // signature checking and only the row's flag decides the outcome.
        installation::setConfigValue(QStringLiteral("Atualizacao/ChavePublica"),
                                     server.core().updates().publicKeyBase64());
        ServerConfig config;
        config.directoryUrl = server.baseUrl();
        config.directoryUser = options.directoryUser;
        config.directoryPassword = options.directoryPassword;
        config.apiUser = options.apiUser;
        config.apiPassword = options.apiPassword;
        RecordingUi ui;
        // Cleared before the session is built so that logging in starts from empty connection
        // values.
        ConnectionValues::instance().clear();
        ServerSession session(db, ui, makeNetworkTransport(), config, QStringLiteral("Brenvale"));
        session.setServerBaseUrl(server.baseUrl());
        // Logging in must yield a server token before the update check, which runs over the real
        // network transport.
        QVERIFY(session.Login(QStringLiteral("N"), QStringLiteral("0000000001")));
        QVERIFY(!session.serverToken().isEmpty());

        const bool result = BuscaVersao(session);

        // The check returns true only when the update was refused, matching the earlier tests:
        // false for installed, true for refused.
        QCOMPARE(result, wrongSignature);
        QCOMPARE(readAll(exe), wrongSignature ? QByteArray("the running program") : program);
        QCOMPARE(ui.restarts.size(), wrongSignature ? 0 : 1);
        if (wrongSignature)
            QCOMPARE(ui.messages.last(), updates::refusalText(updates::Signature::Invalid));
    }

    // A program installed by a package is not replaced: the user is told the
    // offered version once, and the synchronisation goes on.
    void packagedProgramNamesTheNewVersion()
    {
        UpdatesService service(offer("\x7f" "ELF version nine", QStringLiteral("9.0.0.3")));
        QString error;
        QVERIFY(service.start(&error));
        auto i = installation(service);
        // An empty marker file beside the executable is enough to mark the program as installed by
        // a package.
        writeAll(i->folder.path(QStringLiteral("quorvel.package")), "");

        // Two checks are run to show the alert is raised once while the message is repeated on
        // each check.
        QVERIFY(BuscaVersao(*i->session));
        QVERIFY(BuscaVersao(*i->session));

        const QString text = updates::packagedUpdateText(QStringLiteral("9.0.0.3"));
        QCOMPARE(text, QStringLiteral("Nova versão do aplicativo disponível: 9.0.0.3. Atualize pelo gerenciador de "
                                      "pacotes do sistema."));
        // Each check asks only for the version and never downloads, since a packaged program is
        // not replaced.
        QCOMPARE(i->server.operations(), (QStringList{QStringLiteral("CheckVersao"), QStringLiteral("CheckVersao")}));
        QCOMPARE(i->ui.alerts, QStringList{text});
        // The same text goes to the message log on both checks but appears once among alerts.
        QCOMPARE(i->ui.messages.count(text), 2);
        QCOMPARE(readAll(i->exe), QByteArray("the running program"));
        QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("VaturDeletar.exe"))));
        QVERIFY(i->ui.restarts.isEmpty());
    }

    // The server offers nothing to an installation that is not older.
    void sameVersion()
    {
        // Offering the build's own version is the "not older" case, so only the version check is
        // made and nothing is downloaded.
        UpdatesService service(offer("same", QStringLiteral(QUORVEL_VERSION)));
        QString error;
        QVERIFY(service.start(&error));
        auto i = installation(service);
        QVERIFY(BuscaVersao(*i->session));
        QCOMPARE(i->server.operations(), QStringList{QStringLiteral("CheckVersao")});
        QVERIFY(i->ui.messages.contains(QStringLiteral("Aplicativo atualizado!")));
    }

    // Without the logo option every runtime file is "Ok"; with it, missing
    // logo files come down once and then every answer is "Ok".
    void runtimeFiles()
    {
        // The first installation lives in its own block, so its folder and session are gone before
        // the second installation is built.
        UpdatesService plain{UpdateOptions{}};
        QString error;
        QVERIFY(plain.start(&error));
        {
            auto i = installation(plain);
            QVERIFY(BuscaArquivos(*i->session));
            QVERIFY(i->ui.restarts.isEmpty());
            QVERIFY(!QFile::exists(i->folder.path(QStringLiteral("logo/logo.png"))));
        }

        UpdateOptions options;
        options.sendLogo = true;
        UpdatesService service(options);
        QVERIFY(service.start(&error));
        auto i = installation(service);

        // False means the missing logo files were downloaded and a restart was asked for.
        QVERIFY(!BuscaArquivos(*i->session));
        QCOMPARE(i->ui.restarts.size(), 1);
        // The downloaded files must decode as real images, not only exist.
        QVERIFY(!QImage::fromData(readAll(i->folder.path(QStringLiteral("logo/logo.png")))).isNull());
        QVERIFY(!QImage::fromData(readAll(i->folder.path(QStringLiteral("logo/Icone.ico")))).isNull());

        // With the logo files now in place the second call downloads nothing, returns true and
        // adds no restart.
        QVERIFY(BuscaArquivos(*i->session));
        QCOMPARE(i->ui.restarts.size(), 1);
        QVERIFY(BuscaArquivosFirebird(*i->session));
    }

    // Banner folders follow the server: pictures written, strays deleted,
    // promotional pictures only for the promotions the server knows.
    void banners()
    {
        UpdatesService service(UpdateOptions{}, {QStringLiteral("123"), QStringLiteral("124")});
        QString error;
        QVERIFY(service.start(&error));
        auto i = installation(service);
        const QDate today(2026, 3, 10);
        Clock::setFixed(QDateTime(today, QTime(10, 0)));
        // Each promotion runs from the day before the fixed day to five days after it, so both are
        // current when banners are fetched.
        for (const char *id : {"123", "999"})
            db::exec(i->db,
                     QStringLiteral("insert into tabela_promocional (tabela_id, data_inicial, data_final, tipo) "
                                    "values (:id, :ini, :fim, 'A')"),
                     {{":id", QString::fromLatin1(id)}, {":ini", today.addDays(-1)}, {":fim", today.addDays(5)}});
        // Stray files placed in both folders must be deleted for the folders to match the server's
        // lists.
        writeAll(i->folder.path(QStringLiteral("Banners/velho.jpg")), "stray");
        writeAll(i->folder.path(QStringLiteral("Banners Promocionais/123-antigo.jpg")), "stray");

        // One flag is shared by both calls; a call that changes nothing must leave it as it was,
        // so the test resets it before the second round.
        bool changed = false;
        QVERIFY(BuscaBannersPromocional(*i->session, &changed));
        QVERIFY(BuscaBanners(*i->session, &changed));
        QVERIFY(changed);
        // Sorting by name makes the folder listing comparable with the service's list of general
        // banner names.
        QCOMPARE(QDir(i->folder.path(QStringLiteral("Banners"))).entryList(QDir::Files, QDir::Name),
                 UpdatesService::generalBannerNames());
        QCOMPARE(QDir(i->folder.path(QStringLiteral("Banners Promocionais"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("123-promo.jpg")});
        const QImage picture = QImage::fromData(readAll(i->folder.path(QStringLiteral("Banners Promocionais/123-promo.jpg"))));
        // Checks the stored picture's dimensions, so a mismatch means the bytes written are not
        // the picture served.
        QCOMPARE(picture.size(), QSize(960, 300));

        // In step: nothing changes the second time.
        changed = false;
        QVERIFY(BuscaBannersPromocional(*i->session, &changed));
        QVERIFY(BuscaBanners(*i->session, &changed));
        QVERIFY(!changed);
    }
};

// Runs the private slots as tests under a non-GUI application object; the moc include supplies the
// meta-object code for a Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestUpdateServer)
#include "test_update_server.moc"
