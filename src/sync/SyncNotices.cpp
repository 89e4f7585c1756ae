/*
 * Builds the text for a table the synchronisation refused and shows each distinct reason once,
 * keeping shown reasons in a process-wide set under a mutex until they are forgotten.
 */
#include "sync/SyncNotices.h"

#include "base/Log.h"

#include <QMutex>
#include <QSet>

namespace quorvel::sync {

namespace {
QMutex g_mutex;
QSet<QString> g_shown;
} // namespace

QString synchronisationRefusalText(const QString &reason)
{
    return reason
           + QStringLiteral("\r\rOs pedidos continuam sendo enviados normalmente; a atualização dos dados será tentada "
                            "novamente mais tarde.\rSe esta mensagem continuar aparecendo, entre em contato com a "
                            "distribuidora.");
}

void showSynchronisationRefusal(WorkerUi &ui, const QString &reason)
{
    {
        QMutexLocker lock(&g_mutex);
        // The check and the insert share one lock, so two threads with the same reason show it
        // once.
        if (g_shown.contains(reason)) {
            qCInfo(lcSync).noquote() << "Shown before, not again:" << reason;
            return;
        }
        g_shown.insert(reason);
    }
    // Called after the lock is released, so the notice never runs while g_mutex is held.
    ui.refusalNotice(synchronisationRefusalText(reason));
}

void forgetSynchronisationRefusals()
{
    QMutexLocker lock(&g_mutex);
    g_shown.clear();
}

} // namespace quorvel::sync
