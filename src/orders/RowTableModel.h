#pragma once

#include <QAbstractTableModel>
#include <QList>

namespace quorvel::orders {

// A read-only table of rows of one type, as the lists show them: the rows
// are replaced as a whole, every cell is selectable and none editable. A
// model derives from it, gives its column count and writes data() and
// headerData() for its row type.
template <typename Row>
class RowTableModel : public QAbstractTableModel
{
public:
    explicit RowTableModel(int columns, QObject *parent = nullptr) : QAbstractTableModel(parent), m_columns(columns) {}

    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    const QList<Row> &rows() const { return m_rows; }
    // Nothing past either end.
    const Row *rowAt(int row) const { return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

protected:
    // The row a cell of this model stands on; nothing for an invalid index.
    const Row *rowFor(const QModelIndex &index) const { return index.isValid() ? rowAt(index.row()) : nullptr; }

private:
    QList<Row> m_rows;
    int m_columns;
};

} // namespace quorvel::orders
