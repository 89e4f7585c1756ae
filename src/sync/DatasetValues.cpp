/*
 * Classifies field classes into kinds and converts values between loose QVariant forms and the
 * typed form each kind stores. A table of class names, each with its kind and integer width, is
 * loaded once into a hash keyed by uppercase name. `fieldClassInfo` looks classes up there, and
 * `FieldDef::kind`, `integerBits` and `kindsCompatible` all rely on it. `describeColumn` maps SQL
 * column types to field definitions. `toFieldValue` is the central conversion and dispatches to
 * per-kind helpers. `valueText` runs that conversion and then renders the result as wire text. A
 * null or invalid input gives a null QVariant, while an input that cannot be converted gives
 * nullopt.
 */
#include "sync/Dataset.h"

#include "base/Money.h"
#include "db/Schema.h"
#include "sync/WireFormat.h"

#include <QHash>

#include <climits>
#include <cmath>

namespace quorvel::sync {

namespace {

// `bits` is the integer width for Integer classes and 0 for every other class.
struct ClassEntry
{
    const char *name;
    FieldKind kind;
    int bits;
};

constexpr ClassEntry kClasses[] = {
    {"TStringField", FieldKind::Text, 0},
    {"TWideStringField", FieldKind::Text, 0},
    {"TMemoField", FieldKind::LongText, 0},
    {"TWideMemoField", FieldKind::LongText, 0},
    {"TSmallintField", FieldKind::Integer, 16},
    {"TShortintField", FieldKind::Integer, 8},
    {"TByteField", FieldKind::Integer, 8},
    {"TWordField", FieldKind::Integer, 16},
    {"TIntegerField", FieldKind::Integer, 32},
    {"TLongWordField", FieldKind::Integer, 32},
    {"TLargeIntField", FieldKind::Integer, 64},
    {"TAutoIncField", FieldKind::Integer, 32},
    {"TFloatField", FieldKind::Float, 0},
    {"TSingleField", FieldKind::Float, 0},
    {"TExtendedField", FieldKind::Float, 0},
    {"TCurrencyField", FieldKind::Float, 0},
    {"TBCDField", FieldKind::Decimal, 0},
    {"TFMTBcdField", FieldKind::Decimal, 0},
    {"TBooleanField", FieldKind::Boolean, 0},
    {"TDateField", FieldKind::Date, 0},
    {"TTimeField", FieldKind::Time, 0},
    {"TDateTimeField", FieldKind::DateTime, 0},
    {"TSQLTimeStampField", FieldKind::DateTime, 0},
    {"TSQLTimeStampOffsetField", FieldKind::DateTime, 0},
    {"TBytesField", FieldKind::Bytes, 0},
    {"TVarBytesField", FieldKind::Bytes, 0},
    {"TBlobField", FieldKind::Bytes, 0},
    {"TGraphicField", FieldKind::Bytes, 0},
    {"TGuidField", FieldKind::Guid, 0},
    {"TADTField", FieldKind::Structured, 0},
    {"TArrayField", FieldKind::Structured, 0},
    {"TReferenceField", FieldKind::Structured, 0},
    {"TDataSetField", FieldKind::Structured, 0},
    {"TVariantField", FieldKind::Structured, 0},
    {"TInterfaceField", FieldKind::Structured, 0},
    {"TIDispatchField", FieldKind::Structured, 0},
};

const QHash<QString, FieldClassInfo> &classTable()
{
    // The static local is built once, on first use, and C++ makes that first initialization
    // thread-safe. Keys are uppercased, so "TLargeintField" as written in `describeColumn` still
    // finds the "TLargeIntField" entry.
    static const QHash<QString, FieldClassInfo> table = [] {
        QHash<QString, FieldClassInfo> t;
        for (const ClassEntry &e : kClasses)
            t.insert(QString::fromLatin1(e.name).toUpper(), FieldClassInfo{e.kind, e.bits});
        return t;
    }();
    return table;
}

// Accepts an optional minus sign followed by at least one digit, with no plus sign and no blanks.
// A lone "-" or an empty text is refused.
bool isWholeText(const QString &text)
{
    if (text.isEmpty())
        return false;
    qsizetype i = text.at(0) == QLatin1Char('-') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<QVariant> wholeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULongLong:
        // Values above LLONG_MAX are refused rather than wrapped to negative.
        if (value.toULongLong() > quint64(LLONG_MAX))
            return std::nullopt;
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Only finite whole numbers within 9.0e18, which fits in qlonglong, are taken. For
        // example, 3.0 gives 3 and 2.5 is refused.
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return QVariant(qlonglong(d));
    }
    default:
        break;
    }
    if (value.userType() == qMetaTypeId<Money>()) {
        const Money m = value.value<Money>();
        // A Money is stored scaled by Money::Scale, so only amounts with no fractional part
        // convert.
        if (m.raw() % Money::Scale != 0)
            return std::nullopt;
        return QVariant(qlonglong(m.raw() / Money::Scale));
    }
    if (value.canConvert<QString>()) {
        const QString text = value.toString().trimmed();
        if (!isWholeText(text))
            return std::nullopt;
        bool ok = false;
        // `toLongLong` also fails on overflow, such as a 20-digit text.
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant(n);
    }
    return std::nullopt;
}

std::optional<QVariant> numberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qlonglong n = value.toLongLong();
        // The bounds keep n * Money::Scale from overflowing.
        if (n > LLONG_MAX / Money::Scale || n < LLONG_MIN / Money::Scale)
            return std::nullopt;
        return QVariant::fromValue(Money::fromRaw(n * Money::Scale));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 9.0e14)
            return std::nullopt;
        return QVariant::fromValue(Money::fromDouble(d));
    }
    default:
        break;
    }
    // A Money value passes through unchanged.
    if (value.userType() == qMetaTypeId<Money>())
        return value;
    if (value.canConvert<QString>()) {
        const auto m = parseWireNumber(value.toString());
        if (!m)
            return std::nullopt;
        return QVariant::fromValue(*m);
    }
    return std::nullopt;
}

QString textOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<Money>())
        return value.value<Money>().toShortString();
    return value.toString();
}

QDateTime wholeSeconds(QDateTime moment)
{
    const QTime t = moment.time();
    // Rebuilding the time from hours, minutes and seconds drops the milliseconds.
    moment.setTime(QTime(t.hour(), t.minute(), t.second()));
    return moment;
}

std::optional<QVariant> dateValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? std::optional<QVariant>(value) : std::nullopt;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional<QVariant>(QVariant(dt.date())) : std::nullopt;
    }
    // Only QDate, QDateTime and QString inputs are taken. A string is tried as a date first, then
    // as a date-time whose time is dropped.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (const auto d = parseWireDate(text))
        return QVariant(*d);
    if (const auto dt = parseWireDateTime(text))
        return QVariant(dt->date());
    return std::nullopt;
}

std::optional<QVariant> timeValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime) {
        const QTime t = value.toTime();
        // Milliseconds are dropped from both time and date-time inputs.
        return t.isValid() ? std::optional<QVariant>(QVariant(QTime(t.hour(), t.minute(), t.second()))) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        const QTime t = value.toDateTime().time();
        return t.isValid() ? std::optional<QVariant>(QVariant(QTime(t.hour(), t.minute(), t.second()))) : std::nullopt;
    }
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Strings must be exactly in HH:mm:ss form after trimming, such as "08:05:09".
    const QTime t = QTime::fromString(value.toString().trimmed(), QStringLiteral("HH:mm:ss"));
    return t.isValid() ? std::optional<QVariant>(QVariant(t)) : std::nullopt;
}

std::optional<QVariant> dateTimeValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional<QVariant>(QVariant(wholeSeconds(dt))) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        // A bare date becomes that day at midnight.
        return d.isValid() ? std::optional<QVariant>(QVariant(QDateTime(d, QTime(0, 0)))) : std::nullopt;
    }
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (const auto dt = parseWireDateTime(text))
        return QVariant(*dt);
    if (const auto d = parseWireDate(text))
        return QVariant(QDateTime(*d, QTime(0, 0)));
    return std::nullopt;
}

} // namespace

std::optional<FieldClassInfo> fieldClassInfo(const QString &fieldClass)
{
    const auto &table = classTable();
    // Lookup ignores surrounding blanks and letter case.
    const auto it = table.find(fieldClass.trimmed().toUpper());
    if (it == table.end())
        return std::nullopt;
    return *it;
}

FieldKind FieldDef::kind() const
{
    const auto info = fieldClassInfo(fieldClass);
    // An unknown class counts as Structured.
    return info ? info->kind : FieldKind::Structured;
}

int FieldDef::integerBits() const
{
    const auto info = fieldClassInfo(fieldClass);
    return info ? info->integerBits : 0;
}

FieldDef describeColumn(const QString &name, const QString &sqlType, const QString &sizeText)
{
    FieldDef f;
    f.fieldName = name;
    f.displayLabel = name;
    const QString type = sqlType.trimmed().toUpper();
    QString inner = sizeText.trimmed();
    // Outer parentheses are stripped. For example, "(10,2)" gives parts "10" and "2", so first =
    // 10 and second = 2. A part that is not a number reads as 0.
    if (inner.startsWith(QLatin1Char('(')) && inner.endsWith(QLatin1Char(')')))
        inner = inner.mid(1, inner.size() - 2);
    const QStringList parts = inner.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int first = parts.isEmpty() ? 0 : parts.at(0).trimmed().toInt();
    const int second = parts.size() > 1 ? parts.at(1).trimmed().toInt() : 0;

    auto set = [&](const char *cls, const char *dataType, const char *alignment) {
        f.fieldClass = QString::fromLatin1(cls);
        f.dataType = QString::fromLatin1(dataType);
        f.alignment = QString::fromLatin1(alignment);
    };
    // The type has already been trimmed and uppercased, so "varchar" matches too.
    if (type == QLatin1String("VARCHAR") || type == QLatin1String("CHAR")) {
        set("TStringField", "ftString", "taLeftJustify");
        f.size = first;
    } else if (type == QLatin1String("SMALLINT")) {
        set("TSmallintField", "ftSmallint", "taRightJustify");
    } else if (type == QLatin1String("BIGINT")) {
        set("TLargeintField", "ftLargeint", "taRightJustify");
    } else if (type == QLatin1String("INTEGER") || type == QLatin1String("INT")) {
        set("TIntegerField", "ftInteger", "taRightJustify");
    } else if (type == QLatin1String("NUMERIC") || type == QLatin1String("DECIMAL")) {
        // NUMERIC(10,2) becomes a float field with precision 10, while NUMERIC(18,0) or a bare
        // NUMERIC becomes an integer field.
        if (second > 0) {
            set("TFloatField", "ftFloat", "taRightJustify");
            f.precision = first;
        } else {
            set("TIntegerField", "ftInteger", "taRightJustify");
        }
    } else if (type == QLatin1String("DOUBLE PRECISION") || type == QLatin1String("FLOAT")) {
        set("TFloatField", "ftFloat", "taRightJustify");
        f.precision = 15;
    } else if (type == QLatin1String("DATE")) {
        set("TDateField", "ftDate", "taLeftJustify");
    } else if (type == QLatin1String("TIME")) {
        set("TTimeField", "ftTime", "taLeftJustify");
    } else if (type == QLatin1String("TIMESTAMP")) {
        set("TSQLTimeStampField", "ftTimeStamp", "taLeftJustify");
    } else if (type.startsWith(QLatin1String("BLOB")) && type.contains(QLatin1String("TEXT"))) {
        set("TMemoField", "ftMemo", "taLeftJustify");
    } else if (type.startsWith(QLatin1String("BLOB"))) {
        set("TBlobField", "ftBlob", "taLeftJustify");
    } else {
        set("TStringField", "ftString", "taLeftJustify");
        f.size = first;
    }
    return f;
}

FieldDef describeColumn(const db::ColumnDef &column)
{
    FieldDef f = describeColumn(column.column, column.type, column.size);
    f.required = column.notNull;
    return f;
}

bool kindsCompatible(const FieldDef &server, const FieldDef &local)
{
    const auto s = fieldClassInfo(server.fieldClass);
    const auto l = fieldClassInfo(local.fieldClass);
    // An unknown class on either side makes the pair incompatible.
    if (!s || !l)
        return false;
    if (s->kind == FieldKind::Integer) {
        if (l->kind == FieldKind::Integer)
            return s->integerBits == l->integerBits || l->integerBits == 32 || l->integerBits == 64;
        return l->kind == FieldKind::Float;
    }
    // Text and LongText are interchangeable. All other kinds must match exactly.
    const auto textual = [](FieldKind k) { return k == FieldKind::Text || k == FieldKind::LongText; };
    if (textual(s->kind))
        return textual(l->kind);
    return s->kind == l->kind;
}

std::optional<QVariant> toFieldValue(FieldKind kind, const QVariant &value)
{
    // Null and invalid inputs are not failures: every kind takes them as a null value.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::LongText:
    case FieldKind::Guid:
    case FieldKind::Structured:
        if (value.typeId() == QMetaType::QString)
            return value;
        if (value.typeId() == QMetaType::QDate)
            return QVariant(wireDate(value.toDate()));
        if (value.typeId() == QMetaType::QDateTime)
            return QVariant(wireDateTime(value.toDateTime()));
        if (value.typeId() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        // Money is rendered by `textOf` as its short string; anything else convertible to a string
        // uses that string.
        if (value.userType() == qMetaTypeId<Money>() || value.canConvert<QString>())
            return QVariant(textOf(value));
        return std::nullopt;
    case FieldKind::Integer:
        return wholeValue(value);
    case FieldKind::Float:
    case FieldKind::Decimal:
        return numberValue(value);
    case FieldKind::Boolean: {
        if (value.typeId() == QMetaType::Bool)
            return value;
        // Only "true" and "false", ignoring case and surrounding blanks, are taken.
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            if (t == QLatin1String("true"))
                return QVariant(true);
            if (t == QLatin1String("false"))
                return QVariant(false);
            return std::nullopt;
        }
        // Numbers must be whole 0 or 1. For example, 1.0 gives true and 2 is refused.
        const auto n = wholeValue(value);
        if (n && (n->toLongLong() == 0 || n->toLongLong() == 1))
            return QVariant(n->toLongLong() == 1);
        return std::nullopt;
    }
    case FieldKind::Date:
        return dateValue(value);
    case FieldKind::Time:
        return timeValue(value);
    case FieldKind::DateTime:
        return dateTimeValue(value);
    case FieldKind::Bytes: {
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        // Base64 with any decoding error makes the whole value fail.
        auto decoded = QByteArray::fromBase64Encoding(value.toString().trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(decoded.decoded);
    }
    }
    // Reached only for a kind value outside the cases above.
    return std::nullopt;
}

std::optional<QString> valueText(FieldKind kind, const QVariant &value)
{
    const auto typed = toFieldValue(kind, value);
    if (!typed)
        return std::nullopt;
    // A null value gives a null string, unlike the empty text written for an empty value further
    // down.
    if (typed->isNull())
        return QString();
    switch (kind) {
    case FieldKind::Integer:
        return QString::number(typed->toLongLong());
    case FieldKind::Float:
    case FieldKind::Decimal:
        // Float and Decimal values are Money after conversion and are written in their short form.
        return typed->value<Money>().toShortString();
    case FieldKind::Boolean:
        return typed->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldKind::Date:
        return wireDate(typed->toDate());
    case FieldKind::Time:
        return typed->toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldKind::DateTime:
        return wireDateTime(typed->toDateTime());
    case FieldKind::Bytes:
        return QString::fromLatin1(typed->toByteArray().toBase64());
    // Text, LongText, Guid and Structured values are written as their string.
    default: {
        QString text = typed->toString();
        if (text.isNull())
            text = QStringLiteral(""); // an empty text is not NULL
        return text;
    }
    }
}

} // namespace quorvel::sync
