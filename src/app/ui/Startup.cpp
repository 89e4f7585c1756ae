/*
 * Runs the program from the command line up to the event loop, and wires the home window's buttons
 * and hooks to the windows they open. runProgram first answers informational arguments and the
 * support-bundle request. It then prepares the browser environment, builds the QApplication, waits
 * for a replaced copy, prepares the packaged data folder and checks the company title. Only after
 * taking the single-instance lock does it open the log file and the home window. The home window
 * shows a button only once something can open it, so wireStartupWindows decides which buttons can
 * appear.
 */
#include "app/ui/Startup.h"

#include "app/SupportBundle.h"

#include "base/CommandLine.h"
#include "base/Dialogs.h"
#include "base/Installation.h"
#include "base/PackagedInstallation.h"
#include "base/Log.h"
#include "base/LogFile.h"
#include "base/ProgramFolder.h"
#include "app/ui/LocalScheme.h"
#include "widgets/PopUpDialog.h"
#include "widgets/WindowSupport.h"
#include "app/ui/TFHome.h"
#include "app/ui/Translations.h"
#include "app/ui/CatalogWiring.h"
#include "config/ui/TFConfInicio.h"
#include "app/ui/OrderWindowWiring.h"
#include "config/ui/TFConfiguracao.h"
#include "app/ui/HomeIntegration.h"
#include "integration/ui/TFUtilitarios.h"
#include "orders/ui/TFFaltas.h"
#include "orders/ui/TFPedidos.h"
#include "orders/ui/TFTitulos.h"
#include "app/ui/PromoWiring.h"
#include "platform/SingleInstance.h"
#include "platform/Signals.h"
#include "platform/EngineLock.h"
#include "platform/Restart.h"
#include "sync/Updates.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace quorvel {

namespace {

// How long a restarted copy waits for the one it replaces.
constexpr int kRestartWaitMs = 30000;

// The embedded browser reads these variables and attributes at start-up, so all of this runs
// before the QApplication is built; Qt requires AA_ShareOpenGLContexts before the application
// object exists.
void prepareBrowserEnvironment()
{
    // When running as root, the browser sandbox is switched off; an existing setting of either
    // variable is left untouched.
    if (::getuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-background-networking --disable-component-update --disable-sync "
                                              "--no-first-run");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerLocalScheme();
}

// "--support-bundle FILE": writes the bundle for the help desk and ends.
int writeSupportBundle(int argc, char **argv, const QString &path)
{
    // No widgets are created on this path, so a plain QCoreApplication is enough. The exit code is
    // 2 for a missing file name, 1 when writing fails and 0 on success.
    QCoreApplication app(argc, argv);
    if (path.isEmpty()) {
        std::fputs("Uso: quorvel --support-bundle ARQUIVO\n", stderr);
        return 2;
    }
    QString error;
    if (!support::writeSupportBundle(path, &error)) {
        std::fputs(QStringLiteral("Não foi possível gravar o pacote de suporte em %1: %2\n").arg(path, error).toLocal8Bit().constData(),
                   stderr);
        return 1;
    }
    std::fputs(QStringLiteral("Pacote de suporte gravado em %1\n").arg(path).toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

// Every opener captures the home window by reference and must not outlive it. The order wiring and
// the promotions wiring both get catalog::productImageOpener as the source of the image window.
void wireStartupWindows(TFHome &home)
{
    home.openFirstRun = [&home] { TFConfInicio::open(&home); };
    home.openUpdateProgress = [&home] { TFAtualizacao::open(&home); };
    home.setOpener(HomeButton::Pedidos, [&home] { TFPedidos::open(&home); });
    home.openOrderList = [&home](const QString &pedidoId) {
        TFPedidos *list = TFPedidos::open(&home);
        if (!pedidoId.isEmpty())
            list->focusOrder(pedidoId);
    };
    home.setOpener(HomeButton::Titulos, [&home] { TFTitulos::open(&home); });
    home.openShortages = [&home] { TFFaltas::open(&home); };
    order::wireOrderWindow(home, catalog::productImageOpener);
    promo::wirePromoWindows(home, catalog::productImageOpener);
    catalog::wireCatalogWindows(home);
    home.setOpener(HomeButton::Configuracoes, [&home] { TFConfiguracao::open(&home); });
    home.setOpener(HomeButton::Utilitarios, [&home] { integration::TFUtilitarios::open(&home); });
    integration::attachIntegrationTimers(home);
}

int runProgram(int argc, char **argv)
{
    // Informational arguments print their answer and end before anything else is set up.
    if (const auto answer = commandLineAnswer(argc, argv)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Before the database engine loads and before any other thread exists.
    const QString engineLocks = platform::useOwnEngineLockFolder();
    // The support bundle is written before signal handling, the browser environment and the
    // single-instance check, so none of them applies to it.
    if (const auto bundle = supportBundleArgument(argc, argv))
        return writeSupportBundle(argc, argv, *bundle);
    platform::blockTerminationSignals();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    installTranslations(app);
    platform::quitOnTerminationSignals();

    // A copy started by a restart waits until the copy it replaces has
    // ended and let go of the database; it does not restart by itself
    // again. Should the wait fail, opening the database tells the user.
    if (const auto previous = platform::restartedFrom(app.arguments().mid(1))) {
        sync::updates::setStartedByRestart(true);
        if (!platform::waitForProcessEnd(*previous, kRestartWaitMs))
            qCWarning(lcApp) << "The copy this one replaces (process" << *previous << ") has not ended";
    }

    // With QUORVEL_AUTO_DIALOGS set, no widget presenter is installed and the dialog module keeps
    // its handling without one.
    std::unique_ptr<WidgetDialogPresenter> presenter;
    if (!qEnvironmentVariableIsSet("QUORVEL_AUTO_DIALOGS")) {
        presenter = std::make_unique<WidgetDialogPresenter>();
        setDialogPresenter(presenter.get());
    }

    // A packaged program keeps its program folder in the user's data folder,
    // made on the first start from the installation files the package ships.
    if (packaged::executableIsPackaged() && qEnvironmentVariableIsEmpty("QUORVEL_HOME")) {
        const QString executableFolder = QCoreApplication::applicationDirPath();
        QString error;
        if (!packaged::prepareDataFolder(executableFolder, packaged::settingsFolder(executableFolder), programFolder(),
                                         &error)) {
            PopUpMessage(QStringLiteral("Não foi possível preparar a pasta de dados do aplicativo!\r") + error, mtError,
                         mbAbort, mrAbort);
            return 1;
        }
    }

    // An empty title means no company is set; the program says so and ends with code 0.
    const QString title = installation::applicationTitle(installation::readCompanyName());
    if (title.isEmpty()) {
        PopUpMessage(QStringLiteral("Falta definir a Empresa!"), mtError, mbAbort, mrAbort);
        return 0;
    }
    if (presenter)
        presenter->applicationTitle = title;

    // One running copy per company and installation folder.
    platform::SingleInstance instance(title + QLatin1Char('\n') + QDir(programFolder()).canonicalPath());
    // The lock key joins the title and the canonical program folder with a newline, so different
    // companies or installation folders do not block each other. When the lock is not taken, the
    // running copy is signalled (its showRequested is connected below) and this copy ends with 0.
    if (!instance.acquireOrSignal(10, 1000)) {
        PopUpMessage(QStringLiteral("Aplicativo já está aberto!"), mtInformation, mbClose, mrClose);
        return 0;
    }
    // The running copy alone writes the log file of its folder.
    LogFileHandler logFile(LogFileHandler::defaultPath());
    qCInfo(lcApp).noquote() << "Started" << title << "version" << QStringLiteral(QUORVEL_VERSION) << "process"
                            << QCoreApplication::applicationPid();
    if (sync::updates::startedByRestart())
        qCInfo(lcApp) << "Started by a restart of the program";
    if (engineLocks.isEmpty())
        qCWarning(lcApp) << "No lock folder of the user's own for the database engine; its default is used";
    if (!installation::protectConfig())
        qCWarning(lcApp) << "Config.ini could not be made readable by its owner alone";

    QApplication::setApplicationName(title);
    // Ties the windows to the installed menu entry (quorvel.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    QApplication::setApplicationDisplayName(title);
    // The path is resolved by programPath. Without a readable icon file, the theme icon named
    // quorvel is used, falling back to the built-in program icon.
    const QPixmap icon(programPath(QStringLiteral("\\Logo\\Icone.ico")));
    if (!icon.isNull())
        QApplication::setWindowIcon(QIcon(icon));
    else
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvel"), widgets::builtInProgramIcon()));

    // The constructor opens the database. When that asks to terminate, the window is never shown
    // and the program ends with 0.
    TFHome home;
    wireStartupWindows(home);
    // A request from a second copy brings this window back, including when closeEvent has hidden
    // it to the tray.
    QObject::connect(&instance, &platform::SingleInstance::showRequested, &home, [&home] {
        home.showMaximized();
        home.raise();
        home.activateWindow();
    });
    if (home.terminateRequested())
        return 0;
    home.showMaximized();
    const int code = app.exec();
    // The worker thread is stopped and the presenter unset while both still exist; home and
    // presenter are destroyed at the end of this scope.
    home.stopWorker();
    setDialogPresenter(nullptr);
    qCInfo(lcApp) << "Ended with code" << code;
    return code;
}

} // namespace quorvel
