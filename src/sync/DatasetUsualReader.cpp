/*
 * Reads dataset text with a single forward cursor over the raw bytes and builds on it the entry
 * points for whole datasets, streamed scans and single rows. `read` walks the top-level object and
 * takes each member in turn. "Structure" is delimited by `skipValue`, parsed by the json library
 * and given to readFields. "Dados" must come after it and is read row by row by `readRows` and
 * `readRow`. Each row either becomes a typed QVariantList in the Dataset or goes cell by cell, as
 * wire text, to a DatasetRowSink, whose `beginRow` receives the byte offset of each row.
 * `readDatasetRow` and `DatasetRowReader` later take that offset to re-read one row. A view
 * returned by `string()` may point into the scratch buffer, so it is only valid until the next
 * string is read.
 */
#include "sync/DatasetReading.h"

#include "sync/WireFormat.h"

#include <unordered_map>

namespace quorvel::sync {

using namespace detail;

namespace {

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
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above
        // would start values past U+10FFFF, so all of these, and stray continuation bytes, are
        // rejected.
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        // The lead byte needs `more` continuation bytes after it. For example, with more = 2 at
        // least three bytes must remain.
        if (end - p <= more)
            return false;
        // The mask keeps the lead byte's payload bits: 0x1F for two-byte, 0x0F for three-byte and
        // 0x07 for four-byte sequences.
        unsigned code = c & (0x3Fu >> more);
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        // Two-byte overlong forms are already excluded by the 0xC2 lower bound. For example, E0 80
        // 80 decodes to 0 and is refused as overlong, and ED A0 80 decodes to 0xD800 and is
        // refused as a surrogate.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        p += more + 1;
    }
    return true;
}

// Encodes one code point in one to four bytes. For example, U+00E9 gives 0xC0|3 = C3, then
// 0x80|0x29 = A9.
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
    // `m_begin` is kept apart from the cursor so that row offsets given to a sink count from the
    // start of the text.
    DatasetFastReader(const char *begin, const char *end) : m_begin(begin), m_p(begin), m_end(end) {}

    std::optional<Dataset> read()
    {
        Dataset ds;
        // The flags reject a repeated member, and let "Dados" check that "Structure" came first.
        bool table = false, index = false, structure = false, rows = false;
        if (!eat('{'))
            return std::nullopt;
        // An empty object falls through to the final check and fails there, because no "Tabela"
        // was seen.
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
                    // The view may point into the scratch buffer, so it is copied into a QString
                    // before the next string is read. A name of only blanks trims to empty and is
                    // refused at the end.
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
                    // `skipValue` has already checked the syntax and found the span's end, so only
                    // that span is parsed into a tree. Errors go nowhere, because a refusal here
                    // hands the text to the general readers.
                    const json fields = json::parse(from, m_p, nullptr, false);
                    if (!fields.is_array() || fields.empty() || !readFields(fields, ds.table, &ds.fields, nullptr))
                        return std::nullopt;
                    structure = true;
                } else if (name == "Dados") {
                    // The columns come from the fields, so rows are read only after "Structure".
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
        // Anything but blanks after the closing brace is refused. "Index" may be absent, but
        // "Tabela" and "Dados" may not.
        if (m_p != m_end || !table || ds.table.isEmpty() || !rows)
            return std::nullopt;
        return ds;
    }

private:
    // Skips exactly the four JSON whitespace characters.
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
    // Matches the word's bytes only; whatever follows is checked by the caller's next expected
    // token.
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
        // A leading zero consumes only that one digit. In "01" the "1" is left over, and the
        // caller then fails on it.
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
    // Reads four hex digits starting at `at`. It returns false when fewer than four remain or any
    // digit is not hex; for example, "00e9" gives 233.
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
        // The first pass only finds the closing quote. Each backslash steps over the byte after
        // it, so \" does not end the string. Raw control bytes are refused as JSON requires.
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
                // A backslash must have a byte after it; this guarantees that `raw[++i]` below
                // stays inside the string.
                if (m_end - m_p < 2)
                    return false;
                escaped = true;
                m_p += 2;
                continue;
            }
            // Non-ASCII bytes are only noted here, so the UTF-8 check runs only on strings that
            // contain them.
            wide = wide || c >= 0x80;
            ++m_p;
        }
        const std::string_view raw(from, size_t(m_p - from));
        ++m_p;
        if (wide && !validUtf8(raw))
            return false;
        // Without escapes the result is a view into the input itself, with no copy.
        if (!escaped) {
            out = raw;
            return true;
        }
        // Clearing the scratch buffer invalidates any earlier view that pointed into it.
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
                    // Steps over the second escape's six characters; `i` then rests on its last
                    // hex digit, and the loop's ++i moves past it.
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
        // `open` holds one bracket for each open container, so the depth of nesting is bounded
        // only by memory, not by the call stack.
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
                // An empty container is complete at once and is handled like a scalar below.
                if (eat(c == '{' ? '}' : ']')) {
                    // an empty container is a whole value
                } else {
                    open.push_back(c);
                    scalar = false;
                    // An object's first key and colon are consumed here, so the next pass of the
                    // loop reads that member's value.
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
        // Both maps use `emplace`, so when two columns share a name, or share it once uppercased,
        // the first column keeps it.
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
        // Returns the column index for a member name, or -1 when no column matches. `next` is the
        // column expected after the previous member.
        int find(std::string_view key, int next) const
        {
            // Members normally come in column order.
            if (next < int(names.size()) && key == names[size_t(next)])
                return next;
            const auto exact = byName.find(std::string(key));
            if (exact != byName.end())
                return exact->second;
            // Uppercasing goes through QString, so the fallback also folds letters outside ASCII.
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
        // The caller has filled `row` with one null value per column, so absent members stay null.
        // A repeated member overwrites the earlier value.
        int next = 0;
        do {
            std::string_view key;
            if (!string(key))
                return false;
            // A member with no matching column is still parsed, so the text stays in step, but its
            // value is dropped.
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
                        // The sink may refuse a cell by returning false, which abandons the whole
                        // read.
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
                // The general readers are the ones that handle numbers and truth values.
                return false; // numbers and truth values: the general readers
            }
            // Moving the hint past the last matched column makes rows written in column order take
            // the fast path in `find` for every member.
            if (column >= 0)
                next = column + 1;
        } while (eat(','));
        return eat('}');
    }

    bool readRows(Dataset &ds)
    {
        const Columns columns(ds.fields);
        const int count = int(columns.kinds.size());
        // The sink learns the structure before any row and may abandon the read by returning
        // false.
        if (m_sink && !m_sink->structure(ds))
            return false;
        if (!eat('['))
            return false;
        if (eat(']'))
            return true;
        do {
            skipBlanks();
            if (m_sink) {
                // After skipping blanks, the offset points at the row's opening brace, relative to
                // the start of the text. `readDatasetRow` and `DatasetRowReader::row` take this
                // offset back.
                m_sink->beginRow(qsizetype(m_p - m_begin));
                if (!readRow(columns, nullptr, m_sink))
                    return false;
                m_sink->endRow();
                // With a sink the row is not kept in `ds.rows`; `continue` goes on to the loop's
                // comma test.
                continue;
            }
            // The row starts as `count` null values.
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
    // Reads one row object from the cursor and ignores whatever follows it, so an offset into a
    // whole dataset text works.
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

// The error text is never set: nullopt only means this reader did not take the text.
std::optional<Dataset> detail::UsualFormReader::read(const QByteArray &utf8, QString *) const
{
    return DatasetFastReader(utf8.constData(), utf8.constData() + utf8.size()).read();
}

std::optional<Dataset> scanDatasetUtf8(const QByteArray &utf8, DatasetRowSink &sink)
{
    // A text whose shape reports `overBounds` is refused before the sink hears anything.
    if (datasetShape(std::string_view(utf8.constData(), size_t(utf8.size()))).overBounds())
        return std::nullopt;
    DatasetFastReader reader(utf8.constData(), utf8.constData() + utf8.size());
    reader.m_sink = &sink;
    // The Dataset returned here holds the table, index and fields but no rows, since every row
    // went to the sink.
    return reader.read();
}

std::optional<QVariantList> readDatasetRow(const QByteArray &utf8, qsizetype offset, const QList<FieldDef> &fields)
{
    // Offsets outside the text are refused; valid ones come from the sink's `beginRow`.
    if (offset < 0 || offset >= utf8.size())
        return std::nullopt;
    DatasetFastReader reader(utf8.constData() + offset, utf8.constData() + utf8.size());
    return reader.rowAt(fields);
}

// The column maps are built once here, so each `row()` call skips rebuilding them.
struct DatasetRowReader::Impl
{
    QByteArray utf8;
    DatasetFastReader::Columns columns;
};

DatasetRowReader::DatasetRowReader(const QByteArray &utf8, const QList<FieldDef> &fields)
    : d(new Impl{utf8, DatasetFastReader::Columns(fields)})
{ }

DatasetRowReader::~DatasetRowReader() = default;

// Each call uses a fresh reader with its own scratch buffer, so calls share nothing but the stored
// bytes and columns.
std::optional<QVariantList> DatasetRowReader::row(qsizetype offset) const
{
    if (offset < 0 || offset >= d->utf8.size())
        return std::nullopt;
    DatasetFastReader reader(d->utf8.constData() + offset, d->utf8.constData() + d->utf8.size());
    return reader.rowAt(d->columns);
}

} // namespace quorvel::sync
