/*
 * Turns a Dataset into the JSON text sent to the server. The table name goes under "Tabela", one
 * "Structure" entry per field, the rows under "Dados" as objects keyed by field name, and then
 * "Index". datasetToJson builds an ordered JSON tree, so keys come out in the order they are
 * inserted. writeDataset streams the same layout into one std::string and borrows datasetToJson
 * only for the "Structure" part. Both map a null or invalid QVariant to JSON null, and both throw
 * DatasetError when a field class is unknown, a row's width differs from the field count, or a
 * value cannot become text for its field kind.
 */
#include "sync/Dataset.h"

#include "base/Money.h"
#include "sync/WireFormat.h"

namespace quorvel::sync {

using json = nlohmann::ordered_json;

namespace {

// Appends `text` as a quoted JSON string, escaping the quote, the backslash and control
// characters; bytes from 0x80 up are copied unchanged, so UTF-8 input stays UTF-8.
void appendJsonString(std::string &out, std::string_view text)
{
    out += '"';
    for (const char ch : text) {
        // Read as unsigned so UTF-8 bytes such as 0xC3 are not negative; as a signed char they
        // would pass the `c < 0x20` test below and be escaped byte by byte.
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

} // namespace

json datasetToJson(const Dataset &dataset)
{
    json out = json::object();
    out["Tabela"] = toStd(dataset.table);
    json structure = json::array();
    QList<FieldKind> kinds;
    std::vector<std::string> names;
    for (const FieldDef &f : dataset.fields) {
        // An unknown field class fails the whole call, even for a dataset with no rows.
        if (!fieldClassInfo(f.fieldClass))
            throw DatasetError("unknown field class " + toStd(f.fieldClass));
        // Kinds and names are kept in column order so each row value below is converted and keyed
        // by its index.
        kinds << f.kind();
        names.push_back(toStd(f.fieldName));
        json e = json::object();
        e["fieldName"] = toStd(f.fieldName);
        e["fieldclass"] = toStd(f.fieldClass);
        e["alignment"] = toStd(f.alignment);
        // An empty display label falls back to the field name.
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
        // Every row must carry exactly one value per field; the message gives both counts and the
        // table.
        if (row.size() != dataset.fields.size())
            throw DatasetError("row of " + std::to_string(row.size()) + " values for "
                               + std::to_string(dataset.fields.size()) + " columns in " + toStd(dataset.table));
        json r = json::object();
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QVariant &value = row.at(c);
            if (!value.isValid() || value.isNull()) {
                // A null still writes its key; with two fields of the same name, the later
                // column's value replaces the earlier one under that key.
                r[names[size_t(c)]] = nullptr;
                continue;
            }
            // valueText gives nothing when the value does not fit the column's kind, and that
            // aborts the whole dataset.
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
    // Each column's key is escaped once here, not once per row: columns id and nome give the
    // prefixes "id": and ,"nome": with a comma before every key but the first.
    for (qsizetype c = 0; c < dataset.fields.size(); ++c) {
        kinds << dataset.fields.at(c).kind();
        std::string prefix = c == 0 ? "" : ",";
        appendJsonString(prefix, toStd(dataset.fields.at(c).fieldName));
        prefix += ':';
        prefixes.push_back(std::move(prefix));
    }
    std::string out;
    // Only a capacity guess of 24 bytes per cell plus 1024 for the rest: 1000 rows of 10 fields
    // reserve 241,024 bytes, and a longer text still grows the string.
    out.reserve(size_t(dataset.rows.size()) * size_t(dataset.fields.size()) * 24 + 1024);
    out += "{\"Tabela\":";
    appendJsonString(out, toStd(dataset.table));
    out += ",\"Structure\":";
    // dump() with no indent writes compact JSON, matching the separators written by hand around
    // it.
    out += structure.dump();
    out += ",\"Dados\":[";
    // Looked up once rather than for every cell.
    const int moneyType = qMetaTypeId<Money>();
    for (qsizetype r = 0; r < dataset.rows.size(); ++r) {
        const QVariantList &row = dataset.rows.at(r);
        if (row.size() != dataset.fields.size())
            throw DatasetError("row of " + std::to_string(row.size()) + " values for " + std::to_string(dataset.fields.size())
                               + " columns in " + toStd(dataset.table));
        // Every row after the first is preceded by a comma.
        out += r == 0 ? "{" : ",{";
        for (qsizetype c = 0; c < row.size(); ++c) {
            out += prefixes[size_t(c)];
            const QVariant &value = row.at(c);
            if (!value.isValid() || value.isNull()) {
                out += "null";
                continue;
            }
            const FieldKind kind = kinds.at(c);
            // Float and decimal columns holding a double or a Money are converted to Money by
            // toFieldValue and written with shortDecimalText, always as a quoted string.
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
            // Text columns that already hold a QString are escaped straight from their UTF-8
            // bytes, skipping valueText.
            if (kind == FieldKind::Text && value.typeId() == QMetaType::QString) {
                const QByteArray utf8 = value.toString().toUtf8();
                appendJsonString(out, std::string_view(utf8.constData(), size_t(utf8.size())));
                continue;
            }
            // Every other kind or stored type goes through valueText, as in datasetToJson.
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
    // The buffer holds UTF-8 throughout, so one conversion yields the QString.
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

} // namespace quorvel::sync
