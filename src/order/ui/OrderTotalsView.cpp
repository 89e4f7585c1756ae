/*
 * Builds a two-row grid of six captioned, read-only amount boxes and fills them from a
 * TotalsPanel. Position i means the same total in the captions list, the names list, m_captions,
 * m_boxes and the values array in showTotals, so all of these must keep one order. Position 2 is
 * the ST line that setStVisible shows or hides.
 */
#include "order/ui/OrderTotalsView.h"

#include "base/Money.h"
#include "order/OrderMessages.h"
#include "order/ui/OrderWindowLook.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace quorvel::order {

OrderTotalsView::OrderTotalsView(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("totalsPanel"));
    setAutoFillBackground(true);
    auto *t = new QGridLayout(this);
    t->setContentsMargins(4, 2, 4, 2);
    // Captions and names must have the same length and order: names[i] becomes the object name of
    // box i, and its caption's name with "Rotulo" added.
    const QStringList captions{QStringLiteral("Total Ped."), QStringLiteral("Total Disp."), QStringLiteral("Total ST."),
                               QStringLiteral("Desc. Fin."), QStringLiteral("Desc. Bonus"), QStringLiteral("Total Liq.")};
    const QStringList names{QStringLiteral("totalPed"), QStringLiteral("totalDisp"), QStringLiteral("totalSt"),
                            QStringLiteral("descFin"),  QStringLiteral("descBonus"), QStringLiteral("totalLiq")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *caption = new QLabel(captions[i], this);
        caption->setObjectName(names[i] + QStringLiteral("Rotulo"));
        setTextColour(caption, Qt::white);
        m_captions << caption;
        t->addWidget(caption, 0, i);
        QLineEdit *box = readOnlyAmountBox(this);
        box->setObjectName(names[i]);
        box->setAccessibleName(captions[i]);
        // The buddy makes a caption's mnemonic move focus to its box; the accessible name repeats
        // the caption for the read-only box.
        caption->setBuddy(box);
        setTextColour(box, Qt::white);
        m_boxes << box;
        t->addWidget(box, 1, i);
    }
}

void OrderTotalsView::showTotals(const TotalsPanel &p)
{
    // The loop runs over all six boxes, so this array needs exactly one value per box, in caption
    // order.
    const Money values[] = {p.totalPed, p.totalDisp, p.totalSt, p.descFin, p.descBonus, p.totalLiq};
    for (int i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->setText(amountText(values[i]));
        setBackground(m_boxes[i], p.panelColor);
    }
    // The frame itself takes the same colour, so the gaps between the boxes match them.
    setBackground(this, p.panelColor);
}

void OrderTotalsView::setStVisible(bool visible)
{
    // The whole line: its caption goes with its box.
    m_captions[2]->setVisible(visible);
    m_boxes[2]->setVisible(visible);
}

} // namespace quorvel::order
