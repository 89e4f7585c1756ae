#include "ServerCore.h"
#include "ServerData.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "db/Connection.h"
#include "order/WorkingOrder.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/ServerSession.h"
#include "sync/SyncNotices.h"
#include "sync/TableSync.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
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

// The reference server's answer to a full synchronisation of user 1.
QByteArray serverAnswer(const devserver::ServerData &data)
{
    devserver::DevServerOptions options;
    devserver::ServerCore core(options, data);
    auto post = [&core](const char *operation, const nlohmann::ordered_json &body, const QByteArray &token) {
        devserver::HttpRequest r;
        r.method = "POST";
        r.path = QStringLiteral("/datasnap/rest/TSMExemplo/") + QLatin1String(operation);
        r.body = QByteArray::fromStdString(body.dump());
        if (!token.isEmpty())
            r.authorization = "Bearer " + token;
        return core.handle(r);
    };
    const devserver::HttpReply login = post("Login",
                                            {{"User", options.apiUser.toStdString()},
                                             {"Pas", options.apiPassword.toStdString()},
                                             {"UsuarioId", "0000000001"},
                                             {"Cnpj", "N"}},
                                            QByteArray());
    const auto token = nlohmann::ordered_json::parse(login.body.toStdString()).value("authorization", std::string());
    const devserver::HttpReply reply = post(
        "BuscaAtualizacao", buildSyncRequest(QStringLiteral("AtualizaGeral"), QStringLiteral("0000000001")),
        QByteArray::fromStdString(token));
    return reply.status == 200 ? reply.body : QByteArray();
}

class RecordedAnswer : public HttpTransport
{
public:
    explicit RecordedAnswer(QByteArray body) : m_body(std::move(body)) {}
    HttpAnswer send(const HttpRequest &) override { return {200, m_body, QString()}; }

private:
    QByteArray m_body;
};

// Rows written per table by one synchronisation with `answer`.
QMap<QString, QPair<qint64, qint64>> synchronise(QSqlDatabase db, const QByteArray &answer)
{
    WorkerUi ui;
    ServerSession session(db, ui, std::make_unique<RecordedAnswer>(answer), ServerConfig(), QStringLiteral("Brenvale"));
    session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    session.setServerToken(QStringLiteral("t"));
    resetTableSyncCounts();
    if (!AtualizacaoTabelas(session, QStringLiteral("AtualizaGeral")))
        return {};
    QMap<QString, QPair<qint64, qint64>> out;
    const auto counts = tableSyncCounts();
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        out.insert(it.key(), qMakePair(it->changed, it->vanished));
    return out;
}

// Every row of `tables` as text, to see that nothing changed.
QStringList snapshot(QSqlDatabase db, const QStringList &tables)
{
    QStringList out;
    for (const QString &table : tables) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select * from ") + table))
            return {QStringLiteral("unreadable ") + table};
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < q.record().count(); ++c)
                values << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
            rows << values.join(QLatin1Char('|'));
        }
        rows.sort();
        out << table + QLatin1Char(':') + rows.join(QLatin1Char(';'));
    }
    return out;
}

const QStringList kGuardedTables{"PEDIDO", "PEDIDO_ITEM", "PRODUTOS", "PRODUTOS_TEMP", "SEQ_PEDIDO", "PARAMETROS", "CLIENTES",
                                 "ESTOQUE"};

// An installation with an unsent order, a working order, parked rows, an
// order counter, settings the user typed, customers and stock.
void seedInstallation(QSqlDatabase db)
{
    db::exec(db, QStringLiteral("insert into pedido (pedido_id, cliente_id, status) values ('00007', 'C1', 'B')"));
    db::exec(db, QStringLiteral("insert into pedido_item (pedido_id, produto_id, quantidade) values ('00007', 'P1', 3)"));
    db::exec(db, QStringLiteral("insert into produtos (produto_id, nome_produto, quantidade) values ('P1', 'Dipirona', 5)"));
    db::exec(db, QStringLiteral("insert into produtos_temp (produto_id, quantidade) values ('P2', 2)"));
    db::exec(db, QStringLiteral("insert into seq_pedido (pedido_id) values (7)"));
    db::exec(db, QStringLiteral("update parametros set dir_retornos='/home/farmacia/retornos', extencao_ret='RET', "
                                "integrado='S', endereco_conexao='abc', uf='MG'"));
    db::exec(db, QStringLiteral("insert into clientes (cliente_id, razao_social) values ('C1', 'Farmácia Um')"));
    db::exec(db, QStringLiteral("insert into estoque (produto_id, quantidade) values ('P1', 40)"));
}

// One synchronisation whose answer carries `tables`, in order, as the
// elements of "Dados"; whether the operation reported success.
bool synchroniseTables(QSqlDatabase db, const QList<Dataset> &tables, const QString &task = QStringLiteral("AtualizaGeral"))
{
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();
    for (const Dataset &d : tables)
        elements.push_back({{"Tabela", d.table.toStdString()}, {"Compac", PackText(writeDataset(d)).toStdString()}});
    const nlohmann::ordered_json answer = {{"Dados", elements}};
    WorkerUi ui;
    ServerSession session(db, ui, std::make_unique<RecordedAnswer>(QByteArray::fromStdString(answer.dump())), ServerConfig(),
                          QStringLiteral("Brenvale"));
    session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    session.setServerToken(QStringLiteral("t"));
    return AtualizacaoTabelas(session, task);
}

// The same with dataset texts as the server would pack them.
bool synchroniseTexts(QSqlDatabase db, const QList<QPair<QString, QByteArray>> &tables,
                      const QString &task = QStringLiteral("AtualizaEstoque"))
{
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();
    for (const auto &t : tables)
        elements.push_back({{"Tabela", t.first.toStdString()}, {"Compac", toBase64Lines(deflateStream(t.second)).toStdString()}});
    const nlohmann::ordered_json answer = {{"Dados", elements}};
    WorkerUi ui;
    ServerSession session(db, ui, std::make_unique<RecordedAnswer>(QByteArray::fromStdString(answer.dump())), ServerConfig(),
                          QStringLiteral("Brenvale"));
    session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    session.setServerToken(QStringLiteral("t"));
    return AtualizacaoTabelas(session, task);
}

// A stock dataset text with `rows` (joined row objects) as its "Dados".
QByteArray stockText(const QByteArray &rows)
{
    return "{\"Tabela\":\"ESTOQUE\",\"Structure\":[{\"fieldName\":\"PRODUTO_ID\",\"fieldclass\":\"TStringField\",\"size\":10},"
           "{\"fieldName\":\"QUANTIDADE\",\"fieldclass\":\"TIntegerField\"}],\"Dados\":["
        + rows + "],\"Index\":\"PRODUTO_ID\"}";
}

// `count` rows "{...}" of `member` with its "%1" replaced by the row's
// number, so that the text does not pack past the unpacking ratio.
QByteArray numberedRows(const QByteArray &member, qsizetype count)
{
    QByteArray out;
    out.reserve((member.size() + 12) * count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += '{';
        out += QByteArray(member).replace("%1", QByteArray::number(i * 7919 % 1000003));
        out += '}';
    }
    return out;
}

QByteArray repeatedRows(const QByteArray &row, qsizetype count)
{
    QByteArray out;
    out.reserve((row.size() + 1) * count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += row;
    }
    return out;
}

Dataset settingsAnswer(const QList<QVariantList> &rows)
{
    return dataset(QStringLiteral("PARAMETROS"),
                   {{"ID", "TStringField"}, {"NOME_USUARIO", "TStringField"}, {"USUARIO_ID", "TStringField"}, {"UF", "TStringField"}},
                   QStringLiteral("ID"), rows);
}

Dataset productsAnswer(const QStringList &ids)
{
    QList<QVariantList> rows;
    for (const QString &id : ids)
        rows << QVariantList{id, QStringLiteral("Produto ") + id};
    return dataset(QStringLiteral("PRODUTOS"), {{"PRODUTO_ID", "TStringField"}, {"NOME_PRODUTO", "TStringField"}},
                   QStringLiteral("PRODUTO_ID"), rows);
}

// The working-order state of every product and parked row, as texts
// "id:quantity/combo/block/change time".
QStringList orderState(QSqlDatabase db, const QString &table)
{
    QStringList out;
    QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, bloqueado, data_hora_alteracao from ")
                                   + table + QStringLiteral(" where quantidade is not null or tabela_promocional_id is not null "
                                                            "order by produto_id"));
    while (q.next())
        out << QStringLiteral("%1:%2/%3/%4/%5")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toDateTime().toString(Qt::ISODate));
    return out;
}

} // namespace

class TestTableSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case sees its refusals shown: the program shows a refusal once
    // per run, and these cases are one run.
    void init() { forgetSynchronisationRefusals(); }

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

    // The whole data set of a user, every column kind of the local tables
    // read back from the database: a second identical answer writes
    // nothing, and a later one writes exactly the rows that differ.
    void resynchronisationWritesOnlyDifferences()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        ScriptedDialogPresenter dialogs;
        devserver::ServerData data = devserver::makeServerData(demo::Scale::Small, 3, QDate::currentDate());
        const QByteArray first = serverAnswer(data);
        QVERIFY(!first.isEmpty());

        const auto full = synchronise(db, first);
        QCOMPARE(full.size(), 25);
        const demo::DataSet selection = data.selectForUser(data.data, QStringLiteral("0000000001"));
        for (const devserver::TableInfo &info : devserver::serverTables()) {
            const demo::Table *t = devserver::findTable(selection, info.name);
            QCOMPARE(full.value(info.name).first, t ? t->rows.size() : 0);
        }
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from tabela_preco_item")).toLongLong(),
                 devserver::findTable(selection, QStringLiteral("TABELA_PRECO_ITEM"))->rows.size());

        const auto again = synchronise(db, first);
        QCOMPARE(again.size(), 25);
        for (auto it = again.constBegin(); it != again.constEnd(); ++it)
            QVERIFY2(it->first == 0 && it->second == 0, qPrintable(it.key()));
        QVERIFY(dialogs.requests.isEmpty());

        // Two prices and a customer's name change, a stock row goes.
        demo::DataSet changed = selection;
        demo::Table *items = devserver::findTable(changed, QStringLiteral("TABELA_PRECO_ITEM"));
        const int price = int(items->columns.indexOf(QStringLiteral("PRECO")));
        for (int row : {0, 5})
            items->rows[row][price] = items->rows[row][price].toDouble() + 0.01;
        demo::Table *customers = devserver::findTable(changed, QStringLiteral("CLIENTES"));
        const int name = int(customers->columns.indexOf(QStringLiteral("RAZAO_SOCIAL")));
        customers->rows[1][name] = customers->rows[1][name].toString() + QStringLiteral(" D'Ávila");
        devserver::findTable(changed, QStringLiteral("ESTOQUE"))->rows.removeAt(3);
        data.selectForUser = [changed](const demo::DataSet &, const QString &) { return changed; };
        const auto later = synchronise(db, serverAnswer(data));
        for (auto it = later.constBegin(); it != later.constEnd(); ++it) {
            const QPair<qint64, qint64> expected = it.key() == QLatin1String("TABELA_PRECO_ITEM") ? qMakePair(2, 0)
                : it.key() == QLatin1String("CLIENTES")                                         ? qMakePair(1, 0)
                : it.key() == QLatin1String("ESTOQUE")                                          ? qMakePair(0, 1)
                                                                                                : qMakePair(0, 0);
            QCOMPARE(it.value(), expected);
        }
        QCOMPARE(names(db, QStringLiteral("select razao_social from clientes where cliente_id='%1'")
                               .arg(customers->rows[1][0].toString())),
                 customers->rows[1][name].toString());
    }

    // Datasets a hostile or broken server could send: each is refused as a
    // whole, with a message, and no row of any table changes.
    void hostileDatasetsAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns"); // NAME:CLASS,...
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("reason"); // a word of the message

        const QString full = QStringLiteral("AtualizaGeral");
        QTest::newRow("table outside the stock task")
            << "PRODUTOS" << "PRODUTO_ID:TStringField" << "PRODUTO_ID" << "AtualizaEstoque" << "não foi pedida";
        QTest::newRow("orders") << "PEDIDO" << "PEDIDO_ID:TStringField,STATUS:TStringField" << "PEDIDO_ID" << full
                                << "não foi pedida";
        QTest::newRow("order lines without index") << "PEDIDO_ITEM" << "PEDIDO_ID:TStringField" << "" << full << "não foi pedida";
        QTest::newRow("parked working order") << "PRODUTOS_TEMP" << "PRODUTO_ID:TStringField" << "PRODUTO_ID" << full
                                              << "não foi pedida";
        QTest::newRow("order counter") << "SEQ_PEDIDO" << "PEDIDO_ID:TIntegerField" << "PEDIDO_ID" << full << "não foi pedida";
        QTest::newRow("unknown table") << "RDB$RELATIONS" << "X:TStringField" << "X" << full << "não foi pedida";
        QTest::newRow("empty index") << "PRODUTOS" << "PRODUTO_ID:TStringField" << "" << full << "índice";
        QTest::newRow("blank index") << "PRODUTOS" << "PRODUTO_ID:TStringField" << " ; " << full << "índice";
        QTest::newRow("wrong index") << "CLIENTES" << "CLIENTE_ID:TStringField,RAZAO_SOCIAL:TStringField" << "RAZAO_SOCIAL"
                                     << full << "índice";
        QTest::newRow("index with one key more") << "CLIENTES" << "CLIENTE_ID:TStringField,UF:TStringField"
                                                 << "CLIENTE_ID;UF" << full << "índice";
        QTest::newRow("index with a key less") << "PRODUTOS_ST" << "PRODUTO_ID:TStringField,UF:TStringField" << "PRODUTO_ID"
                                               << full << "índice";
        QTest::newRow("key column missing") << "CLIENTES" << "RAZAO_SOCIAL:TStringField" << "CLIENTE_ID" << full
                                            << "coluna-chave";
        QTest::newRow("working-order quantity") << "PRODUTOS" << "PRODUTO_ID:TStringField,QUANTIDADE:TIntegerField"
                                                << "PRODUTO_ID" << full << "QUANTIDADE";
        QTest::newRow("returns folder") << "PARAMETROS" << "ID:TStringField,DIR_RETORNOS:TStringField" << "ID" << full
                                        << "DIR_RETORNOS";
        QTest::newRow("integration switch") << "PARAMETROS" << "ID:TStringField,INTEGRADO:TStringField,EXTENCAO_RET:TStringField"
                                            << "ID" << full << "INTEGRADO";
        QTest::newRow("program version") << "PARAMETROS" << "ID:TStringField,VERSAO:TStringField" << "ID" << full << "VERSAO";
        QTest::newRow("server address") << "PARAMETROS" << "ID:TStringField,ENDERECO_CONEXAO:TStringField" << "ID" << full
                                        << "ENDERECO_CONEXAO";
        QTest::newRow("column the distributor added")
            << "CLIENTES" << "CLIENTE_ID:TStringField,COLUNA_NOVA:TStringField" << "CLIENTE_ID" << full << "COLUNA_NOVA";
    }
    void hostileDatasetsAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        QFETCH(QString, index);
        QFETCH(QString, task);
        QFETCH(QString, reason);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        seedInstallation(db);
        const QStringList before = snapshot(db, kGuardedTables);

        QList<QPair<QString, QString>> fields;
        for (const QString &c : columns.split(QLatin1Char(',')))
            fields << qMakePair(c.section(QLatin1Char(':'), 0, 0), c.section(QLatin1Char(':'), 1, 1));
        // No rows: applied, this would empty the table.
        const TableApplyResult r = applyDataset(db, dataset(table, fields, index, {}), {}, task);
        QVERIFY(r.refused);
        QVERIFY(!r.applied);
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
        QCOMPARE(snapshot(db, kGuardedTables), before);
    }

    // The whole operation: an element whose data name another table than
    // the element does is refused too, the other tables of the answer are
    // applied, and the operation reports failure with the message shown.
    void answerWithMismatchedNamesFails()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        seedInstallation(db);
        ScriptedDialogPresenter dialogs;
        const QStringList before = snapshot(db, {QStringLiteral("CLIENTES")});
        auto element = [](const QString &outer, const Dataset &d) {
            return nlohmann::ordered_json{{"Tabela", outer.toStdString()}, {"Compac", PackText(writeDataset(d)).toStdString()}};
        };
        nlohmann::ordered_json answer = {
            {"Dados",
             {element(QStringLiteral("CLIENTES"), stock({{"P9", 1}})), element(QStringLiteral("ESTOQUE"), stock({{"P1", 41}}))}}};
        WorkerUi ui;
        ServerSession session(db, ui, std::make_unique<RecordedAnswer>(QByteArray::fromStdString(answer.dump())), ServerConfig(),
                              QStringLiteral("Brenvale"));
        session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        session.setServerToken(QStringLiteral("t"));
        QVERIFY(!AtualizacaoTabelas(session, QStringLiteral("AtualizaEstoque")));
        QCOMPARE(snapshot(db, {QStringLiteral("CLIENTES")}), before);
        QCOMPARE(names(db, QStringLiteral("select list(produto_id || '=' || quantidade) from estoque")), QStringLiteral("P1=41"));
        QCOMPARE(dialogs.texts().size(), 1);
        QVERIFY2(dialogs.texts().first().contains(QStringLiteral("ESTOQUE")), qPrintable(dialogs.texts().first()));
    }

    // An answer that names a table twice: the second element is compared
    // with what the first one wrote, whether the table held rows or not
    // when the synchronisation began.
    void tableNamedTwiceEndsAtItsLastData_data()
    {
        QTest::addColumn<bool>("filledBefore");
        QTest::newRow("empty table") << false;
        QTest::newRow("table with rows") << true;
    }
    void tableNamedTwiceEndsAtItsLastData()
    {
        QFETCH(bool, filledBefore);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        ScriptedDialogPresenter dialogs;
        db::exec(db, QStringLiteral("delete from estoque"));
        if (filledBefore)
            QVERIFY(applyDataset(db, stock({{"P1", 9}, {"P7", 7}}), {}, QStringLiteral("AtualizaEstoque")).applied);
        auto element = [](const Dataset &d) {
            return nlohmann::ordered_json{{"Tabela", d.table.toStdString()}, {"Compac", PackText(writeDataset(d)).toStdString()}};
        };
        const nlohmann::ordered_json answer = {
            {"Dados", {element(stock({{"P1", 1}, {"P2", 2}})), element(stock({{"P1", 5}, {"P3", 3}}))}}};
        WorkerUi ui;
        ServerSession session(db, ui, std::make_unique<RecordedAnswer>(QByteArray::fromStdString(answer.dump())), ServerConfig(),
                              QStringLiteral("Brenvale"));
        session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        session.setServerToken(QStringLiteral("t"));
        QVERIFY(AtualizacaoTabelas(session, QStringLiteral("AtualizaEstoque")));
        QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));
        QCOMPARE(names(db, QStringLiteral("select list(produto_id || '=' || quantidade) from (select * from estoque order by 1)")),
                 QStringLiteral("P1=5,P3=3"));
    }

    // The settings row is one row with ID "1": an answer updates its server
    // columns only, and an answer that would delete it, add a second one or
    // write a row of another ID is refused like any refused table (message,
    // operation failed, the row as it was), the other tables going on.
    void settingsAnswerUpdatesTheOneRow_data()
    {
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QString>("local"); // "one", "none" (empty table), "two" (a second row with ID '2')
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("reason");
        const QVariantList one{"1", "Maria", "0000000001", "SP"};
        QTest::newRow("one row") << QList<QVariantList>{one} << "one" << true << "";
        QTest::newRow("one row, a second local row") << QList<QVariantList>{one} << "two" << true << "";
        QTest::newRow("no row") << QList<QVariantList>{} << "one" << false << "0 registros";
        QTest::newRow("two rows") << QList<QVariantList>{one, {"2", "Outro", "0000000002", "RJ"}} << "one" << false
                                  << "2 registros";
        QTest::newRow("the row twice") << QList<QVariantList>{one, one} << "one" << false << "2 registros";
        QTest::newRow("another ID") << QList<QVariantList>{{"2", "Maria", "0000000001", "SP"}} << "one" << false << "ID";
        QTest::newRow("no ID") << QList<QVariantList>{{QVariant(), "Maria", "0000000001", "SP"}} << "one" << false
                               << "chave vazia";
        QTest::newRow("empty ID") << QList<QVariantList>{{"", "Maria", "0000000001", "SP"}} << "one" << false << "chave vazia";
        QTest::newRow("no local row") << QList<QVariantList>{one} << "none" << false << "registro de configurações local";
    }
    void settingsAnswerUpdatesTheOneRow()
    {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QString, local);
        QFETCH(bool, applied);
        QFETCH(QString, reason);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        seedInstallation(db);
        ScriptedDialogPresenter dialogs;
        db::exec(db, QStringLiteral("update parametros set usuario_id='0000000001', nome_usuario='Ana', versao='9.9', "
                                    "data_hora_atualizacao='2026-01-02 03:04:05'"));
        if (local == QLatin1String("none"))
            db::exec(db, QStringLiteral("delete from parametros"));
        if (local == QLatin1String("two"))
            db::exec(db, QStringLiteral("insert into parametros (id, nome_usuario) values ('2', 'Velho')"));
        const QStringList before = snapshot(db, {QStringLiteral("PARAMETROS")});

        const bool ok = synchroniseTables(db, {settingsAnswer(rows), stock({{"P1", 41}})}, QStringLiteral("AtualizaEstoque"));
        QCOMPARE(ok, applied);
        // The stock after it is written either way.
        QCOMPARE(names(db, QStringLiteral("select list(produto_id || '=' || quantidade) from estoque")), QStringLiteral("P1=41"));
        if (!applied) {
            QCOMPARE(snapshot(db, {QStringLiteral("PARAMETROS")}), before);
            QCOMPARE(dialogs.texts().size(), 1);
            QVERIFY2(dialogs.texts().first().contains(QStringLiteral("PARAMETROS")) && dialogs.texts().first().contains(reason),
                     qPrintable(dialogs.texts().first()));
            return;
        }
        QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from parametros")).toInt(), local == QLatin1String("two") ? 2 : 1);
        // The server's columns changed, the local ones stayed.
        QCOMPARE(names(db, QStringLiteral("select nome_usuario || '|' || uf || '|' || versao || '|' || dir_retornos || '|' || "
                                          "integrado || '|' || data_hora_atualizacao from parametros where id='1'")),
                 QStringLiteral("Maria|SP|9.9|/home/farmacia/retornos|S|2026-01-02 03:04:05.0000"));
        if (local == QLatin1String("two"))
            QCOMPARE(names(db, QStringLiteral("select nome_usuario from parametros where id='2'")), QStringLiteral("Velho"));
    }

    // A product answer that leaves out products in the working order never
    // drops their state: it is parked in the same transaction, the user is
    // told which products left the distributor's list, and the state comes
    // back whole with the product.
    void productsLeftOutKeepTheirOrderState_data()
    {
        QTest::addColumn<QList<QStringList>>("answers"); // the PRODUTOS elements of the answer that leaves them out
        QTest::addColumn<QStringList>("left");           // the products said to have left
        QTest::newRow("empty answer") << QList<QStringList>{QStringList()} << QStringList{"P1", "P2", "P4"};
        QTest::newRow("only the ordered products left out") << QList<QStringList>{{"P3"}} << QStringList{"P1", "P2", "P4"};
        QTest::newRow("one ordered product left out") << QList<QStringList>{{"P1", "P3", "P4"}} << QStringList{"P2"};
        QTest::newRow("named twice, the first short")
            << QList<QStringList>{{"P3"}, {"P1", "P2", "P3", "P4"}} << QStringList{};
        QTest::newRow("named twice, the second short") << QList<QStringList>{{"P1", "P2", "P3", "P4"}, {"P3"}}
                                                       << QStringList{"P1", "P2", "P4"};
    }
    void productsLeftOutKeepTheirOrderState()
    {
        QFETCH(QList<QStringList>, answers);
        QFETCH(QStringList, left);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        ScriptedDialogPresenter dialogs;
        const QStringList all{"P1", "P2", "P3", "P4"};
        QVERIFY(synchroniseTables(db, {productsAnswer(all)}));
        // The order: 3 + 10 units, one of them in a combo, and a kit line
        // that is only marked.
        order::WorkingOrder working(db);
        working.setQuantity(QStringLiteral("P1"), 3);
        working.setComboQuantity(QStringLiteral("P2"), 10, QStringLiteral("CB"));
        db::exec(db, QStringLiteral("update produtos set tabela_promocional_id='CB', bloqueado='S' where produto_id='P4'"));
        const QStringList order = orderState(db, QStringLiteral("produtos"));
        QCOMPARE(order.size(), 3);

        QList<Dataset> elements;
        for (const QStringList &ids : answers)
            elements << productsAnswer(ids);
        QVERIFY(synchroniseTables(db, elements));
        QStringList present = orderState(db, QStringLiteral("produtos")) + orderState(db, QStringLiteral("produtos_temp"));
        present.sort();
        QCOMPARE(present, order); // each row in PRODUTOS or waiting, none lost
        QStringList waiting;
        for (const QString &row : orderState(db, QStringLiteral("produtos_temp")))
            waiting << row.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(waiting, left);
        if (left.isEmpty()) {
            QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));
        } else {
            QCOMPARE(dialogs.texts().size(), 1);
            QCOMPARE(dialogs.requests.first().kind, int(mtWarning));
            const QString notice = dialogs.texts().first();
            QVERIFY2(notice.contains(QStringLiteral("saíram da lista do distribuidor")), qPrintable(notice));
            for (const QString &id : all)
                QCOMPARE(notice.contains(id + QStringLiteral(" - Produto ") + id), left.contains(id));
        }
        // An integration run is not held up by rows waiting for products
        // that left, unless no product is left at all.
        QCOMPARE(working.waitsForProductSynchronisation(),
                 !db::scalar(db, QStringLiteral("select first 1 1 from produtos")).isValid());

        // The next honest answer brings every product and its state back,
        // and tells nothing more.
        dialogs.requests.clear();
        QVERIFY(synchroniseTables(db, {productsAnswer(all)}));
        QCOMPARE(orderState(db, QStringLiteral("produtos")), order);
        QCOMPARE(db::scalar(db, QStringLiteral("select count(*) from produtos_temp")).toInt(), 0);
        QVERIFY(dialogs.texts().isEmpty());
    }

    // Dataset texts past the bounds, or with a key that is no key: the table
    // is refused with a message (before its rows are read when it is too
    // big) and the tables after it go on; a text that cannot be read within
    // the bounds stops the synchronisation. Either way the table stays as it
    // was and the operation fails.
    void datasetsBeyondTheBounds_data()
    {
        QTest::addColumn<QByteArray>("text");  // the stock table's dataset text
        QTest::addColumn<bool>("goesOn");      // the table after it (PARAMETROS) is written
        QTest::addColumn<QString>("reason");   // a word of the message, when the table is refused
        const QByteArray good = "{\"PRODUTO_ID\":\"P1\",\"QUANTIDADE\":\"41\"}";
        QTest::newRow("a key missing") << stockText(good + ",{\"QUANTIDADE\":\"3\"}") << true << "chave vazia";
        QTest::newRow("a key NULL") << stockText(good + ",{\"PRODUTO_ID\":null,\"QUANTIDADE\":\"3\"}") << true << "chave vazia";
        QTest::newRow("a key empty") << stockText(good + ",{\"PRODUTO_ID\":\"\",\"QUANTIDADE\":\"3\"}") << true << "chave vazia";
        // 1,363,148 rows "{}" fit in 4 MiB, which unpacks from any size.
        QTest::newRow("a million and more empty rows") << stockText(repeatedRows("{}", 1363148)) << true << "linhas";
        QTest::newRow("one row more than the bound")
            << stockText(numberedRows("\"PRODUTO_ID\":\"%1\"", kMaxDatasetRows + 1)) << true << "linhas";
        {
            // A few rows whose members hold arrays of many values.
            QRandomGenerator random(7);
            QByteArray values;
            for (qsizetype i = 0; i < kMaxDatasetCells / 100 + 10; ++i)
                values += QByteArray::number(random.bounded(10)) + ',';
            values.chop(1);
            QTest::newRow("more cells than the bound")
                << stockText(numberedRows("\"PRODUTO_ID\":\"%1\",\"X\":[" + values + "]", 100)) << true << "valores";
        }
        QTest::newRow("unusual form, large")
            << stockText(numberedRows("\"PRODUTO_ID\":\"%1\",\"QUANTIDADE\":%1", kMaxGeneralDatasetBytes / 30)) << false << "";
    }
    void datasetsBeyondTheBounds()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, goesOn);
        QFETCH(QString, reason);
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        seedInstallation(db);
        ScriptedDialogPresenter dialogs;
        const QStringList before = snapshot(db, kGuardedTables);
        const QByteArray settings = "{\"Tabela\":\"PARAMETROS\",\"Structure\":[{\"fieldName\":\"ID\",\"fieldclass\":\"TStringField\"},"
                                    "{\"fieldName\":\"UF\",\"fieldclass\":\"TStringField\"}],\"Dados\":[{\"ID\":\"1\",\"UF\":\"SP\"}],\"Index\":\"ID\"}";
        QVERIFY(!synchroniseTexts(db, {{QStringLiteral("ESTOQUE"), text}, {QStringLiteral("PARAMETROS"), settings}}));
        QCOMPARE(names(db, QStringLiteral("select list(produto_id || '=' || quantidade) from estoque")), QStringLiteral("P1=40"));
        QCOMPARE(names(db, QStringLiteral("select uf from parametros")), goesOn ? QStringLiteral("SP") : QStringLiteral("MG"));
        if (goesOn) {
            QCOMPARE(dialogs.texts().size(), 1);
            QVERIFY2(dialogs.texts().first().contains(QStringLiteral("ESTOQUE")) && dialogs.texts().first().contains(reason),
                     qPrintable(dialogs.texts().first()));
        } else {
            QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));
            QCOMPARE(snapshot(db, kGuardedTables), before);
        }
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
        // A product the answer does not bring keeps its parked row, waiting.
        QCOMPARE(names(db, QStringLiteral("select list(produto_id) from produtos_temp")), QStringLiteral("GONE"));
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
