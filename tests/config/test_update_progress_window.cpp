// The update progress window while the worker reports the table
// synchronisation: the bar takes a range once rows are known and goes back
// to its animation for the steps that count no rows; the line under the
// message shows the table's and the total rows.

#include "app/ui/TFHome.h"
#include "app/ui/WorkerBridge.h"
#include "config/ui/TFConfInicio.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"
#include "sync/SyncProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

#include <thread>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestUpdateProgressWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsMoveTheBar()
    {
        ProgramFolderFixture folder;
        ScriptedDialogPresenter dialogs;
        TFHome home;
        QVERIFY(!home.terminateRequested());
        TFAtualizacao *window = TFAtualizacao::open(&home, false);
        WorkerBridge bridge(&home);
        QCOMPARE(window->message(), QStringLiteral("Aguarde estamos Atualizando os dados!"));
        QCOMPARE(window->bar()->maximum(), 0); // the animation: no rows known yet

        bridge.progressMessage(QStringLiteral("Processando 3 de 25 tabelas"));
        sync::TableSyncProgress p;
        p.table = 3;
        p.tables = 25;
        p.name = QStringLiteral("PRODUTOS");
        p.tableDone = 1200;
        p.tableRows = 4000;
        p.doneRows = 1500;
        p.totalRows = 31000;
        p.totalEstimated = true;
        p.permille = 137;
        // Reported from the worker thread, posted to the window.
        std::thread worker([&bridge, p] { bridge.tableProgress(p); });
        worker.join();
        QUORVEL_WAIT_UNTIL("the bar shows the rows", [&] { return window->bar()->maximum() == 1000; });
        QCOMPARE(window->bar()->value(), 137);
        QCOMPARE(window->message(), QStringLiteral("Processando 3 de 25 tabelas"));
        QCOMPARE(window->detail(), QStringLiteral("PRODUTOS: 1.200 de 4.000 linhas · total: 1.500 de cerca de 31.000 linhas"));
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("detalhe"))->isVisibleTo(window));

        // The next table keeps the range; the banners count no rows.
        bridge.progressMessage(QStringLiteral("Processando 4 de 25 tabelas"));
        QCOMPARE(window->bar()->maximum(), 1000);
        bridge.progressMessage(QStringLiteral("Verificando banners!"));
        QCOMPARE(window->bar()->maximum(), 0);
        QVERIFY(window->detail().isEmpty());
        QVERIFY(!window->findChild<QLabel *>(QStringLiteral("detalhe"))->isVisibleTo(window));

        window->closeSilently();
        home.closeAllChildren();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestUpdateProgressWindow)
#include "test_update_progress_window.moc"
