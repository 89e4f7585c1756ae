#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel::integration {

// The three fixed-width layouts of the pharmacy's order files, by the index
// kept in PARAMETROS.LAYOUT_INTEGRACAO.
enum class OrderLayout {
    Standard = 0,   // "Padrão": products by bar code, customer by CNPJ
    VetorFarma = 1, // products and customer by id, kind in columns 5-6
    SantaCruz = 2,  // products and customer by id, kind in column 1
};

// "0", "1" or "2"; anything else is no layout.
std::optional<OrderLayout> orderLayoutFromSetting(const QString &value);

// One record of an order file.
struct OrderFileRecord
{
    enum class Kind { Header, Item, Trailer };

    Kind kind = Kind::Item;
    int line = 0; // 1-based line number in the file

    // Header. customerKey is the CNPJ without blanks (layout 0) or the
    // customer id as a whole number ("0000123" gives "123").
    QString customerKey;
    QString customerOrder;   // the customer's order number, shortest text
    QString observation;     // layout 0, exactly as read
    QString integrationType; // layouts 1 and 2; blanks trimmed

    // Item. productKey is the bar code without blanks (layout 0) or the
    // product id with at least seven digits ("123" gives "0000123").
    QString productKey;
    QString quantityText; // shortest text of the quantity as written
    qint64 quantity = 0;  // rounded to a whole number, halves away from zero

    // Non-empty when a field of the record could not be read.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

struct ParsedOrderFile
{
    OrderLayout layout = OrderLayout::Standard;
    int lineCount = 0;
    // Headers, items and trailers in file order; lines of any other kind
    // are left out.
    QList<OrderFileRecord> records;

    // The first record that could not be read, or nullptr.
    const OrderFileRecord *firstError() const;
};

// Reads an order file given as the bytes of the file (ANSI code page).
// Never fails as a whole: every record that cannot be read carries its
// error, and lines of unknown kind are skipped.
ParsedOrderFile parseOrderFile(QByteArrayView content, OrderLayout layout);
ParsedOrderFile parseOrderLines(const QStringList &lines, OrderLayout layout);

// One line as parseOrderLines() reads it; nothing for a line of another
// kind.
std::optional<OrderFileRecord> parseOrderLine(const QString &line, int lineNumber, OrderLayout layout);

// Where the records of an order file's bytes are, found from the record
// kinds alone (no field is read, nothing is kept per line), for files read
// in pieces. Lines end as in ansiLines().
struct OrderFileScan
{
    int lineCount = 0;
    bool hasRecords = false;   // a header, item or trailer line
    bool endsWithTrailer = false; // the last record is a trailer
    // The last trailer: its line number and where its line ends (after the
    // line feed); 0 and -1 without one.
    int lastTrailerLine = 0;
    qsizetype lastTrailerEnd = -1;
};
OrderFileScan scanOrderFile(QByteArrayView content, OrderLayout layout);

// The orders of a file as the import builds them: each header opens an
// order; the items up to the next header or trailer belong to it; the
// trailer finishes it. A header that is followed by another header before
// any trailer gives an order that is not finished (its items stay in the
// working order and go with the next finished order). Items before any
// header belong to no order and are left out.
struct ParsedOrder
{
    OrderFileRecord header;
    QList<OrderFileRecord> items;
    bool finished = false; // a trailer closed it
};
QList<ParsedOrder> groupOrders(const ParsedOrderFile &file);

} // namespace quorvel::integration
