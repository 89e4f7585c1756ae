/*
 * Runs the pricing engine's bulk SELECTs and gives their rows in one shape, whichever way they are
 * read. Reads go either through a native row interface inside a snapshot, or through the Qt
 * connection inside a ReadTransaction. The constructor picks the path once. select then either
 * rewrites named placeholders as "?" with values in order, or binds them by name through Qt.
 * LoadColumns maps column names to positions once per statement. LoadRow converts each cell by
 * position, from a QSqlQuery or from native cells, to text, Money, integers or moments.
 */
#include "order/LoadReader.h"

#include "base/Log.h"
#include "db/Connection.h"
#include "db/NativeRows.h"
#include "db/ReadTransaction.h"
#include "order/StoredValues.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvel::order {

namespace {

// The values the Qt driver binds as NULL: besides a null QVariant, a null
// text or byte array and an invalid date, time or moment.
QVariant bound(const QVariant &value)
{
    // These are the cases the Qt driver sends as NULL, so on the native path they become a plain
    // null QVariant and both paths store the same thing.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull() ? QVariant() : value;
    case QMetaType::QByteArray:
        return value.toByteArray().isNull() ? QVariant() : value;
    case QMetaType::QDate:
        return value.toDate().isValid() ? value : QVariant();
    case QMetaType::QTime:
        return value.toTime().isValid() ? value : QVariant();
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? value : QVariant();
    default:
        return value.isNull() ? QVariant() : value;
    }
}

bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The statement with "?" in place of each named placeholder, and the values
// in the order of the placeholders. Text in quotes is left as it is.
std::pair<QString, QVariantList> positional(const QString &sql, const LoadParams &params)
{
    QString out;
    QVariantList values;
    out.reserve(sql.size());
    // Every single quote flips the state, so a doubled '' flips twice and stays inside the
    // literal. A colon inside 'a:b' is kept as text.
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // A colon inside quotes, at the very end, or not followed by a name character (as in ":="
        // or ": ") is copied unchanged.
        if (quoted || c != QLatin1Char(':') || i + 1 >= sql.size() || !nameChar(sql.at(i + 1))) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && nameChar(sql.at(end)))
            ++end;
        // The name keeps its colon, so it matches parameter keys such as ":uf". Case is ignored.
        const QString name = sql.mid(i, end - i);
        const auto found = std::find_if(params.begin(), params.end(),
                                        [&](const auto &p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (found == params.end())
            throw db::DbError(QStringLiteral("O comando pede o valor %1, que não foi dado.").arg(name));
        // A name used twice yields two "?" and two values. A parameter that is given but never
        // used is ignored.
        values << bound(found->second);
        out += QLatin1Char('?');
        // This sets i to the last name character, so the loop's increment resumes just after the
        // name.
        i = end - 1;
    }
    return {out, values};
}

std::int64_t power10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// A scaled whole number of the engine (value * 10^scale) as Money, rounded
// halves away from zero beyond four places.
Money scaled(std::int64_t value, int scale)
{
    // Money's raw value has four decimal places. For value 12345 at scale -2, places is 2 and the
    // raw value is 12345 * 100, that is 123.45.
    const int places = -scale;
    if (places <= 4)
        return Money::fromRaw(value * power10(4 - places));
    const std::int64_t unit = power10(places - 4);
    const std::int64_t half = unit / 2;
    // For 1234565 at scale -6, unit is 100 and half is 50, giving 12346 (1.2346). For -1234565 the
    // result is -12346.
    return Money::fromRaw(value >= 0 ? (value + half) / unit : -((-value + half) / unit));
}

} // namespace

int LoadColumns::operator[](QAnyStringView name) const
{
    // A linear search in which the first name that matches wins.
    const QString text = name.toString();
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    throw db::DbError(QStringLiteral("O comando não devolve a coluna %1.").arg(text));
}

bool LoadRow::isNull(int column) const
{
    if (m_query)
        return m_query->value(column).isNull();
    return m_cells[column].type == db::NativeCell::Type::Null;
}

QString LoadRow::text(int column) const
{
    if (m_query)
        return m_query->value(column).toString();
    const db::NativeCell &cell = m_cells[column];
    switch (cell.type) {
    case db::NativeCell::Type::Text:
        return QString::fromUtf8(cell.text);
    case db::NativeCell::Type::Integer:
        // Other cell types, such as dates and doubles, read as a null text.
        return cell.scale == 0 ? QString::number(cell.integer) : scaled(cell.integer, cell.scale).toShortString();
    default:
        return QString();
    }
}

std::optional<Money> LoadRow::optMoney(int column) const
{
    if (m_query)
        return order::optMoney(m_query->value(column));
    const db::NativeCell &cell = m_cells[column];
    switch (cell.type) {
    case db::NativeCell::Type::Null:
        return std::nullopt;
    case db::NativeCell::Type::Integer:
        return scaled(cell.integer, cell.scale);
    case db::NativeCell::Type::Double:
        return Money::fromDouble(cell.real);
    case db::NativeCell::Type::Text:
        return Money::fromText(QString::fromUtf8(cell.text));
    default:
        // Dates and other types count as zero here, not as "no value".
        return Money();
    }
}

std::optional<qint64> LoadRow::optInt(int column) const
{
    if (m_query)
        return order::optInt(m_query->value(column));
    const std::optional<Money> value = optMoney(column);
    if (!value)
        return std::nullopt;
    // Integers read on the native path also go through Money, so 2.5 becomes 3 and -2.5 becomes
    // -3.
    return value->toInt64(Rounding::HalfAwayFromZero);
}

QDateTime LoadRow::dateTime(int column) const
{
    if (m_query)
        return m_query->value(column).toDateTime();
    const db::NativeCell &cell = m_cells[column];
    switch (cell.type) {
    case db::NativeCell::Type::Timestamp:
        // The integer holds the Julian day, and extra holds the milliseconds since midnight.
        return QDateTime(QDate::fromJulianDay(cell.integer), QTime::fromMSecsSinceStartOfDay(int(cell.extra)));
    case db::NativeCell::Type::Date:
        return QDateTime(QDate::fromJulianDay(cell.integer), QTime(0, 0));
    default:
        return QDateTime();
    }
}

struct LoadReader::Private
{
    QSqlDatabase db;
    std::unique_ptr<db::NativeRows> native;
    std::unique_ptr<db::ReadTransaction> reads;
};

LoadReader::LoadReader(const QSqlDatabase &db, Path path) : d(std::make_unique<Private>())
{
    d->db = db;
    // A transaction the caller holds open may have writes of its own that
    // another attachment would not see.
    bool callerTransaction = true;
    // transaction() succeeds only when none is open on the connection. The empty transaction it
    // starts is committed at once, and only then is a separate attachment tried.
    if (path == Path::Automatic && d->db.transaction()) {
        callerTransaction = false;
        d->db.commit();
    }
    if (!callerTransaction) {
        auto native = std::make_unique<db::NativeRows>(db);
        // The native reader is kept only when it opened and its snapshot began; otherwise the
        // connection path below is used.
        if (native->ok() && native->beginSnapshot())
            d->native = std::move(native);
        else
            qCWarning(lcOrder).noquote() << "pricing load: native reads unavailable, using the connection:"
                                         << native->error();
    }
    // The connection path reads inside a ReadTransaction for the reader's whole life.
    if (!d->native)
        d->reads = std::make_unique<db::ReadTransaction>(d->db);
}

LoadReader::~LoadReader() = default;

bool LoadReader::native() const
{
    return d->native != nullptr;
}

void LoadReader::select(const QString &select, const LoadParams &params,
                        const std::function<void(const LoadColumns &)> &columns,
                        const std::function<void(const LoadRow &)> &row)
{
    if (d->native) {
        const auto [sql, values] = positional(select, params);
        const bool ok = d->native->forEachRow(
            sql, values, [&](const QStringList &names) { columns(LoadColumns(names)); },
            [&](const db::NativeCell *cells, int) { row(LoadRow(cells)); });
        if (!ok)
            throw db::DbError(d->native->error());
        return;
    }
    // The result is discarded; the call only raises the missing-placeholder error before Qt
    // prepares the statement.
    positional(select, params); // every placeholder has its value, as above
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    if (!q.prepare(select))
        throw db::DbError(q.lastError().text());
    // On this path the values are bound as given, without going through bound().
    for (const auto &[name, value] : params)
        q.bindValue(name, value);
    if (!q.exec())
        throw db::DbError(q.lastError().text());
    const QSqlRecord record = q.record();
    QStringList names;
    names.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    columns(LoadColumns(names));
    // The same LoadRow always reads the query's current row, so a row is valid only during its
    // callback.
    const LoadRow current(q);
    while (q.next())
        row(current);
    // next() returns false both at the end and on a failure; the last error tells the two apart.
    if (q.lastError().isValid())
        throw db::DbError(q.lastError().text());
}

} // namespace quorvel::order
