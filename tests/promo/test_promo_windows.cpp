/*
 * Drives the promotions, combos and bonus windows against a PricingFixture database set up once,
 * with three products, an open promotion A1 with two bands of P1, and a combo F1 of P2 and P3.
 * Before each window opens, rememberHeader writes the customer and table the window starts from. A
 * ScriptedDialogPresenter records every message and supplies the answers. Tests find widgets by
 * object name and check the working order in produtos.quantidade through workingQuantity. init
 * empties that order before each test so that typed quantities do not carry over.
 */
#include "order/PricingFixture.h"

#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "order/WorkingOrder.h"
#include "promo/ui/TFCombos.h"
#include "promo/ui/TFDescBonus.h"
#include "promo/ui/TFPromocoes.h"
#include "support/ScriptedDialogPresenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::promo;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

namespace {

// One promotion line with no discount: qmin is the units that open the band, qmax is its upper end
// and preco is the price. F1's lines, 2 × 10 and 1 × 5, make its kit total of 25,00.
PromoItemSpec band(int qmin, int qmax = 0, double preco = 10)
{
    PromoItemSpec s;
    s.qmin = qmin;
    s.qmax = qmax;
    s.preco = preco;
    return s;
}

// Overwrites the remembered cnpj and table in the order defaults; windows opened afterwards start
// from these, and an empty cnpj takes the path for a missing customer.
void rememberHeader(const QString &cnpj, const QString &tabela)
{
    order::OrderDefaults d = order::OrderDefaults::read(true);
    d.cnpj = cnpj;
    d.tabela = tabela;
    d.write();
}

// Cells without an item read as empty strings, so every row keeps its place in the list.
QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int row = 0; row < t->rowCount(); ++row)
        out << (t->item(row, c) ? t->item(row, c)->text() : QString());
    return out;
}

// Types into a cell's editor as the user does: the first key opens it,
// Enter posts it.
void typeInto(QTableWidget *t, int row, int col, const QString &text)
{
    t->setFocus();
    t->setCurrentCell(row, col);
    QWidget *editor = t->indexWidget(t->model()->index(row, col));
    // When no editor is open yet, the first key opens one and the rest of the text goes into it.
    if (!editor) {
        QTest::keyClick(t, text.at(0).toLatin1());
        editor = t->indexWidget(t->model()->index(row, col));
        QVERIFY(editor);
        QTest::keyClicks(editor, text.mid(1));
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor)) {
        spin->selectAll();
        QTest::keyClicks(editor, text);
    } else {
        auto *line = qobject_cast<QLineEdit *>(editor);
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(editor, text);
    }
    // Return commits the editor's value.
    QTest::keyClick(editor, Qt::Key_Return);
}

qint64 workingQuantity(const QSqlDatabase &db, const QString &id)
{
    const QVariant v = db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id = :p"), {{":p", id}});
    // -1 stands for a NULL quantity, meaning a product that is not in the working order.
    return v.isNull() ? -1 : v.toLongLong();
}

} // namespace

class TestPromoWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<PricingFixture> m_f;

private Q_SLOTS:
    // Every product gets an embalagem_padrao of 0 and a barcode built from its id.
    void initTestCase()
    {
        m_f = std::make_unique<PricingFixture>();
        PricingFixture &f = *m_f;
        f.customer(QStringLiteral("C1"));
        f.priceTable(QStringLiteral("T1"));
        for (const char *id : {"P1", "P2", "P3"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            p.barcode = QStringLiteral("789") + p.id;
            f.product(p);
        }
        f.exec("update produtos set embalagem_padrao = 0");
        // A1 prices P1 at 10 for 1 to 5 units and at 9 for 6 to 12; F1 is a combo.
        f.promotion(QStringLiteral("A1"));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("P1"), band(1, 5));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("P1"), band(6, 12, 9));
        f.promotion(QStringLiteral("F1"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("F1"), QStringLiteral("P2"), band(2));
        f.promoItem(QStringLiteral("F1"), QStringLiteral("P3"), band(1, 0, 5));

        // Written once to the shared session settings, before any window opens.
        SessionSettings &s = SessionSettings::instance();
        s.setText(QStringLiteral("COR_PADRAO"), QStringLiteral("clWhite"));
        s.setNumber(QStringLiteral("QTD_ESTOQUE_POPUP"), Money(10));
        s.setNumber(QStringLiteral("PERC_EMB_PADRAO"), Money(50));
    }

    void cleanupTestCase() { m_f.reset(); }
    // Clears the working order so that each test's quantities start from NULL.
    void init() { m_f->exec("update produtos set quantidade = null, tabela_promocional_id = null"); }

    // Without a remembered customer the window says so, offers the order
    // window and closes.
    void promotionsWithoutCustomer()
    {
        rememberHeader(QString(), QStringLiteral("T1"));
        ScriptedDialogPresenter dialogs;
        // The first message is answered with mrClose and the question with mrYes, which leads to
        // exactly one newOrderRequested.
        dialogs.answers = {mrClose, mrYes};
        // Held in a QPointer, which turns null once the window object is destroyed on closing; the
        // wait below relies on that.
        QPointer<TFPromocoes> w = new TFPromocoes({}, m_f->db);
        QSignalSpy newOrder(w.data(), &TFPromocoes::newOrderRequested);
        w->show();
        (void)test::waitUntil(QStringLiteral("the window is closed"), [&] { return w.isNull(); });
        QCOMPARE(newOrder.count(), 1);
        QCOMPARE(dialogs.texts(),
                 (QStringList{QStringLiteral("Antes de iniciar é necessário selecionar uma razão social e uma tabela de preços!"),
                              QStringLiteral("Deseja informar uma razão social?")}));
        // The question is raised with Yes as its default answer.
        QCOMPARE(dialogs.requests[1].defaultResult, int(mrYes));
    }

    // The list with the combo first, its "Inserir no pedido" button, a
    // promotion expanded and a quantity typed into its second band.
    void promotionsListAndTyping()
    {
        rememberHeader(QStringLiteral("00.000.000/0001-C1"), QStringLiteral("T1"));
        ScriptedDialogPresenter dialogs;
        TFPromocoes w({}, m_f->db);
        QSignalSpy changed(&w, &TFPromocoes::orderChanged);
        w.show();
        auto *promotions = w.findChild<QTableWidget *>(QStringLiteral("promotions"));
        auto *lines = w.findChild<QTableWidget *>(QStringLiteral("lines"));
        (void)test::waitUntil(QStringLiteral("two promotions are listed"), [&] { return promotions->rowCount() == 2; });
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("heading"))->text(), QStringLiteral("Promoções"));
        QCOMPARE(promotions->horizontalHeaderItem(1)->text(), QStringLiteral("Nome Promocão"));
        QCOMPARE(lines->horizontalHeaderItem(1)->text(), QStringLiteral("Nome Porduto"));
        // An empty list says so.
        auto *gifts = w.findChild<QTableWidget *>(QStringLiteral("gifts"));
        QCOMPARE(gifts->rowCount(), 0);
        // An empty grid shows a placeholder label in its viewport; a filled grid keeps it hidden.
        auto *noData = gifts->viewport()->findChild<QLabel *>(QStringLiteral("semDados"));
        QVERIFY(noData && noData->isVisible());
        QCOMPARE(noData->text(), QStringLiteral("<Sem Dados>"));
        QVERIFY(!promotions->viewport()->findChild<QLabel *>(QStringLiteral("semDados"))->isVisible());
        // The combo F1 is listed before the open promotion A1, and its name cell gets the combo
        // colour.
        QCOMPARE(column(promotions, 0), (QStringList{"F1", "A1"}));
        QCOMPARE(column(promotions, 4), (QStringList{"Combo", "Normal"}));
        QCOMPARE(promotions->item(0, 1)->background().color(), QColor(0xA6, 0xE4, 0xDF));
        // Only combos get an insert button, named after the combo id.
        auto *insert = w.findChild<QToolButton *>(QStringLiteral("insertCombo_F1"));
        QVERIFY(insert);
        QCOMPARE(insert->toolTip(), QStringLiteral("Inserir no pedido"));
        QVERIFY(!w.findChild<QToolButton *>(QStringLiteral("insertCombo_A1")));

        // A combo's lines: no "Qtde." column, and no key goes in.
        w.expandPromotion(QStringLiteral("F1"));
        QCOMPARE(lines->rowCount(), 2);
        QVERIFY(lines->isColumnHidden(10));
        // A combo's lines take no typed quantity; the refused key raises kMsgClosedPromotion, the
        // only dialog in this test.
        QVERIFY(!w.quantityKeyAccepted(0, Qt::Key_5, QStringLiteral("5")));
        QCOMPARE(dialogs.texts(), QStringList{kMsgClosedPromotion});

        w.expandPromotion(QStringLiteral("A1"));
        QCOMPARE(lines->rowCount(), 2);
        QVERIFY(!lines->isColumnHidden(10));
        // Column 5 shows each band's starting quantity.
        QCOMPARE(column(lines, 5), (QStringList{"1", "6"}));
        // 8 falls in the second band (6 to 12), so P1's working quantity becomes 8.
        typeInto(lines, 1, 10, QStringLiteral("8"));
        // The lines are read again once the editor is gone.
        (void)test::waitUntil(QStringLiteral("the second line holds 8"), [&] { return w.lines().size() == 2 && w.lines()[1].quantidade == 8; });
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("P1")), 8);
        QCOMPARE(lines->item(1, 10)->text(), QStringLiteral("8"));
        QCOMPARE(lines->currentRow(), 1);
        QVERIFY(changed.count() >= 1);
        // The first band now shows the quantity outside its range in black.
        QCOMPARE(lines->item(0, 1)->foreground().color(), QColor(Qt::black));
        QCOMPARE(lines->item(1, 1)->foreground().color(), QColor(0x00, 0x97, 0x00));
        QCOMPARE(dialogs.requests.size(), 1);

        // The image window's quantity goes in instead of the typed one.
        PromotionsRequest request;
        int asked = 0;
        // With takeImageQuantity set, committing a line asks it exactly once and stores its 11 in
        // place of the typed 7.
        request.takeImageQuantity = [&asked]() -> std::optional<qint64> {
            ++asked;
            return 11;
        };
        TFPromocoes withImage(request, m_f->db);
        // Inicio loads the lists without showing the window.
        withImage.Inicio();
        withImage.expandPromotion(QStringLiteral("A1"));
        withImage.commitQuantity(1, QStringLiteral("7"));
        QCOMPARE(asked, 1);
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("P1")), 11);
    }

    void promotionsCopyNeedsALine()
    {
        rememberHeader(QStringLiteral("00.000.000/0001-C1"), QStringLiteral("T1"));
        ScriptedDialogPresenter dialogs;
        TFPromocoes w({}, m_f->db);
        w.Inicio();
        // With no promotion expanded there is no line to copy, so an information message is
        // raised.
        w.copyLineValue(true);
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Nenhum produto foi selecionado!")});
        QCOMPARE(dialogs.requests[0].kind, int(mtInformation));
    }

    // A kit count typed in "Qtd": the kit goes in, the totals follow, the
    // order window is told; closing tells it again.
    void combosWindow()
    {
        rememberHeader(QStringLiteral("00.000.000/0001-C1"), QStringLiteral("T1"));
        ScriptedDialogPresenter dialogs;
        // "F1," names the combo to expand on opening, so its lines are listed at once.
        TFCombos w(CombosRequest{QStringLiteral("F1,")}, m_f->db);
        QSignalSpy changed(&w, &TFCombos::orderChanged);
        QSignalSpy closing(&w, &TFCombos::closing);
        w.show();
        auto *kits = w.findChild<QTableWidget *>(QStringLiteral("kits"));
        auto *kitLines = w.findChild<QTableWidget *>(QStringLiteral("kitLines"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("heading"))->text(), QStringLiteral("Combos"));
        QCOMPARE(column(kits, 0), QStringList{"F1"});
        QCOMPARE(w.expanded(), QStringList{"F1"});
        QCOMPARE(column(kitLines, 2), (QStringList{"PRODUTO P2", "PRODUTO P3"}));
        QVERIFY(!kits->viewport()->findChild<QLabel *>(QStringLiteral("semDados"))->isVisible());
        // One F1 kit costs 2 × 10 + 1 × 5 = 25,00.
        QCOMPARE(column(kits, 4), QStringList{"25,00"});

        // "Qtd" is a spin box of whole kits from -1: letters do not go in.
        kits->setFocus();
        kits->setCurrentCell(0, 2);
        // Opens the count's editor directly so that letters can be typed into it.
        kits->edit(kits->model()->index(0, 2));
        auto *count = qobject_cast<QSpinBox *>(kits->indexWidget(kits->model()->index(0, 2)));
        QVERIFY(count);
        QCOMPARE(count->minimum(), -1);
        count->selectAll();
        QTest::keyClicks(count, QStringLiteral("dipirona"));
        // Letters are refused, so the count stays 0 and no change is reported.
        QCOMPARE(count->text(), QStringLiteral("0"));
        QCOMPARE(changed.count(), 0);

        // Three kits put 3 × 2 = 6 of P2 and 3 × 1 = 3 of P3 in the order, for a total of 3 ×
        // 25,00 = 75,00, with no dialog.
        typeInto(kits, 0, 2, QStringLiteral("3"));
        (void)test::waitUntil(QStringLiteral("one change is reported"), [&] { return changed.count() == 1; });
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("P2")), 6);
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("P3")), 3);
        QCOMPARE(column(kits, 2), QStringList{"3"});
        QCOMPARE(column(kits, 5), QStringList{"75,00"});
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("totalEmPedido"))->text(), QStringLiteral("Total em Pedido: 75,00"));
        QCOMPARE(kits->item(0, 0)->background().color(), QColor(0xA6, 0xE4, 0xDF));
        QVERIFY(dialogs.requests.isEmpty());

        // -1 removes the kit: P2 goes back to NULL and the count shows 0.
        w.enterCount(0, QStringLiteral("-1"));
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("P2")), -1);
        QCOMPARE(column(kits, 2), QStringList{"0"});
        // done closes the window and emits closing exactly once.
        w.done(0);
        QCOMPARE(closing.count(), 1);
    }

    void bonusWindow()
    {
        m_f->exec("insert into fabricante (fabricante_id, nome_fabricante) values ('F1', 'ACME')");
        // Campaign 1 needs all requirements and gives 2.5 % off from 1500. Campaign 2 needs any
        // one requirement and gives 3 % from 800, with manufacturer F1 as its only item.
        m_f->exec("insert into desc_adicional (desc_id, data_inicial, data_final, todos_requisitos, desconto, "
                  "pedido_minimo) values (1, '2024-05-01', '2024-05-31', 'S', 2.5, 1500)");
        m_f->exec("insert into desc_adicional (desc_id, data_inicial, data_final, todos_requisitos, desconto, "
                  "pedido_minimo) values (2, '2024-05-01', '2024-05-31', 'N', 3, 800)");
        m_f->exec("insert into desc_adicional_item (desc_id, codigo_id, tipo, desconto) values (2, 'F1', 'FAB', 0)");
        TFDescBonus w(m_f->db);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Descontos Bônus"));
        auto *pages = w.findChild<QTabWidget *>(QStringLiteral("pages"));
        QCOMPARE(pages->tabText(0), QStringLiteral("Requisitos"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Desconsiderados"));
        QVERIFY(!pages->isTabVisible(2));
        auto *campaigns = w.findChild<QTableWidget *>(QStringLiteral("campaigns"));
        // Campaign 2 is listed first and is selected; its ACME item shows 3,00, the campaign's
        // discount, while the item's own discount is 0.
        QCOMPARE(column(campaigns, 0), (QStringList{"Desconto nos detalhes (+)", "Desconto de até 2,50%"}));
        QCOMPARE(column(campaigns, 4), (QStringList{"Não", "Sim"}));
        QCOMPARE(column(campaigns, 5), (QStringList{"R$ 800,00", "R$ 1.500,00"}));
        QCOMPARE(campaigns->currentRow(), 0);
        auto *items = w.findChild<QTableWidget *>(QStringLiteral("campaignItems"));
        QCOMPARE(column(items, 2), QStringList{"ACME"});
        QCOMPARE(column(items, 3), QStringList{"3,00"});
        // Campaign 1 has no items or exclusions, so both grids show their placeholder rows.
        campaigns->setCurrentCell(1, 0);
        QCOMPARE(column(items, 0), QStringList{kBonusAllItems});
        QCOMPARE(column(w.findChild<QTableWidget *>(QStringLiteral("exclusions")), 0), QStringList{kBonusNoExclusions});
    }
};

// QTEST_MAIN creates the QApplication that the windows need.
QTEST_MAIN(TestPromoWindows)
#include "test_promo_windows.moc"
