#include "promo/Banners.h"
#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/HomeSetup.h"
#include "base/Installation.h"
#include "base/ProgramFolder.h"
#include "app/ui/LocalScheme.h"
#include "db/Connection.h"
#include "db/DataModule.h"
#include "platform/Autostart.h"
#include "platform/SingleInstance.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

namespace {
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
}
} // namespace

class TestStartupFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { db::TDM::destroy(); }

    void pendingSwapReplacesLiveDatabase()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded);
        {
            QSqlDatabase db = folder.open(QStringLiteral("prep"));
            db::exec(db, QStringLiteral("insert into clientes (cliente_id) values ('NOVO')"));
        }
        db::closeConnection(QStringLiteral("prep"));
        // The prepared replacement (note the folder's other case) ...
        QVERIFY(QFile::rename(folder.databasePath(), folder.path(QStringLiteral("db/DB_BACKUP.FBD"))));
        // ... and an older live file.
        QVERIFY(QFile::copy(test::binaryDir() + QStringLiteral("/DB_NOVO.FBD"), folder.databasePath()));
        QCOMPARE(db::TDM::create(), db::TDM::Outcome::Connected);
        QVERIFY(!QFile::exists(folder.path(QStringLiteral("db/DB_BACKUP.FBD"))));
        QCOMPARE(db::scalar(db::connection(), QStringLiteral("select cliente_id from clientes")).toString(), QStringLiteral("NOVO"));
    }

    void failedSwapKeepsBothFiles()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Fresh);
        touch(folder.path(QStringLiteral("db/DB_BACKUP.FBD")), "backup");
        // The side file cannot be written: the live file and the backup remain.
        QDir().mkpath(folder.path(QStringLiteral("db/DB.FBD.novo/x")));
        const qint64 liveSize = QFileInfo(folder.databasePath()).size();
        QVERIFY(!db::TDM::finishPendingSwap());
        QVERIFY(QFile::exists(folder.path(QStringLiteral("db/DB_BACKUP.FBD"))));
        QCOMPARE(QFileInfo(folder.databasePath()).size(), liveSize);
    }

    void freshDatabaseIsCopied()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        QCOMPARE(db::TDM::create(), db::TDM::Outcome::Connected);
        QVERIFY(QFile::exists(folder.databasePath()));
        QVERIFY(QFile::exists(folder.path(QStringLiteral("DB_NOVO.FBD"))));
    }

    void missingDatabaseEndsWithMessage()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        QFile::remove(folder.path(QStringLiteral("DB_NOVO.FBD")));
        ScriptedDialogPresenter dialogs;
        QCOMPARE(db::TDM::create(), db::TDM::Outcome::Terminate);
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests[0].text, QStringLiteral("O arquivo de Banco de Dados: \r") + folder.path(QStringLiteral("db/DB.FBD"))
                                               + QStringLiteral("\", \rnão existe!"));
        QVERIFY(!QFile::exists(folder.databasePath()));
    }

    void corruptDatabaseIsNotTouched()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        touch(folder.databasePath(), QByteArray(4096, 'z'));
        ScriptedDialogPresenter dialogs;
        QCOMPARE(db::TDM::create(), db::TDM::Outcome::Terminate);
        QCOMPARE(dialogs.requests.size(), 2);
        QVERIFY(dialogs.requests[1].text.startsWith(QStringLiteral("Erro ao conectar no Banco de Dados\rO arquivo \"")));
        QVERIFY(dialogs.requests[1].text.endsWith(QStringLiteral("\", \rpode estar sendo utilizado em outro processo!")));
        QCOMPARE(QFileInfo(folder.databasePath()).size(), 4096);
    }

    void bannerIds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::newRow("dash") << "123-verao.jpg" << "123";
        QTest::newRow("dot") << "123.jpg" << "123";
        QTest::newRow("whole") << "123" << "123";
        QTest::newRow("dash before dot") << "12.5-x.jpg" << "12.5";
    }

    void bannerIds()
    {
        QFETCH(QString, name);
        QTEST(banners::promotionId(name), "id");
        QTEST(banners::entryPromotionId(QLatin1Char('*') + name), "id");
    }

    void expiredPromotionalBannersAreDeleted()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        db::exec(db, QStringLiteral("insert into tabela_promocional (tabela_id, data_inicial, data_final, tipo) values "
                                    "('123', '2026-12-01', '2026-12-16', 'A')"));
        home::createStandardFolders();
        touch(banners::promotionalFolder() + QStringLiteral("/123-verao.jpg"));
        touch(banners::promotionalFolder() + QStringLiteral("/999-velha.jpg"));
        touch(banners::generalFolder() + QStringLiteral("/promocoes.jpg"));
        QCOMPARE(banners::removeExpiredPromotional(db, 0, 0), QStringList{QStringLiteral("999-velha.jpg")});
        QCOMPARE(banners::slideEntries(), (QStringList{QStringLiteral("*123-verao.jpg"), QStringLiteral("promocoes.jpg")}));
        // Shifted by the end offset the promotion no longer covers the day.
        QCOMPARE(banners::removeExpiredPromotional(db, 0, 2), QStringList{QStringLiteral("123-verao.jpg")});
        Clock::setFixed(QDateTime());
    }

    void updateLeftoversAreRemoved()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        touch(folder.path(QStringLiteral("VaturDeletar.exe")));
        touch(folder.path(QStringLiteral("cefDeletar.pak")));
        touch(folder.path(QStringLiteral("intl/Deletarfbintl.dll")));
        touch(folder.path(QStringLiteral("Orvikcli.exe")));
        touch(folder.path(QStringLiteral("DB.FBD")));
        touch(folder.path(QStringLiteral("intl/fbintl.dll")));
        home::removeUpdateLeftovers(1);
        for (const char *gone : {"VaturDeletar.exe", "cefDeletar.pak", "intl/Deletarfbintl.dll", "Orvikcli.exe", "DB.FBD"})
            QVERIFY2(!QFile::exists(folder.path(QLatin1String(gone))), gone);
        QVERIFY(QFile::exists(folder.path(QStringLiteral("intl/fbintl.dll"))));
        QVERIFY(QFile::exists(folder.path(QStringLiteral("DB_NOVO.FBD"))));
        home::createStandardFolders();
        QVERIFY(QDir(folder.path(QStringLiteral("Conexoes/Versoes/Atualizador/Backup"))).exists());
    }

    void localSchemeServesOnlyBannersAndLogo()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        touch(folder.path(QStringLiteral("Banners/manual.pdf")), "%PDF");
        touch(folder.path(QStringLiteral("Banners Promocionais/pagina.html")), "<html/>");
        touch(folder.path(QStringLiteral("Logo/logo.png")), "PNG");
        touch(folder.path(QStringLiteral("Config.ini")), "[Conexao]");
        touch(folder.path(QStringLiteral("db/DB.FBD")), "db");
        touch(folder.path(QStringLiteral("catalogo/manual.pdf")), "%PDF");
        LocalSchemeReply r = localSchemeReply(folder.path(), QStringLiteral("/Banners/manual.pdf?x=1"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.mimeType, QByteArray("application/pdf"));
        QCOMPARE(r.body, QByteArray("%PDF"));
        QCOMPARE(localSchemeReply(folder.path(), QStringLiteral("/Banners Promocionais/pagina.html")).mimeType,
                 QByteArray("text/html"));
        QCOMPARE(localSchemeReply(folder.path(), QStringLiteral("/Logo/logo.png")).status, 200);
        r = localSchemeReply(folder.path(), QStringLiteral("/Banners"));
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.contains("manual.pdf"));
        for (const char *refused : {"/Config.ini", "/db/DB.FBD", "/catalogo/manual.pdf", "/", "",
                                    "/Banners/../Config.ini", "/../../etc/passwd", "/nada.txt"}) {
            r = localSchemeReply(folder.path(), QString::fromLatin1(refused));
            QVERIFY2(r.status == 404, refused);
            QVERIFY2(!r.body.contains("[Conexao]"), refused);
            QCOMPARE(r.mimeType, QByteArray("text/html"));
        }
        // The not-found page names the path, as text, not as markup.
        r = localSchemeReply(folder.path(), QStringLiteral("/Logo/<b>falta</b>.png?x=<i>"));
        QCOMPARE(r.status, 404);
        QVERIFY(r.body.contains("/Logo/&lt;b&gt;falta&lt;/b&gt;.png"));
        QVERIFY(!r.body.contains("<b>"));
        QVERIFY(!r.body.contains("x="));
    }

    void configIsMadeOwnerOnly()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        const QString path = installation::configPath();
        QVERIFY(installation::protectConfig()); // no file yet: nothing to do
        touch(path, "[Banco]\nSenha=x\n");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(installation::protectConfig());
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(installation::configValue(QStringLiteral("Banco/Senha")).toString(), QStringLiteral("x"));
    }

    // Config.ini as installations have it: each typed key reads its own
    // line, and a key the file lacks reads its fallback.
    void configKeysReadTheInstalledFile()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        touch(installation::configPath(), "[Padrao]\nTabela=0042\nQtd_prazo=3\nPrazo2=14\nColunas_grade_12=NOME=80\n"
                                          "[Conexao]\nApiUsuario=loja\n[Suporte]\nMostrarConfiguracoes=S\n");
        namespace config = installation::config;
        const struct
        {
            installation::ConfigKey key;
            QVariant expected;
        } cases[] = {
            {config::DefaultTable, QStringLiteral("0042")},
            {config::DefaultTermCount, QStringLiteral("3")},
            {config::defaultTerm(2), QStringLiteral("14")},
            {config::gridWidths(QStringLiteral("grade"), 12), QStringLiteral("NOME=80")},
            {config::ApiUser, QStringLiteral("loja")},
            {config::ShowSupportButtons, QStringLiteral("S")},
            // Not in the file: the fallbacks.
            {config::DefaultCnpj, QString()},
            {config::DefaultFont, QStringLiteral("10")},
            {config::defaultTerm(1), QStringLiteral("7")},
            {config::defaultTerm(12), QStringLiteral("0")},
            {config::gridWidths(QStringLiteral("grade"), 10), QVariant()},
        };
        for (const auto &c : cases)
            QVERIFY2(installation::configValue(c.key) == c.expected, qPrintable(c.key.name));

        // Written through a key, read back by the line's text.
        installation::setConfigValue(config::DefaultCnpj, QStringLiteral("12345678000190"));
        QCOMPARE(installation::configValue(QStringLiteral("Padrao/CNPJ")).toString(), QStringLiteral("12345678000190"));
        QCOMPARE(installation::configValue(config::DefaultTable).toString(), QStringLiteral("0042"));
    }

    void singleInstancePerTitle()
    {
        platform::SingleInstance first(QStringLiteral("Quorvel Teste A"));
        QVERIFY(first.tryAcquire());
        platform::SingleInstance second(QStringLiteral("Quorvel Teste A"));
        QVERIFY(!second.acquireOrSignal(2, 10));
        platform::SingleInstance other(QStringLiteral("Quorvel Teste B"));
        QVERIFY(other.tryAcquire());
    }

    void autostartEntry()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(platform::setAutostart(QStringLiteral("Quorvel Brenvale"), QStringLiteral("/opt/q/quorvel"),
                                       QStringLiteral("/opt/q dir"), true));
        QFile f(platform::autostartFile(QStringLiteral("Quorvel Brenvale")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Exec=env QUORVEL_HOME=\"/opt/q dir\" \"/opt/q/quorvel\""));
        QVERIFY(platform::setAutostart(QStringLiteral("Quorvel Brenvale"), QString(), QString(), false));
        QVERIFY(!platform::hasAutostart(QStringLiteral("Quorvel Brenvale")));
    }
};

QTEST_GUILESS_MAIN(TestStartupFiles)
#include "test_startup_files.moc"
