#include "sync/Dataset.h"

#include "base/Money.h"
#include "db/Schema.h"
#include "sync/WireFormat.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include <cmath>

namespace quorvel::sync {

using json = nlohmann::ordered_json;

namespace {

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
    static const QHash<QString, FieldClassInfo> table = [] {
        QHash<QString, FieldClassInfo> t;
        for (const ClassEntry &e : kClasses)
            t.insert(QString::fromLatin1(e.name).toUpper(), FieldClassInfo{e.kind, e.bits});
        return t;
    }();
    return table;
}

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
        if (value.toULongLong() > quint64(LLONG_MAX))
            return std::nullopt;
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return QVariant(qlonglong(d));
    }
    default:
        break;
    }
    if (value.userType() == qMetaTypeId<Money>()) {
        const Money m = value.value<Money>();
        if (m.raw() % Money::Scale != 0)
            return std::nullopt;
        return QVariant(qlonglong(m.raw() / Money::Scale));
    }
    if (value.canConvert<QString>()) {
        const QString text = value.toString().trimmed();
        if (!isWholeText(text))
            return std::nullopt;
        bool ok = false;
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
    moment.setTime(QTime(t.hour(), t.minute(), t.second()));
    return moment;
}

int jsonInt(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return 0;
    if (it->is_number()) {
        // A size or a precision: anything outside int's range is no size.
        const double d = it->get<double>();
        if (!std::isfinite(d) || d < double(INT_MIN) || d > double(INT_MAX))
            return 0;
        return int(d);
    }
    if (it->is_string())
        return fromStd(it->get<std::string>()).trimmed().toInt();
    return 0;
}

bool jsonBool(const json &object, const char *name, bool fallback)
{
    const auto it = object.find(name);
    if (it == object.end())
        return fallback;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_string()) {
        const QString t = fromStd(it->get<std::string>()).trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("s") || t == QLatin1String("1");
    }
    if (it->is_number())
        return it->get<double>() != 0;
    return fallback;
}

QString jsonText(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return fromStd(it->get<std::string>());
    // Numbers and truth values in their JSON text; an array or an object is
    // no text (and is never printed: that would recurse once per level).
    if (it->is_primitive())
        return fromStd(it->dump());
    return {};
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// A row value given as a JSON string, read without going through QVariant
// for the bulk kinds.
std::optional<QVariant> fromWireText(FieldKind kind, std::string_view text)
{
    const std::string_view view(text);
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::LongText:
    case FieldKind::Guid:
    case FieldKind::Structured:
        return QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())));
    case FieldKind::Integer: {
        const auto n = parseWholeText(view);
        return n ? std::optional<QVariant>(QVariant(qlonglong(*n))) : std::nullopt;
    }
    case FieldKind::Float:
    case FieldKind::Decimal: {
        const auto m = parseDecimalText(view);
        return m ? std::optional<QVariant>(QVariant::fromValue(*m)) : std::nullopt;
    }
    case FieldKind::Date:
        if (const auto d = parseDateText(view))
            return QVariant(*d);
        break;
    default:
        break;
    }
    return toFieldValue(kind, QVariant(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

void appendJsonString(std::string &out, std::string_view text)
{
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

bool readFields(const json &structure, const QString &table, QList<FieldDef> *fields, QString *error)
{
    QSet<QString> seen;
    for (const json &element : structure) {
        if (!element.is_object()) {
            fail(error, QStringLiteral("%1: definição de campo inválida").arg(table));
            return false;
        }
        FieldDef f;
        f.fieldName = jsonText(element, "fieldName").trimmed();
        f.fieldClass = jsonText(element, "fieldclass").trimmed();
        if (f.fieldName.isEmpty() || f.fieldClass.isEmpty()) {
            fail(error, QStringLiteral("%1: campo sem \"fieldName\" ou \"fieldclass\"").arg(table));
            return false;
        }
        if (!fieldClassInfo(f.fieldClass)) {
            fail(error, QStringLiteral("%1: tipo de campo desconhecido %2 em %3").arg(table, f.fieldClass, f.fieldName));
            return false;
        }
        const QString upper = f.fieldName.toUpper();
        if (seen.contains(upper)) {
            fail(error, QStringLiteral("%1: campo repetido %2").arg(table, f.fieldName));
            return false;
        }
        seen.insert(upper);
        f.alignment = jsonText(element, "alignment");
        f.displayLabel = jsonText(element, "displayLabel");
        f.dataType = jsonText(element, "dataType");
        f.size = jsonInt(element, "size");
        f.precision = jsonInt(element, "precision");
        f.key = jsonBool(element, "key", false);
        f.required = jsonBool(element, "required", false);
        f.visible = jsonBool(element, "visible", true);
        f.readOnly = jsonBool(element, "readOnly", false);
        f.autoGenerateValue = jsonText(element, "autoGenerateValue");
        *fields << f;
    }
    return true;
}


// Reads a dataset text in one pass without building a JSON tree, when its
// "Structure" comes before its "Dados" (as this program and the reference
// server write it). Anything it does not expect makes it give up; the
// caller then reads the text the ordinary way, which also words the errors.
class DatasetSaxReader
{
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    Dataset dataset;
    bool sawTable = false;
    bool sawStructure = false;
    bool sawRows = false;

    bool null() { return value(QVariant(), nullptr); }
    bool boolean(bool v) { return value(QVariant(v), nullptr); }
    bool number_integer(number_integer_t v) { return value(QVariant(qlonglong(v)), nullptr); }
    bool number_unsigned(number_unsigned_t v)
    {
        if (v > number_unsigned_t(LLONG_MAX))
            return false;
        return value(QVariant(qlonglong(v)), nullptr);
    }
    bool number_float(number_float_t v, const string_t &) { return value(QVariant(double(v)), nullptr); }
    bool string(string_t &v) { return value(QVariant(), &v); }
    bool binary(binary_t &) { return false; }

    bool start_object(std::size_t)
    {
        ++m_depth;
        if (m_depth == 1)
            return true;
        if (m_state == State::Structure && m_depth == 3) {
            m_structure.push_back(json::object());
            return true;
        }
        if (m_state == State::Rows && m_depth == 3) {
            m_row = QVariantList(m_kinds.size());
            return true;
        }
        return m_state == State::Skip;
    }
    bool end_object()
    {
        if (m_state == State::Rows && m_depth == 3)
            dataset.rows << m_row;
        --m_depth;
        if (m_depth == 1 && m_state != State::Top)
            m_state = State::Top; // end of a skipped object member
        return true;
    }
    bool start_array(std::size_t)
    {
        ++m_depth;
        if (m_depth == 2 && m_state == State::Structure)
            return true;
        if (m_depth == 2 && m_state == State::Rows) {
            if (!sawStructure || m_structure.empty() || !readFields(m_structure, dataset.table, &dataset.fields, nullptr))
                return false;
            for (const FieldDef &f : dataset.fields) {
                m_kinds << f.kind();
                m_columns.emplace(toStd(f.fieldName), int(m_kinds.size() - 1));
                m_columnsUpper.emplace(toStd(f.fieldName.toUpper()), int(m_kinds.size() - 1));
            }
            sawRows = true;
            return true;
        }
        return m_state == State::Skip;
    }
    bool end_array()
    {
        --m_depth;
        if (m_depth == 1)
            m_state = State::Top;
        return true;
    }
    bool key(string_t &name)
    {
        if (m_depth == 1) {
            m_member = name;
            if (name == "Structure") {
                if (sawStructure)
                    return false;
                sawStructure = true;
                m_state = State::Structure;
            } else if (name == "Dados") {
                if (sawRows)
                    return false;
                m_state = State::Rows;
            } else if (name == "Tabela" || name == "Index") {
                m_state = State::Top;
            } else {
                m_state = State::Skip;
            }
            return true;
        }
        if (m_state == State::Structure && m_depth == 3) {
            m_member = name;
            return true;
        }
        if (m_state == State::Rows && m_depth == 3) {
            auto it = m_columns.find(name);
            if (it == m_columns.end()) {
                const QString upper = fromStd(name).toUpper();
                it = m_columnsUpper.find(toStd(upper));
                if (it == m_columnsUpper.end()) {
                    m_column = -1; // a member that is no column is ignored
                    return true;
                }
            }
            m_column = it->second;
            return true;
        }
        return m_state == State::Skip;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    enum class State { Top, Structure, Rows, Skip };

    bool value(const QVariant &plain, string_t *text)
    {
        if (m_depth == 0)
            return false; // not an object
        if (m_depth == 1) {
            if (m_state == State::Skip) {
                m_state = State::Top;
                return true;
            }
            if (m_member == "Tabela" && text) {
                dataset.table = fromStd(*text).trimmed();
                sawTable = true;
                return true;
            }
            if (m_member == "Index" && text) {
                dataset.index = fromStd(*text);
                return true;
            }
            return false;
        }
        if (m_state == State::Skip)
            return true;
        if (m_state == State::Structure && m_depth == 3) {
            json &element = m_structure.back();
            if (text)
                element[m_member] = *text;
            else if (plain.isNull())
                element[m_member] = nullptr;
            else if (plain.typeId() == QMetaType::Bool)
                element[m_member] = plain.toBool();
            else if (plain.typeId() == QMetaType::Double)
                element[m_member] = plain.toDouble();
            else
                element[m_member] = plain.toLongLong();
            return true;
        }
        if (m_state == State::Rows && m_depth == 3) {
            if (m_column < 0)
                return true;
            const FieldKind kind = m_kinds.at(m_column);
            const std::optional<QVariant> typed = text ? fromWireText(kind, *text) : plain.isNull() ? std::optional<QVariant>(QVariant())
                                                                                                    : toFieldValue(kind, plain);
            if (!typed)
                return false;
            m_row[m_column] = *typed;
            return true;
        }
        return false;
    }

    int m_depth = 0;
    State m_state = State::Top;
    std::string m_member;
    json m_structure = json::array();
    QList<FieldKind> m_kinds;
    std::unordered_map<std::string, int> m_columns;
    std::unordered_map<std::string, int> m_columnsUpper;
    QVariantList m_row;
    int m_column = -1;
};

// UTF-8 without overlong forms, surrogates or values past U+10FFFF.
bool validUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        if (end - p <= more)
            return false;
        unsigned code = c & (0x3Fu >> more);
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        p += more + 1;
    }
    return true;
}

void appendUtf8(std::string &out, unsigned code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Reads a dataset text straight from its bytes: the rows' string values go
// to their typed form without any intermediate copy. It takes the form this
// program and the reference server write (rows of strings and nulls, the
// structure before the rows) and gives up on anything else, and on any
// value it cannot take; the general readers then take over and word the
// error. Whatever it accepts is valid JSON.
class DatasetFastReader
{
public:
    DatasetFastReader(const char *begin, const char *end) : m_begin(begin), m_p(begin), m_end(end) {}

    std::optional<Dataset> read()
    {
        Dataset ds;
        bool table = false, index = false, structure = false, rows = false;
        if (!eat('{'))
            return std::nullopt;
        if (!eat('}')) {
            do {
                std::string_view key;
                if (!string(key))
                    return std::nullopt;
                const std::string name(key);
                if (!eat(':'))
                    return std::nullopt;
                std::string_view text;
                if (name == "Tabela") {
                    if (table || !string(text))
                        return std::nullopt;
                    ds.table = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
                    table = true;
                } else if (name == "Index") {
                    if (index || !string(text))
                        return std::nullopt;
                    ds.index = QString::fromUtf8(text.data(), qsizetype(text.size()));
                    index = true;
                } else if (name == "Structure") {
                    skipBlanks();
                    const char *from = m_p;
                    if (structure || !skipValue())
                        return std::nullopt;
                    const json fields = json::parse(from, m_p, nullptr, false);
                    if (!fields.is_array() || fields.empty() || !readFields(fields, ds.table, &ds.fields, nullptr))
                        return std::nullopt;
                    structure = true;
                } else if (name == "Dados") {
                    if (rows || !structure || !readRows(ds))
                        return std::nullopt;
                    rows = true;
                } else if (!skipValue()) {
                    return std::nullopt;
                }
            } while (eat(','));
            if (!eat('}'))
                return std::nullopt;
        }
        skipBlanks();
        if (m_p != m_end || !table || ds.table.isEmpty() || !rows)
            return std::nullopt;
        return ds;
    }

private:
    void skipBlanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool eat(char c)
    {
        skipBlanks();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool literal(std::string_view word)
    {
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }
    bool digits()
    {
        const char *from = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > from;
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return true;
    }
    static bool hex4(std::string_view text, size_t at, unsigned *code)
    {
        if (at + 4 > text.size())
            return false;
        *code = 0;
        for (size_t i = at; i < at + 4; ++i) {
            const char c = text[i];
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0)
                return false;
            *code = *code * 16 + unsigned(v);
        }
        return true;
    }
    // A string's bytes: a view into the text, or into a scratch buffer that
    // the next string reuses.
    bool string(std::string_view &out)
    {
        skipBlanks();
        if (m_p >= m_end || *m_p != '"')
            return false;
        const char *from = ++m_p;
        bool escaped = false;
        bool wide = false;
        for (;;) {
            if (m_p >= m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_end - m_p < 2)
                    return false;
                escaped = true;
                m_p += 2;
                continue;
            }
            wide = wide || c >= 0x80;
            ++m_p;
        }
        const std::string_view raw(from, size_t(m_p - from));
        ++m_p;
        if (wide && !validUtf8(raw))
            return false;
        if (!escaped) {
            out = raw;
            return true;
        }
        m_scratch.clear();
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                m_scratch += raw[i];
                continue;
            }
            const char e = raw[++i];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                m_scratch += e;
                break;
            case 'b':
                m_scratch += '\b';
                break;
            case 'f':
                m_scratch += '\f';
                break;
            case 'n':
                m_scratch += '\n';
                break;
            case 'r':
                m_scratch += '\r';
                break;
            case 't':
                m_scratch += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(raw, i + 1, &code))
                    return false;
                i += 4;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (i + 2 >= raw.size() || raw[i + 1] != '\\' || raw[i + 2] != 'u' || !hex4(raw, i + 3, &low)
                        || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                appendUtf8(m_scratch, code);
                break;
            }
            default:
                return false;
            }
        }
        out = m_scratch;
        return true;
    }
    // Skips one JSON value of any depth, with an explicit stack of the open
    // brackets instead of recursion.
    bool skipValue()
    {
        std::string open; // '{' or '[' per level
        for (;;) {
            // A value.
            skipBlanks();
            if (m_p >= m_end)
                return false;
            std::string_view ignored;
            const char c = *m_p;
            bool scalar = true;
            if (c == '"') {
                if (!string(ignored))
                    return false;
            } else if (c == '{' || c == '[') {
                ++m_p;
                if (eat(c == '{' ? '}' : ']')) {
                    // an empty container is a whole value
                } else {
                    open.push_back(c);
                    scalar = false;
                    if (c == '{' && (!string(ignored) || !eat(':')))
                        return false;
                }
            } else if (c == 't') {
                if (!literal("true"))
                    return false;
            } else if (c == 'f') {
                if (!literal("false"))
                    return false;
            } else if (c == 'n') {
                if (!literal("null"))
                    return false;
            } else if (!number()) {
                return false;
            }
            if (!scalar)
                continue; // the container's first value comes next
            // After a value: a further member or element, or closing brackets.
            for (;;) {
                if (open.empty())
                    return true;
                if (eat(',')) {
                    if (open.back() == '{' && (!string(ignored) || !eat(':')))
                        return false;
                    break;
                }
                if (!eat(open.back() == '{' ? '}' : ']'))
                    return false;
                open.pop_back();
            }
        }
    }
public:
    // Column look-up of a row's members.
    struct Columns
    {
        QList<FieldKind> kinds;
        std::vector<std::string> names;
        std::unordered_map<std::string, int> byName, byUpper;

        explicit Columns(const QList<FieldDef> &fields)
        {
            for (const FieldDef &f : fields) {
                kinds << f.kind();
                names.push_back(toStd(f.fieldName));
                byName.emplace(names.back(), int(kinds.size() - 1));
                byUpper.emplace(toStd(f.fieldName.toUpper()), int(kinds.size() - 1));
            }
        }
        int find(std::string_view key, int next) const
        {
            // Members normally come in column order.
            if (next < int(names.size()) && key == names[size_t(next)])
                return next;
            const auto exact = byName.find(std::string(key));
            if (exact != byName.end())
                return exact->second;
            const auto upper = byUpper.find(toStd(QString::fromUtf8(key.data(), qsizetype(key.size())).toUpper()));
            return upper != byUpper.end() ? upper->second : -1;
        }
    };

private:

    // One row object: typed values into `row`, or, with a sink, each cell's
    // wire text to the sink.
    bool readRow(const Columns &columns, QVariantList *row, DatasetRowSink *sink)
    {
        if (!eat('{'))
            return false;
        if (eat('}'))
            return true;
        int next = 0;
        do {
            std::string_view key;
            if (!string(key))
                return false;
            const int column = columns.find(key, next);
            if (!eat(':'))
                return false;
            skipBlanks();
            if (m_p < m_end && *m_p == '"') {
                std::string_view text;
                if (!string(text))
                    return false;
                if (column >= 0) {
                    if (sink) {
                        if (!sink->cell(column, text))
                            return false;
                    } else {
                        std::optional<QVariant> typed = fromWireText(columns.kinds.at(column), text);
                        if (!typed)
                            return false;
                        (*row)[column] = std::move(*typed);
                    }
                }
            } else if (literal("null")) {
                if (column >= 0) {
                    if (sink) {
                        if (!sink->cell(column, std::nullopt))
                            return false;
                    } else {
                        (*row)[column] = QVariant();
                    }
                }
            } else {
                return false; // numbers and truth values: the general readers
            }
            if (column >= 0)
                next = column + 1;
        } while (eat(','));
        return eat('}');
    }

    bool readRows(Dataset &ds)
    {
        const Columns columns(ds.fields);
        const int count = int(columns.kinds.size());
        if (m_sink && !m_sink->structure(ds))
            return false;
        if (!eat('['))
            return false;
        if (eat(']'))
            return true;
        do {
            skipBlanks();
            if (m_sink) {
                m_sink->beginRow(qsizetype(m_p - m_begin));
                if (!readRow(columns, nullptr, m_sink))
                    return false;
                m_sink->endRow();
                continue;
            }
            QVariantList row(count);
            if (!readRow(columns, &row, nullptr))
                return false;
            ds.rows.append(std::move(row));
        } while (eat(','));
        return eat(']');
    }

public:
    DatasetRowSink *m_sink = nullptr;
    const char *m_begin = nullptr;

    // The row object at the reader's position.
    std::optional<QVariantList> rowAt(const QList<FieldDef> &fields) { return rowAt(Columns(fields)); }
    std::optional<QVariantList> rowAt(const Columns &columns)
    {
        QVariantList row(columns.kinds.size());
        if (!readRow(columns, &row, nullptr))
            return std::nullopt;
        return row;
    }

private:
    const char *m_p;
    const char *m_end;
    std::string m_scratch;
};

} // namespace

std::optional<FieldClassInfo> fieldClassInfo(const QString &fieldClass)
{
    const auto &table = classTable();
    const auto it = table.find(fieldClass.trimmed().toUpper());
    if (it == table.end())
        return std::nullopt;
    return *it;
}

FieldKind FieldDef::kind() const
{
    const auto info = fieldClassInfo(fieldClass);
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
    if (!s || !l)
        return false;
    if (s->kind == FieldKind::Integer) {
        if (l->kind == FieldKind::Integer)
            return s->integerBits == l->integerBits || l->integerBits == 32 || l->integerBits == 64;
        return l->kind == FieldKind::Float;
    }
    const auto textual = [](FieldKind k) { return k == FieldKind::Text || k == FieldKind::LongText; };
    if (textual(s->kind))
        return textual(l->kind);
    return s->kind == l->kind;
}

std::optional<QVariant> toFieldValue(FieldKind kind, const QVariant &value)
{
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
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            if (t == QLatin1String("true"))
                return QVariant(true);
            if (t == QLatin1String("false"))
                return QVariant(false);
            return std::nullopt;
        }
        const auto n = wholeValue(value);
        if (n && (n->toLongLong() == 0 || n->toLongLong() == 1))
            return QVariant(n->toLongLong() == 1);
        return std::nullopt;
    }
    case FieldKind::Date: {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().isValid() ? std::optional<QVariant>(value) : std::nullopt;
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return dt.isValid() ? std::optional<QVariant>(QVariant(dt.date())) : std::nullopt;
        }
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString text = value.toString();
        if (const auto d = parseWireDate(text))
            return QVariant(*d);
        if (const auto dt = parseWireDateTime(text))
            return QVariant(dt->date());
        return std::nullopt;
    }
    case FieldKind::Time: {
        if (value.typeId() == QMetaType::QTime) {
            const QTime t = value.toTime();
            return t.isValid() ? std::optional<QVariant>(QVariant(QTime(t.hour(), t.minute(), t.second()))) : std::nullopt;
        }
        if (value.typeId() == QMetaType::QDateTime) {
            const QTime t = value.toDateTime().time();
            return t.isValid() ? std::optional<QVariant>(QVariant(QTime(t.hour(), t.minute(), t.second()))) : std::nullopt;
        }
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        const QTime t = QTime::fromString(value.toString().trimmed(), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? std::optional<QVariant>(QVariant(t)) : std::nullopt;
    }
    case FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return dt.isValid() ? std::optional<QVariant>(QVariant(wholeSeconds(dt))) : std::nullopt;
        }
        if (value.typeId() == QMetaType::QDate) {
            const QDate d = value.toDate();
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
    case FieldKind::Bytes: {
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        auto decoded = QByteArray::fromBase64Encoding(value.toString().trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(decoded.decoded);
    }
    }
    return std::nullopt;
}

std::optional<QString> valueText(FieldKind kind, const QVariant &value)
{
    const auto typed = toFieldValue(kind, value);
    if (!typed)
        return std::nullopt;
    if (typed->isNull())
        return QString();
    switch (kind) {
    case FieldKind::Integer:
        return QString::number(typed->toLongLong());
    case FieldKind::Float:
    case FieldKind::Decimal:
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
    default: {
        QString text = typed->toString();
        if (text.isNull())
            text = QStringLiteral(""); // an empty text is not NULL
        return text;
    }
    }
}

int Dataset::columnIndex(const QString &name) const
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields.at(i).fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList Dataset::indexNames() const
{
    QStringList out;
    for (const QString &part : index.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

QList<int> Dataset::keyColumns() const
{
    const QStringList names = indexNames();
    QList<int> out;
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (names.contains(fields.at(i).fieldName, Qt::CaseInsensitive))
            out << int(i);
    return out;
}

QStringList Dataset::columnNames() const
{
    QStringList out;
    for (const FieldDef &f : fields)
        out << f.fieldName;
    return out;
}

DatasetShape datasetShape(std::string_view text)
{
    DatasetShape shape;
    int depth = 0;
    char open[kMaxJsonDepth + 2] = {}; // the open containers, '{' or '['
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            i = closingQuote(text, i);
            if (i == std::string_view::npos)
                return shape;
            inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            shape.depth = std::max(shape.depth, ++depth);
            if (shape.tooDeep())
                return shape;
            open[depth] = c;
            if (depth == 3)
                ++shape.rows;
            else if (depth > 3)
                ++shape.cells;
            if (shape.rows > kMaxDatasetRows || shape.cells > kMaxDatasetCells)
                return shape;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        case ':':
            // A member of a row (or of anything below it).
            if (depth >= 3 && ++shape.cells > kMaxDatasetCells)
                return shape;
            break;
        case ',':
            // An element of an array below the rows.
            if (depth >= 3 && open[depth] == '[' && ++shape.cells > kMaxDatasetCells)
                return shape;
            break;
        default:
            break;
        }
    }
    return shape;
}

bool DatasetShape::tooDeep() const
{
    return depth > kMaxJsonDepth;
}

std::optional<QString> DatasetShape::overBounds() const
{
    if (tooDeep())
        return QStringLiteral("o conjunto de dados tem mais de %1 níveis").arg(kMaxJsonDepth);
    if (rows > kMaxDatasetRows)
        return QStringLiteral("o conjunto de dados passa de %L1 linhas").arg(kMaxDatasetRows);
    if (cells > kMaxDatasetCells)
        return QStringLiteral("o conjunto de dados passa de %L1 valores").arg(kMaxDatasetCells);
    return std::nullopt;
}

std::optional<Dataset> parseDataset(const QString &text, QString *error)
{
    return parseDatasetUtf8(text.toUtf8(), error);
}

std::optional<Dataset> parseDatasetUtf8(const QByteArray &utf8, QString *error)
{
    if (const auto problem = datasetShape(std::string_view(utf8.constData(), size_t(utf8.size()))).overBounds()) {
        fail(error, *problem);
        return std::nullopt;
    }
    if (auto fast = DatasetFastReader(utf8.constData(), utf8.constData() + utf8.size()).read())
        return fast;
    // The general readers keep a value per cell (and the last one a whole
    // JSON tree): only for a small text.
    if (utf8.size() > kMaxGeneralDatasetBytes) {
        fail(error, QStringLiteral("o conjunto de dados de %L1 bytes não está na forma usual (valores como textos, "
                                   "\"Structure\" antes de \"Dados\")")
                        .arg(utf8.size()));
        return std::nullopt;
    }
    {
        DatasetSaxReader reader;
        if (json::sax_parse(utf8.constBegin(), utf8.constEnd(), &reader) && reader.sawTable && !reader.dataset.table.isEmpty()
            && reader.sawRows)
            return std::move(reader.dataset);
    }
    const json parsed = json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        fail(error, QStringLiteral("o texto do conjunto de dados não é JSON"));
        return std::nullopt;
    }
    return parseDataset(parsed, error);
}

std::optional<QVariant> wireValue(FieldKind kind, std::string_view text)
{
    return fromWireText(kind, text);
}

std::optional<Dataset> scanDatasetUtf8(const QByteArray &utf8, DatasetRowSink &sink)
{
    if (datasetShape(std::string_view(utf8.constData(), size_t(utf8.size()))).overBounds())
        return std::nullopt;
    DatasetFastReader reader(utf8.constData(), utf8.constData() + utf8.size());
    reader.m_sink = &sink;
    return reader.read();
}

std::optional<QVariantList> readDatasetRow(const QByteArray &utf8, qsizetype offset, const QList<FieldDef> &fields)
{
    if (offset < 0 || offset >= utf8.size())
        return std::nullopt;
    DatasetFastReader reader(utf8.constData() + offset, utf8.constData() + utf8.size());
    return reader.rowAt(fields);
}

struct DatasetRowReader::Impl
{
    QByteArray utf8;
    DatasetFastReader::Columns columns;
};

DatasetRowReader::DatasetRowReader(const QByteArray &utf8, const QList<FieldDef> &fields)
    : d(new Impl{utf8, DatasetFastReader::Columns(fields)})
{ }

DatasetRowReader::~DatasetRowReader() = default;

std::optional<QVariantList> DatasetRowReader::row(qsizetype offset) const
{
    if (offset < 0 || offset >= d->utf8.size())
        return std::nullopt;
    DatasetFastReader reader(d->utf8.constData() + offset, d->utf8.constData() + d->utf8.size());
    return reader.rowAt(d->columns);
}

std::optional<Dataset> parseDataset(const json &object, QString *error)
{
    if (!object.is_object()) {
        fail(error, QStringLiteral("o conjunto de dados não é um objeto"));
        return std::nullopt;
    }
    Dataset ds;
    ds.table = stringMember(object, "Tabela").value_or(QString()).trimmed();
    if (ds.table.isEmpty()) {
        fail(error, QStringLiteral("conjunto de dados sem \"Tabela\""));
        return std::nullopt;
    }
    const auto structure = object.find("Structure");
    if (structure == object.end() || !structure->is_array() || structure->empty()) {
        fail(error, QStringLiteral("%1: \"Structure\" ausente ou vazia").arg(ds.table));
        return std::nullopt;
    }
    if (!readFields(*structure, ds.table, &ds.fields, error))
        return std::nullopt;
    ds.index = jsonText(object, "Index");

    const auto rows = object.find("Dados");
    if (rows == object.end() || !rows->is_array()) {
        fail(error, QStringLiteral("%1: \"Dados\" ausente").arg(ds.table));
        return std::nullopt;
    }
    QList<FieldKind> kinds;
    std::vector<std::string> names;
    for (const FieldDef &f : ds.fields) {
        kinds << f.kind();
        names.push_back(toStd(f.fieldName));
    }
    ds.rows.reserve(qsizetype(rows->size()));
    qsizetype rowNumber = 0;
    for (const json &row : *rows) {
        ++rowNumber;
        if (!row.is_object()) {
            fail(error, QStringLiteral("%1: linha %2 não é um objeto").arg(ds.table).arg(rowNumber));
            return std::nullopt;
        }
        QVariantList values;
        values.reserve(ds.fields.size());
        for (qsizetype c = 0; c < ds.fields.size(); ++c) {
            auto it = row.find(names[size_t(c)]);
            if (it == row.end()) {
                // Member names are compared without regard to case as a fallback.
                for (auto m = row.begin(); m != row.end(); ++m)
                    if (fromStd(m.key()).compare(ds.fields.at(c).fieldName, Qt::CaseInsensitive) == 0) {
                        it = m;
                        break;
                    }
            }
            std::optional<QVariant> typed;
            if (it == row.end() || it->is_null()) {
                typed = QVariant();
            } else if (it->is_string()) {
                typed = fromWireText(kinds.at(c), it->get_ref<const std::string &>());
            } else if (it->is_boolean()) {
                typed = toFieldValue(kinds.at(c), QVariant(it->get<bool>()));
            } else if (it->is_number_integer()) {
                typed = toFieldValue(kinds.at(c), QVariant(qlonglong(it->get<std::int64_t>())));
            } else if (it->is_number_float()) {
                typed = toFieldValue(kinds.at(c), QVariant(it->get<double>()));
            }
            if (!typed) {
                fail(error, QStringLiteral("%1: valor inválido na linha %2, campo %3")
                                .arg(ds.table)
                                .arg(rowNumber)
                                .arg(ds.fields.at(c).fieldName));
                return std::nullopt;
            }
            values << *typed;
        }
        ds.rows << values;
    }
    return ds;
}

json datasetToJson(const Dataset &dataset)
{
    json out = json::object();
    out["Tabela"] = toStd(dataset.table);
    json structure = json::array();
    QList<FieldKind> kinds;
    std::vector<std::string> names;
    for (const FieldDef &f : dataset.fields) {
        if (!fieldClassInfo(f.fieldClass))
            throw DatasetError("unknown field class " + toStd(f.fieldClass));
        kinds << f.kind();
        names.push_back(toStd(f.fieldName));
        json e = json::object();
        e["fieldName"] = toStd(f.fieldName);
        e["fieldclass"] = toStd(f.fieldClass);
        e["alignment"] = toStd(f.alignment);
        e["displayLabel"] = toStd(f.displayLabel.isEmpty() ? f.fieldName : f.displayLabel);
        e["dataType"] = toStd(f.dataType);
        e["size"] = f.size;
        e["precision"] = f.precision;
        e["key"] = f.key;
        e["required"] = f.required;
        e["visible"] = f.visible;
        e["readOnly"] = f.readOnly;
        e["autoGenerateValue"] = toStd(f.autoGenerateValue);
        structure.push_back(std::move(e));
    }
    out["Structure"] = std::move(structure);
    json rows = json::array();
    for (const QVariantList &row : dataset.rows) {
        if (row.size() != dataset.fields.size())
            throw DatasetError("row of " + std::to_string(row.size()) + " values for "
                               + std::to_string(dataset.fields.size()) + " columns in " + toStd(dataset.table));
        json r = json::object();
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QVariant &value = row.at(c);
            if (!value.isValid() || value.isNull()) {
                r[names[size_t(c)]] = nullptr;
                continue;
            }
            const auto text = valueText(kinds.at(c), value);
            if (!text)
                throw DatasetError("value " + toStd(value.toString()) + " does not fit column "
                                   + names[size_t(c)] + " of " + toStd(dataset.table));
            r[names[size_t(c)]] = toStd(*text);
        }
        rows.push_back(std::move(r));
    }
    out["Dados"] = std::move(rows);
    out["Index"] = toStd(dataset.index);
    return out;
}

QString writeDataset(const Dataset &dataset)
{
    // The same text as datasetToJson(dataset).dump(), written directly: the
    // rows of large tables would otherwise be built as a JSON tree first.
    Dataset structureOnly;
    structureOnly.table = dataset.table;
    structureOnly.fields = dataset.fields;
    const json structure = datasetToJson(structureOnly)["Structure"];

    QList<FieldKind> kinds;
    std::vector<std::string> prefixes;
    for (qsizetype c = 0; c < dataset.fields.size(); ++c) {
        kinds << dataset.fields.at(c).kind();
        std::string prefix = c == 0 ? "" : ",";
        appendJsonString(prefix, toStd(dataset.fields.at(c).fieldName));
        prefix += ':';
        prefixes.push_back(std::move(prefix));
    }
    std::string out;
    out.reserve(size_t(dataset.rows.size()) * size_t(dataset.fields.size()) * 24 + 1024);
    out += "{\"Tabela\":";
    appendJsonString(out, toStd(dataset.table));
    out += ",\"Structure\":";
    out += structure.dump();
    out += ",\"Dados\":[";
    const int moneyType = qMetaTypeId<Money>();
    for (qsizetype r = 0; r < dataset.rows.size(); ++r) {
        const QVariantList &row = dataset.rows.at(r);
        if (row.size() != dataset.fields.size())
            throw DatasetError("row of " + std::to_string(row.size()) + " values for " + std::to_string(dataset.fields.size())
                               + " columns in " + toStd(dataset.table));
        out += r == 0 ? "{" : ",{";
        for (qsizetype c = 0; c < row.size(); ++c) {
            out += prefixes[size_t(c)];
            const QVariant &value = row.at(c);
            if (!value.isValid() || value.isNull()) {
                out += "null";
                continue;
            }
            const FieldKind kind = kinds.at(c);
            if ((kind == FieldKind::Float || kind == FieldKind::Decimal)
                && (value.typeId() == QMetaType::Double || value.userType() == moneyType)) {
                const auto typed = toFieldValue(kind, value);
                if (!typed)
                    throw DatasetError("value " + toStd(value.toString()) + " does not fit column " + toStd(dataset.fields.at(c).fieldName)
                                       + " of " + toStd(dataset.table));
                out += '"';
                out += shortDecimalText(typed->value<Money>());
                out += '"';
                continue;
            }
            if (kind == FieldKind::Text && value.typeId() == QMetaType::QString) {
                const QByteArray utf8 = value.toString().toUtf8();
                appendJsonString(out, std::string_view(utf8.constData(), size_t(utf8.size())));
                continue;
            }
            const auto text = valueText(kind, value);
            if (!text)
                throw DatasetError("value " + toStd(value.toString()) + " does not fit column " + toStd(dataset.fields.at(c).fieldName)
                                   + " of " + toStd(dataset.table));
            const QByteArray utf8 = text->toUtf8();
            appendJsonString(out, std::string_view(utf8.constData(), size_t(utf8.size())));
        }
        out += '}';
    }
    out += "],\"Index\":";
    appendJsonString(out, toStd(dataset.index));
    out += '}';
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

} // namespace quorvel::sync
