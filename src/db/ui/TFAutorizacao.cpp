/*
 * Shows the start-up message window. Once it is shown, a single-shot timer runs the start-up
 * routing, which may upgrade the schema and show the upgrade's messages and progress in this
 * window. Two flags control closing. NaoFecharFormLocal makes closeEvent refuse every close.
 * FNaoFecharForm stays set after a failed upgrade and is passed to the routing. After routing, the
 * window opens the first-run or update-progress window through its host, emits finished and closes
 * silently. open() reuses a window already registered under the same key.
 */
#include "db/ui/TFAutorizacao.h"

#include "base/Colors.h"
#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "base/WorkerTaskList.h"
#include "widgets/WindowHost.h"
#include "db/Connection.h"
#include "db/SchemaUpgrade.h"
#include "db/StartupRouting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace quorvel {

namespace {
const QString kKey = QStringLiteral("TFAutorizacao");
}

TFAutorizacao::TFAutorizacao(WindowHost *home) : BlockingWindow(home, kKey)
{
    FNaoFecharForm = false;
    setWindowTitle(QStringLiteral("Autorização"));
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("painel"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(setting::CorPadrao)));
    panel->setPalette(pal);
    auto *inner = new QVBoxLayout(panel);
    m_message = new QLabel(panel);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    m_message->setFont(font);
    inner->addWidget(m_message);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setFixedSize(613, 96);
    m_timer.setSingleShot(true);
    // Started from showEvent, so the routing begins 100 ms after the window is shown, from the
    // event loop rather than inside the show.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TFAutorizacao::onTimer);
}

TFAutorizacao *TFAutorizacao::open(WindowHost *home)
{
    // A second call raises the existing sub-window and returns it, without connecting finished to
    // startupFinished again.
    if (auto *existing = qobject_cast<TFAutorizacao *>(home->childWindow(kKey))) {
        existing->parentWidget()->raise();
        return existing;
    }
    auto *window = new TFAutorizacao(home);
    connect(window, &TFAutorizacao::finished, home, &WindowHost::startupFinished);
    openCentred(home, window);
    return window;
}

void TFAutorizacao::setMessage(const QString &text)
{
    QString shown = text;
    // A '\r' becomes a line break so that the label wraps the message where the text asks.
    m_message->setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // repaint() paints at once instead of waiting for the event loop, which the start-up work
    // keeps busy.
    m_message->repaint();
}

void TFAutorizacao::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

bool TFAutorizacao::Upgrade()
{
    db::SchemaUpgrade upgrade(db::connection(), {[this](const QString &m) {
                                                     setMessage(m);
                                                     // Excludes user input so the message appears during
                                                     // the upgrade while clicks and keys wait.
                                                     QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                                 },
                                                 [this](int position, int maximum) {
                                                     if (m_home)
                                                         m_home->setProgress(position, maximum);
                                                 }});
    return upgrade.run(QStringLiteral(QUORVEL_VERSION));
}

void TFAutorizacao::onTimer()
{
    m_timer.stop();
    NaoFecharFormLocal = false;
    db::StartupRouting routing(db::connection(), QStringLiteral(QUORVEL_VERSION),
                               {[this](const QString &text) { setMessage(text); },
                                [this] {
                                    // The window cannot be closed during the
                                    // upgrade; leaving the program is asked
                                    // until it succeeded.
                                    NaoFecharFormLocal = true;
                                    // This stays true when the upgrade fails. run() has already
                                    // read its argument before calling this hook, so the failure
                                    // affects only a later run, such as after the window is shown
                                    // again.
                                    FNaoFecharForm = true;
                                    const bool ok = Upgrade();
                                    if (ok)
                                        FNaoFecharForm = false;
                                    NaoFecharFormLocal = false;
                                    return ok;
                                }});
    // Stay comes back only when the settings row cannot be read and FNaoFecharForm was already
    // set. The window then stays open with the upgrade message.
    const db::StartupRoute route = routing.run(FNaoFecharForm);
    if (route == db::StartupRoute::Stay)
        return;
    NaoFecharFormLocal = false;
    FNaoFecharForm = false;
    if (route == db::StartupRoute::FirstRun)
        routeFirstRun();
    else
        routeUpdate();
}

void TFAutorizacao::routeFirstRun()
{
    FNaoFecharForm = false;
    NaoFecharFormLocal = false;
    if (m_home && m_home->openFirstRun)
        m_home->openFirstRun();
    Q_EMIT finished();
    closeSilently();
}

void TFAutorizacao::routeUpdate()
{
    // Queues the task named AtualizaGeral on the shared worker list, then opens the host's
    // progress window.
    WorkerTaskList::instance().append(QStringLiteral("AtualizaGeral"));
    if (m_home && m_home->openUpdateProgress)
        m_home->openUpdateProgress();
    // open() connected this signal to the host's startupFinished, so it is emitted before the
    // window closes.
    Q_EMIT finished();
    closeSilently();
}

void TFAutorizacao::closeEvent(QCloseEvent *event)
{
    // This flag is set only while the upgrade hook runs, so every close is refused until Upgrade()
    // returns.
    if (NaoFecharFormLocal) {
        event->ignore();
        return;
    }
    BlockingWindow::closeEvent(event);
}

} // namespace quorvel
