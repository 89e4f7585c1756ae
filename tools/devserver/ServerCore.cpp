/*
 * Answers the dev server's HTTP requests. handle() serves catalogue GETs from a copy of the data;
 * for any other request it counts it, applies the one-time scheduled data change and spends any
 * matching fault rule under the mutex. route() then sends the request to the directory login and
 * address, the API login, or a token-checked operation: table update, order upload, returns, user
 * validation or the UpdatesService. Tokens, accepted orders, request counts, fault counters and
 * the data set are shared state guarded by m_mutex; the private helpers tokenUser, issueToken,
 * takeFault, takeTableFault and applyScheduledChange expect the caller to hold it. Order statuses
 * are never stored; each returns request derives them from the time since acceptance.
 */
#include "ServerCore.h"

#include "CatalogPages.h"

#include "base/Clock.h"
#include "db/Schema.h"
#include "sync/Dataset.h"
#include "sync/PackedText.h"
#include "sync/ServerAddress.h"
#include "sync/WireFormat.h"

#include <QRandomGenerator>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace quorvel::devserver {

using json = nlohmann::ordered_json;
using sync::fromStd;
using sync::stringMember;
using sync::toStd;

namespace {

// operationName takes the path segment after this prefix as the operation name.
const QString kDatasnapPrefix = QStringLiteral("/datasnap/rest/TSMExemplo/");

// Serialises `body` compactly; contentType keeps HttpReply's default.
HttpReply jsonReply(int status, const json &body)
{
    HttpReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

// Every refusal has the shape {"Erro":[{"Obs": obs}]}, e.g. refusal(401, "token expirado") gives
// status 401 with {"Erro":[{"Obs":"token expirado"}]}.
HttpReply refusal(int status, const char *obs)
{
    json body = json::object();
    json erro = json::array();
    erro.push_back(json{{"Obs", obs}});
    body["Erro"] = std::move(erro);
    return jsonReply(status, body);
}

HttpReply plain(int status, const QByteArray &text, const QByteArray &type = "text/plain; charset=utf-8")
{
    HttpReply r;
    r.status = status;
    r.body = text;
    r.contentType = type;
    return r;
}

std::optional<json> parseObject(const QByteArray &body)
{
    // Parsed without exceptions: bad JSON gives a discarded value. That, and any top level that is
    // not an object (array, string, null), comes back empty, and callers answer 400.
    json parsed = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

bool isDigits(const QString &text)
{
    // True only for a non-empty run of ASCII '0'..'9'; signs, blanks and other Unicode digits
    // fail.
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Order numbers compare as numbers: "00042" and "42" are the same order.
QString numberKey(const QString &text)
{
    // Text with non-digits comes back trimmed with its zeros kept; "000" becomes "0" because the
    // loop always leaves one character.
    const QString t = text.trimmed();
    if (!isDigits(t))
        return t;
    QString stripped = t;
    while (stripped.size() > 1 && stripped.startsWith(QLatin1Char('0')))
        stripped.remove(0, 1);
    return stripped;
}

quint32 stableHash(const QString &text)
{
    // 32-bit multiply-xor hash over the UTF-16 code units. It depends only on the text, so
    // returns() gets the same served quantity for the same order and product on every call.
    quint32 h = 2166136261u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

bool isNumericColumn(const QString &table, const QString &column, bool *whole)
{
    // The column is found case-insensitively in the local schema. INTEGER counts as whole; NUMERIC
    // is whole unless its size holds a comma, so "(15,2)" is fractional and "(10)" whole. Any
    // other type, or an unknown column, returns false and leaves *whole untouched.
    for (const db::ColumnDef &c : db::tableColumns(table))
        if (c.column.compare(column, Qt::CaseInsensitive) == 0) {
            if (c.type == QLatin1String("INTEGER"))
                *whole = true;
            else if (c.type == QLatin1String("NUMERIC"))
                *whole = !c.size.contains(QLatin1Char(','));
            else
                return false;
            return true;
        }
    return false;
}

// The dataset of one table as the server sends it.
sync::Dataset tableDataset(const demo::DataSet &selection, const TableInfo &info)
{
    // The columns come from the selection's table when it has one; otherwise they come from the
    // local schema without DATA_ATUALIZACAO, and the dataset has no rows. Columns unknown to the
    // schema are described as VARCHAR(200).
    sync::Dataset ds;
    ds.table = info.name;
    ds.index = info.index;
    // indexNames() reads ds.index, so the index is set first.
    const QStringList keys = ds.indexNames();
    const QList<db::ColumnDef> local = db::tableColumns(info.name);
    const demo::Table *table = findTable(selection, info.name);
    QStringList columns;
    if (table) {
        columns = table->columns;
    } else {
        for (const db::ColumnDef &c : local)
            if (c.column != QLatin1String("DATA_ATUALIZACAO"))
                columns << c.column;
    }
    for (const QString &name : columns) {
        sync::FieldDef field;
        const auto it = std::find_if(local.begin(), local.end(),
                                     [&](const db::ColumnDef &c) { return c.column.compare(name, Qt::CaseInsensitive) == 0; });
        if (it != local.end())
            field = sync::describeColumn(*it);
        else
            field = sync::describeColumn(name, QStringLiteral("VARCHAR"), QStringLiteral("(200)"));
        field.fieldName = name;
        field.displayLabel = name;
        // Index columns are marked as keys by name, case-insensitively, and a key is always
        // required.
        field.key = keys.contains(name, Qt::CaseInsensitive);
        field.required = field.required || field.key;
        ds.fields << field;
    }
    if (table)
        ds.rows = table->rows;
    return ds;
}

// The dataset text of one table as the server packs it into "Compac".
QString datasetText(const demo::DataSet &selection, const TableInfo &info)
{
    // Unpacked text; callers pack it with PackText.
    return sync::writeDataset(tableDataset(selection, info));
}

// The first text column that is not a key, else the first text column; -1
// when the table has none.
int textColumnForLongValue(const sync::Dataset &ds)
{
    // Text columns of size 0 or less are skipped, so the Long fault always has a positive width to
    // exceed. For fields [ID key text(10), NOME text(60)] this returns 1; with only ID it returns
    // 0.
    int first = -1;
    for (int c = 0; c < ds.fields.size(); ++c) {
        if (ds.fields.at(c).kind() != sync::FieldKind::Text || ds.fields.at(c).size <= 0)
            continue;
        if (!ds.fields.at(c).key)
            return c;
        if (first < 0)
            first = c;
    }
    return first;
}

// A packed dataset text of `table` whose body is 256 MiB of blanks: a small
// "Compac" that unpacks to far more than any real table. Made once.
QString compressionBomb()
{
    // A function-local static, so the 256 deflate passes over 1 MiB of blanks run only for the
    // first Bomb fault. The header always names PRODUTOS, whatever table was asked for; the blanks
    // before the closing brace are JSON whitespace.
    static const QByteArray packed = [] {
        z_stream zs{};
        deflateInit(&zs, Z_BEST_COMPRESSION);
        QByteArray out;
        const QByteArray blanks(1024 * 1024, ' ');
        char buffer[64 * 1024];
        // Feeds one input buffer and drains output 64 KiB at a time. The loop repeats while
        // deflate filled the whole buffer, since a full buffer can mean more output is pending; on
        // Z_FINISH the last round also writes the stream trailer.
        auto pump = [&](const QByteArray &in, int flush) {
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
            zs.avail_in = uInt(in.size());
            do {
                zs.next_out = reinterpret_cast<Bytef *>(buffer);
                zs.avail_out = sizeof buffer;
                deflate(&zs, flush);
                out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
            } while (zs.avail_out == 0);
        };
        // Z_NO_FLUSH lets deflate carry matches across chunks, which keeps the output small.
        pump(QByteArrayLiteral("{\"Tabela\":\"PRODUTOS\""), Z_NO_FLUSH);
        for (int i = 0; i < 256; ++i)
            pump(blanks, Z_NO_FLUSH);
        pump(QByteArrayLiteral("}"), Z_FINISH);
        deflateEnd(&zs);
        return out;
    }();
    // Encoded with the same base64-lines helper the Deep case uses.
    return sync::toBase64Lines(packed);
}

// The "Compac" text of a table spoiled with `kind`.
QString spoiledCompac(const demo::DataSet &selection, const TableInfo &info, TableFaultKind kind)
{
    // Base64 of plain ASCII text: it decodes as base64 but is not compressed data.
    if (kind == TableFaultKind::Compac)
        return QString::fromLatin1(QByteArrayLiteral("not a zlib stream").toBase64());
    if (kind == TableFaultKind::Bomb)
        return compressionBomb();
    if (kind == TableFaultKind::Deep) {
        // The reader that words errors once printed such a value, one
        // call per level.
        const int depth = 200000;
        // Built as raw bytes, with 200,000 '[' followed by 200,000 ']', so that fieldName holds a
        // valid JSON array nested that deep.
        QByteArray text = "{\"Tabela\":\"" + info.name.toUtf8() + "\",\"Structure\":[{\"fieldName\":";
        text += QByteArray(depth, '[');
        text += QByteArray(depth, ']');
        text += ",\"fieldclass\":\"TStringField\"}],\"Dados\":[],\"Index\":\"" + info.index.toUtf8() + "\"}";
        return sync::toBase64Lines(sync::deflateStream(text));
    }
    // The remaining kinds start from the normal dataset of this user's selection and change one
    // thing in it.
    sync::Dataset ds = tableDataset(selection, info);
    if (kind == TableFaultKind::WrongTable) {
        // Only the inner dataset says PEDIDO; tableUpdate still writes the requested name into the
        // element's "Tabela".
        ds.table = QStringLiteral("PEDIDO");
        return sync::PackText(sync::writeDataset(ds));
    }
    if (kind == TableFaultKind::NoIndex) {
        ds.index.clear();
        return sync::PackText(sync::writeDataset(ds));
    }
    // A field is appended and a value added to every row, so rows stay aligned with fields.
    // PRODUTOS gets an integer QUANTIDADE of 999; other tables get a 20-wide text COLUNA_EXTRA
    // holding "x".
    if (kind == TableFaultKind::ExtraColumn) {
        sync::FieldDef extra;
        const bool products = info.name == QLatin1String("PRODUTOS");
        extra.fieldName = products ? QStringLiteral("QUANTIDADE") : QStringLiteral("COLUNA_EXTRA");
        extra.displayLabel = extra.fieldName;
        extra.fieldClass = products ? QStringLiteral("TIntegerField") : QStringLiteral("TStringField");
        extra.dataType = products ? QStringLiteral("ftInteger") : QStringLiteral("ftString");
        extra.size = products ? 0 : 20;
        ds.fields << extra;
        for (QVariantList &row : ds.rows)
            row << (products ? QVariant(qlonglong(999)) : QVariant(QStringLiteral("x")));
        return sync::PackText(sync::writeDataset(ds));
    }
    // The value has size + 1 characters, e.g. 61 'X' for a 60-wide column. With no suitable
    // column, or no rows, the dataset goes out unchanged.
    if (kind == TableFaultKind::Long) {
        const int column = textColumnForLongValue(ds);
        if (column >= 0 && !ds.rows.isEmpty())
            ds.rows.last()[column] = QString(ds.fields.at(column).size + 1, QLatin1Char('X'));
        return sync::PackText(sync::writeDataset(ds));
    }
    // The structure kinds edit the JSON from datasetToJson. Kind indexes "Structure" by c, which
    // takes it to hold one entry per field in ds.fields order.
    json object = sync::datasetToJson(ds);
    json &structure = object["Structure"];
    if (kind == TableFaultKind::Structure) {
        structure = json::array();
    } else if (kind == TableFaultKind::FieldClass) {
        // Only the last column is spoiled; an empty structure is left as it is.
        if (!structure.empty())
            structure.back()["fieldclass"] = "TQuorvelField";
    } else if (kind == TableFaultKind::Kind) {
        // Only the first column that is neither Text nor LongText is re-described, as a 60-wide
        // string; if every column is text, nothing changes.
        for (int c = 0; c < ds.fields.size(); ++c) {
            const sync::FieldKind k = ds.fields.at(c).kind();
            if (k != sync::FieldKind::Text && k != sync::FieldKind::LongText) {
                structure[c]["fieldclass"] = "TStringField";
                structure[c]["dataType"] = "ftString";
                structure[c]["size"] = 60;
                structure[c]["precision"] = 0;
                break;
            }
        }
    }
    return sync::PackText(QString::fromStdString(object.dump()));
}

// An address in the directory's encoding whose check number is wrong.
QString undecodableAddress(const QString &host, int port)
{
    // The real address is decoded (base64 of '|'-separated numbers), its last number increased by
    // one, and the result re-encoded, so only that number is off: a last value of 1234 becomes
    // 1235, and a non-numeric one becomes 1.
    QList<QByteArray> numbers = QByteArray::fromBase64(sync::encodeAddress(host, port).toLatin1()).split('|');
    if (numbers.isEmpty())
        return QStringLiteral("%%%");
    numbers.last() = QByteArray::number(numbers.last().toLongLong() + 1);
    return QString::fromLatin1(numbers.join('|').toBase64());
}

} // namespace

// m_changedAt starts at the start time, so ValidaUsuario reports the start until the scheduled
// change runs.
ServerCore::ServerCore(DevServerOptions options, ServerData data)
    : m_options(std::move(options)), m_data(std::move(data)), m_started(Clock::now()), m_changedAt(m_started)
{
    // Promotional banners are made for the data set's promotions.
    QStringList promotions;
    if (const demo::Table *table = findTable(m_data.data, QStringLiteral("TABELA_PROMOCIONAL"))) {
        for (qsizetype row = 0; row < table->rows.size(); ++row)
            promotions << table->value(row, QStringLiteral("TABELA_ID")).toString().trimmed();
    }
    // If the update service cannot start, the core is still built and keeps an error text in
    // m_updatesError, with a generic one filled in when start() gave none.
    m_updates = std::make_unique<UpdatesService>(m_options.updates, promotions);
    if (!m_updates->start(&m_updatesError) && m_updatesError.isEmpty())
        m_updatesError = QStringLiteral("update service cannot start");
}

// The port is read by directoryAddress and tableUpdate to build the server's own address; set it
// once the listening port is known, since option port 0 picks a free one.
void ServerCore::setPort(int port)
{
    QMutexLocker lock(&m_mutex);
    m_port = port;
}

// Returns a copy that includes the scheduled change, if it has run.
ServerData ServerCore::data() const
{
    QMutexLocker lock(&m_mutex);
    return m_data;
}

int ServerCore::acceptedOrderCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_orders.size());
}

bool ServerCore::dataChanged() const
{
    QMutexLocker lock(&m_mutex);
    return m_changed;
}

// Counts are keyed by the lower-cased name, so lookups ignore case. Catalogue requests count as
// "catalogo"; requests to unknown paths count under the empty name.
int ServerCore::requestCount(const QString &operation) const
{
    QMutexLocker lock(&m_mutex);
    return m_requestCounts.value(operation.toLower());
}

QDateTime ServerCore::dataChangedAt() const
{
    QMutexLocker lock(&m_mutex);
    return m_changedAt;
}

// The login path must match exactly and the address path by prefix. API paths give the method
// segment, e.g. ".../TSMExemplo/Login/x" gives "Login"; anything else gives an empty name, which
// route() answers with 404.
QString ServerCore::operationName(const QString &path)
{
    if (path == QLatin1String("/tarvo/v1/login"))
        return QStringLiteral("tarvo/login");
    if (path.startsWith(QLatin1String("/tarvo/v1/endereco/")))
        return QStringLiteral("tarvo/endereco");
    if (path.startsWith(kDatasnapPrefix)) {
        const QString method = path.mid(kDatasnapPrefix.size()).section(QLatin1Char('/'), 0, 0);
        return method;
    }
    return {};
}

// One JSON line per login case. Each user gets a line by id with Cnpj "N"; a user with a CNPJ also
// gets a line by CNPJ with UsuarioId "N", where only status "S" is "aceito". Blocked users ("B")
// are "usuario bloqueado" in both lines.
QList<QByteArray> ServerCore::demoLoginLines() const
{
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> lines;
    auto line = [&](const ServerUser &u, const QString &userId, const QString &cnpj, const char *result) {
        json j = json::object();
        j["UsuarioId"] = toStd(userId);
        j["Cnpj"] = toStd(cnpj);
        j["Nome"] = toStd(u.name);
        j["Status"] = toStd(u.status);
        j["Resultado"] = result;
        lines << QByteArray::fromStdString(j.dump());
    };
    for (const ServerUser &u : m_data.users) {
        const bool blocked = u.status == QLatin1String("B");
        line(u, u.id, QStringLiteral("N"), blocked ? "usuario bloqueado" : "aceito");
        if (!u.cnpjs.isEmpty()) {
            QString digits;
            // Only digits of the first CNPJ are kept, e.g. "12.345/6-7" gives "1234567".
            for (QChar c : u.cnpjs.first())
                if (c.isDigit())
                    digits.append(c);
            const char *result = blocked ? "usuario bloqueado"
                                 : u.status == QLatin1String("S") ? "aceito"
                                                                   : "cnpj nao cadastrado ou inativo";
            line(u, QStringLiteral("N"), digits, result);
        }
    }
    return lines;
}

// Rules are checked in list order, so a "*" rule placed first is spent before a specific one. The
// count lives in m_options and only runs down: "Login:500:2" fails the next two Login requests and
// then stops.
bool ServerCore::takeFault(const QString &operation, FaultKind *kind)
{
    for (FaultRule &rule : m_options.faults) {
        if (rule.count <= 0)
            continue;
        if (rule.operation == QLatin1String("*") || rule.operation.compare(operation, Qt::CaseInsensitive) == 0) {
            --rule.count;
            *kind = rule.kind;
            return true;
        }
    }
    return false;
}

bool ServerCore::takeTableFault(const QString &table, TableFaultKind *kind)
{
    // Same as takeFault, but for table names only, with no "*" wildcard.
    for (TableFaultRule &rule : m_options.tableFaults) {
        if (rule.count <= 0 || rule.table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        --rule.count;
        *kind = rule.kind;
        return true;
    }
    return false;
}

HttpReply ServerCore::handle(const HttpRequest &request)
{
    // The demo web catalogue and image store answer every GET from the
    // data set, without a token, as a distributor's public site does.
    if (isCatalogPath(request.path)) {
        if (request.method != "GET")
            return plain(405, "Method Not Allowed");
        // The data is copied under the lock and the page is built from the copy outside it.
        ServerData snapshot;
        {
            QMutexLocker lock(&m_mutex);
            ++m_requestCounts[QStringLiteral("catalogo")];
            snapshot = m_data;
        }
        const CatalogAnswer answer = catalogAnswer(snapshot.data, request.path);
        return plain(answer.status, answer.body, answer.contentType);
    }
    // Every other request, unknown paths included, is counted and can set off the scheduled
    // change. Faults need a named operation and are spent before routing or token checks, so an
    // unauthenticated request also spends one.
    const QString operation = operationName(request.path);
    FaultKind fault = FaultKind::Status500;
    bool faulted = false;
    {
        QMutexLocker lock(&m_mutex);
        applyScheduledChange();
        ++m_requestCounts[operation.toLower()];
        faulted = !operation.isEmpty() && takeFault(operation, &fault);
    }
    // These faults answer by themselves; Slow and Drip fall through to the normal answer and only
    // set its timing.
    if (faulted) {
        switch (fault) {
        case FaultKind::Status500:
            return plain(500, "Erro interno do servidor (falha simulada)");
        case FaultKind::Status404:
            return plain(404, "Not Found");
        case FaultKind::NullBody:
            return plain(200, "null", "application/json; charset=utf-8");
        case FaultKind::Garbage:
            return plain(200, "<html><body>Servidor em manuten\xc3\xa7\xc3\xa3o {\"Dados\":[</body></html>",
                         "text/html; charset=utf-8");
        case FaultKind::Drop: {
            HttpReply r;
            r.drop = true;
            return r;
        }
        case FaultKind::Silent: {
            HttpReply r;
            r.silent = true;
            return r;
        }
        case FaultKind::Slow:
        case FaultKind::Drip:
            break;
        }
    }
    // Routed without the lock; each handler takes it when it needs it.
    HttpReply reply = route(operation, request);
    if (faulted && fault == FaultKind::Slow)
        reply.delaySeconds = m_options.slowSeconds;
    if (faulted && fault == FaultKind::Drip)
        reply.dripMs = m_options.dripMs;
    return reply;
}

HttpReply ServerCore::route(const QString &operation, const HttpRequest &request)
{
    if (operation.isEmpty())
        return plain(404, "Not Found");
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    // Names match exactly here, while fault rules ignore case. Unknown names get 404 before any
    // token check, wrong methods get 405, and ValidaUsuario is the only GET.
    if (operation == QLatin1String("tarvo/login"))
        return post ? directoryLogin(request) : plain(405, "Method Not Allowed");
    if (operation == QLatin1String("tarvo/endereco"))
        return get ? directoryAddress(request) : plain(405, "Method Not Allowed");
    if (operation == QLatin1String("Login"))
        return post ? login(request) : plain(405, "Method Not Allowed");

    static const QStringList postOperations = {
        QStringLiteral("BuscaAtualizacao"), QStringLiteral("EnvioPedido"), QStringLiteral("BuscaRetornos"),
        QStringLiteral("CheckVersao"), QStringLiteral("DownloadVersao"), QStringLiteral("DownloadArquivos"),
        QStringLiteral("DownloadArquivosFirebird"), QStringLiteral("DownloadBanners"), QStringLiteral("DownloadBannersPromocionais")};
    const bool isValidate = operation == QLatin1String("ValidaUsuario");
    if (!isValidate && !postOperations.contains(operation))
        return plain(404, "Not Found");
    if ((isValidate && !get) || (!isValidate && !post))
        return plain(405, "Method Not Allowed");

    // Only an API token passes (directory == false); otherwise the answer is 401.
    QString userId;
    {
        QMutexLocker lock(&m_mutex);
        userId = tokenUser(request.authorization, false);
    }
    if (userId.isEmpty())
        return refusal(401, "token expirado");
    if (isValidate)
        return validateUser(userId);
    if (operation == QLatin1String("BuscaAtualizacao"))
        return tableUpdate(userId, request);
    if (operation == QLatin1String("EnvioPedido"))
        return orderUpload(userId, request);
    if (operation == QLatin1String("BuscaRetornos"))
        return returns(userId, request);
    // The version, file and banner operations go to UpdatesService with the raw body. Only status
    // and body are carried over, so the content type stays HttpReply's default.
    const UpdateReply update = m_updates->handle(operation, request.body);
    HttpReply reply;
    reply.status = update.status;
    reply.body = update.body;
    return reply;
}

QString ServerCore::issueToken(const QString &userId)
{
    QString token;
    do {
        // Two 64-bit system random values, each padded to 16 hex digits, give 32 characters; a
        // collision draws again. An empty userId marks a directory token. Callers hold m_mutex,
        // and tokens are never removed here.
        const quint64 a = QRandomGenerator::system()->generate64();
        const quint64 b = QRandomGenerator::system()->generate64();
        token = QString::number(a, 16).rightJustified(16, QLatin1Char('0')) + QString::number(b, 16).rightJustified(16, QLatin1Char('0'));
    } while (m_tokens.contains(token));
    m_tokens.insert(token, Token{userId, Clock::now()});
    return token;
}

QString ServerCore::tokenUser(const QByteArray &authorization, bool directory)
{
    const QByteArray value = authorization.trimmed();
    // The "Bearer" scheme is matched without regard to case; 7 is the length of "bearer ".
    if (!value.toLower().startsWith("bearer "))
        return {};
    const QString token = QString::fromLatin1(value.mid(7).trimmed());
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd())
        return {};
    // With a lifetime of 60, a token issued at time t is refused from t + 60 on.
    if (m_options.tokenLifetimeSeconds > 0 && it->issued.secsTo(Clock::now()) >= m_options.tokenLifetimeSeconds)
        return {};
    // Directory tokens (empty user) pass only directory checks and API tokens only API checks. A
    // directory check returns the placeholder "directory" so that the result is never empty.
    if (directory != it->userId.isEmpty())
        return {};
    return directory ? QStringLiteral("directory") : it->userId;
}

HttpReply ServerCore::directoryLogin(const HttpRequest &request)
{
    // "User" and "Pass" must both be strings; they are compared exactly with the configured
    // directory credentials.
    const auto body = parseObject(request.body);
    const auto user = body ? stringMember(*body, "User") : std::nullopt;
    const auto pass = body ? stringMember(*body, "Pass") : std::nullopt;
    if (!user || !pass)
        return refusal(400, "parametros invalidos");
    if (*user != m_options.directoryUser || *pass != m_options.directoryPassword)
        return refusal(401, "senha incorreta");
    QMutexLocker lock(&m_mutex);
    return jsonReply(200, json{{"token", toStd(issueToken(QString()))}});
}

HttpReply ServerCore::directoryAddress(const HttpRequest &request)
{
    QMutexLocker lock(&m_mutex);
    if (tokenUser(request.authorization, true).isEmpty())
        return refusal(401, "token expirado");
    // "/tarvo/v1/endereco/DF" splits on '/' into "", "tarvo", "v1", "endereco", "DF", and section
    // 4 is "DF". Only DF (id 1) and GO (id 2) are known.
    const QString region = request.path.section(QLatin1Char('/'), 4, 4);
    if (region != QLatin1String("DF") && region != QLatin1String("GO"))
        return refusal(400, "parametros invalidos");
    QString address = sync::encodeAddress(m_options.host, m_port);
    // The bad-address counter is spent only on requests that passed the token and region checks.
    if (m_options.badAddressCount > 0) {
        --m_options.badAddressCount;
        address = undecodableAddress(m_options.host, m_port);
    }
    json connection = json::object();
    connection["id"] = region == QLatin1String("DF") ? 1 : 2;
    connection["interno"] = toStd(address);
    connection["externo"] = toStd(address);
    json list = json::array();
    list.push_back(std::move(connection));
    return jsonReply(200, json{{"conexoes", std::move(list)}});
}

HttpReply ServerCore::login(const HttpRequest &request)
{
    const auto body = parseObject(request.body);
    const auto apiUser = body ? stringMember(*body, "User") : std::nullopt;
    // The API password is read from "Pas", unlike the directory's "Pass". The API credentials are
    // checked before any user lookup.
    const auto apiPassword = body ? stringMember(*body, "Pas") : std::nullopt;
    const auto userId = body ? stringMember(*body, "UsuarioId") : std::nullopt;
    const auto cnpj = body ? stringMember(*body, "Cnpj") : std::nullopt;
    if (!apiUser || !apiPassword || !userId || !cnpj)
        return refusal(400, "parametros invalidos");
    if (*apiUser != m_options.apiUser || *apiPassword != m_options.apiPassword)
        return refusal(401, "senha incorreta");

    QMutexLocker lock(&m_mutex);
    const ServerUser *user = nullptr;
    // An id or CNPJ counts only when it is not blank and not "N", and the id wins when both are
    // given. An unknown CNPJ and a user with status "N" get the same refusal. Status "B" is
    // refused with 401 either way; every other status gets a token.
    const bool byId = !userId->trimmed().isEmpty() && userId->trimmed() != QLatin1String("N");
    const bool byCnpj = !cnpj->trimmed().isEmpty() && cnpj->trimmed() != QLatin1String("N");
    if (byId) {
        user = m_data.user(*userId);
        if (!user)
            return refusal(400, "usuario nao cadastrado");
    } else if (byCnpj) {
        user = m_data.userByCnpj(*cnpj);
        if (!user || user->status == QLatin1String("N"))
            return refusal(400, "cnpj nao cadastrado ou inativo");
    } else {
        return refusal(400, "parametros invalidos");
    }
    if (user->status == QLatin1String("B"))
        return refusal(401, "usuario bloqueado");

    json dados = json::array();
    dados.push_back(json{{"UsuarioId", toStd(user->id)}, {"Status", toStd(user->status)}, {"Autenticacao", toStd(user->authentication)}});
    json answer = json::object();
    answer["authorization"] = toStd(issueToken(user->id));
    answer["Dados"] = std::move(dados);
    return jsonReply(200, answer);
}

HttpReply ServerCore::validateUser(const QString &)
{
    QMutexLocker lock(&m_mutex);
    json dados = json::array();
    // m_changedAt stays at the start time until applyScheduledChange runs, and then holds the time
    // of that change.
    dados.push_back(json{{"Atualizacao", toStd(sync::wireDateTime(m_changedAt))}});
    return jsonReply(200, json{{"Dados", std::move(dados)}});
}

HttpReply ServerCore::tableUpdate(const QString &userId, const HttpRequest &request)
{
    const auto body = parseObject(request.body);
    if (!body || !body->contains("Atualizacoes") || !(*body)["Atualizacoes"].is_array())
        return refusal(400, "parametros invalidos");
    QList<const TableInfo *> wanted;
    // Each element needs a string "Tabela" plus "Select", "Where" and "Index" that unpack; any
    // failure refuses the whole request. Tables the server does not know are skipped silently.
    for (const json &element : (*body)["Atualizacoes"]) {
        const auto table = stringMember(element, "Tabela");
        if (!table)
            return refusal(400, "parametros invalidos");
        // The query texts must arrive packed; they are read, never run: the
        // server answers each table with its own selection for the user.
        for (const char *member : {"Select", "Where", "Index"}) {
            const auto packed = stringMember(element, member);
            if (!packed || !sync::UnpackText(*packed))
                return refusal(400, "parametros invalidos");
        }
        if (const TableInfo *info = serverTable(*table))
            wanted << info;
    }
    ServerData snapshot;
    QHash<const TableInfo *, TableFaultKind> spoiled;
    {
        QMutexLocker lock(&m_mutex);
        snapshot = m_data; // implicitly shared: cheap
        // Table faults are taken only for tables this request actually lists.
        for (const TableInfo *info : wanted) {
            TableFaultKind kind;
            if (takeTableFault(info->name, &kind))
                spoiled.insert(info, kind);
        }
    }
    // Every table, spoiled or not, is built from this per-user selection.
    demo::DataSet selection = snapshot.selectForUser(snapshot.data, userId);
    // A catalogue address given as a path is the server's own catalogue.
    if (demo::Table *settings = findTable(selection, QStringLiteral("PARAMETROS"))) {
        const int link = settings->column(QStringLiteral("LINK_CATALOGO"));
        int port = 0;
        {
            QMutexLocker lock(&m_mutex);
            port = m_port;
        }
        const QString own = QStringLiteral("http://%1:%2").arg(m_options.host).arg(port);
        for (QVariantList &row : settings->rows)
            if (link >= 0 && link < row.size() && row[link].toString().startsWith(QLatin1Char('/')))
                row[link] = own + row[link].toString();
    }
    json dados = json::array();
    // A DatasetError from any table turns the whole answer into a 500.
    try {
        for (const TableInfo *info : wanted) {
            json element = json::object();
            element["Tabela"] = toStd(info->name);
            const auto fault = spoiled.constFind(info);
            element["Compac"] = toStd(fault == spoiled.constEnd() ? sync::PackText(datasetText(selection, *info))
                                                                  : spoiledCompac(selection, *info, *fault));
            dados.push_back(std::move(element));
        }
    } catch (const sync::DatasetError &e) {
        return plain(500, QByteArray("dados de demonstração inválidos: ") + e.what());
    }
    return jsonReply(200, json{{"Dados", std::move(dados)}});
}

HttpReply ServerCore::orderUpload(const QString &userId, const HttpRequest &request)
{
    const auto body = parseObject(request.body);
    if (!body)
        return refusal(400, "parametros invalidos");
    // "capa" and "item" must be non-empty arrays, and only the first "capa" entry is read.
    // USUARIO_ID is optional, but when it is given it must equal the token's user as a number, so
    // "007" matches "7".
    const auto capa = body->find("capa");
    const auto item = body->find("item");
    if (capa == body->end() || !capa->is_array() || capa->empty() || item == body->end() || !item->is_array() || item->empty())
        return refusal(400, "parametros invalidos");
    const json &header = capa->front();
    const QString localId = stringMember(header, "PEDIDO_ID").value_or(QString()).trimmed();
    const auto date = sync::parseWireDate(stringMember(header, "DATA_PEDIDO").value_or(QString()));
    const QString customer = stringMember(header, "CLIENTE_ID").value_or(QString()).trimmed();
    const QString orderUser = stringMember(header, "USUARIO_ID").value_or(QString()).trimmed();
    if (localId.isEmpty() || !date || customer.isEmpty())
        return refusal(400, "parametros invalidos");
    if (!orderUser.isEmpty() && numberKey(orderUser) != numberKey(userId))
        return refusal(400, "parametros invalidos");
    if (!sync::parseWireNumber(stringMember(header, "TOTAL_LIQUIDO").value_or(QString())))
        return refusal(400, "parametros invalidos");

    Order order;
    order.userId = userId;
    order.localId = localId;
    order.date = *date;
    order.customerId = customer;
    // Every line needs a product id and five amounts that parse; any bad line refuses the whole
    // order. The quantity must be whole and not negative: the raw % Scale test rejects 2.5.
    // PRECO_VENDA and TOTAL_LIQUIDO are only checked, never stored.
    for (const json &line : *item) {
        OrderItem it;
        it.productId = stringMember(line, "PRODUTO_ID").value_or(QString()).trimmed();
        const auto quantity = sync::parseWireNumber(stringMember(line, "QUANTIDADE").value_or(QString()));
        const auto price = sync::parseWireNumber(stringMember(line, "PRECO_LIQUIDO").value_or(QString()));
        const auto discount = sync::parseWireNumber(stringMember(line, "DESCONTO").value_or(QString()));
        const bool otherAmounts = sync::parseWireNumber(stringMember(line, "PRECO_VENDA").value_or(QString()))
                                  && sync::parseWireNumber(stringMember(line, "TOTAL_LIQUIDO").value_or(QString()));
        if (it.productId.isEmpty() || !quantity || !price || !discount || !otherAmounts || quantity->raw() % Money::Scale != 0
            || *quantity < Money(0))
            return refusal(400, "parametros invalidos");
        it.quantity = quantity->raw() / Money::Scale;
        it.price = *price;
        it.discount = *discount;
        order.items << it;
    }

    // The user's status is checked only after parsing; only status "S" may send orders.
    QMutexLocker lock(&m_mutex);
    // Only an active user sends orders.
    const ServerUser *user = m_data.user(userId);
    if (!user || user->status != QLatin1String("S"))
        return refusal(401, "usuario nao tem acesso a este metodo");
    // User "07", order "0042" and the order date give "7|42|" followed by the ISO date. A resend
    // with the same key gets the first server number back and is not stored again, so the first
    // copy's items are kept.
    const QString key = numberKey(userId) + QLatin1Char('|') + numberKey(localId) + QLatin1Char('|') + date->toString(Qt::ISODate);
    qint64 number = 0;
    const auto existing = m_orderByKey.constFind(key);
    if (existing != m_orderByKey.constEnd()) {
        number = m_orders.at(*existing).serverNumber;
    } else {
        number = m_nextServerNumber++;
        order.serverNumber = number;
        order.acceptedAt = Clock::now();
        // m_orderByKey holds indexes into m_orders, which stay valid because orders are only ever
        // appended.
        m_orderByKey.insert(key, int(m_orders.size()));
        m_orders << order;
    }
    json dados = json::array();
    dados.push_back(json{{"PedidoId", toStd(QString::number(number))}});
    return jsonReply(200, json{{"Dados", std::move(dados)}});
}

QString ServerCore::orderStatus(const Order &order, const QDateTime &now) const
{
    // steps is the elapsed whole seconds divided by the step length; a step of 0 or less counts as
    // 1000 steps, the final status at once. A clock that went back counts as 0 seconds.
    const qint64 elapsed = std::max<qint64>(0, order.acceptedAt.secsTo(now));
    const qint64 steps = m_options.statusStepSeconds <= 0 ? 1000 : elapsed / m_options.statusStepSeconds;
    // One order in five is cancelled after its analysis.
    if (order.serverNumber % 5 == 0)
        return steps >= 1 ? QStringLiteral("I") : QStringLiteral("E");
    static const char *const sequence[] = {"E", "F", "G", "J"};
    // A normal order moves E, F, G, J, one status per step, and then stays at J: with 30-second
    // steps, 70 seconds gives 2 steps and "G". A server number divisible by 5 is "E" for the first
    // step and "I" after it.
    return QString::fromLatin1(sequence[std::min<qint64>(steps, 3)]);
}

HttpReply ServerCore::returns(const QString &userId, const HttpRequest &request)
{
    const auto body = parseObject(request.body);
    if (!body || !body->contains("Pedidos") || !(*body)["Pedidos"].is_array())
        return refusal(400, "parametros invalidos");
    QMutexLocker lock(&m_mutex);
    const QDateTime now = Clock::now();
    json list = json::array();
    // Entries without a usable id, or without a matching order of this token's user, are skipped
    // silently, so the answer can be shorter than the request.
    for (const json &asked : (*body)["Pedidos"]) {
        QString localId = stringMember(asked, "PedidoId").value_or(QString()).trimmed();
        // A numeric PedidoId is accepted too; a null json is passed when the member is missing or
        // the entry is not an object.
        if (localId.isEmpty())
            if (const auto n = sync::parseWireWhole(asked.is_object() && asked.contains("PedidoId") ? asked["PedidoId"] : json()))
                localId = QString::number(*n);
        if (localId.isEmpty())
            continue;
        const auto date = sync::parseWireDate(stringMember(asked, "DataPedido").value_or(QString()));
        const Order *found = nullptr;
        if (date) {
            const QString key = numberKey(userId) + QLatin1Char('|') + numberKey(localId) + QLatin1Char('|') + date->toString(Qt::ISODate);
            const auto it = m_orderByKey.constFind(key);
            if (it != m_orderByKey.constEnd())
                found = &m_orders.at(*it);
        } else {
            // Without a usable date, the latest order of that number.
            for (const Order &o : m_orders)
                if (numberKey(o.userId) == numberKey(userId) && numberKey(o.localId) == numberKey(localId))
                    found = &o;
        }
        if (!found)
            continue;
        const QString status = orderStatus(*found, now);
        const bool processed = status != QLatin1String("E");
        const bool invoiced = status == QLatin1String("G") || status == QLatin1String("J");
        const bool cancelled = status == QLatin1String("I");

        json ret = json::object();
        // The local id is echoed as a number when it is all digits, else as text.
        if (isDigits(found->localId))
            ret["PedidoId"] = found->localId.toLongLong();
        else
            ret["PedidoId"] = toStd(found->localId);
        ret["Status"] = toStd(status);
        // PedidoDistribuidora is set only for processed, non-cancelled orders. The invoice number
        // is 100000 plus the server number, e.g. 7 gives "100007".
        ret["PedidoDistribuidora"] = toStd(processed && !cancelled ? QStringLiteral("DST%1").arg(found->serverNumber) : QString());
        ret["NumeroNota"] = toStd(invoiced ? QString::number(200000 + found->serverNumber - 100000) : QString());
        Money total;
        json items = json::array();
        for (const OrderItem &it : found->items) {
            qint64 served = it.quantity;
            // The hash picks each line's share: 0 serves nothing, 1 or 2 serve a third less (at
            // least one less), and anything else serves all. A quantity of 9 served short gives 6,
            // and a quantity of 1 gives 0; a cancelled order serves nothing.
            const quint32 h = stableHash(QString::number(found->serverNumber) + QLatin1Char('|') + it.productId) % 10;
            if (cancelled || h == 0)
                served = 0;
            else if (h <= 2)
                served = std::max<qint64>(0, it.quantity - std::max<qint64>(1, it.quantity / 3));
            // Each line adds price times served, rounded, with served capped at 1,000,000 so it
            // fits an int. Discount is not applied to the total.
            total += (it.price * Money(int(std::min<qint64>(served, 1000000)))).round2Db();
            json line = json::object();
            line["ProdutoId"] = toStd(it.productId);
            line["Quantidade"] = served;
            line["Desconto"] = toStd(sync::wireAmount(it.discount));
            line["PrecoLiquido"] = toStd(sync::wireAmount(it.price));
            items.push_back(std::move(line));
        }
        // An order still at "E" reports a total of 0 and no "Itens".
        ret["TotalLiquido"] = processed ? total.toDouble() : 0.0;
        if (processed)
            ret["Itens"] = std::move(items);
        list.push_back(std::move(ret));
    }
    return jsonReply(200, json{{"Retornos", std::move(list)}});
}

void ServerCore::applyScheduledChange()
{
    // Runs once, when changePercent > 0 and changeAfterSeconds have passed. It is called from
    // handle(), so the change happens on the first request after that time. The caller holds
    // m_mutex.
    if (m_changed || m_options.changePercent <= 0 || m_started.secsTo(Clock::now()) < m_options.changeAfterSeconds)
        return;
    m_changed = true;
    // Seeded from the options' seed, so the same seed changes the same rows in the same way.
    std::mt19937 rng(m_options.seed ^ 0x9e3779b9u);
    for (const QString &name : m_options.changeTables) {
        demo::Table *table = findTable(m_data.data, name);
        const TableInfo *info = serverTable(name);
        if (!table || !info || table->rows.isEmpty())
            continue;
        // Key columns come from the server table's index, split on ';' and compared with case.
        const QStringList keys = info->index.split(QLatin1Char(';'));
        // The column to change: the quantity or price when there is one,
        // else the first number that is not part of the key.
        int column = -1;
        bool whole = false;
        // The preferred names are tried in order, and the first one that is numeric wins.
        // Otherwise the fallback takes the first numeric column outside the key.
        for (const char *preferred : {"QUANTIDADE", "PRECO", "VALOR"}) {
            const int c = int(table->columns.indexOf(QString::fromLatin1(preferred)));
            if (c >= 0 && isNumericColumn(table->name, table->columns.at(c), &whole)) {
                column = c;
                break;
            }
        }
        for (int c = 0; column < 0 && c < table->columns.size(); ++c)
            if (!keys.contains(table->columns.at(c)) && isNumericColumn(table->name, table->columns.at(c), &whole))
                column = c;
        if (column < 0)
            continue;
        // *whole may still hold the result for a column checked earlier, so it is worked out again
        // for the chosen column.
        isNumericColumn(table->name, table->columns.at(column), &whole);
        QList<int> rows(table->rows.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::shuffle(rows.begin(), rows.end(), rng);
        // count = rows × percent / 100, never below 1: 250 rows at 10% gives 25, and 5 rows at 10%
        // gives 1. Shuffled indexes mean no row is changed twice, and a percent over 100 stops at
        // the row count.
        const qsizetype count = std::max<qsizetype>(1, table->rows.size() * m_options.changePercent / 100);
        for (qsizetype i = 0; i < count && i < rows.size(); ++i) {
            QVariant &value = table->rows[rows.at(i)][column];
            if (whole) {
                const qlonglong old = value.toLongLong();
                // Low stock comes back; the rest moves down a little.
                const qlonglong changed = old < 10 ? old + 10 + qlonglong(rng() % 40) : old - 1 - qlonglong(rng() % quint32(old / 2));
                value = changed;
            } else {
                const Money old = Money::fromVariant(value);
                // Zero becomes 1; other values go up 5% and are rounded by round2Db. If rounding
                // leaves the value unchanged (0.05 × 1.05 = 0.0525, rounded to 0.05), 0.01 is
                // added instead. The result is stored as a double.
                const Money changed = old.isZero() ? Money(1) : (old * Money::fromText(QStringLiteral("1.05"))).round2Db();
                value = changed == old ? (old + Money::fromText(QStringLiteral("0.01"))).toDouble() : changed.toDouble();
            }
        }
    }
    // ValidaUsuario now reports this time.
    m_changedAt = Clock::now();
}

} // namespace quorvel::devserver
