#pragma once

#include "orders/OpenTitles.h"
#include "widgets/SearchFilter.h"

#include <QSqlDatabase>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPainter;
class QPrinter;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace quorvel {

class WindowHost;

// "Relatório de Titulos": the customers' open titles, overdue ones first in
// bold red, with the footer sum and count of the rows shown, and printing.
class TFTitulos : public QWidget
{
    Q_OBJECT
public:
    explicit TFTitulos(QSqlDatabase db, QWidget *parent = nullptr);
    ~TFTitulos() override;

    static TFTitulos *open(WindowHost *home);

    void reload();

    // "Imprimir": a print preview of the rows shown.
    void ImprimirClick();
    // A4 landscape, margins 20 mm at the top and 12.7 mm elsewhere.
    static void configurePrinter(QPrinter &printer);
    // Draws the report's pages on `printer`; returns the number of pages.
    int printReport(QPrinter *printer) const;
    // "Data e Hora Impressão: " + date and time in the short formats.
    static QString printFooterText(const QDateTime &moment);

    QTableView *view() const { return m_view; }
    QLineEdit *searchBox() const { return m_search; }
    orders::OpenTitlesModel *model() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    QString footerSumText() const;
    QString footerCountText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateFooter();
    void placeFooter();

    QSqlDatabase m_db;
    orders::OpenTitlesModel *m_model;
    widgets::SearchFilterProxy *m_proxy;
    QTableView *m_view;
    QLineEdit *m_search;
    QWidget *m_footer;
    QLabel *m_count;
    QLabel *m_sum;
    bool m_shownOnce = false;
};

} // namespace quorvel
