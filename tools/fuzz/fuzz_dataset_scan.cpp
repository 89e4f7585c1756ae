// Any bytes as a dataset text, read twice: by the one-pass scanner that
// every synchronisation of a table that already has rows uses
// (scanDatasetUtf8, which hands each row's cells over as wire texts and
// keeps nothing) and by the full parser (parseDatasetUtf8). What the
// scanner accepts the parser must accept with the same table, columns and
// index, the same number of rows, and in every row the same cells; the row
// read again from its offset (readDatasetRow) must be the parser's row too.
// Any difference aborts.

#include "sync/Dataset.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvel::sync;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Keeps what the scanner hands over: each row's cells as texts, the last
// one of a column counting, absent for a NULL or a missing member.
class KeepingSink : public DatasetRowSink
{
public:
    QList<FieldKind> kinds;
    std::vector<qsizetype> offsets;
    std::vector<std::vector<std::optional<std::string>>> rows;
    bool inRow = false;
    bool sawStructure = false;

    bool structure(const Dataset &head) override
    {
        // Handed once, before any row. The table may still be unknown here
        // (the synchronisation's sink then stops the reading).
        require(!sawStructure && rows.empty());
        sawStructure = true;
        for (const FieldDef &field : head.fields)
            kinds << field.kind();
        return true;
    }
    void beginRow(qsizetype offset) override
    {
        require(!inRow && sawStructure);
        require(offsets.empty() || offset > offsets.back());
        inRow = true;
        offsets.push_back(offset);
        rows.emplace_back(size_t(kinds.size()));
    }
    bool cell(int column, std::optional<std::string_view> wireText) override
    {
        require(inRow && column >= 0 && column < kinds.size());
        // As the synchronisation does: a value that does not fit its
        // column stops the reading.
        if (wireText && !wireValue(kinds.at(column), *wireText))
            return false;
        rows.back()[size_t(column)] = wireText ? std::optional<std::string>(std::string(*wireText)) : std::nullopt;
        return true;
    }
    void endRow() override
    {
        require(inRow);
        inRow = false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    KeepingSink sink;
    const std::optional<Dataset> head = scanDatasetUtf8(text, sink);
    if (!head)
        return 0;
    require(!sink.inRow);
    require(head->rows.isEmpty());

    const std::optional<Dataset> parsed = parseDatasetUtf8(text);
    require(bool(parsed));
    require(head->table == parsed->table);
    require(head->index == parsed->index);
    require(head->fields.size() == parsed->fields.size());
    for (qsizetype c = 0; c < head->fields.size(); ++c) {
        require(head->fields.at(c).fieldName == parsed->fields.at(c).fieldName);
        require(head->fields.at(c).fieldClass == parsed->fields.at(c).fieldClass);
        require(head->fields.at(c).key == parsed->fields.at(c).key);
    }
    require(qsizetype(sink.rows.size()) == parsed->rows.size());

    for (qsizetype r = 0; r < parsed->rows.size(); ++r) {
        const QVariantList &expected = parsed->rows.at(r);
        require(expected.size() == parsed->fields.size());
        const std::optional<QVariantList> again = readDatasetRow(text, sink.offsets[size_t(r)], head->fields);
        require(bool(again) && again->size() == expected.size());
        for (qsizetype c = 0; c < expected.size(); ++c) {
            const FieldKind kind = sink.kinds.at(c);
            const std::optional<std::string> &handed = sink.rows[size_t(r)][size_t(c)];
            const QVariant scanned = handed ? wireValue(kind, *handed).value_or(QVariant()) : QVariant();
            const std::optional<QString> want = valueText(kind, expected.at(c));
            require(bool(want));
            require(valueText(kind, scanned) == want);
            require(valueText(kind, again->at(c)) == want);
        }
    }
    return 0;
}
