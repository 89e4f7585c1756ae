#pragma once

#include <QFrame>
#include <QList>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace quorvel::order {

class OrderSession;
struct TotalsPanel;

// The payment terms of the order window: the twelve installment days, the
// count ("Qtd."), "Pm Pedido", "Pm Parcelas" and the installment value. Every
// box mirrors the session's PaymentTerms: a change typed goes into it, and
// the rules' results are shown back. The panel runs the rules of its boxes
// (Enter, leaving a box, typing the count) and asks for the totals after.
class PaymentPanel : public QFrame
{
    Q_OBJECT

public:
    explicit PaymentPanel(QWidget *parent = nullptr);

    void setSession(OrderSession *session) { m_session = session; }
    // The boxes from the session's terms.
    void showTerms();
    // The texts of the boxes, as the defaults file keeps them.
    QString countText() const;
    QString dayText(int day) const; // 1 .. 12
    // The installment value and its colour from the totals.
    void showInstallment(const TotalsPanel &panel);
    void resetInstallmentColour();

    // Before finishing: the rules of the box being edited run as if it were
    // left, then those of the first day; focus ends in the count box.
    void leaveForFinishing();
    // Focus to the first day box without running the rules of a box left.
    void focusFirstDay();

Q_SIGNALS:
    // A rule ran: the totals are recomputed (they show the terms again).
    void totalsNeeded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int dayOf(const QObject *object) const; // 1 .. 12, 0 for no day box
    bool paymentKey(QLineEdit *box, QKeyEvent *event);
    void dayEntered(int day);
    void dayLeft(int day);
    void countEntered();
    void countLeft();
    void focusByCode(QWidget *box);

    OrderSession *m_session = nullptr;
    QList<QLineEdit *> m_days;
    QLineEdit *m_count = nullptr;
    QLineEdit *m_pmPedido = nullptr;
    QLineEdit *m_pmParcelas = nullptr;
    QLabel *m_installment = nullptr;
    bool m_showing = false;       // the boxes are being written from the session
    bool m_leavingByCode = false; // focus moved by the program, rules already run
};

} // namespace quorvel::order
