#pragma once

#include "base/Dialogs.h"

#include <QString>

namespace quorvel::sync {

struct TableSyncProgress;

// What the worker asks of the user-interface thread. Every call runs there
// while the worker waits (the progress bar excepted, below). The windows'
// implementation lives with the home window; tests use a recording one.
class WorkerUi
{
public:
    virtual ~WorkerUi() = default;

    virtual void stripFailure() {}   // red strip, progress 0 of 100
    virtual void stripConnected() {} // white strip
    virtual void startWindowMessage(const QString &) {}
    virtual void progressMessage(const QString &) {}
    // The one hand-off that must not wait for the user-interface thread: the
    // table synchronisation calls it while its transaction holds row locks
    // that a window statement may be waiting for.
    virtual void progressBar(int /*position*/, int /*maximum*/) {}
    // Rows of the table synchronisation, for the update progress window;
    // not waited for either, for the same reason.
    virtual void tableProgress(const TableSyncProgress & /*progress*/) {}
    virtual void alert(const QString & /*text*/, const QString & /*action*/) {}
    // A table the synchronisation could not take (error kind, "&Fechar").
    // The windows show it without holding the worker, so that orders keep
    // going out while it waits for the clerk; this default shows it here.
    virtual void refusalNotice(const QString &text) { PopUpMessage(text, mtError, mbClose, mrClose); }

    virtual void showStartupWindow() {}
    // loopVariant: does nothing while the start-up or first-run window is open.
    virtual void showFirstRunWindow(bool /*loopVariant*/) {}
    // loginVariant: only creates and shows it when it is not open; otherwise
    // the window is brought forward, or created with "AtualizaGeral" queued.
    virtual void showProgressWindow(bool /*loginVariant*/) {}
    virtual void closeProgressWindow() {}
    virtual void closeStartupWindow() {}
    virtual void closeFirstRunWindow() {}

    virtual bool startupWindowOpen() { return false; }
    virtual bool startupWindowNoClose() { return false; }
    virtual bool firstRunWindowOpen() { return false; }
    virtual bool progressWindowOpen() { return false; }

    virtual void showBonusWindow() {}     // new bonus campaigns
    virtual void showShortagesWindow() {} // products back in stock
    virtual void reloadSettings() {}
    virtual void rebuildBanners() {}
    virtual void productListStale() {} // the order window rebuilds its lists
    virtual void ordersChanged() {}    // stored orders changed status: the order list reloads
    virtual void settingsChanged() {}
    virtual void terminateApplication() {}
    // The restart notice (a ten-second countdown with "&Fechar"), then the
    // program starts `executable` again and ends.
    virtual void restartProgram(const QString & /*message*/, const QString & /*executable*/) {}
};

} // namespace quorvel::sync
