/*
 * Tests the first-run settings window shown inside the home window. One window is opened in
 * initTestCase and shared by every case, so each case resets what it touches before using it, and
 * cleanupTestCase closes it and the home window's children before tearing the rest down.
 * titleAndIcon checks the child-area frame around the window, and cnpjClick types into the masked
 * CNPJ box, clicks at a chosen point, then checks where the cursor lands and what the box shows
 * after more keys.
 */
#include "base/Dialogs.h"
#include "app/ui/TFHome.h"
#include "config/ui/TFConfInicio.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestFirstRunWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolderFixture> m_folder;
    std::unique_ptr<ScriptedDialogPresenter> m_dialogs;
    std::unique_ptr<TFHome> m_home;
    TFConfInicio *m_window = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_dialogs = std::make_unique<ScriptedDialogPresenter>();
        m_home = std::make_unique<TFHome>();
        // The home window must not have asked to terminate while starting, since the window is
        // then opened on it.
        QVERIFY(!m_home->terminateRequested());
        m_window = TFConfInicio::open(m_home.get());
    }
    void cleanupTestCase()
    {
        m_window->closeSilently();
        m_home->closeAllChildren();
        // Delivers the deferred deletions queued by the closes while the home window still exists;
        // it is reset only afterwards, then the presenter and folder in reverse order of creation.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_home.reset();
        m_dialogs.reset();
        m_folder.reset();
    }

    // Its frame in the home window's child area carries a title and the
    // program's icon, never the toolkit's generic one.
    void titleAndIcon()
    {
        auto *frame = qobject_cast<QMdiSubWindow *>(m_window->parentWidget());
        QVERIFY(frame);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Configurações Iniciais"));
        QVERIFY(!frame->windowIcon().isNull());
        QVERIFY(!m_window->windowIcon().pixmap(16, 16).isNull());
    }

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
        QTest::newRow("partly filled, right edge") << "11222" << -1 << 7 << "333000181" << "11.222.333/0001-81";
        QTest::newRow("partly filled, on a digit") << "11222" << 1 << 1 << "7" << "17.222.___/____-__";
        // The full mask "11.222.333/0001-81" is 18 characters long, so the cursor goes to 18 and
        // the extra digit has no place to land.
        QTest::newRow("full, right edge") << "11222333000181" << -1 << 18 << "9" << "11.222.333/0001-81";
    }

    void cnpjClick()
    {
        QFETCH(QString, typed);
        QFETCH(int, clickAt);
        QFETCH(QString, typedNext);
        QLineEdit *cnpj = m_window->cnpjField();
        cnpj->clear();
        // A fixed width of 360 keeps the right-edge click well past the text of any row.
        cnpj->resize(360, cnpj->sizeHint().height());
        cnpj->setCursorPosition(0);
        QTest::keyClicks(cnpj, typed);

        QPoint at(cnpj->width() - 4, cnpj->height() / 2);
        if (clickAt >= 0) {
            int x = 0;
            // Scans pixel columns until the character position under x reaches clickAt; the click
            // one pixel further lands on that position, as with clickAt 1 in the "on a digit" row.
            while (x < cnpj->width() && cnpj->cursorPositionAt(QPoint(x, at.y())) < clickAt)
                ++x;
            at.setX(x + 1);
        }
        // Moves the cursor to the end without selecting, so the cursor position checked next comes
        // from the click alone.
        cnpj->end(false);
        QTest::mouseClick(cnpj, Qt::LeftButton, {}, at);
        QTEST(cnpj->cursorPosition(), "cursor");
        QTest::keyClicks(cnpj, typedNext);
        QTEST(cnpj->displayText(), "shown");
    }
};

QTEST_MAIN(TestFirstRunWindow)
#include "test_first_run_window.moc"
