/*
 * Parses a dataset text into a Dataset by first building a full JSON tree and then walking it.
 * `read` parses the bytes with exceptions disabled, so malformed input comes back as a discarded
 * value instead of throwing. `fromObject` then checks the members in a fixed order: a non-blank
 * "Tabela", a non-empty "Structure" array handed to readFields, the optional "Index", and a
 * "Dados" array of row objects. It converts each cell by its column's kind. Every failure writes a
 * message through `fail` and returns nullopt, so no partial Dataset is ever returned.
 */
#include "sync/DatasetReading.h"

#include "sync/WireFormat.h"

namespace quorvel::sync::detail {

std::optional<Dataset> TreeReader::read(const QByteArray &utf8, QString *error) const
{
    const json parsed = json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        fail(error, QStringLiteral("o texto do conjunto de dados não é JSON"));
        return std::nullopt;
    }
    return fromObject(parsed, error);
}

std::optional<Dataset> TreeReader::fromObject(const json &object, QString *error)
{
    if (!object.is_object()) {
        fail(error, QStringLiteral("o conjunto de dados não é um objeto"));
        return std::nullopt;
    }
    Dataset ds;
    // A missing or non-string "Tabela" becomes a null string here, and a name of only blanks trims
    // to empty; the check below rejects both.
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
    // The fields must be read before any row, because each cell's conversion depends on its
    // column's kind.
    if (!readFields(*structure, ds.table, &ds.fields, error))
        return std::nullopt;
    ds.index = jsonText(object, "Index");

    const auto rows = object.find("Dados");
    if (rows == object.end() || !rows->is_array()) {
        fail(error, QStringLiteral("%1: \"Dados\" ausente").arg(ds.table));
        return std::nullopt;
    }
    // Kinds and names are computed once per dataset. `kind()` does a trimmed, uppercased hash
    // lookup, which would otherwise repeat for every cell.
    QList<FieldKind> kinds;
    std::vector<std::string> names;
    for (const FieldDef &f : ds.fields) {
        kinds << f.kind();
        names.push_back(toStd(f.fieldName));
    }
    ds.rows.reserve(qsizetype(rows->size()));
    qsizetype rowNumber = 0;
    for (const json &row : *rows) {
        // Row numbers in messages count from 1.
        ++rowNumber;
        if (!row.is_object()) {
            fail(error, QStringLiteral("%1: linha %2 não é um objeto").arg(ds.table).arg(rowNumber));
            return std::nullopt;
        }
        QVariantList values;
        values.reserve(ds.fields.size());
        // The output row always holds one value per field, in field order, whatever order the
        // members come in; members that match no field are ignored.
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
            // An absent member and a JSON null both give a null value, so rows may leave columns
            // out.
            if (it == row.end() || it->is_null()) {
                typed = QVariant();
            } else if (it->is_string()) {
                // String cells go through the wire-text parser for their kind; booleans and
                // numbers go through the general `toFieldValue` conversion.
                typed = fromWireText(kinds.at(c), it->get_ref<const std::string &>());
            } else if (it->is_boolean()) {
                typed = toFieldValue(kinds.at(c), QVariant(it->get<bool>()));
            } else if (it->is_number_integer()) {
                typed = toFieldValue(kinds.at(c), QVariant(qlonglong(it->get<std::int64_t>())));
            } else if (it->is_number_float()) {
                typed = toFieldValue(kinds.at(c), QVariant(it->get<double>()));
            }
            // `typed` is also empty when the member is an array or an object, since no branch
            // above handles those.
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

} // namespace quorvel::sync::detail
