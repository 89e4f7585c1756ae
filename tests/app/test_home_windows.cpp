// The home window's "Portfolio" button, its alerts and how its child
// windows come forward.
#include "app/ui/TFHome.h"
#include "app/ui/CatalogWiring.h"
#include "catalog/ui/TFPortifolio.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"
#include "widgets/WindowSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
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

    // "Abrir" of an order's alert (sent, returned) opens the order list on
    // that order, with no empty message first; a folder's alert names the
    // folder.
    void alertOpensTheOrder()
    {
        ProgramFolderFixture folder;
        folder.open();
        ScriptedDialogPresenter dialogs;
        TFHome home;
        QStringList opened;
        home.openOrderList = [&](const QString &pedidoId) { opened << pedidoId; };
        home.openAlertAction(QStringLiteral("Ret|00042|"));
        home.openAlertAction(QStringLiteral("Ped|00043|"));
        home.openAlertAction(QStringLiteral("Ped|"));
        QCOMPARE(opened, (QStringList{"00042", "00043", ""}));
        QVERIFY(dialogs.requests.isEmpty());
    }

    // A child window the clerk opens comes over the one open before,
    // maximised, with the keyboard; one open already comes forward the same
    // way when it is asked for again.
    void childWindowsComeForward()
    {
        QMainWindow top;
        auto *area = new QMdiArea;
        top.setCentralWidget(area);
        top.resize(1024, 768);
        top.show();
        top.activateWindow();
        QUORVEL_WAIT_UNTIL("the main window is active", [&] { return top.isActiveWindow(); });
        const auto child = [area](const QString &name) {
            auto *w = new QWidget;
            w->setObjectName(name);
            auto *layout = new QVBoxLayout(w);
            layout->addWidget(new QLabel(name));
            auto *box = new QLineEdit;
            box->setObjectName(name + QStringLiteral("Box"));
            layout->addWidget(box);
            return area->addSubWindow(w);
        };
        const auto inFront = [&](QMdiSubWindow *sub, const char *what) {
            QCoreApplication::processEvents();
            QVERIFY2(area->activeSubWindow() == sub, what);
            QVERIFY2(sub->isMaximized(), what);
            QVERIFY2(area->subWindowList(QMdiArea::StackingOrder).constLast() == sub, what);
            QVERIFY2(top.isActiveWindow(), what);
            QVERIFY2(QApplication::focusWidget() == sub->widget()->findChild<QLineEdit *>(), what);
        };
        QMdiSubWindow *order = child(QStringLiteral("pedido"));
        widgets::bringForward(order);
        inFront(order, "the first window");
        QMdiSubWindow *list = child(QStringLiteral("pedidos"));
        widgets::bringForward(list);
        inFront(list, "a window opened over it");
        widgets::bringForward(order);
        inFront(order, "the first window asked for again");
        widgets::bringForward(list);
        inFront(list, "the second window asked for again");
    }
};

QTEST_MAIN(TestHomeWindows)
#include "test_home_windows.moc"
