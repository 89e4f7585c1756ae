#pragma once

#include "db/NativeRows.h"
#include "db/SchemaNames.h"
#include "sync/Dataset.h"
#include "sync/SyncRequests.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVariant>

#include <optional>
#include <vector>

// Rows as comparison bytes: each cell in the local column's kind as a tag
// and its bytes, so that two rows are equal exactly when their bytes are.
// The server's rows and the local rows are turned into these bytes and
// compared without ever becoming values.
namespace quorvel::sync::detail {

// A number cell's comparison bytes: its tag and its eight bytes.
inline void appendNumber(QByteArray &out, char tag, qint64 n)
{
    out.append(tag);
    out.append(reinterpret_cast<const char *>(&n), sizeof n);
}

inline void appendTextHead(QByteArray &out, char tag, qsizetype length)
{
    const qint32 length32 = qint32(length);
    out.append(tag);
    out.append(reinterpret_cast<const char *>(&length32), sizeof length32);
}

// A text cell's comparison bytes: its tag, its length and its UTF-8 bytes.
inline void appendText(QByteArray &out, char tag, QByteArrayView utf8)
{
    appendTextHead(out, tag, utf8.size());
    out.append(utf8.data(), utf8.size());
}

// A local column the native read cannot hand over as the driver would: the
// table is read through the driver instead.
struct NativeUnsupported
{
};

// A row's value by position; NULL past the row's end.
inline const QVariant &cell(const QVariantList &row, int index)
{
    static const QVariant null;
    return index < row.size() ? row.at(index) : null;
}

// Rows as comparison bytes, all end to end in one array: each row's key
// cells first, then its other cells.
struct RowBytes
{
    QByteArray bytes;
    std::vector<qsizetype> rowStart; // and, after finish(), the end of the last row
    std::vector<qsizetype> keyEnd;

    void beginRow() { rowStart.push_back(bytes.size()); }
    void endKey() { keyEnd.push_back(bytes.size()); }
    void finish()
    {
        rowStart.push_back(bytes.size());
        bytes.squeeze();
    }
    void release()
    {
        bytes = QByteArray();
        std::vector<qsizetype>().swap(rowStart);
        std::vector<qsizetype>().swap(keyEnd);
    }
    qsizetype count() const { return qsizetype(keyEnd.size()); }
    QByteArrayView key(qsizetype r) const
    {
        return QByteArrayView(bytes.constData() + rowStart[size_t(r)], keyEnd[size_t(r)] - rowStart[size_t(r)]);
    }
    QByteArrayView row(qsizetype r) const
    {
        return QByteArrayView(bytes.constData() + rowStart[size_t(r)], rowStart[size_t(r) + 1] - rowStart[size_t(r)]);
    }
};

// A local table's rows as comparison bytes, read ahead of the table's
// answer.
struct LocalRows
{
    QList<db::ColumnName> columns; // the columns read, in order
    QList<FieldKind> kinds;
    QList<int> keys; // positions in `columns`
    RowBytes rows;
};

// A text cell's comparison bytes from a text.
void appendText(QByteArray &out, char tag, const QString &text);
// Appends a value, in the local column's kind, to the comparison bytes of a
// row: equal values give equal bytes, NULL differs from every value, and
// each cell carries its own length so that neighbouring cells cannot run
// into each other. A value the kind cannot hold is compared by its text.
void appendCell(QByteArray &out, FieldKind kind, const QVariant &value);
// Comparison bytes of a cell read through the engine's own interface: the
// same bytes appendCell() gives for the value the generic driver returns.
// Throws NativeUnsupported for a cell it cannot read.
void appendNativeCell(QByteArray &out, FieldKind kind, const db::NativeCell &cell);

// The value to bind for a local column, from a value of the kind's type.
QVariant bindable(FieldKind kind, const QVariant &typed);
// The same from any value.
QVariant bindableFrom(FieldKind kind, const QVariant &value);

// Every row of the columns `request` asks for, through the native read;
// nothing when it cannot read them.
std::optional<LocalRows> readLocalRows(db::NativeRows &native, const TableRequest &request);
// The values of cells written by appendCell(), `kinds` giving each cell's
// column kind; each becomes the value to bind.
QVariantList decodeCells(QByteArrayView bytes, const QList<FieldKind> &kinds);

} // namespace quorvel::sync::detail
