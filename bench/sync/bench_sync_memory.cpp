// Peak memory of one table synchronisation per answer, honest or hostile,
// above the idle state of the process (target: <= 400 MB for every answer).
//
//   honest: the large demo data set for user 0000000001 (25 tables, about
//     430,000 rows), into an empty database and again onto its result;
//   hostile, each onto the synchronised database:
//     - a 6 KB "Compac" that unpacks to 1.36 million empty rows {} (PRODUTOS);
//     - a "Compac" that would unpack to 200 MB of empty rows;
//     - PRODUTOS at the byte bound: about 790,000 rows of random text (a
//       body of about 130 MB), its last key empty;
//     - PRODUTOS with more rows than the bound, one short member each;
//     - a table whose rows carry more cells than the bound;
//     - two tables in one answer, each just under the byte bound, every row
//       written.
//
// Each case runs on a fresh copy of its database; the resident high-water
// mark is reset before it (/proc/self/clear_refs) and read after it, and the
// heap in use is sampled every millisecond on a second thread.
//
//   bench_sync_memory            all cases
//   bench_sync_memory hostile    the hostile cases only (no large data set)

#include "../BenchFolder.h"
#include "base/Clock.h"
#include "db/Connection.h"
#include "db/SchemaUpgrade.h"
#include "demodata/DemoData.h"
#include "devserver/ServerCore.h"
#include "devserver/ServerData.h"
#include "support/ScriptedDialogPresenter.h"
#include "sync/Dataset.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/ServerSession.h"
#include "sync/TableSync.h"
#include "sync/WorkerUi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace quorvel;
using json = nlohmann::ordered_json;

namespace {

const QDate kToday(2024, 5, 10);
constexpr quint32 kSeed = 20240510;
const QString kUser = QStringLiteral("0000000001");
constexpr double kTargetMb = 400;

QString workFile;

bool upgradedTemplate(const QString &target)
{
    if (QFile::exists(target))
        return true;
    const QString work = target + QStringLiteral(".tmp");
    QFile::remove(work);
    if (!QFile::copy(QStringLiteral(QUORVEL_BINARY_DIR) + QStringLiteral("/DB_NOVO.FBD"), work))
        return false;
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    bool ok = false;
    {
        QString error;
        if (!db::openConnection(QStringLiteral("bench-build"), work, &error))
            return false;
        QSqlDatabase db = db::connection(QStringLiteral("bench-build"));
        ok = db::SchemaUpgrade(db).run(QStringLiteral(QUORVEL_VERSION));
    }
    db::closeConnection(QStringLiteral("bench-build"));
    return ok && QFile::rename(work, target);
}

QSqlDatabase openCopyOf(const QString &source)
{
    db::closeConnection(db::kMainConnection);
    QFile::remove(workFile);
    if (!QFile::copy(source, workFile))
        qFatal("cannot copy %s", qPrintable(source));
    QFile::setPermissions(workFile, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    if (!db::openConnection(db::kMainConnection, workFile, &error))
        qFatal("%s", qPrintable(error));
    return db::connection();
}

devserver::HttpReply post(devserver::ServerCore &core, const QString &operation, const json &body,
                          const QString &token = QString())
{
    devserver::HttpRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/datasnap/rest/TSMExemplo/") + operation;
    r.body = QByteArray::fromStdString(body.dump());
    if (!token.isEmpty())
        r.authorization = "Bearer " + token.toLatin1();
    return core.handle(r);
}

QByteArray largeAnswer()
{
    devserver::DevServerOptions options;
    options.scale = demo::Scale::Large;
    options.seed = kSeed;
    devserver::ServerCore core(options, devserver::makeServerData(demo::Scale::Large, kSeed, kToday));
    const devserver::HttpReply login =
        post(core, QStringLiteral("Login"),
             json{{"User", options.apiUser.toStdString()}, {"Pas", options.apiPassword.toStdString()},
                  {"UsuarioId", kUser.toStdString()}, {"Cnpj", "N"}});
    const json answer = json::parse(login.body.toStdString(), nullptr, false);
    const QString token = answer.is_object() ? QString::fromStdString(answer.value("authorization", std::string())) : QString();
    const devserver::HttpReply reply =
        post(core, QStringLiteral("BuscaAtualizacao"), sync::buildSyncRequest(QStringLiteral("AtualizaGeral"), kUser), token);
    if (reply.status != 200)
        qFatal("BuscaAtualizacao: %d", reply.status);
    return reply.body;
}

// A dataset text for PRODUTOS with the given rows text (already joined).
std::string productsText(const std::string &rows, const char *extraField = nullptr)
{
    std::string out = R"({"Tabela":"PRODUTOS","Structure":[{"fieldName":"PRODUTO_ID","fieldclass":"TStringField","size":10})";
    out += R"(,{"fieldName":"NOME_PRODUTO","fieldclass":"TStringField","size":100})";
    if (extraField)
        out += extraField;
    out += R"(],"Dados":[)";
    out += rows;
    out += R"(],"Index":"PRODUTO_ID"})";
    return out;
}

QByteArray answerWith(const std::vector<std::pair<std::string, std::string>> &tables)
{
    json answer = json::object();
    answer["Dados"] = json::array();
    for (const auto &[table, text] : tables) {
        const QString compac = sync::toBase64Lines(sync::deflateStream(QByteArray::fromStdString(text)));
        json element = json::object();
        element["Tabela"] = table;
        element["Compac"] = compac.toStdString();
        answer["Dados"].push_back(std::move(element));
    }
    return QByteArray::fromStdString(answer.dump());
}

QByteArray answerWith(const std::string &table, const std::string &text) { return answerWith({{table, text}}); }

// Rows of a key and a name column (random capitals, `nameLength` each) up to
// `bytes` of text, every key distinct and every value within its column.
std::string namedRows(const char *key, const char *name, int nameLength, qsizetype bytes, qsizetype *count)
{
    QRandomGenerator random(11);
    std::string out;
    out.reserve(size_t(bytes) + 256);
    qsizetype n = 0;
    while (qsizetype(out.size()) < bytes) {
        if (n)
            out += ',';
        out += R"({")";
        out += key;
        out += R"(":")";
        out += std::to_string(n + 1);
        out += R"(",")";
        out += name;
        out += R"(":")";
        for (int i = 0; i < nameLength; ++i)
            out += char('A' + random.bounded(26));
        out += "\"}";
        ++n;
    }
    *count = n;
    return out;
}

std::string repeated(const char *piece, qsizetype count)
{
    std::string out;
    const size_t n = std::strlen(piece);
    out.reserve(size_t(count) * (n + 1));
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out.append(piece, n);
    }
    return out;
}

// About `bytes` of rows of random letters, keys 1, 2, ...; the last key
// empty when `emptyLastKey`.
std::string randomRows(qsizetype bytes, bool emptyLastKey, qsizetype *count)
{
    QRandomGenerator random(7);
    std::string out;
    out.reserve(size_t(bytes) + 256);
    qsizetype n = 0;
    while (qsizetype(out.size()) < bytes) {
        if (n)
            out += ',';
        out += R"({"PRODUTO_ID":")";
        out += std::to_string(n + 1);
        out += R"(","NOME_PRODUTO":")";
        for (int i = 0; i < 140; ++i)
            out += char('A' + random.bounded(26));
        out += "\"}";
        ++n;
    }
    out += R"(,{"PRODUTO_ID":")";
    out += emptyLastKey ? "" : "X";
    out += R"(","NOME_PRODUTO":"ultimo"})";
    *count = n + 1;
    return out;
}

class RecordedTransport : public sync::HttpTransport
{
public:
    explicit RecordedTransport(const QByteArray &body) : m_body(body) {}
    sync::HttpAnswer send(const sync::HttpRequest &) override
    {
        sync::HttpAnswer a;
        a.status = 200;
        a.body = m_body;
        return a;
    }

private:
    QByteArray m_body;
};

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

size_t statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return size_t(line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong());
    return 0;
}

struct Figures
{
    bool ok = false;
    double seconds = 0;
    double peakHeapMb = 0;
    double peakResidentMb = 0;
};

// One synchronisation with `answer` on a copy of `source`. The answer's
// bytes are part of the idle state: they are what the transport hands over.
Figures measure(const QString &source, QByteArray answer, const QString &task = QStringLiteral("AtualizaGeral"))
{
    Figures f;
    QSqlDatabase db = openCopyOf(source);
    sync::WorkerUi ui;
    malloc_trim(0);
    const size_t heapIdle = heapInUse();
    const size_t residentIdleKb = statusKb("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool exact = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    std::atomic<bool> done{false};
    std::atomic<size_t> peakHeap{heapIdle};
    std::atomic<size_t> peakResidentKb{residentIdleKb};
    std::thread sampler([&] {
        while (!done.load()) {
            peakHeap = std::max(peakHeap.load(), heapInUse());
            peakResidentKb = std::max(peakResidentKb.load(), statusKb("VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QElapsedTimer timer;
    timer.start();
    {
        sync::ServerSession session(db, ui, std::make_unique<RecordedTransport>(answer), sync::ServerConfig(),
                                    QStringLiteral("Brenvale"));
        answer = QByteArray(); // the transport holds the only copy
        session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        session.setServerToken(QStringLiteral("bench"));
        f.ok = sync::AtualizacaoTabelas(session, task);
    }
    f.seconds = double(timer.elapsed()) / 1000.0;
    done = true;
    sampler.join();
    if (exact)
        peakResidentKb = std::max(peakResidentKb.load(), statusKb("VmHWM:"));
    f.peakHeapMb = double(peakHeap - heapIdle) / (1024.0 * 1024.0);
    f.peakResidentMb = double(peakResidentKb - residentIdleKb) / 1024.0;
    db::closeConnection(db::kMainConnection);
    malloc_trim(0);
    return f;
}

void report(const char *label, qsizetype answerBytes, const Figures &f, const char *expected)
{
    const double peak = std::max(f.peakHeapMb, f.peakResidentMb);
    std::printf("%-62s %9.1f MB %8.1f s  heap %+7.1f MB  resident %+7.1f MB  %-8s %s\n", label,
                double(answerBytes) / (1024.0 * 1024.0), f.seconds, f.peakHeapMb, f.peakResidentMb,
                peak <= kTargetMb ? "met" : "MISSED", f.ok ? (std::strcmp(expected, "applied") == 0 ? "applied" : "applied (!)")
                                                            : (std::strcmp(expected, "refused") == 0 ? "refused" : "failed (!)"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool hostileOnly = argc > 1 && qstrcmp(argv[1], "hostile") == 0;
    QTemporaryDir home;
    bench::useProgramFolder(home, kToday);
    ScriptedDialogPresenter dialogs; // messages are kept, not shown

    const QString data = QStringLiteral(QUORVEL_BINARY_DIR) + QStringLiteral("/bench-data");
    QDir().mkpath(data);
    const QString fresh = data + QStringLiteral("/sync-fresh-%1.FBD").arg(QStringLiteral(QUORVEL_VERSION));
    if (!upgradedTemplate(fresh)) {
        std::fprintf(stderr, "cannot prepare the database\n");
        return 1;
    }
    workFile = home.filePath(QStringLiteral("db/DB.FBD"));
    const QString synced = home.filePath(QStringLiteral("synced.FBD"));

    std::printf("%-62s %12s %10s  %-15s  %-19s  %-8s %s\n", "answer", "body", "time", "peak heap", "peak resident",
                "<=400 MB", "result");
    if (!hostileOnly) {
        std::fprintf(stderr, "Making the large answer...\n");
        const QByteArray large = largeAnswer();
        // The largest tables of the honest answer, against the bounds.
        const json parsed = json::parse(large.constBegin(), large.constEnd());
        for (const json &element : parsed["Dados"]) {
            const auto text = sync::UnpackUtf8(std::string_view(element["Compac"].get_ref<const std::string &>()),
                                               sync::kMaxDatasetBytes);
            const sync::DatasetShape shape = sync::datasetShape(std::string_view(text->constData(), size_t(text->size())));
            if (text->size() > 1024 * 1024)
                std::printf("  %-28s %9.1f MB unpacked %9lld rows %10lld cells (bounds %lld MB, %lld rows, %lld cells)\n",
                            element["Tabela"].get<std::string>().c_str(), double(text->size()) / (1024.0 * 1024.0),
                            static_cast<long long>(shape.rows), static_cast<long long>(shape.cells),
                            static_cast<long long>(sync::kMaxDatasetBytes / (1024 * 1024)),
                            static_cast<long long>(sync::kMaxDatasetRows), static_cast<long long>(sync::kMaxDatasetCells));
        }
        report("honest: large demo data, into an empty database", large.size(), measure(fresh, large), "applied");
        QFile::copy(workFile, synced);
        report("honest: large demo data, onto its own result", large.size(), measure(synced, large), "applied");
    } else {
        // The hostile answers go onto a database with a few products.
        QSqlDatabase db = openCopyOf(fresh);
        db::exec(db, QStringLiteral("insert into produtos (produto_id, nome_produto) values ('1', 'Um')"));
        db::closeConnection(db::kMainConnection);
        QFile::copy(workFile, synced);
    }

    {
        // 1,363,148 rows "{}" fit in 4 MiB, which unpacks from any size.
        const QByteArray a = answerWith("PRODUTOS", productsText(repeated("{}", 1'363'148)));
        report("hostile: 6 KB Compac, 1.36 million empty rows {}", a.size(), measure(synced, a), "refused");
    }
    {
        const QByteArray a = answerWith("PRODUTOS", productsText(repeated("{}", 70'000'000)));
        report("hostile: Compac unpacking to 200 MB of empty rows", a.size(), measure(synced, a), "refused");
    }
    {
        qsizetype rows = 0;
        const std::string text = productsText(randomRows(sync::kMaxDatasetBytes - 4096, true, &rows));
        const QByteArray a = answerWith("PRODUTOS", text);
        char label[120];
        std::snprintf(label, sizeof label, "hostile: %lld rows of random text at the byte bound, a key empty",
                      static_cast<long long>(rows));
        report(label, a.size(), measure(synced, a), "refused");
    }
    {
        // Two tables in one answer, each just under the byte bound with rows
        // that are all written: what the reading of one table while the
        // other is written holds at once.
        qsizetype products = 0;
        qsizetype makers = 0;
        const std::string productRows = namedRows("PRODUTO_ID", "NOME_PRODUTO", 100, sync::kMaxDatasetBytes - 4096, &products);
        std::string makerText =
            R"({"Tabela":"FABRICANTE","Structure":[{"fieldName":"FABRICANTE_ID","fieldclass":"TStringField","size":10})"
            R"(,{"fieldName":"NOME_FABRICANTE","fieldclass":"TStringField","size":100}],"Dados":[)";
        makerText += namedRows("FABRICANTE_ID", "NOME_FABRICANTE", 100, sync::kMaxDatasetBytes - 4096, &makers);
        makerText += R"(],"Index":"FABRICANTE_ID"})";
        const QByteArray a = answerWith({{"PRODUTOS", productsText(productRows)}, {"FABRICANTE", makerText}});
        char label[120];
        std::snprintf(label, sizeof label, "two tables at the byte bound, %lld and %lld rows written",
                      static_cast<long long>(products), static_cast<long long>(makers));
        report(label, a.size(), measure(synced, a), "applied");
    }
    {
        std::string rows;
        rows.reserve(size_t(sync::kMaxDatasetRows + 1) * 24);
        for (qsizetype i = 0; i <= sync::kMaxDatasetRows; ++i) {
            if (i)
                rows += ',';
            rows += R"({"PRODUTO_ID":")" + std::to_string(i * 7919 % 1000003) + "\"}";
        }
        const QByteArray a = answerWith("PRODUTOS", productsText(rows));
        report("hostile: one row more than the row bound", a.size(), measure(synced, a), "refused");
    }
    {
        // A hundred rows whose member holds an array of random digits.
        QRandomGenerator random(7);
        std::string values;
        for (qsizetype i = 0; i < sync::kMaxDatasetCells / 100 + 10; ++i) {
            values += char('0' + random.bounded(10));
            values += ',';
        }
        values.pop_back();
        std::string rows;
        for (int r = 0; r < 100; ++r) {
            if (r)
                rows += ',';
            rows += R"({"PRODUTO_ID":")" + std::to_string(r) + R"(","X":[)" + values + "]}";
        }
        const QByteArray a = answerWith("PRODUTOS", productsText(rows));
        report("hostile: more cells than the cell bound", a.size(), measure(synced, a), "refused");
    }
    db::closeConnection(db::kMainConnection);
    return 0;
}
