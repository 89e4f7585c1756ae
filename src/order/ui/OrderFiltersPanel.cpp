/*
 * Builds the order window's filter strip and turns what is checked into product queries. The
 * constructor lays out two checkable name lists, each with select-all and clear buttons made by
 * filterList, then five check boxes, the search box and a font-size combo. The search box's Enter,
 * the shortages check and font changes are passed on as the panel's own signals. setNames must
 * fill the lists before query() can report any checked names. query() reads the widgets at call
 * time, and the panel keeps no other state of its own. A mouse press in the search box is caught
 * by the event filter and reported as searchPressed.
 */
#include "order/ui/OrderFiltersPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::order {

OrderFiltersPanel::OrderFiltersPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("filtros"));
    auto *f = new QHBoxLayout(this);
    f->setContentsMargins(0, 0, 0, 0);
    // The stretch factors 2, 2, 2 and 3 give the search and font column a third of the width and
    // each other column two ninths.
    f->addWidget(filterList(QStringLiteral("Fabricantes"), QStringLiteral("fabricantes"), &m_manufacturers), 2);
    f->addWidget(filterList(QStringLiteral("Categorias"), QStringLiteral("categorias"), &m_categories), 2);
    auto *checks = new QVBoxLayout;
    // Each box is parented to the panel and stacked in the checks column, and its object name lets
    // it be found by name.
    auto check = [this, checks](const QString &text, const QString &name) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(name);
        checks->addWidget(c);
        return c;
    };
    m_comEstoque = check(QStringLiteral("Produtos com estoque."), QStringLiteral("comEstoque"));
    m_faltas = check(QStringLiteral("Produtos que estavam em falta."), QStringLiteral("faltas"));
    m_semSt = check(QStringLiteral("Produtos sem ST"), QStringLiteral("semSt"));
    m_barcode = check(QStringLiteral("Consulta com leitor código barras"), QStringLiteral("leitorCodigoBarras"));
    m_codigoCliente = check(QStringLiteral("Consulta com código interno do cliente"), QStringLiteral("codigoCliente"));
    m_codigoCliente->setToolTip(QStringLiteral("Para usar essa opção é necessário importar em utilitários o seu arquivo com "
                                               "código de barras e o código do seu sistema."));
    f->addLayout(checks, 2);
    auto *search = new QGridLayout;
    search->addWidget(new QLabel(QStringLiteral("Pesquisa"), this), 0, 0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pesquisa"));
    m_search->setAccessibleName(QStringLiteral("Pesquisa"));
    search->addWidget(m_search, 1, 0);
    search->addWidget(new QLabel(QStringLiteral("Fonte Grid"), this), 0, 1);
    m_font = new QComboBox(this);
    m_font->setObjectName(QStringLiteral("fonteGrid"));
    // The sizes run from 5 to 17 in steps of one. selectFont falls back to "10" when asked for a
    // size that is not in this list.
    for (int s = 5; s <= 17; ++s)
        m_font->addItem(QString::number(s));
    search->addWidget(m_font, 1, 1);
    f->addLayout(search, 3);

    // The filter lets eventFilter see presses in the search box.
    m_search->installEventFilter(this);
    // textEdited fires only on user edits, so the setText here does not trigger this handler
    // again. The cursor position is saved and put back because setText would otherwise move it to
    // the end.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = m_search->cursorPosition();
        m_search->setText(t.toUpper());
        m_search->setCursorPosition(pos);
    });
    connect(m_search, &QLineEdit::returnPressed, this, &OrderFiltersPanel::searchEntered);
    connect(m_faltas, &QCheckBox::toggled, this, &OrderFiltersPanel::shortagesToggled);
    connect(m_font, &QComboBox::currentTextChanged, this, &OrderFiltersPanel::fontChanged);
}

// Creates the list and stores it through `list`, so that the caller's member is set. Returns the
// framed box that holds the caption, the list and its two buttons.
QWidget *OrderFiltersPanel::filterList(const QString &title, const QString &name, QListWidget **list)
{
    auto *box = new QFrame(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(title, box));
    *list = new QListWidget(box);
    (*list)->setObjectName(name);
    (*list)->setMaximumHeight(90);
    v->addWidget(*list);
    auto *buttons = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Todos"), box);
    auto *none = new QPushButton(QStringLiteral("Limpar"), box);
    QListWidget *target = *list;
    auto check = [target](Qt::CheckState state) {
        for (int i = 0; i < target->count(); ++i)
            target->item(i)->setCheckState(state);
    };
    // Both buttons act on the items present at click time, so they cover whatever setNames loaded
    // later.
    connect(all, &QPushButton::clicked, this, [check] { check(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [check] { check(Qt::Unchecked); });
    buttons->addWidget(all);
    buttons->addWidget(none);
    v->addLayout(buttons);
    return box;
}

void OrderFiltersPanel::setNames(const QStringList &manufacturers, const QStringList &categories)
{
    // clear() drops the old items and their checks. Every new item is checkable and starts
    // unchecked, so after a refill no name filter is active.
    auto fill = [](QListWidget *list, const QStringList &names) {
        list->clear();
        for (const QString &n : names) {
            auto *item = new QListWidgetItem(n, list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    };
    fill(m_categories, categories);
    fill(m_manufacturers, manufacturers);
}

ProductQuery OrderFiltersPanel::query(ProductQuery::Type type, const QString &value) const
{
    ProductQuery q;
    q.type = type;
    q.value = value;
    q.faltas = m_faltas->isChecked();
    // A hidden "sem ST" box never filters, even while it is still checked.
    q.semSt = m_semSt->isChecked() && !m_semSt->isHidden();
    q.comEstoque = m_comEstoque->isChecked();
    for (int i = 0; i < m_manufacturers->count(); ++i)
        if (m_manufacturers->item(i)->checkState() == Qt::Checked)
            q.fabricantes << m_manufacturers->item(i)->text();
    for (int i = 0; i < m_categories->count(); ++i)
        if (m_categories->item(i)->checkState() == Qt::Checked)
            q.categorias << m_categories->item(i)->text();
    return q;
}

QString OrderFiltersPanel::searchText() const
{
    return m_search->text();
}

void OrderFiltersPanel::setSearchText(const QString &text)
{
    m_search->setText(text);
}

void OrderFiltersPanel::appendToSearch(const QString &text)
{
    m_search->setText(m_search->text() + text);
    m_search->setFocus();
    m_search->setCursorPosition(int(m_search->text().size()));
}

void OrderFiltersPanel::focusSearch(bool selectAll)
{
    m_search->setFocus();
    if (selectAll)
        m_search->selectAll();
}

bool OrderFiltersPanel::barcodeReader() const
{
    return m_barcode->isChecked();
}

bool OrderFiltersPanel::shortagesChecked() const
{
    return m_faltas->isChecked();
}

void OrderFiltersPanel::uncheckShortages()
{
    // The blocker keeps shortagesToggled from firing. checkShortages, by contrast, does emit it.
    const QSignalBlocker block(m_faltas);
    m_faltas->setChecked(false);
}

void OrderFiltersPanel::checkShortages()
{
    m_faltas->setChecked(true);
}

void OrderFiltersPanel::showSemSt(bool visible)
{
    // The box is unchecked before its visibility changes, so a box that is shown again starts
    // unchecked.
    m_semSt->setChecked(false);
    m_semSt->setVisible(visible);
}

int OrderFiltersPanel::fontSize() const
{
    return m_font->currentText().toInt();
}

void OrderFiltersPanel::selectFont(const QString &size)
{
    const int index = m_font->findText(size);
    // A size missing from the list, for example "20" or an empty string, selects "10".
    m_font->setCurrentIndex(index >= 0 ? index : m_font->findText(QStringLiteral("10")));
}

bool OrderFiltersPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The press is not consumed, so the line edit still receives it and places the cursor.
    if (watched == m_search && event->type() == QEvent::MouseButtonPress)
        Q_EMIT searchPressed();
    return QFrame::eventFilter(watched, event);
}

} // namespace quorvel::order
