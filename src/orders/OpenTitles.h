#pragma once

#include "base/Money.h"
#include "orders/RowTableModel.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace quorvel::orders {

// One open title of a customer.
struct TitleRow
{
    QString razaoSocial;
    QString documento;
    QDate emissao;
    QDate vencimento;
    Money valor;
    bool overdue = false;
};

// A title is overdue when it fell due before today minus two days.
bool isOverdue(const QDate &vencimento, const QDate &today);

// The titles whose customer exists: overdue ones first, then by customer
// name, due date and document. Throws db::DbError.
QList<TitleRow> loadTitles(const QSqlDatabase &db, const QDate &today);

// "R$  ,0.00;-R$  ,0.00": "R$  1.234,50", "-R$  3,00".
QString titleValueText(Money value);
// Footer: "R$ ,0.00" for the sum, ",0" for the count.
QString titleSumText(Money value);
QString titleCountText(qint64 count);

class OpenTitlesModel : public RowTableModel<TitleRow>
{
    Q_OBJECT
public:
    enum Column { RazaoSocial, Documento, DtaEmissao, DtaVencimento, Valor, ColumnCount };
    // The value as a number, for sums and sorting; dates as QDate.
    enum Role { SortRole = Qt::UserRole + 1, OverdueRole };

    explicit OpenTitlesModel(QObject *parent = nullptr) : RowTableModel(ColumnCount, parent) {}

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// Sum of "Valor" and number of rows over the rows a (filtered) model shows.
struct TitlesFooter
{
    Money sum;
    qint64 count = 0;
};
TitlesFooter titlesFooter(const QAbstractItemModel &model);

} // namespace quorvel::orders
