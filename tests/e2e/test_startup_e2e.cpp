#include "db/Connection.h"
#include "db/Schema.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestStartupE2E : public QObject
{
    Q_OBJECT

private:
    static QProcess *start(const ProgramFolderFixture &folder, bool quitWhenIdle)
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEL_HOME"), folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), folder.path(QStringLiteral("dialogs.jsonl")));
        if (quitWhenIdle)
            env.insert(QStringLiteral("QUORVEL_QUIT_WHEN_IDLE"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(test::binaryDir() + QStringLiteral("/quorvel"), {});
        return p;
    }

    static QString readText(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static QStringList dialogTexts(const ProgramFolderFixture &folder)
    {
        QStringList out;
        QFile f(folder.path(QStringLiteral("dialogs.jsonl")));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                out << QJsonDocument::fromJson(f.readLine()).object().value(QStringLiteral("text")).toString();
        return out;
    }

private Q_SLOTS:
    // A fresh program folder: the database is copied from DB_NOVO.FBD,
    // upgraded to the current schema, and the folders are created.
    void freshFolderStartsOnCurrentSchema()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        std::unique_ptr<QProcess> p(start(folder, true));
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(dialogTexts(folder), QStringList());
        QVERIFY(QDir(folder.path(QStringLiteral("Banners Promocionais"))).exists());
        // The log file of the program folder tells when the copy started and ended.
        const QString log = readText(folder.path(QStringLiteral("Logs/quorvel.log")));
        QVERIFY2(log.contains(QStringLiteral("INFO  quorvel.app: Started Quorvel Brenvale version ")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("INFO  quorvel.app: Ended with code 0")), qPrintable(log));
        QSqlDatabase db = folder.open();
        QCOMPARE(db::scalar(db, QStringLiteral("select versao from parametros")).toString(), QStringLiteral(QUORVEL_VERSION));
        const int tables = db::scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0")).toInt();
        QCOMPARE(tables, db::schemaTables().size() + 2);
    }

    void secondCopyIsRefused()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded, QStringLiteral("Sortana"));
        std::unique_ptr<QProcess> first(start(folder, false));
        QVERIFY(first->waitForStarted());
        // The running copy writes its log only once it holds the single-instance lock.
        QUORVEL_WAIT_UNTIL("the first copy holds the single-instance lock", [&] {
            return readText(folder.path(QStringLiteral("Logs/quorvel.log"))).contains(QStringLiteral("Started"))
                || first->state() != QProcess::Running;
        });
        QCOMPARE(first->state(), QProcess::Running);
        std::unique_ptr<QProcess> second(start(folder, false));
        QVERIFY(second->waitForFinished(60000));
        QVERIFY(dialogTexts(folder).contains(QStringLiteral("Aplicativo já está aberto!")));
        QCOMPARE(first->state(), QProcess::Running);
        first->terminate();
        QVERIFY(first->waitForFinished(30000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    }

    void missingCompanyFile()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded, QString());
        std::unique_ptr<QProcess> p(start(folder, true));
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(dialogTexts(folder), QStringList{QStringLiteral("Falta definir a Empresa!")});
    }
};

QTEST_GUILESS_MAIN(TestStartupE2E)
#include "test_startup_e2e.moc"
