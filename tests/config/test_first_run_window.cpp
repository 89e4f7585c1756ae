#include "app/Dialogs.h"
#include "app/ui/TFHome.h"
#include "config/ui/TFConfInicio.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestFirstRunWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A click in the masked CNPJ box past the first empty position puts the
    // cursor there, so the digits typed next land; a click on a digit
    // already typed stays there to correct it.
    void cnpjClick_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("clickAt"); // character position, -1: the box's right edge
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typedNext");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty, right edge") << "" << -1 << 0 << "11222333000181" << "11.222.333/0001-81";
        QTest::newRow("empty, middle") << "" << 9 << 0 << "112" << "11.2__.___/____-__";
        QTest::newRow("partly filled, right edge") << "11222" << -1 << 6 << "333000181" << "11.222.333/0001-81";
        QTest::newRow("partly filled, on a digit") << "11222" << 1 << 1 << "7" << "17.222.___/____-__";
        QTest::newRow("full, right edge") << "11222333000181" << -1 << 18 << "9" << "11.222.333/0001-81";
    }

    void cnpjClick()
    {
        QFETCH(QString, typed);
        QFETCH(int, clickAt);
        QFETCH(QString, typedNext);
        ProgramFolderFixture folder;
        ScriptedDialogPresenter dialogs;
        TFHome home;
        QVERIFY(!home.terminateRequested());
        TFConfInicio *window = TFConfInicio::open(&home);
        QLineEdit *cnpj = window->cnpjField();
        cnpj->resize(360, cnpj->sizeHint().height());
        cnpj->setCursorPosition(0);
        QTest::keyClicks(cnpj, typed);

        QPoint at(cnpj->width() - 4, cnpj->height() / 2);
        if (clickAt >= 0) {
            cnpj->setCursorPosition(clickAt);
            at = cnpj->cursorRect().center() + QPoint(1, 0);
        }
        cnpj->end(false);
        QTest::mouseClick(cnpj, Qt::LeftButton, {}, at);
        QTEST(cnpj->cursorPosition(), "cursor");
        QTest::keyClicks(cnpj, typedNext);
        QTEST(cnpj->displayText(), "shown");

        window->closeSilently();
        home.closeAllChildren();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestFirstRunWindow)
#include "test_first_run_window.moc"
