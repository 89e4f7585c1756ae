/*
 * Checks the bytes and names of the return files built from an order, and how they are written to
 * a folder. standardOrder gives a base order that each test alters, item fills in one returned
 * line, and kNow fixes the clock for header fields. linesOf splits the content on CR LF.
 * buildOrderReturnFile is driven with layouts 0, 1 and 2 and the unknown 3, and
 * buildInvoiceReturnFile makes the invoice file. writeReturnFile is checked for refusing failed
 * builds and names that leave the folder, and for cleanly replacing an older file.
 */
#include "integration/ReturnFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::integration;

namespace {

// A fixed moment keeps the date and time fields of layouts 1 and 2 the same on every run; layout 2
// also writes the seconds.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// A stock of 1000 stays above every quantity these tests order, so stock only takes effect in
// tests that lower it.
ReturnItem item(const QString &id, const QString &bar, Money ordered, Money served)
{
    ReturnItem i;
    i.productId = id;
    i.barCode = bar;
    i.quantity = ordered;
    i.quantityReturned = served;
    i.stock = 1000;
    return i;
}

// Status F and integration type 2. One item is served in full, one has 3 of 5 served, and one is
// not served and has a 12-digit barcode. There is also a remainder of 3 on its own barcode.
OrderReturnData standardOrder()
{
    OrderReturnData o;
    o.orderId = QStringLiteral("00007");
    o.customerOrder = QStringLiteral("1234");
    o.cnpj = QStringLiteral("12.345.678/0001-90");
    o.status = QStringLiteral("F");
    o.customerId = QStringLiteral("4567");
    o.integrationType = QStringLiteral("2");
    o.items << item(QStringLiteral("0000123"), QStringLiteral("7891000100103"), 10, 10)
            << item(QStringLiteral("0000456"), QStringLiteral("7891000100110"), 5, 3)
            << item(QStringLiteral("0000789"), QStringLiteral("789100010012"), 2, 0);
    o.remainders << ReturnRemainder{QStringLiteral("7890000000001"), 3};
    return o;
}

// Content without a final CR LF yields a one-entry marker list, so any comparison against expected
// lines fails and shows why.
QStringList linesOf(const QByteArray &content)
{
    // Every line, the last one included, ends with CR LF.
    if (!content.endsWith("\r\n"))
        return {QStringLiteral("<no CR LF at the end>")};
    // Dropping the final CR LF keeps a trailing empty entry out of the split. Latin-1 maps each
    // byte to one character, so column offsets match bytes.
    QStringList lines = QString::fromLatin1(content.chopped(2)).split(QStringLiteral("\r\n"));
    return lines;
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

} // namespace

class TestReturnFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardLayout()
    {
        // Layout 0 ignores the prefix; the name is the digits of the CNPJ, the customer order
        // padded with zeros to ten, and the extension.
        const ReturnFile file = buildOrderReturnFile(standardOrder(), 0, QString(), QStringLiteral("RET"), kNow);
        QVERIFY(file.ok());
        QCOMPARE(file.fileName, QStringLiteral("123456780001900000001234.RET"));
        // The header is 1, the CNPJ as written and 0000001234. Each item line is 2, the barcode
        // blank-padded to 15 and the served quantity in ten digits. The remainder line reports
        // zero although 3 remain, and 3FIM closes the file.
        const QStringList expected{
            QStringLiteral("112.345.678/0001-900000001234"),
            QStringLiteral("27891000100103  0000000010"),
            QStringLiteral("27891000100110  0000000003"),
            QStringLiteral("2789100010012   0000000000"),
            QStringLiteral("27890000000001  0000000000"),
            QStringLiteral("3FIM"),
        };
        QCOMPARE(linesOf(file.content), expected);
    }

    void standardLayoutCancelledOrder()
    {
        OrderReturnData o = standardOrder();
        o.status = QStringLiteral("I");
        // A short CNPJ is blank-padded, to 18 characters in the header and in the file name.
        o.cnpj = QStringLiteral("123");
        o.customerOrder = QStringLiteral("12345678901"); // longer than its field: kept whole
        const ReturnFile file = buildOrderReturnFile(o, 0, QString(), QStringLiteral("txt"), kNow);
        QCOMPARE(file.fileName, QStringLiteral("123           12345678901.txt"));
        const QStringList lines = linesOf(file.content);
        QCOMPARE(lines.first(), QStringLiteral("1123") + blanks(15) + QStringLiteral("12345678901"));
        QCOMPARE(lines[1], QStringLiteral("27891000100103  0000000000"));
        QCOMPARE(lines[2], QStringLiteral("27891000100110  0000000000"));
    }

    void vetorFarmaLayout()
    {
        OrderReturnData o = standardOrder();
        o.items.clear();
        // The served 12345 overflows the four-digit quantity field. The item line takes its price
        // from netPriceReturned, while the trailer's totals use salePrice and netPrice.
        ReturnItem a = item(QStringLiteral("0000123"), QString(), 12345, 12345);
        a.salePrice = 20;
        a.netPrice = 15;
        a.netPriceReturned = Money::fromText(QStringLiteral("12.5"));
        a.discountReturned = Money::fromText(QStringLiteral("7.25"));
        ReturnItem b = item(QStringLiteral("0000456"), QString(), 2, 2);
        b.salePrice = 4;
        b.netPrice = 3;
        b.netPriceReturned = 3;
        // The unserved item's line is all zeros, and its sale price of 100 adds nothing to the
        // trailer.
        ReturnItem unserved = item(QStringLiteral("0000789"), QString(), 9, 0);
        unserved.salePrice = 100;
        unserved.netPrice = 1;
        o.items << a << b << unserved;

        // Layout 1 names the file from the prefix, the customer order and the extension.
        const ReturnFile file = buildOrderReturnFile(o, 1, QStringLiteral("PEDRET"), QStringLiteral("RET"), kNow);
        QVERIFY2(file.ok(), qPrintable(file.error));
        QCOMPARE(file.fileName, QStringLiteral("PEDRET1234.RET"));
        // The header is 0001 with record 01, then the customer id and ten blanks, date, time, the
        // customer order in six digits, integration type 2 and the order id in ten digits. Item
        // records are 02, numbered from 0002: product id or barcode in 13, returned net price in
        // 13 with a decimal comma, served quantity in 4, and discount in 9. The remainder's
        // discount takes 13.
        const QStringList expected{
            QStringLiteral("000101") + QStringLiteral("4567") + blanks(10) + QStringLiteral("05032024") + QStringLiteral("1407")
                + QStringLiteral("001234") + QStringLiteral("2") + QStringLiteral("0000000007"),
            // the served 12345 keeps its last four characters
            QStringLiteral("000202") + QStringLiteral("0000000000123") + QStringLiteral("0000000012,50") + QStringLiteral("2345")
                + QStringLiteral("000007,25"),
            QStringLiteral("000302") + QStringLiteral("0000000000456") + QStringLiteral("0000000003,00") + QStringLiteral("0002")
                + QStringLiteral("000000,00"),
            QStringLiteral("000402") + QStringLiteral("0000000000789") + QStringLiteral("0000000000,00") + QStringLiteral("0000")
                + QStringLiteral("000000,00"),
            QStringLiteral("000502") + QStringLiteral("7890000000001") + QStringLiteral("0000000000,00") + QStringLiteral("0000")
                + QStringLiteral("0000000000,00"),
            // gross 12345*20 + 2*4 = 246908, net 185181: 25 % discount; the
            // unserved item counts for nothing
            QStringLiteral("000603") + QStringLiteral("0000004567") + QStringLiteral("0246908,00") + QStringLiteral("0000025,00")
                + QStringLiteral("0000"),
        };
        QCOMPARE(linesOf(file.content), expected);
    }

    // Type "1": the stock answers. Ordered 10 with 4 in stock reports 4 at
    // the net price and discount of the order.
    void vetorFarmaAnsweredFromStock()
    {
        OrderReturnData o = standardOrder();
        o.integrationType = QStringLiteral("1");
        o.remainders.clear();
        ReturnItem a = item(QStringLiteral("0000123"), QString(), 10, 0);
        a.stock = 4;
        a.salePrice = 20;
        a.netPrice = 15;
        a.discount = 5;
        a.netPriceReturned = 99; // not used for type "1"
        o.items = {a};
        const ReturnFile file = buildOrderReturnFile(o, 1, QStringLiteral("R"), QStringLiteral("RET"), kNow);
        QVERIFY2(file.ok(), qPrintable(file.error));
        const QStringList lines = linesOf(file.content);
        // With no remainders, the file is a header, one item line and the trailer.
        QCOMPARE(lines.size(), 3);
        // The header ends with customer order 001234, integration type 1 and the order id.
        QVERIFY(lines[0].endsWith(QStringLiteral("0012341") + QStringLiteral("0000000007")));
        QCOMPARE(lines[1], QStringLiteral("000202") + QStringLiteral("0000000000123") + QStringLiteral("0000000015,00") + QStringLiteral("0004")
                               + QStringLiteral("000005,00"));
        // The gross total is 4 × 20 = 80 and the net is 4 × 15 = 60, giving 25 %.
        QCOMPARE(lines[2], QStringLiteral("000303") + QStringLiteral("0000004567") + QStringLiteral("0000080,00") + QStringLiteral("0000025,00")
                               + QStringLiteral("0000"));
    }

    // A cancelled order reports zeros, with 13 characters for the discount
    // of each item, and no discount in the trailer.
    void vetorFarmaCancelledOrder()
    {
        OrderReturnData o = standardOrder();
        o.status = QStringLiteral("I");
        o.remainders.clear();
        // Only item 0000123 is kept.
        o.items.resize(1);
        const ReturnFile file = buildOrderReturnFile(o, 1, QStringLiteral("R"), QStringLiteral("RET"), kNow);
        QVERIFY2(file.ok(), qPrintable(file.error));
        const QStringList lines = linesOf(file.content);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], QStringLiteral("000202") + QStringLiteral("0000000000123") + QStringLiteral("0000000000,00") + QStringLiteral("0000")
                               + QStringLiteral("0000000000,00"));
        QCOMPARE(lines[2], QStringLiteral("000303") + QStringLiteral("0000004567") + QStringLiteral("0000000,00") + QStringLiteral("0000000,00")
                               + QStringLiteral("0000"));
    }

    // Nothing served yet: the discount cannot be computed and no file is
    // made.
    void vetorFarmaWithoutGrossTotalGivesNoFile()
    {
        OrderReturnData o = standardOrder();
        // Every item has a price but none is served, so the gross total is zero.
        for (ReturnItem &i : o.items) {
            i.salePrice = 10;
            i.quantityReturned = 0;
        }
        const ReturnFile file = buildOrderReturnFile(o, 1, QStringLiteral("R"), QStringLiteral("RET"), kNow);
        QVERIFY(!file.ok());
        QVERIFY(file.content.isEmpty());
        QTemporaryDir dir;
        // A failed build is not written: the path comes back empty, and the folder, hidden files
        // included, stays empty.
        QVERIFY(writeReturnFile(dir.path(), file).isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void santaCruzLayout()
    {
        OrderReturnData o = standardOrder();
        // The customer order loses its leading zeros in the header but keeps them in the trailer.
        o.customerOrder = QStringLiteral("000123");
        o.distributorOrder = QStringLiteral("0098765");
        // A first term of 7 days sets the header's term flag to 1.
        o.firstTerm = QStringLiteral("7");
        ReturnItem a = item(QStringLiteral("0000123"), QString(), 10, 8);
        a.stock = 50;
        ReturnItem b = item(QStringLiteral("0000456"), QString(), 5, 5);
        b.stock = 2;
        o.items = {a, b};
        const ReturnFile file = buildOrderReturnFile(o, 2, QStringLiteral("SC"), QStringLiteral("RET"), kNow);
        QVERIFY2(file.ok(), qPrintable(file.error));
        // Layout 2 names the file from the prefix, the customer id and the extension.
        QCOMPARE(file.fileName, QStringLiteral("SC4567.RET"));
        const QString tail = blanks(45);
        // The header is record 1, the customer id in 6, the customer order in 12, date, term flag,
        // time with seconds, then the distributor order without leading zeros in 12. Item lines
        // hold the product id or remainder barcode in 14 digits, then served and unserved
        // quantities in 5 each: a, served 8 of 10, leaves 2. In the trailer, a counts 10 of its
        // stock of 50 and b only its stock of 2.
        const QStringList expected{
            // 000123 is written as 123 and nine blanks
            QStringLiteral("14567  123") + blanks(9) + QStringLiteral("05032024") + QStringLiteral("1") + QStringLiteral("140709")
                + QStringLiteral("98765") + blanks(7) + QStringLiteral("50") + blanks(18) + QStringLiteral("2") + blanks(1),
            QStringLiteral("2") + QStringLiteral("00000000000123") + QStringLiteral("00008") + QStringLiteral("00002") + tail,
            QStringLiteral("2") + QStringLiteral("00000000000456") + QStringLiteral("00005") + QStringLiteral("00000") + tail,
            QStringLiteral("2") + QStringLiteral("07890000000001") + QStringLiteral("00000") + QStringLiteral("00003") + tail,
            // requested 10 + 5 + 3 remainder = 18; available 10 + 2 = 12
            QStringLiteral("3") + QStringLiteral("000123") + blanks(6) + QStringLiteral("00018") + QStringLiteral("00012")
                + QStringLiteral("00006") + QStringLiteral("00000000000,00") + blanks(28),
        };
        QCOMPARE(linesOf(file.content), expected);
    }

    void santaCruzTermFlag_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QChar>("flag");
        // The flag is 1 up to 11 days and for an empty term, and 0 from 12 days on.
        QTest::newRow("11 days") << "11" << QChar('1');
        QTest::newRow("12 days") << "12" << QChar('0');
        QTest::newRow("28 days") << "28" << QChar('0');
        QTest::newRow("empty") << "" << QChar('1');
        QTest::newRow("100 days") << "100" << QChar('0');
    }
    void santaCruzTermFlag()
    {
        QFETCH(QString, term);
        QFETCH(QChar, flag);
        OrderReturnData o = standardOrder();
        o.distributorOrder = QStringLiteral("1");
        o.firstTerm = term;
        const ReturnFile file = buildOrderReturnFile(o, 2, QStringLiteral("SC"), QStringLiteral("RET"), kNow);
        QVERIFY(file.ok());
        // The flag follows record type 1, the 6-character customer id, the 12-character customer
        // order and the 8-character date, at offset 27.
        QCOMPARE(QChar(file.content.at(1 + 6 + 12 + 8)), flag);
    }

    void santaCruzTypeOneUsesStock()
    {
        OrderReturnData o = standardOrder();
        o.integrationType = QStringLiteral("1");
        // A distributor order of 0 is all digits and is accepted.
        o.distributorOrder = QStringLiteral("0");
        o.remainders.clear();
        ReturnItem a = item(QStringLiteral("0000123"), QString(), 10, 0);
        a.stock = 4;
        o.items = {a};
        const QStringList lines = linesOf(buildOrderReturnFile(o, 2, QStringLiteral("SC"), QStringLiteral("RET"), kNow).content);
        // Under type 1, the stock of 4 is written as served, leaving 6 of the 10 unserved.
        QCOMPARE(lines[1].left(25), QStringLiteral("2") + QStringLiteral("00000000000123") + QStringLiteral("00004") + QStringLiteral("00006"));
        // Offset 13 skips record type 3, the six-digit customer order and its six blanks; the
        // fields are requested 10, available 4 and missing 6.
        QCOMPARE(lines[2].mid(13, 15), QStringLiteral("00010") + QStringLiteral("00004") + QStringLiteral("00006"));
    }

    void santaCruzNeedsNumbers_data()
    {
        QTest::addColumn<QString>("customerOrder");
        QTest::addColumn<QString>("distributorOrder");
        // The distributor order must be present, and both numbers must be all digits; otherwise
        // nothing is built.
        QTest::newRow("distributor number not yet known") << "123" << "";
        QTest::newRow("distributor number with letters") << "123" << "PV-77";
        QTest::newRow("order number with letters") << "A12" << "77";
    }
    void santaCruzNeedsNumbers()
    {
        QFETCH(QString, customerOrder);
        QFETCH(QString, distributorOrder);
        OrderReturnData o = standardOrder();
        o.customerOrder = customerOrder;
        o.distributorOrder = distributorOrder;
        const ReturnFile file = buildOrderReturnFile(o, 2, QStringLiteral("SC"), QStringLiteral("RET"), kNow);
        QVERIFY(!file.ok());
        QVERIFY(file.content.isEmpty());

        QTemporaryDir dir;
        QString error;
        // With an error pointer, writing a failed build fills the message as well as returning an
        // empty path.
        QVERIFY(writeReturnFile(dir.path(), file, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void unknownLayoutGivesNoFile()
    {
        // Layout 3 has no builder, so the result reports failure.
        QVERIFY(!buildOrderReturnFile(standardOrder(), 3, QString(), QStringLiteral("RET"), kNow).ok());
    }

    void invoiceFile()
    {
        OrderReturnData o = standardOrder();
        // With status G, the served quantities are written as in layout 0.
        o.status = QStringLiteral("G");
        o.invoiceNumber = QStringLiteral("5521");
        o.items[0].netPriceReturned = Money::fromText(QStringLiteral("12.5"));
        o.items[1].netPriceReturned = 3;
        const ReturnFile file = buildInvoiceReturnFile(o, QStringLiteral("NOT"));
        // The name follows the layout 0 rule, with the invoice extension.
        QCOMPARE(file.fileName, QStringLiteral("123456780001900000001234.NOT"));
        // The header adds the invoice number in ten digits. Each item line adds the returned net
        // price in ten characters, where 3 is written without a decimal part.
        const QStringList expected{
            QStringLiteral("112.345.678/0001-9000000012340000005521"),
            // 12.5 with the decimal comma takes ten characters
            QStringLiteral("27891000100103  000000001000000012,5"),
            QStringLiteral("27891000100110  00000000030000000003"),
            QStringLiteral("2789100010012   00000000000000000000"),
            QStringLiteral("27890000000001  00000000000000000000"),
            QStringLiteral("3FIM"),
        };
        QCOMPARE(linesOf(file.content), expected);
    }

    void invoiceFileOfCancelledOrder()
    {
        OrderReturnData o = standardOrder();
        o.status = QStringLiteral("I");
        const QStringList lines = linesOf(buildInvoiceReturnFile(o, QStringLiteral("NOT")).content);
        QCOMPARE(lines[1], QStringLiteral("27891000100103  00000000000000000000"));
    }

    void accentsAreWrittenInTheAnsiCodePage()
    {
        OrderReturnData o = standardOrder();
        // The header bytes are A, Ç as 0xC7, Ã as 0xC3 and O, followed by blank padding.
        o.cnpj = QStringLiteral("AÇÃO");
        const ReturnFile file = buildOrderReturnFile(o, 0, QString(), QStringLiteral("RET"), kNow);
        QVERIFY(file.content.startsWith(QByteArray("1A\xC7\xC3O ")));
    }

    // Names built from order data stay inside the folder.
    void fileNamesCannotLeaveTheFolder()
    {
        OrderReturnData o = standardOrder();
        o.customerOrder = QStringLiteral("../../x");
        // A sale price makes the gross total non-zero, so layout 1 can build at all.
        o.items[0].salePrice = 1;
        const ReturnFile file = buildOrderReturnFile(o, 1, QStringLiteral("..\\..\\R"), QStringLiteral("R/ET"), kNow);
        QVERIFY(file.ok());
        // Slashes and backslashes are removed from the prefix, the customer order and the
        // extension, leaving only dots and letters.
        QCOMPARE(file.fileName, QStringLiteral("....R....x.RET"));

        QTemporaryDir dir;
        QString error;
        const QString path = writeReturnFile(dir.path(), file, &error);
        // The written file's folder is the target folder itself.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());

        ReturnFile dots;
        dots.fileName = QStringLiteral("..");
        dots.content = "x";
        // writeReturnFile refuses a name of .. or one with separators, even when the content is
        // present.
        QVERIFY(writeReturnFile(dir.path(), dots, &error).isEmpty());
        ReturnFile sneaky = dots;
        sneaky.fileName = QStringLiteral("a/../../b");
        QVERIFY(writeReturnFile(dir.path(), sneaky, &error).isEmpty());
    }

    void writingReplacesAndLeavesNoTemporaryFile()
    {
        QTemporaryDir dir;
        ReturnFile file = buildOrderReturnFile(standardOrder(), 0, QString(), QStringLiteral("RET"), kNow);
        QFile old(QDir(dir.path()).filePath(file.fileName));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The older file is longer than the new content, so any leftover bytes would show in the
        // comparison below.
        old.write(QByteArray(5000, 'x'));
        old.close();

        QString error;
        const QString path = writeReturnFile(dir.path(), file, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), file.content);
        // Only the final name is left in the folder; no temporary file remains.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file.fileName});

        // A missing target folder gives an empty path and an error that contains its path.
        QVERIFY(writeReturnFile(dir.path() + QStringLiteral("/missing"), file, &error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("missing")));
    }
};

// These tests open no window, so the application starts without a GUI.
QTEST_GUILESS_MAIN(TestReturnFiles)
#include "test_return_files.moc"
