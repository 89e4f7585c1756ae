// The support bundle: the logs, the versions and the table row counts in one
// tar.gz, with no password or token in any of its files, written by the
// library call and by `quorvel --support-bundle FILE`.

#include "app/SupportBundle.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

namespace {

const QString kApiPassword = QStringLiteral("s3nh4-api-quorvel-demo-24");
const QString kDirectoryPassword = QStringLiteral("tarvox");
const QString kToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A program folder whose Config.ini holds the server credentials and whose
// logs hold the secrets in the forms a careless line would write them.
void prepareFolder(ProgramFolderFixture &folder)
{
    writeFile(folder.path(QStringLiteral("Config.ini")),
              QStringLiteral("[Conexao]\r\nDiretorioUrl=http://127.0.0.1:8210\r\nDiretorioUsuario=quorveldiretorio\r\n"
                             "DiretorioSenha=%1\r\nApiUsuario=quorvelapiclient\r\nApiSenha=%2\r\n\r\n[Padrao]\r\nTabela=7\r\n")
                  .arg(kDirectoryPassword, kApiPassword)
                  .toUtf8());
    writeFile(folder.path(QStringLiteral("Logs/quorvel.log")),
              QStringLiteral("2026-01-02 10:00:00.000 INFO  quorvel.app: Started Quorvel Brenvale\n"
                             "2026-01-02 10:00:01.000 WARN  quorvel.sync: login refused for user with %1\n"
                             "2026-01-02 10:00:02.000 WARN  quorvel.sync: Authorization: Bearer %2\n")
                  .arg(kApiPassword, kToken)
                  .toUtf8());
    writeFile(folder.path(QStringLiteral("Logs/quorvel.log.1")),
              QStringLiteral("2026-01-01 09:00:00.000 INFO  quorvel.app: directory password %1 in an old line\n")
                  .arg(kDirectoryPassword)
                  .toUtf8());
}

QMap<QString, QByteArray> entriesByName(const QList<support::BundleEntry> &entries, QString *folder)
{
    QMap<QString, QByteArray> out;
    for (const support::BundleEntry &e : entries) {
        const qsizetype slash = e.name.indexOf(QLatin1Char('/'));
        if (folder)
            *folder = e.name.left(slash);
        out.insert(e.name.mid(slash + 1), e.bytes);
    }
    return out;
}

void verifyNoSecret(const QMap<QString, QByteArray> &entries)
{
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        for (const QString &secret : {kApiPassword, kDirectoryPassword, kToken})
            QVERIFY2(!it.value().contains(secret.toUtf8()), qPrintable(it.key() + QLatin1String(" holds ") + secret));
}

} // namespace

class TestSupportBundle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configMasking_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("masked");
        QTest::newRow("password keys") << QByteArray("[Conexao]\nApiSenha=abc123\nApiUsuario=cliente\n")
                                       << QByteArray("[Conexao]\nApiSenha=***\nApiUsuario=cliente\n");
        QTest::newRow("database password, line ends kept")
            << QByteArray("[Banco]\r\nSenha=masterkey\r\n") << QByteArray("[Banco]\r\nSenha=***\r\n");
        QTest::newRow("keys and tokens") << QByteArray("ChavePublica=AAAA\nToken = xyz\n") << QByteArray("ChavePublica=***\nToken =***\n");
        QTest::newRow("empty secret stays empty") << QByteArray("[Banco]\nSenha=\n") << QByteArray("[Banco]\nSenha=\n");
        QTest::newRow("other values and comments") << QByteArray("; Senha=comentario\nDiretorioUrl=http://x\nTabela=7")
                                                   << QByteArray("; Senha=comentario\nDiretorioUrl=http://x\nTabela=7");
    }
    void configMasking()
    {
        QFETCH(QByteArray, ini);
        QTEST(support::maskedConfig(ini), "masked");
    }

    // The bundle of a program folder holds its logs, versions and row
    // counts, and none of the secrets of Config.ini, wherever they appear.
    void bundleHoldsLogsVersionsAndCountsWithoutSecrets()
    {
        ProgramFolderFixture folder;
        prepareFolder(folder);
        if (QTest::currentTestFailed())
            return;
        {
            QSqlDatabase db = folder.open();
            db::exec(db, QStringLiteral("insert into fabricante (fabricante_id, nome_fabricante) values ('1', 'Um')"));
            db::exec(db, QStringLiteral("insert into fabricante (fabricante_id, nome_fabricante) values ('2', 'Dois')"));
        }
        db::closeConnection(QStringLiteral("conexao"));

        const QString path = folder.path(QStringLiteral("suporte.tar.gz"));
        QString error;
        QVERIFY2(support::writeSupportBundle(path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString top;
        const QMap<QString, QByteArray> entries = entriesByName(support::readTarGz(file.readAll()), &top);
        QVERIFY(top.startsWith(QLatin1String("quorvel-suporte-")));
        QCOMPARE(entries.keys(), (QStringList{"Config.ini", "banco.txt", "logs/quorvel.log", "logs/quorvel.log.1", "versoes.txt"}));

        verifyNoSecret(entries);
        QVERIFY(entries.value(QStringLiteral("logs/quorvel.log")).contains("Started Quorvel Brenvale"));
        QVERIFY(entries.value(QStringLiteral("logs/quorvel.log.1")).contains("in an old line"));
        const QString config = QString::fromUtf8(entries.value(QStringLiteral("Config.ini")));
        QVERIFY(config.contains(QLatin1String("ApiSenha=***")));
        QVERIFY(config.contains(QLatin1String("DiretorioUrl=http://127.0.0.1:8210")));

        const QString versions = QString::fromUtf8(entries.value(QStringLiteral("versoes.txt")));
        QVERIFY2(versions.contains(QStringLiteral("Quorvel " QUORVEL_VERSION)), qPrintable(versions));
        QVERIFY2(versions.contains(QStringLiteral("Qt: ") + QString::fromLatin1(qVersion())), qPrintable(versions));
        QVERIFY2(versions.contains(QLatin1String("zlib: ")), qPrintable(versions));
        QVERIFY2(!versions.contains(QLatin1String("motor do banco): desconhecido")), qPrintable(versions));

        const QStringList database = QString::fromUtf8(entries.value(QStringLiteral("banco.txt"))).split(QLatin1Char('\n'));
        QVERIFY2(database.contains(QLatin1String("FABRICANTE: 2")), qPrintable(database.join(QLatin1Char('\n'))));
        QVERIFY2(database.contains(QLatin1String("PRODUTOS: 0")), qPrintable(database.join(QLatin1Char('\n'))));
        QVERIFY2(database.contains(QLatin1String("PARAMETROS: 1")), qPrintable(database.join(QLatin1Char('\n'))));
    }

    // The program answers the option without opening its windows; without
    // a database file the bundle still holds the rest and says why the
    // counts are missing.
    void programWritesTheBundleAndEnds()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        prepareFolder(folder);
        if (QTest::currentTestFailed())
            return;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), folder.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder.path());
        p.start(test::binaryDir() + QStringLiteral("/quorvel"), {QStringLiteral("--support-bundle"), QStringLiteral("pacote.tar.gz")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QLatin1String("pacote.tar.gz")));
        QFile file(folder.path(QStringLiteral("pacote.tar.gz")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QMap<QString, QByteArray> entries = entriesByName(support::readTarGz(file.readAll()), nullptr);
        QVERIFY(entries.contains(QStringLiteral("logs/quorvel.log")));
        QVERIFY(entries.value(QStringLiteral("banco.txt")).contains("O arquivo do banco não existe."));
        verifyNoSecret(entries);

        p.start(test::binaryDir() + QStringLiteral("/quorvel"), {QStringLiteral("--support-bundle")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSupportBundle)
#include "test_support_bundle.moc"
