/*
 * Builds and runs the program's main window: a button bar, an MDI area whose viewport carries a
 * banner slider behind the child windows, a thin progress bar and a connection strip in the status
 * bar. Other modules install what each button opens through setOpener, setOrderWindowOpener and
 * public hooks. A button appears only when the validated state lists it and something can open it.
 * The constructor opens the data module and the tray icon; each showEvent validates settings,
 * rebuilds the banners and starts the sync worker if it is not running. Child windows are kept one
 * per key, and order-window requests accumulate in m_orderRequest until the next order window
 * takes them.
 */
#include "app/ui/TFHome.h"

#include "promo/Banners.h"
#include "base/Clock.h"
#include "base/Colors.h"
#include "base/Dialogs.h"
#include "app/HomeChecks.h"
#include "base/HomeSetup.h"
#include "base/Installation.h"
#include "base/Log.h"
#include "base/ProgramFolder.h"
#include "base/WorkerTaskList.h"
#include "app/ui/BannerSlider.h"
#include "app/ui/WorkerBridge.h"
#include "widgets/WindowSupport.h"
#include "db/Connection.h"
#include "db/DataModule.h"
#include "db/SettingsStore.h"
#include "platform/RemoteSupport.h"
#include "sync/ServerOperations.h"

#include <QApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Runs a nested event loop for the given number of seconds, so painting, timers and user input go
// on being processed while the caller waits.
void waitSeconds(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// A small notice in the corner of the screen, gone after ten seconds.
class AlertWindow : public QWidget
{
public:
    AlertWindow(const QString &caption, const QString &text, const QString &action, TFHome *home)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("alerta"));
        setStyleSheet(QStringLiteral("QWidget#alerta{background:#ffffff;border:1px solid #808080;}"));
        auto *layout = new QVBoxLayout(this);
        // Caption and text in the home window's font size.
        auto *title = new QLabel(caption);
        QFont bold = title->font();
        bold.setPointSizeF(home->font().pointSizeF());
        bold.setBold(true);
        title->setFont(bold);
        auto *body = new QLabel(text);
        QFont plain = body->font();
        plain.setPointSizeF(home->font().pointSizeF());
        body->setFont(plain);
        body->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(body);
        auto *open = new QPushButton(QStringLiteral("Abrir"));
        open->setVisible(!action.isEmpty());
        layout->addWidget(open, 0, Qt::AlignRight);
        connect(open, &QPushButton::clicked, this, [this, home, action] {
            close();
            home->openAlertAction(action);
        });
        setFixedWidth(320);
        adjustSize();
        // Ten seconds after construction the notice closes itself, whether or not it was clicked.
        QTimer::singleShot(10000, this, &QWidget::close);
    }
};

// Counts the alerts still alive and is used to stack new alerts in four slots above the bottom
// edge; each alert decrements it when it is destroyed.
int g_alertCount = 0;
constexpr int kAlertAnimationMs = 500;

} // namespace

TFHome::TFHome(QWidget *parent) : WindowHost(parent)
{
    setWindowTitle(QStringLiteral("Pedido"));
    home::removeUpdateLeftovers();
    // When the data module asks to terminate, the quit is queued for when an event loop runs;
    // m_terminate makes showEvent and closeEvent skip their work.
    if (db::TDM::create() == db::TDM::Outcome::Terminate) {
        m_terminate = true;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createButtonBar();
    layout->addWidget(m_buttonBar);
    m_area = new QMdiArea(central);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_area, 1);
    // The slider is a child of the viewport, lowered beneath the sub-windows; the event filter on
    // the viewport keeps its size in step with the area.
    m_slider = new BannerSlider(m_area->viewport());
    m_slider->lower();
    m_area->viewport()->installEventFilter(this);
    connect(m_slider, &BannerSlider::entryDoubleClicked, this, &TFHome::bannerDoubleClicked);
    m_progress = new QProgressBar(central);
    m_progress->setFixedHeight(5);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    setCentralWidget(central);
    m_strip = new QLabel;
    statusBar()->addPermanentWidget(m_strip, 1);
    setConnectionStrip(false, QString());

    // The session colours are reset to white first; showEvent later applies CorBackground, and
    // ValidacaoInicial applies the validated colours.
    SessionSettings::instance().setText(setting::CorPadrao, QStringLiteral("clWhite"));
    SessionSettings::instance().setText(setting::CorBackground, QStringLiteral("clWhite"));
    WorkerTaskList::instance().clear();
    m_companyName = installation::readCompanyName();
    home::createStandardFolders();

    if (!m_terminate) {
        // The settings cache is filled only when the window is shown: the
        // tray icon is decided on the stored setting.
        bool integrated = false;
        // A failed read is logged and counts as not integrated, so no tray icon is made.
        try {
            integrated = db::SettingsStore(db::connection()).integrated();
        } catch (const db::DbError &e) {
            qCWarning(lcApp) << "Reading the integration switch failed:" << e.message();
        }
        // closeEvent hides the window to the tray only when this icon exists.
        if (integrated && QSystemTrayIcon::isSystemTrayAvailable()) {
            m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
            m_tray->setToolTip(QApplication::applicationName());
            auto *menu = new QMenu(this);
            menu->addAction(QStringLiteral("Restaurar"), this, [this] { showMaximized(); });
            menu->addAction(QStringLiteral("Fechar"), this, &TFHome::quitFromTray);
            m_tray->setContextMenu(menu);
            connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    showMaximized();
                    raise();
                    activateWindow();
                }
            });
            m_tray->show();
        }
    }
}

TFHome::~TFHome()
{
    // The worker is stopped before the MDI area and the data module go, since it was given the
    // live database path.
    stopWorker();
    // Child windows go first: they touch the button bar when they close.
    delete m_area;
    m_area = nullptr;
    db::TDM::destroy();
    if (m_tray)
        m_tray->hide();
}

void TFHome::createButtonBar()
{
    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("barraBotoes"));
    m_buttonBar->setFixedHeight(70);
    m_buttonBar->setAutoFillBackground(true);
    auto *bar = new QHBoxLayout(m_buttonBar);
    bar->setContentsMargins(4, 2, 4, 2);
    struct Def
    {
        const char *caption;
        HomeButton button;
        bool decided;
        QStyle::StandardPixmap icon;
    };
    // Atualizar Dados is the only undecided entry: its HomeButton value is ignored, it is never
    // hidden and it is not kept in m_buttons.
    const Def defs[] = {
        {"Novo Pedido", HomeButton::NovoPedido, true, QStyle::SP_FileIcon},
        {"Pedidos", HomeButton::Pedidos, true, QStyle::SP_FileDialogDetailedView},
        {"Promoções", HomeButton::Promocoes, true, QStyle::SP_DialogApplyButton},
        {"Atualizar Dados", HomeButton::NovoPedido, false, QStyle::SP_BrowserReload},
        {"Catalogo", HomeButton::Catalogo, true, QStyle::SP_DirOpenIcon},
        {"Titulos", HomeButton::Titulos, true, QStyle::SP_FileDialogListView},
        {"Configurações", HomeButton::Configuracoes, true, QStyle::SP_FileDialogInfoView},
        {"Portfolio", HomeButton::Portfolio, true, QStyle::SP_DirIcon},
        {"Utilitários", HomeButton::Utilitarios, true, QStyle::SP_DriveHDIcon},
        {"TeamViewer", HomeButton::TeamViewer, true, QStyle::SP_ComputerIcon},
    };
    QFont font = m_buttonBar->font();
    font.setBold(true);
    font.setPixelSize(12);
    for (const Def &d : defs) {
        auto *button = new QToolButton(m_buttonBar);
        button->setText(QString::fromUtf8(d.caption));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFont(font);
        button->setIcon(style()->standardIcon(d.icon));
        button->setIconSize(QSize(32, 32));
        button->setFocusPolicy(Qt::TabFocus);
        bar->addWidget(button);
        if (d.decided) {
            m_buttons.insert(d.button, button);
            button->setVisible(false);
            const HomeButton which = d.button;
            // Novo Pedido and TeamViewer have fixed handlers; every other button runs its opener
            // when one is set.
            connect(button, &QToolButton::clicked, this, [this, which] {
                if (which == HomeButton::NovoPedido)
                    NovoPedidoClick();
                else if (which == HomeButton::TeamViewer)
                    TeamViewerClick();
                else if (auto opener = m_openers.value(which))
                    opener();
            });
        } else {
            m_updateButton = button;
            connect(button, &QToolButton::clicked, this, &TFHome::AtualizarDadosClick);
        }
    }
    bar->addStretch(1);
    m_logo = new QLabel(m_buttonBar);
    m_logo->setFixedHeight(64);
    bar->addWidget(m_logo);
}

void TFHome::setOpener(HomeButton button, std::function<void()> opener)
{
    m_openers.insert(button, std::move(opener));
    updateButtons();
}

void TFHome::setOrderWindowOpener(std::function<void()> opener)
{
    m_orderOpener = std::move(opener);
    updateButtons();
}

// Visibility rule: TeamViewer always has a window, Novo Pedido needs the order opener and the rest
// need an entry in m_openers, and m_state must list the button too.
void TFHome::updateButtons()
{
    for (auto it = m_buttons.constBegin(); it != m_buttons.constEnd(); ++it) {
        const HomeButton b = it.key();
        const bool hasWindow = b == HomeButton::TeamViewer || m_openers.contains(b)
            || (b == HomeButton::NovoPedido && m_orderOpener);
        it.value()->setVisible(m_state.visibleButtons.contains(b) && hasWindow);
    }
}

void TFHome::applyBackground(const QColor &color)
{
    QPalette pal = m_area->palette();
    m_area->setBackground(color);
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}

void TFHome::applyState()
{
    updateButtons();
    // A failed validation leaves logo, colours and title as they were; only the button visibility
    // is refreshed.
    if (!m_state.ok)
        return;
    m_logo->setPixmap(m_state.logoPath.isEmpty() ? QPixmap()
                                                 : QPixmap(m_state.logoPath).scaledToHeight(64, Qt::SmoothTransformation));
    applyBackground(m_state.backgroundColor);
    QPalette bar = m_buttonBar->palette();
    bar.setColor(QPalette::Window, m_state.standardColor);
    m_buttonBar->setPalette(bar);
    setWindowTitle(m_state.caption);
}

void TFHome::ValidacaoInicial()
{
    // Support buttons count as enabled only when the configuration value is exactly S.
    const bool support = installation::configValue(installation::config::ShowSupportButtons).toString()
        == QLatin1String("S");
    m_state = quorvel::ValidacaoInicial(db::connection(), SessionSettings::instance(), m_companyName, support);
    applyState();
    Q_EMIT settingsApplied();
}

void TFHome::ProcessaBanners()
{
    // The turn timer stops while the slides are rebuilt, and restarts with a 15-second period even
    // when no slide was added.
    m_slider->turnTimer.stop();
    m_slider->clear();
    const SessionSettings &s = SessionSettings::instance();
    // Expired promotional banners are deleted from the database before the slide list is read.
    banners::removeExpiredPromotional(db::connection(), s.integer(setting::DifDataInicialPromo),
                                      s.integer(setting::DifDataFinalPromo));
    QStringList paths;
    const QStringList entries = banners::slideEntries(&paths);
    for (int i = 0; i < entries.size(); ++i) {
        // A picture that cannot be read stops the rebuild.
        if (!m_slider->addPicture(entries.at(i), paths.at(i)))
            break;
    }
    if (m_slider->count() > 0)
        m_slider->select(0);
    m_slider->turnTimer.start(15000);
}

void TFHome::bannerDoubleClicked(const QString &entry)
{
    // The promotions banner opens the promotions window when an opener exists. Other promotional
    // banners become a request for the next order window, and a banner with no target is ignored.
    if (banners::isPromotionsEntry(entry)) {
        if (auto opener = m_openers.value(HomeButton::Promocoes))
            opener();
        return;
    }
    if (!banners::isPromotionalEntry(entry))
        return;
    const QString id = banners::entryPromotionId(entry);
    // The banner waits for the next order window that opens.
    switch (banners::promotionalTarget(db::connection(), id)) {
    case banners::BannerTarget::Promotion:
        m_orderRequest.promotionBanner = id;
        break;
    case banners::BannerTarget::Combos:
        m_orderRequest.combosBanner = id;
        break;
    case banners::BannerTarget::None:
        return;
    }
    // With an order window already open, the request waits for the next one. Otherwise a new order
    // is started, passing the same gate as the button.
    if (!childWindow(QStringLiteral("TFEmissaoPedido")))
        NovoPedidoClick();
}

QWidget *TFHome::childWindow(const QString &key) const
{
    return m_windows.window(key);
}

// Precondition: callers pass nullptr only when childWindow reports the key as open. An existing
// frame is brought forward, and a different widget passed in is discarded with deleteLater.
// Otherwise the widget becomes a sub-window that deletes itself and its content on close.
QMdiSubWindow *TFHome::showChild(const QString &key, QWidget *window)
{
    QMdiSubWindow *sub = m_windows.frame(key);
    if (sub) {
        if (window && window != sub->widget())
            window->deleteLater();
    } else {
        window->setAttribute(Qt::WA_DeleteOnClose);
        sub = m_area->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        m_windows.add(key, sub);
    }
    widgets::bringForward(sub);
    return sub;
}

void TFHome::closeAllChildren(const QStringList &except)
{
    for (QMdiSubWindow *frame : m_windows.frames(except))
        frame->close();
}

void TFHome::setButtonBarEnabled(bool enabled)
{
    m_buttonBar->setEnabled(enabled);
}

void TFHome::setProgress(int position, int maximum)
{
    // A negative maximum keeps the current one, and zero is raised to 1. Example: setProgress(5,
    // 10) sets the range 0–10 and the value 5, and setProgress(6, -1) only moves the value to 6.
    if (maximum >= 0)
        m_progress->setMaximum(qMax(1, maximum));
    m_progress->setValue(position);
}

void TFHome::setConnectionStrip(bool failing, const QString &text)
{
    m_strip->setText(text);
    m_strip->setAutoFillBackground(true);
    QPalette pal = m_strip->palette();
    // A failing connection shows white text on red, otherwise black on white; autoFillBackground
    // lets the palette's Window colour paint the label.
    pal.setColor(QPalette::Window, failing ? QColor(Qt::red) : QColor(Qt::white));
    pal.setColor(QPalette::WindowText, failing ? QColor(Qt::white) : QColor(Qt::black));
    m_strip->setPalette(pal);
}

void TFHome::showAlert(const QString &text, const QString &action)
{
    qCInfo(lcUi).noquote() << "Shown alert:" << text;
    if (isMaximized())
        QApplication::alert(this);
    auto *alert = new AlertWindow(m_companyName, text, action, this);
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The slot comes from the count before the increment, modulo four, so the fifth live alert
    // reuses the lowest slot. Example: with height 100, slot 2 places the alert 330 pixels above
    // the bottom edge.
    const int slot = g_alertCount++ % 4;
    alert->move(area.right() - alert->width() - 10, area.bottom() - (alert->height() + 10) * (slot + 1));
    connect(alert, &QObject::destroyed, this, [] { g_alertCount = qMax(0, g_alertCount - 1); });
    // It appears in 500 ms, rising from below its place and fading in to
    // fully opaque.
    const QPoint place = alert->pos();
    // The alert starts half its height lower and transparent. The animation group is owned by the
    // alert, so it goes with the alert if the alert closes first.
    alert->move(place + QPoint(0, alert->height() / 2));
    alert->setWindowOpacity(0.0);
    alert->show();
    auto *appear = new QParallelAnimationGroup(alert);
    auto *rise = new QPropertyAnimation(alert, "pos", appear);
    rise->setDuration(kAlertAnimationMs);
    rise->setEndValue(place);
    rise->setEasingCurve(QEasingCurve::OutCubic);
    auto *fade = new QPropertyAnimation(alert, "windowOpacity", appear);
    fade->setDuration(kAlertAnimationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    appear->addAnimation(rise);
    appear->addAnimation(fade);
    appear->start(QAbstractAnimation::DeleteWhenStopped);
}

void TFHome::openAlertAction(const QString &action)
{
    // "<kind>|<argument>"
    enum Part { KindPart, ArgumentPart };
    // value() returns empty strings for missing parts, so an action with no bar has an empty
    // argument.
    const QStringList parts = action.split(QLatin1Char('|'));
    const QString kind = parts.value(KindPart);
    const QString argument = parts.value(ArgumentPart);
    if (kind == QLatin1String("Ped") || kind == QLatin1String("Ret")) {
        // An order sent or returned: the order list, on that order.
        if (openOrderList)
            openOrderList(argument);
        else if (auto opener = m_openers.value(HomeButton::Pedidos))
            opener();
        return;
    }
    // For any other kind, a non-empty argument is shown as a message, and for Dir it is then
    // opened as a local path.
    if (!argument.isEmpty())
        PopUpMessage(argument, mtCustom, mbOK, mrOk);
    if (kind == QLatin1String("Dir"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(argument));
}

void TFHome::NovoPedidoClick(const order::OrderWindowRequest &request)
{
    // The request is merged even when the gate stops below, so it still waits for a later order
    // window.
    m_orderRequest.merge(request);
    const home::NewOrderGate gate = home::newOrderGate(db::connection(), Clock::today());
    switch (gate) {
    case home::NewOrderGate::Unreadable:
        return;
    case home::NewOrderGate::NoCustomers:
        PopUpMessage(QStringLiteral("Não existe nenhum cliente para esse usuario, por favor entre em contato com suporte!"),
                     mtWarning, mbClose, mrClose);
        return;
    // With no first synchronisation or with stale data, an update is queued and the user is held
    // for ten seconds. A never-synchronised base stops there, while stale data goes on to the
    // opener.
    case home::NewOrderGate::NeverSynchronised:
    case home::NewOrderGate::Stale:
        WorkerTaskList::instance().append(QStringLiteral("AtualizaDados"));
        PopUpMessageTimed(QStringLiteral("Antes de iniciar iremos atualizar os dados, por favor aguarde!"), 10, mtConfirmation,
                          mrYes, 0, mbYes);
        waitSeconds(10);
        if (gate == home::NewOrderGate::NeverSynchronised)
            return;
        break;
    case home::NewOrderGate::Ready:
        break;
    }
    if (m_orderOpener)
        m_orderOpener();
}

void TFHome::AtualizarDadosClick()
{
    // Queues a general update for the worker and opens the progress window when that hook is set.
    WorkerTaskList::instance().append(QStringLiteral("AtualizaGeral"));
    if (openUpdateProgress)
        openUpdateProgress();
}

void TFHome::TeamViewerClick()
{
    // When remote support is missing from the program folder, the worker is asked to fetch files.
    if (platform::RemoteSupport::activate(programFolder()) == platform::RemoteSupport::Action::Missing)
        WorkerTaskList::instance().append(QStringLiteral("BuscaArquivos"));
}

void TFHome::quitFromTray()
{
    // With m_quitting set, closeEvent accepts without asking and without hiding to the tray.
    m_quitting = true;
    QCoreApplication::quit();
}

void TFHome::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_terminate)
        return;
    // This runs on every show, including restores from the tray: validation and banners are
    // rebuilt each time, while startWorker returns early when the worker is running.
    applyBackground(colorFromSetting(SessionSettings::instance().text(setting::CorBackground)));
    ValidacaoInicial();
    ProcessaBanners();
    startWorker();
}

void TFHome::startWorker()
{
    if (m_worker && m_worker->isRunning())
        return;
    sync::ConnectionValues::instance().clear();
    m_bridge = std::make_unique<WorkerBridge>(this);
    // operationsFactory, when set, replaces the server operations the worker uses.
    auto factory = operationsFactory ? operationsFactory : [](sync::ServerSession &session) -> std::unique_ptr<sync::SyncOperations> {
        return std::make_unique<sync::ServerOperations>(session);
    };
    m_worker = std::make_unique<sync::TTred_Comunica>(*m_bridge, db::TDM::liveDatabasePath(), m_companyName, factory);
    m_worker->start();
    startupFinished();
}

void TFHome::stopWorker()
{
    if (!m_worker)
        return;
    // Asks the worker to finish, then waits in 20 ms steps; user input is excluded from the events
    // processed meanwhile, so no click starts new work during shutdown.
    m_worker->FinishThreadExecution();
    // The worker may be waiting on a hand-off to this thread.
    while (!m_worker->wait(20))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_worker.reset();
}

void TFHome::startupFinished()
{
    // Unattended runs (tests): the program ends once nothing is left to do:
    // the worker's start steps ran, no start-up or progress window is open,
    // no task is queued and the worker is between passes.
    if (!qEnvironmentVariableIsSet("QUORVEL_QUIT_WHEN_IDLE") || m_idleTimer)
        return;
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        // Waiting for the user in the first-run window counts as idle.
        const bool waitingForUser = childWindow(QStringLiteral("TFConfInicio"));
        // Checked every 250 ms; queued tasks do not keep the program alive while the first-run
        // window waits for the user.
        if (!m_worker || !m_worker->idle() || childWindow(QStringLiteral("TFAutorizacao"))
            || childWindow(QStringLiteral("TFAtualizacao")) || (WorkerTaskList::instance().count() > 0 && !waitingForUser))
            return;
        m_idleTimer->stop();
        m_quitting = true;
        QCoreApplication::quit();
    });
    m_idleTimer->start(250);
}

void TFHome::closeEvent(QCloseEvent *event)
{
    if (m_quitting || m_terminate) {
        event->accept();
        return;
    }
    // Unsent orders require an explicit yes; any other answer keeps the window open.
    if (home::hasOrdersToSend(db::connection())
        && PopUpMessage(QStringLiteral("Existem Pedidos a serem enviados!\rSe fechar o aplicativo o pedido não será "
                                       "enviado!\rDeseja realmente fechar o aplicativo?"),
                        mtConfirmation, mbYes | mbNo, mrNo)
            != mrYes) {
        event->ignore();
        return;
    }
    // With integration on and a tray icon, closing only hides the window; Fechar in the tray menu
    // quits.
    if (SessionSettings::instance().yes(setting::Integrado) && m_tray) {
        hide();
        event->ignore();
        return;
    }
    m_quitting = true;
    event->accept();
    QCoreApplication::quit();
}

void TFHome::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

bool TFHome::eventFilter(QObject *watched, QEvent *event)
{
    if (m_area && watched == m_area->viewport() && event->type() == QEvent::Resize) {
        const QSize size = m_area->viewport()->size();
        // The slider spans the viewport's width from 10 pixels down, leaving 100 pixels at the
        // bottom; a viewport under 100 pixels high gives it zero height. Example: a 1200×700
        // viewport gives a 1200×600 slider.
        m_slider->setGeometry(0, 10, size.width(), qMax(0, size.height() - 100));
        m_slider->lower();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace quorvel
