/*
 * Writes and reads rows through the Firebird OO API directly, beside the Qt SQL driver. A
 * NativeAttachment opens its own attachment with a parameter block carrying the user, the password
 * and UTF8. A NativeTransaction started on it shares its Private (attachment and transaction
 * pointers) with every NativeStatement it prepares, so a statement can tell when the transaction
 * is over and refuse to run. prepare reads the input and output metadata into Parameter offsets,
 * sizes the input buffer and marks every parameter NULL. The bind calls convert values into that
 * buffer in place, and execute or forEachRow hand it to the engine, with unpack decoding each
 * fetched row into NativeCells.
 */
#include "db/NativeStatements.h"

#include "base/Log.h"
#include "base/Money.h"
#include "db/Connection.h"

#include <QFile>

#include <firebird/Interface.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quorvel::db {

namespace {

using Firebird::CheckStatusWrapper;
using Firebird::IMaster;
using Firebird::IMessageMetadata;
using Firebird::IStatus;

// Days from the engine's day zero (17 November 1858) to the Julian day.
constexpr std::int64_t kJulianOfDayZero = 2400001;
// The engine's times count tenths of a millisecond.
constexpr std::int64_t kTimeUnitsPerMs = 10;

// One master interface for the process, fetched on first use; the function-local static makes that
// first fetch thread-safe.
IMaster *master()
{
    static IMaster *const m = Firebird::fb_get_master_interface();
    return m;
}

// A status of its own for each call site, released with it.
class Status
{
public:
    // Takes a fresh IStatus from the master. The CheckStatusWrapper records errors in it instead
    // of throwing, so callers test failed() or call check() after each engine call.
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) { }
    ~Status() { m_status->dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    // Overloads unary & so that `&status` hands the wrapper to engine calls that take a
    // CheckStatusWrapper; the real address of a Status would need std::addressof.
    CheckStatusWrapper *operator&() { return &m_wrapper; }
    bool failed() const { return m_wrapper.getState() & IStatus::STATE_ERRORS; }
    QString text()
    {
        char buffer[1024];
        // The returned length is clamped to the buffer size before it is read, so a length above
        // 1024 never reads past the buffer.
        const unsigned length = master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, &m_wrapper);
        const QString out = QString::fromUtf8(buffer, qsizetype(qMin<unsigned>(length, sizeof buffer)));
        return out.isEmpty() ? QStringLiteral("erro do banco de dados") : out;
    }
    // Throws the engine's message when the last call failed.
    void check()
    {
        if (failed()) {
            const QString message = text();
            // Clears the error before throwing, so a Status reused across calls (as
            // NativeStatement::Private::status is) starts the next call clean.
            m_wrapper.init();
            throw DbError(message);
        }
    }

private:
    IStatus *m_status;
    CheckStatusWrapper m_wrapper;
};

// Computes 10^exponent by repeated multiplication. Callers keep exponent at 18 or below, the
// largest power of ten an int64 holds (10^18 < 9.22e18 < 10^19).
std::int64_t powerOfTen(int exponent)
{
    std::int64_t out = 1;
    for (int i = 0; i < exponent; ++i)
        out *= 10;
    return out;
}

// `value` × 10^from as a whole number × 10^to: more places multiply (false
// on overflow), fewer round half away from zero.
bool rescale(std::int64_t value, int from, int to, std::int64_t *out)
{
    if (from == to) {
        *out = value;
        return true;
    }
    // A result with more places multiplies: 125 at scale -2 (1.25) to scale -4 gives factor 100
    // and 12500 (1.2500).
    if (from > to) {
        // No nonzero value survives a factor above 10^18 in int64, so only zero succeeds.
        if (from - to > 18)
            return value == 0 ? (*out = 0, true) : false;
        const std::int64_t factor = powerOfTen(from - to);
        // Bounds are checked by division before multiplying, so the product itself cannot
        // overflow.
        if (value > std::numeric_limits<std::int64_t>::max() / factor
            || value < std::numeric_limits<std::int64_t>::min() / factor)
            return false;
        *out = value * factor;
        return true;
    }
    if (to - from > 18) {
        *out = 0;
        return true;
    }
    const std::int64_t factor = powerOfTen(to - from);
    // Division truncates toward zero and the remainder keeps the value's sign, so rounding
    // compares twice |rest| with factor. Example: -125 at scale -3 (-0.125) to scale -2 gives
    // factor 10, whole -12 and rest -5; 2·5 >= 10 adds -1, giving -13 (-0.13).
    const std::int64_t whole = value / factor;
    const std::int64_t rest = value % factor;
    *out = whole + (2 * (rest < 0 ? -rest : rest) >= factor ? (value < 0 ? -1 : 1) : 0);
    return true;
}

// UTF-16 to UTF-8 into `out` of `capacity` bytes; the bytes written, or -1
// when the text needs more. A lone surrogate becomes U+FFFD, as QString's
// own conversion does.
qsizetype encodeUtf8(QStringView text, char *out, qsizetype capacity)
{
    // n counts the bytes written, and room is checked before each code point. A text that doesn't
    // fit returns -1 midway, with `out` partly written.
    qsizetype n = 0;
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            if (n >= capacity)
                return -1;
            out[n++] = char(c);
            continue;
        }
        // A high surrogate followed by a low one combines into one code point (D83D DE00 gives
        // 0x1F600). Any other surrogate becomes U+FFFD, which takes 3 bytes.
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            else
                c = 0xFFFD;
        }
        // The byte count follows the code point: below 0x800 two, below 0x10000 three, else four.
        // The switch writes the leading bytes, and the last continuation byte, common to all
        // three, is written after it.
        const int bytes = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (n + bytes > capacity)
            return -1;
        switch (bytes) {
        case 2:
            out[n++] = char(0xC0 | (c >> 6));
            break;
        case 3:
            out[n++] = char(0xE0 | (c >> 12));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            break;
        default:
            out[n++] = char(0xF0 | (c >> 18));
            out[n++] = char(0x80 | ((c >> 12) & 0x3F));
            out[n++] = char(0x80 | ((c >> 6) & 0x3F));
            break;
        }
        out[n++] = char(0x80 | (c & 0x3F));
    }
    return n;
}

// Copies through memcpy, so values can sit at any offset the engine's metadata gives without an
// aligned or type-punned pointer.
template <typename T>
void store(char *p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

template <typename T>
T load(const char *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// One parameter of the input message, or one column of the output.
struct Parameter
{
    // The type has its nullable bit cleared (see describe). The scale is the power of ten of an
    // exact number (e.g. -2 for two decimals). The length is the value's byte size, and for a
    // VARCHAR the code treats it as the capacity after the 2-byte prefix. The two offsets locate,
    // in the message buffer, the value and its 16-bit null indicator.
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// A column of the output message as the engine hands it over.
void unpack(const char *message, const Parameter &column, NativeCell &cell)
{
    // Reset first, so a NULL leaves nothing of the previous row in a reused cell; a negative null
    // indicator means NULL.
    cell = NativeCell{};
    if (load<ISC_SHORT>(message + column.nullOffset) < 0)
        return;
    const char *p = message + column.offset;
    cell.scale = column.scale;
    switch (column.type) {
    case SQL_SHORT:
        cell.type = NativeCell::Type::Integer;
        cell.integer = load<ISC_SHORT>(p);
        return;
    case SQL_LONG:
        cell.type = NativeCell::Type::Integer;
        cell.integer = load<ISC_LONG>(p);
        return;
    case SQL_INT64:
        cell.type = NativeCell::Type::Integer;
        cell.integer = load<ISC_INT64>(p);
        return;
    case SQL_DOUBLE:
        cell.type = NativeCell::Type::Double;
        cell.real = load<double>(p);
        return;
    case SQL_FLOAT:
        cell.type = NativeCell::Type::Double;
        cell.real = load<float>(p);
        return;
    case SQL_VARYING:
        cell.type = NativeCell::Type::Text;
        // A VARCHAR is a 2-byte length followed by the bytes, and the length is capped at the
        // column's length. The view points into the output buffer, so it lasts only until the next
        // fetch.
        cell.text = QByteArrayView(p + 2, qMin<qsizetype>(load<ISC_USHORT>(p), column.length));
        return;
    case SQL_TYPE_DATE:
        cell.type = NativeCell::Type::Date;
        // Engine dates count days from its day zero. Adding the constant gives the Julian day
        // QDate uses, so a stored 0 becomes 2400001.
        cell.integer = std::int64_t(load<ISC_DATE>(p)) + kJulianOfDayZero;
        return;
    case SQL_TYPE_TIME:
        cell.type = NativeCell::Type::Time;
        // Integer division turns tenths of milliseconds into milliseconds since midnight, dropping
        // the last digit: 123456 becomes 12345.
        cell.integer = std::int64_t(load<ISC_TIME>(p)) / kTimeUnitsPerMs;
        return;
    case SQL_TIMESTAMP: {
        const auto moment = load<ISC_TIMESTAMP>(p);
        cell.type = NativeCell::Type::Timestamp;
        cell.integer = std::int64_t(moment.timestamp_date) + kJulianOfDayZero;
        cell.extra = std::int64_t(moment.timestamp_time) / kTimeUnitsPerMs;
        return;
    }
    case SQL_BOOLEAN:
        cell.type = NativeCell::Type::Boolean;
        cell.integer = *p ? 1 : 0;
        return;
    default:
        cell.type = NativeCell::Type::Other;
        return;
    }
}

// The items of a message's description.
std::vector<Parameter> describe(IMessageMetadata *metadata, Status &status)
{
    std::vector<Parameter> out;
    // Each item's offsets come from the engine rather than a computed layout, so the buffer
    // matches the layout the engine chose. The getters of one item are checked together, once per
    // item.
    const unsigned count = metadata->getCount(&status);
    status.check();
    for (unsigned i = 0; i < count; ++i) {
        Parameter item;
        // The low bit of a type marks a nullable item, and clearing it lets the switches compare
        // against the plain SQL_ codes.
        item.type = metadata->getType(&status, i) & ~1u;
        item.scale = metadata->getScale(&status, i);
        item.length = metadata->getLength(&status, i);
        item.offset = metadata->getOffset(&status, i);
        item.nullOffset = metadata->getNullOffset(&status, i);
        status.check();
        out.push_back(item);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------

struct NativeAttachment::Private
{
    Firebird::IAttachment *attachment = nullptr;
    // The engine's message from a failed attach, reported by error() and by NativeTransaction's
    // constructor.
    QString error;
};

NativeAttachment::NativeAttachment(const QSqlDatabase &like)
    : NativeAttachment(like.databaseName(), like.userName(), like.password())
{ }

// The parameter block carries the user, the password only when non-empty, and UTF8 as the
// connection charset, so text travels as UTF-8 both ways.
NativeAttachment::NativeAttachment(const QString &path, const QString &user, const QString &password)
    : d(std::make_unique<Private>())
{
    Status status;
    Firebird::IXpbBuilder *dpb
        = master()->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    if (!status.failed()) {
        dpb->insertString(&status, isc_dpb_user_name, user.toUtf8().constData());
        if (!password.isEmpty())
            dpb->insertString(&status, isc_dpb_password, password.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        // QFile::encodeName converts the path to the local 8-bit encoding used for file names.
        const QByteArray file = QFile::encodeName(path);
        if (!status.failed())
            d->attachment = master()->getDispatcher()->attachDatabase(
                &status, file.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
    }
    // A failure of either the builder or the attach leaves no attachment and keeps the message. It
    // is reported through ok() and error(), not by an exception.
    if (status.failed()) {
        d->error = status.text();
        d->attachment = nullptr;
        qCWarning(lcDb).noquote() << "Native attachment failed:" << d->error;
    }
}

NativeAttachment::~NativeAttachment()
{
    if (!d->attachment)
        return;
    Status status;
    // A successful detach also releases the interface, so release is needed only to free it when
    // detach fails.
    d->attachment->detach(&status);
    if (status.failed()) {
        qCWarning(lcDb).noquote() << "Native detach failed:" << status.text();
        d->attachment->release();
    }
}

bool NativeAttachment::ok() const
{
    return d->attachment != nullptr;
}

QString NativeAttachment::error() const
{
    return d->error;
}

// ---------------------------------------------------------------------------

// Shared with the statements prepared in it, which may be destroyed after
// the transaction object (and then only free themselves).
struct NativeTransaction::Private
{
    Firebird::IAttachment *attachment = nullptr;
    Firebird::ITransaction *transaction = nullptr;
};

struct NativeStatement::Private
{
    std::shared_ptr<NativeTransaction::Private> owner;
    Firebird::IStatement *statement = nullptr;
    IMessageMetadata *input = nullptr;
    IMessageMetadata *output = nullptr;
    std::vector<Parameter> parameters;
    std::vector<Parameter> columns;
    std::vector<std::int64_t> inBuffer;  // 8-byte aligned
    std::vector<std::int64_t> outBuffer; // a singleton result, not read
    Status status;                       // reused by every execution

    // The metadata is released before the statement is freed. A successful free also releases the
    // statement, and release is needed only when free fails.
    ~Private()
    {
        if (input)
            input->release();
        if (output)
            output->release();
        if (statement) {
            Status status;
            statement->free(&status);
            if (status.failed())
                statement->release();
        }
    }

    char *message() { return reinterpret_cast<char *>(inBuffer.data()); }

    // Indexes are zero-based, and messages show them one-based.
    const Parameter &parameter(int index) const
    {
        if (index < 0 || size_t(index) >= parameters.size())
            throw DbError(QStringLiteral("parâmetro %1 inexistente na instrução").arg(index + 1));
        return parameters[size_t(index)];
    }

    // The null indicator is cleared before the value's address is handed out, so a successful bind
    // makes the parameter non-NULL.
    char *valueOf(const Parameter &p)
    {
        store<ISC_SHORT>(message() + p.nullOffset, 0);
        return message() + p.offset;
    }

    [[noreturn]] static void refuse(int index, const char *what)
    {
        throw DbError(QStringLiteral("parâmetro %1: %2").arg(index + 1).arg(QLatin1String(what)));
    }

    // Binds value × 10^scale. An exact column gets the value rescaled to its scale and checked
    // against its width: bindInteger(i, 1250, -2) into a SQL_LONG at scale -4 stores 125000. A
    // floating column gets the product as a double.
    void exact(int index, std::int64_t value, int scale)
    {
        const Parameter &p = parameter(index);
        switch (p.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            std::int64_t scaled = 0;
            if (!rescale(value, scale, p.scale, &scaled))
                refuse(index, "número fora do alcance da coluna");
            if (p.type == SQL_SHORT) {
                if (scaled < std::numeric_limits<ISC_SHORT>::min() || scaled > std::numeric_limits<ISC_SHORT>::max())
                    refuse(index, "número fora do alcance da coluna");
                store(valueOf(p), ISC_SHORT(scaled));
            } else if (p.type == SQL_LONG) {
                if (scaled < std::numeric_limits<ISC_LONG>::min() || scaled > std::numeric_limits<ISC_LONG>::max())
                    refuse(index, "número fora do alcance da coluna");
                store(valueOf(p), ISC_LONG(scaled));
            } else {
                store(valueOf(p), ISC_INT64(scaled));
            }
            return;
        }
        case SQL_DOUBLE:
        case SQL_FLOAT:
            real(index, double(value) * std::pow(10.0, scale));
            return;
        default:
            refuse(index, "a coluna não é numérica");
        }
    }

    // A floating column takes the double as it is (narrowed for FLOAT). An exact column rounds it
    // at its scale and then goes through exact() for the width check: 0.125 at scale -2 gives
    // 0.125 × 100 = 12.5, and std::round makes it 13 (0.13).
    void real(int index, double value)
    {
        const Parameter &p = parameter(index);
        switch (p.type) {
        case SQL_DOUBLE:
            store(valueOf(p), value);
            return;
        case SQL_FLOAT:
            store(valueOf(p), float(value));
            return;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const double scaled = std::round(value * std::pow(10.0, -p.scale));
            // The 9.2e18 bound keeps the cast to int64 defined, since int64 tops out near 9.22e18.
            if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
                refuse(index, "número fora do alcance da coluna");
            exact(index, std::int64_t(scaled), p.scale);
            return;
        }
        default:
            refuse(index, "a coluna não é numérica");
        }
    }

    // Room for the text's bytes (and its length first for a VARCHAR);
    // nothing when the parameter takes no text.
    template <typename Write>
    void text(int index, Write write)
    {
        // `write` gets the start of the data and the column's byte length, and returns the bytes
        // written or -1. A VARCHAR stores the count in its 2-byte prefix, while a CHAR is padded
        // with spaces to its full length, so "ab" in a 5-byte CHAR becomes "ab   ".
        const Parameter &p = parameter(index);
        if (p.type != SQL_VARYING && p.type != SQL_TEXT)
            refuse(index, "a coluna não é de texto");
        char *at = message() + p.offset;
        const bool varying = p.type == SQL_VARYING;
        char *data = varying ? at + 2 : at;
        const qsizetype bytes = write(data, qsizetype(p.length));
        if (bytes < 0)
            refuse(index, "texto mais longo que a coluna");
        if (varying)
            store(at, ISC_USHORT(bytes));
        else
            std::memset(data + bytes, ' ', size_t(qsizetype(p.length) - bytes));
        // The null indicator is cleared only once the text fits; a refused text leaves it as it
        // was.
        store<ISC_SHORT>(message() + p.nullOffset, 0);
    }

    // Subtracting day zero turns the Julian day back into engine days, and msecs becomes tenths of
    // milliseconds. A DATE column refuses a time of day other than midnight, and a TIMESTAMP
    // column takes a plain date at midnight.
    void date(int index, std::int64_t julianDay, std::int64_t msecs, bool hasTime)
    {
        const Parameter &p = parameter(index);
        switch (p.type) {
        case SQL_TYPE_DATE:
            if (hasTime && msecs != 0)
                refuse(index, "a coluna guarda só a data");
            store(valueOf(p), ISC_DATE(julianDay - kJulianOfDayZero));
            return;
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP moment;
            moment.timestamp_date = ISC_DATE(julianDay - kJulianOfDayZero);
            moment.timestamp_time = ISC_TIME(msecs * kTimeUnitsPerMs);
            store(valueOf(p), moment);
            return;
        }
        default:
            refuse(index, "a coluna não é de data");
        }
    }
};

NativeTransaction::NativeTransaction(NativeAttachment &attachment) : d(std::make_shared<Private>())
{
    // Refuses a failed attachment, with its stored message or a generic one when none was kept.
    if (!attachment.d->attachment)
        throw DbError(
            attachment.d->error.isEmpty() ? QStringLiteral("sem conexão com o banco de dados") : attachment.d->error);
    // What the Qt driver starts: read-write, snapshot, waiting for locks.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
    Status status;
    d->attachment = attachment.d->attachment;
    // The transaction pointer doubles as the active flag. It is null after a failed start, a
    // commit or a rollback, and every statement of the transaction checks it before running.
    d->transaction = d->attachment->startTransaction(&status, sizeof tpb, tpb);
    if (status.failed()) {
        d->transaction = nullptr;
        status.check();
    }
}

NativeTransaction::~NativeTransaction()
{
    // Rolls back whatever is uncommitted. After a commit or rollback the pointer is null and this
    // does nothing.
    rollback();
}

bool NativeTransaction::active() const
{
    return d->transaction != nullptr;
}

void NativeTransaction::exec(const QString &sql)
{
    if (!d->transaction)
        throw DbError(QStringLiteral("transação encerrada"));
    const QByteArray utf8 = sql.toUtf8();
    Status status;
    d->attachment->execute(&status, d->transaction, unsigned(utf8.size()), utf8.constData(), SQL_DIALECT_V6, nullptr,
        nullptr, nullptr, nullptr);
    status.check();
}

NativeStatement NativeTransaction::prepare(const QString &sql)
{
    if (!d->transaction)
        throw DbError(QStringLiteral("transação encerrada"));
    // Each prepare builds its own Private, so statements share nothing but the transaction's
    // Private.
    auto p = std::make_unique<NativeStatement::Private>();
    const QByteArray utf8 = sql.toUtf8();
    Status status;
    p->statement = d->attachment->prepare(&status, d->transaction, unsigned(utf8.size()), utf8.constData(),
        SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    // The pointer is nulled on failure, so the Private's destructor frees only a statement that
    // was prepared.
    if (status.failed())
        p->statement = nullptr;
    status.check();
    p->input = p->statement->getInputMetadata(&status);
    status.check();
    p->parameters = describe(p->input, status);
    // The message length in bytes, rounded up to whole int64s and zero-filled: 21 bytes gives 3
    // elements (24 bytes).
    p->inBuffer.assign((p->input->getMessageLength(&status) + 7) / 8, 0);
    status.check();
    // Every parameter starts NULL, so an unbound parameter is sent as NULL.
    for (const Parameter &parameter : p->parameters)
        store<ISC_SHORT>(p->message() + parameter.nullOffset, -1);
    p->output = p->statement->getOutputMetadata(&status);
    status.check();
    p->columns = describe(p->output, status);
    // A statement with no columns keeps outBuffer empty, which execute takes to mean no output
    // message.
    if (!p->columns.empty())
        p->outBuffer.assign((p->output->getMessageLength(&status) + 7) / 8, 0);
    status.check();
    // The statement shares the transaction's Private, so it runs in it and sees when it ends, even
    // after this NativeTransaction is destroyed.
    p->owner = d;
    return NativeStatement(std::move(p));
}

void NativeTransaction::commit()
{
    if (!d->transaction)
        throw DbError(QStringLiteral("transação encerrada"));
    Status status;
    d->transaction->commit(&status);
    // A failed commit is rolled back (or released) before the error is thrown, so the transaction
    // is over either way.
    if (status.failed()) {
        const QString message = status.text();
        rollback();
        throw DbError(message);
    }
    d->transaction = nullptr;
}

void NativeTransaction::rollback() noexcept
{
    if (!d->transaction)
        return;
    Status status;
    // A successful rollback also releases the interface, so only a failed one needs release. The
    // pointer is cleared in both cases.
    d->transaction->rollback(&status);
    if (status.failed()) {
        qCWarning(lcDb).noquote() << "Native rollback failed:" << status.text();
        d->transaction->release();
    }
    d->transaction = nullptr;
}

// ---------------------------------------------------------------------------

NativeStatement::NativeStatement() = default;
NativeStatement::NativeStatement(std::unique_ptr<Private> d) : d(std::move(d))
{ }
NativeStatement::NativeStatement(NativeStatement &&) noexcept = default;
NativeStatement &NativeStatement::operator=(NativeStatement &&) noexcept = default;
NativeStatement::~NativeStatement() = default;

int NativeStatement::parameterCount() const
{
    // A default-constructed or moved-from statement has no Private and counts zero parameters.
    return d ? int(d->parameters.size()) : 0;
}

void NativeStatement::bindNull(int index)
{
    const Parameter &p = d->parameter(index);
    // Writes -1 into the null indicator; the value bytes stay in place and are ignored while it is
    // NULL.
    store<ISC_SHORT>(d->message() + p.nullOffset, -1);
}

void NativeStatement::bindInteger(int index, std::int64_t value, int scale)
{
    d->exact(index, value, scale);
}

void NativeStatement::bindDouble(int index, double value)
{
    d->real(index, value);
}

void NativeStatement::bindText(int index, QStringView text)
{
    // Encodes straight into the message buffer and refuses when the UTF-8 form is longer than the
    // column's byte length.
    d->text(index, [text](char *out, qsizetype capacity) { return encodeUtf8(text, out, capacity); });
}

void NativeStatement::bindUtf8(int index, QByteArrayView utf8)
{
    // Copies the bytes as they are, with no check that they are UTF-8.
    d->text(index, [utf8](char *out, qsizetype capacity) -> qsizetype {
        if (utf8.size() > capacity)
            return -1;
        if (!utf8.isEmpty())
            std::memcpy(out, utf8.data(), size_t(utf8.size()));
        return utf8.size();
    });
}

void NativeStatement::bindDate(int index, QDate date)
{
    if (!date.isValid()) {
        bindNull(index);
        return;
    }
    d->date(index, date.toJulianDay(), 0, false);
}

void NativeStatement::bindTimestamp(int index, const QDateTime &moment)
{
    if (!moment.isValid()) {
        bindNull(index);
        return;
    }
    d->date(index, moment.date().toJulianDay(), moment.time().msecsSinceStartOfDay(), true);
}

void NativeStatement::bindJulianDay(int index, std::int64_t day)
{
    // Unlike bindDate, the day is taken as given, with no validity check.
    d->date(index, day, 0, false);
}

void NativeStatement::bindJulianTimestamp(int index, std::int64_t day, std::int64_t msecs)
{
    // The time must fall within one day, 0 to 86 399 999 ms.
    if (msecs < 0 || msecs >= 86400000)
        Private::refuse(index, "hora fora do dia");
    d->date(index, day, msecs, true);
}

void NativeStatement::bind(int index, const QVariant &value)
{
    // Dispatches on the variant's type to a typed bind. Money binds its raw int64 at scale -4, so
    // a raw 125000 is 12.5000. Any type not listed, bool included, throws with its type name.
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.userType()) {
    case QMetaType::QString:
        bindText(index, value.toString());
        return;
    case QMetaType::QByteArray:
        bindUtf8(index, value.toByteArray());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        bindInteger(index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, value.toDouble());
        return;
    case QMetaType::QDate:
        bindDate(index, value.toDate());
        return;
    case QMetaType::QDateTime:
        bindTimestamp(index, value.toDateTime());
        return;
    default:
        break;
    }
    if (value.userType() == qMetaTypeId<Money>()) {
        bindInteger(index, value.value<Money>().raw(), -4);
        return;
    }
    throw DbError(QStringLiteral("parâmetro %1: tipo de valor sem conversão (%2)")
                      .arg(index + 1)
                      .arg(QLatin1String(value.typeName())));
}

void NativeStatement::execute()
{
    // Needs a statement and an open transaction. The output message is passed only when the
    // statement has columns, and a singleton result lands in outBuffer.
    if (!d || !d->owner->transaction)
        throw DbError(QStringLiteral("transação encerrada"));
    d->statement->execute(&d->status, d->owner->transaction, d->input, d->inBuffer.data(),
        d->outBuffer.empty() ? nullptr : d->output, d->outBuffer.empty() ? nullptr : d->outBuffer.data());
    d->status.check();
}

void NativeStatement::forEachRow(const std::function<void(const NativeCell *, int)> &row)
{
    if (!d || !d->owner->transaction)
        throw DbError(QStringLiteral("transação encerrada"));
    // The cursor reads the bound input, and each fetched row lands in outBuffer, whose cells are
    // decoded in place.
    Firebird::IResultSet *cursor
        = d->statement->openCursor(&d->status, d->owner->transaction, d->input, d->inBuffer.data(), d->output, 0);
    d->status.check();
    // Closed on every way out, an exception of `row` included.
    struct Closer
    {
        Firebird::IResultSet *cursor;
        ~Closer()
        {
            if (!cursor)
                return;
            Status status;
            cursor->close(&status);
            if (status.failed())
                cursor->release();
        }
    } closer{cursor};
    const char *message = reinterpret_cast<const char *>(d->outBuffer.data());
    // At least one element, so cells.data() points at storage even for a statement with no
    // columns.
    std::vector<NativeCell> cells(qMax<size_t>(d->columns.size(), 1));
    for (;;) {
        const int fetched = cursor->fetchNext(&d->status, d->outBuffer.data());
        d->status.check();
        // fetchNext gives RESULT_OK for each row and another result at the end; errors have
        // already been thrown by check().
        if (fetched != IStatus::RESULT_OK)
            break;
        for (size_t i = 0; i < d->columns.size(); ++i)
            unpack(message, d->columns[i], cells[i]);
        row(cells.data(), int(d->columns.size()));
    }
    // On the normal path the cursor is closed here rather than by Closer, so a failed close throws
    // instead of being swallowed in a destructor.
    closer.cursor = nullptr;
    Status status;
    cursor->close(&status);
    if (status.failed())
        cursor->release();
    status.check();
}

std::uint64_t NativeStatement::affectedRows() const
{
    if (!d || !d->statement)
        return 0;
    // Reuses the statement's Status, which check() clears before throwing.
    const std::uint64_t rows = d->statement->getAffectedRecords(&d->status);
    d->status.check();
    return rows;
}

} // namespace quorvel::db
