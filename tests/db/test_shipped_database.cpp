#include "db/Columns.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"
#include "db/StartupRouting.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

// The DB_NOVO.FBD the build makes and quorvel-mkdb's files: the schema a new
// file gets from the program's upgrade, and the version that keeps a first
// start from building it again.
class TestShippedDatabase : public QObject
{
    Q_OBJECT

private:
    // Every column with its type and nullness, every index with its
    // columns, every key and every view with its text.
    static QStringList schemaOf(const QSqlDatabase &db)
    {
        QStringList out;
        const QStringList selects = {
            QStringLiteral("select trim(rf.RDB$RELATION_NAME) || '.' || trim(rf.RDB$FIELD_NAME) || ' ' || f.RDB$FIELD_TYPE || '/' "
                           "|| coalesce(f.RDB$FIELD_SUB_TYPE, 0) || '/' || coalesce(f.RDB$FIELD_PRECISION, 0) || '/' "
                           "|| coalesce(f.RDB$FIELD_SCALE, 0) || '/' || coalesce(f.RDB$CHARACTER_LENGTH, 0) || '/' "
                           "|| coalesce(rf.RDB$NULL_FLAG, 0) || '/' || rf.RDB$FIELD_POSITION from RDB$RELATION_FIELDS rf "
                           "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where coalesce(rf.RDB$SYSTEM_FLAG, 0) = 0"),
            QStringLiteral("select 'index ' || trim(i.RDB$INDEX_NAME) || ' ' || trim(i.RDB$RELATION_NAME) || ' ' "
                           "|| coalesce(i.RDB$UNIQUE_FLAG, 0) || ' ' || coalesce(i.RDB$EXPRESSION_SOURCE, '') || ' ' "
                           "|| coalesce((select list(trim(s.RDB$FIELD_NAME), ',') from RDB$INDEX_SEGMENTS s "
                           "where s.RDB$INDEX_NAME = i.RDB$INDEX_NAME), '') from RDB$INDICES i "
                           "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0"),
            QStringLiteral("select 'key ' || trim(RDB$CONSTRAINT_NAME) || ' ' || trim(RDB$CONSTRAINT_TYPE) || ' ' "
                           "|| trim(RDB$RELATION_NAME) from RDB$RELATION_CONSTRAINTS where RDB$RELATION_NAME not starting 'RDB$' "
                           "and RDB$RELATION_NAME not starting 'MON$' and RDB$RELATION_NAME not starting 'SEC$'"),
            QStringLiteral("select 'view ' || trim(RDB$RELATION_NAME) || ' ' || RDB$VIEW_SOURCE from RDB$RELATIONS "
                           "where RDB$VIEW_BLR is not null and coalesce(RDB$SYSTEM_FLAG, 0) = 0"),
        };
        for (const QString &select : selects) {
            QSqlQuery q = db::exec(db, select);
            while (q.next())
                out << q.value(0).toString();
        }
        out.sort();
        return out;
    }

    struct Row
    {
        int rows = 0;
        QString id, version, user, connection;
    };
    static Row settingsOf(const QSqlDatabase &db)
    {
        Row r;
        QSqlQuery q = db::exec(db, QStringLiteral("select id, versao, usuario_id, tipo_conexao from parametros"));
        const db::Columns c(q);
        while (q.next()) {
            ++r.rows;
            r.id = q.value(c["ID"]).toString();
            r.version = q.value(c["VERSAO"]).toString();
            r.user = q.value(c["USUARIO_ID"]).toString();
            r.connection = q.value(c["TIPO_CONEXAO"]).toString();
        }
        return r;
    }

    static int upgradesAtStart(const QSqlDatabase &db, db::StartupRoute *route)
    {
        int upgrades = 0;
        db::StartupRouting routing(db, QStringLiteral(QUORVEL_VERSION), {{}, [&upgrades] {
                                                                             ++upgrades;
                                                                             return true;
                                                                         }});
        *route = routing.run();
        return upgrades;
    }

private Q_SLOTS:
    // The shipped file holds what the upgrade makes of a new file, and the
    // settings row that names this version and no user: its first start
    // upgrades nothing and asks for the user.
    void shippedFileIsAtTheCurrentSchema()
    {
        ProgramFolderFixture built(ProgramFolderFixture::Database::Fresh);
        QSqlDatabase fresh = built.open(QStringLiteral("built"));
        QVERIFY(db::SchemaUpgrade(fresh).run(QStringLiteral(QUORVEL_VERSION)));
        const QStringList expected = schemaOf(fresh);
        QVERIFY(expected.size() > db::columnList().size());

        ProgramFolderFixture shipped(ProgramFolderFixture::Database::None);
        QVERIFY(QFile::copy(test::binaryDir() + QStringLiteral("/DB_NOVO.FBD"), shipped.databasePath()));
        QFile::setPermissions(shipped.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
        QSqlDatabase db = shipped.open();
        QCOMPARE(schemaOf(db), expected);
        const Row row = settingsOf(db);
        QCOMPARE(row.rows, 1);
        QCOMPARE(row.id, QStringLiteral("1"));
        QCOMPARE(row.version, QStringLiteral(QUORVEL_VERSION));
        QVERIFY(row.user.isEmpty());
        db::StartupRoute route = db::StartupRoute::Stay;
        QCOMPARE(upgradesAtStart(db, &route), 0);
        QCOMPARE(route, db::StartupRoute::FirstRun);
        // A later version's upgrade of it changes nothing but the version.
        QVERIFY(db::SchemaUpgrade(db).run(QStringLiteral("99.0.0.0")));
        QCOMPARE(schemaOf(db), expected);
    }

    // quorvel-mkdb with a user (demo installations): the same schema, the
    // user and connection kind in the settings row, and a first start that
    // goes straight to the full synchronisation. It refuses to write over a
    // file that exists.
    void demoFileNamesItsUser()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::None);
        const QString mkdb = test::binaryDir() + QStringLiteral("/quorvel-mkdb");
        QCOMPARE(QProcess::execute(mkdb, {folder.databasePath(), QStringLiteral("--user"), QStringLiteral("0000000001"),
                                          QStringLiteral("--connection"), QStringLiteral("Interna")}),
                 0);
        QCOMPARE(QProcess::execute(mkdb, {folder.databasePath()}), 1);
        QSqlDatabase db = folder.open();
        const Row row = settingsOf(db);
        QCOMPARE(row.rows, 1);
        QCOMPARE(row.version, QStringLiteral(QUORVEL_VERSION));
        QCOMPARE(row.user, QStringLiteral("0000000001"));
        QCOMPARE(row.connection, QStringLiteral("Interna"));
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos")).toInt(), 0);
        db::StartupRoute route = db::StartupRoute::Stay;
        QCOMPARE(upgradesAtStart(db, &route), 0);
        QCOMPARE(route, db::StartupRoute::FullSynchronisation);
    }
};

QTEST_GUILESS_MAIN(TestShippedDatabase)
#include "test_shipped_database.moc"
