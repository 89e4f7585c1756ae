#pragma once

#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"
#include "order/OrderWindowRequest.h"
#include "sync/Worker.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <utility>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QToolButton;
class QWidget;

namespace quorvel {

class BannerSlider;

// The main window: button bar, child-window area with the banner slider
// behind it, progress bar, connection strip, tray icon and alerts.
class TFHome : public WindowHost
{
    Q_OBJECT
public:
    explicit TFHome(QWidget *parent = nullptr);
    ~TFHome() override;

    // The data module could not open the database: the program ends as soon
    // as its event loop starts.
    bool terminateRequested() const { return m_terminate; }

    QString companyName() const { return m_companyName; }
    const HomeState &state() const { return m_state; }

    void ValidacaoInicial();
    void ProcessaBanners();

    // Child windows: one instance each, shown maximised in the child area.
    const WindowRegistry &windows() const override { return m_windows; }
    QWidget *childWindow(const QString &key) const override;
    QMdiSubWindow *showChild(const QString &key, QWidget *window) override;
    void closeAllChildren(const QStringList &except = {}) override;
    void setButtonBarEnabled(bool enabled) override;

    // Feature windows register how the buttons open them; a button without
    // an opener stays hidden.
    void setOpener(HomeButton button, std::function<void()> opener);
    std::function<void()> openShortages; // products back in stock
    // The order list, on one order when it is listed (an alert's "Abrir").
    std::function<void(const QString &pedidoId)> openOrderList;
    std::function<void()> openBonus;     // additional-discount campaigns
    // Called when the start-up work (upgrade, routing) is finished.
    void startupFinished() override;

    // Worker hooks (run on the user-interface thread).
    void setProgress(int position, int maximum = -1) override;
    void setConnectionStrip(bool failing, const QString &text);
    void showAlert(const QString &text, const QString &action);
    void openAlertAction(const QString &action);

    // How "Novo Pedido" opens the order window; it takes the waiting
    // request with takeOrderWindowRequest() when it creates the window.
    void setOrderWindowOpener(std::function<void()> opener);
    // What the next order window opens with: banners double-clicked, an
    // order from the order list, the shortages filter. It waits here until
    // an order window is created.
    order::OrderWindowRequest takeOrderWindowRequest() { return std::exchange(m_orderRequest, {}); }

    // Button actions, callable by other windows.
    void NovoPedidoClick(const order::OrderWindowRequest &request = {}) override;
    void AtualizarDadosClick();
    void TeamViewerClick();

    bool integrationRunning = false;

    // The worker thread: started when the window is shown, one at a time.
    void startWorker();
    void stopWorker();
    sync::TTred_Comunica *worker() const { return m_worker.get(); }
    // Builds the operations of the synchronisation chains on the worker.
    sync::TTred_Comunica::OperationsFactory operationsFactory;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createButtonBar();
    void applyState();
    void applyBackground(const QColor &color);
    void bannerDoubleClicked(const QString &entry);
    void updateButtons();
    void quitFromTray();

    bool m_terminate = false;
    bool m_quitting = false;
    QString m_companyName;
    HomeState m_state;
    QMdiArea *m_area = nullptr;
    BannerSlider *m_slider = nullptr;
    QWidget *m_buttonBar = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_strip = nullptr;
    QProgressBar *m_progress = nullptr;
    QHash<HomeButton, QToolButton *> m_buttons;
    QToolButton *m_updateButton = nullptr;
    QHash<HomeButton, std::function<void()>> m_openers;
    WindowRegistry m_windows;
    order::OrderWindowRequest m_orderRequest;
    std::function<void()> m_orderOpener;
    QSystemTrayIcon *m_tray = nullptr;
    std::unique_ptr<sync::WorkerUi> m_bridge;
    std::unique_ptr<sync::TTred_Comunica> m_worker;
    QTimer *m_idleTimer = nullptr;
};

} // namespace quorvel
