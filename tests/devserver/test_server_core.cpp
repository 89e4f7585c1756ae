// The reference server's request handling, in-process and on a fixed clock.
#include "ServerCore.h"
#include "ServerData.h"

#include "base/Clock.h"
#include "db/Schema.h"
#include "sync/Dataset.h"
#include "sync/PackedText.h"
#include "sync/ServerAddress.h"
#include "sync/WireFormat.h"

#include <QtTest>

using namespace quorvel;
using namespace quorvel::devserver;
using json = nlohmann::ordered_json;

namespace {

// Path prefix of every data-server operation; directory operations sit under /tarvo/v1 instead.
const QString kApi = QStringLiteral("/datasnap/rest/TSMExemplo/");

json bodyOf(const HttpReply &reply)
{
    // The false argument makes invalid JSON yield a discarded value instead of throwing, so
    // garbage bodies can be inspected without exceptions.
    return json::parse(reply.body.toStdString(), nullptr, false);
}

// A refusal's text is the Obs of the last Erro entry; the result is empty when the body is not an
// object, has no Erro, or has an empty one.
QString obsOf(const HttpReply &reply)
{
    const json b = bodyOf(reply);
    if (!b.is_object() || !b.contains("Erro") || b["Erro"].empty())
        return QString();
    return QString::fromStdString(b["Erro"].back().value("Obs", std::string()));
}

// Builds a data-server log-in body; the default password is the one the default options accept, as
// every test that logs in through loginOn relies on.
json loginBody(const QString &userId, const QString &cnpj, const QString &password = QStringLiteral("s3nh4-api-quorvel-demo-24"))
{
    return json{{"User", "quorvelapiclient"}, {"Pas", password.toStdString()}, {"UsuarioId", userId.toStdString()}, {"Cnpj", cnpj.toStdString()}};
}

// Every table gets the same packed texts; the default select is a placeholder, since
// tableUpdateRoundTrip shows that the query texts sent do not matter.
json tableRequest(const QStringList &tables, const QString &select = QStringLiteral("SELECT 1 FROM DUAL"))
{
    json list = json::array();
    for (const QString &t : tables)
        list.push_back(json{{"Tabela", t.toStdString()},
                            {"Select", sync::PackText(select).toStdString()},
                            {"Where", sync::PackText(QStringLiteral(" WHERE USUARIO_ID='1'")).toStdString()},
                            {"Index", sync::PackText(QStringLiteral("X")).toStdString()}});
    return json{{"Atualizacoes", list}};
}

// Builds an order with one header and a chosen number of lines. With items = 3 the lines are
// products 1001, 1002 and 1003 with quantities 3, 7 and 11 (3 + 4·i), each priced with a decimal
// comma.
json orderBody(const QString &localId, const QString &date, int items = 3, const QString &userId = QStringLiteral("0000000001"))
{
    json capa = json::object();
    capa["PEDIDO_ID"] = localId.toStdString();
    capa["DATA_PEDIDO"] = date.toStdString();
    capa["PEDIDO_CLIENTE"] = "";
    capa["CLIENTE_ID"] = "1";
    capa["TABELA_ID"] = "1";
    for (int i = 1; i <= 12; ++i)
        capa["PRAZO" + std::to_string(i)] = i == 1 ? "28" : "";
    capa["FECHADA"] = "";
    // Totals use a decimal comma and no grouping; orderRefusals shows that a grouping dot is
    // refused.
    capa["TOTAL_LIQUIDO"] = "1234,5";
    capa["TOTAL_LIQUIDO_ESTOQUE"] = "1234,5";
    capa["OBS_CLIENTE"] = "entregar cedo";
    capa["AUTENTICACAO"] = "AUT1001";
    capa["USUARIO_ID"] = userId.toStdString();
    json item = json::array();
    for (int i = 0; i < items; ++i)
        item.push_back(json{{"PEDIDO_ID", localId.toStdString()},
                            {"PRODUTO_ID", std::to_string(1001 + i)},
                            {"TABELA_ID", "1"},
                            {"QUANTIDADE", std::to_string(3 + i * 4)},
                            {"PRECO_VENDA", "12,50"},
                            {"DESCONTO", "10,00"},
                            {"PRECO_LIQUIDO", "11,25"},
                            {"TOTAL_LIQUIDO", "33,75"},
                            {"TABELA_PROMOCIONAL_ID", ""},
                            {"BLOQUEADO", "N"},
                            {"DATA_HORA_ALTERACAO", "10/03/2026 09:00:00"}});
    return json{{"capa", json::array({capa})}, {"item", item}};
}

} // namespace

class TestServerCore : public QObject
{
    Q_OBJECT

private:
    DevServerOptions m_options;
    // A fresh core is built in init for every test function and data row, so tokens, accepted
    // orders and fault counts never carry over.
    std::unique_ptr<ServerCore> m_core;

    // Shorthand for callOn against the core shared by this test object.
    HttpReply call(const char *method, const QString &path, const json &body = json(), const QString &token = QString())
    {
        return callOn(*m_core, method, path, body, token);
    }
    // Builds the request by hand and calls handle directly, with no sockets; a null body leaves
    // the request body empty, and an empty token leaves out the Authorization header.
    static HttpReply callOn(ServerCore &core, const char *method, const QString &path, const json &body = json(),
                            const QString &token = QString())
    {
        HttpRequest r;
        r.method = method;
        r.path = path;
        if (!body.is_null())
            r.body = QByteArray::fromStdString(body.dump());
        if (!token.isEmpty())
            r.authorization = "Bearer " + token.toLatin1();
        return core.handle(r);
    }
    // Logs in by user id with CNPJ "N" and returns the token, or an empty string when the log-in
    // is refused.
    static QString loginOn(ServerCore &core, const QString &userId = QStringLiteral("0000000001"))
    {
        const HttpReply r = callOn(core, "POST", kApi + QStringLiteral("Login"), loginBody(userId, QStringLiteral("N")));
        return QString::fromStdString(bodyOf(r).value("authorization", std::string()));
    }
    QString login(const QString &userId = QStringLiteral("0000000001")) { return loginOn(*m_core, userId); }

    // Asks BuscaRetornos about each (local number, date) pair, with fixed authentication, customer
    // and status members, and returns the parsed answer.
    json returnsFor(const QString &token, const QList<QPair<QString, QString>> &orders)
    {
        json pedidos = json::array();
        for (const auto &o : orders)
            pedidos.push_back(json{{"PedidoId", o.first.toStdString()},
                                   {"Autenticacao", "AUT1001"},
                                   {"ClienteId", "1"},
                                   {"DataPedido", o.second.toStdString()},
                                   {"Status", "D"}});
        const HttpReply r = call("POST", kApi + QStringLiteral("BuscaRetornos"), json{{"Pedidos", pedidos}}, token);
        return bodyOf(r);
    }

private Q_SLOTS:
    void init()
    {
        // A fixed clock makes dates, token lifetimes, status steps and scheduled changes
        // deterministic; the data set is built for that same day.
        Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
        m_options = DevServerOptions();
        m_core = std::make_unique<ServerCore>(m_options, makeServerData(m_options.scale, m_options.seed, Clock::today()));
        // The addresses the directory hands out carry this port, as the directory test checks.
        m_core->setPort(8220);
    }
    void cleanup()
    {
        // The core is destroyed before the clock leaves fixed mode.
        m_core.reset();
        Clock::setFixed(QDateTime());
    }

    void directory()
    {
        // Wrong credentials, then the right ones.
        HttpReply r = call("POST", QStringLiteral("/tarvo/v1/login"), json{{"User", "quorveldiretorio"}, {"Pass", "errada"}});
        QCOMPARE(r.status, 401);
        QCOMPARE(obsOf(r), QStringLiteral("senha incorreta"));
        r = call("POST", QStringLiteral("/tarvo/v1/login"), json{{"User", "quorveldiretorio"}, {"Pass", "tarvox"}});
        QCOMPARE(r.status, 200);
        const QString token = QString::fromStdString(bodyOf(r).value("token", std::string()));
        QVERIFY(!token.isEmpty());

        // An address lookup without a directory token is refused.
        QCOMPARE(call("GET", QStringLiteral("/tarvo/v1/endereco/DF")).status, 401);
        // Both regions answer, and both addresses of the first connection decode to the core's own
        // port.
        for (const char *region : {"DF", "GO"}) {
            r = call("GET", QStringLiteral("/tarvo/v1/endereco/") + QLatin1String(region), json(), token);
            QCOMPARE(r.status, 200);
            const json answer = bodyOf(r);
            const json &c = answer["conexoes"][0];
            QVERIFY(c.contains("id"));
            for (const char *kind : {"interno", "externo"}) {
                const auto address = sync::decodeAddress(QString::fromStdString(c[kind].get<std::string>()));
                QVERIFY(address);
                QCOMPARE(address->baseUrl(), QStringLiteral("http://127.0.0.1:8220"));
            }
        }
        // A region the directory does not serve is a bad request, not an authorisation failure.
        r = call("GET", QStringLiteral("/tarvo/v1/endereco/SP"), json(), token);
        QCOMPARE(r.status, 400);
        // A server token is not a directory token, and the other way round.
        QCOMPARE(call("GET", QStringLiteral("/tarvo/v1/endereco/DF"), json(), login()).status, 401);
        QCOMPARE(call("POST", kApi + QStringLiteral("CheckVersao"), json::object(), token).status, 401);
    }

    // One row per log-in case; for accepted rows the obs column holds the user id the answer must
    // carry.
    void logins_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("obs");        // refusal text, or the user id answered
        QTest::addColumn<QString>("userStatus"); // "Status" of the answer
        // The data set is rebuilt here, with the same small scale and seed 1, so each user's first
        // CNPJ can be looked up; a user without one gives an empty CNPJ, which the QVERIFY in
        // logins rejects.
        const ServerData data = makeServerData(demo::Scale::Small, 1, QDate(2026, 3, 10));
        const QString pass = DevServerOptions().apiPassword;
        auto cnpjOf = [&](const char *id) {
            for (const ServerUser &u : data.users)
                if (u.id == QLatin1String(id) && !u.cnpjs.isEmpty())
                    return u.cnpjs.first();
            return QString();
        };
        QTest::newRow("active user") << "0000000001" << "N" << pass << 200 << "0000000001" << "S";
        // A numeric user id matches the padded one, so "1" logs in as 0000000001.
        QTest::newRow("user id as a number") << "1" << "N" << pass << 200 << "0000000001" << "S";
        QTest::newRow("blocked user") << "0000000002" << "N" << pass << 401 << "usuario bloqueado" << "";
        // An inactive user still logs in by id, with Status N; the same user by CNPJ is refused
        // two rows below.
        QTest::newRow("inactive user") << "0000000003" << "N" << pass << 200 << "0000000003" << "N";
        QTest::newRow("unknown user") << "0000009999" << "N" << pass << 400 << "usuario nao cadastrado" << "";
        QTest::newRow("letters as user") << "abc" << "N" << pass << 400 << "usuario nao cadastrado" << "";
        QTest::newRow("first run by CNPJ") << "N" << cnpjOf("0000000001") << pass << 200 << "0000000001" << "S";
        QTest::newRow("blocked CNPJ") << "N" << cnpjOf("0000000002") << pass << 401 << "usuario bloqueado" << "";
        QTest::newRow("inactive CNPJ") << "N" << cnpjOf("0000000003") << pass << 400 << "cnpj nao cadastrado ou inativo" << "";
        QTest::newRow("unknown CNPJ") << "N" << "11444777000161" << pass << 400 << "cnpj nao cadastrado ou inativo" << "";
        QTest::newRow("neither") << "N" << "N" << pass << 400 << "parametros invalidos" << "";
        QTest::newRow("wrong API password") << "0000000001" << "N" << "x" << 401 << "senha incorreta" << "";
    }
    void logins()
    {
        QFETCH(QString, userId);
        QFETCH(QString, cnpj);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, obs);
        QFETCH(QString, userStatus);
        // Guards the rows where cnpjOf found no CNPJ for the user.
        QVERIFY(!cnpj.isEmpty());
        const HttpReply r = call("POST", kApi + QStringLiteral("Login"), loginBody(userId, cnpj, password));
        QCOMPARE(r.status, status);
        const json b = bodyOf(r);
        // A refusal must carry its Obs text and must not hand out a token.
        if (status != 200) {
            QCOMPARE(obsOf(r), obs);
            QVERIFY(!b.contains("authorization"));
            return;
        }
        QVERIFY(!b["authorization"].get<std::string>().empty());
        // For accepted rows the obs column holds the user id answered, so a numeric id and a CNPJ
        // both resolve to the padded id.
        QCOMPARE(QString::fromStdString(b["Dados"][0]["UsuarioId"].get<std::string>()), obs);
        QCOMPARE(QString::fromStdString(b["Dados"][0]["Status"].get<std::string>()), userStatus);
        QVERIFY(!b["Dados"][0]["Autenticacao"].get<std::string>().empty());
    }

    // Text that is not JSON, a JSON null, a body missing members, and members that are numbers
    // instead of strings all end as the same 400 refusal.
    void loginRefusesMalformedBodies()
    {
        HttpRequest r;
        r.method = "POST";
        r.path = kApi + QStringLiteral("Login");
        for (const QByteArray &body : {QByteArray("not json"), QByteArray("null"), QByteArray("{\"User\":\"quorvelapiclient\"}"),
                                       QByteArray("{\"User\":1,\"Pas\":2,\"UsuarioId\":3,\"Cnpj\":4}")}) {
            r.body = body;
            const HttpReply reply = m_core->handle(r);
            QCOMPARE(reply.status, 400);
            QCOMPARE(obsOf(reply), QStringLiteral("parametros invalidos"));
        }
    }

    // No token gets the expired-token text, a made-up token gets 401, and a real token gets 200.
    void tokens()
    {
        const json body = tableRequest({QStringLiteral("ESTOQUE")});
        QCOMPARE(obsOf(call("POST", kApi + QStringLiteral("BuscaAtualizacao"), body)), QStringLiteral("token expirado"));
        QCOMPARE(call("POST", kApi + QStringLiteral("BuscaAtualizacao"), body, QStringLiteral("made-up")).status, 401);
        QCOMPARE(call("POST", kApi + QStringLiteral("BuscaAtualizacao"), body, login()).status, 200);

        // Tokens that expire.
        DevServerOptions options;
        // With a 60 s lifetime the token still works at 59 s and fails at exactly 60 s, so it is
        // valid only while less than the full lifetime has passed; a new log-in restores access.
        options.tokenLifetimeSeconds = 60;
        ServerCore core(options, makeServerData(options.scale, options.seed, Clock::today()));
        const QString token = loginOn(core);
        Clock::advance(59);
        QCOMPARE(callOn(core, "GET", kApi + QStringLiteral("ValidaUsuario"), json(), token).status, 200);
        Clock::advance(1);
        const HttpReply expired = callOn(core, "GET", kApi + QStringLiteral("ValidaUsuario"), json(), token);
        QCOMPARE(expired.status, 401);
        QCOMPARE(obsOf(expired), QStringLiteral("token expirado"));
        QCOMPARE(callOn(core, "GET", kApi + QStringLiteral("ValidaUsuario"), json(), loginOn(core)).status, 200);
    }

    // Every table of a full synchronisation, unpacked and read back with the
    // program's own codec: the rows are the user's selection of the data
    // set, the columns are described as the program classifies its own, and
    // the query texts sent do not matter.
    void tableUpdateRoundTrip()
    {
        // Every server table is requested, plus an unknown name that the answer skips, so Dados
        // holds one entry per server table, in the order serverTables lists them.
        QStringList tables;
        for (const TableInfo &t : serverTables())
            tables << t.name;
        tables << QStringLiteral("TABELA_QUE_NAO_EXISTE");
        const QString token = login();
        const HttpReply r = call("POST", kApi + QStringLiteral("BuscaAtualizacao"),
                                 tableRequest(tables, QStringLiteral("SELECT * FROM CLIENTES; DROP TABLE CLIENTES")), token);
        QCOMPARE(r.status, 200);
        const json dados = bodyOf(r)["Dados"];
        QCOMPARE(int(dados.size()), int(serverTables().size()));

        const ServerData data = m_core->data();
        const demo::DataSet mine = data.selectForUser(data.data, QStringLiteral("0000000001"));
        // The same user is found by the short id "1".
        const ServerUser *user = data.user(QStringLiteral("1"));
        QVERIFY(user);
        for (qsizetype i = 0; i < serverTables().size(); ++i) {
            const TableInfo &info = serverTables().at(i);
            const json &element = dados[i];
            QCOMPARE(QString::fromStdString(element["Tabela"].get<std::string>()), info.name);
            const auto text = sync::UnpackText(QString::fromStdString(element["Compac"].get<std::string>()));
            QVERIFY2(text, qPrintable(info.name));
            QString error;
            const auto ds = sync::parseDataset(*text, &error);
            QVERIFY2(ds, qPrintable(info.name + QStringLiteral(": ") + error));
            QCOMPARE(ds->table, info.name);
            QCOMPARE(ds->index, info.index);
            // The dataset must describe as many key columns as its index names.
            QCOMPARE(ds->keyColumns().size(), ds->indexNames().size());

            const demo::Table *expected = findTable(mine, info.name);
            QVERIFY2(expected, qPrintable(info.name));
            QCOMPARE(ds->columnNames(), expected->columns);
            QCOMPARE(ds->rows.size(), expected->rows.size());
            // Each field must exist among the program's local columns for this table and have a
            // kind compatible with how the program describes that column.
            const QList<db::ColumnDef> local = db::tableColumns(info.name);
            for (qsizetype c = 0; c < ds->fields.size(); ++c) {
                const sync::FieldDef &field = ds->fields.at(c);
                const auto it = std::find_if(local.begin(), local.end(), [&](const db::ColumnDef &d) { return d.column == field.fieldName; });
                QVERIFY2(it != local.end(), qPrintable(info.name + QLatin1Char('.') + field.fieldName));
                QVERIFY2(sync::kindsCompatible(field, sync::describeColumn(*it)), qPrintable(info.name + QLatin1Char('.') + field.fieldName));
                // Values are compared as the text each field kind gives them, so differences in
                // how the values are held do not matter.
                for (qsizetype row = 0; row < ds->rows.size(); ++row)
                    QCOMPARE(sync::valueText(field.kind(), ds->rows[row][c]), sync::valueText(field.kind(), expected->rows[row][c]));
            }
            // CLIENTES may hold only customers assigned to the logged-in user.
            if (info.name == QLatin1String("CLIENTES")) {
                QVERIFY(!ds->rows.isEmpty());
                for (const QVariantList &row : ds->rows)
                    QVERIFY(user->customerIds.contains(row[ds->columnIndex(QStringLiteral("CLIENTE_ID"))].toString()));
            }
            // PARAMETROS holds exactly one row, with ID 1 and the user's id.
            if (info.name == QLatin1String("PARAMETROS")) {
                QCOMPARE(ds->rows.size(), 1);
                QCOMPARE(ds->rows[0][ds->columnIndex(QStringLiteral("ID"))].toString(), QStringLiteral("1"));
                QCOMPARE(ds->rows[0][ds->columnIndex(QStringLiteral("USUARIO_ID"))].toString(), QStringLiteral("0000000001"));
            }
        }
    }

    // The answer lists the tables in the order they were asked for, not in the server's own table
    // order.
    void tableUpdateKeepsRequestOrder()
    {
        const QStringList stock = {QStringLiteral("PARAMETROS"), QStringLiteral("ESTOQUE"), QStringLiteral("DESC_ADICIONAL_ITEM"),
                                   QStringLiteral("DESC_ADICIONAL_ITEM_BLOQUEIO"), QStringLiteral("DESC_ADICIONAL")};
        const HttpReply r = call("POST", kApi + QStringLiteral("BuscaAtualizacao"), tableRequest(stock), login());
        QStringList answered;
        const json answer = bodyOf(r);
        for (const json &e : answer["Dados"])
            answered << QString::fromStdString(e["Tabela"].get<std::string>());
        QCOMPARE(answered, stock);
    }

    void tableUpdateRefusesBadRequests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("no list") << QByteArray("{}");
        QTest::newRow("no table name") << QByteArray(R"({"Atualizacoes":[{"Select":"","Where":"","Index":""}]})");
        // A Select that is not packed text is refused like any other malformed request.
        QTest::newRow("texts not packed") << QByteArray(R"({"Atualizacoes":[{"Tabela":"ESTOQUE","Select":"SELECT","Where":"","Index":""}]})");
    }
    void tableUpdateRefusesBadRequests()
    {
        QFETCH(QByteArray, body);
        HttpRequest r;
        r.method = "POST";
        r.path = kApi + QStringLiteral("BuscaAtualizacao");
        // A valid token ensures that the refusal comes from the body, not from authorisation.
        r.authorization = "Bearer " + login().toLatin1();
        r.body = body;
        const HttpReply reply = m_core->handle(r);
        QCOMPARE(reply.status, 400);
        QCOMPARE(obsOf(reply), QStringLiteral("parametros invalidos"));
    }

    // A resent order (same user, local number and date) gets the number it
    // got the first time; anything else is a new order.
    void orderResendIsIdempotent()
    {
        const QString token = login();
        // Returns the server number of an accepted order, or an empty string for any status other
        // than 200.
        auto send = [&](const json &body, const QString &t) {
            const HttpReply r = call("POST", kApi + QStringLiteral("EnvioPedido"), body, t);
            return r.status == 200 ? QString::fromStdString(bodyOf(r)["Dados"][0]["PedidoId"].get<std::string>()) : QString();
        };
        const QString first = send(orderBody(QStringLiteral("00042"), QStringLiteral("10/03/2026")), token);
        QVERIFY(!first.isEmpty());
        QCOMPARE(send(orderBody(QStringLiteral("00042"), QStringLiteral("10/03/2026")), token), first);
        // A fresh token for the same user still maps to the same order.
        QCOMPARE(send(orderBody(QStringLiteral("00042"), QStringLiteral("10/03/2026")), login()), first);
        // Local numbers are matched by value, so "42" is the same order as "00042".
        QCOMPARE(send(orderBody(QStringLiteral("42"), QStringLiteral("10/03/2026")), token), first);
        QCOMPARE(m_core->acceptedOrderCount(), 1);

        // A different local number, or the same number on a different date, makes a new order.
        const QString otherNumber = send(orderBody(QStringLiteral("00043"), QStringLiteral("10/03/2026")), token);
        const QString otherDate = send(orderBody(QStringLiteral("00042"), QStringLiteral("11/03/2026")), token);
        // The same local number from another active user is another order.
        ServerData twoUsers = m_core->data();
        // A second core is built from a copy of the data in which user 0000000003 is active; the
        // find_if iterator minus begin gives that user's index, and the user list is copied into
        // the data set as well.
        const int third = int(std::find_if(twoUsers.users.begin(), twoUsers.users.end(),
                                           [](const ServerUser &u) { return u.id == QLatin1String("0000000003"); })
                              - twoUsers.users.begin());
        twoUsers.users[third].status = QStringLiteral("S");
        twoUsers.data.users = twoUsers.users;
        ServerCore other(m_options, twoUsers);
        const QString firstOther = QString::fromStdString(
            bodyOf(callOn(other, "POST", kApi + QStringLiteral("EnvioPedido"), orderBody(QStringLiteral("00042"), QStringLiteral("10/03/2026")), loginOn(other)))
                ["Dados"][0]["PedidoId"].get<std::string>());
        const HttpReply secondUser = callOn(other, "POST", kApi + QStringLiteral("EnvioPedido"),
                                            orderBody(QStringLiteral("00042"), QStringLiteral("10/03/2026"), 3, QStringLiteral("0000000003")),
                                            loginOn(other, QStringLiteral("0000000003")));
        QCOMPARE(secondUser.status, 200);
        // The same local number and date from another active user gets a different server number,
        // and that core counts two orders.
        QVERIFY(QString::fromStdString(bodyOf(secondUser)["Dados"][0]["PedidoId"].get<std::string>()) != firstOther);
        QCOMPARE(other.acceptedOrderCount(), 2);

        // An inactive user sends no orders.
        const HttpReply inactive = call("POST", kApi + QStringLiteral("EnvioPedido"),
                                        orderBody(QStringLiteral("00042"), QStringLiteral("10/03/2026"), 3, QStringLiteral("0000000003")),
                                        login(QStringLiteral("0000000003")));
        // In the original data user 0000000003 logs in as inactive, and that token is refused for
        // EnvioPedido.
        QCOMPARE(inactive.status, 401);
        QCOMPARE(obsOf(inactive), QStringLiteral("usuario nao tem acesso a este metodo"));
        // The three accepted orders have distinct, non-empty numbers, and the refused one is not
        // counted.
        QStringList numbers = {first, otherNumber, otherDate};
        numbers.removeDuplicates();
        QCOMPARE(numbers.size(), 3);
        QVERIFY(!numbers.contains(QString()));
        QCOMPARE(m_core->acceptedOrderCount(), 3);
        // Server order numbers are at most ten characters long.
        QVERIFY(first.size() <= 10);
    }

    void orderRefusals_data()
    {
        QTest::addColumn<QString>("member"); // "capa.X" or "item.X"
        QTest::addColumn<QString>("value");  // "<drop>" removes the member
        QTest::newRow("no order number") << "capa.PEDIDO_ID" << "";
        QTest::newRow("iso date") << "capa.DATA_PEDIDO" << "2026-03-10";
        QTest::newRow("no customer") << "capa.CLIENTE_ID" << "<drop>";
        QTest::newRow("another user's order") << "capa.USUARIO_ID" << "0000000003";
        // A total with a grouping dot is refused, although the default total uses a plain decimal
        // comma.
        QTest::newRow("total with grouping") << "capa.TOTAL_LIQUIDO" << "1.234,50";
        // Quantities must be non-negative whole numbers.
        QTest::newRow("fractional quantity") << "item.QUANTIDADE" << "2,5";
        QTest::newRow("negative quantity") << "item.QUANTIDADE" << "-1";
        QTest::newRow("price not a number") << "item.PRECO_LIQUIDO" << "doze";
        QTest::newRow("no product") << "item.PRODUTO_ID" << "<drop>";
    }
    void orderRefusals()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        json body = orderBody(QStringLiteral("00007"), QStringLiteral("10/03/2026"));
        // Header changes hit the only header; line changes hit the second line, so a bad line that
        // is not the first is still caught.
        json &target = member.startsWith(QLatin1String("capa")) ? body["capa"][0] : body["item"][1];
        // The text after the dot is the member to change or drop.
        const std::string name = member.section(QLatin1Char('.'), 1).toStdString();
        if (value == QLatin1String("<drop>"))
            target.erase(name);
        else
            target[name] = value.toStdString();
        const HttpReply r = call("POST", kApi + QStringLiteral("EnvioPedido"), body, login());
        QCOMPARE(r.status, 400);
        QCOMPARE(obsOf(r), QStringLiteral("parametros invalidos"));
        // A refused order never counts as accepted.
        QCOMPARE(m_core->acceptedOrderCount(), 0);

        json noItems = orderBody(QStringLiteral("00007"), QStringLiteral("10/03/2026"));
        // An order with an empty item list is refused as well.
        noItems["item"] = json::array();
        QCOMPARE(call("POST", kApi + QStringLiteral("EnvioPedido"), noItems, login()).status, 400);
    }

    // Accepted orders move E, F, G, J on the status clock (one in five ends
    // cancelled); the returns carry what was served.
    void returnsFollowTheStatusClock()
    {
        const QString token = login();
        QList<QPair<QString, QString>> sent;
        // Five orders with twelve lines each; arg pads the number to five digits, so 1 becomes
        // "00001".
        for (int i = 1; i <= 5; ++i) {
            const QString id = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
            QCOMPARE(call("POST", kApi + QStringLiteral("EnvioPedido"), orderBody(id, QStringLiteral("10/03/2026"), 12), token).status, 200);
            sent << qMakePair(id, QStringLiteral("10/03/2026"));
        }
        sent << qMakePair(QStringLiteral("00099"), QStringLiteral("10/03/2026")); // never sent

        json answer = returnsFor(token, sent);
        // Only the five orders that were sent come back; the number never sent is skipped.
        QCOMPARE(int(answer["Retornos"].size()), 5);
        for (const json &ret : answer["Retornos"]) {
            // Right after sending, every order has status E, no Itens and an empty NumeroNota.
            QCOMPARE(ret["Status"].get<std::string>(), std::string("E"));
            QVERIFY(!ret.contains("Itens"));
            QCOMPARE(ret["NumeroNota"].get<std::string>(), std::string(""));
            for (const char *m : {"PedidoId", "Status", "PedidoDistribuidora", "NumeroNota", "TotalLiquido"})
                QVERIFY(ret.contains(m));
        }
        // PedidoId comes back as a JSON number, 1 for "00001".
        QCOMPARE(answer["Retornos"][0]["PedidoId"].get<int>(), 1);

        // One list per status step: the first four orders move F, G, J and stay J, while the fifth
        // is cancelled (I) from the first step on.
        const QList<QStringList> expected = {
            {"F", "F", "F", "F", "I"}, {"G", "G", "G", "G", "I"}, {"J", "J", "J", "J", "I"}, {"J", "J", "J", "J", "I"}};
        bool someShort = false;
        bool someZero = false;
        for (const QStringList &statuses : expected) {
            Clock::advance(m_options.statusStepSeconds);
            answer = returnsFor(token, sent);
            QCOMPARE(int(answer["Retornos"].size()), 5);
            for (int i = 0; i < 5; ++i) {
                const json &ret = answer["Retornos"][i];
                const QString status = QString::fromStdString(ret["Status"].get<std::string>());
                QCOMPARE(status, statuses.at(i));
                const bool cancelled = status == QLatin1String("I");
                // PedidoDistribuidora is empty only for a cancelled order; NumeroNota is also
                // empty while the status is F.
                QCOMPARE(ret["PedidoDistribuidora"].get<std::string>().empty(), cancelled);
                QCOMPARE(ret["NumeroNota"].get<std::string>().empty(), status == QLatin1String("F") || cancelled);
                const json order = orderBody(sent[i].first, sent[i].second, 12);
                QCOMPARE(int(ret["Itens"].size()), 12);
                Money total;
                for (int k = 0; k < 12; ++k) {
                    const json &line = ret["Itens"][k];
                    // The ordered quantity is rebuilt from the same order body: line k ordered 3 +
                    // 4·k.
                    const qint64 ordered = std::stoll(order["item"][k]["QUANTIDADE"].get<std::string>());
                    const qint64 served = line["Quantidade"].get<qint64>();
                    // Every line serves between zero and the quantity ordered, and a cancelled
                    // order serves nothing.
                    QVERIFY(served >= 0 && served <= ordered);
                    if (cancelled)
                        QCOMPARE(served, qint64(0));
                    someZero = someZero || (!cancelled && served == 0);
                    someShort = someShort || (served > 0 && served < ordered);
                    const auto price = sync::parseWireNumber(line["PrecoLiquido"]);
                    QVERIFY(price && sync::parseWireNumber(line["Desconto"]));
                    // The price served is the line's 11,25 price read back as 11.25.
                    QCOMPARE(price->toShortString(), QStringLiteral("11.25"));
                    // The total adds price times quantity served; a line serving 3 adds 33.75.
                    total += *price * Money(int(served));
                }
                // value_or(Money(-1)) makes a missing or unreadable total fail the comparison.
                QCOMPARE(sync::parseWireNumber(ret["TotalLiquido"]).value_or(Money(-1)), total);
            }
        }
        // Across all steps, at least one line on a live order is partly served and at least one is
        // not served at all.
        QVERIFY(someShort);
        QVERIFY(someZero);
    }

    void returnsRequestValidation()
    {
        const QString token = login();
        // A body without a Pedidos list is refused, while an empty list gets an empty Retornos
        // array.
        QCOMPARE(call("POST", kApi + QStringLiteral("BuscaRetornos"), json::object(), token).status, 400);
        const json empty = bodyOf(call("POST", kApi + QStringLiteral("BuscaRetornos"), json{{"Pedidos", json::array()}}, token));
        QVERIFY(empty["Retornos"].is_array() && empty["Retornos"].empty());
        // Another user's orders are not answered.
        QCOMPARE(call("POST", kApi + QStringLiteral("EnvioPedido"), orderBody(QStringLiteral("00001"), QStringLiteral("10/03/2026")), token).status, 200);
        // User 0000000003 logs in, though inactive, and is not answered for user 0000000001's
        // order, which its owner does get back.
        QCOMPARE(int(returnsFor(login(QStringLiteral("3")), {{QStringLiteral("00001"), QStringLiteral("10/03/2026")}})["Retornos"].size()), 0);
        QCOMPARE(int(returnsFor(token, {{QStringLiteral("00001"), QStringLiteral("10/03/2026")}})["Retornos"].size()), 1);
    }

    void nothingToDoOperations()
    {
        const QString token = login();
        json b = bodyOf(call("POST", kApi + QStringLiteral("CheckVersao"),
                             json{{"Aplicativos", json::array({json{{"Nome", "Vatur.exe"}, {"Versao", "1.0.0.1"}}})}}, token));
        // The version check answers that no update is needed.
        QCOMPARE(b["Dados"][0]["Atualizar"].get<std::string>(), std::string("N"));
        b = bodyOf(call("POST", kApi + QStringLiteral("DownloadVersao"),
                        json{{"Aplicativos", json::array({json{{"Nome", "Vatur.exe"}, {"Versao", "1.0.0.1"}}})}}, token));
        // DownloadVersao answers with the text "Atualizado" in place of file content.
        QCOMPARE(b["Dados"][0]["ArquivoBase64"].get<std::string>(), std::string("Atualizado"));
        b = bodyOf(call("POST", kApi + QStringLiteral("DownloadArquivos"),
                        json{{"Arquivos", json::array({json{{"NomeArquivo", "DB_NOVO.FBD"}, {"Existe", "N"}},
                                                       json{{"NomeArquivo", "logo\\logo.png"}, {"Existe", "S"}}})}},
                        token));
        // DownloadArquivos answers every file asked for, in order, and the file marked as existing
        // gets the content "Ok".
        QCOMPARE(int(b["Dados"].size()), 2);
        QCOMPARE(b["Dados"][1]["NomeArquivo"].get<std::string>(), std::string("logo\\logo.png"));
        QCOMPARE(b["Dados"][1]["Conteudo"].get<std::string>(), std::string("Ok"));
        b = bodyOf(call("POST", kApi + QStringLiteral("DownloadArquivosFirebird"), json{{"Arquivos", json::array()}}, token));
        QVERIFY(b["Dados"].is_array() && b["Dados"].empty());
        // An empty banner folder gets the three general pictures; without
        // promotions there is no promotional one.
        b = bodyOf(call("POST", kApi + QStringLiteral("DownloadBanners"), json{{"Imagens", json::array()}}, token));
        QVERIFY(b["Dados"][0]["Deletar"].empty());
        QCOMPARE(int(b["Dados"][0]["Arquivos"].size()), 3);
        b = bodyOf(call("POST", kApi + QStringLiteral("DownloadBannersPromocionais"),
                        json{{"Imagens", json::array()}, {"Promocoes", json::array()}}, token));
        QVERIFY(b["Dados"][0]["Deletar"].empty());
        QVERIFY(b["Dados"][0]["Arquivos"].empty());
        // An unknown operation is 404, a known one called with the wrong method is 405, and a path
        // outside both APIs is 404 even without a token.
        QCOMPARE(call("POST", kApi + QStringLiteral("NaoExiste"), json::object(), token).status, 404);
        QCOMPARE(call("POST", kApi + QStringLiteral("ValidaUsuario"), json::object(), token).status, 405);
        QCOMPARE(call("GET", QStringLiteral("/outra/coisa")).status, 404);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty: not checked
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("slow");
        QTest::newRow("500") << "BuscaAtualizacao:500:2" << 500 << QByteArray() << false << false;
        // Operation names in fault rules match regardless of case.
        QTest::newRow("404") << "buscaatualizacao:404:2" << 404 << QByteArray() << false << false;
        QTest::newRow("null") << "BuscaAtualizacao:null:2" << 200 << QByteArray("null") << false << false;
        QTest::newRow("garbage") << "BuscaAtualizacao:garbage:2" << 200 << QByteArray() << false << false;
        QTest::newRow("drop") << "BuscaAtualizacao:drop:2" << 0 << QByteArray() << true << false;
        QTest::newRow("slow") << "BuscaAtualizacao:slow:2" << 200 << QByteArray() << false << true;
        // The wildcard applies to every operation, Login included.
        QTest::newRow("any operation") << "*:500:2" << 500 << QByteArray() << false << false;
    }
    void faults()
    {
        QFETCH(QString, rule);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(bool, slow);
        DevServerOptions options;
        // The core reports the seven-second delay in delaySeconds on slow replies, so this test
        // does not wait.
        options.slowSeconds = 7;
        FaultRule fault;
        QVERIFY(parseFaultRule(rule, &fault));
        options.faults << fault;
        ServerCore core(options, makeServerData(options.scale, options.seed, Clock::today()));
        const bool everything = rule.startsWith(QLatin1Char('*'));
        // A wildcard would spend a fault on the log-in, so those requests go without a token; the
        // faulted replies do not depend on authorisation.
        const QString token = everything ? QString() : loginOn(core);
        const json request = tableRequest({QStringLiteral("ESTOQUE")});
        for (int i = 0; i < 2; ++i) {
            const HttpReply r = callOn(core, "POST", kApi + QStringLiteral("BuscaAtualizacao"), request, token);
            // A dropped reply is only flagged; its status is not checked.
            QCOMPARE(r.drop, drop);
            if (drop)
                continue;
            QCOMPARE(r.status, status);
            QCOMPARE(r.delaySeconds, slow ? 7 : 0);
            if (!body.isEmpty())
                QCOMPARE(r.body, body);
            const json parsed = json::parse(r.body.toStdString(), nullptr, false);
            // Only slow answers carry a real object with Dados; every other fault spoils or
            // replaces the body.
            QCOMPARE(!parsed.is_discarded() && parsed.is_object() && parsed.contains("Dados"), slow);
        }
        // The count is used up: normal answers again.
        const QString fresh = everything ? loginOn(core) : token;
        const HttpReply normal = callOn(core, "POST", kApi + QStringLiteral("BuscaAtualizacao"), request, fresh);
        QCOMPARE(normal.status, 200);
        QCOMPARE(normal.delaySeconds, 0);
        QVERIFY(bodyOf(normal).contains("Dados"));
        // Other operations were never affected (the wildcard consumed its count on the login above).
        if (!everything)
            QCOMPARE(callOn(core, "GET", kApi + QStringLiteral("ValidaUsuario"), json(), token).status, 200);
    }

    // One table of the synchronisation answer spoiled, for as many answers
    // as asked; the other tables of those answers stay normal.
    void tableFaults_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("compac") << "ESTOQUE:compac:2";
        // The table name is upper-cased when parsed, as the check on fault.table shows.
        QTest::newRow("field class") << "estoque:fieldclass:2";
        QTest::newRow("structure") << "ESTOQUE:structure:2";
        QTest::newRow("kind") << "ESTOQUE:kind:2";
        QTest::newRow("long") << "ESTOQUE:long:2";
        QTest::newRow("wrong table") << "ESTOQUE:wrongtable:2";
        QTest::newRow("no index") << "ESTOQUE:noindex:2";
        QTest::newRow("extra column") << "ESTOQUE:extracolumn:2";
        QTest::newRow("deep") << "ESTOQUE:deep:2";
        QTest::newRow("bomb") << "ESTOQUE:bomb:2";
    }
    void tableFaults()
    {
        QFETCH(QString, rule);
        DevServerOptions options;
        TableFaultRule fault;
        QVERIFY(parseTableFaultRule(rule, &fault));
        QCOMPARE(fault.table, QStringLiteral("ESTOQUE"));
        options.tableFaults << fault;
        ServerCore core(options, makeServerData(options.scale, options.seed, Clock::today()));
        const QString token = loginOn(core);
        // Two tables per request, and only the second, ESTOQUE, is spoiled; CLIENTES must parse in
        // every answer.
        const json request = tableRequest({QStringLiteral("CLIENTES"), QStringLiteral("ESTOQUE")});
        const QList<db::ColumnDef> local = db::tableColumns(QStringLiteral("ESTOQUE"));
        auto compac = [](const json &element) { return sync::UnpackText(QString::fromStdString(element["Compac"].get<std::string>())); };
        // Three requests: the first two are spoiled by the count of two, and the third is normal.
        for (int i = 0; i < 3; ++i) {
            const HttpReply r = callOn(core, "POST", kApi + QStringLiteral("BuscaAtualizacao"), request, token);
            QCOMPARE(r.status, 200);
            const json dados = bodyOf(r)["Dados"];
            QCOMPARE(int(dados.size()), 2);
            QVERIFY(sync::parseDataset(compac(dados[0]).value_or(QString())));
            const auto text = compac(dados[1]);
            const bool spoiled = i < 2;
            // Compac and Bomb spoil the packed text itself, so unpacking fails while the fault
            // lasts.
            if (fault.kind == TableFaultKind::Compac || fault.kind == TableFaultKind::Bomb) {
                // A bomb unpacks to far more than the client takes.
                QCOMPARE(!text.has_value(), spoiled);
                continue;
            }
            QVERIFY(text);
            const auto ds = sync::parseDataset(*text);
            // Deep nests the JSON past 100000 levels, which parseDataset refuses.
            if (fault.kind == TableFaultKind::Deep) {
                QCOMPARE(!ds.has_value(), spoiled);
                QCOMPARE(sync::jsonNestingDepth(text->toStdString()) > 100000, spoiled);
                continue;
            }
            const json raw = json::parse(text->toStdString());
            switch (fault.kind) {
            case TableFaultKind::FieldClass:
            case TableFaultKind::Structure:
                QCOMPARE(!ds.has_value(), spoiled);
                // Both kinds stop parsing, but only the structure fault empties the Structure
                // member.
                QCOMPARE(raw["Structure"].empty(), spoiled && fault.kind == TableFaultKind::Structure);
                break;
            case TableFaultKind::Kind: {
                QVERIFY(ds);
                const sync::FieldDef &quantity = ds->fields.at(ds->columnIndex(QStringLiteral("QUANTIDADE")));
                const auto it = std::find_if(local.begin(), local.end(), [](const db::ColumnDef &c) { return c.column == QLatin1String("QUANTIDADE"); });
                // The kind fault gives QUANTIDADE a kind incompatible with the local column.
                QCOMPARE(!sync::kindsCompatible(quantity, sync::describeColumn(*it)), spoiled);
                break;
            }
            case TableFaultKind::Long: {
                // ESTOQUE has no text column besides its key.
                QVERIFY(ds && !ds->rows.isEmpty());
                const auto it = std::find_if(local.begin(), local.end(), [](const db::ColumnDef &c) { return c.column == QLatin1String("PRODUTO_ID"); });
                const int size = sync::describeColumn(*it).size;
                // The long fault stretches the key in the last row past the local column size,
                // while the first row stays within it.
                QCOMPARE(ds->rows.last().at(ds->columnIndex(QStringLiteral("PRODUTO_ID"))).toString().size() > size, spoiled);
                QVERIFY(ds->rows.first().at(ds->columnIndex(QStringLiteral("PRODUTO_ID"))).toString().size() <= size);
                break;
            }
            case TableFaultKind::WrongTable:
                QVERIFY(ds);
                // The spoiled dataset names the table PEDIDO instead of ESTOQUE.
                QCOMPARE(ds->table == QLatin1String("PEDIDO"), spoiled);
                break;
            case TableFaultKind::NoIndex:
                QVERIFY(ds);
                QCOMPARE(ds->index.isEmpty(), spoiled);
                break;
            case TableFaultKind::ExtraColumn:
                QVERIFY(ds);
                QCOMPARE(ds->columnIndex(QStringLiteral("COLUNA_EXTRA")) >= 0, spoiled);
                break;
            // These kinds are handled above and continue before the switch; they are listed so the
            // switch names every kind.
            case TableFaultKind::Compac:
            case TableFaultKind::Deep:
            case TableFaultKind::Bomb:
                break;
            }
        }
    }

    // Addresses that do not decode, for as many answers as asked.
    void undecodableAddresses()
    {
        DevServerOptions options;
        // One undecodable address answer: the first lookup cannot be decoded and the second can.
        options.badAddressCount = 1;
        ServerCore core(options, makeServerData(options.scale, options.seed, Clock::today()));
        core.setPort(8220);
        const json token = bodyOf(callOn(core, "POST", QStringLiteral("/tarvo/v1/login"), json{{"User", "quorveldiretorio"}, {"Pass", "tarvox"}}));
        const QString directoryToken = QString::fromStdString(token.value("token", std::string()));
        for (int i = 0; i < 2; ++i) {
            const HttpReply r = callOn(core, "GET", QStringLiteral("/tarvo/v1/endereco/DF"), json(), directoryToken);
            QCOMPARE(r.status, 200);
            const json c = bodyOf(r)["conexoes"][0];
            for (const char *kind : {"interno", "externo"}) {
                const auto address = sync::decodeAddress(QString::fromStdString(c[kind].get<std::string>()));
                // Both the internal and the external address fail on the first answer and decode
                // on the second.
                QCOMPARE(address.has_value(), i == 1);
            }
        }
    }

    // N % of the rows of the chosen tables change once, N seconds after the
    // start; the user validation then reports the later change moment.
    void scheduledChange()
    {
        DevServerOptions options;
        // Half of the ESTOQUE rows change once 120 s have passed since the core was made.
        options.changePercent = 50;
        options.changeAfterSeconds = 120;
        options.changeTables = {QStringLiteral("ESTOQUE")};
        ServerCore core(options, makeServerData(options.scale, options.seed, Clock::today()));
        const ServerData before = core.data();
        const demo::Table *stockBefore = findTable(before.data, QStringLiteral("ESTOQUE"));
        QVERIFY(stockBefore && !stockBefore->rows.isEmpty());
        const QString token = loginOn(core);
        auto updatedAt = [&] {
            const json b = bodyOf(callOn(core, "GET", kApi + QStringLiteral("ValidaUsuario"), json(), token));
            return sync::parseWireDateTime(QString::fromStdString(b["Dados"][0]["Atualizacao"].get<std::string>())).value_or(QDateTime());
        };
        const QDateTime first = updatedAt();
        // Before any change the validation reports the start moment, the fixed clock's now.
        QCOMPARE(first, Clock::now());
        Clock::advance(119);
        // At 119 s nothing has changed yet; the change shows once the full 120 s have passed.
        QCOMPARE(updatedAt(), first);
        QVERIFY(!core.dataChanged());
        Clock::advance(1);
        const QDateTime second = updatedAt();
        QVERIFY(core.dataChanged());
        QCOMPARE(second, first.addSecs(120));

        const ServerData after = core.data();
        const demo::Table *stockAfter = findTable(after.data, QStringLiteral("ESTOQUE"));
        const int quantity = int(stockAfter->columns.indexOf(QStringLiteral("QUANTIDADE")));
        int changed = 0;
        for (qsizetype i = 0; i < stockAfter->rows.size(); ++i) {
            // Keys in the first column stay the same; only quantities change.
            QCOMPARE(stockAfter->rows[i][0], stockBefore->rows[i][0]); // keys stay
            if (stockAfter->rows[i][quantity].toLongLong() != stockBefore->rows[i][quantity].toLongLong())
                ++changed;
        }
        // The number of changed rows is the row count times 50/100, in integer division: 41 rows
        // give 20.
        QCOMPARE(changed, int(stockAfter->rows.size() * 50 / 100));
        // Tables not chosen stay as they were.
        QCOMPARE(findTable(after.data, QStringLiteral("TABELA_PRECO_ITEM"))->rows, findTable(before.data, QStringLiteral("TABELA_PRECO_ITEM"))->rows);

        // The synchronisation answer carries the new quantities.
        const json dados = bodyOf(callOn(core, "POST", kApi + QStringLiteral("BuscaAtualizacao"), tableRequest({QStringLiteral("ESTOQUE")}), token))["Dados"];
        const auto ds = sync::parseDataset(sync::UnpackText(QString::fromStdString(dados[0]["Compac"].get<std::string>())).value_or(QString()));
        QVERIFY(ds);
        const demo::DataSet mine = after.selectForUser(after.data, QStringLiteral("0000000001"));
        const demo::Table *expected = findTable(mine, QStringLiteral("ESTOQUE"));
        QCOMPARE(ds->rows.size(), expected->rows.size());
        for (qsizetype i = 0; i < ds->rows.size(); ++i)
            QCOMPARE(ds->rows[i][1].toLongLong(), expected->rows[i][quantity].toLongLong());
        // Only once.
        Clock::advance(3600);
        // An hour later the moment is unchanged, so the change was applied only once.
        QCOMPARE(updatedAt(), second);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::newRow("none") << QStringList() << true;
        // Every option at once, with each value read back below.
        QTest::newRow("all") << QStringList{"--port", "0", "--scale", "large", "--seed", "42", "--status-step-seconds", "5",
                                            "--fail", "Login:500:2", "--fail", "EnvioPedido:drop:1", "--change-percent", "10",
                                            "--change-after-seconds", "30", "--exit-after-seconds", "60",
                                            "--bad-table", "produtos:long:3", "--bad-address", "2"}
                             << true;
        QTest::newRow("unknown option") << QStringList{"--verbose", "1"} << false;
        QTest::newRow("missing value") << QStringList{"--port"} << false;
        QTest::newRow("bad scale") << QStringList{"--scale", "medium"} << false;
        // A port above 65535 is refused.
        QTest::newRow("bad port") << QStringList{"--port", "70000"} << false;
        QTest::newRow("bad fault kind") << QStringList{"--fail", "Login:timeout:1"} << false;
        QTest::newRow("fault without count") << QStringList{"--fail", "Login:500"} << false;
        // A fault count must be at least one.
        QTest::newRow("zero count") << QStringList{"--fail", "Login:500:0"} << false;
        QTest::newRow("percent above 100") << QStringList{"--change-percent", "101"} << false;
        QTest::newRow("unknown change table") << QStringList{"--change-tables", "ESTOQUE,NADA"} << false;
        // A bad table must be one of the synchronised tables, which PEDIDO is not.
        QTest::newRow("bad table not synchronised") << QStringList{"--bad-table", "PEDIDO:long:1"} << false;
        QTest::newRow("bad table unknown kind") << QStringList{"--bad-table", "ESTOQUE:empty:1"} << false;
        QTest::newRow("bad table without count") << QStringList{"--bad-table", "ESTOQUE:compac"} << false;
        QTest::newRow("bad address negative") << QStringList{"--bad-address", "-1"} << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        DevServerOptions options;
        QString error;
        // The error text is empty exactly when parsing succeeds.
        QCOMPARE(parseArguments(arguments, &options, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
        if (QTest::currentDataTag() == QLatin1String("all")) {
            QCOMPARE(options.scale, demo::Scale::Large);
            QCOMPARE(options.seed, 42u);
            QCOMPARE(options.statusStepSeconds, 5);
            QCOMPARE(options.faults.size(), 2);
            // Faults keep their command-line order.
            QCOMPARE(options.faults[1].operation, QStringLiteral("EnvioPedido"));
            QCOMPARE(options.faults[1].kind, FaultKind::Drop);
            QCOMPARE(options.faults[0].count, 2);
            QCOMPARE(options.changePercent, 10);
            QCOMPARE(options.changeAfterSeconds, 30);
            QCOMPARE(options.exitAfterSeconds, 60);
            QCOMPARE(options.tableFaults.size(), 1);
            // The table name "produtos" is read as PRODUTOS.
            QCOMPARE(options.tableFaults[0].table, QStringLiteral("PRODUTOS"));
            QCOMPARE(options.tableFaults[0].kind, TableFaultKind::Long);
            QCOMPARE(options.tableFaults[0].count, 3);
            QCOMPARE(options.badAddressCount, 2);
        }
    }
};

QTEST_GUILESS_MAIN(TestServerCore)
#include "test_server_core.moc"
