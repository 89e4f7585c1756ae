/*
 * Tests the Firebird backup and restore helpers against a database in a temporary program folder
 * made by ProgramFolderFixture. A row with accented text is written, the open database is backed
 * up and restored into a new file, and a second connection checks that row and the parametros row
 * count. Failing calls must return false with an error text, leave no restored file behind and
 * never replace an existing database.
 */
#include "db/Connection.h"
#include "platform/FirebirdServices.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestFirebirdServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The linked client library must report a 3.x version, and the reported text is the failure
    // message.
    void clientVersion() { QVERIFY2(platform::clientVersion().startsWith(QLatin1String("3.")), qPrintable(platform::clientVersion())); }

    // A backup taken while the database is open, restored into a new file
    // that holds the same rows.
    void backupAndRestore()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // The accented name checks that non-ASCII text comes back unchanged after backup and
        // restore.
        db::exec(db, QStringLiteral("insert into tabela_promocional (tabela_id, data_inicial, data_final, tipo, nome_tabela) "
                                    "values ('77', '2026-01-01', '2026-12-31', 'F', :nome)"),
                 {{":nome", QStringLiteral("Verão ação")}});
        const QString backup = folder.path(QStringLiteral("db/DB.FBK"));
        const QString restored = folder.path(QStringLiteral("db/DB_BACKUP.FBD"));
        QString error;
        QVERIFY2(platform::backupDatabase(folder.databasePath(), backup, QString(), &error), qPrintable(error));
        QVERIFY2(platform::restoreDatabase(backup, restored, QString(), &error), qPrintable(error));

        QVERIFY(db::openConnection(QStringLiteral("restored"), restored, &error));
        {
            const QSqlDatabase copy = db::connection(QStringLiteral("restored"));
            QCOMPARE(db::scalar(copy, QStringLiteral("select nome_tabela from tabela_promocional where tabela_id='77'"))
                         .toString(),
                     QStringLiteral("Verão ação"));
            // The count is compared between the restored copy and the original connection db,
            // which stays open the whole time.
            QCOMPARE(db::scalar(copy, QStringLiteral("select count(*) from parametros")),
                     db::scalar(db, QStringLiteral("select count(*) from parametros")));
        }
        db::closeConnection(QStringLiteral("restored"));
    }

    void failures()
    {
        ProgramFolderFixture folder;
        QString error;
        const QString missing = folder.path(QStringLiteral("db/NADA.FBD"));
        const QString backup = folder.path(QStringLiteral("db/NADA.FBK"));
        QVERIFY(!platform::backupDatabase(missing, backup, QString(), &error));
        QVERIFY(!error.isEmpty());
        // A failed backup may leave an empty file, but never one with content.
        QVERIFY(!QFile::exists(backup) || QFileInfo(backup).size() == 0);

        // A backup file that is not one leaves no half-made database.
        const QString garbage = folder.path(QStringLiteral("db/LIXO.FBK"));
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 'x' bytes make a file that is not a backup, so the restore must fail while reading
        // it.
        f.write(QByteArray(4096, 'x'));
        f.close();
        const QString target = folder.path(QStringLiteral("db/NOVO.FBD"));
        error.clear();
        QVERIFY(!platform::restoreDatabase(garbage, target, QString(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(target));

        // An existing file is never overwritten by a restore.
        const QByteArray before = [&] {
            QFile live(folder.databasePath());
            live.open(QIODevice::ReadOnly);
            return live.readAll();
        }();
        QVERIFY(!platform::restoreDatabase(garbage, folder.databasePath(), QString(), &error));
        QFile live(folder.databasePath());
        QVERIFY(live.open(QIODevice::ReadOnly));
        QCOMPARE(live.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(TestFirebirdServices)
#include "test_firebird_services.moc"
