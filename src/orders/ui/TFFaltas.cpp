/*
 * A window that lists products back in stock, with a search box over every column and
 * spreadsheet-like value filters that open from a click on a column header. ColumnValueFilter sits
 * between ShortagesModel and the view, so a row must hold an allowed value in each filtered column
 * and then pass the inherited search filter. The list is read on first show and again when open()
 * finds the window already open. "Carregar itens" hands a request flagged shortagesFilter to
 * startNewOrder and then closes this window, and the row menu copies the focused row's bar code or
 * product code.
 */
#include "orders/ui/TFFaltas.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "widgets/WindowHost.h"
#include "db/Connection.h"
#include "orders/OrderList.h"
#include "widgets/WindowSupport.h"
#include "widgets/GridTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel {

using namespace orders;
using namespace widgets;

namespace orders {

void ColumnValueFilter::setAllowedValues(int column, const QSet<QString> &values)
{
    // An empty set removes the column's entry instead of storing it, so no column ever rejects
    // every row; invalidateFilter reruns the filter either way.
    if (values.isEmpty())
        m_allowed.remove(column);
    else
        m_allowed.insert(column, values);
    invalidateFilter();
}

// Reads the source model rather than the proxy, so the list offers every value of the column,
// including ones hidden by other filters; the first occurrence of each text is kept, and the empty
// text counts as a value.
QStringList ColumnValueFilter::distinctValues(int column) const
{
    QSet<QString> seen;
    QStringList out;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return out;
    for (int row = 0; row < source->rowCount(); ++row) {
        const QString value = source->index(row, column).data().toString();
        if (!seen.contains(value)) {
            seen.insert(value);
            out << value;
        }
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

bool ColumnValueFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Every column with an entry must accept the row. For example, if column 2 allows only "A" and
    // "B", a row whose manufacturer is "C" is rejected before the search text is checked.
    for (auto it = m_allowed.constBegin(); it != m_allowed.constEnd(); ++it) {
        const QString value = sourceModel()->index(sourceRow, it.key(), sourceParent).data().toString();
        if (!it.value().contains(value))
            return false;
    }
    return SearchFilterProxy::filterAcceptsRow(sourceRow, sourceParent);
}

} // namespace orders

namespace {
const QString kKey = QStringLiteral("TFFaltas");
} // namespace

TFFaltas::TFFaltas(QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_db(db), m_model(new ShortagesModel(this)), m_proxy(new ColumnValueFilter(this))
{
    setObjectName(kKey);
    setWindowTitle(QStringLiteral("Produtos que estavam em falta"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton *load = addHeaderPanel(this, layout, QStringLiteral("Produtos que estavam em falta"),
                                       QStringLiteral("Carregar itens"), QStringLiteral("carregar"));
    m_search = addSearchBox(this, layout);

    m_proxy->setSourceModel(m_model);
    // -1 makes the search text match against every column.
    m_proxy->setFilterKeyColumn(-1);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("faltas"));
    m_view->setModel(m_proxy);
    grid::showEmptyMark(m_view);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setToolTip(QStringLiteral("Clique no título da coluna para filtrar"));
    layout->addWidget(m_view, 1);

    connect(load, &QPushButton::clicked, this, &TFFaltas::CarregarItensClick);
    connect(m_search, &QLineEdit::textChanged, m_proxy, &widgets::SearchFilterProxy::setSearchText);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        QHeaderView *header = m_view->horizontalHeader();
        // Places the value list just below the clicked header section, at its left edge.
        const QPoint at(header->sectionViewportPosition(column), header->height());
        columnFilterMenu(column)->popup(header->viewport()->mapToGlobal(at));
    });

    m_rowMenu = new QMenu(this);
    m_rowMenu->addAction(QStringLiteral("Copiar Codigo de Barras"), this, &TFFaltas::CopiarCodigoBarraClick);
    m_rowMenu->addAction(QStringLiteral("Copiar Codigo Produto"), this, &TFFaltas::CopiarCodigoProdutoClick);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click on a row makes it current, so the copy actions use that row. A click on
        // empty space leaves the current row as it was and still opens the menu.
        const QModelIndex at = m_view->indexAt(pos);
        if (at.isValid())
            m_view->setCurrentIndex(at);
        m_rowMenu->popup(m_view->viewport()->mapToGlobal(pos));
    });
}

TFFaltas::~TFFaltas() = default;

TFFaltas *TFFaltas::open(WindowHost *home)
{
    // An open window is reused, shown and reread here, because showEvent reads only on the first
    // show.
    if (TFFaltas *existing = home->windows().find<TFFaltas>()) {
        home->showChild(kKey, existing);
        existing->reload();
        return existing;
    }
    auto *window = new TFFaltas(db::connection());
    // Set before the window is shown, so "Carregar itens" always has a way to start the order
    // window from the host.
    window->startNewOrder = [home](const order::OrderWindowRequest &request) { startNewOrderFromHome(home, request); };
    home->showChild(kKey, window);
    return window;
}

void TFFaltas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first read waits until the window is first shown; later shows keep the rows already
    // loaded.
    if (!m_shownOnce) {
        m_shownOnce = true;
        reload();
    }
}

void TFFaltas::reload()
{
    try {
        m_model->setRows(loadShortages(m_db, Clock::now()));
    } catch (const db::DbError &e) {
        qCWarning(lcOrders).noquote() << "Shortages could not be read:" << e.message();
        m_model->setRows({});
        PopUpMessage(QStringLiteral("Não foi possível ler os produtos.\r") + e.message(), mtError, mbClose, mrClose);
    }
    m_view->resizeColumnsToContents();
}

QMenu *TFFaltas::columnFilterMenu(int column)
{
    // A new menu is built on each click and deleted on close, so its check marks always match the
    // current allowed set.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QSet<QString> allowed = m_proxy->allowedValues(column);
    QAction *all = menu->addAction(grid::text("(Select All)"));
    // "(Select All)" clears the column's set, and an empty set lets every value through.
    connect(all, &QAction::triggered, this, [this, column] { m_proxy->setAllowedValues(column, {}); });
    menu->addSeparator();
    for (const QString &value : m_proxy->distinctValues(column)) {
        // Only the label changes for an empty value; the filter still stores the empty string.
        QAction *action = menu->addAction(value.isEmpty() ? QStringLiteral("(Vazios)") : value);
        action->setCheckable(true);
        action->setChecked(allowed.contains(value));
        connect(action, &QAction::toggled, this, [this, column, value](bool on) {
            // Each toggle rereads the current set instead of using a captured copy, so several
            // toggles in one menu add up. Unchecking the last value empties the set, which means
            // every value again.
            QSet<QString> values = m_proxy->allowedValues(column);
            if (on)
                values.insert(value);
            else
                values.remove(value);
            m_proxy->setAllowedValues(column, values);
        });
    }
    return menu;
}

const ShortageRow *TFFaltas::focusedRow() const
{
    const QModelIndex current = m_view->currentIndex();
    // The view's index belongs to the proxy, so it is mapped to the source row before rowAt.
    return current.isValid() ? m_model->rowAt(m_proxy->mapToSource(current).row()) : nullptr;
}

void TFFaltas::CarregarItensClick()
{
    order::OrderWindowRequest request;
    request.shortagesFilter = true;
    // The guard skips the close if this window no longer exists once startNewOrder returns.
    QPointer<TFFaltas> self(this);
    if (startNewOrder)
        startNewOrder(request);
    if (self)
        closeChildWindow(self);
}

void TFFaltas::CopiarCodigoBarraClick()
{
    const ShortageRow *row = focusedRow();
    // With no focused row, an empty text is passed; the clipboard is set only when codeToCopy
    // returns a code.
    if (const auto code = OrderListActions::codeToCopy(row ? row->codigoBarra : QString()))
        copyToClipboard(*code);
}

void TFFaltas::CopiarCodigoProdutoClick()
{
    const ShortageRow *row = focusedRow();
    // Same as the bar-code copy, but with the product code of the focused row.
    if (const auto code = OrderListActions::codeToCopy(row ? row->produtoId : QString()))
        copyToClipboard(*code);
}

} // namespace quorvel
