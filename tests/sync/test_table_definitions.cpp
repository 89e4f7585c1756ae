#include "db/Connection.h"
#include "db/Schema.h"
#include "db/TableDefinition.h"
#include "support/TestSupport.h"
#include "sync/TableSync.h"
#include "sync/TableWriter.h"

#include <QSet>
#include <QSqlError>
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

// Titles of customers: a table without follow-ups of its own, so that the
// cases below can give it one.
Dataset titles(const QList<QVariantList> &rows)
{
    return dataset(QStringLiteral("TITULOS"),
                   {{"CLIENTE_ID", "TStringField"}, {"DOCUMENTO", "TStringField"}, {"VALOR", "TFloatField"}},
                   QStringLiteral("CLIENTE_ID;DOCUMENTO"), rows);
}

QString text(QSqlDatabase db, const QString &sql)
{
    return db::scalar(db, sql).toString();
}

// A follow-up of TITULOS that records its steps and, when told to, fails
// after the rows.
struct Probe
{
    QStringList steps;
    bool failAfterRows = false;
};
Probe probe;

class ProbeFollowUp : public db::TableFollowUp
{
public:
    QList<db::BoundStatement> preparations() const override
    {
        probe.steps << QStringLiteral("preparations");
        return {{QStringLiteral("insert into seq_pedido (pedido_id) values (:n)"), {{QStringLiteral(":n"), 41}}}};
    }
    int before(const QSqlDatabase &) override
    {
        probe.steps << QStringLiteral("before");
        return 0;
    }
    int after(const QSqlDatabase &db) override
    {
        probe.steps << QStringLiteral("after:") + text(db, QStringLiteral("select count(*) from titulos"));
        if (probe.failAfterRows)
            throw db::DbError(QStringLiteral("follow-up refused"));
        return 0;
    }
    void committed(const QSqlDatabase &, const db::TableWriteNotices &notices) override
    {
        probe.steps << QStringLiteral("committed");
        if (notices.backInStock)
            notices.backInStock();
    }
};

// The Qt driver's statements, with every call written down.
class RecordingBackend : public TableStatementBackend
{
public:
    RecordingBackend(QStringList &calls, const QSqlDatabase &db) : m_calls(calls), m_inner(makeQtStatementBackend(db)) {}
    void prepare(Statement statement, const db::TableStatements &statements) override
    {
        m_calls << QStringLiteral("prepare %1 %2").arg(int(statement)).arg(db::joinNames(statements.columns, QStringLiteral(",")));
        m_inner->prepare(statement, statements);
    }
    void execute(Statement statement, const QVariantList &values) override
    {
        QStringList texts;
        for (const QVariant &v : values)
            texts << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        m_calls << QStringLiteral("execute %1 %2").arg(int(statement)).arg(texts.join(QLatin1Char(',')));
        m_inner->execute(statement, values);
    }

private:
    QStringList &m_calls;
    std::unique_ptr<TableStatementBackend> m_inner;
};

} // namespace

class TestTableDefinitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        db::TableDefinition::addFollowUp(db::TableName::known(u"TITULOS"), [] { return std::make_unique<ProbeFollowUp>(); });
    }
    void init() { probe = Probe(); }

    // Every synchronised table has a definition whose key is among its
    // columns, agrees with the schema's primary key where the schema has
    // one, is the "Index" the server is asked for, and whose statements the
    // shipped schema accepts.
    void everyDefinitionFitsTheSchema()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        QHash<QString, QSet<QString>> primaryKeys;
        for (const db::ConstraintDef &c : db::constraintList())
            if (c.isPrimaryKey()) {
                const QString inner = c.columns.mid(1, c.columns.size() - 2);
                const QStringList names = inner.split(QLatin1Char(','));
                primaryKeys.insert(c.table, QSet<QString>(names.begin(), names.end()));
            }
        const QStringList tables = synchronisedTables(QStringLiteral("AtualizaGeral"));
        QCOMPARE(db::TableDefinition::all().size(), tables.size());
        for (const QString &table : tables) {
            const db::TableDefinition *definition = db::TableDefinition::find(table);
            QVERIFY2(definition, qPrintable(table));
            QVERIFY2(!definition->keys().isEmpty(), qPrintable(table));
            QSet<QString> keys;
            for (const db::ColumnName &k : definition->keys()) {
                QVERIFY2(definition->position(k) >= 0, qPrintable(table + QLatin1Char('.') + k.text()));
                keys.insert(k.text());
            }
            if (primaryKeys.contains(table))
                QCOMPARE(keys, primaryKeys.value(table));
            QCOMPARE(serverQuery(table, QStringLiteral("1")).index, definition->indexText());
            const db::TableStatements &s = definition->statements();
            for (const QString &sql : {s.select, s.insert, s.update, s.remove}) {
                QSqlQuery q(db);
                QVERIFY2(q.prepare(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
            }
        }
        QVERIFY(!db::TableDefinition::find(QStringLiteral("PEDIDO")));
    }

    // An answer's columns are found by name: in another order than the
    // definition's, and with some left out, each value lands in its own
    // column, and a column the answer leaves out keeps its local value.
    void answerColumnsFoundByName()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const QList<QPair<QString, QString>> reversed{
            {"UF", "TStringField"}, {"RAZAO_SOCIAL", "TStringField"}, {"BAIRRO", "TStringField"}, {"CLIENTE_ID", "TStringField"}};
        QVERIFY(applyDataset(db, dataset(QStringLiteral("CLIENTES"), reversed, QStringLiteral("CLIENTE_ID"),
                                         {{"MG", "Farmácia Um", "Centro", "1"}}))
                    .applied);
        QCOMPARE(text(db, QStringLiteral("select cliente_id || '/' || razao_social || '/' || bairro || '/' || uf from clientes")),
                 QStringLiteral("1/Farmácia Um/Centro/MG"));
        const TableApplyResult r = applyDataset(
            db, dataset(QStringLiteral("CLIENTES"), {{"RAZAO_SOCIAL", "TStringField"}, {"CLIENTE_ID", "TStringField"}},
                        QStringLiteral("CLIENTE_ID"), {{"Farmácia 1", "1"}, {"Drogaria 2", "2"}}));
        QVERIFY(r.applied);
        QCOMPARE(r.changed, 2);
        QCOMPARE(text(db, QStringLiteral("select list(cliente_id || '/' || razao_social || '/' || coalesce(bairro, '-'), ';') "
                                         "from (select * from clientes order by cliente_id)")),
                 QStringLiteral("1/Farmácia 1/Centro;2/Drogaria 2/-"));
    }

    // A table's follow-ups run in their order around its rows, all in the
    // table's one transaction: a follow-up that fails after the rows undoes
    // the rows and the preparations, and nothing is told.
    void followUpsShareTheTransaction()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        int told = 0;
        ApplyHooks hooks;
        hooks.backInStock = [&] { ++told; };

        TableApplyResult r = applyDataset(db, titles({{"C1", "D1", "10"}, {"C1", "D2", "20"}}), hooks);
        QVERIFY(r.applied);
        QCOMPARE(probe.steps, (QStringList{"preparations", "before", "after:2", "committed"}));
        QCOMPARE(r.statements, 3); // the preparation and two inserts
        QCOMPARE(told, 1);

        probe = Probe();
        probe.failAfterRows = true;
        r = applyDataset(db, titles({{"C1", "D1", "11"}, {"C2", "D3", "30"}}), hooks);
        QVERIFY(!r.applied);
        QCOMPARE(r.error, QStringLiteral("follow-up refused"));
        QCOMPARE(probe.steps, (QStringList{"preparations", "before", "after:2"}));
        QCOMPARE(told, 1);
        QCOMPARE(text(db, QStringLiteral("select list(documento || '=' || valor, ';') from (select * from titulos order by 1, 2)")),
                 QStringLiteral("D1=10.00;D2=20.00"));
        QCOMPARE(text(db, QStringLiteral("select count(*) from seq_pedido where pedido_id=41")), QStringLiteral("1"));
    }

    // The statement backend another one can take the place of: each kind of
    // statement is prepared once per write, before its first row; an insert
    // binds the answer's columns, an update its other columns and then its
    // key, a delete the key as the local table holds it.
    void backendSeesEveryStatement()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        QStringList calls;
        setTableStatementBackendFactory([&calls](const QSqlDatabase &d) { return std::make_unique<RecordingBackend>(calls, d); });
        const auto restore = qScopeGuard([] { setTableStatementBackendFactory({}); });
        QVERIFY(applyDataset(db, titles({{"C1", "D1", "10"}, {"C1", "D2", "20"}})).applied);
        QVERIFY(applyDataset(db, titles({{"C1", "D1", "12.5"}, {"C3", "D9", "1"}})).applied);
        QCOMPARE(calls, (QStringList{"prepare 0 CLIENTE_ID,DOCUMENTO,VALOR", "execute 0 C1,D1,10", "execute 0 C1,D2,20",
                                     "prepare 1 CLIENTE_ID,DOCUMENTO,VALOR", "execute 1 12.5,C1,D1",
                                     "prepare 0 CLIENTE_ID,DOCUMENTO,VALOR", "execute 0 C3,D9,1",
                                     "prepare 2 CLIENTE_ID,DOCUMENTO,VALOR", "execute 2 C1,D2"}));
        QCOMPARE(text(db, QStringLiteral("select list(documento || '=' || valor, ';') from (select * from titulos order by 1, 2)")),
                 QStringLiteral("D1=12.50;D9=1.00"));
    }
};

QTEST_GUILESS_MAIN(TestTableDefinitions)
#include "test_table_definitions.moc"
