/*
 * Builds the order window's header frame: customer and price-table boxes, the customer's order
 * number and a row of action buttons, turning what the user does there into signals. The customer
 * and table lists are kept beside the boxes, so a box's current index picks the entry of
 * m_customers or m_tables, and an index outside the list means none is chosen. An event filter on
 * both boxes turns Enter into a confirm signal and leaving a box with a choice into a left signal.
 * A half-second timer swaps the bonus button's icon while the button shows.
 */
#include "order/ui/OrderHeaderPanel.h"

#include "base/Colors.h"
#include "order/OrderMessages.h"
#include "order/PricingEngine.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace quorvel::order {

namespace {

// Both the main Return key and the keypad Enter count.
bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

OrderHeaderPanel::OrderHeaderPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("cabecalho"));
    setAutoFillBackground(true);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Razão Social"), this), 0, 0);
    m_customer = new QComboBox(this);
    m_customer->setObjectName(QStringLiteral("cliente"));
    m_customer->setToolTip(QStringLiteral("Escolha uma Razão Social!"));
    m_customer->setMinimumWidth(260);
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With a placeholder, a box at index -1 shows it instead of an entry; a single space keeps it
    // blank.
    m_customer->setPlaceholderText(QStringLiteral(" "));
    grid->addWidget(m_customer, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tabela"), this), 0, 2);
    m_table = new QComboBox(this);
    m_table->setObjectName(QStringLiteral("tabela"));
    m_table->setToolTip(QStringLiteral("Escolha uma Tabela de Preço!"));
    m_table->setMinimumWidth(160);
    m_table->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_table->setPlaceholderText(QStringLiteral(" "));
    grid->addWidget(m_table, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Pedido do Cliente"), this), 0, 4);
    m_pedidoCliente = new QLineEdit(this);
    m_pedidoCliente->setObjectName(QStringLiteral("pedidoCliente"));
    m_pedidoCliente->setAccessibleName(QStringLiteral("Pedido do Cliente"));
    // Ten characters at most; the text is uppercased as it is typed.
    m_pedidoCliente->setMaxLength(10);
    m_pedidoCliente->setMaximumWidth(110);
    grid->addWidget(m_pedidoCliente, 0, 5);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto button = [this, actions](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        actions->addWidget(b);
        return b;
    };
    QPushButton *finish = button(QStringLiteral("Finalizar"), QStringLiteral("finalizar"));
    QPushButton *cancel = button(QStringLiteral("Cancelar"), QStringLiteral("cancelar"));
    QPushButton *import = button(QStringLiteral("Imp. Arq"), QStringLiteral("impArq"));
    m_bonus = new QToolButton(this);
    m_bonus->setObjectName(QStringLiteral("bonus"));
    m_bonus->setAccessibleName(QStringLiteral("Descontos Bônus"));
    m_bonus->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    m_bonus->hide();
    actions->addWidget(m_bonus);
    m_openCombos = button(QStringLiteral("Abrir Combos"), QStringLiteral("abrirCombos"));
    m_openCombos->hide();
    QPushButton *refresh = button(QStringLiteral("Atualizar pedidos"), QStringLiteral("atualizarPedidos"));
    refresh->hide();
    grid->addLayout(actions, 1, 0, 1, 6);

    connect(finish, &QPushButton::clicked, this, &OrderHeaderPanel::finishClicked);
    connect(cancel, &QPushButton::clicked, this, &OrderHeaderPanel::cancelClicked);
    connect(import, &QPushButton::clicked, this, &OrderHeaderPanel::importClicked);
    connect(m_bonus, &QToolButton::clicked, this, &OrderHeaderPanel::bonusClicked);
    connect(m_openCombos, &QPushButton::clicked, this, &OrderHeaderPanel::openCombosClicked);
    connect(refresh, &QPushButton::clicked, this, &OrderHeaderPanel::refreshClicked);
    connect(m_customer, qOverload<int>(&QComboBox::activated), this, [this](int) { Q_EMIT customerActivated(); });
    connect(m_table, qOverload<int>(&QComboBox::activated), this, [this](int) { Q_EMIT tableActivated(); });
    // setText does not emit textEdited, so this does not loop; the cursor is put back because
    // setText moves it to the end.
    connect(m_pedidoCliente, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = m_pedidoCliente->cursorPosition();
        m_pedidoCliente->setText(t.toUpper());
        m_pedidoCliente->setCursorPosition(pos);
    });
    m_customer->installEventFilter(this);
    m_table->installEventFilter(this);

    // The bonus button blinks while it shows.
    m_bonusBlink = new QTimer(this);
    // Runs for the panel's whole life; ticks while the button is hidden change nothing, and the
    // phase alternates 0 and 1 between two standard icons.
    m_bonusBlink->setInterval(500);
    connect(m_bonusBlink, &QTimer::timeout, this, [this] {
        if (!m_bonus->isVisible())
            return;
        m_bonusPhase = 1 - m_bonusPhase;
        m_bonus->setIcon(style()->standardIcon(m_bonusPhase ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogYesButton));
    });
    m_bonusBlink->start();
}

void OrderHeaderPanel::showOpening(const OrderOpening &opening)
{
    // An order number already typed is kept; the opening's number fills only an empty field.
    setColour(colorFromSetting(opening.headerColour));
    setCustomers(opening.customers, opening.customer);
    setTables(opening.tables, opening.table);
    if (pedidoCliente().isEmpty())
        setPedidoCliente(opening.pedidoCliente);
}

void OrderHeaderPanel::setCustomers(const QList<CustomerEntry> &customers, int selected)
{
    // The list is replaced before the box is refilled, so entry i of the box is entry i of
    // m_customers; selected -1 leaves none chosen.
    m_customers = customers;
    m_customer->clear();
    for (const CustomerEntry &c : m_customers)
        m_customer->addItem(c.displayText());
    m_customer->setCurrentIndex(selected);
}

void OrderHeaderPanel::setTables(const QList<PriceTableEntry> &tables, int selected)
{
    m_tables = tables;
    m_table->clear();
    for (const PriceTableEntry &t : m_tables)
        m_table->addItem(t.nome);
    m_table->setCurrentIndex(selected);
}

void OrderHeaderPanel::selectTable(int index)
{
    m_table->setCurrentIndex(index);
}

bool OrderHeaderPanel::selectPriorityTable()
{
    // An empty list or a first table with prioridade of 10 or more returns false with the
    // selection unchanged; e.g. prioridade 3 selects index 0 and returns true.
    if (m_tables.isEmpty() || m_tables.first().prioridade >= 10)
        return false;
    selectTable(0);
    return true;
}

bool OrderHeaderPanel::requireComplete()
{
    // The customer is checked before the table, so with both missing only the customer's message
    // shows.
    if (!currentCustomer()) {
        notice(kMsgNoCustomer, mtError);
        focusCustomer();
        return false;
    }
    if (!currentTable()) {
        notice(kMsgNoPriceTable, mtError);
        focusTable();
        return false;
    }
    return true;
}

const CustomerEntry *OrderHeaderPanel::currentCustomer() const
{
    const int i = m_customer->currentIndex();
    // The bounds check keeps -1 and any index beyond the kept list from reaching the list.
    return i >= 0 && i < m_customers.size() ? &m_customers[i] : nullptr;
}

const PriceTableEntry *OrderHeaderPanel::currentTable() const
{
    const int i = m_table->currentIndex();
    return i >= 0 && i < m_tables.size() ? &m_tables[i] : nullptr;
}

QString OrderHeaderPanel::pedidoCliente() const
{
    return m_pedidoCliente->text();
}

void OrderHeaderPanel::setPedidoCliente(const QString &text)
{
    m_pedidoCliente->setText(text);
}

void OrderHeaderPanel::setColour(const QColor &colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void OrderHeaderPanel::focusCustomer()
{
    m_customer->setFocus();
}

void OrderHeaderPanel::focusTable()
{
    m_table->setFocus();
}

void OrderHeaderPanel::setOpenCombosVisible(bool visible)
{
    m_openCombos->setVisible(visible);
}

bool OrderHeaderPanel::openCombosOffered() const
{
    // isHidden rather than isVisible, so the button counts as offered even while the window itself
    // is not shown.
    return !m_openCombos->isHidden();
}

void OrderHeaderPanel::setBonusVisible(bool visible)
{
    // The blink restarts from the first phase only when the button goes from hidden to shown;
    // calls while it shows keep the phase.
    if (visible && m_bonus->isHidden())
        m_bonusPhase = 0;
    m_bonus->setVisible(visible);
}

bool OrderHeaderPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event))) {
        if (watched == m_customer) {
            // Enter with nothing chosen and entries present selects the first and says so in the
            // signal; with an empty box the signal still fires with false. Enter is taken either
            // way, so the box does not act on it.
            const bool takeFirst = m_customer->currentIndex() < 0 && m_customer->count() > 0;
            if (takeFirst)
                m_customer->setCurrentIndex(0);
            Q_EMIT customerConfirmed(takeFirst);
            return true;
        }
        if (watched == m_table) {
            const bool takeFirst = m_table->currentIndex() < 0 && m_table->count() > 0;
            if (takeFirst)
                m_table->setCurrentIndex(0);
            Q_EMIT tableConfirmed(takeFirst);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving a box with a choice made (not into its own drop-down).
        if (watched == m_customer && m_customer->currentIndex() >= 0 && !m_customer->view()->isVisible())
            Q_EMIT customerLeft();
        else if (watched == m_table && m_table->currentIndex() >= 0 && !m_table->view()->isVisible())
            Q_EMIT tableLeft();
    }
    // Every other event goes on unchanged; only the Enter presses on the two boxes are consumed.
    return QFrame::eventFilter(watched, event);
}

} // namespace quorvel::order
