/*
 * Reads the open titles from the database into rows, then shows them through a table model with
 * display text, sort values and overdue highlighting. It also totals what a model, possibly a
 * filtered proxy, currently shows for a footer. loadTitles marks each row overdue with the same
 * two-day rule the query uses to put overdue titles first. The model's SortRole hands back the raw
 * money value, which titlesFooter reads so it can add the values without parsing formatted text.
 */
#include "orders/OpenTitles.h"

#include "db/Columns.h"
#include "db/Connection.h"
#include "orders/OrderList.h"

#include <QFont>
#include <QSqlQuery>

namespace quorvel::orders {

bool isOverdue(const QDate &vencimento, const QDate &today)
{
    // With today on the 10th the limit is the 8th: a title due on the 7th is overdue, one due on
    // the 8th is not. An invalid (null) date is never overdue.
    return vencimento.isValid() && vencimento < today.addDays(-2);
}

QList<TitleRow> loadTitles(const QSqlDatabase &db, const QDate &today)
{
    QList<TitleRow> rows;
    // The computed "atraso" column (0 when due before the limit) is sort key 6, so overdue titles
    // come first. The limit is the same today minus two days that isOverdue uses.
    QSqlQuery q = db::exec(db,
                           QStringLiteral("select t.emissao, t.vencimento, t.documento, t.valor, c.razao_social,"
                                          " case when t.vencimento < cast(:limite as date) then 0 else 1 end as atraso"
                                          " from titulos t join clientes c on c.cliente_id=t.cliente_id"
                                          " order by 6, c.razao_social, t.vencimento, t.documento"),
                           {{":limite", today.addDays(-2)}});
    const db::Columns c(q);
    const int emissao = c["EMISSAO"], vencimento = c["VENCIMENTO"], documento = c["DOCUMENTO"], valor = c["VALOR"],
              razaoSocial = c["RAZAO_SOCIAL"];
    while (q.next()) {
        TitleRow r;
        r.emissao = q.value(emissao).toDate();
        r.vencimento = q.value(vencimento).toDate();
        r.documento = q.value(documento).toString();
        r.valor = Money::fromVariant(q.value(valor));
        r.razaoSocial = q.value(razaoSocial).toString();
        r.overdue = isOverdue(r.vencimento, today);
        rows << r;
    }
    return rows;
}

QString titleValueText(Money value)
{
    // A negative value is formatted from its absolute value with the minus sign placed before
    // "R$", so -3 becomes "-R$  3,00". Unlike titleSumText, two spaces follow the symbol.
    return value < Money(0) ? QStringLiteral("-R$  ") + moneyText(-value) : QStringLiteral("R$  ") + moneyText(value);
}

QString titleSumText(Money value)
{
    return value < Money(0) ? QStringLiteral("-R$ ") + moneyText(-value) : QStringLiteral("R$ ") + moneyText(value);
}

QString titleCountText(qint64 count)
{
    return wholeText(count);
}

QVariant OpenTitlesModel::data(const QModelIndex &index, int role) const
{
    const TitleRow *row = rowFor(index);
    if (!row)
        return {};
    const TitleRow &r = *row;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case RazaoSocial: return r.razaoSocial;
        case Documento: return r.documento;
        case DtaEmissao: return dateText(r.emissao);
        case DtaVencimento: return dateText(r.vencimento);
        case Valor: return titleValueText(r.valor);
        }
        return {};
    case SortRole:
        switch (index.column()) {
        case DtaEmissao: return r.emissao;
        case DtaVencimento: return r.vencimento;
        // The raw Money integer, not the text, so sorting is numeric and titlesFooter can rebuild
        // the exact value with Money::fromRaw.
        case Valor: return QVariant::fromValue(r.valor.raw());
        default: return data(index, Qt::DisplayRole);
        }
    case OverdueRole:
        return r.overdue;
    case Qt::ForegroundRole:
        if (r.overdue)
            return QColor(Qt::red);
        return {};
    case Qt::FontRole:
        if (r.overdue) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == Valor)
            return Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter).toInt();
        return {};
    }
    return {};
}

QVariant OpenTitlesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[ColumnCount] = {"Razão Social", "Documento", "Dta. Emissao", "Dta. Vencimento", "Valor"};
    // A section outside the five columns gives a null variant instead of reading past the array.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

TitlesFooter titlesFooter(const QAbstractItemModel &model)
{
    TitlesFooter f;
    const int rows = model.rowCount();
    // Reads only the rows the given model exposes, so a filtered proxy yields the filtered sum.
    // This relies on the proxy forwarding SortRole for the Valor column.
    for (int i = 0; i < rows; ++i)
        f.sum += Money::fromRaw(model.data(model.index(i, OpenTitlesModel::Valor), OpenTitlesModel::SortRole).toLongLong());
    f.count = rows;
    return f;
}

} // namespace quorvel::orders
