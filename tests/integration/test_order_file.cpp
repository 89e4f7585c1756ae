/*
 * Tests the fixed-column order file reader in its three layouts. Single header and item lines go
 * through parseOrderLines, whole byte files through parseOrderFile, and records are grouped into
 * orders by groupOrders. scanOrderFile is the quick pass that finds the last trailer, and it is
 * checked against the full parse. The helpers in the anonymous namespace build lines column by
 * column, so each test row gives field values rather than raw positions. The data-driven slots
 * pair a _data function that adds rows with a slot that fetches them, and the int layout column is
 * cast straight to OrderLayout.
 */
#include "integration/OrderFile.h"
#include "integration/TextFormat.h"

#include <QtTest>

using namespace quorvel::integration;
using Kind = OrderFileRecord::Kind;

namespace {

// Records in the three layouts, built column by column.
QString header0(const QString &cnpj18, const QString &order10, const QString &obs = QString())
{
    // Layout 0 header: kind '1' in column 1, CNPJ in columns 2-19, order number in 20-29 and the
    // observation from column 30 on. The observation is appended unpadded, so a short line simply
    // ends early.
    return QLatin1Char('1') + padRight(cnpj18, 18) + padRight(order10, 10) + obs;
}
QString item0(const QString &bar15, const QString &qty10)
{
    // Layout 0 item: kind '2' and the bar code in columns 2-16, then the quantity text from column
    // 17 exactly as given, so a caller controls its padding and can pass bad text.
    return QLatin1Char('2') + padRight(bar15, 15) + qty10;
}
// The order and type are appended unpadded, so callers must pass exactly six order characters for
// the type to land in column 39.
QString header1(const QString &customer14, const QString &order6, const QString &type)
{
    // columns 1-4 free, 5-6 kind, 7-20 customer, 21-32 free, 33-38 order, 39 type
    return QStringLiteral("0001") + QStringLiteral("01") + padRight(customer14, 14) + QString(12, QLatin1Char(' ')) + order6 + type;
}
// Layout 1 item: 0002, then kind 02 in columns 5-6, the product in columns 7-19, 13 blanks, and
// the four-character quantity in columns 33-36.
QString item1(const QString &product13, const QString &qty4)
{
    return QStringLiteral("0002") + QStringLiteral("02") + padRight(product13, 13) + QString(13, QLatin1Char(' ')) + qty4;
}
// Layout 2 header: customer in columns 2-7, order number in 8-19, 34 blanks, and the type in
// column 54. A line shorter than 54 columns has no type.
QString header2(const QString &customer6, const QString &order12, const QString &type)
{
    return QLatin1Char('1') + padRight(customer6, 6) + padRight(order12, 12) + QString(34, QLatin1Char(' ')) + type;
}
// Layout 2 item: product in columns 2-15 and the quantity text from column 16.
QString item2(const QString &product14, const QString &qty5)
{
    return QLatin1Char('2') + padRight(product14, 14) + qty5;
}

// Joins with CR LF and also ends the last line, as the files written by the import tests do.
// toLatin1 keeps one byte per character.
QByteArray crlf(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

} // namespace

class TestOrderFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Of the strings tried, only 0 and 2 map to a layout; 3 and an empty string give an empty
    // optional.
    void layoutSetting()
    {
        QCOMPARE(orderLayoutFromSetting(QStringLiteral("0")), std::optional(OrderLayout::Standard));
        QCOMPARE(orderLayoutFromSetting(QStringLiteral("2")), std::optional(OrderLayout::SantaCruz));
        QVERIFY(!orderLayoutFromSetting(QStringLiteral("3")));
        QVERIFY(!orderLayoutFromSetting(QString()));
    }

    // One header line per case: what each layout reads from it.
    void headers_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("observation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("ok");

        // The order field 0000001234 is read as 1234, and the observation is the rest of the line
        // from column 30.
        QTest::newRow("0: zeros dropped from the order number")
            << 0 << header0(QStringLiteral("12345678000190"), QStringLiteral("0000001234"), QStringLiteral("ENTREGAR CEDO"))
            << "12345678000190" << "1234" << "ENTREGAR CEDO" << "" << true;
        // Spaces inside the CNPJ field are removed, and the order '  77' loses its leading blanks.
        QTest::newRow("0: blanks inside the CNPJ")
            << 0 << header0(QStringLiteral("12 345 678 0001 90"), QStringLiteral("  77"))
            << "12345678000190" << "77" << "" << "" << true;
        // Only the first 20 characters of the observation are kept, so 26 letters give A through
        // T.
        QTest::newRow("0: observation cut at 20")
            << 0 << header0(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            << "1" << "1" << "ABCDEFGHIJKLMNOPQRST" << "" << true;
        // Accented letters come through unchanged, since the lines are already QString.
        QTest::newRow("0: accented observation")
            << 0 << header0(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("ATENÇÃO")) << "1" << "1" << "ATENÇÃO" << "" << true;
        // A letter in the order field fails the header, but the CNPJ is still read. The order is
        // not compared, because headers() checks it only for good records.
        QTest::newRow("0: order number not numeric")
            << 0 << header0(QStringLiteral("1"), QStringLiteral("12A")) << "1" << "" << "" << "" << false;
        // A 15-character line holds only the kind and a 14-digit CNPJ, so the order field is
        // absent and the record fails.
        QTest::newRow("0: line ends before the order number")
            << 0 << QStringLiteral("112345678000190") << "12345678000190" << "" << "" << "" << false;
        // Leading blanks and zeros are dropped from customer 000123 and order 000045. The type is
        // the single character in column 39.
        QTest::newRow("1: customer id and type")
            << 1 << header1(QStringLiteral("  000123"), QStringLiteral("000045"), QStringLiteral("1")) << "123" << "45" << "" << "1" << true;
        // A non-numeric customer id leaves customerKey empty and fails the record, while the order
        // and type are still read.
        QTest::newRow("1: customer id not a number")
            << 1 << header1(QStringLiteral("12X"), QStringLiteral("000045"), QStringLiteral("2")) << "" << "45" << "" << "2" << false;
        // The twelve-digit order 000000000123 becomes 123, and customer 004567 becomes 4567.
        QTest::newRow("2: customer id, long order number, type")
            << 2 << header2(QStringLiteral("004567"), QStringLiteral("000000000123"), QStringLiteral("1")) << "4567" << "123" << ""
            << "1" << true;
        // The 19 characters split into kind 1, customer 000001 and order 000000000009. With no
        // column 54 the type is empty, yet the record is still ok.
        QTest::newRow("2: short line has no type")
            << 2 << QStringLiteral("1000001000000000009") << "1" << "9" << "" << "" << true;
    }
    void headers()
    {
        QFETCH(int, layout);
        QFETCH(QString, line);
        QFETCH(QString, customer);
        QFETCH(QString, order);
        QFETCH(QString, observation);
        QFETCH(QString, type);
        QFETCH(bool, ok);
        // Each row parses one line alone, so its record is the first and only one.
        const ParsedOrderFile file = parseOrderLines({line}, OrderLayout(layout));
        QCOMPARE(file.records.size(), 1);
        const OrderFileRecord &r = file.records.first();
        QCOMPARE(r.kind, Kind::Header);
        QCOMPARE(r.ok(), ok);
        QCOMPARE(r.customerKey, customer);
        // The order is compared only for good records, so a failed row need not predict it.
        if (ok)
            QCOMPARE(r.customerOrder, order);
        QCOMPARE(r.observation, observation);
        QCOMPARE(r.integrationType, type);
    }

    void items_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("product");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<bool>("ok");

        // The ten-digit quantity 0000000012 reads as 12.
        QTest::newRow("0: bar code and quantity") << 0 << item0(QStringLiteral("7891234567890"), QStringLiteral("0000000012")) << "7891234567890"
                                                  << qint64(12) << true;
        // Blanks are removed from the bar code, so 789 1234 56789 gives 12 digits.
        QTest::newRow("0: blanks inside the bar code") << 0 << item0(QStringLiteral("789 1234 56789"), QStringLiteral("3")) << "789123456789"
                                                       << qint64(3) << true;
        // A comma is the decimal mark, and 2,5 is rounded to 3.
        QTest::newRow("0: quantity with comma rounds") << 0 << item0(QStringLiteral("1"), QStringLiteral("000002,5")) << "1" << qint64(3) << true;
        // An unreadable quantity fails the item. The bar code is still read, and the quantity is
        // not compared.
        QTest::newRow("0: unreadable quantity") << 0 << item0(QStringLiteral("789"), QStringLiteral("12X")) << "789" << qint64(0) << false;
        // Only the kind and a short bar code: there is no quantity field, so the item fails.
        QTest::newRow("0: missing quantity") << 0 << QStringLiteral("2789") << "789" << qint64(0) << false;
        // Numeric ids shorter than seven digits are left-padded with zeros, so 123 becomes
        // 0000123.
        QTest::newRow("1: product id padded to seven") << 1 << item1(QStringLiteral("   123"), QStringLiteral("0005")) << "0000123"
                                                       << qint64(5) << true;
        // A 13-digit id is already longer than seven and is kept whole.
        QTest::newRow("1: long product id kept") << 1 << item1(QStringLiteral("1234567890123"), QStringLiteral("1")) << "1234567890123"
                                                 << qint64(1) << true;
        // A non-numeric product leaves productKey empty and fails the record.
        QTest::newRow("1: product id not numeric") << 1 << item1(QStringLiteral("12A"), QStringLiteral("0001")) << "" << qint64(1) << false;
        // Layout 2 drops the leading zeros of 00000000000042 before padding to seven, giving
        // 0000042; 00010 is 10.
        QTest::newRow("2: product id and quantity") << 2 << item2(QStringLiteral("00000000000042"), QStringLiteral("00010")) << "0000042"
                                                    << qint64(10) << true;
        // A minus sign is accepted, so '  -2' reads as -2 and the item stays ok.
        QTest::newRow("2: negative quantity is read") << 2 << item2(QStringLiteral("42"), QStringLiteral("  -2")) << "0000042" << qint64(-2)
                                                      << true;
    }
    void items()
    {
        QFETCH(int, layout);
        QFETCH(QString, line);
        QFETCH(QString, product);
        QFETCH(qint64, quantity);
        QFETCH(bool, ok);
        const ParsedOrderFile file = parseOrderLines({line}, OrderLayout(layout));
        QCOMPARE(file.records.size(), 1);
        const OrderFileRecord &r = file.records.first();
        QCOMPARE(r.kind, Kind::Item);
        QCOMPARE(r.ok(), ok);
        QCOMPARE(r.productKey, product);
        if (ok)
            QCOMPARE(r.quantity, quantity);
    }

    // A whole file: kinds in order, line numbers counted over every line,
    // lines of other kinds left out.
    void wholeFile()
    {
        const QByteArray bytes = crlf({header0(QStringLiteral("12345678000190"), QStringLiteral("0000000010")),
                                       item0(QStringLiteral("7891"), QStringLiteral("0000000001")), QStringLiteral("9 COMMENT"), QString(),
                                       item0(QStringLiteral("7892"), QStringLiteral("XX")), QStringLiteral("3")});
        const ParsedOrderFile file = parseOrderFile(bytes, OrderLayout::Standard);
        // The closing CR LF does not add a seventh empty line to the count.
        QCOMPARE(file.lineCount, 6);
        QCOMPARE(file.records.size(), 4);
        QCOMPARE(file.records[0].kind, Kind::Header);
        QCOMPARE(file.records[1].line, 2);
        QCOMPARE(file.records[2].line, 5);
        QCOMPARE(file.records[3].kind, Kind::Trailer);
        QVERIFY(file.firstError());
        QCOMPARE(file.firstError()->line, 5);
    }

    // Layout 1 looks at columns 5-6 for the kind, not at column 1.
    void layoutOneKindColumns()
    {
        const ParsedOrderFile file = parseOrderLines({QStringLiteral("1"), QStringLiteral("000103"), QStringLiteral("00010"),
                                                      QStringLiteral("0003")},
                                                     OrderLayout::VetorFarma);
        QCOMPARE(file.records.size(), 1);
        QCOMPARE(file.records[0].kind, Kind::Trailer);
        QCOMPARE(file.records[0].line, 2);
    }

    // Two headers and one trailer: the first order is never finished; its
    // items go with the second.
    void twoHeadersOneTrailer()
    {
        // The item after the trailer belongs to no order, which is why the second order holds only
        // product 22.
        const ParsedOrderFile file = parseOrderLines({header0(QStringLiteral("1"), QStringLiteral("1")), item0(QStringLiteral("11"), QStringLiteral("1")),
                                                      header0(QStringLiteral("2"), QStringLiteral("2")), item0(QStringLiteral("22"), QStringLiteral("2")),
                                                      QStringLiteral("3"), item0(QStringLiteral("33"), QStringLiteral("3"))},
                                                     OrderLayout::Standard);
        const QList<ParsedOrder> orders = groupOrders(file);
        QCOMPARE(orders.size(), 2);
        QVERIFY(!orders[0].finished);
        QCOMPARE(orders[0].items.size(), 1);
        QCOMPARE(orders[0].header.customerKey, QStringLiteral("1"));
        QVERIFY(orders[1].finished);
        QCOMPARE(orders[1].items.size(), 1);
        QCOMPARE(orders[1].items[0].productKey, QStringLiteral("22"));
    }

    // Nothing a file holds makes the reader fail.
    void hostileContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The explicit size keeps the embedded NUL bytes, where the plain const char* constructor
        // would stop at the first one.
        QTest::newRow("nul bytes") << QByteArray("1\0\0\0\n2\0\0\n3", 12);
        // Bytes above 0x7F that do not form valid UTF-8.
        QTest::newRow("high bytes") << QByteArray("1\x80\x81\xFF\xFE\r\n2\x9D\x9D\x9D");
        // Bare kind codes with no fields. The two-character 01-03 lines are too short to reach
        // layout 1's kind columns.
        QTest::newRow("only kinds") << QByteArray("1\n2\n3\n01\n02\n03\n");
        // A quantity of ten nines, 9999999999, past the 32-bit integer range.
        QTest::newRow("huge number") << (QByteArray("2") + QByteArray(15, '7') + QByteArray(10, '9'));
        // Fifty carriage returns and no line feed.
        QTest::newRow("crs only") << QByteArray(50, '\r');
    }
    void hostileContent()
    {
        QFETCH(QByteArray, bytes);
        // Every row goes through all three layouts. groupOrders is called only to show that it
        // copes, and each record's line must lie between 1 and lineCount.
        for (int layout = 0; layout < 3; ++layout) {
            const ParsedOrderFile file = parseOrderFile(bytes, OrderLayout(layout));
            groupOrders(file);
            for (const OrderFileRecord &r : file.records)
                QVERIFY(r.line >= 1 && r.line <= file.lineCount);
        }
    }

    // The scan that cuts a file at its last trailer, against the parse:
    // line count, last trailer and where its line ends.
    void scanFindsTheLastTrailer_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("endsWithTrailer");
        QTest::addColumn<int>("lastTrailerLine");
        QTest::addColumn<QByteArray>("upToTrailer");
        const QByteArray order = crlf({header0(QStringLiteral("1"), QStringLiteral("7001")), item0(QStringLiteral("7891"), QStringLiteral("2")),
                                       QStringLiteral("3")});
        const QByteArray next = crlf({header0(QStringLiteral("1"), QStringLiteral("7002")), item0(QStringLiteral("7895"), QStringLiteral("1"))});
        QTest::newRow("one order") << 0 << order << true << 3 << order;
        QTest::newRow("an order begun after it") << 0 << order + next << false << 3 << order;
        // Kind-9 lines and empty lines after the trailer do not stop the file from ending with a
        // trailer.
        QTest::newRow("lines of no kind after it") << 0 << order + "\r\n9 fim\r\n" << true << 3 << order;
        QTest::newRow("no line feed at the end") << 0 << order.chopped(2) << true << 3 << order.chopped(2);
        // Bare LF endings count as line breaks, and the trailer end follows the shorter bytes.
        QTest::newRow("line feeds alone") << 0 << QByteArray(order).replace("\r\n", "\n") << true << 3 << QByteArray(order).replace("\r\n", "\n");
        // With no trailer at all, the last trailer line is 0 and its end is -1.
        QTest::newRow("no trailer") << 0 << next << false << 0 << QByteArray();
        QTest::newRow("empty") << 0 << QByteArray() << false << 0 << QByteArray();
        const QByteArray vetor = crlf({header1(QStringLiteral("101"), QStringLiteral("000055"), QStringLiteral("1")),
                                       item1(QStringLiteral("123"), QStringLiteral("0006")), QStringLiteral("000303")});
        // The extra 03 line is two characters, too short for columns 5-6, so it has no kind and
        // the 000303 line stays the last trailer.
        QTest::newRow("layout 1, kind in columns 5-6") << 1 << vetor + "03\r\n" << true << 3 << vetor;
    }
    void scanFindsTheLastTrailer()
    {
        QFETCH(int, layout);
        QFETCH(QByteArray, content);
        QFETCH(bool, endsWithTrailer);
        QFETCH(int, lastTrailerLine);
        QFETCH(QByteArray, upToTrailer);
        const OrderFileScan scan = scanOrderFile(content, OrderLayout(layout));
        // The scan's line count must agree with a full parse of the same bytes.
        QCOMPARE(scan.lineCount, parseOrderFile(content, OrderLayout(layout)).lineCount);
        QCOMPARE(scan.endsWithTrailer, endsWithTrailer);
        QCOMPARE(scan.lastTrailerLine, lastTrailerLine);
        // lastTrailerEnd is the byte length up to and including the trailer's line ending, or -1
        // when lastTrailerLine is 0.
        QCOMPARE(scan.lastTrailerEnd, lastTrailerLine ? upToTrailer.size() : qsizetype(-1));
        // In these rows hasRecords just follows whether there are any bytes, even in the no
        // trailer row.
        QCOMPARE(scan.hasRecords, !content.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOrderFile)
#include "test_order_file.moc"
