/*
 * Shared helpers for the dataset readers. jsonText, jsonInt and jsonBool read the members of a
 * "Structure" element leniently, and fail sets an optional error text. fromWireText types a row's
 * string value, using fast parsers for the bulk kinds and toFieldValue for the rest. readFields
 * turns "Structure" elements into FieldDefs, stopping at the first element with no name or class,
 * an unknown class, or a repeated name.
 */
#include "sync/DatasetReading.h"

#include "sync/WireFormat.h"

#include <QSet>

#include <climits>
#include <cmath>

namespace quorvel::sync::detail {

namespace {

// A missing member, or one that is neither number nor string, gives 0. The string "  12 " gives
// 12, and "abc" gives 0 because toInt fails.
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
        // Truncates toward zero, so 10.9 gives 10.
        return int(d);
    }
    if (it->is_string())
        return fromStd(it->get<std::string>()).trimmed().toInt();
    return 0;
}

// Trimmed, any case: "true", "s" and "1" give true. Any other string, "false" or "yes" included,
// gives false, not the fallback. Null, arrays and objects give the fallback.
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

} // namespace

// A missing member and a null one both give a null QString.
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
        // Text-like kinds take the bytes as UTF-8 with no check of their content.
        return QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())));
    case FieldKind::Integer: {
        const auto n = parseWholeText(view);
        // Whole numbers have no second chance: if the fast parse fails, the value does not fit.
        return n ? std::optional<QVariant>(QVariant(qlonglong(*n))) : std::nullopt;
    }
    case FieldKind::Float:
    case FieldKind::Decimal: {
        const auto m = parseDecimalText(view);
        return m ? std::optional<QVariant>(QVariant::fromValue(*m)) : std::nullopt;
    }
    case FieldKind::Date:
        // Only a fast path. A date it rejects still reaches toFieldValue below.
        if (const auto d = parseDateText(view))
            return QVariant(*d);
        break;
    default:
        break;
    }
    // Boolean, Time, DateTime and Bytes, plus dates the fast path rejected, go through the general
    // QVariant conversion.
    return toFieldValue(kind, QVariant(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

// Appends to *fields without clearing it. On failure, the fields read before the bad element are
// left in place.
bool readFields(const json &structure, const QString &table, QList<FieldDef> *fields, QString *error)
{
    // Upper-cased names, so "Qtd" and "QTD" clash, which matches columnIndex's case-insensitive
    // lookup.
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
        // The class is checked before duplicates, so an unknown class is reported even on a
        // repeated name.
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
        // A missing alignment or autoGenerateValue gives an empty text, overriding FieldDef's
        // "taLeftJustify" and "arNone" defaults.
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

} // namespace quorvel::sync::detail
