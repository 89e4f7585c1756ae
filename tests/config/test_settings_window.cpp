/*
 * Drives the TFConfiguracao settings window through its widgets. Each test seeds the parametros
 * row with known values, opens a new window on the database with the maximum instalments fixed at
 * 6, the restart hook counting calls and the title set, then waits for the window to be exposed
 * before typing and clicking. Questions are answered from the scripted presenter's queue and every
 * dialog text is recorded, so the tests check loading, Retornar, the typing rules, the Padrão
 * layout, Gravar with a restart and the folder tree picker.
 */
#include "base/Dialogs.h"
#include "config/ui/TFConfiguracao.h"
#include "db/Connection.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

using namespace quorvel;
using quorvel::test::ProgramFolderFixture;

class TestSettingsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;
    std::unique_ptr<ScriptedDialogPresenter> m_dialogs;
    std::unique_ptr<QTemporaryDir> m_xdg;
    std::unique_ptr<TFConfiguracao> m_window;
    // Counts calls to the restart hook in place of a real restart.
    int m_restarts = 0;

    // Enter takes the focus off the field, which runs its exit checks.
    void leave(QLineEdit *edit) { QTest::keyClick(edit, Qt::Key_Return); }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        m_xdg = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_xdg->path().toUtf8());
        // Known values for every test: layout '1' shows as the second layout entry, status 'N' as
        // "RET PEDIDO E NOTA", and parcelas sits below the fixed maximum of 6.
        db::exec(m_db,
                 QStringLiteral("update parametros set dir_pedidos='/p', nome_arq_ret='RETORNO', "
                                "extencao_ped='PED', layout_integracao='1', "
                                "status_retorno='N', integrado='N', iniciar_com_windows='N', "
                                "parcelas_layout='2'"));
        m_dialogs = std::make_unique<ScriptedDialogPresenter>();
        m_restarts = 0;
        m_window = std::make_unique<TFConfiguracao>(m_db);
        m_window->maximumInstalments = [] { return qint64(6); };
        m_window->restartProgram = [this] { ++m_restarts; };
        m_window->applicationTitle = QStringLiteral("Quorvel Brenvale");
        m_window->show();
        // Key and mouse events need the window mapped on screen.
        QUORVEL_WAIT_UNTIL("the settings window is exposed",
                           [this] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); });
    }

    void cleanup()
    {
        // The window goes first, while the presenter and database it uses still exist.
        m_window.reset();
        m_dialogs.reset();
        m_db = QSqlDatabase();
        m_folder.reset();
        m_xdg.reset();
    }

    // Showing loads the row; "Retornar" discards edits.
    void loadsAndReturns()
    {
        QCOMPARE(m_window->field(TFConfiguracao::DirPedidos)->text(), QStringLiteral("/p"));
        QCOMPARE(m_window->field(TFConfiguracao::NomeArqRet)->text(), QStringLiteral("RETORNO"));
        QCOMPARE(m_window->layoutBox()->currentText(), QStringLiteral("VetorFarma"));
        QCOMPARE(m_window->returnBox()->currentText(), QStringLiteral("RET PEDIDO E NOTA"));
        QVERIFY(!m_window->integradoBox()->isChecked());
        m_window->field(TFConfiguracao::DirPedidos)->setText(QStringLiteral("/outra"));
        // Retornar reloads the stored row, so the edited folder reverts to "/p".
        QTest::mouseClick(m_window->retornarButton(), Qt::LeftButton);
        QCOMPARE(m_window->field(TFConfiguracao::DirPedidos)->text(), QStringLiteral("/p"));
    }

    // Typing into the fields follows their rules; Enter moves on.
    void typingRules()
    {
        QLineEdit *name = m_window->field(TFConfiguracao::NomeArqPed);
        name->clear();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("pedido.txt"));
        QCOMPARE(name->text(), QStringLiteral("PEDIDOTXT"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!name->hasFocus());

        QLineEdit *parcelas = m_window->field(TFConfiguracao::Parcelas);
        parcelas->clear();
        parcelas->setFocus();
        // The letter is filtered as typed; the 8 stays until the field is left, then drops to the
        // maximum 6 with one notice.
        QTest::keyClicks(parcelas, QStringLiteral("8a"));
        QCOMPARE(parcelas->text(), QStringLiteral("8"));
        leave(parcelas);
        QCOMPARE(parcelas->text(), QStringLiteral("6"));
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral("Qtde. Parcelas, menor que quantidade "
                                            "máxima de parcelas que é :6!")});

        parcelas->setText(QStringLiteral("5"));
        parcelas->setFocus();
        leave(parcelas);
        QCOMPARE(parcelas->text(), QStringLiteral("5"));
        // A value within the maximum adds no dialog: only the earlier notice is recorded.
        QCOMPARE(m_dialogs->requests.size(), 1);
    }

    // "Padrão" empties and disables the four names; saving stores them empty.
    void standardLayoutStoresEmptyNames()
    {
        // Index 0 is the "Padrão" layout; index 2, set below, enables the names again.
        m_window->layoutBox()->setCurrentIndex(0);
        for (auto f : {TFConfiguracao::NomeArqPed, TFConfiguracao::NomeArqRet, TFConfiguracao::NomeArqNot, TFConfiguracao::NomeArqRel}) {
            QVERIFY(m_window->field(f)->text().isEmpty());
            QVERIFY(!m_window->field(f)->isEnabled());
        }
        m_window->layoutBox()->setCurrentIndex(2);
        QVERIFY(m_window->field(TFConfiguracao::NomeArqRet)->isEnabled());
        m_window->layoutBox()->setCurrentIndex(0);

        m_dialogs->answers << mrYes;
        QTest::mouseClick(m_window->gravarButton(), Qt::LeftButton);
        // coalesce makes a NULL and an empty name both read as empty.
        QCOMPARE(db::scalar(m_db, QStringLiteral("select coalesce(nome_arq_ret, '') from parametros")).toString(), QString());
        QCOMPARE(db::scalar(m_db, QStringLiteral("select layout_integracao from parametros")).toString(), QStringLiteral("0"));
        // The integration stays off in the seeded row, so no restart follows the save.
        QCOMPARE(m_restarts, 0);
    }

    // Switching the integration on restarts the program after the notice.
    void integrationOnRestarts()
    {
        m_window->integradoBox()->setChecked(true);
        m_dialogs->answers << mrYes;
        m_window->Gravar();
        // Exactly one restart, and the row is stored with integrado 'S'.
        QCOMPARE(m_restarts, 1);
        QCOMPARE(db::scalar(m_db, QStringLiteral("select integrado from parametros")).toString(), QStringLiteral("S"));
    }

    // The folder tree opens below its field, writes the chosen folder and
    // hides; the same button again hides it.
    void folderPicker()
    {
        QLineEdit *target = m_window->field(TFConfiguracao::DirNotas);
        m_window->toggleFolderTree(target);
        QVERIFY(m_window->folderTree()->isVisible());
        // The tree's top is at or below the field's bottom edge in window coordinates.
        QVERIFY(m_window->folderTree()->y() >= target->mapTo(m_window.get(), QPoint(0, target->height())).y());
        QTest::mouseClick(m_window->folderButton(TFConfiguracao::DirNotas), Qt::LeftButton);
        QVERIFY(!m_window->folderTree()->isVisible());

        QTest::mouseClick(m_window->folderButton(TFConfiguracao::DirNotas), Qt::LeftButton);
        QVERIFY(m_window->folderTree()->isVisible());
        m_window->folderChosen(m_folder->path());
        // The chosen folder is written with native separators and the tree hides.
        QCOMPARE(target->text(), QDir::toNativeSeparators(m_folder->path()));
        QVERIFY(!m_window->folderTree()->isVisible());

        // A double-click on another field opens the tree aimed at that field.
        QTest::mouseDClick(m_window->field(TFConfiguracao::DirPedidos), Qt::LeftButton);
        QVERIFY(m_window->folderTree()->isVisible());
        QCOMPARE(m_window->folderTreeTarget(), m_window->field(TFConfiguracao::DirPedidos));
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
