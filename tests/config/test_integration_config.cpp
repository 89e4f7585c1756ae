/*
 * Tests the integration settings without a window: the conversions between stored column text and
 * box choices, the filters for typed file names and instalments, storing and loading the
 * parametros row, and Gravar, which asks, writes the row, adds or removes the autostart entry and
 * returns whether to restart or close. Each test gets a fresh program folder and database, a
 * scripted dialog presenter that answers questions from its queued answers and records every
 * request, and a temporary XDG_CONFIG_HOME for autostart entries. row() reads the seventeen
 * columns back as text so saves can be compared field by field.
 */
#include "base/Dialogs.h"
#include "config/IntegrationConfig.h"
#include "db/Connection.h"
#include "platform/Autostart.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::config;
using quorvel::test::ProgramFolderFixture;

namespace {

// The same title names the autostart entry in environment() and is looked up by hasAutostart, so
// the checks find what Gravar wrote.
const QString kTitle = QStringLiteral("Quorvel Brenvale");

// Every field is set: the row written from it is compared column by column in storesAndLoads,
// where layout 1 goes out as "1", returnType 1 as "N", integrado true as "S" and iniciarComWindows
// false as "N".
IntegrationConfig sample()
{
    IntegrationConfig c;
    c.dirPedidos = QStringLiteral("/srv/farma/pedidos");
    c.dirRetornos = QStringLiteral("/srv/farma/retornos");
    c.dirNotas = QStringLiteral("/srv/farma/notas");
    c.dirRelatorios = QStringLiteral("/srv/farma/rel");
    c.nomeArqPed = QStringLiteral("PED");
    c.nomeArqRet = QStringLiteral("RET");
    c.nomeArqNot = QStringLiteral("NOT");
    c.nomeArqRel = QStringLiteral("REL");
    c.extencaoPed = QStringLiteral("TXT");
    c.extencaoRet = QStringLiteral("RTX");
    c.extencaoNot = QStringLiteral("NTX");
    c.extencaoRel = QStringLiteral("LST");
    c.parcelasLayout = QStringLiteral("3");
    c.layout = 1;
    c.returnType = 1;
    c.integrado = true;
    c.iniciarComWindows = false;
    return c;
}

// One press of "Gravar": the answer to its question, the settings and the
// autostart entry before, then the notices, the row and the entry after.
struct SaveCase
{
    // The reply queued for the "Deseja gravar parametros?" question; mrNo declines the save.
    int answer = mrYes;
    bool integrado = false;
    bool autostart = false; // "Iniciar com Windows"
    // Whether an autostart entry exists before Gravar runs.
    bool entryBefore = false;
    // Every dialog text expected, in the order shown.
    QStringList texts{};
    bool stored = true;
    bool entryAfter = false;
    bool restart = false;
};

} // namespace

// Lets SaveCase be a QTest data column.
Q_DECLARE_METATYPE(SaveCase)

class TestIntegrationConfig : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;
    std::unique_ptr<ScriptedDialogPresenter> m_dialogs;
    std::unique_ptr<QTemporaryDir> m_xdg;

    // Reads the single parametros row as seventeen strings in the order of the select: index 13 is
    // layout_integracao and 14 status_retorno. With no row the list is empty, so value(0) gives an
    // empty string.
    QStringList row()
    {
        QSqlQuery q = db::exec(m_db,
                               QStringLiteral("select dir_pedidos, dir_retornos, dir_notas, "
                                              "dir_relatorios, nome_arq_ped, nome_arq_ret, "
                                              "nome_arq_not, nome_arq_rel, extencao_ped, "
                                              "extencao_ret, extencao_not, extencao_rel, "
                                              "parcelas_layout, layout_integracao, "
                                              "status_retorno, integrado, iniciar_com_windows "
                                              "from parametros"));
        QStringList out;
        if (q.next())
            for (int c = 0; c < 17; ++c)
                out << q.value(c).toString();
        return out;
    }

    // Title, executable and working folder handed to Gravar; the executable path is later looked
    // for, quoted, inside the written entry.
    SaveEnvironment environment() const { return {kTitle, QStringLiteral("/opt/quorvel/quorvel"), QStringLiteral("/opt/quorvel")}; }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        m_dialogs = std::make_unique<ScriptedDialogPresenter>();
        m_xdg = std::make_unique<QTemporaryDir>();
        // Every autostart entry of the test lands in the temporary folder; failedAutostartStops
        // relies on this to block that folder on purpose.
        qputenv("XDG_CONFIG_HOME", m_xdg->path().toUtf8());
    }

    void cleanup()
    {
        m_dialogs.reset();
        // The handle to the database is dropped before the fixture that opened it goes away.
        m_db = QSqlDatabase();
        m_folder.reset();
        m_xdg.reset();
    }

    void storedChoices_data()
    {
        QTest::addColumn<QString>("layoutStored");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("returnStored");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("returnChoice");
        QTest::newRow("Padrão, order file") << "0" << 0 << "P" << -1 << 0;
        QTest::newRow("VetorFarma, invoice too") << "1" << 1 << "N" << 0 << 1;
        QTest::newRow("SantaCruz, empty return") << "2" << 2 << "" << 1 << 0;
        // An unknown return code keeps the current choice ("X" with current 1 gives 1, "S" with
        // current -1 gives -1), an empty code counts as "P" and gives 0, and an empty or
        // out-of-range layout gives -1.
        QTest::newRow("empty layout, unknown return keeps") << "" << -1 << "X" << 1 << 1;
        QTest::newRow("no choice stored, unknown return, none") << "-1" << -1 << "S" << -1 << -1;
        QTest::newRow("out of range") << "7" << -1 << "P" << 1 << 0;
    }
    void storedChoices()
    {
        QFETCH(QString, layoutStored);
        QFETCH(int, layout);
        QFETCH(QString, returnStored);
        QFETCH(int, current);
        QFETCH(int, returnChoice);
        QCOMPARE(layoutChoiceFor(layoutStored), layout);
        QCOMPARE(returnChoiceFor(returnStored, current), returnChoice);
    }

    // A layout choice goes out as its number even when -1; a return choice of 1 goes out as "N",
    // while 0 and -1 both go out as "P".
    void storedForChoices()
    {
        QCOMPARE(layoutStoredFor(0), QStringLiteral("0"));
        QCOMPARE(layoutStoredFor(2), QStringLiteral("2"));
        QCOMPARE(layoutStoredFor(-1), QStringLiteral("-1"));
        QCOMPARE(returnStoredFor(0), QStringLiteral("P"));
        QCOMPARE(returnStoredFor(-1), QStringLiteral("P"));
        QCOMPARE(returnStoredFor(1), QStringLiteral("N"));
    }

    void typedFileNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("name with its extension") << "pedido.txt"
                                                 << "PEDIDOTXT";
        QTest::newRow("lower case") << "ret"
                                    << "RET";
        // Points are dropped and letters upper-cased, so ".a.b." keeps only "AB"; accented letters
        // stay, upper-cased.
        QTest::newRow("several points") << ".a.b."
                                        << "AB";
        QTest::newRow("accented") << "ação"
                                  << "AÇÃO";
    }
    void typedFileNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(fileNameInput(typed), kept);
    }

    void instalments_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("notice");
        QTest::newRow("above the maximum") << "8" << qint64(6) << "6" << true;
        QTest::newRow("below") << "5" << qint64(6) << "5" << false;
        QTest::newRow("the maximum stands") << "6" << qint64(6) << "6" << false;
        QTest::newRow("empty") << "" << qint64(6) << "0" << false;
        QTest::newRow("leading zeros") << "03" << qint64(6) << "3" << false;
        // Twenty-one digits exceed what qint64 holds; the text is treated as above the maximum, so
        // it shows 12 with the notice.
        QTest::newRow("too long to read") << "123456789012345678901" << qint64(12) << "12" << true;
    }
    void instalments()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, maximum);
        QFETCH(QString, shown);
        QFETCH(bool, notice);
        const InstalmentCheck check = checkInstalments(typed, maximum);
        QCOMPARE(check.text, shown);
        QCOMPARE(check.notice, notice ? instalmentNotice(maximum) : QString());
        // Only digits pass the input filter: "1a2-3 " keeps "123".
        QCOMPARE(instalmentInput(QStringLiteral("1a2-3 ")), QStringLiteral("123"));
    }

    void noticeNamesTheMaximum()
    {
        QCOMPARE(instalmentNotice(6),
                 QStringLiteral("Qtde. Parcelas, menor que quantidade máxima de "
                                "parcelas que é :6!"));
    }

    // The seventeen columns go out and come back; "Padrão" empties the
    // four file names when loaded.
    void storesAndLoads()
    {
        IntegrationConfig c = sample();
        saveIntegrationConfig(m_db, c);
        QCOMPARE(row(),
                 (QStringList{"/srv/farma/pedidos", "/srv/farma/retornos", "/srv/farma/notas", "/srv/farma/rel", "PED", "RET", "NOT", "REL",
                              "TXT", "RTX", "NTX", "LST", "3", "1", "N", "S", "N"}));
        QCOMPARE(loadIntegrationConfig(m_db), c);

        // With layout 0 the row is written again and read back: the four file names come back
        // empty, while the extensions keep their values.
        c.layout = 0;
        saveIntegrationConfig(m_db, c);
        const IntegrationConfig padrao = loadIntegrationConfig(m_db);
        QCOMPARE(padrao.layout, 0);
        QVERIFY(padrao.nomeArqPed.isEmpty() && padrao.nomeArqRet.isEmpty() && padrao.nomeArqNot.isEmpty() && padrao.nomeArqRel.isEmpty());
        QCOMPARE(padrao.extencaoPed, QStringLiteral("TXT"));

        // No choice in either box: the layout goes out as "-1", the return type as "P".
        c.layout = -1;
        c.returnType = -1;
        saveIntegrationConfig(m_db, c);
        QCOMPARE(row().at(13), QStringLiteral("-1"));
        QCOMPARE(row().at(14), QStringLiteral("P"));
    }

    void layoutRule()
    {
        IntegrationConfig c = sample();
        c.layout = 2;
        applyLayoutRule(c);
        QCOMPARE(c.nomeArqRet, QStringLiteral("RET"));
        c.layout = 0;
        applyLayoutRule(c);
        QVERIFY(c.nomeArqPed.isEmpty() && c.nomeArqRet.isEmpty() && c.nomeArqNot.isEmpty() && c.nomeArqRel.isEmpty());
        // The names stay editable for every layout but 0, including no choice at all.
        QVERIFY(!fileNamesEditable(0));
        QVERIFY(fileNamesEditable(-1));
    }

    // "Gravar": the question, the row, the autostart entry and the notices.
    void gravar_data()
    {
        QTest::addColumn<SaveCase>("c");
        const QString ask = QStringLiteral("Deseja gravar parametros?");
        const QString done = QStringLiteral("Parametros gravados com sucesso!");
        // Declining shows only the question and writes neither the row nor the autostart entry,
        // even with autostart asked for.
        QTest::newRow("declined") << SaveCase{.answer = mrNo, .autostart = true, .texts = {ask}, .stored = false};
        QTest::newRow("autostart written")
            << SaveCase{.autostart = true, .texts = {ask, done}, .entryAfter = true};
        QTest::newRow("autostart removed")
            << SaveCase{.entryBefore = true, .texts = {ask, QStringLiteral("Registro alterado!"), done}};
        QTest::newRow("no entry to remove") << SaveCase{.texts = {ask, done}};
        QTest::newRow("integration on restarts")
            << SaveCase{.integrado = true, .texts = {ask, done, kRestartNotice}, .restart = true};
    }
    void gravar()
    {
        QFETCH(SaveCase, c);
        const int answer = c.answer;
        const bool integrado = c.integrado;
        const bool autostart = c.autostart;
        const bool entryBefore = c.entryBefore;
        const QStringList &texts = c.texts;
        const bool stored = c.stored;
        const bool entryAfter = c.entryAfter;
        const bool restart = c.restart;
        if (entryBefore)
            QVERIFY(platform::setAutostart(kTitle, QStringLiteral("/x"), QStringLiteral("/"), true));
        IntegrationConfig config = sample();
        config.integrado = integrado;
        config.iniciarComWindows = autostart;
        m_dialogs->answers << answer;
        const SaveOutcome outcome = Gravar(m_db, config, environment());
        QCOMPARE(m_dialogs->texts(), texts);
        // The question defaults to mrNo in every case.
        QCOMPARE(m_dialogs->requests.first().defaultResult, int(mrNo));
        QCOMPARE(outcome.stored, stored);
        // The fixture's row does not hold sample()'s folder, so the first column matches only when
        // the save went through.
        QCOMPARE(row().value(0) == config.dirPedidos, stored);
        QCOMPARE(platform::hasAutostart(kTitle), entryAfter);
        QCOMPARE(outcome.restart, restart);
        // The window closes only after a stored row with no restart to follow.
        QCOMPARE(outcome.closeWindow, stored && !restart);
        if (restart) {
            const DialogRequest &timed = m_dialogs->requests.last();
            // The restart notice closes by itself after 10 seconds, offers only Close and has no
            // default result.
            QCOMPARE(timed.seconds, 10);
            QCOMPARE(timed.buttons, quint16(mbClose));
            QCOMPARE(timed.defaultResult, int(mrNone));
        }
        if (entryAfter) {
            QFile entry(platform::autostartFile(kTitle));
            QVERIFY(entry.open(QIODevice::ReadOnly));
            QVERIFY(entry.readAll().contains("\"/opt/quorvel/quorvel\""));
        }
    }

    // A value the row cannot hold: the error notice, and the autostart
    // entry and the rest still follow.
    void failedStoreGoesOn()
    {
        IntegrationConfig c = sample();
        c.integrado = false;
        c.iniciarComWindows = true;
        // Too long for the extension column, so the row write fails.
        c.extencaoPed = QStringLiteral("MUITO-LONGA-EXTENSAO");
        m_dialogs->answers << mrYes;
        const SaveOutcome outcome = Gravar(m_db, c, environment());
        QVERIFY(!outcome.stored);
        QCOMPARE(m_dialogs->texts(),
                 (QStringList{"Deseja gravar parametros?", "Erro ao gravar parametro", "Parametros gravados com sucesso!"}));
        // The second dialog, the store error, is shown as an error.
        QCOMPARE(m_dialogs->requests.at(1).kind, int(mtError));
        QVERIFY(platform::hasAutostart(kTitle));
        // The row keeps no part of the failed write: its first column stays empty.
        QVERIFY(row().value(0).isEmpty());
    }

    // An autostart entry that cannot be written stops with the registry
    // error: no success notice, the window stays.
    void failedAutostartStops()
    {
        // A plain file named autostart in the config folder keeps the autostart folder from being
        // created, so writing the entry fails.
        QFile blocker(m_xdg->path() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IntegrationConfig c = sample();
        c.iniciarComWindows = true;
        m_dialogs->answers << mrYes;
        const SaveOutcome outcome = Gravar(m_db, c, environment());
        // The row is stored before the entry is tried; the entry's failure only stops what
        // follows.
        QVERIFY(outcome.stored);
        QCOMPARE(m_dialogs->texts(), (QStringList{"Deseja gravar parametros?", "Erro ao gravar registro"}));
        QVERIFY(!outcome.restart);
        QVERIFY(!outcome.closeWindow);
    }
};

// No widgets are made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestIntegrationConfig)
#include "test_integration_config.moc"
