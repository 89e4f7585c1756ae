/*
 * Lists the open titles as of today in a sortable grid filtered by a search box, with a footer
 * giving the count and sum of the rows that pass the search, and prints those same rows. The model
 * feeds a SearchFilterProxy, and the view, the footer and printReport all read from the proxy, so
 * search and sort order apply to each of them. The footer labels are moved under the RazaoSocial
 * and Valor columns whenever a column is resized, the header geometry changes, the grid scrolls
 * sideways or the window is shown. Printing goes through a preview dialog that calls printReport
 * each time it renders.
 */
#include "orders/ui/TFTitulos.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "widgets/WindowHost.h"
#include "db/Connection.h"
#include "widgets/WindowSupport.h"
#include "widgets/GridTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

using namespace orders;
using namespace widgets;

namespace {

const QString kKey = QStringLiteral("TFTitulos");
// Used as the window title, the header panel caption, the print document name and each printed
// page's heading.
const QString kCaption = QStringLiteral("Relatório de Titulos");

} // namespace

TFTitulos::TFTitulos(QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_db(db), m_model(new OpenTitlesModel(this)), m_proxy(new SearchFilterProxy(this))
{
    setObjectName(kKey);
    setWindowTitle(kCaption);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // addHeaderPanel returns the print button, which is connected to ImprimirClick below.
    QPushButton *print = addHeaderPanel(this, layout, kCaption, QStringLiteral("Imprimir"), QStringLiteral("imprimir"));
    m_search = addSearchBox(this, layout);

    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterKeyColumn(-1);
    // Sorting compares the values the model returns for SortRole rather than the displayed text.
    m_proxy->setSortRole(OpenTitlesModel::SortRole);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("titulos"));
    m_view->setModel(m_proxy);
    grid::showEmptyMark(m_view);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->hide();
    m_view->setSortingEnabled(true);
    // Opens sorted by due date, earliest first.
    m_view->sortByColumn(OpenTitlesModel::DtaVencimento, Qt::AscendingOrder);
    m_view->setToolTip(QStringLiteral("Cor vermelha são os títulos vêncidos"));
    layout->addWidget(m_view, 1);

    m_footer = new QWidget(this);
    // The footer is given the search box's height; its labels are positioned by hand in
    // placeFooter, not by a layout.
    m_footer->setFixedHeight(m_search->sizeHint().height());
    m_count = new QLabel(m_footer);
    m_count->setObjectName(QStringLiteral("contagem"));
    m_sum = new QLabel(m_footer);
    m_sum->setObjectName(QStringLiteral("soma"));
    m_sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont footerFont = m_sum->font();
    footerFont.setBold(true);
    m_sum->setFont(footerFont);
    m_count->setFont(footerFont);
    layout->addWidget(m_footer);

    connect(print, &QPushButton::clicked, this, &TFTitulos::ImprimirClick);
    connect(m_search, &QLineEdit::textChanged, m_proxy, &SearchFilterProxy::setSearchText);
    // Inserts, removals, resets and layout changes (which include re-sorting and re-filtering) all
    // recompute the footer from the proxy.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_proxy, signal, this, &TFTitulos::updateFooter);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &TFTitulos::updateFooter);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &TFTitulos::updateFooter);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, &TFTitulos::placeFooter);
    connect(m_view->horizontalHeader(), &QHeaderView::geometriesChanged, this, &TFTitulos::placeFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TFTitulos::placeFooter);
    // Fills the footer once while the model is still empty.
    updateFooter();
}

TFTitulos::~TFTitulos() = default;

// An existing report is only brought forward, not re-read.
TFTitulos *TFTitulos::open(WindowHost *home)
{
    if (TFTitulos *existing = home->windows().find<TFTitulos>()) {
        home->showChild(kKey, existing);
        return existing;
    }
    auto *window = new TFTitulos(db::connection());
    home->showChild(kKey, window);
    return window;
}

// Positions are recalculated on every show because header sections only get real geometry once the
// view is visible.
void TFTitulos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        reload();
    }
    placeFooter();
}

// The titles are read relative to Clock::today(). On a database error the grid is emptied before
// the message appears.
void TFTitulos::reload()
{
    try {
        m_model->setRows(loadTitles(m_db, Clock::today()));
    } catch (const db::DbError &e) {
        qCWarning(lcOrders).noquote() << "Open titles could not be read:" << e.message();
        m_model->setRows({});
        PopUpMessage(QStringLiteral("Não foi possível ler os títulos.\r") + e.message(), mtError, mbClose, mrClose);
    }
    m_view->resizeColumnsToContents();
    updateFooter();
}

QString TFTitulos::footerSumText() const
{
    return titleSumText(titlesFooter(*m_proxy).sum);
}

QString TFTitulos::footerCountText() const
{
    return titleCountText(titlesFooter(*m_proxy).count);
}

// The count and sum cover only the rows the proxy currently passes.
void TFTitulos::updateFooter()
{
    const TitlesFooter f = titlesFooter(*m_proxy);
    m_sum->setText(titleSumText(f.sum));
    m_count->setText(titleCountText(f.count));
    placeFooter();
}

// A label's x is the section's viewport position plus the frame width, plus the row-header width
// when that is visible, inset 2 px on each side. For example, a Valor section at 100 that is 80
// wide, with a frame of 1, gives a label at 103 that is 76 wide; qMax keeps sections narrower than
// 4 from producing a negative width.
void TFTitulos::placeFooter()
{
    const QHeaderView *header = m_view->horizontalHeader();
    const int offset = m_view->frameWidth() + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    auto place = [&](QLabel *label, int column) {
        const int x = header->sectionViewportPosition(column) + offset;
        label->setGeometry(x + 2, 0, qMax(0, header->sectionSize(column) - 4), m_footer->height());
    };
    place(m_count, OpenTitlesModel::RazaoSocial);
    place(m_sum, OpenTitlesModel::Valor);
}

// Date and time use the system locale's short formats.
QString TFTitulos::printFooterText(const QDateTime &moment)
{
    const QLocale locale = QLocale::system();
    return QStringLiteral("Data e Hora Impressão: ") + locale.toString(moment.date(), QLocale::ShortFormat)
        + QLatin1Char(' ') + locale.toString(moment.time(), QLocale::ShortFormat);
}

void TFTitulos::configurePrinter(QPrinter &printer)
{
    // Left 12.7, top 20, right 12.7 and bottom 12.7 mm.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12.7, 20.0, 12.7, 12.7),
                                      QPageLayout::Millimeter));
    // The header and the footer are drawn inside the margins, 6.35 mm from
    // the paper's edges.
    printer.setFullPage(true);
    printer.setDocName(kCaption);
}

// Returns 0 when the painter cannot begin. With full-page printing the origin is the paper's
// corner, so the body is the paper minus the margins in device pixels: mm(v) is v * dpi / 25.4, so
// at 1200 dpi 12.7 mm is 600 px.
int TFTitulos::printReport(QPrinter *printer) const
{
    QPainter p;
    if (!p.begin(printer))
        return 0;
    const double dpi = printer->resolution();
    auto mm = [dpi](double v) { return v * dpi / 25.4; };
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    const QMarginsF margins = printer->pageLayout().margins(QPageLayout::Millimeter);
    const QRectF body(mm(margins.left()), mm(margins.top()), paper.width() - mm(margins.left() + margins.right()),
                      paper.height() - mm(margins.top() + margins.bottom()));
    const QString footerText = printFooterText(Clock::now());

    QFont headerFont(QStringLiteral("Tahoma"), 14, QFont::Bold);
    QFont footerFont(QStringLiteral("Tahoma"), 10);
    QFont cellFont(QStringLiteral("Tahoma"), 9);
    QFont boldCell = cellFont;
    boldCell.setBold(true);

    // Columns as the grid shows them, widths in proportion.
    QList<int> columns;
    double total = 0;
    const QHeaderView *header = m_view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        columns << logical;
        total += qMax(1, header->sectionSize(logical));
    }
    QList<double> widths;
    for (int c : columns)
        widths << body.width() * qMax(1, header->sectionSize(c)) / qMax(1.0, total);

    p.setFont(cellFont);
    // Rows are 1.4 times the font's line height.
    const double rowHeight = QFontMetricsF(cellFont, printer).height() * 1.4;
    int pages = 0;
    double y = 0;
    // Starts every page the same way: it counts the page, centres the caption between 6.35 mm and
    // the body top, places the time stamp 6.35 mm above the paper's bottom edge, draws the column
    // headers as the body's first row with a rule under it, and resets y below that row.
    auto decorate = [&] {
        ++pages;
        p.setPen(Qt::black);
        p.setFont(headerFont);
        p.drawText(QRectF(body.left(), mm(6.35), body.width(), body.top() - mm(6.35)), Qt::AlignHCenter | Qt::AlignTop,
                   kCaption + QLatin1Char('\n'));
        p.setFont(footerFont);
        const double footerHeight = QFontMetricsF(footerFont, printer).height();
        p.drawText(QRectF(body.left(), paper.height() - mm(6.35) - footerHeight, body.width(), footerHeight),
                   Qt::AlignLeft | Qt::AlignBottom, footerText);
        p.setFont(boldCell);
        double x = body.left();
        for (int i = 0; i < columns.size(); ++i) {
            const QRectF cell(x, body.top(), widths.at(i), rowHeight);
            p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       m_proxy->headerData(columns.at(i), Qt::Horizontal).toString());
            x += widths.at(i);
        }
        p.drawLine(QPointF(body.left(), body.top() + rowHeight), QPointF(body.right(), body.top() + rowHeight));
        y = body.top() + rowHeight;
    };
    // Breaks the page when the next row would pass the body's bottom.
    auto newPageIfFull = [&] {
        if (y + rowHeight > body.bottom()) {
            printer->newPage();
            decorate();
        }
    };

    decorate();
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        newPageIfFull();
        // The overdue flag is read from column 0 and applies to the whole row.
        const bool overdue = m_proxy->index(row, 0).data(OpenTitlesModel::OverdueRole).toBool();
        p.setFont(overdue ? boldCell : cellFont);
        p.setPen(overdue ? QColor(Qt::red) : QColor(Qt::black));
        double x = body.left();
        for (int i = 0; i < columns.size(); ++i) {
            const QModelIndex index = m_proxy->index(row, columns.at(i));
            const QVariant align = index.data(Qt::TextAlignmentRole);
            // Uses the model's alignment, or left otherwise; vertical centring is always added.
            const Qt::Alignment a = align.isValid() ? Qt::Alignment(align.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            p.drawText(QRectF(x, y, widths.at(i), rowHeight).adjusted(2, 0, -2, 0), int(a | Qt::AlignVCenter),
                       index.data().toString());
            x += widths.at(i);
        }
        y += rowHeight;
    }
    // The grid's footer: count under the first column, sum under "Valor".
    newPageIfFull();
    p.setPen(Qt::black);
    p.setFont(boldCell);
    p.drawLine(QPointF(body.left(), y), QPointF(body.right(), y));
    double x = body.left();
    for (int i = 0; i < columns.size(); ++i) {
        const QRectF cell = QRectF(x, y, widths.at(i), rowHeight).adjusted(2, 0, -2, 0);
        // The count and sum are printed only when their columns are visible.
        if (columns.at(i) == OpenTitlesModel::RazaoSocial)
            p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, footerCountText());
        else if (columns.at(i) == OpenTitlesModel::Valor)
            p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, footerSumText());
        x += widths.at(i);
    }
    p.end();
    return pages;
}

// The preview dialog calls printReport through paintRequested for each render, including when
// printing from the dialog.
void TFTitulos::ImprimirClick()
{
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Impressão"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) { printReport(target); });
    preview.exec();
}

} // namespace quorvel
