#pragma once

#include "order/OrderWindowRequest.h"

#include <QString>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel {

class WindowHost;

namespace widgets {

// Colours a window's header panel with the settings' COR_PADRAO (white when
// that is not a colour).
void applyStandardColour(QWidget *panel);

// The header panel of a list window: its title in large bold type on the
// standard colour and one button on the right, which is returned.
QPushButton *addHeaderPanel(QWidget *window, QBoxLayout *layout, const QString &title, const QString &buttonText,
                            const QString &buttonName);

// The "Pesquisar..." box over a list.
QLineEdit *addSearchBox(QWidget *parent, QBoxLayout *layout);

// Closes a child window of the home window (its frame when it has one).
void closeChildWindow(QWidget *window);

// Closes the order-entry window when it is open and starts a new order as
// the home window's "Novo Pedido" does, with the request. False when the
// order window refused to close.
bool startNewOrderFromHome(WindowHost *home, const order::OrderWindowRequest &request = {});

// Puts a text on the clipboard.
void copyToClipboard(const QString &text);

} // namespace widgets
} // namespace quorvel
