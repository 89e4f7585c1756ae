#pragma once

#include "order/OrderWindowRequest.h"
#include "orders/Shortages.h"
#include "widgets/SearchFilter.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;
class QTableView;

namespace quorvel {

class WindowHost;

namespace orders {

// Search text over all columns plus, per column, the values a spreadsheet-
// like filter list lets through.
class ColumnValueFilter : public widgets::SearchFilterProxy
{
    Q_OBJECT
public:
    using SearchFilterProxy::SearchFilterProxy;
    // Empty set: every value.
    void setAllowedValues(int column, const QSet<QString> &values);
    QSet<QString> allowedValues(int column) const { return m_allowed.value(column); }
    // The distinct texts of a column in the source model, sorted.
    QStringList distinctValues(int column) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QHash<int, QSet<QString>> m_allowed;
};

} // namespace orders

// "Produtos que estavam em falta": products back in stock in the last two
// days, to be loaded into a new order.
class TFFaltas : public QWidget
{
    Q_OBJECT
public:
    explicit TFFaltas(QSqlDatabase db, QWidget *parent = nullptr);
    ~TFFaltas() override;

    // Brings the window forward and rereads its list, or opens it.
    static TFFaltas *open(WindowHost *home);

    // How "Carregar itens" starts the order window.
    std::function<void(const order::OrderWindowRequest &)> startNewOrder;

    void reload();
    void CarregarItensClick();
    void CopiarCodigoBarraClick();
    void CopiarCodigoProdutoClick();
    // The spreadsheet-like value list of a column.
    QMenu *columnFilterMenu(int column);

    const orders::ShortageRow *focusedRow() const;
    QTableView *view() const { return m_view; }
    QLineEdit *searchBox() const { return m_search; }
    orders::ShortagesModel *model() const { return m_model; }
    orders::ColumnValueFilter *proxy() const { return m_proxy; }
    QMenu *rowMenu() const { return m_rowMenu; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QSqlDatabase m_db;
    orders::ShortagesModel *m_model;
    orders::ColumnValueFilter *m_proxy;
    QTableView *m_view;
    QLineEdit *m_search;
    QMenu *m_rowMenu;
    bool m_shownOnce = false;
};

} // namespace quorvel
