/*
 * Builds small spreadsheet files in memory for the import tests. For .xlsx, sheetXml and
 * sharedStringsXml produce XML parts, xlsxParts gathers them into a package map with a second
 * sheet meant to catch wrong readers, and writeZip stores the map as an archive. For .xls,
 * biffWorkbook encodes cells as a stream of little-endian records built with putU16, putU32,
 * record and bof. compoundFile then wraps that stream in a minimal compound file, which writeFile
 * saves. readAll reads any file back whole.
 */
#pragma once

// Small workbooks written by the tests themselves: .xlsx through libzip,
// .xls as a BIFF8 stream inside a compound file.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <zip.h>

#include <cstring>

namespace quorvel::test {

// ------------------------------------------------------------------ xlsx

struct XlsxCell
{
    QString ref;  // "A1"
    QString type; // "s", "inlineStr", "n", "str", "b" or empty
    // Written inside is/t for inlineStr cells and inside v otherwise; for type s it is an index
    // into the shared strings list.
    QString value;
};

inline QString xmlEscape(QString s)
{
    // The ampersand is replaced first so the ampersands of the &lt; and &gt; entities added
    // afterwards are not escaped a second time.
    return s.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;")).replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

// The worksheet part: cells grouped into rows by their reference, and an
// optional selection.
inline QByteArray sheetXml(const QList<XlsxCell> &cells, const QString &activeCell = QString(), const QString &extraView = QString())
{
    QString rows;
    QString currentRow;
    for (const XlsxCell &c : cells) {
        // A cell's row number is the digits of its reference, so B12 belongs to row 12.
        QString rowNumber;
        for (QChar ch : c.ref)
            if (ch.isDigit())
                rowNumber += ch;
        // A new row element opens whenever the row number changes, so cells must be listed row by
        // row: A1, B1, A2 gives two rows, while A1, A2, B1 gives three row elements with row 1
        // twice.
        if (rowNumber != currentRow) {
            if (!currentRow.isEmpty())
                rows += QStringLiteral("</row>");
            rows += QStringLiteral("<row r=\"%1\">").arg(rowNumber);
            currentRow = rowNumber;
        }
        QString cell = QStringLiteral("<c r=\"%1\"").arg(c.ref);
        if (!c.type.isEmpty())
            cell += QStringLiteral(" t=\"%1\"").arg(c.type);
        cell += QLatin1Char('>');
        if (c.type == QLatin1String("inlineStr"))
            cell += QStringLiteral("<is><t>%1</t></is>").arg(xmlEscape(c.value));
        else
            cell += QStringLiteral("<v>%1</v>").arg(xmlEscape(c.value));
        rows += cell + QStringLiteral("</c>");
    }
    // Closes the last open row; with no cells sheetData stays empty.
    if (!currentRow.isEmpty())
        rows += QStringLiteral("</row>");
    QString views;
    // sheetViews is written only when there is an active cell or extra view markup; extraView goes
    // before the selection.
    if (!activeCell.isEmpty() || !extraView.isEmpty()) {
        views = QStringLiteral("<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">") + extraView;
        if (!activeCell.isEmpty())
            views += QStringLiteral("<selection activeCell=\"%1\" sqref=\"%1\"/>").arg(activeCell);
        views += QStringLiteral("</sheetView></sheetViews>");
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">%1<sheetData>%2</sheetData></worksheet>")
        .arg(views, rows)
        .toUtf8();
}

// count and uniqueCount are both the list size, so each entry counts as used once; xml:space keeps
// leading and trailing blanks in every string.
inline QByteArray sharedStringsXml(const QStringList &strings)
{
    QString items;
    for (const QString &s : strings)
        items += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(xmlEscape(s));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "count=\"%1\" uniqueCount=\"%1\">%2</sst>")
        .arg(strings.size())
        .arg(items)
        .toUtf8();
}

// A workbook whose first sheet is `firstSheet`; a second sheet with other
// content is listed after it (and before it in the relationships) so that
// readers that take the wrong one are caught.
inline QMap<QString, QByteArray> xlsxParts(const QByteArray &firstSheet, const QStringList &shared)
{
    QMap<QString, QByteArray> parts;
    // QMap keeps parts in key order, which also sets the order of the entries writeZip adds to the
    // archive.
    parts[QStringLiteral("[Content_Types].xml")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    parts[QStringLiteral("_rels/.rels")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    // Plan1 comes first in the sheets list but refers to rId3, whose target is the absolute
    // /xl/worksheets/sheet1.xml; Plan2 refers to rId1, listed first, with a target relative to
    // xl/.
    parts[QStringLiteral("xl/workbook.xml")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Plan1\" sheetId=\"1\" r:id=\"rId3\"/><sheet name=\"Plan2\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
        "</Relationships>";
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] = firstSheet;
    // The second sheet holds 999 in A1 and A2 and selects A99, values a reader should never return
    // for the first sheet.
    parts[QStringLiteral("xl/worksheets/sheet2.xml")] = sheetXml({{QStringLiteral("A1"), QString(), QStringLiteral("999")},
                                                                  {QStringLiteral("A2"), QString(), QStringLiteral("999")}},
                                                                 QStringLiteral("A99"));
    parts[QStringLiteral("xl/sharedStrings.xml")] = sharedStringsXml(shared);
    return parts;
}

// Writes the parts as a zip archive with libzip.
inline bool writeZip(const QString &path, const QMap<QString, QByteArray> &parts)
{
    // Removes any old file first; a failed remove is ignored because zip_open truncates as well.
    QFile::remove(path);
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        // The final 0 tells libzip not to free the buffer; it reads straight from the QByteArray
        // data in parts.
        zip_source_t *source = zip_source_buffer(zip, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        // On any failure the archive is dropped with zip_discard, so nothing is written, and false
        // is returned.
        if (!source || zip_file_add(zip, it.key().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0; // the buffers live until here
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The open result is not checked; a file that cannot be opened yields an empty array.
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// ------------------------------------------------------------------- xls

struct XlsCell
{
    int row; // from 0
    int column;
    // Chooses whether string or number is written for the cell.
    bool text;
    QString string; // text cells
    double number;  // number cells
};

inline void putU16(QByteArray &b, quint16 v)
{
    // Appends v in little-endian order whatever the host order; putU32 does the same with four
    // bytes.
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}
inline void putU32(QByteArray &b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}
// Each record is a 16-bit type, a 16-bit data length and the data, so data must stay under 65536
// bytes; the 4200-byte padding record fits.
inline void record(QByteArray &stream, quint16 type, const QByteArray &data)
{
    putU16(stream, type);
    putU16(stream, quint16(data.size()));
    stream += data;
}

// The same fields serve both substreams; only kind differs between the globals call and the
// worksheet call.
inline QByteArray bof(quint16 kind)
{
    QByteArray d;
    putU16(d, 0x0600);
    putU16(d, kind);
    putU16(d, 0x0DBB);
    putU16(d, 0x07CC);
    putU32(d, 0);
    putU32(d, 0x06);
    return d;
}

// A BIFF8 workbook stream with one worksheet. `selection` is the row (from
// 0) of the selected cell, or -1 for none; with `splitPane` the sheet has a
// PANE record whose active pane (0) holds the selection, and a decoy
// selection of row 0 sits in pane 3.
inline QByteArray biffWorkbook(const QList<XlsCell> &cells, int selection, bool splitPane = false)
{
    // Distinct texts in order of first appearance; a cell's label record stores its position in
    // this list as its shared string index.
    QStringList strings;
    for (const XlsCell &c : cells)
        if (c.text && !strings.contains(c.string))
            strings << c.string;

    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    QByteArray codepage;
    putU16(codepage, 0x04B0);
    record(globals, 0x0042, codepage);
    QByteArray sst;
    // Total and unique counts are equal because duplicates were removed above; each string then
    // follows as its character count, the flag byte and its UTF-16 units.
    putU32(sst, quint32(strings.size()));
    putU32(sst, quint32(strings.size()));
    for (const QString &s : strings) {
        putU16(sst, quint16(s.size()));
        sst.append(char(1)); // UTF-16
        for (QChar ch : s)
            putU16(sst, ch.unicode());
    }
    record(globals, 0x00FC, sst);
    // Keeps the stream above the compound file's small-stream limit.
    record(globals, 0x1234, QByteArray(4200, '\0'));
    // Offset of the BOUNDSHEET record's header in globals, kept so its position field can be
    // patched once the globals size is known.
    const qsizetype boundsheetAt = globals.size();
    QByteArray boundsheet;
    putU32(boundsheet, 0); // patched below
    boundsheet.append(char(0));
    boundsheet.append(char(0));
    // 5 is the length of Plan1, which follows as one byte per character.
    boundsheet.append(char(5));
    boundsheet.append(char(0));
    boundsheet.append("Plan1");
    record(globals, 0x0085, boundsheet);
    record(globals, 0x000A, QByteArray());

    QByteArray sheet;
    record(sheet, 0x0809, bof(0x0010));
    int rows = 0;
    int columns = 0;
    for (const XlsCell &c : cells) {
        // rows and columns end one past the highest index, so a cell at row 2, column 1 gives 3
        // rows and 2 columns for the dimensions record.
        rows = qMax(rows, c.row + 1);
        columns = qMax(columns, c.column + 1);
    }
    QByteArray dimensions;
    putU32(dimensions, 0);
    putU32(dimensions, quint32(rows));
    putU16(dimensions, 0);
    putU16(dimensions, quint16(columns));
    putU16(dimensions, 0);
    record(sheet, 0x0200, dimensions);
    // Each cell record starts with row, column and a zero format index; text cells then carry the
    // shared string index, number cells the raw 8 bytes of the double.
    for (const XlsCell &c : cells) {
        QByteArray d;
        putU16(d, quint16(c.row));
        putU16(d, quint16(c.column));
        putU16(d, 0);
        if (c.text) {
            putU32(d, quint32(strings.indexOf(c.string)));
            record(sheet, 0x00FD, d);
        } else {
            char raw[8];
            std::memcpy(raw, &c.number, 8);
            d.append(raw, 8);
            record(sheet, 0x0203, d);
        }
    }
    QByteArray window2;
    putU16(window2, 0x06B6);
    putU16(window2, 0);
    putU16(window2, 0);
    putU32(window2, 0x40);
    putU16(window2, 0);
    putU16(window2, 0);
    putU32(window2, 0);
    record(sheet, 0x023E, window2);
    // Writes one selection: the pane number, the active row at column 0, and a one-range list
    // spanning only that row.
    auto selectionRecord = [&sheet](quint8 pane, int row) {
        QByteArray d;
        d.append(char(pane));
        putU16(d, quint16(row));
        putU16(d, 0);
        putU16(d, 0);
        putU16(d, 1);
        putU16(d, quint16(row));
        putU16(d, quint16(row));
        d.append(char(0));
        d.append(char(0));
        record(sheet, 0x001D, d);
    };
    // With a split, pane 3 gets a selection of row 0 before the wanted one, so a reader that takes
    // the first selection record, or pane 3, returns row 0.
    if (splitPane) {
        QByteArray pane;
        putU16(pane, 0);
        putU16(pane, 3);
        putU16(pane, 3);
        putU16(pane, 0);
        pane.append(char(0)); // active pane: bottom right
        pane.append(char(0));
        record(sheet, 0x0041, pane);
        selectionRecord(3, 0);
    }
    if (selection >= 0)
        selectionRecord(splitPane ? 0 : 3, selection);
    record(sheet, 0x000A, QByteArray());

    // globals.size() here is where the worksheet substream begins in the returned stream; it goes
    // 4 bytes past the record start, after type and length, into the placeholder.
    const quint32 sheetAt = quint32(globals.size());
    qToLittleEndian(sheetAt, globals.data() + boundsheetAt + 4);
    return globals + sheet;
}

// The stream as the only "Workbook" stream of a version 3 compound file.
inline QByteArray compoundFile(const QByteArray &workbook)
{
    // Sectors of 512 bytes the stream fills, rounded up: 4700 bytes gives (4700 + 511) / 512 = 10,
    // stored in sectors 1 to 10 after the FAT in sector 0, with the directory in sector 11.
    const quint32 sectors = quint32((workbook.size() + 511) / 512);
    // The single FAT sector holds 128 four-byte entries, so the FAT, the stream and the directory
    // together must fit in 128 sectors.
    Q_ASSERT(sectors + 2 <= 128);
    const quint32 directory = sectors + 1;
    QByteArray file;
    file.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.append(QByteArray(16, '\0'));
    putU16(file, 0x003E);
    putU16(file, 0x0003);
    putU16(file, 0xFFFE);
    putU16(file, 9);
    putU16(file, 6);
    file.append(QByteArray(6, '\0'));
    putU32(file, 0);          // directory sectors (version 3)
    putU32(file, 1);          // FAT sectors
    putU32(file, directory);  // first directory sector
    putU32(file, 0);          // transaction
    // A smaller stream would belong in the mini stream, which this file lacks; that is why
    // biffWorkbook pads its globals.
    putU32(file, 4096);       // small-stream limit
    putU32(file, 0xFFFFFFFE); // no mini FAT
    putU32(file, 0);
    putU32(file, 0xFFFFFFFE); // no DIFAT sectors
    putU32(file, 0);
    putU32(file, 0); // the FAT is sector 0
    // The header has 109 FAT sector slots; the first names sector 0 and the other 108 are unused,
    // bringing the header to 512 bytes.
    for (int i = 1; i < 109; ++i)
        putU32(file, 0xFFFFFFFF);
    Q_ASSERT(file.size() == 512);

    QByteArray fat;
    // Entry 0 describes sector 0, the FAT itself; entries 1 to sectors chain each stream sector to
    // the next, and the last ends the chain with 0xFFFFFFFE, as does the directory sector's entry
    // after it.
    putU32(fat, 0xFFFFFFFD);
    for (quint32 s = 1; s <= sectors; ++s)
        putU32(fat, s == sectors ? 0xFFFFFFFE : s + 1);
    putU32(fat, 0xFFFFFFFE);
    // Fills the rest of the FAT sector with unused entries.
    while (fat.size() < 512)
        putU32(fat, 0xFFFFFFFF);
    file += fat;

    QByteArray body = workbook;
    // Pads the stream to whole sectors so the directory starts exactly at sector sectors + 1.
    body.append(QByteArray(int(sectors * 512 - workbook.size()), '\0'));
    file += body;

    // Each directory entry is 128 bytes: a 64-byte UTF-16 name, its byte length counting the
    // terminator (18 for Workbook), type, colour, no siblings, the child, zeroed class, state and
    // times, then start sector and size.
    auto entry = [](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (QChar ch : name)
            putU16(e, ch.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        putU16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1));
        putU32(e, 0xFFFFFFFF);
        putU32(e, 0xFFFFFFFF);
        putU32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        putU32(e, start);
        putU32(e, size);
        putU32(e, 0);
        return e;
    };
    // The root points at entry 1, Workbook, which starts at sector 1 with the unpadded stream
    // size; the two empty entries fill the 512-byte directory sector.
    file += entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    file += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 1, quint32(workbook.size()));
    file += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    file += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    return file;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Fails unless the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace quorvel::test
