/*
 * Adapts the worker's WorkerUi interface to the home window: each call reaches TFHome or one of
 * its child windows on the user-interface thread. Queries return their answer through that same
 * hand-off, which is why they are not const.
 */
#pragma once

#include "sync/WorkerUi.h"

namespace quorvel {

// Only a pointer is held, so a forward declaration is enough here.
class TFHome;

// The worker's hand-offs, each run on the user-interface thread while the
// worker waits; the progress bar is only posted there.
class WorkerBridge : public sync::WorkerUi
{
public:
    // The pointer is kept as given and used by every method without a null check, so the home
    // window must outlive the bridge.
    explicit WorkerBridge(TFHome *home) : m_home(home) {}

    void stripFailure() override;
    void stripConnected() override;
    void startWindowMessage(const QString &text) override;
    void progressMessage(const QString &text) override;
    void progressBar(int position, int maximum) override;
    void tableProgress(const sync::TableSyncProgress &progress) override;
    void alert(const QString &text, const QString &action) override;
    void showStartupWindow() override;
    void showFirstRunWindow(bool loopVariant) override;
    void showProgressWindow(bool loginVariant) override;
    void closeProgressWindow() override;
    void closeStartupWindow() override;
    void closeFirstRunWindow() override;
    // The answer is read on the user-interface thread and returned after the blocking hand-off
    // completes.
    bool startupWindowOpen() override;
    bool startupWindowNoClose() override;
    bool firstRunWindowOpen() override;
    bool progressWindowOpen() override;
    void showBonusWindow() override;
    void showShortagesWindow() override;
    void reloadSettings() override;
    void rebuildBanners() override;
    void productListStale() override;
    void ordersChanged() override;
    void terminateApplication() override;
    void restartProgram(const QString &message, const QString &executable) override;
    void refusalNotice(const QString &text) override;

private:
    // Runs f at once when already on the home window's thread, since a blocking queued call to
    // one's own thread would never return; otherwise blocks the worker until f has run.
    template<typename F>
    void onUi(F &&f);
    TFHome *m_home;
};

} // namespace quorvel
