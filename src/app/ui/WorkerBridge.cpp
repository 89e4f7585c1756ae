#include "app/ui/WorkerBridge.h"

#include "base/Dialogs.h"

#include "app/ui/TFHome.h"
#include "config/ui/TFConfInicio.h"
#include "db/ui/TFAutorizacao.h"
#include "platform/Restart.h"
#include "sync/SyncProgress.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

namespace quorvel {

template<typename F>
void WorkerBridge::onUi(F &&f)
{
    if (QThread::currentThread() == m_home->thread())
        f();
    else
        QMetaObject::invokeMethod(m_home, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

namespace {
template<typename T>
T *child(TFHome *home, const char *key)
{
    return qobject_cast<T *>(home->childWindow(QLatin1String(key)));
}
} // namespace

void WorkerBridge::stripFailure()
{
    onUi([this] {
        m_home->setConnectionStrip(true, QStringLiteral("Sem conexão com o servidor"));
        m_home->setProgress(0, 100);
    });
}

void WorkerBridge::stripConnected()
{
    onUi([this] { m_home->setConnectionStrip(false, QString()); });
}

void WorkerBridge::startWindowMessage(const QString &text)
{
    onUi([this, text] {
        if (auto *w = child<TFAutorizacao>(m_home, "TFAutorizacao"))
            w->setMessage(text);
        if (auto *w = child<TFConfInicio>(m_home, "TFConfInicio"))
            w->setStatus(text);
    });
}

void WorkerBridge::progressMessage(const QString &text)
{
    onUi([this, text] {
        if (auto *w = child<TFAtualizacao>(m_home, "TFAtualizacao"))
            w->setMessage(text);
    });
}

void WorkerBridge::progressBar(int position, int maximum)
{
    // Posted, not waited for: the table synchronisation reports its rows
    // while its transaction holds their locks, and a window statement on one
    // of those rows waits for that transaction; waiting here as well would
    // leave both threads waiting for each other.
    if (QThread::currentThread() == m_home->thread())
        m_home->setProgress(position, maximum);
    else
        QMetaObject::invokeMethod(
            m_home, [home = m_home, position, maximum] { home->setProgress(position, maximum); }, Qt::QueuedConnection);
}

void WorkerBridge::tableProgress(const sync::TableSyncProgress &progress)
{
    // Posted like the progress bar, for the same reason.
    auto show = [home = m_home, progress] {
        if (auto *w = child<TFAtualizacao>(home, "TFAtualizacao"))
            w->setTableProgress(progress);
    };
    if (QThread::currentThread() == m_home->thread())
        show();
    else
        QMetaObject::invokeMethod(m_home, show, Qt::QueuedConnection);
}

void WorkerBridge::refusalNotice(const QString &text)
{
    // Posted, not waited for: while the dialog waits for the clerk, the
    // worker goes on sending orders and asking for returns.
    if (QThread::currentThread() == m_home->thread())
        PopUpMessage(text, mtError, mbClose, mrClose);
    else
        QMetaObject::invokeMethod(
            m_home, [text] { PopUpMessage(text, mtError, mbClose, mrClose); }, Qt::QueuedConnection);
}

void WorkerBridge::alert(const QString &text, const QString &action)
{
    onUi([this, text, action] { m_home->showAlert(text, action); });
}

void WorkerBridge::showStartupWindow()
{
    onUi([this] { TFAutorizacao::open(m_home); });
}

void WorkerBridge::showFirstRunWindow(bool loopVariant)
{
    onUi([this, loopVariant] {
        if (loopVariant && (m_home->childWindow(QStringLiteral("TFAutorizacao")) || m_home->childWindow(QStringLiteral("TFConfInicio"))))
            return;
        TFConfInicio::open(m_home);
        m_home->startupFinished();
    });
}

void WorkerBridge::showProgressWindow(bool loginVariant)
{
    onUi([this, loginVariant] {
        const bool open = m_home->childWindow(QStringLiteral("TFAtualizacao"));
        if (loginVariant && open)
            return;
        TFAtualizacao::open(m_home, !loginVariant);
    });
}

void WorkerBridge::closeProgressWindow()
{
    onUi([this] {
        if (auto *w = child<TFAtualizacao>(m_home, "TFAtualizacao"))
            w->closeSilently();
    });
}

void WorkerBridge::closeStartupWindow()
{
    onUi([this] {
        // Refused while the schema upgrade runs (its local flag).
        if (auto *w = child<TFAutorizacao>(m_home, "TFAutorizacao"))
            w->closeSilently();
    });
}

void WorkerBridge::closeFirstRunWindow()
{
    onUi([this] {
        if (auto *w = child<TFConfInicio>(m_home, "TFConfInicio"))
            w->closeSilently();
    });
}

bool WorkerBridge::startupWindowOpen()
{
    bool open = false;
    onUi([this, &open] { open = m_home->childWindow(QStringLiteral("TFAutorizacao")); });
    return open;
}

bool WorkerBridge::startupWindowNoClose()
{
    bool flag = false;
    onUi([this, &flag] {
        if (auto *w = child<TFAutorizacao>(m_home, "TFAutorizacao"))
            flag = w->FNaoFecharForm;
    });
    return flag;
}

bool WorkerBridge::firstRunWindowOpen()
{
    bool open = false;
    onUi([this, &open] { open = m_home->childWindow(QStringLiteral("TFConfInicio")); });
    return open;
}

bool WorkerBridge::progressWindowOpen()
{
    bool open = false;
    onUi([this, &open] { open = m_home->childWindow(QStringLiteral("TFAtualizacao")); });
    return open;
}

void WorkerBridge::showBonusWindow()
{
    onUi([this] {
        if (m_home->openBonus)
            m_home->openBonus();
    });
}

void WorkerBridge::showShortagesWindow()
{
    onUi([this] {
        if (m_home->openShortages)
            m_home->openShortages();
    });
}

void WorkerBridge::reloadSettings()
{
    onUi([this] { m_home->ValidacaoInicial(); });
}

void WorkerBridge::rebuildBanners()
{
    onUi([this] { m_home->ProcessaBanners(); });
}

void WorkerBridge::productListStale()
{
    onUi([this] { Q_EMIT m_home->productDataChanged(); });
}

void WorkerBridge::ordersChanged()
{
    onUi([this] { Q_EMIT m_home->ordersChanged(); });
}

void WorkerBridge::terminateApplication()
{
    onUi([] { QCoreApplication::quit(); });
}

void WorkerBridge::restartProgram(const QString &message, const QString &executable)
{
    onUi([message, executable] {
        PopUpMessageTimed(message, 10, mtInformation, mrClose, 0, mbClose);
        // The new copy inherits this environment (program folder and the
        // like); it waits until this process has ended before it opens the
        // database.
        if (!platform::startRestartedCopy(executable, QCoreApplication::arguments().mid(1), QDir::currentPath())) {
            PopUpMessage(QStringLiteral("Não foi possível reiniciar o aplicativo!\rFeche e abra o aplicativo novamente."),
                         mtError, mbClose, mrClose);
            return;
        }
        // Ends the event loop without the closing questions of the home
        // window: nothing is pending that a restart would lose.
        QCoreApplication::exit(0);
    });
}

} // namespace quorvel
