#pragma once

#include "order/OrderHeader.h"
#include "order/OrderOpening.h"

#include <QFrame>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace quorvel::order {

// The order window's header: customer ("Razão Social"), price table
// ("Tabela"), the customer's order number and the actions. The fields sit
// on the first row and the actions on the second, so that nothing overlaps
// at any window width the program supports.
class OrderHeaderPanel : public QFrame
{
    Q_OBJECT

public:
    explicit OrderHeaderPanel(QWidget *parent = nullptr);

    // What an opening shows here: the colour, the customers and tables with
    // the ones selected, and the customer's order number unless one is
    // typed already.
    void showOpening(const OrderOpening &opening);
    // The customers and tables offered, with the one selected (-1: none).
    void setCustomers(const QList<CustomerEntry> &customers, int selected);
    void setTables(const QList<PriceTableEntry> &tables, int selected);
    const QList<PriceTableEntry> &tables() const { return m_tables; }
    void selectTable(int index);
    // Selects the first table when its priority is below 10; false when it
    // is not.
    bool selectPriorityTable();
    const CustomerEntry *currentCustomer() const;
    const PriceTableEntry *currentTable() const;
    bool complete() const { return currentCustomer() && currentTable(); }
    // Without a customer or a table: the message, and the focus goes to
    // the missing box.
    bool requireComplete();

    QString pedidoCliente() const;
    void setPedidoCliente(const QString &text);
    void setColour(const QColor &colour);
    void focusCustomer();
    void focusTable();

    // "Abrir Combos" and the blinking bonus button show only when offered.
    void setOpenCombosVisible(bool visible);
    bool openCombosOffered() const;
    void setBonusVisible(bool visible);

Q_SIGNALS:
    void customerActivated(); // picked in the drop-down
    void tableActivated();
    void customerLeft(); // focus left the box with a customer selected
    void tableLeft();
    // Enter in the box (the first entry taken when none was selected).
    void customerConfirmed(bool tookFirst);
    void tableConfirmed(bool tookFirst);
    void finishClicked();
    void cancelClicked();
    void importClicked();
    void bonusClicked();
    void openCombosClicked();
    void refreshClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<CustomerEntry> m_customers;
    QList<PriceTableEntry> m_tables;
    QComboBox *m_customer = nullptr;
    QComboBox *m_table = nullptr;
    QLineEdit *m_pedidoCliente = nullptr;
    QToolButton *m_bonus = nullptr;
    QPushButton *m_openCombos = nullptr;
    QTimer *m_bonusBlink = nullptr;
    int m_bonusPhase = 0;
};

} // namespace quorvel::order
