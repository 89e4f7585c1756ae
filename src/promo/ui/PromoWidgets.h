#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Small pieces the promotions, combos and bonus windows share.
namespace quorvel::promo {

// Background of a combo row (#A6E4DF).
inline const QColor kComboRowColour(0xA6, 0xE4, 0xDF);

// The window's heading on a panel coloured with COR_PADRAO (white when the
// setting is not a colour). Returns the heading label.
QLabel *addHeading(QWidget *window, QBoxLayout *layout, const QString &title);

// A read-only list with one header caption per column, whole rows selected,
// fixed row heights; "<Sem Dados>" while it has no rows.
QTableWidget *makeTable(QWidget *parent, const QString &objectName, const QStringList &captions);

// A read-only cell.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
QTableWidgetItem *numberCell(const QString &text);

} // namespace quorvel::promo
