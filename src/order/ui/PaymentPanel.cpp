/*
 * Mirrors the OrderSession's PaymentTerms in twelve day boxes, a count box, two read-only average
 * boxes and an installment label. Typed text goes into the terms through the textChanged handlers.
 * showTerms writes the terms back with m_showing set, so those handlers do not echo the text into
 * the terms again. The event filter on the day and count boxes runs the rules on Enter, on count
 * typing and on focus out, and then emits totalsNeeded. Until setSession is called the handlers
 * and the filter do nothing, and the keys pass through untouched.
 */
#include "order/ui/PaymentPanel.h"

#include "db/SessionSettings.h"
#include "order/OrderSession.h"
#include "order/ui/OrderWindowLook.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace quorvel::order {

PaymentPanel::PaymentPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("prazos"));
    auto *m = new QGridLayout(this);
    m->setContentsMargins(0, 0, 0, 0);
    // One validator serves all thirteen editable boxes; "*" accepts empty text, so a box can be
    // cleared.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // Box i holds day i+1; dayOf, dayText and dayEntered's search for the next box all rely on
    // this position.
    for (int i = 0; i < 12; ++i) {
        m->addWidget(new QLabel(QStringLiteral("%1ª Par.").arg(i + 1), this), 0, i);
        auto *box = new QLineEdit(QStringLiteral("0"), this);
        box->setObjectName(QStringLiteral("prazo%1").arg(i + 1));
        box->setMaximumWidth(52);
        box->setValidator(digits);
        box->installEventFilter(this);
        m_days << box;
        m->addWidget(box, 1, i);
        // Day boxes only store their text in the terms; their rules run on Enter or when the box
        // is left.
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString &text) {
            if (!m_showing && m_session)
                m_session->terms().setDay(i + 1, text);
        });
    }
    m->addWidget(new QLabel(QStringLiteral("Qtd."), this), 0, 12);
    m_count = new QLineEdit(QStringLiteral("4"), this);
    m_count->setObjectName(QStringLiteral("qtdPrazo"));
    m_count->setMaxLength(2);
    m_count->setMaximumWidth(40);
    m_count->setToolTip(QStringLiteral("Digite a quantidade de parcelas!"));
    m_count->setValidator(digits);
    m_count->installEventFilter(this);
    m->addWidget(m_count, 1, 12);
    m->addWidget(new QLabel(QStringLiteral("Pm Pedido"), this), 0, 13);
    m_pmPedido = readOnlyAmountBox(this);
    m_pmPedido->setObjectName(QStringLiteral("pmPedido"));
    // These texts stay shown only until showTerms writes the session's values.
    m_pmPedido->setText(QStringLiteral("7"));
    m_pmPedido->setToolTip(QStringLiteral("Prazo Médio do Pedido"));
    m->addWidget(m_pmPedido, 1, 13);
    m->addWidget(new QLabel(QStringLiteral("Pm Parcelas"), this), 0, 14);
    m_pmParcelas = readOnlyAmountBox(this);
    m_pmParcelas->setObjectName(QStringLiteral("pmParcelas"));
    m_pmParcelas->setText(QStringLiteral("60"));
    m_pmParcelas->setToolTip(QStringLiteral("Prazo Médio das Parcelas"));
    m->addWidget(m_pmParcelas, 1, 14);
    m_installment = new QLabel(QStringLiteral("R$ 0,00"), this);
    m_installment->setObjectName(QStringLiteral("valorParcela"));
    m_installment->setAutoFillBackground(true);
    m->addWidget(m_installment, 1, 15);

    // Unlike a day box, a count change also asks for the totals at once.
    connect(m_count, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_showing || !m_session)
            return;
        m_session->terms().setCount(text);
        Q_EMIT totalsNeeded();
    });
}

void PaymentPanel::showTerms()
{
    if (!m_session)
        return;
    // The earlier value is restored rather than cleared, so a call nested inside another showing
    // does not end that showing early.
    const bool was = m_showing;
    m_showing = true;
    const PaymentTerms &t = m_session->terms();
    for (int i = 0; i < m_days.size(); ++i) {
        // Text is set only when it differs, so the box being edited keeps its cursor and emits no
        // textChanged.
        if (m_days[i]->text() != t.day(i + 1))
            m_days[i]->setText(t.day(i + 1));
        // For example, with enabledDays() 4, boxes 1 to 4 are enabled and boxes 5 to 12 are
        // disabled.
        m_days[i]->setEnabled(i < t.enabledDays());
    }
    if (m_count->text() != t.count())
        m_count->setText(t.count());
    m_pmPedido->setText(t.pmPedido());
    m_pmParcelas->setText(t.pmParcelas());
    setBackground(m_pmParcelas, t.pmParcelasColor());
    m_showing = was;
}

QString PaymentPanel::countText() const
{
    return m_count->text();
}

QString PaymentPanel::dayText(int day) const
{
    // QList::value gives nullptr outside the list, so a day of 0 or 13 returns an empty string.
    return m_days.value(day - 1) ? m_days.value(day - 1)->text() : QString();
}

void PaymentPanel::showInstallment(const TotalsPanel &panel)
{
    m_installment->setText(panel.installmentText);
    setTextColour(m_installment, panel.installmentColor);
}

void PaymentPanel::resetInstallmentColour()
{
    // Only the background is reset; the text colour set by showInstallment stays.
    setBackground(m_installment, kTotalsNormal);
}

int PaymentPanel::dayOf(const QObject *object) const
{
    for (int i = 0; i < m_days.size(); ++i)
        if (m_days[i] == object)
            return i + 1;
    // 0 also for the count box and for a null object.
    return 0;
}

bool PaymentPanel::paymentKey(QLineEdit *box, QKeyEvent *event)
{
    // Digits, Backspace and Enter only; navigation keys and the editing
    // shortcuts keep their use (the boxes' validator keeps pasted text to
    // digits).
    if (isCharacterKey(event) && !isDigitKey(event) && !(event->modifiers() & Qt::ControlModifier))
        return true;
    // Enter in a day box runs that day's rules; in any other box (the count, or a watched object
    // that is not a line edit, where dayOf gets nullptr) it runs the count rules.
    const int day = dayOf(box);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (day > 0)
            dayEntered(day);
        else
            countEntered();
        return true;
    }
    // Day 2 reacts on key press, before the box applies the key, so dayKey sees the terms as they
    // were before this edit. Returning false still lets the key reach the box.
    if (day == 2 && (isDigitKey(event) || event->key() == Qt::Key_Backspace)) {
        m_session->terms().dayKey(2);
        showTerms();
    }
    return false;
}

void PaymentPanel::dayEntered(int day)
{
    // dayEnter's result decides whether focus moves on after the boxes are shown again.
    const bool moveOn = m_session->terms().dayEnter(day);
    // The last day only asks for the totals; focus stays and the boxes are not refreshed here,
    // because the totals refresh shows the terms again.
    if (day == PaymentTerms::kDays) {
        Q_EMIT totalsNeeded(); // VerificaPrazo ran
        return;
    }
    showTerms();
    if (!moveOn)
        return;
    // The next box, as a Tab would: the next enabled day box, else the count.
    QWidget *next = m_count;
    // The search starts at index day, the box after the current one: for day 3 it looks from
    // m_days[3], which is day 4.
    for (int i = day; i < m_days.size(); ++i) {
        if (m_days[i]->isEnabled()) {
            next = m_days[i];
            break;
        }
    }
    next->setFocus(Qt::TabFocusReason);
}

void PaymentPanel::dayLeft(int day)
{
    m_session->terms().dayLeave(day);
    Q_EMIT totalsNeeded();
}

void PaymentPanel::countEntered()
{
    // The count rules return a change that is applied to the session settings before the totals
    // are asked for.
    m_session->terms().countEnter().applyTo(SessionSettings::instance());
    Q_EMIT totalsNeeded();
    // After a cut, all the text is selected so that the next digit replaces it.
    if (m_session->terms().countCut())
        m_count->selectAll();
}

void PaymentPanel::countLeft()
{
    m_session->terms().countLeave().applyTo(SessionSettings::instance());
    Q_EMIT totalsNeeded();
}

void PaymentPanel::leaveForFinishing()
{
    // Focus passes through day box 1 to the count box: the box being edited
    // is left, then day box 1.
    QWidget *focused = QApplication::focusWidget();
    const int day = dayOf(focused);
    // focused may be null; then only day 1's rules run.
    if (focused && focused == m_count)
        countLeft();
    else if (day > 1)
        dayLeft(day);
    // Day 1's rules always run, and run once when day box 1 itself had the focus, because day > 1
    // is false then.
    dayLeft(1);
    // Moving focus by code keeps the FocusOut of the box just left from running its rules a second
    // time.
    focusByCode(m_count);
}

void PaymentPanel::focusFirstDay()
{
    focusByCode(m_days.first());
}

void PaymentPanel::focusByCode(QWidget *box)
{
    // The flag is true only for the duration of setFocus, during which the FocusOut of the old box
    // is delivered.
    m_leavingByCode = true;
    box->setFocus(Qt::OtherFocusReason);
    m_leavingByCode = false;
}

bool PaymentPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Without a session, no rule runs and every key reaches its box.
    if (!m_session)
        return QFrame::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        // A true result swallows the key, so the box never sees it.
        return paymentKey(qobject_cast<QLineEdit *>(watched), static_cast<QKeyEvent *>(event));
    } else if (type == QEvent::KeyRelease) {
        // The count box recomputes the days as the count is typed.
        auto *key = static_cast<QKeyEvent *>(event);
        // On release the count text already holds the key. Auto-repeat is ignored, so a held key
        // runs the rules only once. An empty count is skipped, so clearing the box runs no rules.
        // Delete counts here even though paymentKey does not handle it.
        if (watched == m_count && !key->isAutoRepeat() && !m_count->text().isEmpty()
            && (isDigitKey(key) || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete))
            countEntered();
    } else if (type == QEvent::FocusOut) {
        // Leaving a payment box runs its rules; a dialog or a menu taking
        // the focus for a moment is not leaving it.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The rules also do not run while showTerms is writing the boxes, or when focus was moved
        // by focusByCode, which ran them already.
        const bool leaving = !m_leavingByCode && !m_showing && reason != Qt::ActiveWindowFocusReason
            && reason != Qt::PopupFocusReason;
        if (leaving) {
            if (watched == m_count)
                countLeft();
            else if (const int day = dayOf(watched); day > 0)
                dayLeft(day);
        }
    }
    // Every event not swallowed above still goes on to its box.
    return QFrame::eventFilter(watched, event);
}

} // namespace quorvel::order
