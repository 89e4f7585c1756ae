#include "app/Clock.h"
#include "db/Connection.h"
#include "support/TestSupport.h"
#include "sync/PackedText.h"
#include "sync/TableSync.h"

#include <QSqlQuery>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::sync;
using quorvel::test::ProgramFolderFixture;

namespace {

Dataset dataset(const QString &table, const QList<QPair<QString, QString>> &fields, const QString &index,
                const QList<QVariantList> &rows)
{
    Dataset d;
    d.table = table;
    d.index = index;
    for (const auto &f : fields) {
        FieldDef def;
        def.fieldName = f.first;
        def.fieldClass = f.second;
        d.fields << def;
    }
    for (const QVariantList &row : rows) {
        QVariantList typed;
        for (int i = 0; i < row.size(); ++i)
            typed << *toFieldValue(d.fields.at(i).kind(), row.at(i));
        d.rows << typed;
    }
    return d;
}

Dataset stock(const QList<QVariantList> &rows)
{
    return dataset(QStringLiteral("ESTOQUE"), {{"PRODUTO_ID", "TStringField"}, {"QUANTIDADE", "TIntegerField"}},
                   QStringLiteral("PRODUTO_ID"), rows);
}

Dataset customers(const QList<QVariantList> &rows)
{
    return dataset(QStringLiteral("CLIENTES"),
                   {{"CLIENTE_ID", "TStringField"}, {"RAZAO_SOCIAL", "TStringField"}, {"LIMITE_CREDITO", "TFloatField"},
                    {"DATA_ALVARA", "TDateField"}},
                   QStringLiteral("CLIENTE_ID"), rows);
}

QString names(QSqlDatabase db, const QString &sql)
{
    return db::scalar(db, sql).toString();
}

} // namespace

class TestTableSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestListsTables()
    {
        QCOMPARE(synchronisedTables(QStringLiteral("AtualizaGeral")).size(), 25);
        QCOMPARE(synchronisedTables(QStringLiteral("AtualizaEstoque")),
                 (QStringList{"PARAMETROS", "ESTOQUE", "DESC_ADICIONAL_ITEM", "DESC_ADICIONAL_ITEM_BLOQUEIO", "DESC_ADICIONAL"}));
        const auto body = buildSyncRequest(QStringLiteral("AtualizaGeral"), QStringLiteral("0000000001"));
        const auto &first = body["Atualizacoes"][0];
        QCOMPARE(QString::fromStdString(first["Tabela"]), QStringLiteral("PARAMETROS"));
        QStringList members;
        for (auto it = first.begin(); it != first.end(); ++it)
            members << QString::fromStdString(it.key());
        QCOMPARE(members, (QStringList{"Tabela", "Select", "Where", "Index"}));
        const QString where = *UnpackText(QString::fromStdString(body["Atualizacoes"][3]["Where"]));
        QVERIFY(where.contains(QStringLiteral("USUARIO_ID='0000000001'")));
        // Only a number is ever placed in the filter.
        QVERIFY(!serverQuery(QStringLiteral("CLIENTES"), QStringLiteral("1' OR '1'='1")).where.contains(QStringLiteral("OR '1'")));
    }

    // Only differing rows are written; vanished keys are deleted; an
    // unchanged row keeps its DATA_ATUALIZACAO; apostrophes arrive intact.
    void appliesDifferences()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        TableApplyResult r = applyDataset(db, customers({{"1", "Farmácia D'Ávila", "1000.50", "15/03/2026"},
                                                         {"2", "Drogaria Dois", "200", QVariant()},
                                                         {"3", "Três", "0", QVariant()}}));
        QVERIFY(r.applied);
        QCOMPARE(r.changed, 3);
        QCOMPARE(names(db, QStringLiteral("select razao_social from clientes where cliente_id='1'")), QStringLiteral("Farmácia D'Ávila"));
        QCOMPARE(db::scalar(db, QStringLiteral("select limite_credito from clientes where cliente_id='1'")).toDouble(), 1000.5);
        QCOMPARE(db::scalar(db, QStringLiteral("select data_alvara from clientes where cliente_id='1'")).toDate(), QDate(2026, 3, 15));
        db::exec(db, QStringLiteral("update clientes set data_atualizacao='2000-01-01'"));

        r = applyDataset(db, customers({{"1", "Farmácia D'Ávila", "1000.5", "15/03/2026"}, {"2", "Drogaria 2", "200", QVariant()}}));
        QVERIFY(r.applied);
        QCOMPARE(r.changed, 1);
        QCOMPARE(r.vanished, 1);
        QCOMPARE(names(db, QStringLiteral("select list(cliente_id) from (select cliente_id from clientes order by 1)")), QStringLiteral("1,2"));
        QCOMPARE(db::scalar(db, QStringLiteral("select data_atualizacao from clientes where cliente_id='1'")).toDate(), QDate(2000, 1, 1));
        QVERIFY(db::scalar(db, QStringLiteral("select data_atualizacao from clientes where cliente_id='2'")).toDate() > QDate(2000, 1, 1));

        r = applyDataset(db, customers({}));
        QCOMPARE(r.vanished, 2);
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from clientes")).toInt(), 0);
    }

    // A row the database refuses leaves the whole table as it was.
    void failedTableStaysOld()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        QVERIFY(applyDataset(db, customers({{"1", "Um", "1", QVariant()}})).applied);
        const TableApplyResult r = applyDataset(db, customers({{"2", "Dois", "1", QVariant()},
                                                               {"123456789012345", "id longo demais", "1", QVariant()}}));
        QVERIFY(!r.applied);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(names(db, QStringLiteral("select list(cliente_id) from clientes")), QStringLiteral("1"));
    }

    void kindMismatchStillApplies()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const TableApplyResult r = applyDataset(
            db, dataset(QStringLiteral("ESTOQUE"), {{"PRODUTO_ID", "TStringField"}, {"QUANTIDADE", "TDateField"}},
                        QStringLiteral("PRODUTO_ID"), {{"1", QVariant()}}));
        QVERIFY(r.kindMismatch);
        QVERIFY(r.applied);
    }

    void backInStock()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        int announced = 0;
        ApplyHooks hooks;
        hooks.backInStock = [&] { ++announced; };
        QVERIFY(applyDataset(db, stock({{"A", 5}, {"B", 10}, {"C", 12}}), hooks).applied);
        QCOMPARE(announced, 0);
        QVERIFY(applyDataset(db, stock({{"A", 12}, {"B", 12}, {"C", 5}}), hooks).applied);
        QCOMPARE(names(db, QStringLiteral("select list(produto_id) from estoque_novo")), QStringLiteral("A"));
        QCOMPARE(announced, 1);
        // Announced at most once every six hours.
        QVERIFY(applyDataset(db, stock({{"A", 12}, {"B", 12}, {"C", 9}}), hooks).applied);
        QVERIFY(applyDataset(db, stock({{"A", 12}, {"B", 12}, {"C", 20}}), hooks).applied);
        QCOMPARE(announced, 1);
        db::exec(db, QStringLiteral("update parametros set data_hora_abertura_estoque_novo=dateadd(-7 hour to current_timestamp)"));
        QVERIFY(applyDataset(db, stock({{"A", 12}, {"B", 12}, {"C", 20}}), hooks).applied);
        QCOMPARE(announced, 2);
    }

    void workingOrderRestoredAndBonusNoticed()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("insert into produtos_temp (produto_id, quantidade, bloqueado) values ('P1', 4, 'N')"));
        db::exec(db, QStringLiteral("insert into produtos_temp (produto_id, quantidade) values ('GONE', 2)"));
        const Dataset products = dataset(QStringLiteral("PRODUTOS"),
                                         {{"PRODUTO_ID", "TStringField"}, {"NOME_PRODUTO", "TStringField"}, {"PRECO", "TFloatField"}},
                                         QStringLiteral("PRODUTO_ID"), {{"P1", "Dipirona 500mg", "12.345"}, {"P2", "Outro", "1"}});
        QVERIFY(applyDataset(db, products).applied);
        QCOMPARE(db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 4);
        QCOMPARE(db::scalar(db, QStringLiteral("select preco from produtos where produto_id='P1'")).toDouble(), 12.345);
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos")).toInt(), 2);
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos_temp")).toInt(), 0);
        // A later refresh keeps the quantity typed in the order.
        QVERIFY(applyDataset(db, products).applied);
        QCOMPARE(db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id='P1'")).toInt(), 4);

        Clock::setFixed(QDateTime::currentDateTime());
        int bonus = 0;
        ApplyHooks hooks;
        hooks.bonusCampaigns = [&] { ++bonus; };
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        const Dataset campaigns = dataset(QStringLiteral("DESC_ADICIONAL"),
                                          {{"DESC_ID", "TIntegerField"}, {"DATA_FINAL", "TDateField"}, {"DATA_INICIAL", "TDateField"}},
                                          QStringLiteral("DESC_ID"), {{"7", today, today}});
        QVERIFY(applyDataset(db, campaigns, hooks).applied);
        QCOMPARE(bonus, 1);
        QVERIFY(applyDataset(db, campaigns, hooks).applied);
        QCOMPARE(bonus, 1); // no longer new
        QCOMPARE(names(db, QStringLiteral("select novo from desc_adicional")), QStringLiteral("N"));
        Clock::setFixed(QDateTime());
    }
};

QTEST_GUILESS_MAIN(TestTableSync)
#include "test_table_sync.moc"
