/*
 * Qt Test suite for the quantity-cell rules of the order window: QuantityChain decides what a
 * typed quantity becomes and finish writes it to produtos.quantidade. The suite covers daily
 * limits, stock notices, sale multiples, standard-box offers and bar-code input. commitAsking
 * drives the chain the way the window does, repeating decide with the answers until no question
 * remains, then calling finish. ScriptedDialogPresenter records every dialog and supplies the
 * scripted answers. A single PricingFixture and its product P1 live for the whole class, so each
 * slot first sets P1's stored quantity to a known value.
 */
#include "PricingFixture.h"

#include "base/Dialogs.h"
#include "order/OrderSession.h"
#include "order/QuantityCommit.h"
#include "order/QuantityRules.h"
#include "support/ScriptedDialogPresenter.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace quorvel;
using namespace quorvel::order;
using quorvel::test::ItemSpec;
using quorvel::test::PricingFixture;
using quorvel::test::ProductSpec;
using quorvel::test::PromoItemSpec;

Q_DECLARE_METATYPE(quorvel::order::GridKind)

namespace {

using Result = QuantityOutcome::Result;

// -1 stands for an empty value in the tables below.
std::optional<qint64> opt(int v)
{
    // Any negative value, not only -1, maps to std::nullopt.
    return v < 0 ? std::nullopt : std::optional<qint64>(v);
}

// Builds one price range. A maximum of 0 is used for a range open above, such as 10-0.
RangeRow range(const char *progressivo, qint64 min, qint64 max, double preco, double net)
{
    RangeRow r;
    r.progressivoId = QString::fromLatin1(progressivo);
    r.quantidade = min;
    r.quantidadeMaxima = max;
    r.preco = Money::fromDouble(preco);
    r.precoLiquido = Money::fromDouble(net);
    return r;
}

// One typed quantity through the whole chain: the row it is typed into, the
// answers given to the chain's questions, and how it ends.
struct ChainCase
{
    GridKind grid = GridKind::Products;
    QString typed{};
    int current = -1;  // the quantity in the order before; -1: not in the order
    int stock = 500;
    int limit = 0;     // the daily sale limit; 0: none
    int multiple = 1;  // the sale multiple
    int box = 0;       // the standard box; 0: none
    // Answers handed in order to the scripted dialog presenter, one per question.
    QList<int> answers{};
    Result result = Result::Written;
    int stored = -1;   // the quantity in the order after; -1: not in the order
    // The text of every dialog shown, notices and questions alike, in the order they appear.
    QStringList messages{};
};

// The chain run as the order window runs it: notices shown, questions asked
// and the chain asked again with each answer, then the write.
QuantityOutcome commitAsking(QuantityChain &chain, GridKind grid, const QuantityRow &row, const QString &typed,
                             bool barcodeReader)
{
    // decide runs again with the answers gathered so far as long as askQuantityQuestions returns
    // true. Only then does finish write, and showQuantityError shows any error finish reports.
    QuantityAnswers answers;
    QuantityDecision decision;
    do
        decision = chain.decide(grid, row, typed, barcodeReader, answers);
    while (askQuantityQuestions(decision, answers));
    const QuantityOutcome out = chain.finish(grid, row, decision);
    showQuantityError(out);
    return out;
}

// One round of the chain's decision: the notices it gives, the question it
// asks (None on the last round) and the answer given to it.
struct Round
{
    QStringList notices{};
    QuantityQuestion question = QuantityQuestion::None;
    bool yes = true;
};

// Keeps only the notice texts, so a round can be compared with a list of expected strings.
QStringList texts(const QVector<QuantityNotice> &notices)
{
    QStringList out;
    for (const QuantityNotice &n : notices)
        out << n.text;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(ChainCase)

class TestQuantityRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<PricingFixture> m_f;

    // A NULL quantity in produtos means the product is not in the working order, so it is returned
    // as std::nullopt.
    std::optional<qint64> storedQuantity(const QString &id = QStringLiteral("P1"))
    {
        const QVariant v = db::scalar(m_f->db, QStringLiteral("select quantidade from produtos where produto_id = :p"),
                                      {{":p", id}});
        return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
    }

private Q_SLOTS:
    // The fixture is built once and shared by every slot. State written by one slot, including the
    // customer, table and promotion added by commitRepricesThroughTheEngine, carries into the
    // slots that follow.
    void initTestCase()
    {
        m_f = std::make_unique<PricingFixture>();
        ProductSpec p;
        p.id = QStringLiteral("P1");
        p.name = QStringLiteral("DIPIRONA");
        m_f->product(p);
    }

    void cleanupTestCase() { m_f.reset(); }

    // The whole chain on one row: what is asked, in which order, and what
    // ends up in the working order.
    void chain_data()
    {
        QTest::addColumn<ChainCase>("c");

        const GridKind P = GridKind::Products;
        const GridKind O = GridKind::InOrder;
        // The expected question texts come from the chain's own helpers, so the rows follow its
        // wording.
        const QString multiple12 = QuantityChain::multipleQuestion(6, 12);
        const QString box24 = QuantityChain::boxQuestion(24, 2);

        // Typing 0 removes the item without any question, even with a limit, a multiple and a box
        // set.
        QTest::newRow("0 takes the item out without questions")
            << ChainCase{.typed = "0", .current = 5, .stock = 40, .limit = 5, .multiple = 6, .box = 12};
        // Empty text removes the item on the in-order grid too, even with stock 0.
        QTest::newRow("empty in the in-order grid too")
            << ChainCase{.grid = O, .typed = "", .current = 5, .stock = 0, .limit = 5, .multiple = 6, .box = 12};
        // 10 is not a multiple of 6, so the next multiple, 12, is offered; yes stores 12.
        QTest::newRow("multiple 6, typed 10, Sim")
            << ChainCase{.typed = "10",
                         .current = 5,
                         .multiple = 6,
                         .answers = {mrYes},
                         .stored = 12,
                         .messages = {multiple12}};
        // Declining the multiple abandons the commit and keeps the previous 5.
        QTest::newRow("multiple 6, typed 10, Não")
            << ChainCase{.grid = O,
                         .typed = "10",
                         .current = 5,
                         .multiple = 6,
                         .answers = {mrNo},
                         .result = Result::Abandoned,
                         .stored = 5,
                         .messages = {multiple12}};
        // 20 is one box of 12 plus 8, and 8 / 12 = 66.7 % reaches percEmbPadrao 50, so rounding up
        // to 24 is offered.
        QTest::newRow("box 12 at 50%, typed 20, in-order grid")
            << ChainCase{.grid = O, .typed = "20", .box = 12, .answers = {mrYes}, .stored = 24, .messages = {box24}};
        QTest::newRow("box offer declined keeps 20")
            << ChainCase{.grid = O, .typed = "20", .box = 12, .answers = {mrNo}, .stored = 20, .messages = {box24}};
        QTest::newRow("box in the product grid under limit and stock")
            << ChainCase{.typed = "20", .limit = 30, .box = 12, .answers = {mrYes}, .stored = 24, .messages = {box24}};
        // On the product grid the box is offered only when both the daily limit and the stock are
        // above the rounded 24; these rows take one away at a time.
        QTest::newRow("product grid: no daily limit, no offer")
            << ChainCase{.typed = "20", .box = 12, .stored = 20};
        QTest::newRow("product grid: limit not above 24, no offer")
            << ChainCase{.typed = "20", .limit = 24, .box = 12, .stored = 20};
        // Stock 24 is below the popup level 30, so the low-stock notice appears instead of the
        // offer.
        QTest::newRow("product grid: stock not above 24, no offer")
            << ChainCase{.typed = "20",
                         .stock = 24,
                         .limit = 30,
                         .box = 12,
                         .stored = 20,
                         .messages = {QuantityChain::lowStockMessage(P)}};
        // 14 is 2 over one box, and 2 / 12 = 16.67 % is under 50 %, so nothing is offered.
        QTest::newRow("box 12, typed 14: 16.67% is not offered")
            << ChainCase{.grid = O, .typed = "14", .box = 12, .stored = 14};
        // A limit of 5 cuts the typed 8 down to 5 with a notice, and no question is asked.
        QTest::newRow("limit 5, typed 8, product grid")
            << ChainCase{.typed = "8", .limit = 5, .stored = 5, .messages = {QuantityChain::limitMessage(P, 5)}};
        QTest::newRow("limit 5, typed 8, in-order grid")
            << ChainCase{.grid = O,
                         .typed = "8",
                         .limit = 5,
                         .stored = 5,
                         .messages = {QuantityChain::limitMessage(O, 5)}};
        QTest::newRow("stock 40, popup 30, typed 10: no notice")
            << ChainCase{.typed = "10", .stock = 40, .stored = 10};
        QTest::newRow("stock 40, popup 30, typed 50: low stock")
            << ChainCase{.typed = "50", .stock = 40, .stored = 50, .messages = {QuantityChain::lowStockMessage(P)}};
        QTest::newRow("low stock, in-order text")
            << ChainCase{.grid = O,
                         .typed = "50",
                         .current = 10,
                         .stock = 40,
                         .stored = 50,
                         .messages = {QuantityChain::lowStockMessage(O)}};
        // An unchanged quantity gives no low-stock notice, even with the stock below it.
        QTest::newRow("low stock but the quantity did not change")
            << ChainCase{.grid = O, .typed = "50", .current = 50, .stock = 40, .stored = 50};
        QTest::newRow("stock 20 below the popup level")
            << ChainCase{.typed = "10", .stock = 20, .stored = 10, .messages = {QuantityChain::lowStockMessage(P)}};
        // No notice here, although 200 is more than the stock of 150; only the stock-40 rows with
        // 50 typed give one.
        QTest::newRow("stock 150 beyond the typed quantity is no low stock")
            << ChainCase{.typed = "200", .stock = 150, .stored = 200};
        // Zero stock does not block the quantity; it only adds kMsgZeroStock.
        QTest::newRow("zero stock is accepted with a notice")
            << ChainCase{.typed = "3", .stock = 0, .stored = 3, .messages = {kMsgZeroStock}};
        // The limit cuts 8 to 7 first, then the stock notice, then the multiple of 3 rounds 7 up
        // to 9. The 9 is above the limit of 7, because the multiple is applied after the limit.
        QTest::newRow("limit, stock, multiple, in that order")
            << ChainCase{.typed = "8",
                         .stock = 5,
                         .limit = 7,
                         .multiple = 3,
                         .answers = {mrYes},
                         .stored = 9,
                         .messages = {QuantityChain::limitMessage(P, 7), QuantityChain::lowStockMessage(P),
                                      QuantityChain::multipleQuestion(3, 9)}};
        // Every chain row runs with barcodeReader true. This longer text becomes a bar-code search
        // and the stored 5 is left untouched.
        QTest::newRow("bar-code reader takes a long text as a search")
            << ChainCase{.typed = "789100", .current = 5, .stock = 40, .result = Result::BarcodeSearch, .stored = 5};
    }

    void chain()
    {
        QFETCH(ChainCase, c);
        const GridKind grid = c.grid;
        const QString &typed = c.typed;
        const int current = c.current;

        // Writes the starting quantity to the database so the stored state matches row.quantidade.
        m_f->quantity(QStringLiteral("P1"), current < 0 ? std::nullopt : std::optional<int>(current));
        QuantityRow row;
        row.produtoId = QStringLiteral("P1");
        row.quantidade = opt(current);
        row.estoque = Money(c.stock);
        row.quantidadeLimiteVenda = c.limit;
        row.multiploVenda = c.multiple;
        row.embalagemPadrao = c.box;
        row.precoTabela = Money(10);
        row.precoLiquidoTabela = Money(10);
        row.precoLiquido = Money(10);

        QuantitySettings settings;
        // The popup level 30 and box threshold 50 % are the figures the stock and box rows are
        // written against.
        settings.qtdEstoquePopup = Money(30);
        settings.percEmbPadrao = Money(50);
        QuantityChain chain(m_f->db, settings);

        // The presenter is passed to nothing here, yet it records the dialogs shown while it
        // exists and answers them from c.answers.
        ScriptedDialogPresenter dialogs;
        dialogs.answers = c.answers;
        const QuantityOutcome out = commitAsking(chain, grid, row, typed, true);
        QCOMPARE(int(out.result), int(c.result));
        QCOMPARE(dialogs.texts(), c.messages);
        QCOMPARE(storedQuantity(), opt(c.stored));
        // The outcome asks to close the product list only on the in-order grid.
        QCOMPARE(out.closeProductList, grid == GridKind::InOrder);
        if (out.result == Result::Written) {
            QCOMPARE(out.quantity, opt(c.stored));
            // A written product-grid quantity asks for an order refresh, while the in-order grid
            // defers the totals.
            QCOMPARE(out.orderRefresh, grid == GridKind::Products);
            QCOMPARE(out.deferredTotals, grid == GridKind::InOrder);
        }
        if (out.result == Result::BarcodeSearch)
            QCOMPARE(out.barcode, typed);
    }

    // Kinds and buttons of what the chain shows.
    void questionsAndNoticesHaveTheirKinds()
    {
        // Limit 5, stock 0 and multiple 4 with 7 typed: the limit gives 5, then the next multiple
        // of 4 is 8. No answers are scripted, and 8 is still stored, matching the question's
        // default of mrYes.
        m_f->quantity(QStringLiteral("P1"), std::nullopt);
        QuantityRow row;
        row.produtoId = QStringLiteral("P1");
        row.estoque = Money(0);
        row.quantidadeLimiteVenda = 5;
        row.multiploVenda = 4;
        QuantityChain chain(m_f->db, {});
        ScriptedDialogPresenter dialogs;
        commitAsking(chain, GridKind::Products, row, QStringLiteral("7"), false);
        QCOMPARE(dialogs.requests.size(), 3);
        QCOMPARE(dialogs.requests[0].kind, int(mtWarning)); // limit
        QCOMPARE(dialogs.requests[1].kind, int(mtWarning)); // zero stock
        QCOMPARE(dialogs.requests[2].kind, int(mtConfirmation));
        QCOMPARE(dialogs.requests[2].buttons, quint16(mbYes | mbNo));
        QCOMPARE(dialogs.requests[2].defaultResult, int(mrYes));
        QCOMPARE(dialogs.requests[2].text, QStringLiteral("Esse produto, só pode ser vendido em quantidades múltiplas de "
                                                          "4!\rExemplos: 4, 8 e 12.\rDeseja pedir 8 unidades?"));
        QCOMPARE(storedQuantity(), std::optional<qint64>(8));
    }

    void typingFollowsTheRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("erased");
        QTest::addColumn<int>("positioned");
        QTest::addColumn<QList<bool>>("lit");

        // With ranges 1-9 and 10-0, typing 12 positions range 1 and lights only it.
        QTest::newRow("12 falls in 10-0") << "12" << false << 1 << QList<bool>{false, true};
        QTest::newRow("5 falls in 1-9") << "5" << false << 0 << QList<bool>{true, false};
        // A lone 0 is erased from the cell and positions no range.
        QTest::newRow("a lone 0 is erased") << "0" << true << -1 << QList<bool>{false, false};
    }

    void typingFollowsTheRanges()
    {
        QFETCH(QString, text);
        QFETCH(bool, erased);
        QFETCH(int, positioned);
        QFETCH(QList<bool>, lit);
        const QVector<RangeRow> ranges{range("PG1", 1, 9, 10, 10), range("PG1", 10, 0, 10, 9)};
        const TypingState state = quantityTyping(text, ranges);
        QCOMPARE(state.eraseText, erased);
        QCOMPARE(state.positionedRange, positioned);
        for (int i = 0; i < ranges.size(); ++i)
            QCOMPARE(rangeHighlighted(ranges, i, state.positionedRange, state.remembered.value_or(0)), lit[i]);
    }

    void priceShownAfterTheCommit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("tableNet");
        QTest::addColumn<double>("shownNet");
        QTest::addColumn<QString>("expectedNet");
        QTest::addColumn<QStringList>("messages");

        // 12 lands in 10-0, so the range net 9 is shown.
        QTest::newRow("in range 10-0") << "12" << 10.0 << 10.0 << "9.00" << QStringList{};
        // Quantity 3 is in no range, so the net falls back to the table net 10. The rows announce
        // this only when the table net is above the net shown (10 > 9, but not 8 < 9).
        QTest::newRow("no range: the table net is announced") << "3" << 10.0 << 9.0 << "10.00"
                                                              << QStringList{QStringLiteral(
                                                                     "A quantidade escolhida não corresponde a nenhuma "
                                                                     "faixa de preço.\rO preço vai para R$ 10,00")};
        QTest::newRow("no range with a lower table net: silent") << "3" << 8.0 << 9.0 << "8.00" << QStringList{};
        // The notice text is built by noRangeMessage, so the thousands separator follows its
        // formatting of 1234.50.
        QTest::newRow("thousands separator in the notice") << "3" << 1234.5 << 9.0 << "1234.50"
                                                           << QStringList{QuantityChain::noRangeMessage(
                                                                  Money::fromDouble(1234.5))};
        // The range net 9 loses to the lower table net 8.50.
        QTest::newRow("range beaten by the table shows the table") << "12" << 8.5 << 9.0 << "8.50" << QStringList{};
        QTest::newRow("clearing gives no notice") << "0" << 10.0 << 9.0 << "10.00" << QStringList{};
    }

    void priceShownAfterTheCommit()
    {
        QFETCH(QString, typed);
        QFETCH(double, tableNet);
        QFETCH(double, shownNet);
        QFETCH(QString, expectedNet);
        QFETCH(QStringList, messages);
        m_f->quantity(QStringLiteral("P1"), std::nullopt);
        QuantityRow row;
        row.produtoId = QStringLiteral("P1");
        row.estoque = Money(500);
        // The table price is kept one above the table net, so the two figures differ.
        row.precoTabela = Money::fromDouble(tableNet + 1);
        row.precoLiquidoTabela = Money::fromDouble(tableNet);
        row.precoLiquido = Money::fromDouble(shownNet);
        row.ranges = {range("PG2", 10, 0, 10, 9)};
        QuantityChain chain(m_f->db, {});
        ScriptedDialogPresenter dialogs;
        const QuantityOutcome out = commitAsking(chain, GridKind::Products, row, typed, false);
        QCOMPARE(out.result, Result::Written);
        QCOMPARE(out.shown.precoLiquido.toString(2), expectedNet);
        QCOMPARE(dialogs.texts(), messages);
        if (!messages.isEmpty())
            QCOMPARE(dialogs.requests.first().kind, int(mtWarning));
    }

    void keysOfTheQuantityCell_data()
    {
        QTest::addColumn<GridKind>("grid");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("table");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QStringList>("messages");

        // The rows show the checks in order: a missing customer or table wins over the kind of
        // key, a closed package blocks only the product grid, and then keys other than digit or
        // Enter go to the grid.
        const int digit = int(QuantityKey::Digit), enter = int(QuantityKey::Enter), other = int(QuantityKey::Other);
        QTest::newRow("digit") << GridKind::Products << digit << true << true << false << int(KeyVerdict::Accept)
                               << QStringList{};
        QTest::newRow("closed package blocks the product grid") << GridKind::Products << enter << true << true << true
                                                                << int(KeyVerdict::Swallow)
                                                                << QStringList{kMsgClosedPackage};
        QTest::newRow("... but not the in-order grid") << GridKind::InOrder << digit << true << true << true
                                                       << int(KeyVerdict::Accept) << QStringList{};
        QTest::newRow("no customer") << GridKind::InOrder << digit << false << true << false
                                     << int(KeyVerdict::NoCustomer) << QStringList{kMsgNoCustomer};
        // Other is refused for the missing table before it would be passed to the grid.
        QTest::newRow("no price table") << GridKind::Products << other << true << false << false
                                        << int(KeyVerdict::NoPriceTable) << QStringList{kMsgNoPriceTable};
        QTest::newRow("a letter goes to the grid") << GridKind::Products << other << true << true << true
                                                   << int(KeyVerdict::NotQuantityKey) << QStringList{};
    }

    void keysOfTheQuantityCell()
    {
        QFETCH(GridKind, grid);
        QFETCH(int, key);
        QFETCH(bool, customer);
        QFETCH(bool, table);
        QFETCH(bool, closed);
        QFETCH(int, verdict);
        QFETCH(QStringList, messages);
        ScriptedDialogPresenter dialogs;
        QCOMPARE(int(quantityKey(grid, QuantityKey(key), customer, table, closed)), verdict);
        QCOMPARE(dialogs.texts(), messages);
    }

    // Committing through the session re-prices the one product in the
    // engine: the range price applies at once, without reloading.
    void commitRepricesThroughTheEngine()
    {
        PricingFixture &f = *m_f;
        f.customer(QStringLiteral("C1"));
        f.priceTable(QStringLiteral("T1"));
        ProductSpec p2;
        p2.id = QStringLiteral("P2");
        p2.name = QStringLiteral("PRODUTO P2");
        f.product(p2);
        for (const char *id : {"P1", "P2"})
            f.tableItem(QStringLiteral("T1"), QString::fromLatin1(id), ItemSpec{});
        f.promotion(QStringLiteral("PR1"));
        PromoItemSpec promo;
        promo.preco = 10;
        promo.d1 = 10;
        promo.qmin = 10;
        f.promoItem(QStringLiteral("PR1"), QStringLiteral("P1"), promo);
        // Standard boxes are cleared so no box question interrupts the commit.
        f.exec("update produtos set embalagem_padrao = 0");
        f.quantity(QStringLiteral("P1"), std::nullopt);

        PricingEngine engine;
        QVERIFY(engine.load(f.db, QStringLiteral("C1"), QStringLiteral("T1"), PricingSettings{}).ok);
        OrderSession session(f.db, engine, OrderRulesSettings{});
        const int p1 = engine.indexOf(QStringLiteral("P1"));
        QCOMPARE(engine.priced(p1, GridKind::Products).precoLiquido, Money(10));

        ScriptedDialogPresenter dialogs;
        const QuantityOutcome out = session.commitQuantity(GridKind::Products, p1, QStringLiteral("12"), false);
        QCOMPARE(out.result, Result::Written);
        QCOMPARE(out.shown.precoLiquido, Money(9));
        // The in-order total is 12 * 9 = 108, and the session's order total agrees.
        QCOMPARE(engine.priced(p1, GridKind::InOrder).precoLiquido, Money(9));
        QCOMPARE(engine.priced(p1, GridKind::InOrder).totalLiquido, Money(108));
        QCOMPARE(engine.inOrderList(), QVector<int>{p1});
        QCOMPARE(session.AtualizaTotais().totalPed, Money(108));

        // Typing 0 in the in-order grid removes P1 from the engine list and the database, with no
        // dialog shown.
        session.commitQuantity(GridKind::InOrder, p1, QStringLiteral("0"), false);
        QVERIFY(engine.inOrderList().isEmpty());
        QVERIFY(db::scalar(f.db, QStringLiteral("select quantidade from produtos where produto_id = 'P1'")).isNull());
        QVERIFY(dialogs.requests.isEmpty());
    }

    void comboItemsAreNotTyped()
    {
        // P1 is stored as part of combo CB1 with 4 units.
        m_f->quantity(QStringLiteral("P1"), 4, QStringLiteral("CB1"));
        QuantityRow row;
        row.produtoId = QStringLiteral("P1");
        row.comboItem = true;
        QuantityChain chain(m_f->db, {});
        // A combo item's quantity cannot be typed: the commit is abandoned and the 4 stays.
        QCOMPARE(commitAsking(chain, GridKind::InOrder, row, QStringLiteral("9"), false).result, Result::Abandoned);
        QCOMPARE(storedQuantity(), std::optional<qint64>(4));
    }

    // The chain itself shows nothing and writes nothing until it is
    // finished: each round returns the notices not given yet and one
    // question; the next round, with the answer, goes on from there.
    void chainReturnsItsQuestions()
    {
        struct Case
        {
            const char *name;
            GridKind grid;
            const char *typed;
            int limit, stock, multiple, box;
            QList<Round> rounds;
            QuantityDecision::Step last;
            std::optional<qint64> quantity;
        };
        const GridKind P = GridKind::Products, O = GridKind::InOrder;
        const QString lowStock = QuantityChain::lowStockMessage(P);
        const QString noRange = QuantityChain::noRangeMessage(Money(10));
        using Q = QuantityQuestion;
        using Step = QuantityDecision::Step;
        // In the first two cases the 8 typed is cut to the limit 7 and the multiple of 3 offers 9.
        // The third case rounds 7 to the multiple 10, and then 10 / 12 = 83 % reaches the box
        // threshold, so the box offers 12. In the fourth, 20 leaves 8 / 12 = 66.7 %, and declining
        // keeps 20.
        const std::vector<Case> cases = {
            {"notices come with the first question only", P, "8", 7, 5, 3, 0,
             {{{QuantityChain::limitMessage(P, 7), lowStock}, Q::Multiple, true}, {{noRange}}}, Step::Write, 9},
            {"a refused multiple ends the chain", P, "8", 7, 5, 3, 0,
             {{{QuantityChain::limitMessage(P, 7), lowStock}, Q::Multiple, false}, {}}, Step::Abandon, std::nullopt},
            {"the multiple, then the box of the new quantity", O, "7", 0, 500, 5, 12,
             {{{}, Q::Multiple, true}, {{}, Q::Box, true}, {{noRange}}}, Step::Write, 12},
            {"a refused box keeps the quantity", O, "20", 0, 500, 1, 12, {{{}, Q::Box, false}, {{noRange}}}, Step::Write,
             20},
            {"nothing to ask", P, "4", 0, 500, 1, 0, {{{noRange}}}, Step::Write, 4},
        };
        for (const Case &c : cases) {
            // Resets P1 to 2 for each case, since the fixture keeps the previous case's writes.
            m_f->quantity(QStringLiteral("P1"), 2);
            QuantityRow row;
            row.produtoId = QStringLiteral("P1");
            row.quantidade = 2;
            row.estoque = Money(c.stock);
            row.quantidadeLimiteVenda = c.limit;
            row.multiploVenda = c.multiple;
            row.embalagemPadrao = c.box;
            row.precoTabela = Money(11);
            row.precoLiquidoTabela = Money(10);
            row.precoLiquido = Money(9);
            // No quantity here reaches 100, so every written case ends with the no-range notice at
            // the table net 10, above the shown 9.
            row.ranges = {range("PG3", 100, 0, 10, 8)};
            QuantitySettings settings;
            settings.qtdEstoquePopup = Money(30);
            settings.percEmbPadrao = Money(50);
            QuantityChain chain(m_f->db, settings);

            ScriptedDialogPresenter dialogs;
            QuantityAnswers answers;
            QuantityDecision d;
            for (const Round &round : c.rounds) {
                // Each round calls decide again from the start with every answer gathered so far,
                // and the chain picks up at the first unanswered question.
                d = chain.decide(c.grid, row, QString::fromLatin1(c.typed), false, answers);
                QVERIFY2(texts(d.notices) == round.notices, c.name);
                QVERIFY2(d.question == round.question, c.name);
                // A round asks exactly when it names a question.
                QVERIFY2((d.step == QuantityDecision::Step::Ask) == (round.question != Q::None), c.name);
                if (d.step == QuantityDecision::Step::Ask) {
                    QVERIFY2(!d.questionText.isEmpty(), c.name);
                    answers.answer(d.question, round.yes);
                }
            }
            QVERIFY2(d.step == c.last, c.name);
            QVERIFY2(d.quantity == c.quantity, c.name);
            // Until finish, no dialog has been shown and the stored quantity is still 2.
            QVERIFY2(dialogs.requests.isEmpty(), c.name);
            QVERIFY2(storedQuantity() == std::optional<qint64>(2), c.name);

            const QuantityOutcome out = chain.finish(c.grid, row, d);
            QVERIFY2(dialogs.requests.isEmpty(), c.name);
            // finish writes only on Write. An abandoned chain leaves the 2 and still shows
            // nothing.
            QVERIFY2(storedQuantity() == (c.last == Step::Write ? c.quantity : std::optional<qint64>(2)), c.name);
            QVERIFY2(out.result == (c.last == Step::Write ? Result::Written : Result::Abandoned), c.name);
        }
    }

    // A write the database refuses leaves the order as it was; the chain
    // hands the error over and the caller shows it.
    void refusedWriteIsHandedOver()
    {
        m_f->quantity(QStringLiteral("P1"), 2);
        QuantityRow row;
        row.produtoId = QStringLiteral("P1");
        row.estoque = Money(500);
        QuantityChain chain(m_f->db, {});
        // This decide call passes no answers, and with nothing to ask it goes straight to Write.
        QuantityDecision d = chain.decide(GridKind::Products, row, QStringLiteral("5"), false);
        QCOMPARE(d.step, QuantityDecision::Step::Write);
        m_f->exec("create exception e_recusa 'recusado'");
        // From here on, every update of produtos raises the exception, so the write in finish is
        // refused.
        m_f->exec("create trigger t_recusa for produtos before update as begin exception e_recusa; end");
        ScriptedDialogPresenter dialogs;
        const QuantityOutcome out = chain.finish(GridKind::Products, row, d);
        // The trigger and exception are dropped right after finish, so later slots can write
        // again.
        m_f->exec("drop trigger t_recusa");
        m_f->exec("drop exception e_recusa");
        QCOMPARE(out.result, Result::Abandoned);
        QVERIFY(out.error.contains(QStringLiteral("recusado")));
        // finish itself shows nothing; the single error dialog appears only when showQuantityError
        // is called.
        QVERIFY(dialogs.requests.isEmpty());
        showQuantityError(out);
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests[0].kind, int(mtError));
        QCOMPARE(storedQuantity(), std::optional<qint64>(2));
    }
};

QTEST_GUILESS_MAIN(TestQuantityRules)
#include "test_quantity_rules.moc"
