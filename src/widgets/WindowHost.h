#pragma once

#include "order/OrderWindowRequest.h"
#include "widgets/WindowRegistry.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>

class QMdiSubWindow;

namespace quorvel {

// What a child window may ask of the main window that hosts it: its place in
// the child area, the registry of open windows, the button bar and progress
// bar, and the notices of changed data. The home window implements it; the
// feature windows know only this, so they never depend on the home window.
class WindowHost : public QMainWindow
{
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;

    // Child windows: one instance each, shown maximised in the child area.
    virtual const WindowRegistry &windows() const = 0;
    virtual QWidget *childWindow(const QString &key) const = 0;
    virtual QMdiSubWindow *showChild(const QString &key, QWidget *window) = 0;
    virtual void closeAllChildren(const QStringList &except = {}) = 0;
    virtual void setButtonBarEnabled(bool enabled) = 0;
    virtual void setProgress(int position, int maximum = -1) = 0;
    // Called when the start-up work (upgrade, routing) is finished.
    virtual void startupFinished() = 0;
    // "Novo Pedido": opens the order window with the request.
    virtual void NovoPedidoClick(const order::OrderWindowRequest &request = {}) = 0;

    // Start-up routing targets (first-run and update progress windows),
    // set by the windows that provide them.
    std::function<void()> openFirstRun;
    std::function<void()> openUpdateProgress;

Q_SIGNALS:
    void settingsApplied();
    // A synchronisation changed the commercial data: lists are rebuilt.
    void productDataChanged();
    // The worker changed stored orders (sent, returned, invoiced).
    void ordersChanged();
};

} // namespace quorvel
