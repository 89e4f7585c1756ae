#include "base/Clock.h"
#include "db/Connection.h"
#include "support/TestSupport.h"
#include "sync/TableSync.h"
#include "sync/TableWriter.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::test::ProgramFolderFixture;

namespace {

Dataset stock(const QList<QPair<QString, int>> &rows)
{
    Dataset d;
    d.table = QStringLiteral("ESTOQUE");
    d.index = QStringLiteral("PRODUTO_ID");
    for (const char *name : {"PRODUTO_ID", "QUANTIDADE"}) {
        FieldDef def;
        def.fieldName = QString::fromLatin1(name);
        def.fieldClass = QString::fromLatin1(name[0] == 'P' ? "TStringField" : "TIntegerField");
        d.fields << def;
    }
    for (const auto &row : rows)
        d.rows << QVariantList{row.first, qlonglong(row.second)};
    return d;
}

QString list(const QSqlDatabase &db, const QString &select)
{
    return db::scalar(db, QStringLiteral("select list(x) from (%1)").arg(select)).toString();
}

} // namespace

// The synchronisation writes through the engine's own statements on an
// attachment of its own: the table's preparations, rows and finishing
// statements are one transaction there, and the program's connection sees
// the result once it is committed.
class TestNativeTableWrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesNatively()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        QVERIFY(makeTableStatementBackend(db)->ownsTransaction());

        // ESTOQUE's preparations copy the stock aside and forget returns to
        // stock older than a week; its finishing statements list what rose
        // from below ten. All of it is seen by the connection at once.
        QVERIFY(applyDataset(db, stock({{"A", 5}, {"B", 20}})).applied);
        db::exec(db,
            QStringLiteral("insert into estoque_novo (produto_id, quantidade, data_hora_atualizacao) "
                           "values ('OLD', 1, :moment)"),
            {{":moment", Clock::now().addDays(-8)}});
        const TableApplyResult r = applyDataset(db, stock({{"A", 12}, {"B", 20}, {"C", 1}}));
        QVERIFY2(r.applied, qPrintable(r.error));
        QCOMPARE(r.changed, 2);
        QCOMPARE(list(db, QStringLiteral("select produto_id || '=' || quantidade as x from estoque order by 1")),
            QStringLiteral("A=12,B=20,C=1"));
        QCOMPARE(list(db, QStringLiteral("select produto_id || '=' || quantidade as x from estoque_temp order by 1")),
            QStringLiteral("A=5,B=20"));
        QCOMPARE(list(db, QStringLiteral("select produto_id as x from estoque_novo order by 1")), QStringLiteral("A"));
    }

    // A row the database refuses undoes the whole write, the preparations
    // that ran in the same transaction before it included.
    void failedWriteUndoesItsPreparations()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        QVERIFY(applyDataset(db, stock({{"A", 5}})).applied);
        db::exec(db, QStringLiteral("delete from estoque_temp"));
        db::exec(db, QStringLiteral("insert into estoque_temp (produto_id, quantidade) values ('KEEP', 7)"));
        db::exec(db,
            QStringLiteral("insert into estoque_novo (produto_id, quantidade, data_hora_atualizacao) "
                           "values ('OLD', 1, :moment)"),
            {{":moment", Clock::now().addDays(-8)}});

        const TableApplyResult r = applyDataset(db, stock({{"A", 50}, {"B", 1}, {"ID-LONGER-THAN-TEN", 1}}));
        QVERIFY(!r.applied);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(list(db, QStringLiteral("select produto_id || '=' || quantidade as x from estoque order by 1")),
            QStringLiteral("A=5"));
        QCOMPARE(list(db, QStringLiteral("select produto_id as x from estoque_temp")), QStringLiteral("KEEP"));
        QCOMPARE(list(db, QStringLiteral("select produto_id as x from estoque_novo")), QStringLiteral("OLD"));

        // The next write goes through, on a fresh transaction.
        QVERIFY(applyDataset(db, stock({{"A", 50}})).applied);
        QCOMPARE(list(db, QStringLiteral("select produto_id || '=' || quantidade as x from estoque")),
            QStringLiteral("A=50"));
    }

    // Within a synchronisation the tables' writes share one native
    // attachment, which ends with it; a failed write in between leaves it
    // usable. Outside one, each write attaches and detaches.
    void sessionSharesOneAttachment()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const QString others
            = QStringLiteral("select count(*) from mon$attachments where mon$attachment_id <> current_connection "
                             "and mon$system_flag = 0");
        QVERIFY(applyDataset(db, stock({{"A", 5}})).applied);
        QCOMPARE(db::scalar(db, others).toInt(), 0);
        {
            const NativeWriteSession session(db);
            QVERIFY(applyDataset(db, stock({{"A", 6}})).applied);
            QCOMPARE(db::scalar(db, others).toInt(), 1);
            QVERIFY(!applyDataset(db, stock({{"ID-LONGER-THAN-TEN", 1}})).applied);
            QVERIFY(applyDataset(db, stock({{"A", 7}, {"B", 1}})).applied);
            QCOMPARE(db::scalar(db, others).toInt(), 1);
            QCOMPARE(list(db, QStringLiteral("select produto_id || '=' || quantidade as x from estoque order by 1")),
                QStringLiteral("A=7,B=1"));
        }
        QCOMPARE(db::scalar(db, others).toInt(), 0);
    }
};

QTEST_MAIN(TestNativeTableWrite)
#include "test_native_table_write.moc"
