/*
 * Exercises the item-import module from raw input to database. Text lines and workbook cells are
 * read into numbered ItemEntry rows, which are then cleaned into quantity or customer-code entries
 * and written to a temporary program database. Workbooks are built on the fly by the WorkbookFiles
 * helpers, either as .xlsx zips or as BIFF8 streams wrapped in compound files. They are loaded
 * with Workbook::load and checked cell by cell, including the selected row that bounds the
 * customer-code window. Damaged .xls files are patched byte by byte to show they are refused
 * before freexl reads them. The database tests fix the clock and set it back afterwards.
 */
#include "WorkbookFiles.h"

#include "base/Clock.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"
#include "integration/ItemImport.h"
#include "integration/Workbook.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::integration;
using namespace quorvel::test;

namespace {

// Writes a one-sheet .xlsx named book.xlsx into dir and loads it. It returns nullopt when the zip
// cannot be written or when loading fails, and in the second case it prints the load error as a
// warning. Because the name is fixed, a second call with the same dir overwrites the first book.
std::optional<Workbook> xlsx(const QTemporaryDir &dir, const QList<XlsxCell> &cells, const QStringList &shared, const QString &active = QString(),
                             const QString &extraView = QString())
{
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    if (!writeZip(path, xlsxParts(sheetXml(cells, active, extraView), shared)))
        return std::nullopt;
    QString error;
    auto book = Workbook::load(path, &error);
    if (!book)
        qWarning() << error;
    return book;
}

// Puts each value into column A as an inline string, with index i going to row i+1. An empty value
// leaves its row with no cell, so {"1", "", "3"} gives cells A1 and A3 only; this is how the
// window tests make gaps.
QList<XlsxCell> columnA(const QStringList &values)
{
    QList<XlsxCell> cells;
    for (int i = 0; i < values.size(); ++i) {
        if (!values[i].isEmpty())
            cells << XlsxCell{QStringLiteral("A%1").arg(i + 1), QStringLiteral("inlineStr"), values[i]};
    }
    return cells;
}

// The .xls reader turns the file away before freexl opens it.
void refused(const QByteArray &file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    QVERIFY(writeFile(path, file));
    QString error;
    QVERIFY(!Workbook::load(path, &error));
    // The check uses a single fixed message, so it shows that loading failed the expected way and
    // says nothing about which limit was broken.
    QCOMPARE(error, QStringLiteral("Arquivo Excel ilegível"));
}

// Keeps only the source line number of each entry, in order, so the row-window tests can compare
// which rows were read without looking at the cell text.
QList<int> rowsOf(const QList<ItemEntry> &entries)
{
    QList<int> rows;
    for (const ItemEntry &e : entries)
        rows << e.line;
    return rows;
}

} // namespace

// Each x_data/x slot pair is a Qt data-driven test: the _data slot declares the columns and adds
// named rows, and the test slot runs once per row, pulling the values with QFETCH.
class TestItemImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---------------------------------------------------------- text files

    void textLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("firsts");
        QTest::addColumn<QStringList>("seconds");
        // 0 means the whole content was read. Otherwise the value is the 1-based line where
        // reading stopped, and nothing after that line is returned, even lines that are well
        // formed.
        QTest::addColumn<int>("stoppedAt");
        QTest::newRow("semicolon") << QByteArray("789;2\r\n") << QStringList{"789"} << QStringList{"2"} << 0;
        QTest::newRow("equals") << QByteArray("789=2") << QStringList{"789"} << QStringList{"2"} << 0;
        QTest::newRow("colon") << QByteArray("789:2") << QStringList{"789"} << QStringList{"2"} << 0;
        QTest::newRow("tab") << QByteArray("789\t2") << QStringList{"789"} << QStringList{"2"} << 0;
        QTest::newRow("third field ignored") << QByteArray("789;2;99") << QStringList{"789"} << QStringList{"2"} << 0;
        // Lines holding only blanks count as empty and are skipped without stopping, and line
        // counting still advances past them.
        QTest::newRow("empty lines skipped") << QByteArray("\r\n1;2\r\n   \r\n3;4\r\n") << QStringList{"1", "3"} << QStringList{"2", "4"} << 0;
        QTest::newRow("no separator stops") << QByteArray("1;2\r\n345\r\n6;7\r\n") << QStringList{"1"} << QStringList{"2"} << 2;
        QTest::newRow("nothing after separator stops") << QByteArray("1;2\n3;\n") << QStringList{"1"} << QStringList{"2"} << 2;
        // The lone byte 0xD3 is not valid UTF-8; the expected "CÓD" shows it is decoded as a
        // single-byte character.
        QTest::newRow("ansi text") << QByteArray("C\xD3""D;1") << QStringList{"CÓD"} << QStringList{"1"} << 0;
    }
    void textLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, firsts);
        QFETCH(QStringList, seconds);
        QFETCH(int, stoppedAt);
        // The reader takes raw bytes rather than a QString, so the choice of text decoding happens
        // inside readTextItems.
        const TextItemList list = readTextItems(content);
        QStringList f;
        QStringList s;
        for (const ItemEntry &e : list.entries) {
            f << e.first;
            s << e.second;
        }
        QCOMPARE(f, firsts);
        QCOMPARE(s, seconds);
        QCOMPARE(list.stoppedAtLine, stoppedAt);
    }

    // Quantities come out as whole-number text. A point is a thousands separator and a comma the
    // decimal mark, so "1.234,5" becomes 1234.5 and rounds half up to "1235". The sign is dropped
    // before rounding, which is why "-2,5" gives "3" as "2,5" does. A result of zero becomes an
    // empty string, meaning no quantity.
    void quantityCleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quantity");
        QTest::newRow("thousands point") << "1.000" << "1000";
        QTest::newRow("comma rounds half up") << "2,5" << "3";
        QTest::newRow("comma rounds down") << "2,4" << "2";
        QTest::newRow("sign dropped") << "-4" << "4";
        QTest::newRow("negative fraction") << "-2,5" << "3";
        QTest::newRow("zero is empty") << "0" << "";
        QTest::newRow("rounds to zero") << "0,4" << "";
        QTest::newRow("both separators") << "1.234,5" << "1235";
        QTest::newRow("blanks") << " 7 " << "7";
        // Trailing text after the number is ignored, so "12 un" keeps only its leading digits.
        QTest::newRow("not a number keeps digits") << "12 un" << "12";
        QTest::newRow("letters only") << "abc" << "";
        // A value far beyond any integer type comes back unchanged, digit for digit, so the
        // cleaning is done on the text and cannot overflow.
        QTest::newRow("huge") << "123456789012345678901234" << "123456789012345678901234";
    }
    void quantityCleaning()
    {
        QFETCH(QString, text);
        QFETCH(QString, quantity);
        QCOMPARE(cleanQuantity(text), quantity);
    }

    // Internal codes keep only their digits, lose their leading zeros and are padded back to seven
    // digits. For example, "12.345" becomes "12345" and then "0012345", and "000000042" becomes
    // "42" and then "0000042". A code longer than seven digits is kept whole.
    void codeCleaning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code"); // "-" for no code
        QTest::newRow("short") << "123" << "0000123";
        QTest::newRow("point") << "12.345" << "0012345";
        QTest::newRow("blank") << "12 345" << "0012345";
        QTest::newRow("leading zeros") << "000000042" << "0000042";
        QTest::newRow("zero") << "000" << "0000000";
        QTest::newRow("long") << "12345678901" << "12345678901";
        QTest::newRow("no digit") << "CODIGO" << "-";
        QTest::newRow("empty") << "" << "-";
    }
    void codeCleaning()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        // cleanInternalCode returns an optional. value_or turns "no code" into "-" so that a
        // single string column covers both outcomes.
        const auto cleaned = cleanInternalCode(text);
        QCOMPARE(cleaned.value_or(QStringLiteral("-")), code);
    }

    // Each raw entry is (line, first, second). The same rows go through both cleaners, which read
    // the columns differently.
    void cleanedEntries()
    {
        const QList<ItemEntry> raw{{1, QStringLiteral("789-100.01"), QStringLiteral("2,5")},
                                   {2, QStringLiteral("Código"), QStringLiteral("3")},
                                   {3, QStringLiteral("12.345"), QStringLiteral("7891")},
                                   {4, QStringLiteral("55"), QStringLiteral("sem")}};
        const QList<QuantityEntry> quantities = quantityEntries(raw);
        QCOMPARE(quantities.size(), 3);
        // As a bar code, the first column keeps only its digits, so "789-100.01" becomes
        // "78910001". The second column is rounded as a quantity, so "2,5" becomes "3".
        QCOMPARE(quantities[0].barCode, QStringLiteral("78910001"));
        QCOMPARE(quantities[0].quantity, QStringLiteral("3"));

        const QList<CustomerCodeEntry> codes = customerCodeEntries(raw);
        QCOMPARE(codes.size(), 2); // "Código" has no digit; "sem" is no bar code
        // Read as an internal code, "789-100.01" has eight digits, which is more than seven, so it
        // is not padded. The second column is kept as bar-code digits, so "2,5" becomes "25" and
        // is not rounded.
        QCOMPARE(codes[0].code, QStringLiteral("78910001"));
        QCOMPARE(codes[0].barCode, QStringLiteral("25"));
        QCOMPARE(codes[1].code, QStringLiteral("0012345"));
        QCOMPARE(codes[1].barCode, QStringLiteral("7891"));
        // A bar code with no digit drops the entry even when its code is valid.
        QVERIFY(customerCodeEntries({{1, QStringLiteral("1"), QStringLiteral("sem")}}).isEmpty());
    }

    // ----------------------------------------------------------- workbooks

    void numberTexts_data()
    {
        // Stored numeric cell text becomes the text a user would see: exponents are expanded, the
        // decimal point becomes a comma, trailing fractional zeros go, and "-0" becomes "0". Text
        // that is not a number, or whose exponent is out of range, comes back unchanged.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("bar code") << "7891234567890" << "7891234567890";
        // The expected text keeps all seventeen significant digits, which is more than a double
        // holds at this size, so the fractional part must survive the expansion.
        QTest::newRow("exponent") << "7.8912345678900003E+12" << "7891234567890,0003";
        QTest::newRow("exponent whole") << "7.89123456789E+12" << "7891234567890";
        QTest::newRow("fraction") << "2.5" << "2,5";
        QTest::newRow("small") << "1E-3" << "0,001";
        QTest::newRow("negative zero") << "-0" << "0";
        QTest::newRow("trailing zeros") << "12.500" << "12,5";
        QTest::newRow("not a number") << "abc" << "abc";
        QTest::newRow("absurd exponent") << "1E999" << "1E999";
    }
    void numberTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QCOMPARE(plainNumberText(stored), text);
    }

    // Row and column are 1-based in cell(). Type "s" cells hold an index into the shared-string
    // list passed last, so "1" reads as "Código & barras". An untyped cell or a type "n" cell is a
    // number, and a type "b" cell shows as VERDADEIRO.
    void xlsxCells()
    {
        QTemporaryDir dir;
        const auto book = xlsx(dir,
                               {{QStringLiteral("A1"), QStringLiteral("s"), QStringLiteral("1")},
                                {QStringLiteral("B1"), QStringLiteral("s"), QStringLiteral("0")},
                                {QStringLiteral("A2"), QString(), QStringLiteral("7891234567890")},
                                {QStringLiteral("B2"), QStringLiteral("n"), QStringLiteral("2.5")},
                                {QStringLiteral("A3"), QStringLiteral("inlineStr"), QStringLiteral("7 89-1 <x>")},
                                {QStringLiteral("B3"), QStringLiteral("b"), QStringLiteral("1")},
                                {QStringLiteral("C3"), QStringLiteral("s"), QStringLiteral("99")}},
                               {QStringLiteral("Quantidade"), QStringLiteral("Código & barras")});
        QVERIFY(book);
        QCOMPARE(book->cell(1, 1), QStringLiteral("Código & barras"));
        QCOMPARE(book->cell(1, 2), QStringLiteral("Quantidade"));
        QCOMPARE(book->cell(2, 1), QStringLiteral("7891234567890"));
        QCOMPARE(book->cell(2, 2), QStringLiteral("2,5"));
        // Inline-string text comes back verbatim, including blanks and characters that need
        // escaping in XML.
        QCOMPARE(book->cell(3, 1), QStringLiteral("7 89-1 <x>"));
        QCOMPARE(book->cell(3, 2), QStringLiteral("VERDADEIRO"));
        // An out-of-range shared-string index gives an empty cell rather than a failed load.
        QCOMPARE(book->cell(3, 3), QString()); // string index out of range
        QCOMPARE(book->cell(4, 1), QString());
        // lastRow is the highest row holding a cell, here row 3.
        QCOMPARE(book->lastRow(), 3);
        QCOMPARE(book->activeRow(), 1); // no selection stored
    }

    // Order window: rows from 1 while column A is filled, once A2 is.
    void orderRows_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<int>>("rows");
        // A filled A1 and A3 count for nothing when A2 is empty.
        QTest::newRow("A2 empty imports nothing") << QStringList{"7891", "", "7893"} << QList<int>{};
        QTest::newRow("stops at the first gap") << QStringList{"1", "2", "3", "4", "5", "", "7"} << QList<int>{1, 2, 3, 4, 5};
        // A heading in A1 is not skipped by the window; it arrives as row 1 like any other cell.
        QTest::newRow("heading in row 1 is read") << QStringList{"Codigo", "2"} << QList<int>{1, 2};
    }
    void orderRows()
    {
        QFETCH(QStringList, values);
        QFETCH(QList<int>, rows);
        QTemporaryDir dir;
        const auto book = xlsx(dir, columnA(values), {});
        QVERIFY(book);
        QCOMPARE(rowsOf(orderWorkbookEntries(*book)), rows);
    }

    // Utilities window: rows 1 to the selected cell's row, whatever they hold.
    void customerCodeRows_data()
    {
        QTest::addColumn<QString>("activeCell");
        QTest::addColumn<QString>("extraView");
        QTest::addColumn<int>("rows");
        QTest::newRow("selection on A1") << "A1" << "" << 1;
        QTest::newRow("selection on row 40") << "C40" << "" << 40;
        QTest::newRow("no selection") << "" << "" << 1;
        // The sheet view holds two selections. The pane marked active is bottomLeft, so its B12
        // decides the row, not the first selection listed (A1).
        QTest::newRow("frozen pane: the active pane's selection")
            << "" << "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"topLeft\" activeCell=\"A1\"/>"
                     "<selection pane=\"bottomLeft\" activeCell=\"B12\" sqref=\"B12\"/>"
            << 12;
    }
    void customerCodeRows()
    {
        QFETCH(QString, activeCell);
        QFETCH(QString, extraView);
        QFETCH(int, rows);
        QTemporaryDir dir;
        const auto book = xlsx(dir, columnA({"1", "2", "3"}), {}, activeCell, extraView);
        QVERIFY(book);
        // Only rows 1 to 3 hold cells, yet the window still spans rows 1 to activeRow. For C40
        // that gives 40 entries, most of them empty, and the last entry's line equals the selected
        // row.
        QCOMPARE(book->activeRow(), rows);
        const QList<ItemEntry> entries = customerCodeWorkbookEntries(*book);
        QCOMPARE(entries.size(), rows);
        QCOMPARE(entries.last().line, rows);
    }

    void unreadableWorkbooks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("text") << QByteArray("codigo;quantidade\r\n");
        QTest::newRow("zip signature only") << QByteArray("PK\x03\x04garbage");
        QTest::newRow("compound signature only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    }
    void unreadableWorkbooks()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // Every case is saved as book.xlsx whatever its content, so the extension alone cannot
        // make a file readable. A leading zip or compound-file signature with nothing valid behind
        // it is refused too.
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        QVERIFY(writeFile(path, bytes));
        QString error;
        QVERIFY(!Workbook::load(path, &error));
        QVERIFY(!error.isEmpty());
        // fromXlsx reads bytes held in memory and must refuse the same inputs that load refuses
        // from disk.
        QVERIFY(!Workbook::fromXlsx(bytes));
    }

    void xlsxWithMissingParts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        auto parts = xlsxParts(sheetXml(columnA({"1", "2"})), {});
        // Without its worksheet part the zip still opens, but the book does not load.
        parts.remove(QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(writeZip(path, parts));
        QVERIFY(!Workbook::load(path));

        // Broken XML gives what could be read before the break.
        parts = xlsxParts(sheetXml(columnA({"1", "2"})).chopped(40) + "<<<&&", {});
        QVERIFY(writeZip(path, parts));
        const auto book = Workbook::load(path);
        QVERIFY(book);
        QCOMPARE(book->cell(1, 1), QStringLiteral("1"));
    }

    // .xls: a BIFF8 stream written here, read through freexl for the cells
    // and the compound file for the selection.
    void xlsCellsAndSelection()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xls"));
        // Each XlsCell is (zero-based row, zero-based column, is text, text, number). A text cell
        // "12.345" stays as written, while the numbers 123 and 2.5 become "123" and "2,5".
        const QList<XlsCell> cells{{0, 0, true, QStringLiteral("Código"), 0},  {0, 1, true, QStringLiteral("Barras"), 0},
                                   {1, 0, false, QString(), 123},               {1, 1, false, QString(), 7891234567890.0},
                                   {2, 0, true, QStringLiteral("12.345"), 0},   {2, 1, false, QString(), 2.5}};
        // The 39 is the zero-based selected row, so activeRow reports 40 and the customer-code
        // window spans 40 rows.
        QVERIFY(writeFile(path, compoundFile(biffWorkbook(cells, 39))));
        QString error;
        const auto book = Workbook::load(path, &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->cell(1, 1), QStringLiteral("Código"));
        QCOMPARE(book->cell(2, 1), QStringLiteral("123"));
        QCOMPARE(book->cell(2, 2), QStringLiteral("7891234567890"));
        QCOMPARE(book->cell(3, 1), QStringLiteral("12.345"));
        QCOMPARE(book->cell(3, 2), QStringLiteral("2,5"));
        QCOMPARE(book->activeRow(), 40);
        QCOMPARE(customerCodeWorkbookEntries(*book).size(), 40);
    }

    void xlsSelection_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("row");
        // -1 writes no selection and falls back to row 1. Any other value is zero-based, so 6
        // reads as row 7 even when the window is split into panes.
        QTest::newRow("none stored") << -1 << false << 1;
        QTest::newRow("row 1") << 0 << false << 1;
        QTest::newRow("split pane") << 6 << true << 7;
    }
    void xlsSelection()
    {
        QFETCH(int, selection);
        QFETCH(bool, split);
        QFETCH(int, row);
        const QByteArray file = compoundFile(biffWorkbook({{0, 0, false, QString(), 1}}, selection, split));
        // xlsActiveRow works on the whole file's bytes, without freexl, and returns nullopt when
        // it cannot find a selection.
        QCOMPARE(xlsActiveRow(file), std::optional<int>(row));
    }

    void xlsSelectionOfDamagedFiles()
    {
        const QByteArray good = compoundFile(biffWorkbook({{0, 0, false, QString(), 1}}, 5));
        QVERIFY(!xlsActiveRow(QByteArray()));
        // Keeping only the first 600 bytes leaves the header but cuts off the sectors it points
        // to.
        QVERIFY(!xlsActiveRow(good.left(600)));
        QByteArray loop = good;
        // In the compound-file layout the sector table starts after the 512-byte header. Writing 1
        // into the second slot makes sector 1's chain lead back to itself, so a reader that
        // follows the chain without a bound would never return. The result is not checked, only
        // that the call finishes.
        qToLittleEndian<quint32>(1, loop.data() + 512 + 4); // sector 1 points at itself
        xlsActiveRow(loop); // must come back, whatever it finds
        QByteArray badDirectory = good;
        // Offset 0x30 of the compound-file header holds the first directory sector. 0x7FFFFFFF
        // lies far beyond the file's end, so there is no directory to read.
        qToLittleEndian<quint32>(0x7FFFFFFF, badDirectory.data() + 0x30);
        QVERIFY(!xlsActiveRow(badDirectory));
    }

    // Compound files that break the format's limits are refused before
    // freexl sees them: it trusts the lengths it reads (a directory name
    // length of 148 made it read past a stack buffer; found by fuzzing).
    void damagedXlsIsRefused_data()
    {
        // The directory is taken to be the file's last 512 bytes, four 128-byte entries. Entry
        // offsets follow the compound-file standard: 64 is the name length, 66 the object type, 68
        // the left sibling and 120 the stream size. An offset of 128+ is the second entry.
        QTest::addColumn<int>("offset"); // from the directory's first entry; negative: from the file's start
        QTest::addColumn<QByteArray>("bytes");
        // 0x94 is 148 bytes, more than the 64-byte name field holds.
        QTest::newRow("directory name longer than its field") << 64 << QByteArray("\x94\x00", 2);
        // 0x13 is 19; names are UTF-16, so a valid length is even.
        QTest::newRow("odd directory name length") << 64 << QByteArray("\x13\x00", 2);
        QTest::newRow("directory link outside the directory") << 128 + 68 << QByteArray("\x09\x00\x00\x00", 4);
        // A size of 0x10000 bytes claims far more than the test stream's sectors hold.
        QTest::newRow("stream longer than its sectors") << 128 + 120 << QByteArray("\x00\x00\x01\x00", 4);
        QTest::newRow("root entry of the wrong type") << 66 << QByteArray("\x02", 1);
        QTest::newRow("wrong byte order mark") << -0x1C << QByteArray("\xFF\xFE", 2);
        // The standard fixes the small-stream limit at 4096; here it is set to 0x200.
        QTest::newRow("small-stream limit changed") << -0x38 << QByteArray("\x00\x02\x00\x00", 4);
    }
    void damagedXlsIsRefused()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QByteArray file = compoundFile(biffWorkbook({{0, 0, false, QString(), 1}}, 0));
        const qsizetype directory = file.size() - 4 * 128;
        // A negative offset is an absolute position in the header, so -0x1C patches file offset
        // 0x1C. A positive offset is counted from the directory's first entry. The patch
        // overwrites bytes in place and never changes the file's size.
        file.replace(offset < 0 ? -offset : directory + offset, bytes.size(), bytes);
        refused(file);
    }

    // The same for the records inside the stream: a second DIMENSIONS
    // record made freexl drop its first cell table without freeing it
    // (found by fuzzing), and more rows than BIFF8 has are no sheet.
    void damagedBiffIsRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        // The test sheet's DIMENSIONS record: 1 row, 1 column.
        const QByteArray dimensions("\x00\x02\x0E\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00", 18);
        QTest::newRow("two dimension records") << dimensions << dimensions + dimensions;
        // The last-row field becomes 0x00400000, far above BIFF8's 65536 rows, while the record
        // keeps its size.
        QTest::newRow("rows beyond the format") << dimensions
                                                << QByteArray("\x00\x02\x0E\x00\x00\x00\x00\x00\x00\x00\x40\x00\x00\x00\x01\x00\x00\x00", 18);
    }
    void damagedBiffIsRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QByteArray stream = biffWorkbook({{0, 0, false, QString(), 1}}, 0);
        QVERIFY(stream.contains(from));
        // Doubling the record adds 18 bytes before the sheet, so every later offset shifts.
        stream.replace(from, to);
        // The sheet moved when the record was doubled: point the sheet entry at it again.
        const qsizetype sheetAt = stream.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06\x10\x00", 8));
        const qsizetype boundsheet = stream.indexOf(QByteArray("\x85\x00\x0D\x00", 4));
        qToLittleEndian(quint32(sheetAt), stream.data() + boundsheet + 4);
        refused(compoundFile(stream));
    }
    // ------------------------------------------------------------ database

    void quantitiesGoIntoTheWorkingOrder()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        const QDateTime changed(QDate(2024, 1, 2), QTime(3, 4, 5));
        // Two products share bar code 7891, so a single entry must reach both. All three start at
        // quantity 9 with the same old change time.
        for (const auto &[id, bar] : QList<std::pair<QString, QString>>{{"0000001", "7891"}, {"0000002", "7891"}, {"0000003", "7893"}}) {
            db::exec(db, QStringLiteral("insert into produtos (produto_id, codigo_barra, quantidade, data_hora_alteracao) values (:p, :b, 9, :d)"),
                     {{":p", id}, {":b", bar}, {":d", changed}});
        }
        // "7893=0" cleans to an empty quantity, and "0000" matches no bar code.
        const TextItemList list = readTextItems("7891;2\r\n7893=0\r\n0000;5\r\n");
        const QDateTime now(QDate(2024, 5, 10), QTime(10, 0));
        // The fixed clock makes the change time predictable. Resetting it with a null QDateTime
        // returns to the real time for later tests.
        Clock::setFixed(now);
        QCOMPARE(applyQuantities(db, quantityEntries(list.entries)), 2); // the 0 cannot be stored
        Clock::setFixed(QDateTime());

        QSqlQuery q = db::exec(db, QStringLiteral("select produto_id, quantidade, data_hora_alteracao from produtos order by produto_id"));
        QList<int> quantities;
        QList<QDateTime> times;
        while (q.next()) {
            quantities << q.value(1).toInt();
            times << q.value(2).toDateTime();
        }
        // Product 0000003 keeps its 9 and its old time, since its only entry had no quantity to
        // store.
        QCOMPARE(quantities, (QList<int>{2, 2, 9})); // shared bar code: both; 0: kept
        QCOMPARE(times, (QList<QDateTime>{now, now, changed}));

        // An order row with status 'A' is what makes an order count as under edit.
        QVERIFY(!hasOrderUnderEdit(db));
        db::exec(db, QStringLiteral("insert into pedido (pedido_id, status) values ('00001', 'A')"));
        QVERIFY(hasOrderUnderEdit(db));
    }

    void customerCodesAreStoredOncePerCode()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        // "99;sem codigo" is dropped for its bar code with no digits, and "XX;7893" for its code
        // with no digits. "12.345" and "12 345" both clean to 0012345, and "7" becomes 0000007.
        const TextItemList list = readTextItems("12.345;7891\r\n12 345;7892\r\n99;sem codigo\r\nXX;7893\r\n7;1234567890123456789\r\n");
        const QList<CustomerCodeEntry> entries = customerCodeEntries(list.entries);
        QCOMPARE(entries.size(), 3);
        QList<int> progress;
        // The 19-digit bar code does not fit its column: that entry is skipped.
        QCOMPARE(storeCustomerCodes(db, QStringLiteral("C1"), entries, [&](int n) { progress << n; }), 2);
        // Progress is reported once per entry, counting from 1, including the entry that is not
        // stored.
        QCOMPARE(progress, (QList<int>{1, 2, 3}));
        storeCustomerCodes(db, QStringLiteral("C2"), {{QStringLiteral("0012345"), QStringLiteral("5555")}});

        QSqlQuery q = db::exec(db, QStringLiteral("select cliente_id, produto_id, codigo_barra from produtos_cliente order by cliente_id"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString();
        // Rows are keyed by customer and code. The second C1 entry for 0012345 replaced the first
        // (7891 gave way to 7892), while C2 gets a row of its own for the same code.
        QCOMPARE(rows, (QStringList{"C1|0012345|7892", "C2|0012345|5555"}));
    }

    // The whole-file entry points of both windows.
    void wholeFiles()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("insert into produtos (produto_id, codigo_barra) values ('0000001', '7891')"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, codigo_barra) values ('0000002', '7892')"));
        QTemporaryDir dir;

        const QString text = dir.filePath(QStringLiteral("itens.txt"));
        QVERIFY(writeFile(text, "7891;4\r\nsem separador\r\n7892;5\r\n"));
        ItemFileResult r = importQuantitiesFromText(db, text);
        QVERIFY(!r.complete);
        QCOMPARE(r.stoppedAtLine, 2);
        QCOMPARE(db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id='0000001'")).toInt(), 4);
        QVERIFY(db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id='0000002'")).isNull());

        const QString book = dir.filePath(QStringLiteral("itens.xlsx"));
        // Untyped cells are numbers: 2.5 rounds to 3 as a quantity, and 7892 and 7891 are the bar
        // codes.
        QVERIFY(writeZip(book, xlsxParts(sheetXml({{QStringLiteral("A1"), QString(), QStringLiteral("7892")},
                                                   {QStringLiteral("B1"), QString(), QStringLiteral("2.5")},
                                                   {QStringLiteral("A2"), QString(), QStringLiteral("7891")},
                                                   {QStringLiteral("B2"), QString(), QStringLiteral("1")}}),
                                         {})));
        r = importQuantitiesFromWorkbook(db, book);
        QVERIFY(r.complete);
        QCOMPARE(r.entries, 2);
        QCOMPARE(db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id='0000002'")).toInt(), 3);

        QList<std::pair<int, int>> progress;
        // The callback gets (done, total). The customer-code window of this book covers only the
        // selected row, so progress runs once, as (1, 1).
        r = importCustomerCodesFromWorkbook(db, QStringLiteral("C1"), book, [&](int done, int total) { progress.append({done, total}); });
        QVERIFY(r.complete);
        QCOMPARE(progress, (QList<std::pair<int, int>>{{1, 1}})); // selection on A1: row 1 only
        // The same row read as a customer code: 7892 pads to 0007892, and 2.5, shown as "2,5",
        // keeps its digits as bar code "25".
        QCOMPARE(db::scalar(db, QStringLiteral("select codigo_barra from produtos_cliente where produto_id='0007892'")).toString(),
                 QStringLiteral("25"));

        r = importCustomerCodesFromText(db, QStringLiteral("C1"), dir.filePath(QStringLiteral("missing.txt")));
        QVERIFY(!r.complete);
        QVERIFY(!r.error.isEmpty());
        // A text file handed to the workbook reader fails rather than being read as text.
        QVERIFY(!importQuantitiesFromWorkbook(db, text).complete);
    }

    void dictionaryExport()
    {
        ProgramFolderFixture folder;
        QSqlDatabase db = folder.open();
        db::exec(db, QStringLiteral("insert into produtos (produto_id, codigo_barra, embalagem_padrao) values ('0000001', '7891', 12)"));
        db::exec(db, QStringLiteral("insert into produtos (produto_id, codigo_barra, embalagem_padrao) values ('0000002', null, null)"));
        // 'Ç7' checks the character encoding of the export file.
        db::exec(db, QStringLiteral("insert into produtos (produto_id, codigo_barra, embalagem_padrao) values ('0000003', 'Ç7', 1)"));

        // The dictionary goes to an Arquivos folder under the program folder.
        QCOMPARE(dictionaryFolder(), QDir(folder.path()).filePath(QStringLiteral("Arquivos")));
        QList<int> progress;
        DictionaryResult r = exportProductDictionary(db, dictionaryFolder(), [&](int p) { progress << p; });
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.path, QDir(dictionaryFolder()).filePath(QStringLiteral("Dicionarios de produtos modelo 2.TXT")));
        QCOMPARE(r.lines, 3);
        // One report at the start, then done * 100 / total rounded down after each product: 100 /
        // 3 = 33, 200 / 3 = 66, 300 / 3 = 100.
        QCOMPARE(progress, (QList<int>{0, 33, 66, 100}));
        // Each line is product;bar code;package;SIM, ending in CRLF. A null shows as an empty
        // field, and Ç is written as the single byte 0xC7 rather than as UTF-8.
        QCOMPARE(readAll(r.path), QByteArray("0000001;7891;12;SIM\r\n0000002;;;SIM\r\n0000003;\xC7""7;1;SIM\r\n"));

        // A second export replaces the first.
        db::exec(db, QStringLiteral("delete from produtos where produto_id<>'0000001'"));
        // The same fixed file name is reused and its content is replaced, not appended to.
        r = exportProductDictionary(db, dictionaryFolder());
        QVERIFY(r.ok);
        QCOMPARE(readAll(r.path), QByteArray("0000001;7891;12;SIM\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestItemImport)
#include "test_item_import.moc"
