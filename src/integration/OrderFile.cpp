/*
 * Parses the fixed-width order files of the three layouts. columnsOf gives each layout's field
 * columns. parseOrderLine picks a line's kind from its kind columns, then readHeader or readItem
 * fill the record and set error on the first field that cannot be read. parseOrderLines and
 * parseOrderFile run it over every line, and scanOrderFile finds the record kinds and the byte end
 * of the last trailer without reading any field, for files read from an offset. groupOrders then
 * folds the records into orders.
 */
#include "integration/OrderFile.h"

#include "integration/AnsiText.h"
#include "integration/TextFormat.h"

namespace quorvel::integration {

namespace {

const QChar kSeparator = QLatin1Char(',');

// A field as a 1-based first column and a length; scanOrderFile takes first - 1 + length as the
// end of the kind field.
struct Columns
{
    int first;
    int length;
};

// Where each field lives in each layout.
struct LayoutColumns
{
    Columns kind;
    // The kind texts that mark a header, an item and a trailer; a line whose kind field matches
    // none of them is not a record.
    QString header, item, trailer;
    Columns customer;
    Columns customerOrder;
    Columns observation; // length 0: none
    Columns integrationType;
    Columns product;
    Columns quantity;
};

// Any layout outside the two named cases falls to the standard columns. In the vetor layout, for
// example, the kind is 2 characters from column 5, the customer 14 from column 7, and an item's
// product 13 from column 7.
const LayoutColumns &columnsOf(OrderLayout layout)
{
    static const LayoutColumns standard{{1, 1}, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                        {2, 18}, {20, 10}, {30, 20}, {0, 0}, {2, 15}, {17, 10}};
    static const LayoutColumns vetor{{5, 2}, QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                     {7, 14}, {33, 6}, {0, 0}, {39, 1}, {7, 13}, {33, 4}};
    static const LayoutColumns santaCruz{{1, 1}, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                         {2, 6}, {8, 12}, {0, 0}, {54, 1}, {2, 14}, {16, 5}};
    switch (layout) {
    case OrderLayout::VetorFarma:
        return vetor;
    case OrderLayout::SantaCruz:
        return santaCruz;
    case OrderLayout::Standard:
        break;
    }
    return standard;
}

QString take(const QString &line, Columns c)
{
    return field(line, c.first, c.length);
}

void readHeader(const QString &line, OrderLayout layout, const LayoutColumns &cols, OrderFileRecord &rec)
{
    const QString customer = withoutBlanks(take(line, cols.customer));
    if (layout == OrderLayout::Standard) {
        rec.customerKey = customer;
        rec.observation = take(line, cols.observation);
    } else {
        // Layouts 1 and 2 need a whole number here: no number or a fraction sets the error, and a
        // negative id sets it too while still leaving its short text in customerKey.
        const auto id = parseDecimal(customer, kSeparator);
        if (!id || !id->fraction.isEmpty()) {
            rec.error = QStringLiteral("código de cliente ilegível");
        } else {
            rec.customerKey = id->toShortText();
            if (id->negative)
                rec.error = QStringLiteral("código de cliente ilegível");
        }
        rec.integrationType = take(line, cols.integrationType).trimmed();
    }
    // The order number is read in every layout; its error is kept only when the customer set none,
    // so error names the first bad field.
    const auto number = parseDecimal(take(line, cols.customerOrder), kSeparator);
    if (number)
        rec.customerOrder = number->toShortText(kSeparator);
    else if (rec.error.isEmpty())
        rec.error = QStringLiteral("número do pedido do cliente ilegível");
}

void readItem(const QString &line, OrderLayout layout, const LayoutColumns &cols, OrderFileRecord &rec)
{
    const QString product = withoutBlanks(take(line, cols.product));
    if (layout == OrderLayout::Standard) {
        rec.productKey = product;
    } else {
        // The id must parse and be non-negative; zeroPaddedWhole widens it to seven digits, so
        // "123" gives "0000123".
        const auto id = parseDecimal(product, kSeparator);
        if (id && !id->negative)
            rec.productKey = zeroPaddedWhole(*id, 7);
        else
            rec.error = QStringLiteral("código de produto ilegível");
    }
    const auto quantity = parseDecimal(take(line, cols.quantity), kSeparator);
    // A quantity that parses but gives no whole value still counts as unreadable; both are needed
    // before anything is stored.
    const auto whole = quantity ? quantity->toWhole() : std::nullopt;
    if (quantity && whole) {
        rec.quantityText = quantity->toShortText(kSeparator);
        rec.quantity = *whole;
    } else if (rec.error.isEmpty()) {
        rec.error = QStringLiteral("quantidade ilegível");
    }
}

} // namespace

std::optional<OrderLayout> orderLayoutFromSetting(const QString &value)
{
    // Blanks around the setting are ignored, so " 1 " picks VetorFarma.
    const QString v = value.trimmed();
    if (v == QLatin1String("0"))
        return OrderLayout::Standard;
    if (v == QLatin1String("1"))
        return OrderLayout::VetorFarma;
    if (v == QLatin1String("2"))
        return OrderLayout::SantaCruz;
    return std::nullopt;
}

// The pointer points into records and holds only while that list is left unchanged.
const OrderFileRecord *ParsedOrderFile::firstError() const
{
    for (const OrderFileRecord &r : records) {
        if (!r.ok())
            return &r;
    }
    return nullptr;
}

std::optional<OrderFileRecord> parseOrderLine(const QString &line, int lineNumber, OrderLayout layout)
{
    const LayoutColumns &cols = columnsOf(layout);
    // Only the kind columns decide: in the vetor layout a line reading "02" in columns 5-6 is an
    // item even with blank fields, while "04" gives nothing.
    const QString kind = take(line, cols.kind);
    OrderFileRecord rec;
    rec.line = lineNumber;
    if (kind == cols.header) {
        rec.kind = OrderFileRecord::Kind::Header;
        readHeader(line, layout, cols, rec);
    } else if (kind == cols.item) {
        rec.kind = OrderFileRecord::Kind::Item;
        readItem(line, layout, cols, rec);
    } else if (kind == cols.trailer) {
        rec.kind = OrderFileRecord::Kind::Trailer;
    } else {
        return std::nullopt;
    }
    return rec;
}

ParsedOrderFile parseOrderLines(const QStringList &lines, OrderLayout layout)
{
    ParsedOrderFile out;
    out.layout = layout;
    out.lineCount = int(lines.size());
    // Skipped lines still advance the counter, so a record's line is its place in the file, not
    // its place among the records.
    int lineNumber = 0;
    for (const QString &line : lines) {
        if (auto rec = parseOrderLine(line, ++lineNumber, layout))
            out.records.append(std::move(*rec));
    }
    return out;
}

OrderFileScan scanOrderFile(QByteArrayView content, OrderLayout layout)
{
    const LayoutColumns &cols = columnsOf(layout);
    // The kind columns lie within the first six characters of every layout.
    const qsizetype kindEnd = cols.kind.first - 1 + cols.kind.length;
    OrderFileScan scan;
    qsizetype start = 0;
    while (start < content.size()) {
        // A last line without a line feed ends at the end of the bytes; a final line feed starts
        // no empty line, since start then equals the size.
        qsizetype end = content.indexOf('\n', start);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        ++scan.lineCount;
        qsizetype stop = end;
        // A carriage return before the line feed is dropped so Windows line ends do not reach the
        // kind field.
        if (stop > start && content[stop - 1] == '\r')
            --stop;
        // Only kindEnd bytes are decoded: 6 for the vetor kind at column 5 with length 2, 1 for
        // the other layouts.
        const QString kind = take(fromAnsi(content.sliced(start, qMin(stop - start, kindEnd))), cols.kind);
        // A header or item after a trailer clears endsWithTrailer; lines of unknown kind leave it
        // as it was, so blank lines after the last trailer still end with it.
        if (kind == cols.header || kind == cols.item) {
            scan.hasRecords = true;
            scan.endsWithTrailer = false;
        } else if (kind == cols.trailer) {
            scan.hasRecords = true;
            scan.endsWithTrailer = true;
            scan.lastTrailerLine = scan.lineCount;
            // next lies past the line feed, so the first lastTrailerEnd bytes hold every line up
            // to and including the last trailer.
            scan.lastTrailerEnd = next;
        }
        start = next;
    }
    return scan;
}

ParsedOrderFile parseOrderFile(QByteArrayView content, OrderLayout layout)
{
    return parseOrderLines(ansiLines(content), layout);
}

QList<ParsedOrder> groupOrders(const ParsedOrderFile &file)
{
    QList<ParsedOrder> orders;
    // open runs from a header to a trailer; items while it is false (before any header, or between
    // a trailer and the next header) are dropped, and a trailer with no open order changes
    // nothing.
    bool open = false;
    for (const OrderFileRecord &r : file.records) {
        switch (r.kind) {
        case OrderFileRecord::Kind::Header:
            // A header met while an order is open starts a new order, leaving the earlier one
            // unfinished.
            orders.append(ParsedOrder{r, {}, false});
            open = true;
            break;
        case OrderFileRecord::Kind::Item:
            if (open)
                orders.last().items.append(r);
            break;
        case OrderFileRecord::Kind::Trailer:
            if (open)
                orders.last().finished = true;
            open = false;
            break;
        }
    }
    return orders;
}

} // namespace quorvel::integration
