#include "base/Dialogs.h"
#include "widgets/PopUpDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace quorvel;

class TestDialogs : public QObject
{
    Q_OBJECT

private:
    static QStringList captions(quint16 buttons, int seconds = -1)
    {
        QStringList out;
        for (const DialogButton &b : dialogButtons(buttons, seconds))
            out << b.caption;
        return out;
    }

    // Runs `check` on the next dialog that opens, then presses `press`
    // (a caption prefix) or leaves it alone when empty.
    static void onNextDialog(std::function<void(QMessageBox *)> check, const QString &press)
    {
        QTimer::singleShot(50, [check, press] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            check(box);
            if (press.isEmpty())
                return;
            for (QAbstractButton *b : box->buttons())
                if (b->text().startsWith(press))
                    b->click();
        });
    }

private Q_SLOTS:
    void buttonTable()
    {
        QCOMPARE(captions(mbYes | mbNo), (QStringList{"&Sim", "&Não"}));
        QCOMPARE(captions(mbClose | mbCancel | mbRetry | mbAll),
                 (QStringList{"&Cancelar", "&Excel", "&Texto", "&Fechar"}));
        QCOMPARE(captions(mbIgnore | mbHelp | mbOK | mbAbort), (QStringList{"OK", "&Abortar", "&Modelo 1", "&Modelo 2"}));
        QCOMPARE(captions(mbIgnore | mbHelp | mbOK | mbYes, 10), (QStringList{"&Sim 10", "OK", "&Ignorar 10", "&Ajunda 10"}));
        QList<int> results;
        for (const DialogButton &b : dialogButtons(0x0FFF))
            results << b.result;
        QCOMPARE(results, (QList<int>{6, 7, 1, 2, 3, 4, 5, 12, 13, 14, 0, 8}));
        QCOMPARE(dialogCaption(mtWarning), QStringLiteral("     Atenção"));
        QCOMPARE(dialogCaption(mtConfirmation), QStringLiteral("     Confirmação"));
        QVERIFY(dialogCaption(mtCustom).isEmpty());
    }

    void automaticAnswers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultResult");
        QTest::addColumn<int>("expected");
        QTest::newRow("default shown") << int(mbYes | mbNo) << int(mrNo) << int(mrNo);
        QTest::newRow("default not shown") << int(mbYes | mbNo) << int(mrClose) << int(mrCancel);
        QTest::newRow("no default") << int(mbClose) << int(mrNone) << int(mrCancel);
    }

    void automaticAnswers()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultResult);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("dialogs.jsonl"));
        AutoDialogPresenter presenter(log);
        DialogRequest request{QStringLiteral("Texto\rlinha"), mtConfirmation, quint16(buttons), defaultResult, -1};
        QTEST(presenter.show(request), "expected");
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject line = QJsonDocument::fromJson(f.readLine()).object();
        QCOMPARE(line.value(QStringLiteral("kind")).toString(), QStringLiteral("confirmation"));
        QCOMPARE(line.value(QStringLiteral("text")).toString(), QStringLiteral("Texto\rlinha"));
        QTEST(line.value(QStringLiteral("result")).toInt(), "expected");
    }

    // Every message shown is logged with its kind and the answer, on one
    // line, whatever presenter shows it.
    void everyDialogIsLogged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultResult");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("line");
        QTest::newRow("question") << QStringLiteral("Deseja sair?\rSem enviar") << int(mtConfirmation) << int(mbYes | mbNo)
                                  << int(mrNo) << -1 << QStringLiteral("Shown question: \"Deseja sair? / Sem enviar\" -> Não");
        QTest::newRow("error") << QStringLiteral("Falhou") << int(mtError) << int(mbClose) << int(mrClose) << -1
                               << QStringLiteral("Shown error: \"Falhou\" -> Fechar");
        QTest::newRow("warning, OK") << QStringLiteral("Atenção") << int(mtWarning) << int(mbOK) << int(mrOk) << -1
                                     << QStringLiteral("Shown warning: \"Atenção\" -> OK");
        QTest::newRow("information left without an answer")
            << QStringLiteral("Cnpj: 1 não cadastrado!") << int(mtInformation) << int(mbClose) << int(mrNone) << -1
            << QStringLiteral("Shown information: \"Cnpj: 1 não cadastrado!\" -> closed");
        QTest::newRow("countdown") << QStringLiteral("Reiniciando\r\n%1") << int(mtInformation) << int(mbClose) << int(mrClose)
                                   << 10 << QStringLiteral("Shown information: \"Reiniciando / %1\" -> Fechar");
    }
    void everyDialogIsLogged()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, buttons);
        QFETCH(int, defaultResult);
        QFETCH(int, seconds);
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtInfoMsg && context.category && QByteArray(context.category) == "quorvel.ui")
                lines << message;
        });
        setDialogPresenter(nullptr);
        if (seconds < 0)
            PopUpMessage(text, kind, quint16(buttons), defaultResult);
        else
            PopUpMessageTimed(text, seconds, kind, defaultResult, 0, quint16(buttons));
        qInstallMessageHandler(previous);
        QCOMPARE(lines.size(), 1);
        QTEST(lines.first(), "line");
    }

    void widgetDialog()
    {
        WidgetDialogPresenter presenter;
        presenter.applicationTitle = QStringLiteral("Quorvel Brenvale");
        setDialogPresenter(&presenter);
        onNextDialog(
            [](QMessageBox *box) {
                QCOMPARE(box->windowTitle(), QStringLiteral("     Confirmação"));
                QCOMPARE(box->text(), QStringLiteral("Primeira\nSegunda"));
                QStringList texts;
                for (QAbstractButton *b : box->buttons())
                    texts << b->text();
                QVERIFY(texts.contains(QStringLiteral("&Sim")) && texts.contains(QStringLiteral("&Não")));
                QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Não"));
            },
            QStringLiteral("&Sim"));
        QCOMPARE(PopUpMessage(QStringLiteral("Primeira\rSegunda"), mtConfirmation, mbYes | mbNo, mrNo), int(mrYes));

        onNextDialog([](QMessageBox *box) { QCOMPARE(box->windowTitle(), QStringLiteral("Quorvel Brenvale")); },
                     QStringLiteral("&Fechar"));
        QCOMPARE(PopUpMessage(QStringLiteral("x"), mtCustom, mbClose, mrClose), int(mrClose));

        // A countdown left alone ends with Cancel, whatever the buttons.
        QStringList seen;
        onNextDialog([&seen](QMessageBox *box) { seen << box->buttons().first()->text(); }, QString());
        QCOMPARE(PopUpMessageTimed(QStringLiteral("reinício"), 1, mtInformation, mrClose, 0, mbClose), int(mrCancel));
        QCOMPARE(seen, QStringList{QStringLiteral("&Fechar 1")});
        setDialogPresenter(nullptr);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
