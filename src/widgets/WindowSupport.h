#pragma once

#include "order/OrderWindowRequest.h"

#include <QString>

class QBoxLayout;
class QIcon;
class QLineEdit;
class QMdiSubWindow;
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

// A child window the clerk opens (or opens again) comes over the others,
// maximised in the child area, and takes the keyboard: the child area's
// active window, on top, in the active top-level window, the keyboard on
// the widget that last had it in that window or else its first one.
void bringForward(QMdiSubWindow *sub);

// Closes a child window of the home window (its frame when it has one).
void closeChildWindow(QWidget *window);

// Closes the order-entry window when it is open and starts a new order as
// the home window's "Novo Pedido" does, with the request. False when the
// order window refused to close.
bool startNewOrderFromHome(WindowHost *home, const order::OrderWindowRequest &request = {});

// The program's own icon (the installed menu icon's drawing), for when the
// installation has no logo icon yet and the desktop theme has none: a
// window never shows the toolkit's generic icon.
QIcon builtInProgramIcon();

// Puts a text on the clipboard.
void copyToClipboard(const QString &text);

} // namespace widgets
} // namespace quorvel
