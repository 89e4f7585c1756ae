/*
 * Reads SELECT results through the engine's C client interface on an attachment separate from the
 * Qt connection. The constructor attaches with a parameter block built by addText. forEachRow runs
 * each statement in its own read-committed transaction, or in the snapshot opened by
 * beginSnapshot. It prepares into an Output descriptor, binds values through Input in the types
 * the engine describes, executes, and fetches each row into reused buffers that unpack turns into
 * NativeCell values for the callback.
 */
#include "db/NativeRows.h"

#include "base/Log.h"

#include <QDateTime>
#include <QFile>

#include <ibase.h>

#include <cstring>
#include <vector>

namespace quorvel::db {

namespace {

// Days from the engine's day zero (17 November 1858) to the Julian day.
constexpr std::int64_t kJulianOfDayZero = 2400001;

// Joins every message of a status vector with spaces; an empty result gives a generic text, so
// error() is not blank after a failure.
QString statusText(const ISC_STATUS *status)
{
    QString out;
    char line[512];
    const ISC_STATUS *p = status;
    while (fb_interpret(line, sizeof line, &p) > 0) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromUtf8(line);
    }
    return out.isEmpty() ? QStringLiteral("erro do banco de dados") : out;
}

void addText(std::vector<char> &dpb, char tag, const QByteArray &value)
{
    // A parameter block entry is a tag, one length byte, then the bytes, so longer values are cut
    // to 255 bytes: a 300-byte password is sent as its first 255.
    const int length = qMin<int>(int(value.size()), 255);
    dpb.push_back(tag);
    dpb.push_back(char(length));
    dpb.insert(dpb.end(), value.constData(), value.constData() + length);
}

// An output descriptor with a buffer for every column.
struct Output
{
    std::vector<char> area; // the XSQLDA itself
    // One buffer per column, held in 8-byte words so that each value starts aligned.
    std::vector<std::vector<std::int64_t>> data;
    std::vector<ISC_SHORT> nulls;

    XSQLDA *sqlda() { return reinterpret_cast<XSQLDA *>(area.data()); }

    void describe(int columns)
    {
        // XSQLDA_LENGTH counts the variable entries; at least one is reserved, so a statement with
        // no columns still gets a usable descriptor.
        area.assign(XSQLDA_LENGTH(qMax(columns, 1)), 0);
        sqlda()->version = SQLDA_VERSION1;
        sqlda()->sqln = ISC_SHORT(qMax(columns, 1));
    }

    void bind()
    {
        XSQLDA *da = sqlda();
        data.assign(size_t(da->sqld), {});
        nulls.assign(size_t(da->sqld), 0);
        for (int i = 0; i < da->sqld; ++i) {
            XSQLVAR &var = da->sqlvar[i];
            // For example, a column with sqllen 10 needs 12 bytes, so (12 + 7) / 8 = 2 words are
            // allocated.
            const size_t bytes = size_t(var.sqllen) + 2; // a VARCHAR's length comes first
            data[size_t(i)].assign((bytes + 7) / 8, 0);
            var.sqldata = reinterpret_cast<ISC_SCHAR *>(data[size_t(i)].data());
            var.sqlind = &nulls[size_t(i)];
            // Setting the low type bit makes the engine fill sqlind for every column, which unpack
            // reads to detect NULL.
            var.sqltype |= 1; // every column may be NULL
        }
    }
};

// A value of type T from a column's buffer, which need not be aligned.
template <typename T>
T load(const char *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void unpack(const XSQLVAR &var, NativeCell &cell)
{
    cell = NativeCell{};
    if ((var.sqltype & 1) && *var.sqlind < 0)
        return;
    const char *p = var.sqldata;
    cell.scale = var.sqlscale;
    auto whole = [&cell](std::int64_t value) {
        cell.type = NativeCell::Type::Integer;
        cell.integer = value;
    };
    auto real = [&cell](double value) {
        cell.type = NativeCell::Type::Double;
        cell.real = value;
    };
    switch (var.sqltype & ~1) {
    case SQL_SHORT:
        whole(load<ISC_SHORT>(p));
        return;
    case SQL_LONG:
        whole(load<ISC_LONG>(p));
        return;
    case SQL_INT64:
        whole(load<ISC_INT64>(p));
        return;
    case SQL_DOUBLE:
        real(load<double>(p));
        return;
    case SQL_FLOAT:
        real(load<float>(p));
        return;
    case SQL_VARYING:
        cell.type = NativeCell::Type::Text;
        // The text points into the fetch buffer, so the next fetch overwrites it; the stored
        // length is capped at sqllen.
        cell.text = QByteArrayView(p + 2, qMin<qsizetype>(load<ISC_USHORT>(p), var.sqllen));
        return;
    case SQL_TYPE_DATE:
        cell.type = NativeCell::Type::Date;
        cell.integer = std::int64_t(load<ISC_DATE>(p)) + kJulianOfDayZero;
        return;
    case SQL_TYPE_TIME:
        cell.type = NativeCell::Type::Time;
        // The engine keeps time in ten-thousandths of a second, so dividing by 10 gives
        // milliseconds: 36 000 000 becomes 3 600 000, one hour.
        cell.integer = std::int64_t(load<ISC_TIME>(p)) / 10;
        return;
    case SQL_TIMESTAMP: {
        const auto moment = load<ISC_TIMESTAMP>(p);
        cell.type = NativeCell::Type::Timestamp;
        cell.integer = std::int64_t(moment.timestamp_date) + kJulianOfDayZero;
        cell.extra = std::int64_t(moment.timestamp_time) / 10;
        return;
    }
#ifdef SQL_BOOLEAN
    case SQL_BOOLEAN:
        cell.type = NativeCell::Type::Boolean;
        cell.integer = *p ? 1 : 0;
        return;
#endif
    default:
        // CHAR columns (SQL_TEXT), blobs and any other unlisted type are only marked Other; their
        // bytes are not exposed.
        cell.type = NativeCell::Type::Other;
        return;
    }
}

// The input descriptor of a statement's placeholders with their values,
// each written in the type the engine described for it (text as VARCHAR).
struct Input
{
    std::vector<char> area;
    std::vector<std::vector<std::int64_t>> data;
    std::vector<ISC_SHORT> nulls;

    XSQLDA *sqlda() { return reinterpret_cast<XSQLDA *>(area.data()); }

    void describe(int count)
    {
        area.assign(XSQLDA_LENGTH(qMax(count, 1)), 0);
        sqlda()->version = SQLDA_VERSION1;
        sqlda()->sqln = ISC_SHORT(qMax(count, 1));
    }

    template <typename T>
    void put(XSQLVAR &var, std::vector<std::int64_t> &buffer, T value)
    {
        buffer.assign(1, 0);
        std::memcpy(buffer.data(), &value, sizeof value);
        var.sqldata = reinterpret_cast<ISC_SCHAR *>(buffer.data());
        var.sqllen = ISC_SHORT(sizeof value);
    }

    // False for a value the placeholder's type cannot take.
    bool bind(const QVariantList &params)
    {
        XSQLDA *da = sqlda();
        data.assign(size_t(da->sqld), {});
        nulls.assign(size_t(da->sqld), 0);
        for (int i = 0; i < da->sqld; ++i) {
            XSQLVAR &var = da->sqlvar[i];
            std::vector<std::int64_t> &buffer = data[size_t(i)];
            // params.at(i) is in range because forEachRow first checks that the placeholder count
            // equals params.size().
            const QVariant &value = params.at(i);
            var.sqlind = &nulls[size_t(i)];
            var.sqltype |= 1;
            if (value.isNull()) {
                // NULL needs only the indicator; the one-word buffer just gives sqldata somewhere
                // to point.
                nulls[size_t(i)] = -1;
                buffer.assign(1, 0);
                var.sqldata = reinterpret_cast<ISC_SCHAR *>(buffer.data());
                continue;
            }
            switch (var.sqltype & ~1) {
            case SQL_TEXT:
            case SQL_VARYING: {
                const QByteArray text = value.toString().toUtf8();
                buffer.assign((size_t(text.size()) + 2 + 7) / 8, 0);
                char *p = reinterpret_cast<char *>(buffer.data());
                const auto length = ISC_USHORT(text.size());
                std::memcpy(p, &length, sizeof length);
                std::memcpy(p + 2, text.constData(), size_t(text.size()));
                // CHAR and VARCHAR placeholders are both sent as VARCHAR with the exact byte
                // length; for example, "abc" goes as length 3 in one 8-byte word.
                var.sqltype = SQL_VARYING | 1;
                var.sqllen = ISC_SHORT(qMax<qsizetype>(text.size(), 1)); // a declared length of 0 is refused
                var.sqldata = p;
                break;
            }
            case SQL_TYPE_DATE:
                put(var, buffer, ISC_DATE(value.toDate().toJulianDay() - kJulianOfDayZero));
                break;
            case SQL_TIMESTAMP: {
                const QDateTime moment = value.toDateTime();
                ISC_TIMESTAMP stamp;
                stamp.timestamp_date = ISC_DATE(moment.date().toJulianDay() - kJulianOfDayZero);
                // Milliseconds times 10 gives the engine's ten-thousandths of a second.
                stamp.timestamp_time = ISC_TIME(moment.time().msecsSinceStartOfDay() * 10);
                put(var, buffer, stamp);
                break;
            }
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64: {
                // A scaled placeholder takes the value's decimal text.
                bool ok = false;
                std::int64_t whole = value.toLongLong(&ok);
                // With scale -2, "12.5" becomes digits 125 with one decimal and is padded to 1250,
                // and "7" becomes 700. "12.345" has three decimals and is refused rather than
                // rounded.
                if (var.sqlscale < 0) {
                    const QString text = value.toString();
                    const qsizetype point = text.indexOf(QLatin1Char('.'));
                    QString digits = point < 0 ? text : text.left(point) + text.mid(point + 1);
                    int decimals = point < 0 ? 0 : int(text.size() - point - 1);
                    for (; decimals < -var.sqlscale; ++decimals)
                        digits += QLatin1Char('0');
                    if (decimals != -var.sqlscale)
                        return false;
                    whole = digits.toLongLong(&ok);
                }
                if (!ok)
                    return false;
                // Every whole-number placeholder is sent as INT64 with its scale unchanged.
                var.sqltype = SQL_INT64 | 1;
                put(var, buffer, ISC_INT64(whole));
                break;
            }
            case SQL_FLOAT:
            case SQL_DOUBLE:
                var.sqltype = SQL_DOUBLE | 1;
                put(var, buffer, value.toDouble());
                break;
            default:
                // Placeholder types with no case here, such as BLOB or BOOLEAN, make bind fail.
                return false;
            }
        }
        return true;
    }
};

QStringList columnNames(XSQLDA *da)
{
    QStringList names;
    names.reserve(da->sqld);
    for (int i = 0; i < da->sqld; ++i) {
        const XSQLVAR &var = da->sqlvar[i];
        names << QString::fromUtf8(var.aliasname, var.aliasname_length).toUpper();
    }
    return names;
}

} // namespace

struct NativeRows::Private
{
    ISC_STATUS_ARRAY status{};
    // Zero while not attached; forEachRow and beginSnapshot check it first.
    isc_db_handle attachment = 0;
    isc_tr_handle snapshot = 0;
    QString error;
};

NativeRows::NativeRows(const QSqlDatabase &like) : NativeRows(like.databaseName(), like.userName(), like.password())
{
}

NativeRows::NativeRows(const QString &path, const QString &user, const QString &password) : d(std::make_unique<Private>())
{
    // The parameter block starts with its version byte, followed by the user, the optional
    // password and the UTF8 character set as tagged entries.
    std::vector<char> dpb{char(isc_dpb_version1)};
    addText(dpb, char(isc_dpb_user_name), user.toUtf8());
    if (!password.isEmpty())
        addText(dpb, char(isc_dpb_password), password.toUtf8());
    addText(dpb, char(isc_dpb_lc_ctype), QByteArrayLiteral("UTF8"));
    const QByteArray file = QFile::encodeName(path);
    if (isc_attach_database(d->status, 0, file.constData(), &d->attachment, ISC_SHORT(dpb.size()), dpb.data())) {
        d->error = statusText(d->status);
        // Cleared on failure so that ok() reports false and later reads return false at once.
        d->attachment = 0;
        qCWarning(lcDb).noquote() << "Native attachment failed:" << d->error;
    }
}

NativeRows::~NativeRows()
{
    endSnapshot();
    if (d->attachment)
        isc_detach_database(d->status, &d->attachment);
}

bool NativeRows::beginSnapshot()
{
    if (!d->attachment)
        return false;
    // A second call while a snapshot is open keeps the same one; a single endSnapshot() still ends
    // it, since nothing counts the calls.
    if (d->snapshot)
        return true;
    // The flags request read-only access, concurrency (one stable view for the whole transaction),
    // and nowait, so a lock conflict fails at once.
    static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    if (isc_start_transaction(d->status, &d->snapshot, 1, &d->attachment, ISC_USHORT(sizeof tpb), tpb)) {
        d->error = statusText(d->status);
        d->snapshot = 0;
        return false;
    }
    return true;
}

void NativeRows::endSnapshot()
{
    if (!d->snapshot)
        return;
    ISC_STATUS_ARRAY status;
    // A snapshot that cannot commit is rolled back instead, and its handle is cleared here.
    if (isc_commit_transaction(status, &d->snapshot)) {
        isc_rollback_transaction(status, &d->snapshot);
        d->snapshot = 0;
    }
}

bool NativeRows::ok() const
{
    return d->attachment != 0;
}

QString NativeRows::error() const
{
    return d->error;
}

bool NativeRows::forEachRow(const QString &select, const std::function<void(const NativeCell *, int)> &row)
{
    return forEachRow(select, {}, {}, row);
}

bool NativeRows::forEachRow(const QString &select, const QVariantList &params,
                            const std::function<void(const QStringList &)> &names,
                            const std::function<void(const NativeCell *, int)> &row)
{
    if (!d->attachment)
        return false;
    ISC_STATUS *status = d->status;
    // A statement of the snapshot runs in it; any other in one of its own.
    const bool own = d->snapshot == 0;
    isc_tr_handle transaction = d->snapshot;
    isc_stmt_handle statement = 0;
    // Read-only and read-committed with record versions and nowait: each statement sees the latest
    // committed versions without waiting on locks.
    static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
    // fail records the status text, then drops the statement and rolls back a transaction this
    // call started, never the shared snapshot. Its own status vector keeps the recorded message
    // from being overwritten.
    auto fail = [&] {
        d->error = statusText(status);
        ISC_STATUS_ARRAY ignored;
        if (statement)
            isc_dsql_free_statement(ignored, &statement, DSQL_drop);
        if (own && transaction)
            isc_rollback_transaction(ignored, &transaction);
        return false;
    };
    if (own && isc_start_transaction(status, &transaction, 1, &d->attachment, ISC_USHORT(sizeof tpb), tpb))
        return fail();
    if (isc_dsql_allocate_statement(status, &d->attachment, &statement))
        return fail();
    Output out;
    // The first prepare describes into room for 32 columns. A result with 40 columns gives sqld 40
    // > sqln 32, so the descriptor is rebuilt for 40 and described again.
    out.describe(32);
    const QByteArray sql = select.toUtf8();
    if (isc_dsql_prepare(status, &transaction, &statement, 0, sql.constData(), SQL_DIALECT_V6, out.sqlda()))
        return fail();
    if (out.sqlda()->sqld > out.sqlda()->sqln) {
        out.describe(out.sqlda()->sqld);
        if (isc_dsql_describe(status, &statement, SQL_DIALECT_V6, out.sqlda()))
            return fail();
    }
    out.bind();
    Input in;
    in.describe(int(params.size()));
    if (isc_dsql_describe_bind(status, &statement, SQL_DIALECT_V6, in.sqlda()))
        return fail();
    // A count mismatch is refused before binding. fail() runs for its cleanup, and its status text
    // is then replaced by the count message.
    if (in.sqlda()->sqld != params.size()) {
        fail();
        d->error = QStringLiteral("O comando pede %1 valores, recebeu %2.").arg(in.sqlda()->sqld).arg(params.size());
        return false;
    }
    if (!in.bind(params)) {
        fail();
        d->error = QStringLiteral("Valor de tipo impróprio para o comando.");
        return false;
    }
    // With no parameters, no input descriptor is passed.
    if (isc_dsql_execute(status, &transaction, &statement, SQL_DIALECT_V6, params.isEmpty() ? nullptr : in.sqlda()))
        return fail();
    const int columns = out.sqlda()->sqld;
    // The cells are reused for every row, so callbacks must copy what they keep. One cell is
    // allocated even for zero columns, so data() is usable.
    std::vector<NativeCell> cells(size_t(qMax(columns, 1)));
    try {
        if (names)
            names(columnNames(out.sqlda()));
        for (;;) {
            const ISC_STATUS fetched = isc_dsql_fetch(status, &statement, SQL_DIALECT_V6, out.sqlda());
            // Status 100 marks the end of the result set; any other nonzero value is an error.
            if (fetched == 100)
                break;
            if (fetched)
                return fail();
            for (int i = 0; i < columns; ++i)
                unpack(out.sqlda()->sqlvar[i], cells[size_t(i)]);
            row(cells.data(), columns);
        }
    } catch (...) {
        fail();
        throw;
    }
    if (isc_dsql_free_statement(status, &statement, DSQL_drop))
        return fail();
    // Cleared so that a failing commit below does not make fail() free the statement a second
    // time.
    statement = 0;
    if (own && isc_commit_transaction(status, &transaction))
        return fail();
    return true;
}

} // namespace quorvel::db
