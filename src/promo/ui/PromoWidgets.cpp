/*
 * Builds the shared widgets of the promotion windows: a heading panel added to a box layout, a
 * read-only table that selects whole rows, and read-only cells for it, with text left-aligned and
 * numbers right-aligned.
 */
#include "promo/ui/PromoWidgets.h"

#include "base/Colors.h"
#include "db/SessionSettings.h"
#include "widgets/GridTexts.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

namespace quorvel::promo {

QLabel *addHeading(QWidget *window, QBoxLayout *layout, const QString &title)
{
    auto *panel = new QWidget(window);
    panel->setObjectName(QStringLiteral("headingPanel"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    // The panel's colour comes from the session's CorPadrao text through colorFromSetting, and
    // setAutoFillBackground above is what makes the palette's Window colour actually paint.
    pal.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(setting::CorPadrao)));
    panel->setPalette(pal);
    auto *row = new QHBoxLayout(panel);
    auto *caption = new QLabel(title, panel);
    caption->setObjectName(QStringLiteral("heading"));
    QFont bold = caption->font();
    bold.setBold(true);
    // The heading is four points larger than the label's default font, so for a 9-point default it
    // comes out at 13.
    bold.setPointSize(bold.pointSize() + 4);
    caption->setFont(bold);
    row->addWidget(caption);
    row->addStretch();
    layout->addWidget(panel);
    return caption;
}

QTableWidget *makeTable(QWidget *parent, const QString &objectName, const QStringList &captions)
{
    // The table starts with no rows, and the number of captions fixes the number of columns.
    auto *t = new QTableWidget(0, int(captions.size()), parent);
    t->setObjectName(objectName);
    t->setHorizontalHeaderLabels(captions);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // NoEditTriggers makes the whole table read-only; the combos window sets its own triggers
    // again so that it can edit its count column.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->hide();
    t->setAlternatingRowColors(false);
    grid::showEmptyMark(t);
    return t;
}

QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    // The flags leave out ItemIsEditable, so a cell can be selected but not edited until a caller
    // adds the flag back.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}

QTableWidgetItem *numberCell(const QString &text)
{
    return cell(text, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace quorvel::promo
