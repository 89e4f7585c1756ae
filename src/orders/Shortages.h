#pragma once

#include "orders/RowTableModel.h"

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

class ShortagesModel : public RowTableModel<ShortageRow>
{
    Q_OBJECT
public:
    enum Column { CodigoBarra, NomeProduto, Fabricante, ColumnCount };

    explicit ShortagesModel(QObject *parent = nullptr) : RowTableModel(ColumnCount, parent) {}

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

} // namespace quorvel::orders
