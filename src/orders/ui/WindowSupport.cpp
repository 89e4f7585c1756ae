/*
 * Helpers used by the order windows: fill a panel with the colour from the COR_PADRAO session
 * setting, close a window through its MDI frame, restart order entry from the home window, and put
 * text on the clipboard.
 */
#include "orders/ui/WindowSupport.h"

#include "app/Colors.h"
#include "app/SessionSettings.h"
#include "app/ui/TFHome.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPointer>

namespace quorvel::orders {

void applyStandardColour(QWidget *panel)
{
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(QStringLiteral("COR_PADRAO"))));
    panel->setPalette(pal);
}

// Closing the QMdiSubWindow removes the frame together with its contents.
void closeChildWindow(QWidget *window)
{
    if (!window)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

// Returns false without a home, or when the open order window stays visible after close(). The
// QPointer becomes null if closing already deleted the frame.
bool startNewOrderFromHome(TFHome *home)
{
    if (!home)
        return false;
    if (QWidget *orderWindow = home->childWindow(QStringLiteral("TFEmissaoPedido"))) {
        QPointer<QWidget> frame = orderWindow->parentWidget() ? orderWindow->parentWidget() : orderWindow;
        frame->close();
        if (frame && frame->isVisible())
            return false;
        // Gone now, so that "Novo Pedido" creates it afresh.
        delete frame.data();
    }
    home->NovoPedidoClick();
    return true;
}

void copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace quorvel::orders
