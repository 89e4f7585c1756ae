/*
 * Implements the name lookups on Dataset, a counting pass over raw text that enforces the dataset
 * bounds, and the entry points that choose a reader. parseDatasetUtf8 checks the bounds first. It
 * then tries the usual-form reader. For texts no larger than kMaxGeneralDatasetBytes it falls back
 * to the streaming reader and then the tree reader. The QString overload converts to UTF-8 and
 * takes the same path. The json overload goes straight to the tree reader, with no shape or size
 * check.
 */
#include "sync/Dataset.h"

#include "sync/DatasetReading.h"
#include "sync/WireFormat.h"

#include <algorithm>

namespace quorvel::sync {

using namespace detail;

// Linear scan where the first match wins, so "produto_id" finds "PRODUTO_ID".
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
    // For "A; B;;", split gives "A", " B", "", "", and trimming and dropping the blanks leaves
    // ["A", "B"].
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
    // The loop runs over fields rather than names, so positions come out in column order. A name
    // in "Index" with no field is dropped, and a name listed twice still gives one position.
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
    // Indexed by depth. The tooDeep() return comes before the write, so the largest index written
    // is kMaxJsonDepth.
    char open[kMaxJsonDepth + 2] = {}; // the open containers, '{' or '['
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Jumps to the closing quote, so brackets, colons and commas inside strings are not
            // counted. npos (an unterminated string) ends the pass with the counts found so far.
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
            // Depth 1 is the top object, depth 2 is "Structure" or "Dados", and depth 3 holds
            // their elements. In {"Dados":[{"A":"1"}]}, the row's '{' gives rows 1 and its ':'
            // gives cells 1.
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
            // Keeps depth from going below zero on a stray closer.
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
    // Depth is checked first because counting stops as soon as the text is too deep, which leaves
    // rows and cells partial.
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
    // Runs before any reader, so an oversized text fails without building any rows.
    if (const auto problem = datasetShape(std::string_view(utf8.constData(), size_t(utf8.size()))).overBounds()) {
        fail(error, *problem);
        return std::nullopt;
    }
    if (auto usual = UsualFormReader().read(utf8, error))
        return usual;
    // The general readers keep a value per cell (and the last one a whole
    // JSON tree): only for a small text.
    if (utf8.size() > kMaxGeneralDatasetBytes) {
        fail(error, QStringLiteral("o conjunto de dados de %L1 bytes não está na forma usual (valores como textos, "
                                   "\"Structure\" antes de \"Dados\")")
                        .arg(utf8.size()));
        return std::nullopt;
    }
    // This reader ignores `error`, so on that path only the tree reader words the failure.
    if (auto streamed = StreamingReader().read(utf8, error))
        return streamed;
    return TreeReader().read(utf8, error);
}

// This path has no datasetShape or size check.
std::optional<Dataset> parseDataset(const json &object, QString *error)
{
    return TreeReader::fromObject(object, error);
}

std::optional<QVariant> wireValue(FieldKind kind, std::string_view text)
{
    return fromWireText(kind, text);
}

} // namespace quorvel::sync
