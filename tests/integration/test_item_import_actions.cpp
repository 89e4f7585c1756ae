/*
 * Exercises the dialog-driven actions behind the item-import windows: the order import, the
 * customer-code import, the dictionary export, and the TFUtilitarios and TFPesquisa windows. A
 * ScriptedDialogPresenter hands out queued answers and file names in place of user dialogs and
 * records every request. Each test queues answers in the order the action asks its questions, then
 * checks the recorded texts, buttons and database rows. init gives every test a fresh database
 * with three products and two customers, plus prepared item files.
 */
#include "WorkbookFiles.h"

#include "base/Dialogs.h"
#include "db/Connection.h"
#include "integration/ItemImport.h"
#include "integration/ItemImportActions.h"
#include "integration/ui/TFUtilitarios.h"
#include "support/ScriptedDialogPresenter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::integration;
using namespace quorvel::test;

namespace {

// Returns true only when the file opened and every byte was written. An existing file is
// overwritten.
bool write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

// The members are rebuilt by init and dropped by cleanup around every test slot, so no test sees
// another's rows or files.
class TestItemImportActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolderFixture> m_folder;
    QSqlDatabase m_db;
    std::unique_ptr<ScriptedDialogPresenter> m_dialogs;
    std::unique_ptr<QTemporaryDir> m_files;

    QString file(const QString &name) const { return m_files->filePath(name); }
    // Returns a null QVariant for a product with no quantity. toInt turns that into 0, which the
    // data tables use for "none".
    QVariant quantity(const QString &id)
    {
        return db::scalar(m_db, QStringLiteral("select quantidade from produtos where produto_id=:p"), {{":p", id}});
    }
    // Rows come back as customer|product|bar code, ordered by product, so the expected lists are
    // in that order.
    QStringList storedCodes()
    {
        QSqlQuery q = db::exec(m_db,
                               QStringLiteral("select cliente_id, produto_id, codigo_barra from "
                                              "produtos_cliente order by produto_id"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString();
        return rows;
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<ProgramFolderFixture>();
        m_db = m_folder->open();
        db::exec(m_db,
                 QStringLiteral("insert into produtos (produto_id, codigo_barra, "
                                "embalagem_padrao) values ('0000001', '7891', 12)"));
        // 0000001 and 0000002 share bar code 7891, so one import line sets both.
        db::exec(m_db,
                 QStringLiteral("insert into produtos (produto_id, "
                                "codigo_barra) values ('0000002', '7891')"));
        db::exec(m_db,
                 QStringLiteral("insert into produtos (produto_id, "
                                "codigo_barra) values ('0000003', '7893')"));
        db::exec(m_db,
                 QStringLiteral("insert into clientes (cliente_id, cnpj, razao_social) "
                                "values ('101', '111', 'FARMACIA B')"));
        // The company names are inserted out of alphabetical order so the picker test can see its
        // sorting.
        db::exec(m_db,
                 QStringLiteral("insert into clientes (cliente_id, cnpj, razao_social) "
                                "values ('102', '222', 'FARMACIA A')"));
        m_dialogs = std::make_unique<ScriptedDialogPresenter>();
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(write(file(QStringLiteral("itens.txt")), "7891;2\r\n7893:5\r\n"));
        // B2 is the inline string "1.000". The point is a thousands separator, so both 7891
        // products receive 1000.
        QVERIFY(writeZip(file(QStringLiteral("itens.xlsx")),
                         xlsxParts(sheetXml({{QStringLiteral("A1"), QString(), QStringLiteral("7893")},
                                             {QStringLiteral("B1"), QString(), QStringLiteral("4")},
                                             {QStringLiteral("A2"), QString(), QStringLiteral("7891")},
                                             {QStringLiteral("B2"), QStringLiteral("inlineStr"), QStringLiteral("1.000")}}),
                                   {})));
    }

    void cleanup()
    {
        // The dialog presenter goes first, and the database handle is dropped before the folder
        // fixture it was opened from.
        m_dialogs.reset();
        m_db = QSqlDatabase();
        m_folder.reset();
        m_files.reset();
    }

    // "Imp. Arq": the format question picks the reader; a cancelled choice
    // or question imports nothing.
    void orderWindowImport_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QList<int>>("quantities"); // 0 for none
        // mrAll picks the text reader and mrRetry the workbook reader. From itens.txt, 7891 gives
        // 2 to 0000001 and 0000002 and "7893:5" gives 5 to 0000003.
        QTest::newRow("text") << int(mrAll) << "itens.txt" << QList<int>{2, 2, 5};
        QTest::newRow("workbook") << int(mrRetry) << "itens.xlsx" << QList<int>{1000, 1000, 4};
        QTest::newRow("question cancelled") << int(mrCancel) << "itens.txt" << QList<int>{0, 0, 0};
        QTest::newRow("no file chosen") << int(mrAll) << "" << QList<int>{0, 0, 0};
    }
    void orderWindowImport()
    {
        QFETCH(int, answer);
        QFETCH(QString, chosen);
        QFETCH(QList<int>, quantities);
        m_dialogs->answers << answer;
        if (!chosen.isEmpty())
            m_dialogs->files << file(chosen);
        const OrderItemImportResult r = importOrderItems(m_db);
        QVERIFY(!r.refused);
        QCOMPARE(m_dialogs->texts().first(), orderFormatQuestion());
        QCOMPARE(m_dialogs->requests.first().buttons, quint16(mbCancel | mbRetry | mbAll));
        QCOMPARE(m_dialogs->requests.first().defaultResult, int(mrRetry));
        // Only the format question counts as a request; choosing the file leaves no entry here.
        QCOMPARE(m_dialogs->requests.size(), 1);
        const QStringList ids{"0000001", "0000002", "0000003"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(quantity(ids[i]).toInt(), quantities[i]);
    }

    void orderWindowRefusesWhileAnOrderIsEdited()
    {
        db::exec(m_db, QStringLiteral("insert into pedido (pedido_id, status) values ('00007', 'A')"));
        m_dialogs->files << file(QStringLiteral("itens.txt"));
        const OrderItemImportResult r = importOrderItems(m_db);
        QVERIFY(r.refused);
        // The warning is the only text shown, so the format question is never asked while an order
        // is under edit.
        QCOMPARE(m_dialogs->texts(), QStringList{kOrderUnderEditNotice});
        QCOMPARE(m_dialogs->requests.first().kind, int(mtWarning));
        QVERIFY(quantity(QStringLiteral("0000001")).isNull());
    }

    // A short line stops the text file there with a notice; what came
    // before stays. An unreadable workbook gives the plain "erro".
    void orderWindowFailures()
    {
        QVERIFY(write(file(QStringLiteral("curto.txt")), "7893;3\r\n7891\r\n7891;8\r\n"));
        m_dialogs->answers << mrAll;
        m_dialogs->files << file(QStringLiteral("curto.txt"));
        importOrderItems(m_db);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Erro na linha: 2!"));
        QCOMPARE(quantity(QStringLiteral("0000003")).toInt(), 3);
        QVERIFY(quantity(QStringLiteral("0000001")).isNull());

        QVERIFY(write(file(QStringLiteral("ruim.xlsx")), "not a workbook"));
        m_dialogs->answers << mrRetry;
        m_dialogs->files << file(QStringLiteral("ruim.xlsx"));
        importOrderItems(m_db);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("erro"));
    }

    // "Importar códigos de cliente": format, customer, file, notice.
    void customerCodes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("lastNotice");
        // From codigos.txt, "12" pads to 0000012 and "12.345" to 0012345, while "sem" has no digit
        // and is dropped.
        QTest::newRow("text") << int(mrAll) << "101"
                              << "codigos.txt" << QStringList{"101|0000012|7891", "101|0012345|7893"} << QString(kImportSuccess);
        // The workbook selection is on A1, so only row 1 is imported: 55 becomes 0000055.
        QTest::newRow("workbook") << int(mrRetry) << "102"
                                  << "codigos.xlsx" << QStringList{"102|0000055|7891"} << QString(kImportSuccess);
        // When no customer is chosen or the file dialog is cancelled, nothing is shown after the
        // format question.
        QTest::newRow("no customer chosen") << int(mrAll) << ""
                                            << "codigos.txt" << QStringList() << customerCodeFormatQuestion();
        QTest::newRow("file dialog cancelled") << int(mrAll) << "101"
                                               << "" << QStringList() << customerCodeFormatQuestion();
        QTest::newRow("unreadable workbook") << int(mrRetry) << "101"
                                             << "ruim.xlsx" << QStringList() << "Erro ao importar";
    }
    void customerCodes()
    {
        QFETCH(int, answer);
        QFETCH(QString, customer);
        QFETCH(QString, chosen);
        QFETCH(QStringList, rows);
        QFETCH(QString, lastNotice);
        QVERIFY(write(file(QStringLiteral("codigos.txt")), "12;7891\r\n12.345=7893\r\nsem;7894\r\n"));
        // A file holding only the zip signature is refused when loaded.
        QVERIFY(write(file(QStringLiteral("ruim.xlsx")), "PK"));
        QVERIFY(writeZip(file(QStringLiteral("codigos.xlsx")),
                         xlsxParts(sheetXml({{QStringLiteral("A1"), QString(), QStringLiteral("55")},
                                             {QStringLiteral("B1"), QString(), QStringLiteral("7891")}},
                                            QStringLiteral("A1")),
                                   {})));
        m_dialogs->answers << answer;
        if (!chosen.isEmpty())
            m_dialogs->files << file(chosen);
        int picks = 0;
        QList<std::pair<int, int>> progress;
        const CustomerCodeImportResult r = importCustomerCodes(
            m_db,
            [&]() -> std::optional<QString> {
                ++picks;
                return customer.isEmpty() ? std::nullopt : std::optional<QString>(customer);
            },
            [&](int position, int maximum) { progress << std::make_pair(position, maximum); });
        // Whenever the format question is answered, the customer is picked exactly once, before
        // the file dialog.
        QCOMPARE(picks, 1);
        QCOMPARE(storedCodes(), rows);
        QCOMPARE(m_dialogs->texts().last(), lastNotice);
        QCOMPARE(r.complete, lastNotice == kImportSuccess);
        // After a complete import, the last progress report sets the position back to 0.
        if (r.complete)
            QCOMPARE(progress.last().first, 0);
    }

    void customerCodesQuestionCancelled()
    {
        m_dialogs->answers << mrCancel;
        int picks = 0;
        importCustomerCodes(m_db, [&] {
            ++picks;
            return std::optional<QString>(QStringLiteral("101"));
        });
        // Cancelling the format question ends the action before the customer picker is called.
        QCOMPARE(picks, 0);
        QCOMPARE(m_dialogs->texts(), QStringList{customerCodeFormatQuestion()});
    }

    // "Exportar dicionários": the question, the file, the offer to open
    // the folder; a folder that cannot be made gives the error notice.
    void dictionaryExport()
    {
        const QString folder = m_folder->path(QStringLiteral("Arquivos"));
        // Answering No still creates the Arquivos folder, but writes no file.
        m_dialogs->answers << mrNo;
        QVERIFY(!exportDictionary(m_db).written);
        QVERIFY(QDir(folder).exists());
        QVERIFY(!QFile::exists(QDir(folder).filePath(kDictionaryFileName)));

        QStringList opened;
        QList<int> positions;
        // The first Yes confirms the export and the second accepts the offer to open the folder.
        // The opener receives the folder, not the file.
        m_dialogs->answers << mrYes << mrYes;
        const DictionaryExportResult r = exportDictionary(
            m_db, [&](int position, int) { positions << position; }, [&](const QString &f) { opened << f; });
        QVERIFY(r.written);
        QCOMPARE(r.lines, 3);
        QCOMPARE(QFileInfo(r.path).fileName(), kDictionaryFileName);
        QCOMPARE(opened, QStringList{folder});
        QCOMPARE(m_dialogs->texts().last(),
                 QDir::toNativeSeparators(r.path) + QStringLiteral("\rDeseja abrir a pasta que foi gerado o arquivo?"));
        QCOMPARE(positions.first(), 0);
        QCOMPARE(positions.last(), 0);
        QVERIFY(positions.contains(100));

        // A plain file is used as the parent of the target folder, so the folder cannot be
        // created.
        QFile blocker(m_files->filePath(QStringLiteral("bloqueio")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_dialogs->answers << mrYes;
        // The fourth argument replaces the default dictionary folder.
        QVERIFY(!exportDictionary(m_db, {}, {}, blocker.fileName() + QStringLiteral("/sub")).written);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Erro ao gerar arquivo \"Dicionarios de produtos modelo 2.TXT\""));
    }

    // The utilities window and its customer picker.
    void utilitiesWindow()
    {
        TFUtilitarios window(m_db);
        QCOMPARE(window.size(), QSize(473, 106));
        QCOMPARE(window.importButton()->text(), QStringLiteral("Importar códigos de cliente"));
        QCOMPARE(window.exportButton()->text(), QStringLiteral("Exportar dicionários"));
        QVERIFY(write(file(QStringLiteral("codigos.txt")), "1;7891\r\n2;7893\r\n"));
        // The customer picker is replaced so the click does not open the real picker, and the
        // import still takes its answers from the scripted presenter.
        window.pickCustomer = [] { return std::optional<QString>(QStringLiteral("101")); };
        m_dialogs->answers << mrAll;
        m_dialogs->files << file(QStringLiteral("codigos.txt"));
        QTest::mouseClick(window.importButton(), Qt::LeftButton);
        QCOMPARE(storedCodes().size(), 2);
        QCOMPARE(window.progressBar()->value(), 0);

        TFPesquisa picker(m_db);
        QCOMPARE(picker.size(), QSize(576, 465));
        auto *model = qobject_cast<QStandardItemModel *>(picker.grid()->model());
        QCOMPARE(model->rowCount(), 2);
        // Customers are listed by company name, so FARMACIA A (102) is row 0 and choose(1) picks
        // 101.
        QCOMPARE(model->item(0, 1)->text(),
                 QStringLiteral("FARMACIA A")); // by company name
        picker.choose(1);
        QCOMPARE(picker.chosen(), std::optional<QString>(QStringLiteral("101")));

        TFPesquisa closed(m_db);
        // Closing without choosing leaves no customer.
        QTest::mouseClick(closed.closeButton(), Qt::LeftButton);
        QVERIFY(!closed.chosen());
    }
};

QTEST_MAIN(TestItemImportActions)
#include "test_item_import_actions.moc"
