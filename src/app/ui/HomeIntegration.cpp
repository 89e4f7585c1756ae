/*
 * Creates the integration timers as a child of the home window and joins them to it through
 * callbacks and signals. Each callback holds a QPointer to the home window and does nothing once
 * that window is gone. The import callback closes an open order window, runs the import, then
 * reopens the window on a later pass of the event loop.
 */
#include "app/ui/HomeIntegration.h"

#include "app/ui/TFHome.h"
#include "db/Connection.h"
#include "integration/IntegrationTimers.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace quorvel::integration {

namespace {

const QString kOrderWindow = QStringLiteral("TFEmissaoPedido");

// The order window reopens once the closed one is gone.
void reopenOrderWindow(QPointer<TFHome> home)
{
    if (!home)
        return;
    // While the closed window still exists the check repeats every 50 ms; only once it is gone
    // does NovoPedidoClick open a new one.
    if (home->childWindow(kOrderWindow)) {
        QTimer::singleShot(50, home, [home] { reopenOrderWindow(home); });
        return;
    }
    home->NovoPedidoClick();
}

} // namespace

IntegrationTimers *attachIntegrationTimers(TFHome &home)
{
    auto *timers = new IntegrationTimers(db::connection(), &home);
    timers->setObjectName(QStringLiteral("integracao"));
    timers->companyName = home.companyName();
    QPointer<TFHome> guard(&home);
    timers->alert = [guard](const ReturnAlert &alert) {
        if (!guard)
            return;
        QString text = alert.text;
        // Carriage returns become line feeds before the alert is shown, so a CRLF pair gives two
        // line breaks.
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        guard->showAlert(text, alert.action);
    };
    timers->importOrders = [guard, timers] {
        // The order window shows the user's working order, which the run
        // parks: it closes first (keeping its defaults) and opens again after.
        bool wasOpen = false;
        if (guard) {
            if (QWidget *window = guard->childWindow(kOrderWindow)) {
                wasOpen = true;
                // An order window inside an MDI frame is closed through that frame, so the frame
                // closes with it.
                if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
                    sub->close();
                else
                    window->close();
            }
        }
        timers->runImport();
        if (wasOpen)
            QTimer::singleShot(0, guard, [guard] { reopenOrderWindow(guard); });
    };
    QObject::connect(&home, &TFHome::settingsApplied, timers, [guard, timers] {
        if (guard)
            timers->applySettings(guard->state().integrationTimers);
    });
    QObject::connect(timers, &IntegrationTimers::runningChanged, &home, [guard](bool running) {
        if (guard)
            guard->integrationRunning = running;
    });
    return timers;
}

} // namespace quorvel::integration
