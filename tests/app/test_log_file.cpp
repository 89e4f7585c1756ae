#include "base/Log.h"
#include "base/LogFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Stands for the handler that was installed before the log file's (stderr in
// the program): keeps what it was given.
QStringList g_forwarded;
void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_forwarded << message;
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("authorization header") << "Authorization: Bearer abc.def-ghi" << "Authorization: ***";
        QTest::newRow("bearer in a sentence") << "sent with bearer Zm9vYmFy= to /login" << "sent with bearer *** to /login";
        QTest::newRow("web token anywhere")
            << "answer eyJhbGciOiJIUzI1NiJ9.eyJ1IjoxfQ.c2lnbmF0dXJl was kept" << "answer *** was kept";
        QTest::newRow("settings password") << "[Banco] Senha=masterkey" << "[Banco] Senha=***";
        QTest::newRow("json token member")
            << R"({"usuario":"u1","token":"abc123","Obs":"x"})" << R"({"usuario":"u1","token":"***","Obs":"x"})";
        QTest::newRow("named token") << "ServerToken: zz9 refused" << "ServerToken: *** refused";
        QTest::newRow("query parameter") << "GET /x?cnpj=123&token=abc&y=1" << "GET /x?cnpj=123&token=***&y=1";
        QTest::newRow("quoted with blanks") << "password = 'p w d'" << "password = '***'";
        QTest::newRow("key setting") << "ChavePublica=AAAAC3Nza" << "ChavePublica=***";
        QTest::newRow("two fields") << "senha=1 pwd=2" << "senha=*** pwd=***";
        // Words that only mention a token or a key stay readable.
        QTest::newRow("server refusal") << "Erro: token expirado" << "Erro: token expirado";
        QTest::newRow("constraint")
            << R"(violation of PRIMARY or UNIQUE KEY constraint "PK_PEDIDO" on table "PEDIDO")"
            << R"(violation of PRIMARY or UNIQUE KEY constraint "PK_PEDIDO" on table "PEDIDO")";
        QTest::newRow("plain") << "Pedido 00012 enviado" << "Pedido 00012 enviado";
    }

    void redaction()
    {
        QFETCH(QString, text);
        QTEST(redactSecrets(text), "logged");
    }

    void lineFormat()
    {
        const QDateTime when(QDate(2024, 3, 9), QTime(8, 5, 7, 42));
        QCOMPARE(formatLogLine(when, QtWarningMsg, "quorvel.sync", QStringLiteral("login refused: token=abc")),
                 QStringLiteral("2024-03-09 08:05:07.042 WARN  quorvel.sync: login refused: token=***"));
        // Further lines of a message are indented, so that every record starts with its time.
        QCOMPARE(formatLogLine(when, QtCriticalMsg, "quorvel.db", QStringLiteral("first\r\nsecond\rthird\n")),
                 QStringLiteral("2024-03-09 08:05:07.042 ERROR quorvel.db: first\n    second\n    third"));
        QCOMPARE(formatLogLine(when, QtInfoMsg, nullptr, QStringLiteral("x")),
                 QStringLiteral("2024-03-09 08:05:07.042 INFO  default: x"));
    }

    void rotationKeepsTheNewestLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Logs/quorvel.log"));
        LogFile log(path, 200, 2);
        QStringList lines;
        for (int i = 0; i < 40; ++i) {
            lines << QStringLiteral("line %1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(40, QLatin1Char('x'));
            QVERIFY(log.append(lines.last()));
        }
        QVERIFY(QFile::exists(path + QStringLiteral(".1")));
        QVERIFY(QFile::exists(path + QStringLiteral(".2")));
        QVERIFY(!QFile::exists(path + QStringLiteral(".3")));
        QString kept;
        for (const QString &file : {path + QStringLiteral(".2"), path + QStringLiteral(".1"), path}) {
            QVERIFY2(QFileInfo(file).size() <= 200, qPrintable(file));
            kept += readAll(file);
        }
        // The files, oldest first, hold the last lines written, whole and in order.
        const QStringList keptLines = kept.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(keptLines.size() >= 6);
        QCOMPARE(keptLines, lines.mid(lines.size() - keptLines.size()));
    }

    void lineLongerThanTheLimitIsStillWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quorvel.log"));
        LogFile log(path, 10, 1);
        QVERIFY(log.append(QStringLiteral("first line, longer than the limit")));
        QVERIFY(log.append(QStringLiteral("second")));
        QCOMPARE(readAll(path + QStringLiteral(".1")), QStringLiteral("first line, longer than the limit\n"));
        QCOMPARE(readAll(path), QStringLiteral("second\n"));
    }

    void handlerWritesTheFileAndForwardsRedacted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Logs/quorvel.log"));
        g_forwarded.clear();
        const QtMessageHandler outer = qInstallMessageHandler(&captureHandler);
        {
            LogFileHandler handler(path);
            qCWarning(lcSync) << "login refused, Authorization: Bearer secret-value";
            qCInfo(lcDb).noquote() << "opened" << QStringLiteral("db/DB.FBD");
        }
        qCWarning(lcApp) << "after the handler";
        qInstallMessageHandler(outer);

        const QStringList logged = readAll(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(logged.size(), 2);
        static const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"));
        QVERIFY2(stamp.match(logged[0]).hasMatch(), qPrintable(logged[0]));
        QVERIFY2(logged[0].endsWith(QStringLiteral("WARN  quorvel.sync: login refused, Authorization: ***")),
                 qPrintable(logged[0]));
        QVERIFY2(logged[1].endsWith(QStringLiteral("INFO  quorvel.db: opened db/DB.FBD")), qPrintable(logged[1]));
        // The earlier handler still gets every message, masked too, and is back afterwards.
        QCOMPARE(g_forwarded,
                 QStringList({QStringLiteral("login refused, Authorization: ***"), QStringLiteral("opened db/DB.FBD"),
                              QStringLiteral("after the handler")}));
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "test_log_file.moc"
