/*
 * Checks db::SettingsStore, which reads and writes the single PARAMETROS row. Each test opens a
 * default ProgramFolderFixture database and either puts raw values into PARAMETROS with db::exec
 * and reads them through the store's getters, or calls a setter and reads the column back with
 * stored(). The cases cover how flag texts decode, the integration settings round trip, the
 * closed-package snapshot, an empty table, partial login writes, the refresh moments, and a
 * missing column or table.
 */
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "support/TestSupport.h"

#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // Reads the named PARAMETROS column as a QVariant, which keeps NULL apart from empty text. The
    // name is pasted into the SQL text, so it must be a bare column name.
    static QVariant stored(const QSqlDatabase &db, const char *column)
    {
        return db::scalar(db, QStringLiteral("select %1 from parametros").arg(QLatin1String(column)));
    }

private Q_SLOTS:
    // What each stored flag reads as, through every getter that reads one.
    void flagsRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        // Only an exact upper-case "S" reads true. NULL, empty text, lower-case "s" and any other
        // letter all read false, like "N".
        QTest::newRow("S") << QVariant(QStringLiteral("S")) << true;
        QTest::newRow("N") << QVariant(QStringLiteral("N")) << false;
        QTest::newRow("NULL") << QVariant() << false;
        QTest::newRow("empty") << QVariant(QStringLiteral("")) << false;
        QTest::newRow("lower case s") << QVariant(QStringLiteral("s")) << false;
        QTest::newRow("other letter") << QVariant(QStringLiteral("X")) << false;
    }

    void flagsRead()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // The same value is bound to all four flag columns, so each getter below is judged against
        // one stored text.
        db::exec(db,
                 QStringLiteral("update parametros set integrado=:a, iniciar_com_windows=:b, promocao_fechada=:c, "
                                "ver_estoque=:d"),
                 {{":a", stored}, {":b", stored}, {":c", stored}, {":d", stored}});
        db::SettingsStore store(db);
        QCOMPARE(store.integrated(), expected);
        // integrationFiles and read return nothing only when there is no row, as
        // emptyTableAndVersion shows, so here both must hold a value.
        const auto files = store.integrationFiles();
        QVERIFY(files);
        QCOMPARE(files->integrated, expected);
        QCOMPARE(files->startWithSession, expected);
        QCOMPARE(store.closedPackage().closed, expected);
        const auto row = store.read();
        QVERIFY(row);
        // flag decodes any named column of the row by the same "S" rule.
        QCOMPARE(row->flag(QStringLiteral("ver_estoque")), expected);
    }

    // The settings window's columns go in and come back as they were;
    // flags are written as "S" and "N", never left NULL.
    void integrationFilesRoundTrip_data()
    {
        QTest::addColumn<bool>("integrated");
        QTest::addColumn<bool>("startWithSession");
        QTest::addColumn<QString>("layout");
        QTest::newRow("both on") << true << true << "2";
        QTest::newRow("both off") << false << false << "0";
        QTest::newRow("mixed, no layout") << true << false << "-1";
    }

    void integrationFilesRoundTrip()
    {
        QFETCH(bool, integrated);
        QFETCH(bool, startWithSession);
        QFETCH(QString, layout);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::IntegrationFiles f;
        // The folders mix a drive path, a root-relative path and bare names, so the round trip
        // must keep backslashes and relative forms exactly as given.
        f.ordersFolder = QStringLiteral("C:\\Farma\\Pedidos");
        f.returnsFolder = QStringLiteral("\\Pedidos\\Retornos");
        f.invoicesFolder = QStringLiteral("notas");
        f.reportsFolder = QStringLiteral("rel");
        f.orderFileName = QStringLiteral("PED");
        f.returnFileName = QStringLiteral("RET");
        f.invoiceFileName = QStringLiteral("NOT");
        f.reportFileName = QStringLiteral("REL");
        f.orderExtension = QStringLiteral("TXT");
        f.returnExtension = QStringLiteral("RT");
        f.invoiceExtension = QStringLiteral("NF");
        f.reportExtension = QStringLiteral("CSV");
        f.layout = layout;
        f.instalments = QStringLiteral("3");
        f.returnState = QStringLiteral("N");
        f.integrated = integrated;
        f.startWithSession = startWithSession;
        db::SettingsStore store(db);
        store.saveIntegrationFiles(f);
        QCOMPARE(stored(db, "integrado").toString(), integrated ? QStringLiteral("S") : QStringLiteral("N"));
        QCOMPARE(stored(db, "iniciar_com_windows").toString(), startWithSession ? QStringLiteral("S") : QStringLiteral("N"));
        // DIR_NOTAS and EXTENCAO_REL show which columns the invoice folder and the report
        // extension are written to.
        QCOMPARE(stored(db, "dir_notas").toString(), QStringLiteral("notas"));
        QCOMPARE(stored(db, "extencao_rel").toString(), QStringLiteral("CSV"));
        const auto back = store.integrationFiles();
        QVERIFY(back);
        // Comparing whole structs relies on IntegrationFiles equality, so every field set above,
        // including layout "-1", must come back unchanged.
        QCOMPARE(*back, f);
    }

    // A run that resets the closed package gives the columns back exactly:
    // NULL stays NULL and is not turned into "N" or an empty text.
    void closedPackageSnapshotKeepsNulls_data()
    {
        QTest::addColumn<QVariant>("closed");
        QTest::addColumn<QVariant>("paymentType");
        QTest::addColumn<QVariant>("tableId");
        // The three rows give all NULL, all filled and all empty text, which are the cases the
        // restore must keep apart.
        QTest::newRow("all NULL") << QVariant() << QVariant() << QVariant();
        QTest::newRow("closed") << QVariant(QStringLiteral("S")) << QVariant(QStringLiteral("P")) << QVariant(QStringLiteral("77"));
        QTest::newRow("empty texts") << QVariant(QStringLiteral("")) << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
    }

    void closedPackageSnapshotKeepsNulls()
    {
        QFETCH(QVariant, closed);
        QFETCH(QVariant, paymentType);
        QFETCH(QVariant, tableId);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("update parametros set promocao_fechada=:a, tipo_pgto_fechada=:b, tabela_id_fechada=:c"),
                 {{":a", closed}, {":b", paymentType}, {":c", tableId}});
        db::SettingsStore store(db);
        // The snapshot must be taken before the reset, which writes "N" to PROMOCAO_FECHADA and
        // NULL to the payment type and the table id.
        const db::ClosedPackageSnapshot snapshot = store.closedPackageSnapshot();
        store.resetClosedPackage();
        QCOMPARE(stored(db, "promocao_fechada").toString(), QStringLiteral("N"));
        QVERIFY(stored(db, "tipo_pgto_fechada").isNull());
        QVERIFY(stored(db, "tabela_id_fechada").isNull());
        store.restoreClosedPackage(snapshot);
        // NULL and empty text both turn into an empty QString, so each column is checked by isNull
        // as well as by text to tell them apart.
        QCOMPARE(stored(db, "promocao_fechada").isNull(), closed.isNull());
        QCOMPARE(stored(db, "promocao_fechada").toString(), closed.toString());
        QCOMPARE(stored(db, "tipo_pgto_fechada").isNull(), paymentType.isNull());
        QCOMPARE(stored(db, "tipo_pgto_fechada").toString(), paymentType.toString());
        QCOMPARE(stored(db, "tabela_id_fechada").isNull(), tableId.isNull());
        QCOMPARE(stored(db, "tabela_id_fechada").toString(), tableId.toString());
        const db::ClosedPackage read = store.closedPackage();
        // closedPackage decodes the flag by the "S" rule and turns NULL texts into empty strings,
        // so only the "closed" row reads as closed.
        QCOMPARE(read.closed, closed.toString() == QLatin1String("S"));
        QCOMPARE(read.paymentType, paymentType.toString());
        QCOMPARE(read.tableId, tableId.toString());
    }

    // An empty table: nothing to read, and recording the version creates
    // the one row with only the version and ID "1"; with a row it updates.
    void emptyTableAndVersion()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("delete from parametros"));
        db::SettingsStore store(db);
        // With no row, the reads give empty results, empty text, an invalid moment or false
        // instead of throwing, unlike a missing table in missingTableThrows.
        QVERIFY(!store.read());
        QVERIFY(!store.integrationFiles());
        QVERIFY(!store.refreshMoments());
        QVERIFY(store.userId().isEmpty());
        QVERIFY(!store.lastFullUpdate().isValid());
        QVERIFY(!store.integrated());

        store.recordVersion(QStringLiteral("9.8.7.6"));
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from parametros")).toInt(), 1);
        QCOMPARE(store.version(), QStringLiteral("9.8.7.6"));
        QCOMPARE(stored(db, "id").toString(), QStringLiteral("1"));
        QVERIFY(stored(db, "usuario_id").isNull());

        // ID is cleared first to show that, when a row exists, recordVersion updates it in place,
        // sets ID back to "1" and leaves USUARIO_ID as it was.
        db::exec(db, QStringLiteral("update parametros set usuario_id='0000000042', id=null"));
        store.recordVersion(QStringLiteral("9.8.7.7"));
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from parametros")).toInt(), 1);
        QCOMPARE(store.version(), QStringLiteral("9.8.7.7"));
        QCOMPARE(stored(db, "id").toString(), QStringLiteral("1"));
        QCOMPARE(store.userId(), QStringLiteral("0000000042"));
    }

    // A login answer writes only the values it carries.
    void loginWritesWhatTheAnswerCarries()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("update parametros set usuario_id='0000000001', status='S', autenticacao='A1', "
                                    "endereco_conexao='abc'"));
        db::SettingsStore store(db);
        // The three optionals are the user id, status and authentication, and std::nullopt leaves
        // that column untouched, so this call changes only STATUS.
        store.storeLogin(std::nullopt, QStringLiteral("N"), std::nullopt);
        QCOMPARE(store.userId(), QStringLiteral("0000000001"));
        QCOMPARE(stored(db, "status").toString(), QStringLiteral("N"));
        QCOMPARE(store.authentication(), QStringLiteral("A1"));
        store.storeLogin(QStringLiteral("0000000002"), std::nullopt, QStringLiteral("B2"));
        QCOMPARE(store.userId(), QStringLiteral("0000000002"));
        QCOMPARE(stored(db, "status").toString(), QStringLiteral("N"));
        QCOMPARE(store.authentication(), QStringLiteral("B2"));
        // With all three empty nothing is written, and ENDERECO_CONEXAO, which storeLogin never
        // takes, keeps "abc".
        store.storeLogin(std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(stored(db, "endereco_conexao").toString(), QStringLiteral("abc"));

        store.setServerAddress(QStringLiteral("xyz"));
        QCOMPARE(stored(db, "endereco_conexao").toString(), QStringLiteral("xyz"));
        store.forgetServerAddress();
        // An empty QString holds for NULL and for empty text alike, so this check does not tell
        // which of the two forgetServerAddress stores.
        QCOMPARE(stored(db, "endereco_conexao").toString(), QString());
        store.setConnectionKind(QStringLiteral("Interna"));
        QCOMPARE(store.connectionKind(), QStringLiteral("Interna"));
    }

    // The refresh moments: NULL reads as invalid; a stock refresh moves
    // only the stock moment, a full one both.
    void refreshMoments()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("update parametros set data_hora_atualizacao=null, data_hora_atualizacao_estoque=null"));
        db::SettingsStore store(db);
        auto moments = store.refreshMoments();
        QVERIFY(moments);
        QVERIFY(!moments->full.isValid());
        QVERIFY(!moments->stock.isValid());

        // false moves only the stock moment. true moves the full one, which lastFullUpdate then
        // returns.
        store.markSynchronised(false);
        moments = store.refreshMoments();
        QVERIFY(!moments->full.isValid());
        QVERIFY(moments->stock.isValid());

        store.markSynchronised(true);
        moments = store.refreshMoments();
        QVERIFY(moments->full.isValid());
        QCOMPARE(store.lastFullUpdate(), moments->full);

        // Forgetting the full moment leaves the stock moment in place.
        store.forgetLastFullUpdate();
        QVERIFY(!store.lastFullUpdate().isValid());
        QVERIFY(store.refreshMoments()->stock.isValid());

        const QDateTime announced(QDate(2026, 3, 4), QTime(5, 6, 7));
        store.setBackInStockAnnounced(announced);
        QCOMPARE(store.backInStockAnnounced(), announced);
    }

    // A database without the table: every read reports the refusal.
    // A file not yet upgraded may lack INTEGRADO (the home window asks at
    // its creation, before the upgrade): not integrated, no failing
    // statement.
    void integratedWithoutTheColumn()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("alter table parametros drop integrado"));
        QVERIFY(!db::SettingsStore(db).integrated());
    }

    // A dropped table is not treated like an empty one: reads and the reset throw db::DbError
    // instead of giving empty results.
    void missingTableThrows()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("drop table parametros"));
        db::SettingsStore store(db);
        QVERIFY_THROWS_EXCEPTION(db::DbError, store.read());
        QVERIFY_THROWS_EXCEPTION(db::DbError, store.userId());
        QVERIFY_THROWS_EXCEPTION(db::DbError, store.resetClosedPackage());
    }
};

// Same GUI-less test main and moc include as the schema upgrade test, for the same reasons.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
