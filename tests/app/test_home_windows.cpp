// The home window's "Portfolio" button and its alerts.
#include "app/ui/TFHome.h"
#include "app/ui/CatalogWiring.h"
#include "catalog/ui/TFPortifolio.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QToolButton *homeButton(const TFHome &home, const QString &caption)
{
    for (QToolButton *b : home.findChildren<QToolButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

} // namespace

class TestHomeWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portfolioButtonAndAlert()
    {
        ProgramFolderFixture folder;
        folder.open();
        ScriptedDialogPresenter dialogs;
        TFHome home;
        QVERIFY(!home.terminateRequested());
        catalog::wireCatalogWindows(home);

        // One portfolio window, brought forward by a second press.
        QToolButton *portfolio = homeButton(home, QStringLiteral("Portfolio"));
        QVERIFY(portfolio);
        portfolio->click();
        auto *window = home.windows().find<catalog::TFPortifolio>();
        QVERIFY(window);
        portfolio->click();
        QCOMPARE(home.windows().find<catalog::TFPortifolio>(), window);
        QCOMPARE(home.findChildren<catalog::TFPortifolio *>().size(), 1);
        // Closed, it leaves the registry; the next press opens a fresh one.
        home.windows().frame(QStringLiteral("TFPortifolio"))->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!home.windows().find<catalog::TFPortifolio>());
        portfolio->click();
        QVERIFY(home.windows().find<catalog::TFPortifolio>());

        // An alert rises into its corner place and ends fully opaque.
        home.showAlert(QStringLiteral("Pedido enviado"), QString());
        QWidget *alert = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("alerta") && w->isVisible())
                alert = w;
        QVERIFY(alert);
        QVERIFY(alert->windowOpacity() < 1.0);
        const QPoint start = alert->pos();
        QUORVEL_WAIT_UNTIL("the alert has appeared", [&] { return alert->windowOpacity() == 1.0; });
        QVERIFY(alert->pos().y() < start.y());
        alert->close();
        home.closeAllChildren();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestHomeWindows)
#include "test_home_windows.moc"
