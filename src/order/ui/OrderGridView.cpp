/*
 * Shows the order grid through a sort proxy over OrderGridModel and sizes its columns. Callers
 * address rows by engine index, which is mapped through the model and the proxy in both
 * directions. One delegate tags each quantity editor with its grid and reports it to editorOpened.
 * Another draws a "+" button in the name cell of combo rows and emits comboButtonPressed when it
 * is clicked. fitColumns shrinks the shown columns in proportion so that they fit beside a name
 * column of about 36 characters. Widths the clerk drags are kept per font size, read from the
 * configuration the first time a size is used and written back by saveColumnWidths. m_fitting
 * keeps the grid's own resizes from being recorded as the clerk's widths.
 */
#include "order/ui/OrderGridView.h"

#include "base/Installation.h"
#include "widgets/GridTexts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace quorvel::order {

namespace {

// The dynamic property name under which each quantity editor stores its grid. gridOfEditor reads
// it back.
const char *const kEditorGrid = "quorvelGrid";

// Quantity editors carry their grid, so that the window can route their
// keys, and are announced to the grid's owner.
class QuantityDelegate : public QStyledItemDelegate
{
public:
    explicit QuantityDelegate(OrderGridView *grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            // The grid is stored as a QObject pointer so that gridOfEditor can cast it back. An
            // editor without the property yields a null grid there.
            editor->setProperty(kEditorGrid, QVariant::fromValue(static_cast<QObject *>(m_grid)));
            if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_grid->editorOpened)
                m_grid->editorOpened(line, index);
        }
        return editor;
    }

private:
    OrderGridView *m_grid;
};

// The "Nome Produto" cell: rows of products that belong to a combo carry a
// small "Abrir Combo" button at the right of the cell.
class ComboButtonDelegate : public QStyledItemDelegate
{
public:
    explicit ComboButtonDelegate(OrderGridView *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    static QRect buttonRect(const QRect &cell)
    {
        // The side is the cell height less 2, at most 20 and at least 8. A 16-pixel row gives 14,
        // a 30-pixel row gives 20 and a 6-pixel row gives 8.
        const int side = qMax(8, qMin(cell.height() - 2, 20));
        // The button sits flush with the right edge and is centred vertically. A cell at top 100
        // with height 16 gets a 14-pixel square starting at 101.
        return QRect(cell.right() - side, cell.top() + (cell.height() - side) / 2, side, side);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(OrderGridModel::ComboRole).toBool())
            return;
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("+");
        // Only the picture of a button is drawn; there is no widget behind it. editorEvent handles
        // the click.
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // The button reacts only to a left-button release inside its square. Returning true marks
        // the event handled, so the base delegate does not process it.
        if (event->type() == QEvent::MouseButtonRelease && index.data(OrderGridModel::ComboRole).toBool()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
                Q_EMIT m_grid->comboButtonPressed(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        // The tooltip appears only over the button; elsewhere in the cell the default tooltip
        // handling applies.
        if (event->type() == QEvent::ToolTip && index.data(OrderGridModel::ComboRole).toBool()
            && buttonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Abrir Combo"), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    OrderGridView *m_grid;
};

// The widest text a column usually shows, for its width.
const char *widthSample(int column)
{
    // The samples are measured with the grid font in preferredWidth and leastWidth. Text columns
    // return an empty sample, so their caption alone sets their width.
    switch (column) {
    case OrderGridModel::ColTributacao: return "W";
    case OrderGridModel::ColCodigoBarra: return "7891234567890";
    case OrderGridModel::ColEstoq: return "99999";
    case OrderGridModel::ColPrazo: return "999";
    case OrderGridModel::ColEmbalagem: return "9999";
    case OrderGridModel::ColPmc:
    case OrderGridModel::ColPreco:
    case OrderGridModel::ColPrecoLiquido:
    case OrderGridModel::ColValorSt: return "9.999,99";
    case OrderGridModel::ColDesconto: return "100,00%";
    case OrderGridModel::ColQuantidade: return "99999";
    case OrderGridModel::ColTotalSt:
    case OrderGridModel::ColTotalLiquido: return "99.999,99";
    default: return "";
    }
}

// The list field a column shows: the name of its width in Config.ini.
const char *fieldName(int column)
{
    // The order must follow the model's column numbers. These names are the keys of the saved
    // width string, so a saved entry under a renamed field no longer matches any column.
    static const char *const names[OrderGridModel::ColumnCount] = {
        "IMAGEM",  "TRIBUTACAO", "CODIGO_BARRA", "NOME_PRODUTO",  "NOME_FABRICANTE",
        "ESTOQUE", "ESTOQ",      "PRAZO_VIEW",   "EMBALAGEM_PADRAO", "PMC",
        "PRECO",   "DESCONTO",   "VALOR_ST",     "TOTAL_ST",      "PRECO_LIQUIDO",
        "QUANTIDADE", "TOTAL_LIQUIDO", "PRODUTO_ID", "TABELA_PROMOCIONAL_ID_COMBO", "COMBO",
        "PROMOCAO", "TOTAL_LIQ_ESTOQUE", "DESCONTO_FIN", "DATA_HORA_ALTERACAO", "CALCULO_PRAZO"};
    return column >= 0 && column < OrderGridModel::ColumnCount ? names[column] : "";
}

} // namespace

OrderGridView::OrderGridView(OrderGridModel *model, GridKind kind, QWidget *parent)
    : QTableView(parent), m_model(model), m_proxy(new QSortFilterProxyModel(this)), m_kind(kind)
{
    m_proxy->setSourceModel(model);
    // Sorting uses SortRole rather than the shown text.
    m_proxy->setSortRole(OrderGridModel::SortRole);
    setModel(m_proxy);
    grid::showEmptyMark(this);
    setSortingEnabled(true);
    // A column of -1 starts the grid unsorted, with rows in model order until a header is clicked.
    sortByColumn(-1, Qt::AscendingOrder);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setItemDelegateForColumn(OrderGridModel::ColQuantidade, new QuantityDelegate(this));
    setItemDelegateForColumn(OrderGridModel::ColNomeProduto, new ComboButtonDelegate(this));
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == OrderGridModel::ColImagem)
            Q_EMIT imageRequested(index);
    });
    // A column the clerk sizes keeps its width at this font size.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Only widths the clerk drags are recorded. The handler skips the grid's own changes
        // (m_fitting), zero widths, the name column and hidden columns, and stores each width
        // under the current font size.
        if (!m_fitting && width > 0 && column != OrderGridModel::ColNomeProduto && !isColumnHidden(column))
            m_userWidths[m_fontSize].insert(column, width);
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid())
            return;
        // The cell under the cursor becomes current first, so the menu acts on that row. A click
        // outside any row opens no menu.
        setCurrentIndex(index);
        Q_EMIT menuRequested(viewport()->mapToGlobal(pos));
    });
}

OrderGridView *OrderGridView::gridOfEditor(const QObject *editor)
{
    return qobject_cast<OrderGridView *>(editor->property(kEditorGrid).value<QObject *>());
}

int OrderGridView::engineIndexAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // Maps the view row to a source row, then to the engine index through the model. An invalid
    // index gives -1.
    return m_model->engineIndex(m_proxy->mapToSource(index).row());
}

int OrderGridView::viewRowOf(int engineIndex) const
{
    const int row = m_model->rowOf(engineIndex);
    // Gives -1 when the model has no row for that engine index.
    return row < 0 ? -1 : m_proxy->mapFromSource(m_model->index(row, 0)).row();
}

void OrderGridView::selectQuantity(int viewRow)
{
    setCurrentIndex(m_proxy->index(viewRow, OrderGridModel::ColQuantidade));
}

void OrderGridView::clearSort(Qt::SortOrder indicator)
{
    m_proxy->sort(-1);
    horizontalHeader()->setSortIndicator(-1, indicator);
}

void OrderGridView::applyFont(int size)
{
    m_model->setFontSize(size);
    m_fontSize = size;
    QFont rows = font();
    rows.setPointSize(size);
    const QFontMetrics fm(rows);
    setFont(rows);
    // Rows are 6 pixels taller than the font. A font height of 16 gives rows of 22 pixels.
    verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    // Saved widths for this size are loaded before fitting, so that fitColumns honours them.
    loadColumnWidths(size);
    fitColumns();
}

void OrderGridView::applyColumns(const OrderGridModel::Visibility &visibility)
{
    m_fitting = true; // hiding and showing resize the sections: not the clerk's widths
    for (int col = 0; col < OrderGridModel::ColumnCount; ++col)
        setColumnHidden(col, OrderGridModel::isColumnHidden(m_kind, col, visibility));
    m_fitting = false;
    fitColumns();
}

int OrderGridView::preferredWidth(int column) const
{
    const QFontMetrics fm(font());
    // The captions' margin: 24 pixels from a font size of 10
    // (which also shows the bar code), 6 below.
    const int margin = m_fontSize > 9 ? 24 : 6;
    const int caption = fm.horizontalAdvance(OrderGridModel::caption(column));
    const int sample = fm.horizontalAdvance(QLatin1String(widthSample(column)));
    // Example at size 10: a caption 40 pixels wide with a sample 60 pixels wide gets 60 + 24 = 84.
    switch (column) {
    case OrderGridModel::ColEst:
        return caption + 6;
    case OrderGridModel::ColTributacao:
        return std::max(caption, sample) + 6;
    case OrderGridModel::ColFabricante:
        return caption + margin;
    default:
        return std::max(caption, sample) + margin;
    }
}

int OrderGridView::leastWidth(int column) const
{
    const QFontMetrics fm(font());
    const int caption = fm.horizontalAdvance(OrderGridModel::caption(column));
    switch (column) {
    case OrderGridModel::ColCodigoBarra:
    case OrderGridModel::ColFabricante:
        // Shown shortened; the clerk can widen them.
        return caption / 2 + 4;
    case OrderGridModel::ColNomeProduto:
        return fm.averageCharWidth() * 14;
    case OrderGridModel::ColEst:
    case OrderGridModel::ColTributacao:
        return preferredWidth(column);
    default:
        // Figures are never cut: the width of the largest one and a little.
        return std::max(caption, fm.horizontalAdvance(QLatin1String(widthSample(column)))) + 6;
    }
}

void OrderGridView::fitColumns()
{
    // The guard stops re-entry and keeps the setColumnWidth calls below from being recorded as the
    // clerk's widths by the sectionResized handler.
    if (m_fitting)
        return;
    m_fitting = true;
    QHeaderView *header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    const QHash<int, int> own = m_userWidths.value(m_fontSize);

    // Every shown column but the name: what it wants and what it can give.
    QHash<int, int> wanted;
    QHash<int, int> least;
    int total = 0;
    int slack = 0;
    for (int col = 0; col < OrderGridModel::ColumnCount; ++col) {
        if (col == OrderGridModel::ColNomeProduto || isColumnHidden(col))
            continue;
        const int floor = leastWidth(col);
        int want = preferredWidth(col);
        int give = floor;
        if (own.contains(col)) {
            // The clerk's width stands; a figure column never below its figures.
            want = std::max(own.value(col), floor);
            give = want;
        }
        wanted.insert(col, want);
        least.insert(col, give);
        total += want;
        // slack adds up how far every column could shrink. A column with the clerk's width adds
        // nothing, since its give equals its want.
        slack += want - give;
    }
    // What is too much for the width with the name at a good width (36
    // characters), taken from each column in proportion to what it can
    // give.
    const int nameLeast = leastWidth(OrderGridModel::ColNomeProduto);
    const int available = viewport()->width() - QFontMetrics(font()).averageCharWidth() * 36;
    // available can be negative in a narrow viewport, and the clamp keeps the excess between 0 and
    // slack. For example, a total of 900 against 700 available is 200 too much; with a slack of
    // 150 the excess is 150, and with a slack of 300 it is 200.
    const int excess = std::clamp(total - available, 0, slack);
    int taken = 0;
    int given = 0;
    // The shares are cumulative. With an excess of 2, a slack of 3 and three columns that can each
    // give 1, the shares come out as 0, 1 and 1. Their sum is exact whatever order the hash is
    // walked in.
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        const int col = it.key();
        given += it.value() - least.value(col);
        // Rounded so that the columns together give exactly the excess.
        const int share = slack > 0 ? int(qint64(excess) * given / slack) - taken : 0;
        taken += share;
        header->setSectionResizeMode(col, QHeaderView::Interactive);
        // Each fitted column stays Interactive, so the clerk can still drag it.
        setColumnWidth(col, it.value() - share);
    }
    // The name takes the rest; when even the least widths do not fit, it
    // keeps its own least width and the grid scrolls.
    if (total - excess + nameLeast <= viewport()->width()) {
        // Stretch gives the name column whatever width is left.
        header->setSectionResizeMode(OrderGridModel::ColNomeProduto, QHeaderView::Stretch);
    } else {
        header->setSectionResizeMode(OrderGridModel::ColNomeProduto, QHeaderView::Interactive);
        setColumnWidth(OrderGridModel::ColNomeProduto, nameLeast);
    }
    m_fitting = false;
}

QString OrderGridView::widthsKey(int size) const
{
    return installation::config::gridWidths(objectName(), size).name;
}

void OrderGridView::loadColumnWidths(int size)
{
    // Widths are read once per size. A grid without an object name neither loads nor saves widths.
    // Entries with an unknown field, or with a width outside 1 to 4000, are ignored. For example,
    // "PMC=80;PRECO=abc" keeps PMC at 80 and drops PRECO, whose width reads as 0.
    if (m_userWidths.contains(size) || objectName().isEmpty())
        return;
    QHash<int, int> &widths = m_userWidths[size];
    const QString text = installation::configValue(widthsKey(size)).toString();
    for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString field = entry.section(QLatin1Char('='), 0, 0);
        const int width = entry.section(QLatin1Char('='), 1).toInt();
        for (int col = 0; col < OrderGridModel::ColumnCount; ++col) {
            if (field == QLatin1String(fieldName(col)) && width > 0 && width <= 4000)
                widths.insert(col, width);
        }
    }
}

void OrderGridView::saveColumnWidths() const
{
    if (objectName().isEmpty())
        return;
    // Writes every font size used in this run, each under its own key.
    for (auto font = m_userWidths.constBegin(); font != m_userWidths.constEnd(); ++font) {
        QStringList entries;
        for (int col = 0; col < OrderGridModel::ColumnCount; ++col) {
            if (font.value().contains(col))
                entries << QStringLiteral("%1=%2").arg(QLatin1String(fieldName(col))).arg(font.value().value(col));
        }
        // An empty set is written, clearing what was saved before, only when the key already
        // exists, so no empty keys are created.
        if (!entries.isEmpty() || installation::configValue(widthsKey(font.key())).isValid())
            installation::setConfigValue(widthsKey(font.key()), entries.join(QLatin1Char(';')));
    }
}

// A zero-delay timer runs the fit after the resize is processed, once the viewport's new width is
// in place.
bool OrderGridView::viewportEvent(QEvent *event)
{
    // The width changes with the window and with the vertical scroll bar.
    if (event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &OrderGridView::fitColumns);
    return QTableView::viewportEvent(event);
}

} // namespace quorvel::order
