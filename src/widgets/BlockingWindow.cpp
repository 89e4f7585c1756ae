/*
 * Base of the windows that hold the program during start-up. While one exists the home window's
 * button bar is disabled, and while FNaoFecharForm is set a close is refused and turned into a
 * question whether to quit. openCentred clears the flag on the other blocking windows before
 * closing every other child, and closeSilently clears it on its own window before closing it.
 */
#include "widgets/BlockingWindow.h"

#include "base/Colors.h"
#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace quorvel {

// Disabling the bar here and enabling it in the destructor ties the bar's state to the window's
// lifetime; a null home skips both.
BlockingWindow::BlockingWindow(WindowHost *home, const QString &key) : QWidget(nullptr), m_home(home), m_key(key)
{
    setObjectName(key);
    if (m_home)
        m_home->setButtonBarEnabled(false);
}

BlockingWindow::~BlockingWindow()
{
    if (m_home)
        m_home->setButtonBarEnabled(true);
}

// When the window is shown through the host, its parent is the child-area frame, so closing the
// frame removes the window with it.
void BlockingWindow::closeSilently()
{
    FNaoFecharForm = false;
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void BlockingWindow::openCentred(WindowHost *home, BlockingWindow *window)
{
    for (const QString &other : {QStringLiteral("TFAutorizacao"), QStringLiteral("TFConfInicio"), QStringLiteral("TFAtualizacao")})
        if (auto *w = qobject_cast<BlockingWindow *>(home->childWindow(other)); w && w != window)
            w->FNaoFecharForm = false;
    home->closeAllChildren({window->key()});
    QMdiSubWindow *sub = home->showChild(window->key(), window);
    sub->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    sub->showNormal();
    sub->adjustSize();
    if (QMdiArea *area = sub->mdiArea())
        sub->move(area->viewport()->rect().center() - QPoint(sub->width() / 2, sub->height() / 2));
    sub->show();
}

void BlockingWindow::applyPanelColour(QWidget *panel)
{
    const QString name = SessionSettings::instance().text(setting::CorPadrao);
    if (name.isEmpty())
        return;
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colorFromSetting(name));
    panel->setPalette(pal);
}

// The event is ignored before asking, so the window stays open unless the answer quits the whole
// application.
void BlockingWindow::closeEvent(QCloseEvent *event)
{
    if (FNaoFecharForm) {
        event->ignore();
        if (PopUpMessage(QStringLiteral("Deseja sair do aplicativo?"), mtConfirmation, mbYes | mbNo, mrNo) == mrYes)
            QCoreApplication::quit();
        return;
    }
    event->accept();
}

} // namespace quorvel
