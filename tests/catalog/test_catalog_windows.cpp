// The catalogue, product picture and portfolio windows without a browser:
// the page source is handed in, as the page would give it.
#include "order/PricingFixture.h"

#include "base/Colors.h"
#include "base/Dialogs.h"
#include "base/Installation.h"
#include "base/ProgramFolder.h"
#include "db/SessionSettings.h"
#include "catalog/CatalogOrder.h"
#include "catalog/SelectedProduct.h"
#include "catalog/ui/TFImagem.h"
#include "catalog/ui/TFPortifolio.h"
#include "catalog/ui/TMainForm.h"
#include "catalog/ui/WebPages.h"
#include "order/OrderWindowParts.h"
#include "order/WorkingOrder.h"
#include "order/ui/TFEmissaoPedido.h"
#include "promo/ui/TFPromocoes.h"
#include "support/ScriptedDialogPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QSortFilterProxyModel>
#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::catalog;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

namespace {

// Drives the catalogue, picture, promotions, order and portfolio windows through Qt Test against
// one shared pricing fixture, with no browser: each catalogue window is given a function that
// returns an HTML string, and the test edits that string between clicks. CatalogueWindow replaces
// the window's callbacks with counters, so tests can check which order-window actions were
// requested. initTestCase seeds customers, products, promotions and session settings once, and
// init resets the product and parameter columns before each test. Results are read back from the
// produtos table, and dialogs are answered from ScriptedDialogPresenter's queued answers. This
// constant is the customer id that rememberHeader stores under "Padrao/CNPJ".
const QString kCnpj = QStringLiteral("00.000.000/0001-C1");

// Builds a page whose hidden formProdutoSelecionado field holds value; an empty value gives a
// field that is present but empty, which the tests keep apart from a page with no field at all.
QString pageWith(const QString &value)
{
    return QStringLiteral("<html><body><form>\n<input type=\"hidden\" id=\"formProdutoSelecionado\" value=\"%1\">\n"
                          "</form></body></html>")
        .arg(value);
}

// Stores the customer and price table under the installation keys the catalogue reads; an empty
// tabela leaves the header incomplete, as withoutCustomerOrTable needs.
void rememberHeader(const QString &cnpj, const QString &tabela)
{
    installation::setConfigValue(QStringLiteral("Padrao/CNPJ"), cnpj);
    installation::setConfigValue(QStringLiteral("Padrao/Tabela"), tabela);
}

// Reads the product's quantidade column and returns -1 when it is null. init nulls every row, so
// -1 means nothing was written for that product during the test.
qint64 workingQuantity(const QSqlDatabase &db, const QString &id)
{
    const QVariant v = db::scalar(db, QStringLiteral("select quantidade from produtos where produto_id = :p"), {{":p", id}});
    return v.isNull() ? -1 : v.toLongLong();
}

// Builds one promotion band from qmin to qmax at preco. initTestCase passes qmax 0 for the last
// band, and the tests expect any quantity from qmin upward to fall in it.
PromoItemSpec band(int qmin, int qmax, double preco)
{
    PromoItemSpec s;
    s.qmin = qmin;
    s.qmax = qmax;
    s.preco = preco;
    return s;
}

// A catalogue window without a browser whose page source is `page`.
struct CatalogueWindow
{
    // The text returned to the window on each read, so a test can change it between clicks without
    // rebuilding the window.
    QString page;
    // Count how often the window asked to start, refresh or close the order window, so tests can
    // check side effects without opening that window.
    int newOrders = 0, refreshes = 0, closedOrders = 0;
    QStringList combosOpened;
    std::unique_ptr<TMainForm> window;

    explicit CatalogueWindow(const QSqlDatabase &db)
        : window(std::make_unique<TMainForm>(db, nullptr, TMainForm::Browser::None))
    {
        // Captures this so every read returns the current page member rather than a copy taken at
        // construction.
        window->pageSource = [this] { return std::optional<QString>(page); };
        window->startNewOrder = [this] { ++newOrders; };
        window->refreshOrderWindow = [this] { ++refreshes; };
        window->closeOrderWindow = [this] { ++closedOrders; };
        window->openCombos = [this](const QString &combos) { combosOpened << combos; };
        // The window is sized and shown because the tests check isVisible and geometry, and a
        // child of a hidden window never reports itself visible.
        window->resize(1000, 700);
        window->show();
    }
    // Finds a child widget by object name and aborts the whole run with qFatal if it is missing,
    // so a renamed widget fails loudly instead of being dereferenced as null.
    template <class W>
    W *part(const char *name) const
    {
        W *w = window->findChild<W *>(QString::fromLatin1(name));
        if (!w)
            qFatal("catalogue window: no widget named %s", name);
        return w;
    }
    QLineEdit *box() const { return part<QLineEdit>("quantidade"); }
    QWidget *panel() const { return part<QWidget>("painelPromocoes"); }
    QTableWidget *bands() const { return part<QTableWidget>("faixas"); }
    void enter() const { QTest::keyClick(box(), Qt::Key_Return); }
};

} // namespace

// A single PricingFixture lives for the whole run; each test slot relies on init restoring the
// columns that earlier tests change.
class TestCatalogWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<PricingFixture> m_f;

private Q_SLOTS:
    // Seeds three products priced 10.5 in table T1. Promotion A1 gives 0000123 two bands, 1 to 11
    // at 10.0 and 12 upward at 9.5; promotion F1 of kind "F" gives 0000125 one band from 1. The
    // session numbers and default colour are set here once and are read by the windows under test.
    void initTestCase()
    {
        m_f = std::make_unique<PricingFixture>();
        PricingFixture &f = *m_f;
        f.customer(QStringLiteral("C1"));
        f.priceTable(QStringLiteral("T1"));
        for (const char *id : {"0000123", "0000124", "0000125"}) {
            ProductSpec p;
            p.id = QString::fromLatin1(id);
            p.name = QStringLiteral("PRODUTO ") + p.id;
            p.barcode = QStringLiteral("789") + p.id;
            f.product(p);
            ItemSpec item;
            item.preco = 10.5;
            f.tableItem(QStringLiteral("T1"), p.id, item);
        }
        f.promotion(QStringLiteral("A1"));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("0000123"), band(1, 11, 10.0));
        f.promoItem(QStringLiteral("A1"), QStringLiteral("0000123"), band(12, 0, 9.5));
        f.promotion(QStringLiteral("F1"), QStringLiteral("F"));
        f.promoItem(QStringLiteral("F1"), QStringLiteral("0000125"), band(1, 0, 9.0));
        SessionSettings &s = SessionSettings::instance();
        s.setNumber(QStringLiteral("PERC_EMB_PADRAO"), Money(50));
        s.setNumber(QStringLiteral("QTD_ESTOQUE_POPUP"), Money(10));
        s.setText(QStringLiteral("COR_PADRAO"), QStringLiteral("clWhite"));
    }

    // Resets the fixture so its database closes before QApplication shuts down.
    void cleanupTestCase() { m_f.reset(); }

    void init()
    {
        // Clears order quantities, promotion links and packaging, sales-limit and multiple rules
        // on every product, so each test starts with an empty order.
        m_f->exec("update produtos set quantidade = null, tabela_promocional_id = null, embalagem_padrao = 0, "
                  "quantidade_limite_venda = 0, multiplo_venda = 1");
        m_f->exec("update parametros set promocao_fechada = 'N'");
        // Restores a complete header, because withoutCustomerOrTable empties the table.
        rememberHeader(kCnpj, QStringLiteral("T1"));
    }

    void lookUpPaintsTheBestBand()
    {
        CatalogueWindow c(m_f->db);
        c.page = pageWith(QStringLiteral("123"));
        ScriptedDialogPresenter dialogs;
        QVERIFY(!c.panel()->isVisible());
        c.part<QToolButton>("produto")->click();
        QVERIFY(dialogs.texts().isEmpty());
        QVERIFY(c.panel()->isVisible());
        QCOMPARE(c.part<QLabel>("nomeProduto")->text(), QStringLiteral("PRODUTO 0000123"));
        QCOMPARE(c.part<QLabel>("precoTabela")->text(), QStringLiteral("Preço da Tabela: R$ 10,00"));
        QVERIFY(!c.part<QPushButton>("abrirCombo")->isVisible());
        QCOMPARE(c.bands()->rowCount(), 2);
        QVERIFY(!c.part<QLabel>("semPromocoes")->isVisible());

        // The colour the test expects on the band that matches the typed quantity.
        const QColor best(0xFC, 0xDC, 0x82);
        auto painted = [&](int row) { return c.bands()->item(row, 0)->background().color() == best; };
        // With the bands 1 to 11 and 12 upward, typing 12 should highlight the second row and
        // typing 5 the first, so the highlight follows the text as it is typed.
        QTest::keyClicks(c.box(), QStringLiteral("12"));
        QVERIFY(!painted(0));
        QVERIFY(painted(1));
        c.box()->clear();
        QTest::keyClicks(c.box(), QStringLiteral("5"));
        QVERIFY(painted(0));
        QVERIFY(!painted(1));
        // A box holding only "0" is emptied.
        c.box()->clear();
        QTest::keyClicks(c.box(), QStringLiteral("0"));
        QCOMPARE(c.box()->text(), QString());

        // A product without promotions says so.
        c.page = pageWith(QStringLiteral("124"));
        c.part<QToolButton>("produto")->click();
        QVERIFY(c.part<QLabel>("semPromocoes")->isVisible());
        QVERIFY(!c.bands()->isVisible());
    }

    void addPutsTheProductIntoTheOrder()
    {
        // A standard package of 12 makes adding 20 ask about rounding; 20 is 8 units past one box,
        // and the expected question offers 24, two full boxes. Answering Yes writes 24.
        m_f->exec("update produtos set embalagem_padrao = 12 where produto_id = '0000124'");
        CatalogueWindow c(m_f->db);
        c.page = pageWith(QStringLiteral("0000124"));
        ScriptedDialogPresenter dialogs;
        dialogs.answers = {mrYes};
        c.part<QToolButton>("produto")->click();
        QTest::keyClicks(c.box(), QStringLiteral("20"));
        c.enter();
        QCOMPARE(dialogs.texts(),
                 QStringList{QStringLiteral("Deseja arredondar a quantidade  para.:24?\r24 Unidades, corresponde a.:2 "
                                            "Caixa(s) Fechada!")});
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000124")), 24);
        // One successful add asks the order window to refresh once, then empties the box and hides
        // the panel.
        QCOMPARE(c.refreshes, 1);
        QCOMPARE(c.box()->text(), QString());
        QVERIFY(!c.panel()->isVisible());
        // The window says what the order now holds (the rounded quantity).
        auto *added = c.part<QLabel>("confirmacao");
        QVERIFY(added->isVisible());
        QCOMPARE(added->text(), addedText(QStringLiteral("PRODUTO 0000124"), 24));
        QCOMPARE(added->text(), QStringLiteral("Incluído no pedido: PRODUTO 0000124 — quantidade no pedido: 24"));

        // Looking it up again shows the quantity in the order; the add
        // button replaces it.
        c.part<QToolButton>("produto")->click();
        QCOMPARE(c.box()->text(), QStringLiteral("24"));
        c.box()->selectAll();
        QTest::keyClicks(c.box(), QStringLiteral("36"));
        c.part<QToolButton>("adicionar")->click();
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000124")), 36);
        QCOMPARE(c.refreshes, 2);
        QCOMPARE(added->text(), addedText(QStringLiteral("PRODUTO 0000124"), 36));

        // Refused adds leave the last confirmation as it was.
        m_f->exec("update parametros set promocao_fechada = 'S'");
        dialogs.answers = {mrNo};
        c.part<QToolButton>("produto")->click();
        QTest::keyClicks(c.box(), QStringLiteral("5"));
        c.enter();
        QCOMPARE(dialogs.texts().last(), kMsgClosedPackage);
        QCOMPARE(added->text(), addedText(QStringLiteral("PRODUTO 0000124"), 36));
    }

    // The page picking a product shows it without the product button; the
    // page letting go of it closes the panel without a word.
    void pickShowsTheProduct()
    {
        CatalogueWindow c(m_f->db);
        // Made the active window so that hasFocus below can be true; focus is not given to widgets
        // in an inactive window.
        QApplication::setActiveWindow(c.window.get());
        ScriptedDialogPresenter dialogs;
        c.page = pageWith(QStringLiteral("123"));
        // Stands for the page reporting a selection change; the look-up runs without the product
        // button.
        c.window->pageSelectionChanged();
        QVERIFY(c.panel()->isVisible());
        QCOMPARE(c.part<QLabel>("nomeProduto")->text(), QStringLiteral("PRODUTO 0000123"));
        QCOMPARE(c.bands()->rowCount(), 2);
        QVERIFY(c.box()->hasFocus());
        QTest::keyClicks(c.box(), QStringLiteral("7"));
        c.enter();
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000123")), 7);
        QCOMPARE(c.part<QLabel>("confirmacao")->text(), addedText(QStringLiteral("PRODUTO 0000123"), 7));

        // Another pick shows the quantity already in the order.
        c.page = pageWith(QStringLiteral("0000123"));
        c.window->pageSelectionChanged();
        QCOMPARE(c.box()->text(), QStringLiteral("7"));
        // An empty field and a page with no field both hide the panel without a dialog, checked
        // below by the empty dialog list.
        c.page = pageWith(QString());
        c.window->pageSelectionChanged();
        QVERIFY(!c.panel()->isVisible());
        c.page = QStringLiteral("<html><body>sem campo</body></html>");
        c.window->pageSelectionChanged();
        QVERIFY(!c.panel()->isVisible());
        QVERIFY2(dialogs.texts().isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('|'))));
        // A product the customer cannot buy still says so.
        c.page = pageWith(QStringLiteral("999"));
        c.window->pageSelectionChanged();
        QCOMPARE(dialogs.texts(), QStringList{kMsgNotForSale});
    }

    // The product column stands beside the page, never over it, at the
    // widths clerks use; how to use the catalogue is written in it.
    void nothingCoversThePage()
    {
        CatalogueWindow c(m_f->db);
        c.page = pageWith(QStringLiteral("123"));
        c.window->pageSelectionChanged();
        QVERIFY(c.part<QLabel>("comoUsar")->isVisible());
        QVERIFY(c.part<QLabel>("comoUsar")->text().contains(QStringLiteral("Clique em um produto")));
        // At each clerk screen size, processes pending events and activates the layout so geometry
        // reflects the new size before it is measured.
        for (const QSize size : {QSize(1024, 600), QSize(1366, 768), QSize(800, 600)}) {
            c.window->resize(size);
            QCoreApplication::sendPostedEvents();
            c.window->layout()->activate();
            // Maps a child's rectangle into window coordinates so that widgets in different
            // layouts can be compared.
            auto inWindow = [&](QWidget *w) { return QRect(w->mapTo(c.window.get(), QPoint(0, 0)), w->size()); };
            const QRect page = inWindow(c.part<QWidget>("navegador"));
            // The browser must keep at least half the window width, e.g. 512 of 1024.
            QVERIFY(page.width() >= size.width() / 2);
            for (const char *name : {"painelQuantidade", "painelPromocoes", "comoUsar"}) {
                QWidget *w = c.part<QWidget>(name);
                QVERIFY2(w->isVisible(), name);
                // Each side panel must be visible, must not overlap the browser and must lie
                // inside the window.
                QVERIFY2(!inWindow(w).intersects(page), name);
                QVERIFY2(c.window->rect().contains(inWindow(w)), name);
            }
        }
    }

    void pageWithoutAProduct()
    {
        CatalogueWindow c(m_f->db);
        ScriptedDialogPresenter dialogs;
        // No field at all, or a page that never answered: nothing visible.
        c.page = QStringLiteral("<html><body>catálogo</body></html>");
        c.part<QToolButton>("produto")->click();
        // An empty optional stands for a page that never answered; like a page without the field,
        // it should produce no dialog.
        c.window->pageSource = [] { return std::optional<QString>(); };
        c.part<QToolButton>("produto")->click();
        QVERIFY(dialogs.texts().isEmpty());
        QVERIFY(!c.panel()->isVisible());
        // An empty field asks for a product; an empty box for a quantity.
        c.window->pageSource = [&c] { return std::optional<QString>(c.page); };
        c.page = pageWith(QString());
        // Three steps give three messages in order: a look-up on an empty field asks for a
        // product, Return with an empty box asks for a quantity, and an add with a quantity but no
        // product asks for a product again.
        c.part<QToolButton>("produto")->click();
        c.enter();
        QTest::keyClicks(c.box(), QStringLiteral("3"));
        c.part<QToolButton>("adicionar")->click();
        QCOMPARE(dialogs.texts(), QStringList({kMsgSelectProduct, kMsgNoQuantity, kMsgSelectProduct}));
        // A product the customer cannot buy.
        c.page = pageWith(QStringLiteral("999"));
        c.part<QToolButton>("produto")->click();
        QCOMPARE(dialogs.texts().last(), kMsgNotForSale);
        // None of these failures may ask the order window to refresh.
        QCOMPARE(c.refreshes, 0);
    }

    void withoutCustomerOrTable()
    {
        rememberHeader(kCnpj, QString());
        CatalogueWindow c(m_f->db);
        c.page = pageWith(QStringLiteral("123"));
        ScriptedDialogPresenter dialogs;
        // Answers in order: the first look-up closes the missing-header notice and answers No to
        // starting an order; the add closes the notice again and answers Yes. Only the Yes counts
        // as a new order, and no quantity is written.
        dialogs.answers = {mrClose, mrNo, mrClose, mrYes};
        c.part<QToolButton>("produto")->click();
        QCOMPARE(c.newOrders, 0);
        QTest::keyClicks(c.box(), QStringLiteral("3"));
        c.part<QToolButton>("adicionar")->click();
        QCOMPARE(c.newOrders, 1);
        QCOMPARE(dialogs.texts(), QStringList({kMsgNoHeader, kMsgAskHeader, kMsgNoHeader, kMsgAskHeader}));
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000123")), -1);

        // Once the order window remembers both, the next look-up uses them.
        rememberHeader(kCnpj, QStringLiteral("T1"));
        c.part<QToolButton>("produto")->click();
        QVERIFY(c.panel()->isVisible());
    }

    void comboItemAndClosedPackage()
    {
        // Putting 0000125 into the order as part of combo F1 should lock its quantity box in the
        // catalogue and offer the combo button instead.
        order::WorkingOrder(m_f->db).setComboQuantity(QStringLiteral("0000125"), 2, QStringLiteral("F1"));
        CatalogueWindow c(m_f->db);
        c.page = pageWith(QStringLiteral("125"));
        ScriptedDialogPresenter dialogs;
        c.part<QToolButton>("produto")->click();
        QVERIFY(c.part<QPushButton>("abrirCombo")->isVisible());
        QVERIFY(c.box()->isReadOnly());
        QCOMPARE(c.box()->placeholderText(), kHintComboInOrder);
        c.part<QPushButton>("abrirCombo")->click();
        // The combo button passes a comma-ended list of combo ids, then hides the panel and
        // unlocks the box.
        QCOMPARE(c.combosOpened, QStringList{QStringLiteral("F1,")});
        QVERIFY(!c.panel()->isVisible());
        QVERIFY(!c.box()->isReadOnly());

        // A closed package in edition: nothing written; Yes closes the
        // order window and starts a new order.
        m_f->exec("update parametros set promocao_fechada = 'S'");
        c.page = pageWith(QStringLiteral("124"));
        dialogs.answers = {mrYes};
        QTest::keyClicks(c.box(), QStringLiteral("3"));
        c.part<QToolButton>("adicionar")->click();
        QCOMPARE(dialogs.texts().last(), kMsgClosedPackage);
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000124")), -1);
        QCOMPARE(c.closedOrders, 1);
        QCOMPARE(c.newOrders, 1);
        QCOMPARE(c.refreshes, 0);
    }

    void pictureWindow()
    {
        // Port 9 on the loopback address; with Browser::None only the URL text is checked here and
        // no picture is fetched.
        const QString base = QStringLiteral("http://127.0.0.1:9/imagens/produto/");
        const order::ProductImageRequest request{QStringLiteral("7891234"), QStringLiteral("DIPIRONA 500MG"),
                                                 QStringLiteral("0001234"), 6};
        {
            TFImagem w(request, base, nullptr, TFImagem::Browser::None);
            // The id 0001234 is expected to lose its leading zeros in the picture address.
            QCOMPARE(w.pictureUrl().toString(), base + QStringLiteral("1234"));
            QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
            // The typing is queued with a zero timer so it runs inside exec's event loop; exec
            // blocks until the dialog closes, so code placed after it would run too late.
            QTimer::singleShot(0, &w, [&w] {
                auto *box = w.findChild<QLineEdit *>(QStringLiteral("quantidade"));
                QCOMPARE(w.findChild<QLabel *>(QStringLiteral("nomeProduto"))->text(), QStringLiteral("DIPIRONA 500MG"));
                QCOMPARE(box->text(), QStringLiteral("6"));
                box->clear();
                // Letters are refused, a lone 0 is emptied.
                QTest::keyClicks(box, QStringLiteral("0a"));
                QCOMPARE(box->text(), QString());
                QTest::keyClicks(box, QStringLiteral("1x5"));
                QCOMPARE(box->text(), QStringLiteral("15"));
                QTest::keyClick(box, Qt::Key_Backspace);
                QTest::keyClicks(box, QStringLiteral("2"));
                QTest::keyClick(box, Qt::Key_Return);
            });
            QCOMPARE(w.exec(), int(QDialog::Accepted));
            QCOMPARE(w.result().quantidade, std::optional<qint64>(12));
        }
        {
            // "X" hands nothing back, whatever the box holds.
            TFImagem w(request, base, nullptr, TFImagem::Browser::None);
            QTimer::singleShot(0, &w, [&w] {
                QTest::keyClicks(w.findChild<QLineEdit *>(QStringLiteral("quantidade")), QStringLiteral("9"));
                // The close button rejects the dialog, and no quantity is returned even though the
                // box holds 9.
                w.findChild<QPushButton *>(QStringLiteral("fechar"))->click();
            });
            QCOMPARE(w.exec(), int(QDialog::Rejected));
            QVERIFY(!w.result().quantidade);
        }
        // An id that is not a number.
        TFImagem odd({QString(), QStringLiteral("X"), QStringLiteral("ABC"), std::nullopt}, base, nullptr,
                     TFImagem::Browser::None);
        // An id that is not numeric is expected to map to this fixed name under the same base
        // address.
        QCOMPARE(odd.pictureUrl().toString(), base + QStringLiteral("9999999999"));
    }

    void promotionsTakeThePictureQuantityOnce()
    {
        rememberHeader(kCnpj, QStringLiteral("T1"));
        int opened = 0;
        std::optional<qint64> handedOver;
        promo::PromotionsRequest request;
        // The picture callback records the call, checks the product, and leaves 7 in handedOver
        // for takeImageQuantity to collect.
        request.openImage = [&](QWidget *, const order::ProductImageRequest &product) {
            ++opened;
            if (product.produtoId != QLatin1String("0000123"))
                qFatal("wrong product: %s", qPrintable(product.produtoId));
            handedOver = 7;
            return order::ProductImageResult{7};
        };
        int taken = 0;
        request.takeImageQuantity = [&] {
            ++taken;
            // std::exchange returns the pending quantity and clears it, so a second read gets
            // nothing; the checks below show it is taken exactly once and 7 is written to the
            // order.
            return std::exchange(handedOver, std::nullopt);
        };
        promo::TFPromocoes w(request, m_f->db);
        w.show();
        // The promotion list may be filled after the window is shown, so the test waits until it
        // has rows before expanding A1.
        QUORVEL_WAIT_UNTIL("the promotions are listed", [&] {
            return w.findChild<QTableWidget *>(QStringLiteral("promotions"))->rowCount() > 0;
        });
        w.expandPromotion(QStringLiteral("A1"));
        auto *lines = w.findChild<QTableWidget *>(QStringLiteral("lines"));
        // When an image callback is given, the picture column (the last column of the lines table)
        // is shown.
        QVERIFY(!lines->isColumnHidden(lines->columnCount() - 1));
        QVERIFY(w.lines().size() >= 1);
        ScriptedDialogPresenter dialogs;
        w.openLineImage(0);
        QCOMPARE(opened, 1);
        QCOMPARE(taken, 1);
        QVERIFY(!handedOver);
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000123")), 7);

        // Without an image store the column is not shown.
        promo::TFPromocoes plain({}, m_f->db);
        auto *plainLines = plain.findChild<QTableWidget *>(QStringLiteral("lines"));
        QVERIFY(plainLines->isColumnHidden(plainLines->columnCount() - 1));
    }

    void orderWindowPictureColumn()
    {
        // Links customer C1 to table T1 so that the order window's product search finds priced
        // items.
        m_f->exec("delete from tabela_preco_cliente");
        m_f->exec("insert into tabela_preco_cliente (cliente_id, tabela_id) values ('C1', 'T1')");
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QStringLiteral("S"));
        QList<order::ProductImageRequest> asked;
        order::TFEmissaoPedido w({}, m_f->db);
        // The picture hook records each request and confirms quantity 5, as the picture window
        // would.
        w.abrirImagem = [&](order::TFEmissaoPedido *, const order::ProductImageRequest &request) {
            asked << request;
            return order::ProductImageResult{5};
        };
        w.show();
        QCoreApplication::processEvents();
        const test::OrderWindowParts p(w);
        ScriptedDialogPresenter dialogs;
        p.search->setText(QStringLiteral("PRODUTO 0000124"));
        QTest::keyClick(p.search, Qt::Key_Return);
        QCOMPARE(p.productModel()->rowCount(), 1);
        QVERIFY(!p.products->isColumnHidden(order::OrderGridModel::ColImagem));
        const QModelIndex cell = p.products->model()->index(0, order::OrderGridModel::ColImagem);
        // Emits clicked on the picture cell directly instead of clicking with the mouse, so the
        // result does not depend on the cell's position on screen.
        Q_EMIT p.products->clicked(cell);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].produtoId, QStringLiteral("0000124"));
        QCOMPARE(asked[0].nomeProduto, QStringLiteral("PRODUTO 0000124"));
        QCOMPARE(asked[0].codigoBarra, QStringLiteral("7890000124"));
        // The product is not in the order yet, so the request carries no quantity; the confirmed 5
        // is then written and gives one order row.
        QVERIFY(!asked[0].quantidade);
        // The confirmed quantity went in as if typed in the row.
        QCOMPARE(workingQuantity(m_f->db, QStringLiteral("0000124")), 5);
        QCOMPARE(p.orderModel()->rowCount(), 1);

        // Without the picture window the column stays hidden.
        order::TFEmissaoPedido plain({}, m_f->db);
        plain.show();
        QCoreApplication::processEvents();
        QVERIFY(test::OrderWindowParts(plain).products->isColumnHidden(order::OrderGridModel::ColImagem));
        // Clears CAMPOS_DEFAULT so later tests do not see it.
        SessionSettings::instance().setText(QStringLiteral("CAMPOS_DEFAULT"), QString());
    }

#ifdef QUORVEL_HAVE_WEBENGINE
    // Each row gives a URL under the placeholder host "home", the configured catalogue home and
    // the expected result: the path, query and fragment go under home's path, which gains a slash
    // if it lacks one.
    void remotePageAddresses_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("redirected");
        QTest::newRow("page under the catalogue") << "http://home/pagina/2" << "http://10.0.0.5:8210/catalogo/"
                                                  << "http://10.0.0.5:8210/catalogo/pagina/2";
        QTest::newRow("root with a query") << "http://home/?p=3#topo" << "https://loja.example/catalogo"
                                           << "https://loja.example/catalogo/?p=3#topo";
        QTest::newRow("catalogue at the root") << "http://home/x.html" << "http://loja.example"
                                               << "http://loja.example/x.html";
    }

    void remotePageAddresses()
    {
        QFETCH(QString, requested);
        QFETCH(QString, home);
        QFETCH(QString, redirected);
        QCOMPARE(RemotePage::redirectHome(QUrl(requested), QUrl(home)).toString(), redirected);
    }

    void remotePagesGoOnlyToTheWeb()
    {
        // http, https and about:blank load; local, file, qrc, data, javascript and ftp addresses
        // are refused.
        for (const char *allowed : {"http://loja.example/", "https://loja.example/a", "about:blank"})
            QVERIFY2(RemotePage::isAllowed(QUrl(QString::fromLatin1(allowed))), allowed);
        for (const char *refused : {"local:/Logo/logo.png", "file:///etc/passwd", "qrc:/x", "data:text/html,x",
                                    "javascript:alert(1)", "ftp://loja.example/"})
            QVERIFY2(!RemotePage::isAllowed(QUrl(QString::fromLatin1(refused))), refused);
    }

    void downloadsGoWhereTheUserChose()
    {
        // The save dialog proposes the program folder and the page's file
        // name (never a path of the page's choosing); its answer is the target.
        struct SaveDialog : DialogPresenter
        {
            QList<FileDialogRequest> asked;
            QStringList answers;
            int show(const DialogRequest &) override { return mrClose; }
            QString chooseFile(const FileDialogRequest &r) override
            {
                asked << r;
                return answers.isEmpty() ? QString() : answers.takeFirst();
            }
        } dialog;
        DialogPresenter *previous = installedDialogPresenter();
        setDialogPresenter(&dialog);
        dialog.answers = {QStringLiteral("/tmp/escolhido.pdf")};
        const QString chosen = downloadTarget(QStringLiteral("../../tabela de precos.pdf"));
        const QString cancelled = downloadTarget(QStringLiteral("outro.pdf"));
        // Restores the previous presenter before any check, because a failing QCOMPARE returns at
        // once and would leave the global pointing at this local object after it goes out of
        // scope.
        setDialogPresenter(previous);
        QCOMPARE(chosen, QStringLiteral("/tmp/escolhido.pdf"));
        QCOMPARE(cancelled, QString());
        QCOMPARE(dialog.asked.size(), 2);
        QVERIFY(dialog.asked[0].save);
        // Of the page's "../../" name, only the file name is kept, placed in the program folder;
        // the second request got no answer and so returned empty.
        QCOMPARE(dialog.asked[0].folder, QDir(programFolder()).filePath(QStringLiteral("tabela de precos.pdf")));
    }
#endif

    void portfolioTurnsTheWheelIntoArrows()
    {
        // A non-white default colour shows that the panel is painted from the setting rather than
        // a fixed colour.
        SessionSettings::instance().setText(QStringLiteral("COR_PADRAO"), QStringLiteral("clYellow"));
        TFPortifolio portfolio;
        portfolio.show();
        QCOMPARE(portfolio.findChild<QLabel *>(QStringLiteral("titulo"))->text(), QStringLiteral("Portifólio"));
        QCOMPARE(portfolio.findChild<QWidget *>(QStringLiteral("painel"))->palette().color(QPalette::Window),
                 colorFromSetting(QStringLiteral("clYellow")));

        // Another window's list gets arrow keys from the wheel.
        QTableWidget list(5, 1);
        list.show();
        list.setFocus();
        QApplication::setActiveWindow(&list);
        list.setCurrentCell(2, 0);
        auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(5, 5), list.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list.viewport(), &event);
        };
        // In Qt, 120 is one wheel notch: -120 moves down one row (2 to 3), and two notches of +120
        // move up two rows (3 to 1).
        wheel(-120); // towards the user
        QCOMPARE(list.currentRow(), 3);
        wheel(120);
        wheel(120);
        QCOMPARE(list.currentRow(), 1);
        // Puts back the colour seeded in initTestCase.
        SessionSettings::instance().setText(QStringLiteral("COR_PADRAO"), QStringLiteral("clWhite"));
    }
};

// Creates the QApplication that the widgets need and runs the private slots in order, calling init
// before each test.
QTEST_MAIN(TestCatalogWindows)
#include "test_catalog_windows.moc"
