#pragma once

#include <QFrame>
#include <QList>

class QLabel;
class QLineEdit;

namespace quorvel::order {

struct TotalsPanel;

// The totals of the order window ("Total Ped.", "Total Disp.", "Total ST.",
// "Desc. Fin.", "Desc. Bonus", "Total Liq."), coloured by the minimums the
// session checked.
class OrderTotalsView : public QFrame
{
    Q_OBJECT

public:
    explicit OrderTotalsView(QWidget *parent = nullptr);

    void showTotals(const TotalsPanel &panel);
    // "Total ST." shows only for customers under ST.
    void setStVisible(bool visible);

private:
    QList<QLabel *> m_captions;
    QList<QLineEdit *> m_boxes;
};

} // namespace quorvel::order
