/*
 * Turns cells into comparison bytes and back. appendCell encodes a QVariant in the local column's
 * kind, and appendNativeCell writes the same bytes straight from the engine's native cells,
 * falling back to appendCell through nativeValue where it has no direct path. readLocalRows uses
 * appendNativeCell to fill a LocalRows with every local row, key cells first. decodeCells walks
 * bytes written this way and turns each cell into a value to bind. A cell is a single zero byte
 * for NULL, a tag plus eight bytes for a number, or a tag, a four-byte length and UTF-8 bytes for
 * a text.
 */
#include "sync/RowBytes.h"

#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>

namespace quorvel::sync::detail {

namespace {

// The value the generic driver returns for a cell.
QVariant nativeValue(const db::NativeCell &cell)
{
    using Type = db::NativeCell::Type;
    switch (cell.type) {
    case Type::Null:
        return QVariant();
    case Type::Integer: {
        // A negative scale divides by ten per step: integer 1234 with scale -2 gives 12.34. Scale
        // zero keeps an exact integer; a positive scale leaves the divisor at 1.
        if (cell.scale == 0)
            return QVariant(qlonglong(cell.integer));
        double divisor = 1;
        for (int s = cell.scale; s < 0; ++s)
            divisor *= 10;
        return QVariant(double(cell.integer) / divisor);
    }
    case Type::Double:
        return QVariant(cell.real);
    case Type::Text:
        return QVariant(QString::fromUtf8(cell.text));
    case Type::Date:
        // Date cells carry a Julian day number; timestamps carry the day in `integer` and the
        // milliseconds since midnight in `extra`.
        return QVariant(QDate::fromJulianDay(cell.integer));
    case Type::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(cell.integer)));
    case Type::Timestamp:
        return QVariant(QDateTime(QDate::fromJulianDay(cell.integer), QTime::fromMSecsSinceStartOfDay(int(cell.extra))));
    case Type::Boolean:
        return QVariant(cell.integer != 0);
    case Type::Other:
        break;
    }
    // Type::Other and any type the switch does not return for end here, so the caller falls back
    // to reading through the driver.
    throw NativeUnsupported();
}

} // namespace

// Any UTF-16 unit at or above 0x80 sends the whole text through toUtf8 and the byte-view overload,
// so only pure ASCII takes the copy below. Either way the length written is in UTF-8 bytes: "abc"
// gives the tag, length 3, then the bytes a, b, c.
void appendText(QByteArray &out, char tag, const QString &text)
{
    const qsizetype size = text.size();
    const ushort *units = text.utf16();
    for (qsizetype i = 0; i < size; ++i)
        if (units[i] >= 0x80) {
            appendText(out, tag, QByteArrayView(text.toUtf8()));
            return;
        }
    // Plain ASCII: its UTF-8 bytes are its code units.
    appendTextHead(out, tag, size);
    const qsizetype at = out.size();
    // The bytes are grown once and filled in place rather than appended one at a time.
    out.resize(at + size);
    char *bytes = out.data() + at;
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(units[i]);
}


// Appends a value, in the local column's kind, to the comparison bytes of a
// row: equal values give equal bytes, NULL differs from every value, and
// each cell carries its own length so that neighbouring cells cannot run
// into each other. A value the kind cannot hold is compared by its text.
void appendCell(QByteArray &out, FieldKind kind, const QVariant &value)
{
    auto number = [&out](char tag, qint64 n) { appendNumber(out, tag, n); };
    auto text = [&out](char tag, const QString &s) { appendText(out, tag, s); };
    // Values that already have the kind's type, as read from the server's
    // dataset or from the database.
    if (value.isNull() || !value.isValid()) {
        // A lone zero byte for NULL: every other cell starts with a non-zero tag, so NULL never
        // matches a value.
        out.append('\0');
        return;
    }
    const int type = value.userType();
    // These shortcuts skip toFieldValue for values already in the kind's type. They must write the
    // same tag and bytes the switch below writes for the converted value, or equal server and
    // database values would compare unequal.
    if ((kind == FieldKind::Text || kind == FieldKind::LongText) && type == QMetaType::QString) {
        text('\x08', value.toString());
        return;
    }
    if (kind == FieldKind::Integer && (type == QMetaType::LongLong || type == QMetaType::Int)) {
        number('\x01', value.toLongLong());
        return;
    }
    if ((kind == FieldKind::Decimal || kind == FieldKind::Float) && type == qMetaTypeId<Money>()) {
        number('\x02', value.value<Money>().raw());
        return;
    }
    // An invalid QDate does not take the shortcut and goes through toFieldValue like any other
    // value.
    if (kind == FieldKind::Date && type == QMetaType::QDate && value.toDate().isValid()) {
        number('\x04', value.toDate().toJulianDay());
        return;
    }
    const auto typed = toFieldValue(kind, value);
    // A value the kind cannot take is kept as its text under its own tag, so it can match only
    // another unconvertible value with the same text, never a valid cell of the kind.
    if (!typed) {
        text('\x7f', value.toString());
        return;
    }
    // A conversion that yields NULL is written as NULL, the same as a NULL input.
    if (typed->isNull()) {
        out.append('\0');
        return;
    }
    switch (kind) {
    case FieldKind::Integer:
        number('\x01', typed->toLongLong());
        return;
    case FieldKind::Float:
    case FieldKind::Decimal:
        number('\x02', typed->value<Money>().raw());
        return;
    case FieldKind::Boolean:
        number('\x03', typed->toBool() ? 1 : 0);
        return;
    case FieldKind::Date:
        number('\x04', typed->toDate().toJulianDay());
        return;
    case FieldKind::Time:
        number('\x05', typed->toTime().msecsSinceStartOfDay());
        return;
    // Two numbers, both tagged 0x06: the Julian day, then the milliseconds of the day; decodeCells
    // reads them in that order.
    case FieldKind::DateTime: {
        const QDateTime moment = typed->toDateTime();
        number('\x06', moment.date().toJulianDay());
        number('\x06', moment.time().msecsSinceStartOfDay());
        return;
    }
    // Bytes go in as base64 text under tag 0x07, which tells decodeCells to undo the base64.
    case FieldKind::Bytes:
        text('\x07', QString::fromLatin1(typed->toByteArray().toBase64()));
        return;
    default:
        // Any other kind is compared as text under 0x08, the same tag the Text shortcut uses.
        text('\x08', typed->toString());
        return;
    }
}

// The value to bind for a local column.
QVariant bindable(FieldKind kind, const QVariant &typed)
{
    // NULL becomes an empty QVariant; Money values of Float and Decimal columns are bound as
    // double, and everything else as it is.
    if (typed.isNull())
        return QVariant();
    switch (kind) {
    case FieldKind::Float:
    case FieldKind::Decimal:
        return typed.value<Money>().toDouble();
    default:
        return typed;
    }
}

QVariant bindableFrom(FieldKind kind, const QVariant &value)
{
    const auto typed = toFieldValue(kind, value);
    // When toFieldValue cannot convert the value, it is bound unchanged.
    return typed ? bindable(kind, *typed) : value;
}

// Comparison bytes of a cell read through the engine's own interface: the
// same bytes appendCell() gives for the value the generic driver returns.
void appendNativeCell(QByteArray &out, FieldKind kind, const db::NativeCell &cell)
{
    using Type = db::NativeCell::Type;
    auto number = [&out](char tag, qint64 n) { appendNumber(out, tag, n); };
    // Each case either writes the bytes straight from the native cell or breaks to the
    // appendCell(nativeValue(...)) fallback at the end.
    switch (cell.type) {
    case Type::Null:
        out.append('\0');
        return;
    case Type::Text:
        // The native text is handed over as UTF-8 bytes and written without becoming a QString.
        if (kind == FieldKind::Text || kind == FieldKind::LongText) {
            appendText(out, '\x08', cell.text);
            return;
        }
        break;
    case Type::Integer:
        if (kind == FieldKind::Integer && cell.scale == 0) {
            number('\x01', cell.integer);
            return;
        }
        // Scales from -4 to 0 are rescaled to Money's raw units: scale -2 with integer 1234 gives
        // factor 100, so the raw value is 1234 times Money::Scale / 100. Other scales take the
        // fallback through double.
        if ((kind == FieldKind::Decimal || kind == FieldKind::Float) && cell.scale <= 0 && cell.scale >= -4) {
            qint64 factor = 1;
            for (int s = cell.scale; s < 0; ++s)
                factor *= 10;
            number('\x02', cell.integer * (Money::Scale / factor));
            return;
        }
        break;
    case Type::Date:
        if (kind == FieldKind::Date) {
            // The Julian day goes in as it is, matching appendCell's Date bytes.
            number('\x04', cell.integer);
            return;
        }
        break;
    case Type::Timestamp:
        if (kind == FieldKind::DateTime) {
            // Day, then milliseconds of the day, the same two numbers appendCell writes for a
            // DateTime.
            number('\x06', cell.integer);
            number('\x06', cell.extra);
            return;
        }
        break;
    case Type::Other:
        // Type::Other throws here at once, not after a trip through nativeValue.
        throw NativeUnsupported();
    default:
        break;
    }
    appendCell(out, kind, nativeValue(cell));
}


// Every row of the columns `request` asks for, through the native read;
// nothing when it cannot read them.
std::optional<LocalRows> readLocalRows(db::NativeRows &native, const TableRequest &request)
{
    LocalRows local;
    local.columns = request.columns;
    QList<int> nonKeys;
    for (int c = 0; c < local.columns.size(); ++c) {
        local.kinds << describeColumn(local.columns.at(c).definition()).kind();
        (request.keys.contains(local.columns.at(c)) ? local.keys : nonKeys) << c;
    }
    // The columns are selected in request order, so cells[c] is the column at position c of
    // local.columns.
    const QString select = QStringLiteral("SELECT ") + db::joinNames(local.columns) + QStringLiteral(" FROM ") + request.table.text();
    const int expected = int(local.columns.size());
    try {
        const bool read = native.forEachRow(select, [&](const db::NativeCell *cells, int count) {
            // A row with a different cell count ends the whole read through the catch below,
            // returning nothing.
            if (count != expected)
                throw NativeUnsupported();
            // Key cells, then endKey(), then the other cells: the same layout as the server's
            // rows, so key(r) holds only the key and rows can be matched by it.
            local.rows.beginRow();
            for (int c : local.keys)
                appendNativeCell(local.rows.bytes, local.kinds.at(c), cells[c]);
            local.rows.endKey();
            for (int c : nonKeys)
                appendNativeCell(local.rows.bytes, local.kinds.at(c), cells[c]);
        });
        // A read the native interface reports as failed returns nothing, and the rows gathered so
        // far are dropped with `local`.
        if (!read)
            return std::nullopt;
    } catch (const NativeUnsupported &) {
        return std::nullopt;
    }
    // finish() adds the closing offset that row(r) of the last row needs, and only runs after a
    // complete read.
    local.rows.finish();
    return local;
}

// The values of cells written by appendCell(), `kinds` giving each cell's
// column kind; each becomes the value to bind.
QVariantList decodeCells(QByteArrayView bytes, const QList<FieldKind> &kinds)
{
    // Expects the cells in `kinds` order, one per kind, as appendCell wrote them; bytes after the
    // last kind's cell are not read.
    QVariantList out;
    const char *p = bytes.data();
    // Reads the eight bytes after the tag with memcpy, since they need not be aligned, and moves
    // nine bytes on.
    auto number = [&p] {
        qint64 n;
        std::memcpy(&n, p + 1, sizeof n);
        p += 1 + sizeof n;
        return n;
    };
    for (FieldKind kind : kinds) {
        QVariant value;
        switch (*p) {
        case '\0':
            // NULL takes one byte and leaves `value` empty.
            ++p;
            break;
        case '\x01':
            value = qlonglong(number());
            break;
        case '\x02':
            value = QVariant::fromValue(Money::fromRaw(number()));
            break;
        case '\x03':
            value = number() != 0;
            break;
        case '\x04':
            value = QDate::fromJulianDay(number());
            break;
        case '\x05':
            value = QTime::fromMSecsSinceStartOfDay(int(number()));
            break;
        case '\x06': {
            // The day is read in its own statement: two number() calls as arguments of one
            // expression would run in an unspecified order.
            const QDate day = QDate::fromJulianDay(number());
            value = QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(number())));
            break;
        }
        // Tag, four-byte length, then the bytes. Tag 0x07 is base64 of raw bytes; other text tags,
        // including 0x7f for unconvertible values, come back as a QString.
        default: { // a text: tag, length, UTF-8 bytes
            const char tag = *p;
            qint32 length;
            std::memcpy(&length, p + 1, sizeof length);
            const QByteArray text(p + 1 + sizeof length, length);
            p += 1 + sizeof length + length;
            value = tag == '\x07' ? QVariant(QByteArray::fromBase64(text)) : QVariant(QString::fromUtf8(text));
            break;
        }
        }
        // Each value is converted for its column kind: a Decimal Money, for instance, is bound as
        // a double.
        out << bindableFrom(kind, value);
    }
    return out;
}

} // namespace quorvel::sync::detail
