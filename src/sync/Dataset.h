#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace quorvel::db {
struct ColumnDef;
}

namespace quorvel::sync {

// The dataset text the server packs into "Compac" for each synchronised
// table:
//
//   { "Tabela": "ESTOQUE",
//     "Structure": [ { "fieldName": "PRODUTO_ID", "fieldclass": "TStringField",
//                      "alignment": "taLeftJustify", "displayLabel": "PRODUTO_ID",
//                      "dataType": "ftString", "size": 10, "precision": 0,
//                      "key": true, "required": false, "visible": true,
//                      "readOnly": false, "autoGenerateValue": "arNone" }, ... ],
//     "Dados": [ { "PRODUTO_ID": "123", "QUANTIDADE": "40" }, ... ],
//     "Index": "PRODUTO_ID" }
//
// Row values are JSON strings (or null for an SQL NULL) in the forms of
// valueText() below.

// Column kinds, grouped as the field classes name them.
enum class FieldKind {
    Text,       // TStringField, TWideStringField
    LongText,   // TMemoField, TWideMemoField
    Integer,    // TSmallintField ... TAutoIncField (see integerBits)
    Float,      // TFloatField, TSingleField, TExtendedField, TCurrencyField
    Decimal,    // TBCDField, TFMTBcdField
    Boolean,    // TBooleanField
    Date,       // TDateField
    Time,       // TTimeField
    DateTime,   // TDateTimeField, TSQLTimeStampField, TSQLTimeStampOffsetField
    Bytes,      // TBytesField, TVarBytesField, TBlobField, TGraphicField
    Guid,       // TGuidField
    Structured, // TADTField, TArrayField, ... (never used by the local tables)
};

struct FieldClassInfo
{
    FieldKind kind;
    int integerBits; // 8, 16, 32 or 64 for whole numbers, else 0
};

// The kind of a "fieldclass" name, compared without regard to case;
// nothing for a name outside the known list.
std::optional<FieldClassInfo> fieldClassInfo(const QString &fieldClass);

// One element of "Structure".
struct FieldDef
{
    QString fieldName;
    QString fieldClass;
    QString alignment = QStringLiteral("taLeftJustify");
    QString displayLabel;
    QString dataType;
    int size = 0;
    int precision = 0;
    bool key = false;
    bool required = false;
    bool visible = true;
    bool readOnly = false;
    QString autoGenerateValue = QStringLiteral("arNone");

    // Valid only for a known field class (parseDataset checks it).
    FieldKind kind() const;
    int integerBits() const;
};

// How a column of the local schema (or of the server's database, which uses
// the same types) is described:
//   VARCHAR(n)/CHAR(n)      -> TStringField, size n
//   INTEGER, NUMERIC(p[,0]) -> TIntegerField (SMALLINT -> TSmallintField,
//                              BIGINT -> TLargeintField)
//   NUMERIC(p,s), s > 0     -> TFloatField, precision p
//   DATE -> TDateField, TIMESTAMP -> TSQLTimeStampField, TIME -> TTimeField
//   BLOB SUB_TYPE TEXT      -> TMemoField; other BLOB -> TBlobField
// `sizeText` is the schema's size text: "(20)", "(10,2)" or empty.
FieldDef describeColumn(const QString &name, const QString &sqlType, const QString &sizeText = QString());
FieldDef describeColumn(const db::ColumnDef &column);

// The kind check between a server column and the local column of the same
// name: equal kinds pass (whole numbers also need equal widths); a server
// whole number passes against a local whole number of 32 or 64 bits or a
// local floating-point number; a server text or long text passes against a
// local text or long text. Everything else is a mismatch.
bool kindsCompatible(const FieldDef &server, const FieldDef &local);

// Typed cell values, by kind:
//   Text, LongText, Guid, Structured -> QString
//   Integer  -> qlonglong
//   Float, Decimal -> quorvel::Money (four decimals, exact comparisons)
//   Boolean  -> bool
//   Date -> QDate, Time -> QTime, DateTime -> QDateTime
//   Bytes    -> QByteArray (base64 text on the wire)
//   SQL NULL -> a null QVariant (QVariant())

// Converts any value (a database value, a text, a number) to the typed form
// of `kind`. Null and invalid values stay null. Returns nothing when the
// value does not fit the kind ("abc" for a whole number, 1.5 for a whole
// number, an invalid date text). Texts are parsed as valueText() writes
// them; a decimal comma is accepted for numbers.
std::optional<QVariant> toFieldValue(FieldKind kind, const QVariant &value);

// The wire text of a typed value: text as is; whole numbers as digits with
// an optional "-"; Float/Decimal with a point and only the decimals needed
// ("12.5", "300", "-0.25"); Date "DD/MM/YYYY"; DateTime
// "DD/MM/YYYY HH:MM:SS"; Time "HH:MM:SS"; Boolean "true"/"false"; Bytes as
// base64. A null value gives a null QString, any other value a non-null
// one (an empty text stays distinguishable from NULL). Values are converted with
// toFieldValue first; a value that does not fit gives nothing.
std::optional<QString> valueText(FieldKind kind, const QVariant &value);

// A dataset in memory: one field per column, rows of typed values in field
// order.
struct Dataset
{
    QString table;
    QList<FieldDef> fields;
    QList<QVariantList> rows;
    QString index; // key column names separated by ";"

    // Column position by name, without regard to case; -1 when absent.
    int columnIndex(const QString &name) const;
    // The names of "Index", trimmed, blanks dropped.
    QStringList indexNames() const;
    // Positions of the key columns: every column named in "Index" (whole
    // names, without regard to case), in column order.
    QList<int> keyColumns() const;
    QStringList columnNames() const;
};

// Bounds of one table's dataset, with headroom over the largest real
// catalogue (docs/DEVELOPING.md says why these figures): its unpacked
// text, its rows, and its cells (the members of its rows).
inline constexpr qsizetype kMaxDatasetBytes = qsizetype(128) * 1024 * 1024; // the unpacked text
inline constexpr qsizetype kMaxDatasetRows = 1'000'000;
inline constexpr qsizetype kMaxDatasetCells = 12'000'000;
// A dataset text in another form than the usual one (numbers as JSON
// numbers, "Dados" before "Structure") is read by readers that keep a value
// per cell: only up to this size.
inline constexpr qsizetype kMaxGeneralDatasetBytes = qsizetype(8) * 1024 * 1024;

// What one pass over a dataset text finds without building anything: its
// nesting depth, its rows (containers three levels down, "Structure"'s
// elements included) and its cells (members and elements below that).
// Counting stops once a bound above is passed.
struct DatasetShape
{
    int depth = 0;
    qsizetype rows = 0;
    qsizetype cells = 0;
    bool tooDeep() const;
    // The bound passed, in words; nothing within the bounds.
    std::optional<QString> overBounds() const;
};
DatasetShape datasetShape(std::string_view text);

class DatasetError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a dataset text. Fails (nothing returned, `error` set) when the text
// is nested too deep or has more rows or cells than the bounds allow (found
// before any row is read), when it is not in the usual form and larger than
// kMaxGeneralDatasetBytes, when it is not a JSON object, "Tabela" is missing or empty, "Structure" is missing
// or empty, a field lacks "fieldName" or "fieldclass", two fields share a
// name, a "fieldclass" is not a known class, "Dados" is missing or not an
// array, a row is not an object, or a value does not fit its column's kind.
// A row member that is missing counts as NULL; extra members are ignored.
// Numbers and truth values given as JSON numbers and booleans instead of
// strings are accepted.
std::optional<Dataset> parseDataset(const QString &text, QString *error = nullptr);
// The same from the text's UTF-8 bytes; bytes that are not valid UTF-8 fail.
std::optional<Dataset> parseDatasetUtf8(const QByteArray &utf8, QString *error = nullptr);
std::optional<Dataset> parseDataset(const nlohmann::ordered_json &object, QString *error = nullptr);

// A row value as a JSON string carries it (its wire text), typed for
// `kind`; nothing when it does not fit.
std::optional<QVariant> wireValue(FieldKind kind, std::string_view text);

// What takes a dataset's rows as they are read instead of keeping them:
// the structure first, then each row's cells as wire texts (nothing for an
// SQL NULL; a member missing from a row is not handed over). A cell's text
// is valid only during the call.
class DatasetRowSink
{
public:
    virtual ~DatasetRowSink() = default;
    // The dataset so far (its table and fields); false stops the reading.
    virtual bool structure(const Dataset &head) = 0;
    // `offset`: where the row's object begins in the text.
    virtual void beginRow(qsizetype offset) = 0;
    // False when the value does not fit its column: the reading stops.
    virtual bool cell(int column, std::optional<std::string_view> wireText) = 0;
    virtual void endRow() = 0;
};
// Reads a dataset text in its usual form (strings and nulls, the structure
// before the rows) handing the rows to `sink`; the result has no rows.
// Nothing when the text is not in that form or a value does not fit:
// parseDatasetUtf8() then reads it or says why not.
std::optional<Dataset> scanDatasetUtf8(const QByteArray &utf8, DatasetRowSink &sink);
// The typed values of the row whose object begins at `offset` of a text
// scanDatasetUtf8() read.
std::optional<QVariantList> readDatasetRow(const QByteArray &utf8, qsizetype offset, const QList<FieldDef> &fields);
// The same for many rows of one text, its columns looked up once.
class DatasetRowReader
{
public:
    DatasetRowReader(const QByteArray &utf8, const QList<FieldDef> &fields);
    ~DatasetRowReader();
    std::optional<QVariantList> row(qsizetype offset) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes a dataset text (compact JSON, members in the order shown above).
// Each value is converted with valueText() for its column's kind; a value
// that does not fit, a row of the wrong length or an unknown field class
// throws DatasetError.
nlohmann::ordered_json datasetToJson(const Dataset &dataset);
QString writeDataset(const Dataset &dataset);

} // namespace quorvel::sync
