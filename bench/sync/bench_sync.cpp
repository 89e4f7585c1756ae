// Table synchronisation at the "large" demo scale for user 0000000001, every
// figure against a baseline measured in the same run. The server's answers
// are made once, in-process, by the reference server's core; the client
// reads them through a transport that hands back the recorded body, so no
// network is timed. Every iteration starts from a copy of a freshly upgraded
// database file (forced writes as the template ships them).
//
//   full synchronisation (AtualizacaoTabelas: answer parsed, unpacked,
//     datasets read, compared with the local tables, written)
//       vs the same rows inserted with one prepared INSERT per table in one
//       transaction per table through the engine's own statement
//       interface                                                 (<= 1.1x)
//       and through the Qt driver                                 (<= 0.6x)
//   second synchronisation, 1 % of every table's rows changed and a few
//     gone, onto the result of a full one                 (<= 15 % of full)
//       with the statements the client ran against the rows that changed
//   stock refresh ("AtualizaEstoque") with the same changes    (<= 5 % of full)
//   both synchronisations the literal way: MERGE texts with the values
//     written into the SQL, run as EXECUTE BLOCK scripts of about 250 lines,
//     each committed on its own                (how much faster the client is)
//   peak heap and resident memory above the idle state during a full
//     synchronisation                                          (<= 400 MB)

#include "../BenchFolder.h"
#include "../TimingCollector.h"
#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "db/NativeRows.h"
#include "db/NativeStatements.h"
#include "db/Schema.h"
#include "db/SchemaNames.h"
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

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

using namespace quorvel;
using json = nlohmann::ordered_json;

namespace {

// The fixed day the demo data and program folder are built around; changedValue also uses it for
// dates and timestamps that were null.
const QDate kToday(2024, 5, 10);
// Seed for the large demo data; with kToday it makes the server's rows the same on every run of
// the benchmark.
constexpr quint32 kSeed = 20240510;
// The user number sent in Login and in BuscaAtualizacao; both recorded answers hold the server's
// selection for this user.
const QString kUser = QStringLiteral("0000000001");

// ---------------------------------------------------------------------------
// What the server changes between the two synchronisations, per table.

struct Expected
{
    int rows = 0;       // rows the server sends in the full answer
    int changed = 0;    // rows whose non-key value changed
    int rekeyed = 0;    // rows of key-only tables whose key changed (one delete, one insert each)
    int removed = 0;    // rows the second answer no longer has
};

// State shared by the benchmarks. main fills the files, answers and prepared rows before any
// benchmark runs. The benchmarks then write counts, statistics and row counts, which the report at
// the end of main reads.
struct Context
{
    QString folder;        // the program folder's db folder
    QString freshTemplate; // a freshly upgraded, empty database
    QString syncedFile;    // the result of one full client synchronisation
    QString workFile;      // the file every iteration runs on
    // Body of BuscaAtualizacao for AtualizaGeral from the unchanged server data; RecordedTransport
    // hands it back for every request.
    QByteArray fullAnswer;
    // The same request's body after changedSelection altered the server data; it is the answer of
    // every second synchronisation.
    QByteArray changedAnswer;
    QByteArray stockAnswer; // the stock refresh's answer after the same changes
    // Keyed by server table name: rows is set in makeAnswers before the changes, and the other
    // counts in changedSelection. main checks them against the client's secondCounts.
    QMap<QString, Expected> expected;
    // Tables that already hold rows in the fresh template. Both insert baselines delete those rows
    // inside the table's transaction first, so each such table ends with only the answer's rows.
    QStringList tablesWithTemplateRows;
    // The full answer's rows as bindable values, for the insert baseline.
    struct Prepared
    {
        // Local table name as TableName gives it; columns holds only the fields the local table
        // knows, in answer order, and each row in rows has one value per column.
        QString table;
        QStringList columns;
        QList<QVariantList> rows;
    };
    // One entry per element of the answer's Dados, in answer order. nativeRows is filled in the
    // same loop, so entry t of each list describes the same table.
    QList<Prepared> prepared;
    // The same rows as the engine's message takes them: numbers as scaled
    // whole numbers, texts as UTF-8, dates as Julian days; no QVariant.
    struct NativeValue
    {
        // Null for a null or invalid value; otherwise it selects the bind call BM_InsertNative
        // makes for the cell.
        enum class Kind : std::uint8_t { Null, Integer, Double, Text, Date, Timestamp } kind = Kind::Null;
        // The power of ten that integer is scaled by: Money's raw value goes with -4 and plain
        // integers with 0. A raw 123400 at scale -4 stands for 12.34.
        int scale = 0;
        std::int64_t integer = 0; // the number, or the Julian day
        std::int64_t msecs = 0;   // a timestamp's time of day
        // Used only when kind is Double.
        double real = 0;
        // UTF-8 bytes of the value, used only when kind is Text.
        QByteArray text;
    };
    struct NativeTable
    {
        // Built by insertStatement from the same columns as the matching Prepared entry, so
        // parameter c binds cell c of each row.
        QString insertSql;
        // Cells per row. cells holds columns × rows values: 8 columns and 20000 rows give 160000
        // cells.
        int columns = 0;
        std::vector<NativeValue> cells; // rows end to end
    };
    std::vector<NativeTable> nativeRows;
    // Statement counts of the last client runs of the second synchronisation.
    QMap<QString, sync::TableSyncCounts> secondCounts;
    // Set whenever a client synchronisation returns false; the report then prints the texts the
    // scripted dialogs kept.
    bool clientFailed = false;
    QStringList dialogTexts;
    struct LiteralStats
    {
        // merges and deletes count statements written; scripts counts the EXECUTE BLOCKs run and
        // failedScripts those whose exec failed. Only the first error text is kept.
        qint64 merges = 0, deletes = 0, scripts = 0, failedScripts = 0;
        QString firstError;
    };
    LiteralStats literalFull, literalSecond;
    // Rows per table left by the last literal full run, compared with the client's full result in
    // the report.
    QMap<QString, qint64> literalFullRows;
    // Rows per table left by the last client second synchronisation, compared with
    // literalSecondRows.
    QMap<QString, qint64> clientSecondRows;
    QMap<QString, qint64> literalSecondRows;
};
Context ctx;

int envInt(const char *name, int fallback)
{
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    // Gives the variable's value only when it is a positive whole number. Unset, non-numeric, zero
    // or negative values give the fallback, so "0" gives fallback and "5" gives 5.
    return ok && n > 0 ? n : fallback;
}

// ---------------------------------------------------------------------------
// Database files

bool upgradedTemplate(const QString &target, QString *error)
{
    // An existing template is reused unchanged. Its name carries QUORVEL_VERSION, so it is built
    // once per version.
    if (QFile::exists(target))
        return true;
    // The upgrade runs on a .tmp copy that is renamed only on success. A failed or interrupted
    // upgrade therefore never leaves a file under the final name, which the check above would then
    // take as ready.
    const QString work = target + QStringLiteral(".tmp");
    // Removes a .tmp left by an earlier failed attempt, because QFile::copy refuses to overwrite
    // an existing file.
    QFile::remove(work);
    if (!QFile::copy(QStringLiteral(QUORVEL_BINARY_DIR) + QStringLiteral("/DB_NOVO.FBD"), work)) {
        *error = QStringLiteral("DB_NOVO.FBD missing");
        return false;
    }
    // Owner read and write so the engine can open the copy for writing, whatever permissions the
    // copy carried over.
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    bool ok = false;
    {
        if (!db::openConnection(QStringLiteral("bench-build"), work, error))
            return false;
        QSqlDatabase db = db::connection(QStringLiteral("bench-build"));
        db::SchemaUpgrade upgrade(db);
        ok = upgrade.run(QStringLiteral(QUORVEL_VERSION));
    }
    // Closes the connection after a finished upgrade, whether it succeeded or not. A failure to
    // open returns above without reaching this line.
    db::closeConnection(QStringLiteral("bench-build"));
    if (!ok) {
        *error = QStringLiteral("schema upgrade failed");
        return false;
    }
    // The result is the rename's: a failed rename reports false with error left unset.
    return QFile::rename(work, target);
}

QSqlDatabase openCopyOf(const QString &source)
{
    // Closing first releases the file the previous run left open, before that file is removed and
    // replaced.
    db::closeConnection(db::kMainConnection);
    QFile::remove(ctx.workFile);
    // Every iteration starts from an untouched copy of source, so no run sees another run's
    // writes. A failed copy or open ends the process.
    if (!QFile::copy(source, ctx.workFile))
        qFatal("cannot copy %s", qPrintable(source));
    QFile::setPermissions(ctx.workFile, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    if (!db::openConnection(db::kMainConnection, ctx.workFile, &error))
        qFatal("%s", qPrintable(error));
    return db::connection();
}

void closeWork()
{
    db::closeConnection(db::kMainConnection);
}

// ---------------------------------------------------------------------------
// The server's answers

devserver::HttpReply post(devserver::ServerCore &core, const QString &operation, const json &body,
                          const QString &token = QString())
{
    // Builds the POST a client would send to the server's REST path for operation, with the JSON
    // body dumped as text. The Bearer header is added only when a token is given, so Login goes
    // without one. core.handle answers in process, with no socket.
    devserver::HttpRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/datasnap/rest/TSMExemplo/") + operation;
    r.body = QByteArray::fromStdString(body.dump());
    if (!token.isEmpty())
        r.authorization = "Bearer " + token.toLatin1();
    return core.handle(r);
}

QByteArray answerFrom(const devserver::ServerData &data, const QString &task = QStringLiteral("AtualizaGeral"))
{
    // A new ServerCore for each answer, over data, with the large scale and the fixed seed, so
    // answers made from the same data match.
    devserver::DevServerOptions options;
    options.scale = demo::Scale::Large;
    options.seed = kSeed;
    devserver::ServerCore core(options, data);
    const devserver::HttpReply login =
        post(core, QStringLiteral("Login"),
             json{{"User", options.apiUser.toStdString()}, {"Pas", options.apiPassword.toStdString()},
                  {"UsuarioId", kUser.toStdString()}, {"Cnpj", "N"}});
    // Parsing with no callback and exceptions off turns a non-JSON body into a discarded value
    // instead of an exception. The is_object check then gives an empty token, and the process ends
    // with the body in the message.
    const json answer = json::parse(login.body.toStdString(), nullptr, false);
    const QString token = answer.is_object() ? QString::fromStdString(answer.value("authorization", std::string())) : QString();
    if (token.isEmpty())
        qFatal("login refused: %s", login.body.constData());
    const devserver::HttpReply reply =
        post(core, QStringLiteral("BuscaAtualizacao"), sync::buildSyncRequest(task, kUser), token);
    if (reply.status != 200)
        qFatal("BuscaAtualizacao: %d %s", reply.status, reply.body.left(200).constData());
    return reply.body;
}

// The local kind of each column of a demo table.
QList<sync::FieldKind> localKinds(const demo::Table &table)
{
    // For each column of the demo table, in the demo table's order, takes the kind of the local
    // column with the same name, compared case-insensitively. A column the local schema lacks
    // counts as Text.
    const QList<db::ColumnDef> schema = db::tableColumns(table.name);
    QList<sync::FieldKind> kinds;
    for (const QString &c : table.columns) {
        const auto it = std::find_if(schema.begin(), schema.end(),
                                     [&](const db::ColumnDef &d) { return d.column.compare(c, Qt::CaseInsensitive) == 0; });
        kinds << (it == schema.end() ? sync::FieldKind::Text : sync::describeColumn(*it).kind());
    }
    return kinds;
}

QVariant changedValue(sync::FieldKind kind, const QVariant &value)
{
    // Returns a value that differs from the old one and still fits its kind. Integers get +1, with
    // null becoming 1. Dates move one day and timestamps one hour; null dates become kToday and
    // null timestamps kToday at 08:00.
    switch (kind) {
    case sync::FieldKind::Integer:
        return value.isNull() ? qlonglong(1) : value.toLongLong() + 1;
    case sync::FieldKind::Float:
    case sync::FieldKind::Decimal: {
        const Money old = Money::fromVariant(value);
        // Adds one cent through Money, so 12.34 becomes 12.35; a zero value becomes 1.0. The
        // result is handed back as a double.
        return old.isZero() ? 1.0 : (old + Money::fromText(QStringLiteral("0.01"))).toDouble();
    }
    case sync::FieldKind::Date:
        return value.isNull() ? kToday : value.toDate().addDays(1);
    case sync::FieldKind::DateTime:
        return value.isNull() ? QDateTime(kToday, QTime(8, 0)) : value.toDateTime().addSecs(3600);
    default: {
        // Text changes only its last character: "ABC" becomes "ABX" and "ABX" becomes "ABY". An
        // empty or null text becomes "X".
        QString text = value.toString();
        if (text.isEmpty())
            return QStringLiteral("X");
        text[text.size() - 1] = text.at(text.size() - 1) == QLatin1Char('X') ? QLatin1Char('Y') : QLatin1Char('X');
        return text;
    }
    }
}

// 1 % of every table's rows (at least one) change in one column; 0.2 % of
// the tables of 100 rows or more vanish. Key-only tables change a key.
demo::DataSet changedSelection(demo::DataSet selection)
{
    // Worked case for a table of 2000 rows: toChange 20, toRemove 4, stride 100. Rows 50, 150, …
    // 1950 change, and rows 51, 151, 251 and 351 are removed. The selection is taken by value,
    // changed and returned.
    for (const devserver::TableInfo &info : devserver::serverTables()) {
        demo::Table *table = devserver::findTable(selection, info.name);
        // The entry is created before the skip below, so every server table has one, with zero
        // counts if it is missing or empty.
        Expected &e = ctx.expected[info.name];
        if (!table || table->rows.isEmpty())
            continue;
        // The table's key column names come from the server's index text, separated by ';'.
        const QStringList keys = info.index.split(QLatin1Char(';'));
        const QList<sync::FieldKind> kinds = localKinds(*table);
        int column = -1;
        // The changed column is the first of QUANTIDADE, PRECO and VALOR that exists and is not a
        // key.
        for (const char *preferred : {"QUANTIDADE", "PRECO", "VALOR"}) {
            const int c = int(table->columns.indexOf(QString::fromLatin1(preferred)));
            if (c >= 0 && !keys.contains(table->columns.at(c))) {
                column = c;
                break;
            }
        }
        // Otherwise the first non-key column other than ID. If none is found, column stays -1 and
        // the table is treated as key-only.
        for (int c = 0; column < 0 && c < table->columns.size(); ++c)
            if (!keys.contains(table->columns.at(c)) && table->columns.at(c) != QLatin1String("ID"))
                column = c;
        QList<int> keyColumns;
        for (int c = 0; c < table->columns.size(); ++c)
            if (keys.contains(table->columns.at(c)))
                keyColumns << c;
        // Each key value's text is followed by \x1f, so the keys ("1","23") and ("12","3") give
        // different strings.
        auto keyOf = [&](const QVariantList &row) {
            QString k;
            for (int c : keyColumns)
                k += row.at(c).toString() + QLatin1Char('\x1f');
            return k;
        };
        // Holds every key currently in the table. It is updated as keys are rewritten, so two
        // rewritten rows never land on the same key.
        QSet<QString> present;
        for (const QVariantList &row : table->rows)
            present.insert(keyOf(row));

        const int n = int(table->rows.size());
        const int toChange = std::max(1, n / 100);
        // PARAMETROS never loses rows, and tables under 100 rows lose none. For larger tables the
        // stride below is at least 100, so a removed row r + 1 is never one of the changed rows.
        const int toRemove = n >= 100 && info.name != QLatin1String("PARAMETROS") ? std::max(1, n / 500) : 0;
        // Spread over the table: every k-th row changes, the rows after some
        // of them vanish.
        const int stride = std::max(1, n / toChange);
        QList<int> gone;
        int changed = 0;
        // Starting at half a stride spreads the changed rows evenly. The loop stops once toChange
        // rows have changed or the table ends.
        for (int r = stride / 2; r < n && changed < toChange; r += stride) {
            QVariantList &row = table->rows[r];
            if (column >= 0) {
                row[column] = changedValue(kinds.at(column), row.at(column));
                ++e.changed;
            } else {
                // Key-only row: a new key that the table does not have yet.
                const int c = keyColumns.last();
                const QString old = keyOf(row);
                bool found = false;
                for (int step = 1; step < n && !found; ++step) {
                    QVariantList candidate = row;
                    candidate[c] = table->rows.at((r + step * 7919) % n).at(c);
                    if (!present.contains(keyOf(candidate))) {
                        present.remove(old);
                        present.insert(keyOf(candidate));
                        row = candidate;
                        found = true;
                    }
                }
                // If no free key is found, the row stays unchanged, is not counted, and no
                // following row is removed because of it.
                if (!found)
                    continue;
                // Counted once here; the report counts such a row as one changed row and one gone
                // row, since the client deletes the old key and inserts the new one.
                ++e.rekeyed;
            }
            ++changed;
            // At most toRemove rows go, each the row just after a changed one; the last row of a
            // table is never chosen this way.
            if (int(gone.size()) < toRemove && r + 1 < n)
                gone << r + 1;
        }
        // Removes from the highest index down, so each removal leaves the indices still to remove
        // in place.
        std::sort(gone.begin(), gone.end(), std::greater<int>());
        for (int r : gone)
            table->rows.removeAt(r);
        e.removed = int(gone.size());
    }
    return selection;
}

void makeAnswers()
{
    std::fprintf(stderr, "Making the server's answers (large scale)...\n");
    // The order matters. The full answer is taken from the unchanged data. changedSelection then
    // fills the expected changes. selectForUser is replaced, and the second and stock answers are
    // both taken from that same changed selection.
    devserver::ServerData data = devserver::makeServerData(demo::Scale::Large, kSeed, kToday);
    const demo::DataSet selection = data.selectForUser(data.data, kUser);
    for (const devserver::TableInfo &info : devserver::serverTables()) {
        const demo::Table *t = devserver::findTable(selection, info.name);
        // Rows per table are recorded from the selection before any change, matching what the full
        // answer sends.
        ctx.expected[info.name].rows = t ? int(t->rows.size()) : 0;
    }
    ctx.fullAnswer = answerFrom(data);
    const demo::DataSet changed = changedSelection(selection);
    // The replacement ignores both its data and user arguments and always returns the changed
    // selection.
    data.selectForUser = [changed](const demo::DataSet &, const QString &) { return changed; };
    ctx.changedAnswer = answerFrom(data);
    ctx.stockAnswer = answerFrom(data, QStringLiteral("AtualizaEstoque"));
}

// The insert of both floors: every column the answer has, the stamp, and
// DESC_ADICIONAL's new campaigns marked as such.
QString insertStatement(const QString &table, const QStringList &columns)
{
    // For table T with columns A, B this gives "INSERT INTO T (A, B,DATA_ATUALIZACAO) VALUES (?,
    // ?, CURRENT_TIMESTAMP)". DESC_ADICIONAL also gets NOVO set to 'S'. Only the columns are
    // bound, so parameter i is column i.
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "));
    if (table == QLatin1String("DESC_ADICIONAL"))
        sql += QStringLiteral(",NOVO,DATA_ATUALIZACAO) VALUES (") + marks.join(QStringLiteral(", "))
            + QStringLiteral(", 'S', CURRENT_TIMESTAMP)");
    else
        sql += QStringLiteral(",DATA_ATUALIZACAO) VALUES (") + marks.join(QStringLiteral(", "))
            + QStringLiteral(", CURRENT_TIMESTAMP)");
    return sql;
}

Context::NativeValue nativeValue(const QVariant &typed)
{
    using Kind = Context::NativeValue::Kind;
    // A default value is Null, which is also what any null or invalid input returns.
    Context::NativeValue v;
    if (typed.isNull() || !typed.isValid())
        return v;
    const int type = typed.userType();
    // Money is checked first, by its registered type id. Its raw value is bound with scale -4, so
    // no conversion to double happens on this path.
    if (type == qMetaTypeId<Money>()) {
        v.kind = Kind::Integer;
        v.integer = typed.value<Money>().raw();
        v.scale = -4;
    } else if (type == QMetaType::LongLong || type == QMetaType::Int) {
        v.kind = Kind::Integer;
        v.integer = typed.toLongLong();
    } else if (type == QMetaType::Double) {
        v.kind = Kind::Double;
        v.real = typed.toDouble();
    } else if (type == QMetaType::QDate) {
        v.kind = Kind::Date;
        v.integer = typed.toDate().toJulianDay();
    } else if (type == QMetaType::QDateTime) {
        // A timestamp is split into its Julian day and the milliseconds since midnight; 08:00
        // gives 28800000.
        v.kind = Kind::Timestamp;
        v.integer = typed.toDateTime().date().toJulianDay();
        v.msecs = typed.toDateTime().time().msecsSinceStartOfDay();
    } else {
        // Any other type is sent as the UTF-8 of its toString text.
        v.kind = Kind::Text;
        v.text = typed.toString().toUtf8();
    }
    return v;
}

// The full answer's rows in the local columns' kinds, bound as the client
// binds them.
void prepareInsertRows()
{
    // Parses the full answer once, then unpacks and reads each Dados element's Compac text. A
    // failed unpack or parse ends the process.
    const json answer = json::parse(ctx.fullAnswer.constBegin(), ctx.fullAnswer.constEnd());
    for (const json &element : answer["Dados"]) {
        const auto text = sync::UnpackText(QString::fromStdString(element["Compac"].get<std::string>()));
        const auto ds = text ? sync::parseDataset(*text) : std::nullopt;
        if (!ds)
            qFatal("bad answer");
        Context::Prepared p;
        const db::TableName table = db::TableName::known(ds->table);
        p.table = table.text();
        QList<QPair<int, sync::FieldKind>> columns;
        for (int i = 0; i < ds->fields.size(); ++i) {
            // Server fields the local table does not know are dropped, in Prepared and in
            // NativeTable alike.
            const auto column = table.column(ds->fields.at(i).fieldName);
            if (!column)
                continue;
            p.columns << column->text();
            // Each pair keeps the field's position i in the server row, so row.value(i) reads the
            // right cell after other fields are dropped.
            columns << qMakePair(i, sync::describeColumn(column->definition()).kind());
        }
        Context::NativeTable native;
        native.insertSql = insertStatement(p.table, p.columns);
        native.columns = int(columns.size());
        native.cells.reserve(size_t(ds->rows.size()) * size_t(columns.size()));
        for (const QVariantList &row : ds->rows) {
            QVariantList out;
            out.reserve(columns.size());
            for (const auto &c : columns) {
                // QList::value gives an invalid QVariant for a missing cell, and a value
                // toFieldValue cannot convert is stored as null.
                const auto v = sync::toFieldValue(c.second, row.value(c.first));
                QVariant typed = v ? *v : QVariant();
                // The native cell is taken before the Money-to-double step below, so the native
                // path keeps the scaled integer while the Qt-driver rows bind a double.
                native.cells.push_back(nativeValue(typed));
                if (!typed.isNull() && (c.second == sync::FieldKind::Float || c.second == sync::FieldKind::Decimal))
                    typed = typed.value<Money>().toDouble();
                out << typed;
            }
            p.rows << out;
        }
        ctx.prepared << p;
        ctx.nativeRows.push_back(std::move(native));
    }
}

// ---------------------------------------------------------------------------
// The client

class RecordedTransport : public sync::HttpTransport
{
public:
    // Every send returns status 200 with the same recorded body, whatever the request. Only the
    // client's own reading, comparing and writing is timed.
    explicit RecordedTransport(const QByteArray &body) : m_body(body) {}
    sync::HttpAnswer send(const sync::HttpRequest &) override
    {
        sync::HttpAnswer a;
        a.status = 200;
        a.body = m_body; // shared, not copied
        return a;
    }

private:
    QByteArray m_body;
};

sync::WorkerUi &quietUi()
{
    // One WorkerUi for every session, made on the first call and kept until the process ends.
    static sync::WorkerUi ui;
    return ui;
}

bool clientSync(QSqlDatabase db, const QByteArray &answer, const QString &task = QStringLiteral("AtualizaGeral"))
{
    // Each call builds a new session over db, with the recorded answer as its transport.
    sync::ServerSession session(db, quietUi(), std::make_unique<RecordedTransport>(answer), sync::ServerConfig(),
                                QStringLiteral("Brenvale"));
    // The base URL and token are set up front. No request leaves the process, because the
    // transport answers every send itself.
    session.setServerBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    session.setServerToken(QStringLiteral("bench"));
    // Returns AtualizacaoTabelas's result; the callers set ctx.clientFailed when it is false.
    return sync::AtualizacaoTabelas(session, task);
}

// ---------------------------------------------------------------------------
// The literal way: MERGE texts with the values in the SQL, run as scripts of
// about 250 lines, each committed on its own.

QString quoted(QString text)
{
    // Single quotes are doubled and the text is wrapped, so it's becomes 'it''s'.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A value as the script writes it. A NULL is written as NULL: an empty text
// is no date or number for the database and would fail the whole script.
QString literal(sync::FieldKind kind, const QVariant &typed)
{
    if (typed.isNull())
        return QStringLiteral("NULL");
    switch (kind) {
    // Dates and timestamps are written as quoted dd.MM.yyyy texts, the timestamp with HH:mm:ss
    // after the date.
    case sync::FieldKind::Date:
        return quoted(typed.toDate().toString(QStringLiteral("dd.MM.yyyy")));
    case sync::FieldKind::DateTime:
        return quoted(typed.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    default:
        // Other kinds use the client's own valueText. A value it cannot write becomes ''.
        return quoted(sync::valueText(kind, typed).value_or(QString()));
    }
}

QString rowText(const QStringList &cells)
{
    // Cells joined with \x1f form one string per whole row or per key, used as set members to
    // compare server and local rows.
    return cells.join(QLatin1Char('\x1f'));
}

void literalTable(QSqlDatabase db, const sync::Dataset &data, Context::LiteralStats &stats)
{
    // Handles one table in stages. It converts the server rows, reads the local rows, runs the
    // table's preparations, writes MERGEs for server rows that differ, DELETEs for local keys the
    // server no longer sends, and finally runs the follow-ups.
    const db::TableName tableName = db::TableName::known(data.table);
    const QString table = tableName.text();
    struct Column
    {
        QString name;
        sync::FieldKind kind;
        int server;
        bool key;
    };
    QList<Column> columns;
    for (int i = 0; i < data.fields.size(); ++i) {
        const auto column = tableName.column(data.fields.at(i).fieldName);
        if (!column)
            continue;
        // Key columns: every column whose name occurs within "Index".
        const QString name = column->text();
        // The match is by substring of the upper-cased index, so index PRODUTO_ID;TABELA_ID marks
        // both of those columns as keys.
        columns.append({name, sync::describeColumn(column->definition()).kind(), i, data.index.toUpper().contains(name)});
    }
    QStringList names, keyNames;
    for (const Column &c : columns) {
        names << c.name;
        if (c.key)
            keyNames << c.name;
    }

    // Wraps the lines in EXECUTE BLOCK AS BEGIN … END and runs them as one statement, with no
    // explicit transaction around it. Lines are cleared whether or not the script failed, so
    // failed statements are not retried. An empty batch runs nothing.
    auto runScript = [&](QStringList &lines) {
        if (lines.isEmpty())
            return;
        QSqlQuery q(db);
        const QString script = QStringLiteral("EXECUTE BLOCK AS BEGIN \n") + lines.join(QLatin1Char('\n'))
            + QStringLiteral("\nEND");
        ++stats.scripts;
        if (!q.exec(script)) {
            ++stats.failedScripts;
            if (stats.firstError.isEmpty())
                stats.firstError = q.lastError().text();
        }
        lines.clear();
    };

    // Server rows in the local kinds, and their texts.
    QList<QVariantList> typedRows;
    QList<QStringList> cellRows;
    for (const QVariantList &row : data.rows) {
        QVariantList typed;
        QStringList cells;
        for (const Column &c : columns) {
            const auto v = sync::toFieldValue(c.kind, row.value(c.server));
            typed << (v ? *v : QVariant());
            // A null or unconvertible cell is written as \x01, so it never compares equal to an
            // empty text.
            cells << (v && !v->isNull() ? sync::valueText(c.kind, *v).value_or(QString()) : QStringLiteral("\x01"));
        }
        typedRows << typed;
        cellRows << cells;
    }
    // The local table, ordered by the key columns.
    QSet<QString> localRows;
    QList<QStringList> localKeys;
    QList<QVariantList> localKeyValues;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Selecting the same columns in the same order as the server rows lets the two row texts
        // be compared directly.
        QString sql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table;
        if (!keyNames.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + keyNames.join(QStringLiteral(", "));
        if (!q.exec(sql))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList cells, keyCells;
            QVariantList keyValues;
            for (int c = 0; c < columns.size(); ++c) {
                const auto v = sync::toFieldValue(columns.at(c).kind, q.value(c));
                // Local cells are converted exactly as the server cells are, so an unchanged row
                // yields the same text on both sides and is found in localRows.
                cells << (v && !v->isNull() ? sync::valueText(columns.at(c).kind, *v).value_or(QString()) : QStringLiteral("\x01"));
                if (columns.at(c).key) {
                    keyCells << cells.last();
                    // Typed key values are kept alongside their texts so each DELETE can write
                    // literals in the column's kind.
                    keyValues << (v ? *v : QVariant());
                }
            }
            localRows.insert(rowText(cells));
            localKeys << keyCells;
            localKeyValues << keyValues;
        }
    }

    // The engine's own preparations.
    for (const sync::BoundStatement &statement : sync::tablePreparations(table)) {
        // The client's own per-table preparation statements run here with their bound values.
        // Their errors are recorded as the first error, if none was kept yet, and do not stop the
        // run.
        QSqlQuery q(db);
        q.prepare(statement.sql);
        for (const auto &p : statement.params)
            q.bindValue(p.first, p.second);
        if (!q.exec() && stats.firstError.isEmpty())
            stats.firstError = q.lastError().text();
    }

    // Changed rows: server rows not in the local table (EXCEPT: distinct).
    QStringList batch;
    QSet<QString> seen;
    QSet<QString> serverKeys;
    // DESC_ADICIONAL's inserts also set NOVO to 'S', as insertStatement does for the baselines.
    const bool bonus = table == QLatin1String("DESC_ADICIONAL");
    for (int r = 0; r < cellRows.size(); ++r) {
        const QStringList &cells = cellRows.at(r);
        QStringList keyCells;
        for (int c = 0; c < columns.size(); ++c)
            if (columns.at(c).key)
                keyCells << cells.at(c);
        serverKeys.insert(rowText(keyCells));
        const QString text = rowText(cells);
        // Skips rows identical to a local row and repeats within the answer, so each distinct
        // changed or new row gets one MERGE.
        if (localRows.contains(text) || seen.contains(text))
            continue;
        seen.insert(text);
        const QVariantList &typed = typedRows.at(r);
        // For key K and value V this emits about 13 lines: MERGE INTO, USING ( SELECT 'k' AS K
        // FROM RDB$DATABASE )B, ON ( A.K=B.K ), WHEN MATCHED, UPDATE SET A.V='v' plus the stamp,
        // WHEN NOT MATCHED, INSERT (K, V,DATA_ATUALIZACAO), and VALUES ('k', 'v', stamp). A
        // 250-line script then holds about twenty rows.
        batch << QStringLiteral(" MERGE INTO ") + table + QStringLiteral(" A ");
        QString usingLine = QStringLiteral("  USING ( SELECT ");
        QString onLine = QStringLiteral(" ON ( ");
        bool first = true;
        for (int c = 0; c < columns.size(); ++c) {
            if (!columns.at(c).key)
                continue;
            const QString &name = columns.at(c).name;
            usingLine += (first ? QStringLiteral(" ") : QStringLiteral(", ")) + literal(columns.at(c).kind, typed.at(c))
                + QStringLiteral(" AS ") + name;
            onLine += (first ? QStringLiteral(" A.") : QStringLiteral(" AND A.")) + name + QStringLiteral("=B.") + name;
            first = false;
        }
        batch << usingLine + QStringLiteral(" FROM RDB$DATABASE )B ") << onLine + QStringLiteral(" ) ")
              << QStringLiteral(" WHEN MATCHED THEN ") << QStringLiteral(" UPDATE SET ");
        for (int c = 0; c < columns.size(); ++c)
            if (!columns.at(c).key)
                batch << QStringLiteral(" A.") + columns.at(c).name + QLatin1Char('=') + literal(columns.at(c).kind, typed.at(c))
                        + QStringLiteral(", ");
        batch << QStringLiteral(" A.DATA_ATUALIZACAO=CURRENT_DATE +CURRENT_TIME ") << QStringLiteral(" WHEN NOT MATCHED THEN  ")
              << QStringLiteral(" INSERT (") + names.join(QStringLiteral(", "))
                     + (bonus ? QStringLiteral(",NOVO,DATA_ATUALIZACAO) ") : QStringLiteral(",DATA_ATUALIZACAO) "))
              << QStringLiteral(" VALUES ( ");
        for (int c = 0; c < columns.size(); ++c)
            batch << QStringLiteral("        ") + literal(columns.at(c).kind, typed.at(c)) + QStringLiteral(", ");
        if (bonus)
            batch << QStringLiteral("'S', ");
        batch << QStringLiteral(" CURRENT_DATE+CURRENT_TIME ); ");
        ++stats.merges;
        // The flush comes after a whole statement, so a script can pass 250 lines by up to one
        // statement.
        if (batch.size() > 250)
            runScript(batch);
    }
    // Remaining MERGEs are flushed before any DELETE is added, so no script mixes the two.
    runScript(batch);

    // Vanished rows: local keys the server no longer sends.
    for (int r = 0; r < localKeys.size(); ++r) {
        // A table without key columns never deletes. A local key is kept when its text matches a
        // key the answer sent.
        if (keyNames.isEmpty() || serverKeys.contains(rowText(localKeys.at(r))))
            continue;
        QString line = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" A WHERE ");
        int k = 0;
        for (int c = 0; c < columns.size(); ++c) {
            if (!columns.at(c).key)
                continue;
            line += (k == 0 ? QStringLiteral(" A.") : QStringLiteral(" AND A.")) + columns.at(c).name + QLatin1Char('=')
                + literal(columns.at(c).kind, localKeyValues.at(r).at(k)) + QLatin1Char(' ');
            ++k;
        }
        batch << line + QStringLiteral(" ;");
        ++stats.deletes;
        if (batch.size() > 250)
            runScript(batch);
    }
    runScript(batch);

    try {
        // A DbError from the follow-ups is recorded like the other errors instead of ending the
        // run.
        sync::runTableFollowUps(db, table);
    } catch (const db::DbError &e) {
        if (stats.firstError.isEmpty())
            stats.firstError = e.message();
    }
}

void literalSync(QSqlDatabase db, const QByteArray &answerBody, Context::LiteralStats &stats)
{
    // Reset on each call, so the statistics show only the last iteration.
    stats = {};
    const json answer = json::parse(answerBody.constBegin(), answerBody.constEnd());
    for (const json &element : answer["Dados"]) {
        const auto text = sync::UnpackText(QString::fromStdString(element["Compac"].get<std::string>()));
        const auto ds = text ? sync::parseDataset(*text) : std::nullopt;
        if (!ds)
            qFatal("bad answer");
        literalTable(db, *ds, stats);
    }
}

// ---------------------------------------------------------------------------
// Memory

size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    // From glibc's mallinfo2: uordblks is the bytes allocated in the heap arenas and hblkhd the
    // bytes in mmapped blocks; together they are the heap in use.
    return mi.uordblks + mi.hblkhd;
}

size_t statusKb(const char *field)
{
    // Returns the number after field, in the kB the file states; "VmRSS:   123456 kB" gives
    // 123456. It returns 0 when the file cannot be read or the field is missing.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return size_t(line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong());
    return 0;
}

struct MemoryFigures
{
    double peakHeapMb = 0;
    double peakResidentMb = 0;
    double heapAfterMb = 0;
    bool residentPeakExact = false;
};

// One full synchronisation with the heap sampled every millisecond on a
// second thread and the resident high-water mark reset before it.
MemoryFigures measureFullSyncMemory()
{
    MemoryFigures m;
    QSqlDatabase db = openCopyOf(ctx.freshTemplate);
    // Trimming first returns freed memory to the system, so the idle resident figure does not
    // include memory the allocator still holds from setup.
    malloc_trim(0);
    const size_t heapIdle = heapInUse();
    const size_t residentIdleKb = statusKb("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the kernel's resident high-water mark. When that works, VmHWM
    // after the run gives the exact peak; otherwise only the 1 ms samples count and the report
    // says so.
    m.residentPeakExact = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    std::atomic<bool> done{false};
    // Both peaks start at the idle values and only grow, so the differences computed below are
    // never negative.
    std::atomic<size_t> peakHeap{heapIdle};
    std::atomic<size_t> peakResidentKb{residentIdleKb};
    // The sampler thread is the only writer while it runs. main reads the peaks only after join,
    // so no update is lost.
    std::thread sampler([&] {
        while (!done.load()) {
            peakHeap = std::max(peakHeap.load(), heapInUse());
            peakResidentKb = std::max(peakResidentKb.load(), statusKb("VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool ok = clientSync(db, ctx.fullAnswer);
    done = true;
    sampler.join();
    if (!ok)
        ctx.clientFailed = true;
    if (m.residentPeakExact)
        peakResidentKb = std::max(peakResidentKb.load(), statusKb("VmHWM:"));
    malloc_trim(0);
    // Heap figures are bytes turned into MB; resident figures are kB turned into MB.
    m.peakHeapMb = double(peakHeap - heapIdle) / (1024.0 * 1024.0);
    m.peakResidentMb = double(peakResidentKb - residentIdleKb) / 1024.0;
    // Heap still allocated above idle right after the run, before the connection closes. It can be
    // negative, which the report's sign shows.
    m.heapAfterMb = (double(heapInUse()) - double(heapIdle)) / (1024.0 * 1024.0);
    // The work file keeps this full synchronisation's result, which main then copies to
    // syncedFile.
    closeWork();
    return m;
}

// ---------------------------------------------------------------------------
// Where the time of a run goes: the main thread's CPU time and its time
// waiting for a core (from the scheduler), and the database's page reads
// and writes. What remains of the wall time is mostly the wait for the disk
// (forced writes).

struct ThreadTimes
{
    double cpu = 0;    // seconds on a core
    double queued = 0; // seconds runnable but waiting for a core
};

ThreadTimes mainThreadTimes()
{
    // The first two fields of the thread's schedstat are nanoseconds on a core and nanoseconds
    // queued for one. The file describes the calling thread, so begin and end must run on the
    // thread doing the work. All zeros if the file cannot be read.
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
    return {parts.value(0).toDouble() / 1e9, parts.value(1).toDouble() / 1e9};
}

struct RunStats
{
    // Sums over all runs of one probe; the report divides them by runs.
    int runs = 0;
    double cpu = 0, queued = 0;
    qint64 pageReads = 0, pageWrites = 0;
};
// Keyed by probe name, and each probe name equals its registered benchmark name, so the report can
// match these sums with the collector's wall times.
std::map<std::string, RunStats> runStats;

class Probe
{
public:
    // begin and end are called while the benchmark's timing is paused, so reading /proc and the
    // monitoring query are never timed.
    explicit Probe(const char *name) : m_name(name) {}
    void begin() { m_start = mainThreadTimes(); }
    void end(QSqlDatabase db)
    {
        const ThreadTimes now = mainThreadTimes();
        RunStats &s = runStats[m_name];
        ++s.runs;
        s.cpu += now.cpu - m_start.cpu;
        s.queued += now.queued - m_start.queued;
        QSqlQuery q(db);
        // Page reads and writes come from the engine's monitoring tables for the database, read on
        // the run's own connection. If the query fails, only the times are added.
        if (q.exec(QStringLiteral("SELECT i.MON$PAGE_READS, i.MON$PAGE_WRITES FROM MON$DATABASE d "
                                  "JOIN MON$IO_STATS i ON i.MON$STAT_ID = d.MON$STAT_ID"))
            && q.next()) {
            s.pageReads += q.value(0).toLongLong();
            s.pageWrites += q.value(1).toLongLong();
        }
    }

private:
    std::string m_name;
    ThreadTimes m_start;
};

// ---------------------------------------------------------------------------
// Benchmarks

// Rows per table after a run, to check that the literal scripts wrote what
// the client writes.
QMap<QString, qint64> tableCounts(QSqlDatabase db)
{
    QMap<QString, qint64> out;
    // COUNT(*) of every server table under its local name, so two runs can be compared table by
    // table.
    for (const devserver::TableInfo &info : devserver::serverTables())
        out[info.name] = db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + db::TableName::known(info.name).text()).toLongLong();
    return out;
}

void BM_InsertBaseline(benchmark::State &state)
{
    qint64 rows = 0;
    Probe probe("InsertBaseline");
    for (auto _ : state) {
        // Copying the template and opening it happen with timing paused.
        state.PauseTiming();
        QSqlDatabase db = openCopyOf(ctx.freshTemplate);
        probe.begin();
        state.ResumeTiming();
        rows = 0;
        for (const Context::Prepared &p : ctx.prepared) {
            // One transaction per table, committed after its last row, like the native baseline.
            db::Transaction t(db);
            // Deleting template rows in the same transaction leaves each table with only the
            // answer's rows, as a full synchronisation does.
            if (ctx.tablesWithTemplateRows.contains(p.table))
                db::exec(db, QStringLiteral("DELETE FROM ") + p.table);
            const QString sql = insertStatement(p.table, p.columns);
            QSqlQuery q(db);
            if (!q.prepare(sql))
                qFatal("%s", qPrintable(q.lastError().text()));
            for (const QVariantList &row : p.rows) {
                // Values are bound by position, in the same order as insertStatement's columns.
                for (int i = 0; i < row.size(); ++i)
                    q.bindValue(i, row.at(i));
                if (!q.exec())
                    qFatal("%s: %s", qPrintable(p.table), qPrintable(q.lastError().text()));
                ++rows;
            }
            t.commit();
        }
        state.PauseTiming();
        probe.end(db);
        state.ResumeTiming();
    }
    closeWork();
    // Rows of the last iteration; every iteration inserts the same number.
    state.counters["rows"] = double(rows);
}

// The floor: the same rows, already in the engine's types, inserted through
// the engine's own statement interface, one prepared INSERT and one
// transaction per table, on a native attachment of the same file.
void BM_InsertNative(benchmark::State &state)
{
    using Kind = Context::NativeValue::Kind;
    qint64 rows = 0;
    Probe probe("InsertNative");
    for (auto _ : state) {
        state.PauseTiming();
        QSqlDatabase db = openCopyOf(ctx.freshTemplate);
        probe.begin();
        state.ResumeTiming();
        rows = 0;
        // A native attachment for this connection, through the engine's own statement interface
        // instead of the Qt driver.
        db::NativeAttachment attachment(db);
        if (!attachment.ok())
            qFatal("%s", qPrintable(attachment.error()));
        for (size_t t = 0; t < ctx.nativeRows.size(); ++t) {
            const Context::NativeTable &table = ctx.nativeRows[t];
            // The table name comes from prepared at the same index; both lists were filled in the
            // same order.
            const QString &name = ctx.prepared.at(qsizetype(t)).table;
            try {
                db::NativeTransaction transaction(attachment);
                if (ctx.tablesWithTemplateRows.contains(name))
                    transaction.exec(QStringLiteral("DELETE FROM ") + name);
                db::NativeStatement insert = transaction.prepare(table.insertSql);
                const size_t columns = size_t(table.columns);
                // Steps one row at a time: with 8 columns, cells 0–7 are the first row and 8–15
                // the second. A trailing group shorter than a row is never executed.
                for (size_t at = 0; at + columns <= table.cells.size(); at += columns) {
                    for (size_t c = 0; c < columns; ++c) {
                        const Context::NativeValue &v = table.cells[at + c];
                        const int p = int(c);
                        switch (v.kind) {
                        case Kind::Null:
                            insert.bindNull(p);
                            break;
                        case Kind::Integer:
                            insert.bindInteger(p, v.integer, v.scale);
                            break;
                        case Kind::Double:
                            insert.bindDouble(p, v.real);
                            break;
                        case Kind::Text:
                            insert.bindUtf8(p, v.text);
                            break;
                        case Kind::Date:
                            insert.bindJulianDay(p, v.integer);
                            break;
                        case Kind::Timestamp:
                            insert.bindJulianTimestamp(p, v.integer, v.msecs);
                            break;
                        }
                    }
                    insert.execute();
                    ++rows;
                }
                transaction.commit();
            } catch (const db::DbError &e) {
                // Any engine error ends the process, naming the table.
                qFatal("%s: %s", qPrintable(name), qPrintable(e.message()));
            }
        }
        state.PauseTiming();
        probe.end(db);
        state.ResumeTiming();
    }
    closeWork();
    state.counters["rows"] = double(rows);
}

// The client's synchronisation of `task` with `answer`, each iteration on a
// fresh copy of `file`.
void timeClientSync(benchmark::State &state, const char *name, const QString &file, const QByteArray &answer,
                    const QString &task)
{
    // The same paused-setup pattern as the baselines, with one client synchronisation per
    // iteration.
    Probe probe(name);
    for (auto _ : state) {
        state.PauseTiming();
        QSqlDatabase db = openCopyOf(file);
        probe.begin();
        state.ResumeTiming();
        if (!clientSync(db, answer, task))
            ctx.clientFailed = true;
        state.PauseTiming();
        probe.end(db);
        state.ResumeTiming();
    }
    closeWork();
}

void BM_ClientFull(benchmark::State &state)
{
    // A full synchronisation on an empty, freshly upgraded file.
    timeClientSync(state, "ClientFull", ctx.freshTemplate, ctx.fullAnswer, QStringLiteral("AtualizaGeral"));
}

void BM_ClientSecond(benchmark::State &state)
{
    Probe probe("ClientSecond");
    for (auto _ : state) {
        state.PauseTiming();
        // Starts from the full synchronisation's result, so only the changed rows and the vanished
        // rows need writing.
        QSqlDatabase db = openCopyOf(ctx.syncedFile);
        // The counters are reset before each run and copied after it, so secondCounts holds the
        // last run's statements only.
        sync::resetTableSyncCounts();
        probe.begin();
        state.ResumeTiming();
        if (!clientSync(db, ctx.changedAnswer))
            ctx.clientFailed = true;
        state.PauseTiming();
        probe.end(db);
        ctx.secondCounts = sync::tableSyncCounts();
        state.ResumeTiming();
    }
    // The connection is still open on the last iteration's result, so counting here gives what
    // that run left.
    ctx.clientSecondRows = tableCounts(db::connection());
    closeWork();
}

// The stock refresh onto a synchronised database, with the changes of the
// second answer.
void BM_StockRefresh(benchmark::State &state)
{
    // The stock task runs onto the synchronised file, with the answer made from the same changed
    // data as the second synchronisation.
    timeClientSync(state, "StockRefresh", ctx.syncedFile, ctx.stockAnswer, QStringLiteral("AtualizaEstoque"));
}

// The literal way from a database file and an answer; returns the row
// counts it leaves.
QMap<QString, qint64> runLiteral(benchmark::State &state, const char *name, const QString &file,
                                 const QByteArray &answer, Context::LiteralStats &stats)
{
    Probe probe(name);
    for (auto _ : state) {
        state.PauseTiming();
        QSqlDatabase db = openCopyOf(file);
        probe.begin();
        state.ResumeTiming();
        literalSync(db, answer, stats);
        state.PauseTiming();
        probe.end(db);
        state.ResumeTiming();
    }
    // Row counts from the last iteration's file, still open here.
    const auto rows = tableCounts(db::connection());
    closeWork();
    state.counters["scripts"] = double(stats.scripts);
    return rows;
}

void BM_LiteralFull(benchmark::State &state)
{
    // A literal full run starts from the same empty template as ClientFull.
    ctx.literalFullRows = runLiteral(state, "LiteralFull", ctx.freshTemplate, ctx.fullAnswer, ctx.literalFull);
}

void BM_LiteralSecond(benchmark::State &state)
{
    // A literal second run starts from the client's full result, like ClientSecond.
    ctx.literalSecondRows = runLiteral(state, "LiteralSecond", ctx.syncedFile, ctx.changedAnswer, ctx.literalSecond);
}

// What every synchronisation does before it can write: the answer read,
// each table unpacked and its dataset read.
void BM_ParseAnswer(benchmark::State &state)
{
    for (auto _ : state) {
        // The UTF-8 unpack and parse, with no database involved. No probe is used, so this
        // benchmark has no line in the where-the-time-goes table.
        const json answer = json::parse(ctx.fullAnswer.constBegin(), ctx.fullAnswer.constEnd());
        for (const json &element : answer["Dados"]) {
            const auto bytes = sync::UnpackUtf8(QString::fromStdString(element["Compac"].get<std::string>()));
            benchmark::DoNotOptimize(sync::parseDatasetUtf8(*bytes));
        }
    }
}

// Every local row of the synchronised tables read through the client's
// interface (the engine's own statement interface), each cell handed over
// without conversion; `select` gives each table's statement.
void timeLocalRead(benchmark::State &state, const char *name,
                   const std::function<QString(const Context::Prepared &)> &select)
{
    // Reads the synchronised file, one select per prepared table. Each row is only counted, and a
    // failed read ends the process.
    Probe probe(name);
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QSqlDatabase db = openCopyOf(ctx.syncedFile);
        probe.begin();
        state.ResumeTiming();
        rows = 0;
        db::NativeRows native(db);
        for (const Context::Prepared &p : ctx.prepared) {
            const bool ok = native.forEachRow(select(p), [&rows](const db::NativeCell *cells, int count) {
                benchmark::DoNotOptimize(cells);
                benchmark::DoNotOptimize(count);
                ++rows;
            });
            if (!ok)
                qFatal("%s", qPrintable(native.error()));
        }
        state.PauseTiming();
        probe.end(db);
        state.ResumeTiming();
    }
    closeWork();
    state.counters["rows"] = double(rows);
}

// What a synchronisation onto filled tables adds: every column of every
// local row.
void BM_ReadLocal(benchmark::State &state)
{
    // Every column the answer sends, with no filter.
    timeLocalRead(state, "ReadLocal", [](const Context::Prepared &p) {
        return QStringLiteral("SELECT ") + p.columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + p.table;
    });
}

// The other way to read what the comparison needs: the key columns and one
// digest of the other columns computed by the engine (every value as text,
// joined, HASH()), so that fewer bytes leave the engine.
void BM_ReadLocalDigest(benchmark::State &state)
{
    // With keys PRODUTO_ID and TABELA_ID and values PRECO and PRAZO this gives SELECT PRODUTO_ID,
    // TABELA_ID, HASH(COALESCE(CAST(PRECO AS VARCHAR(400)), '~') || '|' || COALESCE(CAST(PRAZO AS
    // VARCHAR(400)), '~')) FROM the table. '~' stands for null, so a null and an empty text hash
    // differently; a table with no value columns gets the digest 0.
    timeLocalRead(state, "ReadLocalDigest", [](const Context::Prepared &p) {
        const auto request = sync::tableRequest(p.table);
        QStringList keys, values;
        for (const QString &column : p.columns) {
            // Key columns come from the client's own table request, not from the server's index
            // text.
            if (request->keys.contains(request->table.knownColumn(column)))
                keys << column;
            else
                values << QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(400)), '~')").arg(column);
        }
        const QString digest = values.isEmpty() ? QStringLiteral("0")
                                                : QStringLiteral("HASH(") + values.join(QStringLiteral(" || '|' || ")) + QLatin1Char(')');
        return QStringLiteral("SELECT ") + keys.join(QStringLiteral(", ")) + QStringLiteral(", ") + digest + QStringLiteral(" FROM ")
            + p.table;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The work file and the synced file live in this temporary folder, which QTemporaryDir removes
    // when main ends.
    QTemporaryDir home;
    bench::useProgramFolder(home, kToday);
    ScriptedDialogPresenter dialogs; // a failing table's message is kept, not shown

    QString error;
    // The upgraded template is kept in the build folder across runs, so it is upgraded once per
    // version.
    const QString data = QStringLiteral(QUORVEL_BINARY_DIR) + QStringLiteral("/bench-data");
    QDir().mkpath(data);
    ctx.freshTemplate = data + QStringLiteral("/sync-fresh-%1.FBD").arg(QStringLiteral(QUORVEL_VERSION));
    if (!upgradedTemplate(ctx.freshTemplate, &error)) {
        std::fprintf(stderr, "cannot prepare the database: %s\n", qPrintable(error));
        return 1;
    }
    ctx.workFile = home.filePath(QStringLiteral("db/DB.FBD"));
    ctx.syncedFile = home.filePath(QStringLiteral("synced.FBD"));

    bool forcedWrites = false;
    {
        QSqlDatabase db = openCopyOf(ctx.freshTemplate);
        // Reads whether forced writes are on in the template copy; the report prints it because it
        // governs how long writes wait for the disk.
        forcedWrites = db::scalar(db, QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt() == 1;
        for (const devserver::TableInfo &info : devserver::serverTables())
            if (db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + db::TableName::known(info.name).text()).toLongLong() > 0)
                ctx.tablesWithTemplateRows << info.name;
        closeWork();
    }

    // Order matters: prepareInsertRows reads the full answer, so the answers must be made first.
    makeAnswers();
    prepareInsertRows();
    qint64 totalRows = 0;
    for (const Context::Prepared &p : ctx.prepared)
        totalRows += p.rows.size();

    // Memory, on the first full synchronisation of the process; its result
    // is the starting point of every second synchronisation.
    const MemoryFigures memory = measureFullSyncMemory();
    // measureFullSyncMemory above also did the first full synchronisation. The work file it left
    // becomes the starting point for ClientSecond, StockRefresh, LiteralSecond and the local
    // reads.
    QFile::remove(ctx.syncedFile);
    QFile::copy(ctx.workFile, ctx.syncedFile);
    QMap<QString, qint64> clientRows;
    {
        QSqlDatabase db = openCopyOf(ctx.syncedFile);
        // The client's full-result row counts, used to check LiteralFull and the TABELA_PRECO_ITEM
        // warning.
        clientRows = tableCounts(db);
        closeWork();
    }

    // Iteration counts come from the environment, defaulting to 2 for full runs, 3 for second runs
    // and reads, and 1 for literal runs.
    const int fullIterations = envInt("QUORVEL_BENCH_SYNC_FULL_ITERATIONS", 2);
    const int secondIterations = envInt("QUORVEL_BENCH_SYNC_SECOND_ITERATIONS", 3);
    const int literalIterations = envInt("QUORVEL_BENCH_SYNC_LITERAL_ITERATIONS", 1);
    benchmark::Initialize(&argc, argv);
    auto timed = [](benchmark::internal::Benchmark *b, int iterations) {
        // A fixed iteration count, wall time as the measure, and process CPU time, which includes
        // the client's other threads as well as the main one.
        b->Unit(benchmark::kMillisecond)->Iterations(iterations)->UseRealTime()->MeasureProcessCPUTime();
    };
    timed(benchmark::RegisterBenchmark("InsertNative", BM_InsertNative), fullIterations);
    timed(benchmark::RegisterBenchmark("InsertBaseline", BM_InsertBaseline), fullIterations);
    timed(benchmark::RegisterBenchmark("ClientFull", BM_ClientFull), fullIterations);
    timed(benchmark::RegisterBenchmark("ClientSecond", BM_ClientSecond), secondIterations);
    timed(benchmark::RegisterBenchmark("StockRefresh", BM_StockRefresh), secondIterations);
    timed(benchmark::RegisterBenchmark("ParseAnswer", BM_ParseAnswer), secondIterations);
    timed(benchmark::RegisterBenchmark("ReadLocal", BM_ReadLocal), secondIterations);
    timed(benchmark::RegisterBenchmark("ReadLocalDigest", BM_ReadLocalDigest), secondIterations);
    timed(benchmark::RegisterBenchmark("LiteralSecond", BM_LiteralSecond), literalIterations);
    timed(benchmark::RegisterBenchmark("LiteralFull", BM_LiteralFull), literalIterations);
    quorvel::bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // A benchmark missing from the collector gives 0. Each figure below is printed only when both
    // of its times are above zero, so no ratio divides by zero.
    auto wall = [&](const char *name) {
        const auto it = collector.seconds.find(name);
        return it == collector.seconds.end() ? 0.0 : it->second;
    };
    auto cpu = [&](const char *name) {
        const auto it = collector.cpuSeconds.find(name);
        return it == collector.cpuSeconds.end() ? 0.0 : it->second;
    };
    auto verdict = [](bool ok) { return ok ? "met" : "NOT MET"; };
    const double full = wall("ClientFull"), insert = wall("InsertBaseline"), native = wall("InsertNative"),
                 second = wall("ClientSecond"),
                 literalFull = wall("LiteralFull"), literalSecond = wall("LiteralSecond");

    std::printf("\nTable synchronisation, large scale, user %s: %lld rows in %d tables, answer %.1f MB "
                "(second answer %.1f MB); forced writes %s\n",
                qPrintable(kUser), totalRows, int(ctx.prepared.size()), ctx.fullAnswer.size() / 1048576.0,
                ctx.changedAnswer.size() / 1048576.0, forcedWrites ? "on" : "off");
    if (ctx.clientFailed)
        std::printf("THE CLIENT REPORTED FAILURE: %s\n", qPrintable(dialogs.texts().join(QStringLiteral(" | "))));
    std::printf("%-46s %12s %12s %9s %8s\n", "figure", "measured", "baseline", "ratio", "target");
    // The full sync must take at most 1.1 times the native inserts: 1050 ms against 1000 ms gives
    // 1.05x, met.
    if (full > 0 && native > 0) {
        std::printf("%-46s %10.0f ms %10.0f ms %8.2fx %8s  (<= 1.1x)\n", "full sync vs native prepared inserts",
                    full * 1e3, native * 1e3, full / native, verdict(full / native <= 1.1));
        std::printf("%-46s %10.0f ms %10.0f ms %8.2fx\n", "  same, CPU time", cpu("ClientFull") * 1e3,
                    cpu("InsertNative") * 1e3, cpu("ClientFull") / cpu("InsertNative"));
    }
    if (full > 0 && insert > 0) {
        std::printf("%-46s %10.0f ms %10.0f ms %8.2fx %8s  (<= 0.6x)\n", "full sync vs Qt-driver prepared inserts",
                    full * 1e3, insert * 1e3, full / insert, verdict(full / insert <= 0.6));
        std::printf("%-46s %10.0f ms %10.0f ms %8.2fx\n", "  same, CPU time", cpu("ClientFull") * 1e3,
                    cpu("InsertBaseline") * 1e3, cpu("ClientFull") / cpu("InsertBaseline"));
    }
    if (native > 0 && insert > 0)
        std::printf("%-46s %10.0f ms %10.0f ms %8.2fx\n", "native vs Qt-driver prepared inserts", native * 1e3,
                    insert * 1e3, native / insert);
    if (second > 0 && full > 0) {
        // As a percentage of the full sync: 120 ms against 1000 ms prints 12.0 %, within the 15 %
        // target.
        std::printf("%-46s %10.0f ms %10.0f ms %7.1f %% %8s  (<= 15 %%)\n", "second sync (1 % changed) vs full",
                    second * 1e3, full * 1e3, 100 * second / full, verdict(second / full <= 0.15));
        std::printf("%-46s %10.0f ms %10.0f ms %7.1f %%\n", "  same, CPU time", cpu("ClientSecond") * 1e3,
                    cpu("ClientFull") * 1e3, 100 * cpu("ClientSecond") / cpu("ClientFull"));
    }
    if (const double stock = wall("StockRefresh"); stock > 0 && full > 0) {
        std::printf("%-46s %10.0f ms %10.0f ms %7.1f %% %8s  (<= 5 %%)\n", "stock refresh (1 % of stock changed) vs full",
                    stock * 1e3, full * 1e3, 100 * stock / full, verdict(stock / full <= 0.05));
        std::printf("%-46s %10.0f ms %10.0f ms %7.1f %%\n", "  same, CPU time", cpu("StockRefresh") * 1e3,
                    cpu("ClientFull") * 1e3, 100 * cpu("StockRefresh") / cpu("ClientFull"));
    }
    if (literalFull > 0 && full > 0)
        std::printf("%-46s %10.0f ms %10.0f ms %7.1fx faster  (CPU %.0f ms vs %.0f ms)\n",
                    "full sync: client vs literal MERGE scripts", full * 1e3, literalFull * 1e3, literalFull / full,
                    cpu("ClientFull") * 1e3, cpu("LiteralFull") * 1e3);
    if (literalSecond > 0 && second > 0)
        std::printf("%-46s %10.0f ms %10.0f ms %7.1fx faster  (CPU %.0f ms vs %.0f ms)\n",
                    "second sync: client vs literal MERGE scripts", second * 1e3, literalSecond * 1e3,
                    literalSecond / second, cpu("ClientSecond") * 1e3, cpu("LiteralSecond") * 1e3);
    // The verdict needs both the heap peak and the resident peak at or under 400 MB, though only
    // the heap peak appears in the measured column.
    std::printf("%-46s %10.1f MB %12s %9s %8s  (<= 400 MB; resident peak %+.1f MB%s; heap left after %+.1f MB)\n",
                "peak heap above idle during a full sync", memory.peakHeapMb, "-", "-",
                verdict(memory.peakHeapMb <= 400 && memory.peakResidentMb <= 400), memory.peakResidentMb,
                memory.residentPeakExact ? "" : ", sampled", memory.heapAfterMb);
    if (wall("ReadLocalDigest") > 0 && wall("ReadLocal") > 0)
        std::printf("%-46s %10.0f ms %10.0f ms   (CPU %.0f ms vs %.0f ms: keys and an engine digest vs every column)\n",
                    "local rows read: keys + digest; every column", wall("ReadLocalDigest") * 1e3, wall("ReadLocal") * 1e3,
                    cpu("ReadLocalDigest") * 1e3, cpu("ReadLocal") * 1e3);
    if (wall("ParseAnswer") > 0 && wall("ReadLocal") > 0)
        std::printf("%-46s %10.0f ms %10.0f ms   (CPU %.0f ms + %.0f ms: what any sync onto filled tables reads "
                    "before it writes)\n",
                    "answer read + unpacked + parsed; local rows read", wall("ParseAnswer") * 1e3, wall("ReadLocal") * 1e3,
                    cpu("ParseAnswer") * 1e3, cpu("ReadLocal") * 1e3);

    std::printf("\nWhere the wall time goes, per run (main thread, which compares and writes; the rest of the wall time "
                "is waiting for the disk or for the reader thread, which unpacks the next table)\n");
    std::printf("%-16s %10s %10s %12s %10s %12s %12s\n", "run", "wall ms", "CPU ms", "queued ms", "rest ms",
                "page writes", "page reads");
    // A std::map, so runs print in name order; ParseAnswer never appears because it has no probe.
    for (const auto &[name, st] : runStats) {
        if (st.runs == 0)
            continue;
        // Rest is the wall time spent neither on a core nor queued for one, by the definitions
        // above.
        const double w = wall(name.c_str()), c = st.cpu / st.runs, qd = st.queued / st.runs;
        std::printf("%-16s %10.0f %10.0f %12.0f %10.0f %12lld %12lld\n", name.c_str(), w * 1e3, c * 1e3, qd * 1e3,
                    (w - c - qd) * 1e3, st.pageWrites / st.runs, st.pageReads / st.runs);
    }
    for (const auto *s : {&ctx.literalFull, &ctx.literalSecond})
        if (s->scripts > 0)
            std::printf("literal %s: %lld merges, %lld deletes in %lld scripts, %lld failed%s%s\n",
                        s == &ctx.literalFull ? "full" : "second", s->merges, s->deletes, s->scripts, s->failedScripts,
                        s->firstError.isEmpty() ? "" : ": ", qPrintable(s->firstError.left(200)));

    // Statements of the second synchronisation against the rows that changed.
    std::printf("\nSecond synchronisation, per table: rows sent, rows changed by the server (changed values + new keys, "
                "gone + old keys), what the client wrote\n");
    std::printf("%-32s %8s %8s %8s %8s %8s %10s %s\n", "table", "rows", "changed", "gone", "upserts", "deletes",
                "statements", "");
    qint64 expectedWrites = 0, writes = 0, statements = 0;
    bool allMatch = true;
    for (const devserver::TableInfo &info : devserver::serverTables()) {
        const Expected &e = ctx.expected.value(info.name);
        const sync::TableSyncCounts c = ctx.secondCounts.value(info.name);
        // A rekeyed row counts as one change and one gone row. With 20 changed, 0 rekeyed and 4
        // removed, the table must show exactly 20 upserts and 4 deletes.
        const int expChanged = e.changed + e.rekeyed, expGone = e.removed + e.rekeyed;
        // Only an exact match on both counts passes, so writing extra unchanged rows also shows as
        // differing.
        const bool match = c.changed == expChanged && c.vanished == expGone;
        allMatch = allMatch && match;
        expectedWrites += expChanged + expGone;
        writes += c.changed + c.vanished;
        statements += c.statements;
        std::printf("%-32s %8d %8d %8d %8lld %8lld %10lld %s\n", qPrintable(info.name), e.rows, expChanged, expGone,
                    c.changed, c.vanished, c.statements, match ? "" : "<- differs");
    }
    std::printf("%-32s %8lld %8s %8s %8lld %8s %10lld\n", "total", totalRows, "", "", writes, "", statements);
    std::printf("rows changed or gone on the server: %lld; row statements of the client: %lld (%s); all statements "
                "including the tables' preparations and follow-ups: %lld\n",
                expectedWrites, writes, allMatch ? "exactly those rows" : "NOT only those rows", statements);
    // Printed only if LiteralFull ran; it compares every table's row count with the client's full
    // result.
    if (!ctx.literalFullRows.isEmpty())
        std::printf("literal full: row counts %s the client's\n",
                    ctx.literalFullRows == clientRows ? "equal to" : "DIFFERENT FROM");
    if (!ctx.literalSecondRows.isEmpty() && !ctx.clientSecondRows.isEmpty())
        std::printf("literal second: row counts %s the client's\n",
                    ctx.literalSecondRows == ctx.clientSecondRows ? "equal to" : "DIFFERENT FROM");
    // An empty TABELA_PRECO_ITEM after the client's full run is reported on its own, apart from
    // the other checks.
    if (clientRows.value(QStringLiteral("TABELA_PRECO_ITEM")) == 0)
        std::printf("warning: the client's full synchronisation left TABELA_PRECO_ITEM empty\n");
    return 0;
}
