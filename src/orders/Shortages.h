#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace quorvel::orders {

// A product that came back into stock.
struct ShortageRow
{
    QString codigoBarra;
    QString produtoId;
    QString nomeProduto;
    QString nomeFabricante;
};

// Products with new stock above 0 seen since `now` minus two days, once
// each, by manufacturer and product name. Throws db::DbError.
QList<ShortageRow> loadShortages(const QSqlDatabase &db, const QDateTime &now);

class ShortagesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { CodigoBarra, NomeProduto, Fabricante, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<ShortageRow> rows);
    const ShortageRow *rowAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<ShortageRow> m_rows;
};

} // namespace quorvel::orders
