#pragma once

#include "sync/Dataset.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

// What the readers of a dataset text share, and the readers themselves.
namespace quorvel::sync::detail {

using json = nlohmann::ordered_json;

// A member of a JSON object as a text: strings as they are, numbers and
// truth values in their JSON text, anything else empty.
QString jsonText(const json &object, const char *name);
// Sets `error` (when given) to `message`; false.
bool fail(QString *error, const QString &message);
// A row value given as a JSON string, typed for `kind`; nothing when it
// does not fit.
std::optional<QVariant> fromWireText(FieldKind kind, std::string_view text);
// The fields of "Structure"; false (with `error` saying why, when given)
// for an element that is not a known field or a name given twice.
bool readFields(const json &structure, const QString &table, QList<FieldDef> *fields, QString *error);

// One way of reading a dataset text. The text comes in one usual form
// (rows of strings and nulls, "Structure" before "Dados"), which the
// program and the reference server write; other forms are read by readers
// that keep a value per cell, for small texts only. parseDatasetUtf8()
// tries the readers in the order below, cheapest first.
class DatasetReader
{
public:
    virtual ~DatasetReader() = default;
    // The dataset; nothing when the text is not one this reader takes (only
    // the last reader says why in `error`).
    virtual std::optional<Dataset> read(const QByteArray &utf8, QString *error) const = 0;
};

// The usual form, straight from the text's bytes (DatasetUsualReader.cpp);
// it also hands rows to a DatasetRowSink and reads single rows again.
class UsualFormReader final : public DatasetReader
{
public:
    std::optional<Dataset> read(const QByteArray &utf8, QString *error) const override;
};

// "Structure" before "Dados" with values of any JSON type, in one pass
// without a JSON tree (DatasetStreamReader.cpp).
class StreamingReader final : public DatasetReader
{
public:
    std::optional<Dataset> read(const QByteArray &utf8, QString *error) const override;
};

// Any order of the members, through a whole JSON tree; the reader that
// words the errors (DatasetTreeReader.cpp).
class TreeReader final : public DatasetReader
{
public:
    std::optional<Dataset> read(const QByteArray &utf8, QString *error) const override;
    static std::optional<Dataset> fromObject(const json &object, QString *error);
};

} // namespace quorvel::sync::detail
