// The Debian package as a user gets it: built with the build's CPack,
// unpacked with dpkg-deb, and the unpacked program started with a HOME of its
// own until it has nothing left to do.
#include "base/CommandLine.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

using namespace quorvel;

namespace {

// One child process run. code and status keep their defaults (-1, CrashExit) when the program
// never starts, so a check for code 0 and NormalExit fails instead of passing.
struct Run
{
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
    // The joined stdout and stderr serve as the failure message of the checks.
    QString text() const { return QString::fromUtf8(out + err); }
};

// Waits with no time bound (-1) for both start and exit. If the start fails, err holds QProcess's
// error string and code stays -1. Output is read only after exit, so all of it arrives at once.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Run r;
    if (!p.waitForStarted(-1)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    p.waitForFinished(-1);
    r.code = p.exitCode();
    r.status = p.exitStatus();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// An unreadable or absent file yields the bytes "<missing>" rather than an empty array. The dialog
// check relies on this to tell "never written" apart from "written empty".
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// All group and other permission bits. A zero result after masking means only the owner has any
// access.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private:
    // Holds the built package under out, the unpacked tree under root and the test HOME under
    // home. All of it is removed when the test object is destroyed.
    QTemporaryDir m_scratch;
    QString m_deb;
    // rooted prefixes this onto the package's absolute paths, so "/opt/quorvel/quorvel" is looked
    // up as m_root + "/opt/quorvel/quorvel".
    QString m_root;

    QString rooted(const QString &path) const { return m_root + path; }
    QString program() const { return rooted(QStringLiteral("/opt/quorvel/quorvel")); }

    // No display, no program folder of the caller's.
    QProcessEnvironment bareEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Dropping these names keeps the caller's display, data and config folders and dialog log
        // away from the started program. A name that is not set is simply not there to remove.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUORVEL_HOME", "XDG_DATA_HOME",
                                 "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "QUORVEL_AUTO_DIALOGS"})
            env.remove(QLatin1String(name));
        return env;
    }

private Q_SLOTS:
    // Builds the package with the configured CPack and the build's CPackConfig.cmake, expects
    // exactly one .deb, and unpacks it with dpkg-deb -x. Every later test reads m_deb and m_root,
    // and QtTest skips the remaining tests when this fails.
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        const QString out = m_scratch.filePath(QStringLiteral("out"));
        const Run built = run(QStringLiteral(QUORVEL_CPACK),
                              {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                               test::binaryDir() + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out});
        QVERIFY2(built.code == 0 && built.status == QProcess::NormalExit, qPrintable(built.text()));
        const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        // QUORVEL_VERSION is joined by string-literal concatenation, so a package made from
        // another version's config fails here.
        QVERIFY2(debs.first().startsWith(QStringLiteral("quorvel_" QUORVEL_VERSION "_")), qPrintable(debs.first()));
        m_deb = QDir(out).filePath(debs.first());
        m_root = m_scratch.filePath(QStringLiteral("root"));
        const Run unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpacked.code == 0, qPrintable(unpacked.text()));
    }

    // What `apt install ./quorvel_*.deb` brings along: the libraries the
    // program links and what it loads at run time.
    void declaresDependencies()
    {
        const Run info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), m_deb});
        QVERIFY2(info.code == 0, qPrintable(info.text()));
        // dpkg-deb -I prints the control fields indented by one space. MultilineOption lets ^ and
        // $ match at each line, and group 1 takes the whole Depends value.
        const QRegularExpression field(QStringLiteral("^ Depends: (.*)$"), QRegularExpression::MultilineOption);
        const QString depends = field.match(QString::fromUtf8(info.out)).captured(1);
        QVERIFY2(!depends.isEmpty(), qPrintable(info.text()));
        const QStringList packages = {"libqt6core6", "libqt6widgets6", "libqt6network6", "libqt6sql6", "libqt6sql6-ibase",
                                      "libqt6printsupport6", "libfbclient2", "firebird3.0-server-core", "libsodium23",
                                      "libzip4", "libfreexl1"};
        for (const QString &package : packages) {
            // Each name must stand between a start, space, comma or '|' and a space, comma, '(' or
            // end. For example, "libqt6sql6-ibase" alone does not satisfy "libqt6sql6", because
            // '-' follows the name.
            const QRegularExpression named(QStringLiteral("(^|[ ,|])") + QRegularExpression::escape(package)
                                           + QStringLiteral("([ ,(]|$)"));
            QVERIFY2(named.match(depends).hasMatch(), qPrintable(package + QStringLiteral(" missing in: ") + depends));
        }
        // Naming the conffiles member prints just that list. The two files must be exactly these,
        // in this order, with nothing else.
        const Run conffiles = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), m_deb, QStringLiteral("conffiles")});
        QCOMPARE(QString::fromUtf8(conffiles.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList{"/etc/quorvel/Config.ini", "/etc/quorvel/db/config.txt"}));
    }

    void installsProgramMenuEntryAndSettings()
    {
        QVERIFY(QFileInfo(program()).isExecutable());
        QVERIFY(QFileInfo(rooted(QStringLiteral("/opt/quorvel/quorvel.package"))).isFile());
        QCOMPARE(readFile(rooted(QStringLiteral("/opt/quorvel/DB_NOVO.FBD"))),
                 readFile(test::binaryDir() + QStringLiteral("/DB_NOVO.FBD")));
        // The unpacked link points at an absolute path outside m_root, so only its target string
        // is compared; it is not followed.
        QCOMPARE(QFileInfo(rooted(QStringLiteral("/usr/bin/quorvel"))).symLinkTarget(),
                 QStringLiteral("/opt/quorvel/quorvel"));
        // The desktop entry is read as INI, so its [Desktop Entry] group becomes the "Desktop
        // Entry/" key prefix.
        QSettings entry(rooted(QStringLiteral("/usr/share/applications/quorvel.desktop")), QSettings::IniFormat);
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Exec")).toString(), QStringLiteral("/opt/quorvel/quorvel"));
        QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Icon")).toString(), QStringLiteral("quorvel"));
        QVERIFY(QFile::exists(rooted(QStringLiteral("/usr/share/icons/hicolor/scalable/apps/quorvel.svg"))));
        QSettings config(rooted(QStringLiteral("/etc/quorvel/Config.ini")), QSettings::IniFormat);
        QVERIFY(!config.value(QStringLiteral("Conexao/DiretorioUrl")).toString().isEmpty());
        QVERIFY(!readFile(rooted(QStringLiteral("/etc/quorvel/db/config.txt"))).trimmed().isEmpty());
    }

    // Answered without a display: no window is started.
    void answersOnTerminal_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("answer");
        // The expected answers come from versionText() and helpText() as linked into this test, so
        // the packaged binary must print exactly the same text.
        QTest::newRow("version") << "--version" << versionText();
        QTest::newRow("help") << "--help" << helpText();
    }
    void answersOnTerminal()
    {
        QFETCH(QString, argument);
        const Run r = run(program(), {argument}, bareEnvironment());
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 0);
        // Only standard output is compared with the row's answer column, so anything printed to
        // stderr does not fail the check.
        QTEST(QString::fromUtf8(r.out), "answer");
    }

    // The first start makes ~/.local/share/Quorvel from /etc/quorvel and the
    // packaged empty database; a later start keeps what the user changed.
    void firstStartMakesDataFolder()
    {
        // A fresh HOME inside the scratch folder guarantees that the data folder does not exist
        // before the first start.
        const QString home = m_scratch.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        const QString dialogs = m_scratch.filePath(QStringLiteral("dialogs.jsonl"));
        QProcessEnvironment env = bareEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        // The offscreen platform lets the program make its window with no display. The dialogs
        // file named below is read afterwards and must be absent or empty.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), dialogs);

        const Run first = run(program(), {}, env);
        QVERIFY2(first.status == QProcess::NormalExit && first.code == 0, qPrintable(first.text()));
        const QByteArray shown = readFile(dialogs);
        QVERIFY2(shown == "<missing>" || shown.isEmpty(), shown.constData()); // no message was shown

        const QString data = home + QStringLiteral("/.local/share/Quorvel");
        QCOMPARE(readFile(data + QStringLiteral("/Config.ini")), readFile(rooted(QStringLiteral("/etc/quorvel/Config.ini"))));
        QCOMPARE(readFile(data + QStringLiteral("/db/config.txt")),
                 readFile(rooted(QStringLiteral("/etc/quorvel/db/config.txt"))));
        QVERIFY(QFile::exists(data + QStringLiteral("/DB_NOVO.FBD")));
        QVERIFY(QFile::exists(data + QStringLiteral("/db/DB.FBD")));
        QVERIFY(QDir(data + QStringLiteral("/Pedidos/Envio/Backup")).exists());
        // The empty name checks the data folder itself. Neither it nor the two copied settings
        // files may have any group or other bit set.
        for (const char *name : {"", "/Config.ini", "/db/config.txt"})
            QCOMPARE(QFile::permissions(data + QLatin1String(name)) & kOthers, QFileDevice::Permissions());
        // The user database must be made in the data folder, not next to the program under /opt.
        QVERIFY(!QFile::exists(rooted(QStringLiteral("/opt/quorvel/db"))));

        // This test process is pointed at the new data folder only while "pacote" is open. The
        // inner block drops the connection handle before closeConnection, and the folder is reset
        // afterwards.
        setProgramFolder(data);
        {
            QString error;
            QVERIFY2(db::openConnection(QStringLiteral("pacote"), data + QStringLiteral("/db/DB.FBD"), &error),
                     qPrintable(error));
            QCOMPARE(db::scalar(db::connection(QStringLiteral("pacote")), QStringLiteral("select versao from parametros"))
                         .toString(),
                     QStringLiteral(QUORVEL_VERSION));
        }
        db::closeConnection(QStringLiteral("pacote"));
        setProgramFolder(QString());

        {
            // The block destroys mine before the second run, and QSettings writes pending changes
            // on destruction, so C7 is on disk when the program starts.
            QSettings mine(data + QStringLiteral("/Config.ini"), QSettings::IniFormat);
            mine.setValue(QStringLiteral("Padrao/Cliente"), QStringLiteral("C7"));
        }
        // The second start uses the same HOME. The user's C7 must survive, so an existing
        // Config.ini is not replaced from /etc.
        const Run second = run(program(), {}, env);
        QVERIFY2(second.status == QProcess::NormalExit && second.code == 0, qPrintable(second.text()));
        QSettings mine(data + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        QCOMPARE(mine.value(QStringLiteral("Padrao/Cliente")).toString(), QStringLiteral("C7"));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "test_package.moc"
