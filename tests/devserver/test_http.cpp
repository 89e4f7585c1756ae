// The reference server over real sockets: in-process with Qt's HTTP client
// (as the program talks to it), and as the quorvel-devserver process.
#include "DevServer.h"

#include "support/TestSupport.h"
#include "sync/HttpTransport.h"
#include "sync/Dataset.h"
#include "sync/PackedText.h"
#include "sync/ServerAddress.h"
#include "sync/WireFormat.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::devserver;
using json = nlohmann::ordered_json;

namespace {

struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    json object() const { return sync::parseAnswerBody(body); }
};

} // namespace

class TestHttp : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;

    Answer send(const QString &url, const QByteArray &method, const json &body = json(), const QString &token = QString())
    {
        // Every request carries the same headers, whatever its method, including the JSON content
        // type on GET requests that send no body.
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Accept", "application/json;q=0.9,text/plain;q=0.9,text/html");
        request.setRawHeader("Accept-Charset", "UTF-8");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The bearer header is added only when a token is given, so directory calls and the login
        // calls go out without one.
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        // A null json body sends no bytes at all, which is how GET requests are made; any other
        // body is sent as its compact dump.
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        // The spy is attached before isFinished is checked, so a reply that finishes in between is
        // still seen; an already finished reply skips the wait, which is capped at 120 s.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(120000);
        // Error, status and body are copied out before the reply is scheduled for deletion, so the
        // Answer outlives the reply object.
        Answer a;
        a.error = reply->error();
        // When no HTTP answer arrived the status attribute is absent and toInt gives 0, which is
        // the Answer convention for a connection that ended without an answer.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        reply->deleteLater();
        return a;
    }

    // The program's way in: directory token, address, login.
    QString connect(const DevServer &server, QString *baseUrl)
    {
        // The directory and the data server are the same DevServer, so its own base URL is used
        // for the directory calls.
        const QString directory = server.baseUrl();
        const Answer token = send(directory + QStringLiteral("/tarvo/v1/login"), "POST", json{{"User", "quorveldiretorio"}, {"Pass", "tarvox"}});
        // Each failed step returns an empty token, and the callers only check it with isEmpty;
        // baseUrl is left untouched on these early returns.
        if (token.status != 200)
            return {};
        const Answer address = send(directory + QStringLiteral("/tarvo/v1/endereco/DF"), "GET", json(),
                                    QString::fromStdString(token.object().value("token", std::string())));
        const json conexoes = address.object()["conexoes"];
        // Only the internal address of the first connection is decoded; an address that does not
        // decode ends the way in with no token.
        const auto decoded = sync::decodeAddress(QString::fromStdString(conexoes[0]["interno"].get<std::string>()));
        if (!decoded)
            return {};
        *baseUrl = decoded->baseUrl();
        const Answer login = send(*baseUrl + QStringLiteral("/datasnap/rest/TSMExemplo/Login"), "POST",
                                  json{{"User", "quorvelapiclient"}, {"Pas", "s3nh4-api-quorvel-demo-24"}, {"UsuarioId", "0000000001"}, {"Cnpj", "N"}});
        // The server token is the authorization member of the login answer; a refused login has
        // none and yields an empty string.
        return QString::fromStdString(login.object().value("authorization", std::string()));
    }

private Q_SLOTS:
    // A second server asked for the port the first one holds must fail to start, and its error
    // text must name that port number.
    void portInUseIsRefused()
    {
        DevServer first(DevServerOptions{});
        QVERIFY(first.start());
        DevServerOptions options;
        // The first server's real port is read back after start, since default options may let the
        // system choose one.
        options.port = first.port();
        DevServer second(options);
        QString error;
        QVERIFY(!second.start(&error));
        QVERIFY(error.contains(QString::number(first.port())));
    }

    // The whole path the program takes over real sockets: directory token, address, login, a table
    // update for four tables and a user validation.
    void addressLoginAndTableUpdate()
    {
        DevServer server(DevServerOptions{});
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(server.port() > 0);
        QString base;
        const QString token = connect(server, &base);
        QVERIFY(!token.isEmpty());
        // The address the directory hands out must lead back to this same server.
        QCOMPARE(base, server.baseUrl());

        json list = json::array();
        // The server takes only packed Select, Where and Index texts, so each one is packed before
        // it is sent.
        for (const char *table : {"PARAMETROS", "CLIENTES", "PRODUTOS", "ESTOQUE"})
            list.push_back(json{{"Tabela", table},
                                {"Select", sync::PackText(QStringLiteral("SELECT * FROM ") + QLatin1String(table)).toStdString()},
                                {"Where", sync::PackText(QStringLiteral(" WHERE 1=1")).toStdString()},
                                {"Index", sync::PackText(QStringLiteral("ID")).toStdString()}});
        // The login token is the bearer of the update request.
        const Answer update = send(base + QStringLiteral("/datasnap/rest/TSMExemplo/BuscaAtualizacao"), "POST", json{{"Atualizacoes", list}}, token);
        QCOMPARE(update.status, 200);
        const json dados = update.object()["Dados"];
        // One Dados element is expected per requested table, four here.
        QCOMPARE(int(dados.size()), 4);
        for (const json &element : dados) {
            // value_or turns a failed unpack into an empty text for parseDataset, and the QVERIFY
            // then requires that a dataset was parsed.
            const auto ds = sync::parseDataset(sync::UnpackText(QString::fromStdString(element["Compac"].get<std::string>())).value_or(QString()));
            QVERIFY(ds);
            QCOMPARE(ds->table, QString::fromStdString(element["Tabela"].get<std::string>()));
            QVERIFY(!ds->rows.isEmpty());
        }
        // Accented texts arrive intact through HTTP, zlib and base64.
        const auto clientes = sync::parseDataset(sync::UnpackText(QString::fromStdString(dados[1]["Compac"].get<std::string>())).value_or(QString()));
        // Expected rows are the server's own data narrowed to user 0000000001, the user the login
        // in connect asks for.
        const ServerData data = server.core().data();
        const demo::DataSet mine = data.selectForUser(data.data, QStringLiteral("0000000001"));
        const demo::Table *expected = findTable(mine, QStringLiteral("CLIENTES"));
        QVERIFY(clientes && expected);
        QCOMPARE(clientes->rows.size(), expected->rows.size());
        // The name column is looked up by name on each side, not by position.
        const int name = clientes->columnIndex(QStringLiteral("RAZAO_SOCIAL"));
        const int expectedName = int(expected->columns.indexOf(QStringLiteral("RAZAO_SOCIAL")));
        bool accented = false;
        for (qsizetype i = 0; i < clientes->rows.size(); ++i) {
            const QString text = clientes->rows[i][name].toString();
            QCOMPARE(text, expected->rows[i][expectedName].toString());
            // A character code above 127 marks a non-ASCII letter; the test needs at least one
            // such name, or the check for intact accents would prove nothing.
            for (QChar c : text)
                accented = accented || c.unicode() > 127;
        }
        QVERIFY(accented);

        // ValidaUsuario answers with an Atualizacao moment, which must parse in the wire date-time
        // format.
        const Answer validate = send(base + QStringLiteral("/datasnap/rest/TSMExemplo/ValidaUsuario"), "GET", json(), token);
        QCOMPARE(validate.status, 200);
        QVERIFY(sync::parseWireDateTime(QString::fromStdString(validate.object()["Dados"][0]["Atualizacao"].get<std::string>())));
    }

    // Faults as the client sees them on the wire.
    void faultsOnTheWire()
    {
        DevServerOptions options;
        // One second keeps the slow fault short while it still delays the answer.
        options.slowSeconds = 1;
        // All five rules hit the same operation and are used up in this order by the sends below:
        // slow, 404, null and garbage once each, then two drops.
        for (const char *rule : {"EnvioPedido:slow:1", "EnvioPedido:404:1", "EnvioPedido:null:1", "EnvioPedido:garbage:1", "EnvioPedido:drop:2"}) {
            FaultRule f;
            QVERIFY(parseFaultRule(QString::fromLatin1(rule), &f));
            options.faults << f;
        }
        DevServer server(options);
        QVERIFY(server.start());
        QString base;
        const QString token = connect(server, &base);
        QVERIFY(!token.isEmpty());
        // One minimal order with a single item; the same body is resent every time, so the server
        // can recognise it as the same order.
        json capa = json{{"PEDIDO_ID", "00001"}, {"DATA_PEDIDO", "10/03/2026"}, {"CLIENTE_ID", "1"}, {"TOTAL_LIQUIDO", "10"}, {"USUARIO_ID", "0000000001"}};
        json item = json{{"PEDIDO_ID", "00001"}, {"PRODUTO_ID", "1001"}, {"QUANTIDADE", "1"}, {"PRECO_VENDA", "10,00"},
                         {"DESCONTO", "0,00"}, {"PRECO_LIQUIDO", "10,00"}, {"TOTAL_LIQUIDO", "10,00"}};
        const json order = json{{"capa", json::array({capa})}, {"item", json::array({item})}};
        const QString url = base + QStringLiteral("/datasnap/rest/TSMExemplo/EnvioPedido");

        const Answer slow = send(url, "POST", order, token);
        // A slow fault answers normally, only late, so this first send is accepted and its server
        // number is kept for the comparison at the end.
        QCOMPARE(slow.status, 200);
        const std::string number = slow.object()["Dados"][0]["PedidoId"].get<std::string>();
        const Answer missing = send(url, "POST", order, token);
        QCOMPARE(missing.status, 404);
        const Answer null = send(url, "POST", order, token);
        QCOMPARE(null.status, 200);
        // The null fault answers status 200 with the literal body null, which the program's parser
        // turns into an empty object.
        QCOMPARE(null.body, QByteArray("null"));
        QVERIFY(null.object().empty());
        const Answer garbage = send(url, "POST", order, token);
        QCOMPARE(garbage.status, 200);
        QVERIFY(garbage.object().empty());
        // A dropped connection: no HTTP answer at all. (Qt's client resends
        // once by itself on a connection closed before any answer, so the
        // server drops twice.)
        Answer normal;
        int dropped = 0;
        // At most three attempts; the loop stops at the first call that ends without a transport
        // error, and each failed call is counted as dropped.
        for (int attempt = 0; attempt < 3; ++attempt) {
            normal = send(url, "POST", order, token);
            if (normal.error == QNetworkReply::NoError)
                break;
            // A dropped attempt must come back with no HTTP status at all.
            QCOMPARE(normal.status, 0);
            ++dropped;
        }
        QVERIFY(dropped >= 1);
        // The faults are used up; the resent order keeps its number.
        QCOMPARE(normal.status, 200);
        QCOMPARE(normal.object()["Dados"][0]["PedidoId"].get<std::string>(), number);
        // A count of one accepted order shows that the slow send and the later resend were treated
        // as one order.
        QCOMPARE(server.core().acceptedOrderCount(), 1);
    }

    // The program's transport against a server that drips its answer one
    // byte at a time: the exchange ends at its total deadline, not after
    // the last byte, and counts as no answer; an answer longer than the
    // body limit counts as no answer too.
    void transportBoundsEveryExchange()
    {
        DevServerOptions options;
        options.dripMs = 100; // the directory's answer would take seconds
        FaultRule drip;
        // The drip fault hits only the directory login, and only once.
        QVERIFY(parseFaultRule(QStringLiteral("tarvo/login:drip:1"), &drip));
        options.faults << drip;
        DevServer server(options);
        QVERIFY(server.start());
        // A transport made without a folder keeps answer bodies in memory.
        const auto transport = sync::makeNetworkTransport();
        sync::HttpRequest request;
        request.method = "POST";
        request.url = server.baseUrl() + QStringLiteral("/tarvo/v1/login");
        request.body = QByteArray::fromStdString(json{{"User", "quorveldiretorio"}, {"Pass", "tarvox"}}.dump());
        // A 300 ms total deadline cannot be met when each byte takes 100 ms, so the exchange must
        // stop at the deadline.
        request.timeoutMs = 300;
        const sync::HttpAnswer dripped = transport->send(request);
        // Status 0 means no answer; the error text must name the deadline that ended the exchange.
        QCOMPARE(dripped.status, 0);
        QVERIFY2(dripped.errorText.contains(QStringLiteral("300 ms")), qPrintable(dripped.errorText));
        QVERIFY(dripped.body.isEmpty());

        request.timeoutMs = 30000;
        // A 10-byte body limit is far below a login answer, so this exchange must end as tooLarge,
        // with no status and the limit named in the error text.
        request.maxBodyBytes = 10;
        const sync::HttpAnswer large = transport->send(request);
        QCOMPARE(large.status, 0);
        QVERIFY(large.tooLarge);
        QVERIFY2(large.errorText.contains(QStringLiteral("10 bytes")), qPrintable(large.errorText));

        // The body of an answer is written to a file as it arrives and
        // handed back mapped from it; the file goes with the answer.
        QTemporaryDir bodies;
        // A transport given a folder writes each answer body into a file there and hands it back
        // mapped from that file.
        const auto filed = sync::makeNetworkTransport(bodies.path());
        // The normal answer limit is restored so that this exchange succeeds.
        request.maxBodyBytes = sync::kMaxAnswerBytes;
        QString file;
        {
            // The answer lives in an inner scope so that it is destroyed before the file check
            // below.
            const sync::HttpAnswer normal = filed->send(request);
            QCOMPARE(normal.status, 200);
            QVERIFY(normal.bodyFile);
            file = normal.bodyFile->fileName();
            QVERIFY(file.startsWith(bodies.path()));
            // The file on disk holds exactly the bytes of the body that was handed back.
            QCOMPARE(QFileInfo(file).size(), normal.body.size());
            // The mapped body must still parse as a login answer that carries a token.
            QVERIFY(sync::stringMember(sync::parseAnswerBody(normal.body), "token"));
        }
        // The file disappears with the answer that owned it.
        QVERIFY(!QFile::exists(file));
        // What a killed process left there is removed when a transport is made.
        QFile left(QDir(bodies.path()).filePath(QStringLiteral("resposta-abc123")));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        // The new transport is discarded at once; making it is enough to clear what was left in
        // the folder.
        sync::makeNetworkTransport(bodies.path());
        QVERIFY(!left.exists());
    }

    // The executable: its first line names the address, then one JSON line
    // per demo log-in; the command-line faults apply.
    void process()
    {
        // The executable is expected in the build tree under the test binary directory.
        const QString program = test::binaryDir() + QStringLiteral("/tools/devserver/quorvel-devserver");
        QVERIFY2(QFile::exists(program), qPrintable(program));
        QProcess server;
        // Port 0 lets the system choose a free port, the seed fixes the demo data, one Login 500
        // fault is armed, and exit-after-seconds bounds the process if the test stops early.
        server.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("7"),
                               QStringLiteral("--fail"), QStringLiteral("Login:500:1"), QStringLiteral("--exit-after-seconds"),
                               QStringLiteral("600")});
        QVERIFY(server.waitForStarted());
        QByteArray first;
        // Bytes are read one at a time so nothing after the first newline is consumed, leaving the
        // JSON lines for readLine; the loop also ends if the process exits.
        while (!first.contains('\n') && server.state() == QProcess::Running) {
            server.waitForReadyRead(1000);
            first += server.read(1);
            while (server.bytesAvailable() && !first.contains('\n'))
                first += server.read(1);
        }
        QVERIFY2(first.startsWith("listening http://127.0.0.1:"), first.constData());
        // mid(10) drops the ten-character prefix "listening " and keeps the URL; trimmed removes
        // the newline.
        const QString base = QString::fromLatin1(first.trimmed().mid(10));
        QList<json> logins;
        // Six JSON log-in lines are expected; the loop waits in one-second steps while the process
        // runs and parses every complete line available.
        while (logins.size() < 6 && server.state() == QProcess::Running) {
            if (!server.canReadLine())
                server.waitForReadyRead(1000);
            while (server.canReadLine())
                logins << json::parse(server.readLine().toStdString());
        }
        QCOMPARE(logins.size(), 6);
        QStringList results;
        for (const json &l : logins) {
            QVERIFY(l.contains("UsuarioId") && l.contains("Cnpj"));
            results << QString::fromStdString(l["Resultado"].get<std::string>());
        }
        // Among the six log-ins printed, at least one must be accepted and at least one blocked.
        QVERIFY(results.contains(QStringLiteral("aceito")));
        QVERIFY(results.contains(QStringLiteral("usuario bloqueado")));

        const json body = json{{"User", "quorvelapiclient"}, {"Pas", "s3nh4-api-quorvel-demo-24"}, {"UsuarioId", "0000000001"}, {"Cnpj", "N"}};
        // The first Login uses up the single 500 fault from the command line; the identical second
        // one then succeeds.
        QCOMPARE(send(base + QStringLiteral("/datasnap/rest/TSMExemplo/Login"), "POST", body).status, 500);
        QCOMPARE(send(base + QStringLiteral("/datasnap/rest/TSMExemplo/Login"), "POST", body).status, 200);
        // A CNPJ printed as a demo log-in logs in.
        for (const json &l : logins)
            if (l["Resultado"] == "aceito" && l["Cnpj"] != "N") {
                const json byCnpj = json{{"User", "quorvelapiclient"}, {"Pas", "s3nh4-api-quorvel-demo-24"}, {"UsuarioId", "N"}, {"Cnpj", l["Cnpj"]}};
                QCOMPARE(send(base + QStringLiteral("/datasnap/rest/TSMExemplo/Login"), "POST", byCnpj).status, 200);
            }

        // After terminate the process must finish within 30 s with a normal exit and code 0.
        server.terminate();
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
    }

    // An unknown fault kind must end the process with code 2 before it writes anything to standard
    // output, so no listening line appears.
    void processRefusesBadOptions()
    {
        QProcess server;
        server.start(test::binaryDir() + QStringLiteral("/tools/devserver/quorvel-devserver"), {QStringLiteral("--fail"), QStringLiteral("Login:teapot:1")});
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitCode(), 2);
        QVERIFY(server.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
