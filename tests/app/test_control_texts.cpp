// The Portuguese texts of the standard controls and of the program's grids.
#include "widgets/GridTexts.h"
#include "app/ui/Translations.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace quorvel;

// Checks each grid text and a sample of standard-control texts against the program's translation
// table and against the installed translators. It also checks the fallback for unknown texts and
// the empty-grid label.
class TestControlTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // There is one row per text, named by its source. The grid rows repeat the table in
    // GridTexts.cpp under the context QuorvelGrid, so a change to that table needs the same change
    // here.
    void table_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("portuguese");
        const struct
        {
            const char *context, *source, *portuguese;
        } rows[] = {
            {"QuorvelGrid", "Type text to search...", "Digite o texto para pesquisar..."},
            {"QuorvelGrid", "Find", "Procurar"},
            {"QuorvelGrid", "Clear", "Limpar"},
            {"QuorvelGrid", "<No data to display>", "<Sem Dados>"},
            {"QuorvelGrid", "Delete record?", "Excluir registro?"},
            {"QuorvelGrid", "Drag a column header here to group by that column",
             "Arraste um cabeçalho de coluna aqui para agrupar por essa coluna"},
            {"QuorvelGrid", "Click here to define a filter", "Clique aqui para definir um filtro"},
            {"QuorvelGrid", "Apply Filter", "Aplicar Filtro"},
            {"QuorvelGrid", "Custom...", "Customizar..."},
            {"QuorvelGrid", "<Filter is Empty>", "<O filtro está vazio>"},
            {"QuorvelGrid", "(Select All)", "Selecionar todos"},
            {"QuorvelGrid", "Contains", "Contém"},
            {"QuorvelGrid", "Does not contain", "Não Contém"},
            {"QuorvelGrid", "Begins with", "Começa com"},
            {"QuorvelGrid", "Between", "Entre"},
            {"QuorvelGrid", "Custom Filter", "Filtro Customizado"},
            {"QuorvelGrid", "Sort Ascending", "Ascendente"},
            {"QuorvelGrid", "Sort Descending", "Classificação Decrescente"},
            {"QuorvelGrid", "Clear Sorting", "Limpar Seleção"},
            {"QuorvelGrid", "Best Fit", "Melhor ajuste"},
            {"QuorvelGrid", "Best Fit (all columns)", "Melhor Ajuste (todas as colunas)"},
            {"QLineEdit", "Select All", "Selecionar Tudo"},
            {"QPlatformTheme", "Yes", "Sim"},
            {"QPlatformTheme", "No", "Não"},
            {"QMdiSubWindow", "&Close", "&Fechar"},
            {"QPrintPreviewDialog", "Next page", "Próxima página"},
        };
        // Source and Portuguese go through fromUtf8 because the literals hold accented UTF-8 text;
        // the context is plain Latin-1.
        for (const auto &r : rows)
            QTest::newRow(r.source) << QString::fromLatin1(r.context) << QString::fromUtf8(r.source)
                                    << QString::fromUtf8(r.portuguese);
    }

    void table()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, portuguese);
        // ownTranslation is given the context and source as UTF-8 bytes; a null result fails the
        // row before the text is compared.
        const char *t = ownTranslation(context.toUtf8().constData(), source.toUtf8().constData());
        QVERIFY(t);
        QCOMPARE(QString::fromUtf8(t), portuguese);
        // An application with the program's translators gives the same text.
        QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), portuguese);
    }

    // An unknown source has no table entry, so grid::text returns the source unchanged.
    void unknownTextStaysAsItIs()
    {
        QVERIFY(!ownTranslation("QuorvelGrid", "Not a text of the table"));
        QCOMPARE(grid::text("Not a text of the table"), QStringLiteral("Not a text of the table"));
    }

    // The label's text shows that the translation was applied. Visibility is checked after the
    // first row is added, after it is removed, and after clear, which resets the model.
    void emptyGridShowsTheMark()
    {
        QStandardItemModel model(0, 2);
        QTableView view;
        view.setModel(&model);
        // The model is set before the mark, because showEmptyMark connects to the model present at
        // that moment.
        grid::showEmptyMark(&view);
        view.resize(300, 200);
        // The view is shown so that isVisible reflects the label's own visibility and not a hidden
        // ancestor.
        view.show();
        auto *mark = view.findChild<QLabel *>(QStringLiteral("semDados"));
        QVERIFY(mark);
        QCOMPARE(mark->text(), QStringLiteral("<Sem Dados>"));
        QVERIFY(mark->isVisible());
        model.appendRow({new QStandardItem(QStringLiteral("a")), new QStandardItem(QStringLiteral("b"))});
        QVERIFY(!mark->isVisible());
        model.removeRows(0, 1);
        QVERIFY(mark->isVisible());
        // A one-column row is added and then cleared: clear leaves the model with no rows, and its
        // reset signal shows the mark again.
        model.appendRow({new QStandardItem(QStringLiteral("c"))});
        model.clear();
        QVERIFY(mark->isVisible());
    }
};

// A QApplication is needed because the tests build widgets. Translators are installed before the
// tests run so that QCoreApplication::translate sees them.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    installTranslations(app);
    TestControlTexts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_control_texts.moc"
