/*
 * Turns a dataset from the server into a PreparedTable, which holds: the request the dataset keeps
 * to, its fields mapped to local columns, comparison bytes for each row's keys (and for the other
 * columns when the local table is filled), and an index from key bytes to the first row that holds
 * them. prepareTable works from rows that are already parsed. prepareFilledTable instead streams
 * the answer's UTF-8 text through ComparisonBytes, keeps only row offsets, and re-reads a row when
 * Data::row asks for it. Both go in the same order: describe the table against the task's
 * requests, build the bytes, finish them, check the rows, then index the keys. A refusal stops
 * this sequence and sets check.refused with a message.
 */
#include "sync/PreparedTableData.h"

#include <algorithm>

namespace quorvel::sync {

using namespace detail;

// Shortens a text longer than 60 characters to its first 60 plus "..." for refusal messages, so a
// 200-character name shows as 63 characters.
QString detail::quoted(const QString &text)
{
    return text.size() > 60 ? text.left(60) + QStringLiteral("...") : text;
}

namespace {

// The request that `data` keeps to, or why it does not: its table must be
// one `task` asks for, its "Index" must name exactly that request's keys,
// and its columns must be among the request's (the keys included).
std::optional<TableRequest> allowedRequest(const Dataset &data, const QString &task, QString *reason)
{
    const QString name = data.table.trimmed();
    std::optional<TableRequest> request;
    // Table names match regardless of case. If the task lists the same table more than once, the
    // last matching request is used.
    for (const TableRequest &r : taskRequest(task))
        if (name.compare(r.table.text(), Qt::CaseInsensitive) == 0)
            request = r;
    if (!request) {
        *reason = QStringLiteral("Tabela %1 recusada: não foi pedida nesta atualização.").arg(quoted(name));
        return std::nullopt;
    }
    const QString table = request->table.text();
    QStringList index;
    // The index names are upper-cased before they are compared with the request's key texts.
    for (const QString &k : data.indexNames())
        index << k.toUpper();
    QStringList keys;
    for (const db::ColumnName &k : request->keys)
        keys << k.text();
    QStringList sortedIndex = index;
    sortedIndex.sort();
    sortedIndex.removeDuplicates();
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    // Sorting both lists makes order irrelevant. Duplicates are dropped only from the sorted
    // index, so the size check on the unsorted list catches a key named twice. For example, the
    // index "A;A;B" sorts to "A;B" and matches keys A and B, but its size 3 against 2 refuses it.
    if (sortedIndex != sortedKeys || index.size() != keys.size()) {
        *reason = QStringLiteral("Tabela %1 recusada: o índice \"%2\" não é o pedido (%3).")
                      .arg(table, quoted(data.index), keys.join(QLatin1Char(';')));
        return std::nullopt;
    }
    for (const FieldDef &f : data.fields) {
        const auto column = request->table.column(f.fieldName);
        if (!column || !request->columns.contains(*column)) {
            *reason = QStringLiteral("Tabela %1 recusada: a coluna %2 não foi pedida.").arg(table, quoted(f.fieldName));
            return std::nullopt;
        }
    }
    // Each requested key must also appear among the fields. Otherwise the loop above would let a
    // dataset through that lacks a key column.
    for (const db::ColumnName &k : request->keys) {
        const bool present = std::any_of(data.fields.begin(), data.fields.end(),
                                         [&](const FieldDef &f) { return request->table.column(f.fieldName) == k; });
        if (!present) {
            *reason = QStringLiteral("Tabela %1 recusada: falta a coluna-chave %2.").arg(table, k.text());
            return std::nullopt;
        }
    }
    return request;
}

// Whether every cell of a row's key bytes holds a value: not NULL, not
// an empty text.
bool keyCellsFilled(QByteArrayView key)
{
    // Walks the cell encoding: tag 0 is NULL, tags 1 to 6 are followed by eight bytes, and any
    // other tag by a 32-bit length and that many bytes.
    const char *p = key.data();
    const char *end = p + key.size();
    while (p < end) {
        const char tag = *p;
        if (tag == '\0')
            return false;
        if (tag >= '\x01' && tag <= '\x06') {
            p += 1 + sizeof(qint64);
            continue;
        }
        qint32 length;
        std::memcpy(&length, p + 1, sizeof length);
        // A zero length marks an empty text, which is refused as a key just like NULL.
        if (length == 0)
            return false;
        p += 1 + sizeof length + length;
    }
    return true;
}

} // namespace

QVariantList PreparedTable::Data::row(qsizetype r)
{
    // A null text means the rows were kept parsed, as prepareTable does. Otherwise the row is
    // re-read from the answer's text at its recorded offset, and the reader is created on first
    // use.
    if (text.isNull())
        return rows.at(r);
    if (!rowReader)
        rowReader = std::make_unique<DatasetRowReader>(text, fields);
    std::optional<QVariantList> values = rowReader->row(rowOffset[size_t(r)]);
    // A row that scanned during preparation but cannot be read now raises a DbError, with rows
    // numbered from one.
    if (!values)
        throw db::DbError(QStringLiteral("linha %1 ilegível").arg(r + 1));
    return std::move(*values);
}

bool PreparedTable::Data::checkRows()
{
    const QString table = request->table.text();
    const qsizetype count = rowCount();
    // The key check is skipped entirely when the table has no key columns.
    for (qsizetype r = 0; r < count && !keys.isEmpty(); ++r) {
        if (!keyCellsFilled(server.key(r))) {
            check.refused = true;
            check.error = QStringLiteral("Tabela %1 recusada: a linha %2 tem a chave vazia.").arg(table).arg(r + 1);
            return false;
        }
    }
    // A table with a single-row rule must arrive as exactly one row whose key equals the rule's
    // key, encoded as a text with tag 8. Zero or two rows get the row-count message, and a wrong
    // key gets the key message.
    if (const std::optional<db::SingleRowRule> &rule = definition->singleRow()) {
        QByteArray onlyKey;
        appendText(onlyKey, '\x08', rule->key);
        // Testing the count first means server.key(0) is never read when there are no rows.
        if (count != 1 || server.key(0) != QByteArrayView(onlyKey)) {
            check.refused = true;
            check.error = count != 1 ? rule->rowCountRefusal(count) : rule->keyRefusal;
            return false;
        }
    }
    return true;
}

void PreparedTable::Data::indexKeys()
{
    const qsizetype count = rowCount();
    // keyOwner[r] is the first row whose key bytes equal row r's, or r itself. For example, rows
    // 0, 1 and 2 with keys X, Y and X give 0, 1 and 0. Without keys, every row owns itself and
    // nothing is indexed.
    keyOwner.resize(size_t(count));
    serverByKey.reserve(count);
    for (qsizetype r = 0; r < count; ++r) {
        keyOwner[size_t(r)] = int(r);
        if (keys.isEmpty())
            continue;
        const auto it = serverByKey.constFind(server.key(r));
        if (it == serverByKey.constEnd())
            serverByKey.insert(server.key(r), int(r));
        else
            keyOwner[size_t(r)] = it.value();
    }
}

// These are defined here, where Data is a complete type, because the std::unique_ptr member needs
// that type to destroy it.
PreparedTable::PreparedTable() = default;
PreparedTable::~PreparedTable() = default;
PreparedTable::PreparedTable(PreparedTable &&) noexcept = default;
PreparedTable &PreparedTable::operator=(PreparedTable &&) noexcept = default;

// Maps each server field i to its local column and returns nothing as soon as a field is not a
// requested column. A kind difference does not refuse the field; it only sets kindMismatch. keys
// and nonKeys hold server field positions, in server order.
std::optional<ColumnLayout> detail::columnLayout(const TableRequest &request, const QList<FieldDef> &fields)
{
    ColumnLayout layout;
    for (int i = 0; i < fields.size(); ++i) {
        const auto column = request.table.column(fields.at(i).fieldName);
        if (!column || !request.columns.contains(*column))
            return std::nullopt;
        const FieldDef local = describeColumn(column->definition());
        if (!kindsCompatible(fields.at(i), local))
            layout.kindMismatch = true;
        (request.keys.contains(*column) ? layout.keys : layout.nonKeys) << i;
        layout.columns.append({*column, local.kind(), i});
    }
    return layout;
}

namespace {

// The request a dataset keeps to and its columns in server order with their
// local kinds; false (with `t.check` saying why) when it is refused.
bool describeTable(PreparedTable::Data &t, const Dataset &head, const QString &task)
{
    // The refusal reason is written straight into check.error.
    t.request = allowedRequest(head, task, &t.check.error);
    if (!t.request) {
        t.check.refused = true;
        return false;
    }
    // The request allows every field, so the layout exists.
    ColumnLayout layout = *columnLayout(*t.request, head.fields);
    t.columns = std::move(layout.columns);
    t.keys = std::move(layout.keys);
    t.nonKeys = std::move(layout.nonKeys);
    t.check.kindMismatch = layout.kindMismatch;
    t.definition = &db::TableDefinition::of(t.request->table);
    return true;
}

// Builds the comparison bytes of a filled table's rows straight from the
// answer's text, cell by cell, without keeping the rows' values.
class ComparisonBytes : public DatasetRowSink
{
public:
    explicit ComparisonBytes(PreparedTable::Data &t) : m_t(t) {}

    bool structure(const Dataset &head) override
    {
        // The columns as describeTable() will find them, if the dataset is
        // allowed; a refused one is read in full and refused afterwards.
        const auto request = tableRequest(head.table.trimmed());
        const auto layout = request ? columnLayout(*request, head.fields) : std::nullopt;
        // A layout that has no key columns is declined here, just like one that cannot be built at
        // all.
        if (!layout || layout->keys.isEmpty())
            return false;
        m_layout = *layout;
        m_serverKinds.clear();
        for (const FieldDef &field : head.fields)
            m_serverKinds << field.kind();
        // For the current row, m_cellStart and m_cellEnd hold each field's span in m_scratch, and
        // -1 means the row had no member for that field.
        m_cellStart.assign(size_t(head.fields.size()), -1);
        m_cellEnd.assign(size_t(head.fields.size()), -1);
        return true;
    }
    void beginRow(qsizetype offset) override
    {
        // The row's start in the text is recorded so that Data::row can re-read it later.
        m_t.rowOffset.push_back(offset);
        m_scratch.resize(0);
        // Only the starts are reset, because an end is read only when its start was set in this
        // row.
        std::fill(m_cellStart.begin(), m_cellStart.end(), -1);
    }
    bool cell(int column, std::optional<std::string_view> wireText) override
    {
        m_cellStart[size_t(column)] = m_scratch.size();
        if (!wireText) {
            m_scratch.append('\0');
        } else if (isText(m_serverKinds.at(column)) && isText(localKind(column)) && isAscii(*wireText)) {
            appendText(m_scratch, '\x08', QByteArrayView(wireText->data(), qsizetype(wireText->size())));
        } else {
            const std::optional<QVariant> typed = wireValue(m_serverKinds.at(column), *wireText);
            if (!typed)
                return false;
            appendCell(m_scratch, localKind(column), *typed);
        }
        m_cellEnd[size_t(column)] = m_scratch.size();
        return true;
    }
    void endRow() override
    {
        // Key cells come first, in key order, and then the key end is marked so that key(r) covers
        // only them.
        m_t.server.beginRow();
        for (int c : m_layout.keys)
            appendStored(c);
        m_t.server.endKey();
        // Into an empty table every row is written: only the keys matter.
        if (m_t.filled)
            for (int c : m_layout.nonKeys)
                appendStored(c);
    }

private:
    FieldKind localKind(int column) const { return m_layout.columns.at(column).kind; }
    static bool isText(FieldKind kind) { return kind == FieldKind::Text || kind == FieldKind::LongText; }
    static bool isAscii(std::string_view text)
    {
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }
    // A cell's bytes, NULL when the row has no member for it.
    void appendStored(int c)
    {
        if (m_cellStart[size_t(c)] < 0)
            m_t.server.bytes.append('\0');
        else
            m_t.server.bytes.append(m_scratch.constData() + m_cellStart[size_t(c)], m_cellEnd[size_t(c)] - m_cellStart[size_t(c)]);
    }

    PreparedTable::Data &m_t;
    ColumnLayout m_layout;
    QList<FieldKind> m_serverKinds;
    QByteArray m_scratch;
    std::vector<qsizetype> m_cellStart;
    std::vector<qsizetype> m_cellEnd;
};

} // namespace

std::optional<PreparedTable> prepareFilledTable(const QByteArray &utf8, const QString &task, QString *datasetTable, bool filled)
{
    PreparedTable prepared;
    prepared.d = std::make_unique<PreparedTable::Data>();
    PreparedTable::Data &t = *prepared.d;
    t.filled = filled;
    ComparisonBytes bytes(t);
    // The scan feeds every row through ComparisonBytes while reading the header. If the text does
    // not scan, nothing is returned.
    std::optional<Dataset> head = scanDatasetUtf8(utf8, bytes);
    if (!head)
        return std::nullopt;
    // The text is kept so that rows can be re-read on demand; the parsed values are not kept.
    t.text = utf8;
    t.fields = head->fields;
    *datasetTable = head->table.trimmed();
    // A refused table is still returned, holding its reason in check, with its comparison bytes
    // released.
    if (!describeTable(t, *head, task)) {
        t.server.release();
        return prepared;
    }
    // finish closes off the bytes before checkRows and indexKeys read the keys row by row.
    t.server.finish();
    if (!t.checkRows()) {
        t.server.release();
        return prepared;
    }
    t.indexKeys();
    return prepared;
}

PreparedTable prepareTable(Dataset data, const QString &task, bool filled)
{
    PreparedTable prepared;
    prepared.d = std::make_unique<PreparedTable::Data>();
    PreparedTable::Data &t = *prepared.d;
    if (!describeTable(t, data, task))
        return prepared;
    // The rows are moved out and data is reset, so only one copy of the rows stays alive.
    t.rows = std::move(data.rows);
    data = Dataset();
    const qsizetype rowCount = t.rows.size();

    // Into an empty local table every row is written: only the keys are
    // needed then, and the rows become the values to bind right here.
    t.filled = filled || t.keys.isEmpty();
    t.server.rowStart.reserve(size_t(rowCount + 1));
    t.server.keyEnd.reserve(size_t(rowCount));
    for (const QVariantList &row : t.rows) {
        t.server.beginRow();
        for (int c : t.keys)
            appendCell(t.server.bytes, t.columns.at(c).kind, cell(row, t.columns.at(c).serverIndex));
        t.server.endKey();
        if (t.filled)
            for (int c : t.nonKeys)
                appendCell(t.server.bytes, t.columns.at(c).kind, cell(row, t.columns.at(c).serverIndex));
    }
    t.server.finish();
    if (!t.checkRows()) {
        t.server.release();
        t.rows.clear();
        return prepared;
    }
    t.indexKeys();
    if (!t.filled) {
        // Columns are in server order: each cell becomes its value to bind
        // where it is.
        for (QVariantList &row : t.rows) {
            // Resizing pads a short row with null values, so every column has a cell to convert at
            // its server position.
            row.resize(t.columns.size());
            for (const LocalColumn &c : t.columns) {
                QVariant &value = row[c.serverIndex];
                value = bindableFrom(c.kind, value);
            }
        }
        // This marks that rows now hold values ready to bind, not the server's values.
        t.rowsBindable = true;
    }
    return prepared;
}

} // namespace quorvel::sync
