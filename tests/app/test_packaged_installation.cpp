#include "base/CommandLine.h"
#include "base/PackagedInstallation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class TestPackagedInstallation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_exe, m_settings, m_data;

private Q_SLOTS:
    // An unpacked package: root/opt/quorvel holds the program, root/etc/quorvel
    // the installation files.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_exe = m_dir.filePath(QStringLiteral("root/opt/quorvel"));
        m_settings = m_dir.filePath(QStringLiteral("root/etc/quorvel"));
        m_data = m_dir.filePath(QStringLiteral("home/.local/share/Quorvel"));
        writeFile(m_exe + QStringLiteral("/DB_NOVO.FBD"), "empty database");
        writeFile(m_settings + QStringLiteral("/Config.ini"), "[Conexao]\nApiSenha=segredo\n");
        writeFile(m_settings + QStringLiteral("/db/config.txt"), "Brenvale\r\n");
    }
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void folders()
    {
        QVERIFY(!packaged::isPackageFolder(m_exe));
        writeFile(m_exe + QStringLiteral("/quorvel.package"), "");
        QVERIFY(packaged::isPackageFolder(m_exe));
        QCOMPARE(packaged::settingsFolder(m_exe), QDir::cleanPath(m_settings));
        QCOMPARE(packaged::settingsFolder(QStringLiteral("/opt/quorvel")), QStringLiteral("/etc/quorvel"));
    }

    void userDataFolder_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << "/srv/dados" << "/srv/dados/Quorvel";
        QTest::newRow("unset") << "" << QDir::homePath() + "/.local/share/Quorvel";
        QTest::newRow("relative is ignored") << "dados" << QDir::homePath() + "/.local/share/Quorvel";
    }
    void userDataFolder()
    {
        QFETCH(QString, xdg);
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        if (xdg.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", xdg.toUtf8());
        const QString folder = packaged::userDataFolder();
        qputenv("XDG_DATA_HOME", saved);
        QTEST(folder, "expected");
    }

    // The first start copies the installation files and the empty database,
    // owner-only; a later start keeps what the user's folder already has and
    // brings back only what is missing.
    void firstAndLaterStarts()
    {
        QString error;
        QVERIFY2(packaged::prepareDataFolder(m_exe, m_settings, m_data, &error), qPrintable(error));
        QCOMPARE(readFile(m_data + QStringLiteral("/Config.ini")), QByteArray("[Conexao]\nApiSenha=segredo\n"));
        QCOMPARE(readFile(m_data + QStringLiteral("/db/config.txt")), QByteArray("Brenvale\r\n"));
        QCOMPARE(readFile(m_data + QStringLiteral("/DB_NOVO.FBD")), QByteArray("empty database"));
        for (const char *name : {"", "/Config.ini", "/db/config.txt", "/DB_NOVO.FBD"})
            QCOMPARE(QFile::permissions(m_data + QLatin1String(name)) & kOthers, QFileDevice::Permissions());
        QCOMPARE(QDir(m_data).entryList(QDir::Files | QDir::Hidden).size(), 2); // no side files left

        writeFile(m_data + QStringLiteral("/Config.ini"), "[Padrao]\nCliente=7\n");
        QVERIFY(QDir(m_data).rename(QStringLiteral("db"), QStringLiteral("DB")));
        QVERIFY(QFile::remove(m_data + QStringLiteral("/DB_NOVO.FBD")));
        writeFile(m_settings + QStringLiteral("/logo/logo.png"), "logo");
        QVERIFY2(packaged::prepareDataFolder(m_exe, m_settings, m_data, &error), qPrintable(error));
        QCOMPARE(readFile(m_data + QStringLiteral("/Config.ini")), QByteArray("[Padrao]\nCliente=7\n"));
        QVERIFY(!QFile::exists(m_data + QStringLiteral("/db/config.txt"))); // DB/config.txt is the same file
        QCOMPARE(readFile(m_data + QStringLiteral("/DB/config.txt")), QByteArray("Brenvale\r\n"));
        QCOMPARE(readFile(m_data + QStringLiteral("/DB_NOVO.FBD")), QByteArray("empty database"));
        QCOMPARE(readFile(m_data + QStringLiteral("/logo/logo.png")), QByteArray("logo"));
    }

    void missingSettingsFolder()
    {
        QVERIFY(QDir(m_settings).removeRecursively());
        QString error;
        QVERIFY(packaged::prepareDataFolder(m_exe, m_settings, m_data, &error));
        QCOMPARE(QDir(m_data).entryList(QDir::Files), QStringList{QStringLiteral("DB_NOVO.FBD")});
    }

    void dataFolderCannotBeMade()
    {
        writeFile(m_dir.filePath(QStringLiteral("home/.local")), "a file where the folder goes");
        QString error;
        QVERIFY(!packaged::prepareDataFolder(m_exe, m_settings, m_data, &error));
        QVERIFY2(error.contains(m_data), qPrintable(error));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answer"); // null: the program starts
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("version") << QStringList{"--version"} << versionText();
        QTest::newRow("short version") << QStringList{"-v"} << versionText();
        QTest::newRow("help after Qt's options") << QStringList{"-platform", "offscreen", "--help"} << helpText();
        QTest::newRow("first one decides") << QStringList{"-h", "--version"} << helpText();
        QTest::newRow("other arguments") << QStringList{"--versions", "help"} << QString();
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        QList<QByteArray> bytes{"quorvel"};
        for (const QString &a : arguments)
            bytes << a.toUtf8();
        std::vector<const char *> argv;
        for (const QByteArray &b : bytes)
            argv.push_back(b.constData());
        const auto result = commandLineAnswer(int(argv.size()), argv.data());
        QCOMPARE(result.has_value(), !answer.isNull());
        if (result)
            QCOMPARE(*result, answer);
        QCOMPARE(versionText(), QStringLiteral("Quorvel " QUORVEL_VERSION "\n"));
    }
};

QTEST_GUILESS_MAIN(TestPackagedInstallation)
#include "test_packaged_installation.moc"
