/*
 * Reads the first worksheet of an Excel file into a sparse Workbook of cell texts keyed by row and
 * column, and records the row of the active cell. load picks the reader from the file's first
 * bytes. For xlsx, libzip and QXmlStreamReader follow the relationships from the package root to
 * the workbook, its first sheet and the shared strings, with every part counted against one unpack
 * budget. Legacy xls files are first checked with CompoundFile and then read through freexl, while
 * their active row comes from the BIFF records directly. Numbers from either format go through
 * plainNumberText, so both give the same comma-decimal text.
 */
#include "integration/Workbook.h"

#include "integration/CompoundFile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <memory>

namespace quorvel::integration {

namespace {

// No part of a workbook of item lists comes near these; the limits keep a
// hostile archive (a small file that unpacks to gigabytes) from filling the
// memory: one part, and all the parts read from one archive together.
constexpr qint64 kMaxPartSize = 64 * 1024 * 1024;
constexpr qint64 kMaxUnpackedTotal = 96 * 1024 * 1024;

// A null `error` is allowed, and the message is then dropped.
void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// ---------------------------------------------------------------- xlsx

struct ZipCloser
{
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// `budget` is what the archive may still unpack; each part read takes its
// size from it.
std::optional<QByteArray> readPart(zip_t *zip, const QString &name, qint64 &budget)
{
    const QByteArray utf8 = name.toUtf8();
    // Part names are matched without regard to case.
    const zip_int64_t index = zip_name_locate(zip, utf8.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!file)
        return std::nullopt;
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        // The size test runs before the chunk is appended, so a part is rejected as soon as it
        // would pass the per-part cap or what is left of the budget. A read error and an over-size
        // part both come back as nullopt, the same as a missing part.
        if (n < 0 || out.size() + n > kMaxPartSize || out.size() + n > budget) {
            zip_fclose(file);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    // Only a part read in full is charged. For example, a 10 MiB sheet leaves 86 MiB of the 96 MiB
    // budget for the parts read after it.
    budget -= out.size();
    return out;
}

// OOXML writes characters that XML cannot hold as "_xHHHH_".
QString decodeEscapes(const QString &text)
{
    // Text without "_x" is returned without copying.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes seven characters, "_x", four hex digits and "_", so "_x000D_" becomes
        // the character with code 0x0D.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') && text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            // When the four characters are not hex, the underscore is copied as plain text and the
            // scan goes on at the next character.
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

// Text of a string item (<si> or <is>): every <t>, phonetic runs left out.
// The reader stands on the item's start element and ends on its end.
QString readStringItem(QXmlStreamReader &xml)
{
    // The item's own name is kept so that its matching end tag ends the loop. rPh elements are
    // counted so that `t` text inside phonetic runs is skipped, even when nested.
    const QString item = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == item)
                break;
        }
    }
    return decodeEscapes(text);
}

struct Relationship
{
    QString id;
    QString type;
    QString target;
};

QList<Relationship> readRelationships(const QByteArray &data)
{
    QList<Relationship> out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto attrs = xml.attributes();
            // External targets are skipped so they never become part names.
            if (attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            out.append({attrs.value(QLatin1String("Id")).toString(), attrs.value(QLatin1String("Type")).toString(),
                        attrs.value(QLatin1String("Target")).toString()});
        }
    }
    return out;
}

// A relationship target as a part name inside the archive.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    // A target starting with "/" is taken from the package root. Any other target is relative to
    // the folder of its source part, so "worksheets/sheet1.xml" from "xl/workbook.xml" gives
    // "xl/worksheets/sheet1.xml".
    QString path;
    if (target.startsWith(QLatin1Char('/'))) {
        path = target.mid(1);
    } else {
        const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        path = (slash < 0 ? QString() : sourcePart.left(slash + 1)) + target;
    }
    path = QDir::cleanPath(path);
    // A path that climbs above the package root gives an empty name, which callers treat as not
    // found.
    if (path.startsWith(QLatin1String("../")) || path == QLatin1String(".."))
        return QString();
    return path;
}

QString relsPartOf(const QString &part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A part with no folder gives
    // "_rels/<name>.rels".
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QStringList readSharedStrings(const QByteArray &data)
{
    QStringList out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        // Shared string indexes follow the order of the si elements.
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            out.append(readStringItem(xml));
    }
    return out;
}

// The r:id of the first <sheet> of the workbook part.
QString firstSheetRelation(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        // The first sheet listed in the workbook is used, whichever tab is active.
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                // The attribute is matched by its local name, so the relationship prefix does not
                // matter.
                if (a.name() == QLatin1String("id"))
                    return a.value().toString();
            }
            // A first sheet without an id gives an empty result, and later sheets are not tried.
            return QString();
        }
    }
    return QString();
}

QString cellText(const QString &type, const QString &value, const QString &inlineText, const QStringList &shared)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.trimmed().toInt(&ok);
        // A bad or out-of-range index gives an empty text, and readSheet then drops the cell.
        return ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
    }
    if (type == QLatin1String("inlineStr"))
        return inlineText;
    if (type == QLatin1String("str"))
        return decodeEscapes(value);
    if (type == QLatin1String("b"))
        return value.isEmpty() ? QString() : value.trimmed() == QLatin1String("1") ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
    // Error and date cells keep their stored text.
    if (type == QLatin1String("e") || type == QLatin1String("d"))
        return value;
    // Numeric and untyped cells are normalised, so "1.5E-2" becomes "0,015".
    return plainNumberText(value);
}

// False when the sheet holds more cells than a workbook may.
bool readSheet(const QByteArray &data, const QStringList &shared, Workbook &book)
{
    // `row` and `column` act as a cursor, so a row or cell without an "r" attribute follows the
    // one before it. Only the first sheetView supplies the pane and selections that decide the
    // active row.
    QXmlStreamReader xml(data);
    int row = 0;
    int column = 0;
    int views = 0;
    bool inFirstView = false;
    QString activePane = QStringLiteral("topLeft");
    QList<std::pair<QString, QString>> selections; // pane, activeCell

    while (!xml.atEnd()) {
        xml.readNext();
        // The end of the first sheetView stops pane and selection elements from counting.
        if (xml.isEndElement() && xml.name() == QLatin1String("sheetView"))
            inFirstView = false;
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        const auto attrs = xml.attributes();
        if (name == QLatin1String("sheetView")) {
            // True only for the first sheetView. The counter keeps later views out.
            inFirstView = views++ == 0;
        } else if (inFirstView && name == QLatin1String("pane")) {
            if (attrs.hasAttribute(QLatin1String("activePane")))
                activePane = attrs.value(QLatin1String("activePane")).toString();
        } else if (inFirstView && name == QLatin1String("selection")) {
            const QString pane = attrs.hasAttribute(QLatin1String("pane")) ? attrs.value(QLatin1String("pane")).toString()
                                                                             : QStringLiteral("topLeft");
            const QString active = attrs.hasAttribute(QLatin1String("activeCell")) ? attrs.value(QLatin1String("activeCell")).toString()
                                                                                    : QStringLiteral("A1");
            selections.append({pane, active});
        } else if (name == QLatin1String("row")) {
            bool ok = false;
            const int r = attrs.value(QLatin1String("r")).toInt(&ok);
            // A row without a readable number takes the next one after the previous row.
            row = ok ? r : row + 1;
            // Resetting the column gives the first unreferenced cell of a row column 1.
            column = 0;
        } else if (name == QLatin1String("c")) {
            const QString ref = attrs.value(QLatin1String("r")).toString();
            if (!ref.isEmpty()) {
                const auto pos = parseCellReference(ref);
                if (pos) {
                    row = pos->first;
                    column = pos->second;
                } else {
                    // The -1 also drops the cells without "r" that follow in the same row, until a
                    // readable reference or a new row.
                    column = -1; // unreadable reference: the cell is dropped
                }
            } else if (column >= 0) {
                ++column;
            }
            const QString type = attrs.value(QLatin1String("t")).toString();
            QString value;
            QString inlineText;
            // The cell's elements are consumed up to its end tag, so the outer loop carries on
            // after the cell.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == QLatin1String("v"))
                        value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    else if (xml.name() == QLatin1String("is"))
                        inlineText = readStringItem(xml);
                } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            // Cells outside the grid are skipped without error. Only a full cell store stops the
            // read.
            if (row >= 1 && row <= Workbook::MaxRows && column >= 1 && column <= Workbook::MaxColumns) {
                const QString text = cellText(type, value, inlineText, shared);
                // Empty texts are never stored, so they do not count against the cell limit.
                if (!text.isEmpty() && !book.setCell(row, column, text))
                    return false;
            }
        }
    }

    // The selection of the active pane; without one, the first selection.
    QString activeCell = selections.isEmpty() ? QStringLiteral("A1") : selections.first().second;
    for (const auto &s : selections) {
        if (s.first == activePane) {
            activeCell = s.second;
            break;
        }
    }
    // "activeCell" names one cell; tolerate a range by taking its start.
    activeCell = activeCell.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 0, 0);
    const auto pos = parseCellReference(activeCell);
    // An unreadable active cell falls back to row 1.
    book.setActiveRow(pos ? pos->first : 1);
    return true;
}

QString numberText(double value)
{
    // Fifteen significant digits with 'g' may give an exponent, which plainNumberText spells out:
    // 1e20 becomes "100000000000000000000" and 0.1 becomes "0,1".
    return plainNumberText(QString::number(value, 'g', 15));
}

} // namespace

// ---------------------------------------------------------------- public

bool Workbook::setCell(int row, int column, const QString &text)
{
    // Out-of-range cells are ignored and count as success.
    if (row < 1 || column < 1 || row > MaxRows || column > MaxColumns)
        return true;
    // Once the cell limit is reached, an existing cell may still be overwritten, but a new one is
    // refused.
    if (m_cells.size() >= MaxCells && !m_cells.contains(key(row, column)))
        return false;
    m_cells.insert(key(row, column), text);
    // m_lastRow only grows and tracks the highest row stored.
    if (row > m_lastRow)
        m_lastRow = row;
    return true;
}

QString Workbook::cell(int row, int column) const
{
    // A cell never set, or outside the grid, reads as an empty text.
    if (row < 1 || column < 1 || row > MaxRows || column > MaxColumns)
        return QString();
    return m_cells.value(key(row, column));
}

// "$AB$12" gives column 1*26+2 = 28 and row 12. Lower-case letters count the same as capitals, and
// only ASCII letters are taken.
std::optional<std::pair<int, int>> parseCellReference(QStringView ref)
{
    qsizetype i = 0;
    if (i < ref.size() && ref[i] == QLatin1Char('$'))
        ++i;
    qint64 column = 0;
    int letters = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // More than three letters or more than seven digits stop the parse early, which keeps
        // `column` and `row` small.
        if (++letters > 3)
            return std::nullopt;
        ++i;
    }
    if (letters == 0)
        return std::nullopt;
    if (i < ref.size() && ref[i] == QLatin1Char('$'))
        ++i;
    qint64 row = 0;
    int digits = 0;
    while (i < ref.size() && ref[i] >= QLatin1Char('0') && ref[i] <= QLatin1Char('9')) {
        row = row * 10 + (ref[i].unicode() - '0');
        if (++digits > 7)
            return std::nullopt;
        ++i;
    }
    // Trailing characters, row 0 and rows or columns past the grid are all rejected.
    if (digits == 0 || i != ref.size() || row < 1 || row > Workbook::MaxRows || column > Workbook::MaxColumns)
        return std::nullopt;
    return std::make_pair(int(row), int(column));
}

// Turns stored number text with a '.' point and an optional exponent into plain comma-decimal
// text. Anything that is not such a number comes back as `stored`, untrimmed. For example,
// "-1.25E2" has digits "125" with the point after one digit; the exponent moves the point to 3,
// giving "-125".
QString plainNumberText(const QString &stored)
{
    const QString text = stored.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    auto isDigit = [&text](qsizetype at) { return at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); };
    QString digits;
    qsizetype point = 0;
    while (isDigit(i))
        digits.append(text[i++]);
    point = digits.size();
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i))
            digits.append(text[i++]);
    }
    // Text with no digits, such as "." or a word, is not a number.
    if (digits.isEmpty())
        return stored;
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
            expNegative = text[i++] == QLatin1Char('-');
        int exponent = 0;
        if (!isDigit(i))
            return stored;
        while (isDigit(i)) {
            exponent = exponent * 10 + (text[i++].unicode() - '0');
            // The exponent is capped so that the zeros padded below stay bounded.
            if (exponent > 400)
                return stored;
        }
        point += expNegative ? -exponent : exponent;
    }
    if (i != text.size())
        return stored;
    QString whole;
    QString fraction;
    // "5E-3" gives point -2, so the fraction is "00" + "5" and the result is "0,005".
    if (point <= 0) {
        fraction = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        whole = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        whole = digits.left(point);
        fraction = digits.mid(point);
    }
    qsizetype lead = 0;
    while (lead < whole.size() && whole[lead] == QLatin1Char('0'))
        ++lead;
    whole = whole.mid(lead);
    qsizetype end = fraction.size();
    while (end > 0 && fraction[end - 1] == QLatin1Char('0'))
        --end;
    fraction.truncate(end);
    // An all-zero value gives "0" without a sign, so "-0.0" becomes "0".
    if (whole.isEmpty() && fraction.isEmpty())
        return QStringLiteral("0");
    QString out = negative ? QStringLiteral("-") : QString();
    out += whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        out += QLatin1Char(',') + fraction;
    return out;
}

std::optional<Workbook> Workbook::fromXlsx(const QByteArray &data, QString *error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The source borrows `data` without copying (freep 0), so `data` has to outlive the archive,
    // which is closed before this function returns.
    zip_source_t *source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &zerr);
    if (!source) {
        zip_error_fini(&zerr);
        setError(error, QStringLiteral("Arquivo Excel ilegível"));
        return std::nullopt;
    }
    ZipPtr zip(zip_open_from_source(source, ZIP_RDONLY, &zerr));
    zip_error_fini(&zerr);
    if (!zip) {
        // A failed open leaves the source with the caller, so it is freed here. After a successful
        // open the archive owns it.
        zip_source_free(source);
        setError(error, QStringLiteral("Arquivo Excel ilegível"));
        return std::nullopt;
    }

    qint64 budget = kMaxUnpackedTotal;
    // This default is used when the package has no root relationships or none of type
    // officeDocument.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (const auto rootRels = readPart(zip.get(), QStringLiteral("_rels/.rels"), budget)) {
        for (const Relationship &r : readRelationships(*rootRels)) {
            if (r.type.endsWith(QLatin1String("/officeDocument"))) {
                const QString part = resolveTarget(QString(), r.target);
                if (!part.isEmpty())
                    workbookPart = part;
                // The first officeDocument relationship decides, even if its target cannot be
                // resolved.
                break;
            }
        }
    }
    const auto workbookXml = readPart(zip.get(), workbookPart, budget);
    if (!workbookXml) {
        setError(error, QStringLiteral("Pasta de trabalho não encontrada no arquivo"));
        return std::nullopt;
    }
    const QString sheetId = firstSheetRelation(*workbookXml);
    QString sheetPart;
    QString sharedPart;
    // Parts are read in this order, and each one takes its size out of the shared budget: root
    // relationships, workbook, workbook relationships, sheet, shared strings.
    if (const auto rels = readPart(zip.get(), relsPartOf(workbookPart), budget)) {
        for (const Relationship &r : readRelationships(*rels)) {
            // An empty sheet id matches nothing, which leads to the "sheet not found" error below.
            if (!sheetId.isEmpty() && r.id == sheetId)
                sheetPart = resolveTarget(workbookPart, r.target);
            else if (r.type.endsWith(QLatin1String("/sharedStrings")))
                sharedPart = resolveTarget(workbookPart, r.target);
        }
    }
    if (sheetPart.isEmpty()) {
        setError(error, QStringLiteral("Planilha não encontrada no arquivo"));
        return std::nullopt;
    }
    // Without a sharedStrings relationship, the usual location next to the workbook is tried.
    if (sharedPart.isEmpty())
        sharedPart = resolveTarget(workbookPart, QStringLiteral("sharedStrings.xml"));
    const auto sheetXml = readPart(zip.get(), sheetPart, budget);
    if (!sheetXml) {
        setError(error, QStringLiteral("Planilha não encontrada no arquivo"));
        return std::nullopt;
    }
    QStringList shared;
    // A missing or over-size shared strings part is not an error. Cells of type "s" then come out
    // empty and are dropped.
    if (const auto sharedXml = readPart(zip.get(), sharedPart, budget))
        shared = readSharedStrings(*sharedXml);

    Workbook book;
    if (!readSheet(*sheetXml, shared, book)) {
        setError(error, QStringLiteral("A planilha tem mais de %1 células").arg(MaxCells));
        return std::nullopt;
    }
    return book;
}

std::optional<Workbook> Workbook::fromXls(const QString &path, QString *error)
{
    QFile file(path);
    // The size is checked before anything is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > xls::MaxFileSize) {
        setError(error, QStringLiteral("Não foi possível ler \"%1\"").arg(path));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // freexl trusts lengths it reads from the file; a container that breaks
    // the format's own limits never reaches it.
    {
        // The container check works on the copy in memory, while freexl below opens the file again
        // by its path.
        xls::CompoundFile cfb(bytes);
        if (!cfb.open() || !cfb.isSound({QStringLiteral("Workbook"), QStringLiteral("Book")})) {
            setError(error, QStringLiteral("Arquivo Excel ilegível"));
            return std::nullopt;
        }
    }

    const void *handle = nullptr;
    const QByteArray native = QFile::encodeName(path);
    int rc = freexl_open(native.constData(), &handle);
    // The closer is built after freexl_open and closes any handle it was given, whether or not the
    // open succeeded.
    struct Closer
    {
        const void *h;
        ~Closer()
        {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (rc != FREEXL_OK) {
        setError(error, QStringLiteral("Arquivo Excel ilegível (%1)").arg(rc));
        return std::nullopt;
    }
    // Worksheet 0 is the first sheet, matching the xlsx reader.
    rc = freexl_select_active_worksheet(handle, 0);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        setError(error, QStringLiteral("Planilha não encontrada no arquivo (%1)").arg(rc));
        return std::nullopt;
    }

    Workbook book;
    // freexl rows and columns count from 0 and are shifted to 1-based. Rows are capped here, and
    // columns past the grid are ignored by setCell.
    for (unsigned int r = 0; r < rows && r < unsigned(MaxRows); ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                continue;
            QString text;
            switch (value.type) {
            case FREEXL_CELL_INT:
                text = QString::number(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // Dates and times keep the text freexl gives for them.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (value.value.text_value)
                    text = QString::fromUtf8(value.value.text_value);
                break;
            default:
                break;
            }
            if (!text.isEmpty() && !book.setCell(int(r) + 1, int(c) + 1, text)) {
                setError(error, QStringLiteral("A planilha tem mais de %1 células").arg(MaxCells));
                return std::nullopt;
            }
        }
    }
    // An active row that cannot be read falls back to 1.
    book.setActiveRow(xlsActiveRow(bytes).value_or(1));
    return book;
}

std::optional<Workbook> Workbook::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Não foi possível ler \"%1\"").arg(path));
        return std::nullopt;
    }
    // peek leaves the read position alone, so readAll below still gets the whole file. "PK" marks
    // a zip archive, and any other start is treated as xls.
    const QByteArray head = file.peek(8);
    if (head.startsWith("PK")) {
        if (file.size() > xls::MaxFileSize) {
            setError(error, QStringLiteral("Arquivo grande demais: \"%1\"").arg(path));
            return std::nullopt;
        }
        return fromXlsx(file.readAll(), error);
    }
    // The file is closed before fromXls opens it again.
    file.close();
    return fromXls(path, error);
}

std::optional<int> xlsActiveRow(const QByteArray &fileData)
{
    xls::CompoundFile cfb(fileData);
    if (!cfb.open())
        return std::nullopt;
    // The workbook stream is looked up under either of its two names.
    const auto stream = cfb.stream({QStringLiteral("Workbook"), QStringLiteral("Book")});
    if (!stream)
        return std::nullopt;
    // The globals substream starts at offset 0 of the stream and has to begin with a record of
    // type 0x0809.
    const QList<xls::BiffRecord> globals = xls::substream(*stream, 0);
    if (globals.isEmpty() || globals.first().type != 0x0809)
        return std::nullopt;
    qint64 sheetAt = -1;
    for (const xls::BiffRecord &r : globals) {
        // Only the first worksheet entry is used. Its first four bytes give the offset of that
        // sheet's substream.
        if (r.type == 0x0085 && r.data.size() >= 6 && quint8(r.data[5]) == 0) { // BOUNDSHEET of a worksheet
            sheetAt = xls::u32(r.data, 0);
            break;
        }
    }
    // An offset outside the stream gives nullopt, not a read past its end.
    if (sheetAt < 0 || sheetAt >= stream->size())
        return std::nullopt;
    const QList<xls::BiffRecord> sheet = xls::substream(*stream, sheetAt);
    if (sheet.isEmpty() || sheet.first().type != 0x0809)
        return std::nullopt;
    int activePane = 3; // top left, when there is no PANE record
    QList<std::pair<int, int>> selections; // pane, row
    for (const xls::BiffRecord &r : sheet) {
        // When there are several PANE records, the last one seen sets the active pane.
        if (r.type == 0x0041 && r.data.size() >= 9) // PANE
            activePane = quint8(r.data[8]);
        else if (r.type == 0x001D && r.data.size() >= 3) // SELECTION
            selections.append({quint8(r.data[0]), int(xls::u16(r.data, 1)) + 1});
    }
    // As in the xlsx reader: the selection of the active pane, else the first selection, else row
    // 1. Selection rows count from 0 and were shifted by one above.
    for (const auto &s : selections) {
        if (s.first == activePane)
            return s.second;
    }
    if (!selections.isEmpty())
        return selections.first().second;
    return 1;
}

} // namespace quorvel::integration
