#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace quorvel::integration {

// The first sheet of a workbook as cell texts, and the row of the cell that
// was selected when the workbook was saved. Reads .xlsx (zip of XML parts)
// and .xls (BIFF8 in a compound file) without any office suite.
//
// Cell texts: strings as written; numbers in their plain decimal form with
// the decimal comma ("2,5", "7891234567890"); booleans "VERDADEIRO" and
// "FALSO"; error and date cells as stored.
class Workbook
{
public:
    // Chooses the reader by the file's first bytes.
    static std::optional<Workbook> load(const QString &path, QString *error = nullptr);
    static std::optional<Workbook> fromXlsx(const QByteArray &data, QString *error = nullptr);
    static std::optional<Workbook> fromXls(const QString &path, QString *error = nullptr);

    // Rows and columns count from 1; a cell that does not exist is empty.
    QString cell(int row, int column) const;
    // The selected cell's row (1 when the file names none).
    int activeRow() const { return m_activeRow; }
    // The last row that holds a cell (0 for an empty sheet).
    int lastRow() const { return m_lastRow; }
    int cellCount() const { return int(m_cells.size()); }

    // False once the sheet holds MaxCells cells (the cell is not kept).
    bool setCell(int row, int column, const QString &text);
    void setActiveRow(int row) { m_activeRow = row; }

    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    // An item list has a few thousand rows of a few columns; a sheet with
    // more cells than this is refused rather than held in memory.
    static constexpr int MaxCells = 1000000;

private:
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    QHash<quint64, QString> m_cells;
    int m_activeRow = 1;
    int m_lastRow = 0;
};

// "1.5E-3" -> "0,0015", "2.50" -> "2,5", "-0" -> "0": the number text of a
// workbook cell in plain decimal form with the decimal comma. A text that is
// not a number is returned as it is.
QString plainNumberText(const QString &stored);

// "B40" -> row 40, column 2; nullopt when the reference is not one cell
// inside the sheet's limits. "$B$40" is accepted too.
std::optional<std::pair<int, int>> parseCellReference(QStringView ref);

// The selected row of the first sheet of a BIFF8 workbook, read from the
// compound file's "Workbook" stream (its SELECTION record). nullopt when
// the file cannot be read that far.
std::optional<int> xlsActiveRow(const QByteArray &fileData);

} // namespace quorvel::integration
