// The first start of a new installation: the real program (its start-up
// code, offscreen, with a robot that types the user number into the
// first-run window) on an empty program folder (DB_NOVO.FBD, Config.ini and
// the company file, no database yet), against the reference server at the
// large demo scale, from the start of the process to the end of the full
// synchronisation (the settings row's time of the last full one). Every
// request passes a recording relay, which times it.
//
// Phases, each in seconds and as a part of the whole:
//   start      the process until its log opens (libraries, QApplication)
//   copy       DB_NOVO.FBD copied into db/ (the program's log)
//   schema     the schema upgrade, when one ran (the program's log)
//   login      the address directory and the server's login
//   downloads  the other calls before the synchronisation's answer (runtime
//              files, banners...)
//   answer     the synchronisation's request until its answer's last byte
//              (the server makes the answer in that time)
//   read+write the answer read and its rows written, until the settings row
//              records the full synchronisation
//   waits      the rest: worker pauses between passes, window changes
//
// The floor, measured in the same run: DB_NOVO.FBD copied, the same requests
// (recorded by the relay) sent again in order by a plain HTTP client, the
// answer's bytes only, and the answer's rows inserted into a copy of
// DB_NOVO.FBD with one prepared INSERT per table through the Qt driver, one
// transaction per table (the rows parsed and typed beforehand, untimed).
// Target: the whole <= 1.5x the floor.
//
// Then the next version's upgrade of the synchronised file, timed alone.

#include "base/Money.h"
#include "db/Connection.h"
#include "db/SchemaNames.h"
#include "db/SchemaUpgrade.h"
#include "demodata/DemoData.h"
#include "devserver/DevServer.h"
#include "devserver/ServerCore.h"
#include "sync/Dataset.h"
#include "sync/PackedText.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

using namespace quorvel;
using json = nlohmann::ordered_json;

namespace {

const QString kUser = QStringLiteral("0000000001");

using Clock = std::chrono::steady_clock;

double since(Clock::time_point origin, Clock::time_point t)
{
    return std::chrono::duration<double>(t - origin).count();
}

// One request through the relay, as sent and as answered.
struct Call
{
    QString operation;
    std::string method, target, body, contentType, authorization;
    Clock::time_point start, end;
    size_t answerBytes = 0;
    int status = 0;
    std::string answer; // kept for the synchronisation's answer only
};

// Passes every request on to the reference server and records it.
class Relay
{
public:
    explicit Relay(int serverPort) : m_serverPort(serverPort)
    {
        auto handler = [this](const httplib::Request &req, httplib::Response &res) {
            Call call;
            call.start = Clock::now();
            call.method = req.method;
            call.target = req.path;
            if (!req.params.empty())
                call.target += "?" + httplib::detail::params_to_query_str(req.params);
            call.body = req.body;
            call.contentType = req.get_header_value("Content-Type");
            call.authorization = req.get_header_value("Authorization");
            call.operation = devserver::ServerCore::operationName(QString::fromStdString(req.path));
            if (call.operation.isEmpty())
                call.operation = QString::fromStdString(req.path);
            const httplib::Result r = send(call);
            if (r) {
                res.status = r->status;
                res.set_content(r->body, r->get_header_value("Content-Type"));
                call.status = r->status;
                call.answerBytes = r->body.size();
                if (call.operation == QLatin1String("BuscaAtualizacao"))
                    call.answer = r->body;
            } else {
                res.status = 502;
            }
            call.end = Clock::now();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(std::move(call));
        };
        m_server.Get(".*", handler);
        m_server.Post(".*", handler);
        m_server.Put(".*", handler);
        m_server.Delete(".*", handler);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Relay()
    {
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }

    // Sends `call` to the reference server as the program sent it.
    httplib::Result send(const Call &call) const
    {
        httplib::Client client("127.0.0.1", m_serverPort);
        client.set_read_timeout(600, 0);
        client.set_write_timeout(600, 0);
        httplib::Request request;
        request.method = call.method;
        request.path = call.target;
        request.body = call.body;
        if (!call.contentType.empty())
            request.set_header("Content-Type", call.contentType);
        if (!call.authorization.empty())
            request.set_header("Authorization", call.authorization);
        return client.send(request);
    }

    std::vector<Call> calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Call> out = m_calls;
        std::sort(out.begin(), out.end(), [](const Call &a, const Call &b) { return a.start < b.start; });
        return out;
    }

private:
    int m_serverPort;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QDateTime logTime(const QString &line)
{
    return QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The milliseconds a log line names ("... in 12 ms"), or -1.
double loggedSeconds(const QString &log, const QString &what)
{
    const QRegularExpression re(QRegularExpression::escape(what) + QStringLiteral(".* in (\\d+) ms"));
    const QRegularExpressionMatch m = re.match(log);
    return m.hasMatch() ? m.captured(1).toDouble() / 1000.0 : -1;
}

bool processAlive(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    // A copy that ended but was not reaped yet counts as ended.
    const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = int(stat.lastIndexOf(QLatin1Char(')')));
    return close < 0 || stat.mid(close + 2, 1) != QLatin1String("Z");
}

// The answer's rows, typed as the local columns want them, one INSERT per
// table.
struct TableRows
{
    QString table;
    QStringList columns;
    QList<QVariantList> rows;
};

QList<TableRows> answerRows(const std::string &body)
{
    QList<TableRows> out;
    const json answer = json::parse(body, nullptr, false);
    if (!answer.is_object() || !answer.contains("Dados"))
        qFatal("the synchronisation's answer does not read");
    for (const json &element : answer["Dados"]) {
        const auto text = sync::UnpackText(QString::fromStdString(element["Compac"].get<std::string>()));
        const auto ds = text ? sync::parseDataset(*text) : std::nullopt;
        if (!ds)
            qFatal("a table of the answer does not read");
        TableRows t;
        const db::TableName table = db::TableName::known(ds->table);
        t.table = table.text();
        QList<QPair<int, sync::FieldKind>> columns;
        for (int i = 0; i < ds->fields.size(); ++i) {
            const auto column = table.column(ds->fields.at(i).fieldName);
            if (!column)
                continue;
            t.columns << column->text();
            columns << qMakePair(i, sync::describeColumn(column->definition()).kind());
        }
        for (const QVariantList &row : ds->rows) {
            QVariantList typed;
            typed.reserve(columns.size());
            for (const auto &c : columns) {
                const auto v = sync::toFieldValue(c.second, row.value(c.first));
                QVariant value = v ? *v : QVariant();
                if (!value.isNull() && (c.second == sync::FieldKind::Float || c.second == sync::FieldKind::Decimal))
                    value = value.value<Money>().toDouble();
                typed << value;
            }
            t.rows << typed;
        }
        out << t;
    }
    return out;
}

// Inserts `tables` into `path` with prepared statements; returns seconds.
double insertRows(const QString &path, const QList<TableRows> &tables, qint64 *rows)
{
    const QString name = QStringLiteral("bench-floor");
    QString error;
    if (!db::openConnection(name, path, &error))
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = db::connection(name);
    // Tables the shipped file already holds rows of (the settings row) are
    // emptied first, untimed.
    QStringList filled;
    for (const TableRows &t : tables)
        if (db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + t.table).toLongLong() > 0)
            filled << t.table;
    QElapsedTimer clock;
    clock.start();
    *rows = 0;
    for (const TableRows &t : tables) {
        db::Transaction transaction(db);
        if (filled.contains(t.table))
            db::exec(db, QStringLiteral("DELETE FROM ") + t.table);
        QStringList marks;
        for (int i = 0; i < t.columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(t.table, t.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
            qFatal("%s", qPrintable(q.lastError().text()));
        for (const QVariantList &row : t.rows) {
            for (int i = 0; i < row.size(); ++i)
                q.bindValue(i, row.at(i));
            if (!q.exec())
                qFatal("%s: %s", qPrintable(t.table), qPrintable(q.lastError().text()));
            ++*rows;
        }
        transaction.commit();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    db::closeConnection(name);
    return seconds;
}

void writeInstallation(const QString &folder, int port)
{
    QDir(folder).mkpath(QStringLiteral("db"));
    QDir(folder).mkpath(QStringLiteral("logo"));
    if (!QFile::copy(QStringLiteral(QUORVEL_BINARY_DIR "/DB_NOVO.FBD"), folder + QStringLiteral("/DB_NOVO.FBD")))
        qFatal("DB_NOVO.FBD missing in the build folder");
    QFile company(folder + QStringLiteral("/db/config.txt"));
    company.open(QIODevice::WriteOnly);
    company.write("Brenvale\r\n");
    company.close();
    const devserver::DevServerOptions defaults;
    QSettings ini(folder + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Conexao/DiretorioUrl"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    ini.setValue(QStringLiteral("Conexao/DiretorioUsuario"), defaults.directoryUser);
    ini.setValue(QStringLiteral("Conexao/DiretorioSenha"), defaults.directoryPassword);
    ini.setValue(QStringLiteral("Conexao/ApiUsuario"), defaults.apiUser);
    ini.setValue(QStringLiteral("Conexao/ApiSenha"), defaults.apiPassword);
    ini.setValue(QStringLiteral("Banco/Senha"), QString());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Starting the reference server (large scale)...\n");
    devserver::DevServerOptions options;
    options.scale = demo::Scale::Large;
    options.seed = 20240510;
    options.statusStepSeconds = 60;
    devserver::DevServer server(options);
    QString error;
    if (!server.start(&error))
        qFatal("%s", qPrintable(error));
    Relay relay(server.port());
    // The addresses the directory hands out name the relay.
    server.core().setPort(relay.port());

    QTemporaryDir home;
    const QString folder = home.path();
    writeInstallation(folder, relay.port());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_HOME"), folder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_AUTO_DIALOGS"), folder + QStringLiteral("/dialogs.jsonl"));
    env.insert(QStringLiteral("QUORVEL_BENCH_USER"), kUser);
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    std::fprintf(stderr, "First start of the program on %s...\n", qPrintable(folder));
    const QDateTime startWall = QDateTime::currentDateTime();
    const Clock::time_point start = Clock::now();
    program.start(QStringLiteral(QUORVEL_BENCH_PROGRAM), {});
    if (!program.waitForStarted(-1))
        qFatal("the program did not start");
    program.waitForFinished(-1);
    // A copy started by a restart (after downloaded files) runs on.
    const QString logPath = folder + QStringLiteral("/Logs/quorvel.log");
    static const QRegularExpression started(QStringLiteral("Started .* process (\\d+)"));
    for (bool running = true; running;) {
        running = false;
        auto it = started.globalMatch(readText(logPath));
        while (it.hasNext())
            running = processAlive(it.next().captured(1).toLongLong()) || running;
        if (running)
            QThread::msleep(20);
    }
    const double processEnd = since(start, Clock::now());

    const QString log = readText(logPath);
    QDateTime firstLog;
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Started "))) {
            firstLog = logTime(line);
            break;
        }
    QDateTime syncEnd;
    qint64 localRows = 0;
    {
        QString openError;
        if (!db::openConnection(QStringLiteral("check"), folder + QStringLiteral("/db/DB.FBD"), &openError))
            qFatal("%s", qPrintable(openError));
        QSqlDatabase db = db::connection(QStringLiteral("check"));
        syncEnd = db::scalar(db, QStringLiteral("select data_hora_atualizacao from parametros")).toDateTime();
        localRows = db::scalar(db, QStringLiteral("select count(*) from produtos")).toLongLong();
        db::closeConnection(QStringLiteral("check"));
    }
    if (!syncEnd.isValid())
        qFatal("the program ended without a full synchronisation (see %s)", qPrintable(logPath));

    const std::vector<Call> calls = relay.calls();
    const double whole = startWall.msecsTo(syncEnd) / 1000.0;
    const double startPhase = firstLog.isValid() ? startWall.msecsTo(firstLog) / 1000.0 : 0;
    const double copy = std::max(0.0, loggedSeconds(log, QStringLiteral("Fresh database copied")));
    const double schema = std::max(0.0, loggedSeconds(log, QStringLiteral("Schema upgraded")));
    double login = 0, downloads = 0, answer = 0, answerEnd = 0;
    const Call *sync = nullptr;
    for (const Call &c : calls) {
        const double seconds = since(c.start, c.end);
        if (c.operation == QLatin1String("BuscaAtualizacao") && !sync) {
            sync = &c;
            answer = seconds;
            answerEnd = since(start, c.end);
        } else if (sync) {
            continue;
        } else if (c.operation == QLatin1String("Login") || c.operation.startsWith(QLatin1String("tarvo/"))) {
            login += seconds;
        } else {
            downloads += seconds;
        }
    }
    if (!sync)
        qFatal("the program never asked for the synchronisation");
    const double readWrite = whole - answerEnd;
    const double waits = whole - startPhase - copy - schema - login - downloads - answer - readWrite;

    // The floor.
    std::fprintf(stderr, "The floor: copy, the same requests by a plain client, prepared inserts...\n");
    QTemporaryDir floorDir;
    QElapsedTimer clock;
    clock.start();
    if (!QFile::copy(QStringLiteral(QUORVEL_BINARY_DIR "/DB_NOVO.FBD"), floorDir.filePath(QStringLiteral("DB.FBD"))))
        qFatal("cannot copy DB_NOVO.FBD");
    const double floorCopy = clock.nsecsElapsed() / 1e9;
    QFile::setPermissions(floorDir.filePath(QStringLiteral("DB.FBD")), QFile::ReadOwner | QFile::WriteOwner);
    double floorFetch = 0;
    size_t fetched = 0;
    for (const Call &c : calls) {
        if (since(start, c.start) > answerEnd)
            break;
        clock.restart();
        const httplib::Result r = relay.send(c);
        floorFetch += clock.nsecsElapsed() / 1e9;
        if (!r || r->status != c.status)
            std::fprintf(stderr, "  %s answered %d the second time (%d the first)\n", qPrintable(c.operation),
                         r ? r->status : 0, c.status);
        else
            fetched += r->body.size();
    }
    const QList<TableRows> tables = answerRows(sync->answer);
    qint64 insertedRows = 0;
    const double floorInsert = insertRows(floorDir.filePath(QStringLiteral("DB.FBD")), tables, &insertedRows);
    const double floor = floorCopy + floorFetch + floorInsert;

    // The next version's first start on this installation: the upgrade of
    // the synchronised file (its commercial tables emptied, the keys made
    // again over the rest).
    double nextVersion = 0;
    qint64 nextTransactions = 0;
    {
        QString openError;
        if (!db::openConnection(QStringLiteral("next"), folder + QStringLiteral("/db/DB.FBD"), &openError))
            qFatal("%s", qPrintable(openError));
        QSqlDatabase db = db::connection(QStringLiteral("next"));
        db::exec(db, QStringLiteral("update parametros set versao='0.0.0.1'"));
        const QString counter = QStringLiteral("select current_transaction from rdb$database");
        const qint64 before = db::scalar(db, counter).toLongLong();
        clock.restart();
        if (!db::SchemaUpgrade(db).run(QStringLiteral(QUORVEL_VERSION)))
            qFatal("the upgrade of the synchronised file failed");
        nextVersion = clock.nsecsElapsed() / 1e9;
        nextTransactions = db::scalar(db, counter).toLongLong() - before - 1;
    }
    db::closeConnection(QStringLiteral("next"));

    std::printf("\nFirst start of an empty installation, large demo data, user %s (%lld products written)\n",
                qPrintable(kUser), static_cast<long long>(localRows));
    std::printf("  %-12s %8.2f s  %5.1f %%\n", "start", startPhase, 100 * startPhase / whole);
    std::printf("  %-12s %8.2f s  %5.1f %%\n", "copy", copy, 100 * copy / whole);
    std::printf("  %-12s %8.2f s  %5.1f %%\n", "schema", schema, 100 * schema / whole);
    std::printf("  %-12s %8.2f s  %5.1f %%\n", "login", login, 100 * login / whole);
    std::printf("  %-12s %8.2f s  %5.1f %%\n", "downloads", downloads, 100 * downloads / whole);
    std::printf("  %-12s %8.2f s  %5.1f %%  (%.1f MB)\n", "answer", answer, 100 * answer / whole,
                sync->answerBytes / 1048576.0);
    std::printf("  %-12s %8.2f s  %5.1f %%\n", "read+write", readWrite, 100 * readWrite / whole);
    std::printf("  %-12s %8.2f s  %5.1f %%\n", "waits", waits, 100 * waits / whole);
    std::printf("  %-12s %8.2f s  (the process ended at %.2f s)\n", "whole", whole, processEnd);
    std::printf("  calls (start after the process's start, duration):\n");
    for (const Call &c : calls)
        std::printf("    %-28s at %6.2f s  %6.2f s  %9zu bytes\n", qPrintable(c.operation), since(start, c.start),
                    since(c.start, c.end), c.answerBytes);
    std::printf("Floor: copy %.2f s + %d requests by a plain client %.2f s (%.1f MB) + %lld rows by Qt prepared inserts "
                "%.2f s = %.2f s\n",
                floorCopy, int(std::count_if(calls.begin(), calls.end(),
                                             [&](const Call &c) { return since(start, c.start) <= answerEnd; })),
                floorFetch, fetched / 1048576.0, static_cast<long long>(insertedRows), floorInsert, floor);
    std::printf("  ratio %.2fx  (target <= 1.5x)\n", floor > 0 ? whole / floor : 0.0);
    std::printf("The next version's upgrade of this synchronised file: %.2f s, %lld transactions\n", nextVersion,
                static_cast<long long>(nextTransactions));
    return 0;
}
