#include "app/ui/Startup.h"

#include "app/Dialogs.h"
#include "app/Installation.h"
#include "app/ProgramFolder.h"
#include "app/ui/LocalScheme.h"
#include "app/ui/PopUpDialog.h"
#include "app/ui/TFHome.h"
#include "app/ui/Translations.h"
#include "config/ui/TFConfInicio.h"
#include "order/ui/OrderWindowWiring.h"
#include "config/ui/TFConfiguracao.h"
#include "integration/ui/HomeIntegration.h"
#include "integration/ui/TFUtilitarios.h"
#include "orders/ui/TFFaltas.h"
#include "orders/ui/TFPedidos.h"
#include "orders/ui/TFTitulos.h"
#include "promo/ui/PromoWiring.h"
#include "platform/SingleInstance.h"
#include "platform/Signals.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>

#include <memory>
#include <unistd.h>

namespace quorvel {

namespace {

void prepareBrowserEnvironment()
{
    if (::getuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-background-networking --disable-component-update --disable-sync "
                                              "--no-first-run");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerLocalScheme();
}

} // namespace

void wireStartupWindows(TFHome &home)
{
    home.openFirstRun = [&home] { TFConfInicio::open(&home); };
    home.openUpdateProgress = [&home] { TFAtualizacao::open(&home); };
    home.setOpener(HomeButton::Pedidos, [&home] { TFPedidos::open(&home); });
    home.setOpener(HomeButton::Titulos, [&home] { TFTitulos::open(&home); });
    home.openShortages = [&home] { TFFaltas::open(&home); };
    order::wireOrderWindow(home);
    promo::wirePromoWindows(home);
    home.setOpener(HomeButton::Configuracoes, [&home] { TFConfiguracao::open(&home); });
    home.setOpener(HomeButton::Utilitarios, [&home] { integration::TFUtilitarios::open(&home); });
    integration::attachIntegrationTimers(home);
}

int runProgram(int argc, char **argv)
{
    platform::blockTerminationSignals();
    prepareBrowserEnvironment();
    QApplication app(argc, argv);
    installTranslations(app);
    platform::quitOnTerminationSignals();

    std::unique_ptr<WidgetDialogPresenter> presenter;
    if (!qEnvironmentVariableIsSet("QUORVEL_AUTO_DIALOGS")) {
        presenter = std::make_unique<WidgetDialogPresenter>();
        setDialogPresenter(presenter.get());
    }

    const QString title = installation::applicationTitle(installation::readCompanyName());
    if (title.isEmpty()) {
        PopUpMessage(QStringLiteral("Falta definir a Empresa!"), mtError, mbAbort, mrAbort);
        return 0;
    }
    if (presenter)
        presenter->applicationTitle = title;

    // One running copy per company and installation folder.
    platform::SingleInstance instance(title + QLatin1Char('\n') + QDir(programFolder()).canonicalPath());
    if (!instance.acquireOrSignal(10, 1000)) {
        PopUpMessage(QStringLiteral("Aplicativo já está aberto!"), mtInformation, mbClose, mrClose);
        return 0;
    }

    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
    const QPixmap icon(programPath(QStringLiteral("\\Logo\\Icone.ico")));
    if (!icon.isNull())
        QApplication::setWindowIcon(QIcon(icon));

    TFHome home;
    wireStartupWindows(home);
    QObject::connect(&instance, &platform::SingleInstance::showRequested, &home, [&home] {
        home.showMaximized();
        home.raise();
        home.activateWindow();
    });
    if (home.terminateRequested())
        return 0;
    home.showMaximized();
    const int code = app.exec();
    home.stopWorker();
    setDialogPresenter(nullptr);
    return code;
}

} // namespace quorvel
