/*
 * Checks db::SchemaUpgrade against throwaway Firebird databases from ProgramFolderFixture, either
 * Fresh or Upgraded, where the Upgraded kind already has the tables the inserts here use. Each
 * test sets up a starting state with raw SQL through db::exec, runs the upgrade with a version
 * text, then inspects the Firebird system tables and the data rows. run returns true when the
 * upgrade finished. A failed run asks for one error dialog, caught by ScriptedDialogPresenter, and
 * leaves PARAMETROS.VERSAO as it was.
 */
#include "base/Dialogs.h"
#include "db/Connection.h"
#include "db/LocalIndexes.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private:
    // Lists user relations, both tables and views, because RDB$RELATIONS holds both, and coalesce
    // counts a NULL system flag as 0. trim strips the padding of the fixed-width catalogue names,
    // and the sort lets the result be compared with a sorted expected list whatever order the
    // catalogue returns.
    static QStringList tablesOf(const QSqlDatabase &db)
    {
        QStringList out;
        QSqlQuery q(db);
        q.exec(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0"));
        while (q.next())
            out << q.value(0).toString();
        out.sort();
        return out;
    }

private Q_SLOTS:
    void listsParse()
    {
        // Each line is a '|'-separated record. The whitespace-only middle line still gives an
        // entry, with an empty table, while the empty text after the final newline gives none,
        // hence 3. "NOT NULL" sets notNull and "NULL" leaves it clear. typeText joins type and
        // size, so NUMERIC and (10,2) give NUMERIC(10,2).
        const auto cols = db::parseColumnList(QStringLiteral("A|B|VARCHAR|(20)|NOT NULL|\t\n  \nA|C|NUMERIC|(10,2)|NULL|\n"));
        QCOMPARE(cols.size(), 3);
        QVERIFY(cols[0].notNull);
        QVERIFY(cols[1].table.isEmpty());
        QCOMPARE(cols[2].typeText(), QStringLiteral("NUMERIC(10,2)"));
        QVERIFY(!cols[2].notNull);
        // These counts pin the built-in schema lists, so a change to the lists must change them
        // too. The 26 constraints reappear in the message checked in freshDatabaseGetsWholeSchema.
        QCOMPARE(db::schemaTables().size(), 35);
        QCOMPARE(db::tableColumns(QStringLiteral("PRODUTOS")).size(), 29);
        QCOMPARE(db::tableColumns(QStringLiteral("PRODUTOS_TEMP")).size(), 25);
        QCOMPARE(db::constraintList().size(), 26);
    }

    // A file with only an empty PARAMETROS gets every table, key and view,
    // and one settings row with the version and ID "1".
    void freshDatabaseGetsWholeSchema()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Fresh);
        QSqlDatabase db = folder.open();
        QStringList messages;
        int lastMax = -1;
        int lastPos = -1;
        // The second argument holds two callbacks: one for each status text and one for progress
        // as (position, maximum). The captures keep every message but only the last progress
        // report.
        db::SchemaUpgrade upgrade(db, {[&](const QString &m) { messages << m; }, [&](int p, int m) {
                                           lastPos = p;
                                           lastMax = m;
                                       }});
        QVERIFY(upgrade.run(QStringLiteral("9.8.7.6")));
        // tablesOf also lists views, so the two views the upgrade creates are added to the
        // schema's tables before sorting.
        QStringList expected = db::schemaTables();
        expected << QStringLiteral("VW_TABELA_PROMOCIONAL") << QStringLiteral("VW_TABELA_PROMOCIONAL_BRINDE");
        expected.sort();
        QCOMPARE(tablesOf(db), expected);
        // count(*) over () puts the total row count on every row. Reading one row therefore checks
        // the stored values and also that exactly one settings row exists.
        QSqlQuery q = db::exec(db, QStringLiteral("select versao, id, count(*) over () from parametros"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("9.8.7.6"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("1"));
        QCOMPARE(q.value(2).toInt(), 1);
        QVERIFY(messages.contains(QStringLiteral("Limpando 26 de 26!")));
        // The last progress report goes back to position 0, with the maximum equal to the schema's
        // total column count.
        QCOMPARE(lastPos, 0);
        QCOMPARE(lastMax, db::columnList().size());
        const int pks = db::scalar(db, QStringLiteral("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE='PRIMARY KEY'")).toInt();
        QCOMPARE(pks, 19); // PK_GRUPO_PRODUTO_PRAZO names nullable columns and is refused
    }

    // Old order numbers are padded, the working order is parked, a widened
    // column keeps its data, and a second run changes nothing else.
    void upgradeRepairsExistingData()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded);
        QSqlDatabase db = folder.open();
        // Order '42' goes into the order, item and complement tables, so the zero padding to
        // '00042' can be seen in all three after the run.
        db::exec(db, QStringLiteral("insert into pedido (pedido_id, status) values ('42','B')"));
        db::exec(db, QStringLiteral("insert into pedido_item (pedido_id, produto_id, quantidade) values ('42','P1',3)"));
        db::exec(db, QStringLiteral("insert into pedido_item_complemento (pedido_id, codigo_barra) values ('42','789')"));
        // P1 has quantity 5 and P2 has quantity 0. After the run only P1 is in PRODUTOS_TEMP, and
        // PRODUTOS and CLIENTES are both empty.
        db::exec(db, QStringLiteral("insert into produtos (produto_id, nome_produto, quantidade, bloqueado) values ('P1','A',5,'N')"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, nome_produto, quantidade) values ('P2','B',0)"));
        db::exec(db, QStringLiteral("insert into clientes (cliente_id, razao_social) values ('C1','Farmácia São João')"));
        // OBS is recreated as VARCHAR(10) and filled to all ten characters, so the run has to
        // widen it (to 100, checked below) without cutting the text.
        db::exec(db, QStringLiteral("alter table pedido drop obs"));
        db::exec(db, QStringLiteral("alter table pedido add obs varchar(10)"));
        db::exec(db, QStringLiteral("update pedido set obs='abcdefghij'"));
        // Instalment days of older files had three characters.
        db::exec(db, QStringLiteral("alter table pedido drop prazo1"));
        db::exec(db, QStringLiteral("alter table pedido add prazo1 varchar(3)"));
        db::exec(db, QStringLiteral("update pedido set prazo1='120'"));
        db::SchemaUpgrade upgrade(db);
        QVERIFY(upgrade.run(QStringLiteral("2.0.0.0")));
        QCOMPARE(db::scalar(db, QStringLiteral("select pedido_id from pedido")).toString(), QStringLiteral("00042"));
        QCOMPARE(db::scalar(db, QStringLiteral("select pedido_id from pedido_item")).toString(), QStringLiteral("00042"));
        QCOMPARE(db::scalar(db, QStringLiteral("select pedido_id from pedido_item_complemento")).toString(), QStringLiteral("00042"));
        QCOMPARE(db::scalar(db, QStringLiteral("select obs from pedido")).toString(), QStringLiteral("abcdefghij"));
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos")).toInt(), 0);
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from clientes")).toInt(), 0);
        QSqlQuery parked = db::exec(db, QStringLiteral("select produto_id, quantidade, bloqueado from produtos_temp"));
        QVERIFY(parked.next());
        QCOMPARE(parked.value(0).toString(), QStringLiteral("P1"));
        QCOMPARE(parked.value(1).toInt(), 5);
        QVERIFY(!parked.next());
        // The order was inserted without a send moment, and the run fills one in.
        QVERIFY(db::scalar(db, QStringLiteral("select data_hora_envio from pedido")).toDateTime().isValid());
        QCOMPARE(db::scalar(db, QStringLiteral("select RDB$CHARACTER_LENGTH from RDB$FIELDS f join RDB$RELATION_FIELDS r on r.RDB$FIELD_SOURCE=f.RDB$FIELD_NAME where r.RDB$RELATION_NAME='PEDIDO' and r.RDB$FIELD_NAME='OBS'")).toInt(), 100);
        // Days go up to 5000.
        QCOMPARE(db::scalar(db, QStringLiteral("select prazo1 from pedido")).toString(), QStringLiteral("120"));
        // A four-character value fits only if PRAZO1 was widened past its old three characters.
        db::exec(db, QStringLiteral("update pedido set prazo1='5000'"));
        QCOMPARE(db::scalar(db, QStringLiteral("select prazo1 from pedido")).toString(), QStringLiteral("5000"));
    }

    // Rows already waiting in PRODUTOS_TEMP are the user's order: the upgrade
    // adds the working order beside them (a product in both keeps its
    // waiting row), and an upgrade run again, as after a kill before the
    // version was recorded, parks nothing twice and drops nothing.
    void parkedRowsSurviveRepeatedUpgrades()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded);
        QSqlDatabase db = folder.open();
        // P9 is both waiting (7, 'S') and in the working order (2), and its waiting row must win.
        // P8 is only waiting and P1 is only in the working order. P3 has no quantity and does not
        // appear among the expected parked rows.
        db::exec(db, QStringLiteral("insert into produtos_temp (produto_id, quantidade, bloqueado) values ('P9',7,'S')"));
        db::exec(db, QStringLiteral("insert into produtos_temp (produto_id, quantidade) values ('P8',1)"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, nome_produto, quantidade) values ('P1','A',5)"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, nome_produto, quantidade) values ('P9','B',2)"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, nome_produto) values ('P3','C')"));
        // Renders each parked row as id:quantity followed by the flag, with '-' for a NULL flag,
        // so P1 moved from PRODUTOS reads P1:5-. Ordering by id keeps the list comparison stable.
        auto parked = [&db] {
            QStringList out;
            QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade, coalesce(bloqueado,'-') from produtos_temp "
                                                      "order by produto_id"));
            while (q.next())
                out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() + q.value(2).toString();
            return out;
        };
        const QStringList expected{QStringLiteral("P1:5-"), QStringLiteral("P8:1-"), QStringLiteral("P9:7S")};
        // The second version plays the repeated run. Getting the same three rows after each pass
        // shows that nothing was parked twice or dropped.
        for (const QString &version : {QStringLiteral("2.0.0.0"), QStringLiteral("2.0.0.1")}) {
            QVERIFY(db::SchemaUpgrade(db).run(version));
            QCOMPARE(parked(), expected);
            QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos")).toInt(), 0);
        }
    }

    // The local indexes on the working order are made by the upgrade, left
    // in place by a later one, and made again when one has gone missing.
    void localIndexIsCreatedWhenMissing()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Fresh);
        QSqlDatabase db = folder.open();
        const QStringList names = db::localIndexNames();
        QCOMPARE(names.size(), 2);
        // Joining with "', '" turns the names into one IN list, so names X and Y give in ('X',
        // 'Y') and the count is 2 only when both exist.
        const QString count = QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME in ('%1')")
                                  .arg(names.join(QStringLiteral("', '")));
        QVERIFY(db::SchemaUpgrade(db).run(QStringLiteral("2.0.0.0")));
        QCOMPARE(db::scalar(db, count).toInt(), 2);
        QVERIFY(db::SchemaUpgrade(db).run(QStringLiteral("2.0.0.1")));
        QCOMPARE(db::scalar(db, count).toInt(), 2);
        // Dropping one index brings the count to 1. ensureLocalIndexes on its own, without a full
        // upgrade, brings it back to 2.
        db::exec(db, QStringLiteral("drop index ") + names.last());
        QCOMPARE(db::scalar(db, count).toInt(), 1);
        QVERIFY(db::ensureLocalIndexes(db));
        QCOMPARE(db::scalar(db, count).toInt(), 2);
    }

    // Some refusals come only when the engine commits: NOT NULL over stored
    // NULLs, a key over duplicate rows. They are ignored as every other
    // refused statement is, and the rest of the upgrade (here a dropped
    // column added again, the other keys, the views, the version) still
    // happens; a change the engine accepts is kept.
    void refusalsAtCommitAreIgnored_data()
    {
        // Each row gives the statements that prepare the file, a system-table query, the value
        // that query must return after the run, and the expected number of primary keys.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("check");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("primaryKeys");
        const QString nullFlag = QStringLiteral(
            "select coalesce(RDB$NULL_FLAG, 0) from RDB$RELATION_FIELDS where RDB$RELATION_NAME='PEDIDO_ITEM' "
            "and RDB$FIELD_NAME='PRODUTO_ID'");
        const QString tempKey =
            QStringLiteral("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME='PK_PRODUTOS_TEMP'");
        const QString dropNotNull = QStringLiteral("alter table pedido_item alter produto_id drop not null");
        const QString dropKey = QStringLiteral("alter table produtos_temp drop constraint PK_PRODUTOS_TEMP");
        // PRODUTO_ID loses NOT NULL and a row with a NULL there is stored, so restoring NOT NULL
        // is refused and the flag stays 0.
        QTest::newRow("NOT NULL over NULLs") << QStringList{dropNotNull, QStringLiteral("insert into pedido_item (pedido_id) values ('00001')")}
                                             << nullFlag << 0 << 19;
        QTest::newRow("NOT NULL without NULLs")
            << QStringList{dropNotNull, QStringLiteral("insert into pedido_item (pedido_id, produto_id) values ('00001','P1')")}
            << nullFlag << 1 << 19;
        // Two P1 rows block PK_PRODUTOS_TEMP, so it stays missing and the key total falls from 19
        // to 18.
        QTest::newRow("key over duplicates")
            << QStringList{dropKey, QStringLiteral("insert into produtos_temp (produto_id, quantidade) values ('P1',1)"),
                           QStringLiteral("insert into produtos_temp (produto_id, quantidade) values ('P1',2)")}
            << tempKey << 0 << 18;
        QTest::newRow("key without duplicates")
            << QStringList{dropKey, QStringLiteral("insert into produtos_temp (produto_id, quantidade) values ('P1',1)")}
            << tempKey << 1 << 19;
    }

    void refusalsAtCommitAreIgnored()
    {
        QFETCH(QStringList, setup);
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded);
        QSqlDatabase db = folder.open();
        // An older version and a dropped OBS give the run a version to replace and a column to
        // add, and both are checked after the refusal.
        db::exec(db, QStringLiteral("update parametros set versao='1.0'"));
        db::exec(db, QStringLiteral("alter table pedido drop obs"));
        for (const QString &sql : setup)
            db::exec(db, sql);
        QVERIFY(db::SchemaUpgrade(db).run(QStringLiteral("2.0.0.0")));
        QFETCH(QString, check);
        QTEST(db::scalar(db, check).toInt(), "expected");
        QCOMPARE(db::scalar(db, QStringLiteral("select versao from parametros")).toString(), QStringLiteral("2.0.0.0"));
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME='PEDIDO' "
                                               "and RDB$FIELD_NAME='OBS'"))
                     .toInt(),
                 1);
        QTEST(db::scalar(db, QStringLiteral("select count(*) from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_TYPE='PRIMARY KEY'"))
                  .toInt(),
              "primaryKeys");
        QCOMPARE(tablesOf(db).filter(QStringLiteral("VW_")).size(), 2);
        // The connection goes on working: a later transaction commits.
        db::exec(db, QStringLiteral("update parametros set versao='2.0.0.1'"));
        QCOMPARE(db::scalar(db, QStringLiteral("select versao from parametros")).toString(), QStringLiteral("2.0.0.1"));
    }

    // A column that cannot be added ends the upgrade with the error message
    // and keeps the old version.
    void failureKeepsVersion()
    {
        ProgramFolderFixture folder(ProgramFolderFixture::Database::Upgraded);
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("update parametros set versao='1.0'"));
        // A view where a table belongs: its missing column cannot be added.
        db::exec(db, QStringLiteral("drop table VENDAS_PENDENTES"));
        db::exec(db, QStringLiteral("create view VENDAS_PENDENTES (CLIENTE_ID) as select CLIENTE_ID from CLIENTES"));
        // Collects the dialogs the upgrade asks for instead of showing them. The run must ask for
        // exactly one, of error kind, whose text starts with "Erro:" and a carriage return.
        ScriptedDialogPresenter dialogs;
        db::SchemaUpgrade upgrade(db);
        QVERIFY(!upgrade.run(QStringLiteral("2.0.0.0")));
        QCOMPARE(dialogs.requests.size(), 1);
        QVERIFY(dialogs.requests[0].text.startsWith(QStringLiteral("Erro:\r")));
        QCOMPARE(dialogs.requests[0].kind, int(mtError));
        QCOMPARE(db::scalar(db, QStringLiteral("select versao from parametros")).toString(), QStringLiteral("1.0"));
    }
};

// QTEST_GUILESS_MAIN builds a main on QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "test_schema_upgrade.moc"
