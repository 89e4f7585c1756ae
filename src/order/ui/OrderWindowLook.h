#pragma once

#include "order/OrderTotals.h"

#include <QColor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

// Small pieces shared by the order window's panels: colours of boxes and
// labels, read-only amount boxes, and the kinds of keys the grids and the
// payment boxes tell apart.
namespace quorvel::order {

inline QLineEdit *readOnlyAmountBox(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    return box;
}

inline void setBackground(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Window, c);
    w->setAutoFillBackground(true);
    w->setPalette(pal);
}

inline void setTextColour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

inline bool isDigitKey(const QKeyEvent *e)
{
    const QString t = e->text();
    return t.size() == 1 && t.at(0).isDigit();
}

// Digits, Backspace and Enter: the keys that edit a quantity.
inline bool isEditKey(const QKeyEvent *e)
{
    return isDigitKey(e) || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

inline bool isCharacterKey(const QKeyEvent *e)
{
    const QString t = e->text();
    return t.size() == 1 && t.at(0).isPrint();
}

inline bool isLetterKey(const QKeyEvent *e)
{
    const QString t = e->text();
    if (t.size() != 1)
        return false;
    const char16_t c = t.at(0).unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace quorvel::order
