/*
 * A SAX handler for nlohmann's sax_parse that builds a Dataset in one pass. A depth counter and a
 * state, set by each top-level key, decide what each event means. "Structure" elements are
 * collected into a small json array. When the "Dados" array opens, readFields turns that array
 * into fields and the column maps are built. Each depth-3 object under "Dados" fills m_row, which
 * is appended when the object closes. Any callback returning false aborts the parse, and
 * StreamingReader::read then gives nothing.
 */
#include "sync/DatasetReading.h"

#include "sync/WireFormat.h"

#include <climits>
#include <unordered_map>

namespace quorvel::sync::detail {

namespace {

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

    // Public, so read() can check the flags and move the dataset out.
    Dataset dataset;
    bool sawTable = false;
    bool sawStructure = false;
    bool sawRows = false;

    // Every scalar event goes through value(). Only strings pass a pointer, so they can be typed
    // with fromWireText.
    bool null() { return value(QVariant(), nullptr); }
    bool boolean(bool v) { return value(QVariant(v), nullptr); }
    bool number_integer(number_integer_t v) { return value(QVariant(qlonglong(v)), nullptr); }
    bool number_unsigned(number_unsigned_t v)
    {
        // Values above LLONG_MAX would wrap in qlonglong, so they abort the parse.
        if (v > number_unsigned_t(LLONG_MAX))
            return false;
        return value(QVariant(qlonglong(v)), nullptr);
    }
    bool number_float(number_float_t v, const string_t &) { return value(QVariant(double(v)), nullptr); }
    bool string(string_t &v) { return value(QVariant(), &v); }
    bool binary(binary_t &) { return false; }

    bool start_object(std::size_t)
    {
        // Depth 1 is the top object, depth 2 the "Structure" or "Dados" array (or a skipped
        // member's container), and depth 3 their elements.
        ++m_depth;
        if (m_depth == 1)
            return true;
        if (m_state == State::Structure && m_depth == 3) {
            m_structure.push_back(json::object());
            return true;
        }
        if (m_state == State::Rows && m_depth == 3) {
            // The row starts as nulls, so a member missing from the row stays NULL.
            m_row = QVariantList(m_kinds.size());
            return true;
        }
        // Other objects are only accepted inside a skipped member. "Tabela": {} arrives at depth 2
        // in state Top and aborts.
        return m_state == State::Skip;
    }
    bool end_object()
    {
        // The row is appended while depth is still 3, before the decrement.
        if (m_state == State::Rows && m_depth == 3)
            dataset.rows << m_row;
        --m_depth;
        // When a skipped member's object closes, depth is back to 1 and the next key starts fresh.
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
            // Fields are built only when "Dados" opens, so "Structure" must come first and be
            // non-empty. readFields gets no error text, so a bad field simply aborts.
            if (!sawStructure || m_structure.empty() || !readFields(m_structure, dataset.table, &dataset.fields, nullptr))
                return false;
            for (const FieldDef &f : dataset.fields) {
                m_kinds << f.kind();
                // Two maps: an exact lookup first, with the upper-cased map as fallback, so most
                // member names need no upper-casing.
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
        // Only the closing of a depth-2 container returns to Top. Arrays closing deeper leave the
        // state alone.
        if (m_depth == 1)
            m_state = State::Top;
        return true;
    }
    bool key(string_t &name)
    {
        if (m_depth == 1) {
            m_member = name;
            if (name == "Structure") {
                // A second "Structure" or "Dados" aborts, since fields would otherwise be read
                // twice.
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
                // Unknown top-level members are skipped whatever their value.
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
            // For example, "produto_id" misses the exact map and is found as "PRODUTO_ID" in the
            // upper-cased map.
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
    // Any syntax error aborts the parse with no message.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    enum class State { Top, Structure, Rows, Skip };

    bool value(const QVariant &plain, string_t *text)
    {
        // A bare scalar such as "5" is not a dataset.
        if (m_depth == 0)
            return false; // not an object
        if (m_depth == 1) {
            if (m_state == State::Skip) {
                // A scalar value of a skipped member: the skip ends at once.
                m_state = State::Top;
                return true;
            }
            // "Tabela" and "Index" must be strings; a number there aborts.
            if (m_member == "Tabela" && text) {
                dataset.table = fromStd(*text).trimmed();
                sawTable = true;
                return true;
            }
            if (m_member == "Index" && text) {
                dataset.index = fromStd(*text);
                return true;
            }
            // For example, "Structure": 5 or "Dados": null at the top level aborts.
            return false;
        }
        if (m_state == State::Skip)
            return true;
        // Members are kept with their JSON type, so readFields' lenient readers see numbers and
        // truth values as such. A scalar directly in the "Structure" array (depth 2) reaches the
        // final false.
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
            // Strings go through fromWireText, null gives SQL NULL, and numbers and truth values
            // go through toFieldValue. The number 40 fits an Integer column, but 1.5 does not and
            // aborts the parse.
            const std::optional<QVariant> typed = text ? fromWireText(kind, *text) : plain.isNull() ? std::optional<QVariant>(QVariant())
                                                                                                    : toFieldValue(kind, plain);
            if (!typed)
                return false;
            // If a row repeats a member, the later value wins.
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

} // namespace

// `error` is unused. On failure parseDatasetUtf8 falls back to TreeReader, which words the
// message.
std::optional<Dataset> StreamingReader::read(const QByteArray &utf8, QString *) const
{
    DatasetSaxReader reader;
    // Also requires a non-empty trimmed "Tabela" and an opened "Dados" array. "Index" is optional.
    if (json::sax_parse(utf8.constBegin(), utf8.constEnd(), &reader) && reader.sawTable && !reader.dataset.table.isEmpty()
        && reader.sawRows)
        return std::move(reader.dataset);
    return std::nullopt;
}

} // namespace quorvel::sync::detail
