/*
 * Implements the quantity chain of the order grids: key checks, live typing and the decision on a
 * committed quantity. decide() applies, in order, the daily limit, the stock notices, the sale
 * multiple, the closed-box offer and the shown price. It writes nothing; each question ends a
 * round with Step::Ask, the caller records the answer in QuantityAnswers and calls decide() again
 * with all answers so far. finish() then writes a Write decision to the working order and the
 * engine.
 */
#include "order/QuantityRules.h"

#include "base/Dialogs.h"
#include "db/Connection.h"
#include "db/SessionSettings.h"
#include "order/OrderMessages.h"
#include "order/WorkingOrder.h"

#include <limits>

namespace quorvel::order {

namespace {

// A typed quantity: digits only, within the range of the quantity column.
std::optional<qint64> parseQuantity(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // The range is 0 to 2147483647. The digit loop below also rejects what toLongLong accepts but
    // is not plain digits, such as a sign; empty text fails the conversion.
    if (!ok || value < 0 || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit())
            return std::nullopt;
    return value;
}

// The price shown for quantity v: its range's, unless the table's is
// lower; without a range the table's, announced when the row showed less.
ShownPrice shownPrice(const QuantityRow &row, qint64 v, bool clearing)
{
    ShownPrice shown;
    // With a range found, the table's price wins when its net price is lower. For example, a table
    // net of 9.00 against a range net of 10.00 shows the table's prices and records no range.
    const int range = applicableRange(row.ranges, v);
    if (range >= 0) {
        const RangeRow &r = row.ranges[range];
        if (row.precoLiquidoTabela < r.precoLiquido) {
            shown.preco = row.precoTabela;
            shown.precoLiquido = row.precoLiquidoTabela;
        } else {
            shown.preco = r.preco;
            shown.precoLiquido = r.precoLiquido;
            shown.range = range;
        }
        return shown;
    }
    // The no-range notice is only for a real quantity on a row that has ranges and whose current
    // net price is below the table's net price.
    shown.noRangeNotice = !clearing && !row.ranges.isEmpty() && row.precoLiquidoTabela > row.precoLiquido;
    shown.preco = row.precoTabela;
    shown.precoLiquido = row.precoLiquidoTabela;
    return shown;
}

} // namespace

QuantitySettings QuantitySettings::fromSession(bool promocaoFechada)
{
    const SessionSettings &s = SessionSettings::instance();
    QuantitySettings out;
    out.qtdEstoquePopup = s.number(setting::QtdEstoquePopup);
    out.percEmbPadrao = s.number(setting::PercEmbPadrao);
    out.promocaoFechada = promocaoFechada;
    return out;
}

QuantityRow QuantityRow::fromEngine(const PricingEngine &engine, int index, GridKind grid)
{
    QuantityRow row;
    // An index outside the engine gives an empty row, and decide() does nothing with its empty
    // produtoId.
    if (index < 0 || index >= engine.productCount())
        return row;
    const Product &p = engine.product(index);
    const PricedItem &price = engine.priced(index, grid);
    row.produtoId = p.produtoId;
    row.quantidade = p.quantidade;
    row.estoque = p.estoque;
    row.quantidadeLimiteVenda = p.quantidadeLimiteVenda;
    row.multiploVenda = p.multiploVenda;
    row.embalagemPadrao = p.embalagemPadrao;
    row.precoTabela = p.precoTabela;
    row.precoLiquidoTabela = p.precoLiquidoTabela;
    row.precoLiquido = price.precoLiquido;
    row.ranges = engine.ranges(index, grid);
    // A product with a combo mark is a combo item, and decide() leaves its quantity alone.
    row.comboItem = !p.comboMark.isEmpty();
    return row;
}

KeyVerdict quantityKey(GridKind grid, QuantityKey key, bool hasCustomer, bool hasPriceTable, bool promocaoFechada)
{
    // The checks run in this order: a missing customer, then a missing table, each shown as an
    // error, before the key kind matters.
    if (!hasCustomer) {
        PopUpMessage(kMsgNoCustomer, mtError, mbClose, mrClose);
        return KeyVerdict::NoCustomer;
    }
    if (!hasPriceTable) {
        PopUpMessage(kMsgNoPriceTable, mtError, mbClose, mrClose);
        return KeyVerdict::NoPriceTable;
    }
    if (key == QuantityKey::Other)
        return KeyVerdict::NotQuantityKey;
    // In the product list a closed package swallows quantity keys with a warning; the in-order
    // grid still takes them.
    if (grid == GridKind::Products && promocaoFechada) {
        notice(kMsgClosedPackage, mtWarning);
        return KeyVerdict::Swallow;
    }
    return KeyVerdict::Accept;
}

TypingState quantityTyping(const QString &text, const QVector<RangeRow> &ranges)
{
    TypingState state;
    // Only the exact text "0" erases; "00" parses as 0 and is neither erased nor remembered.
    if (text == QLatin1String("0")) {
        state.eraseText = true;
        return state;
    }
    const std::optional<qint64> q = parseQuantity(text);
    // Only a positive quantity is remembered and positions the price-range cursor.
    if (q && *q > 0) {
        state.remembered = q;
        state.positionedRange = applicableRange(ranges, *q);
    }
    return state;
}

QuantityChain::QuantityChain(QSqlDatabase db, QuantitySettings settings)
    : m_db(std::move(db)), m_settings(std::move(settings))
{
}

QString QuantityChain::limitMessage(GridKind grid, qint64 limit)
{
    // The two grids word the daily-limit message differently.
    return grid == GridKind::Products
        ? QStringLiteral("Esse produto está limitado em %1 unidades por dia!").arg(limit)
        : QStringLiteral("Esse produto está com a compra limitada em %1 unidades por dia!").arg(limit);
}

QString QuantityChain::lowStockMessage(GridKind grid)
{
    return grid == GridKind::Products
        ? QStringLiteral("Este produto está com o estoque baixo. \rExiste a possibilidade de falta deste produto, no seu pedido!")
        : QStringLiteral("Esse produto está com o estoque baixo, haverá a \rpossibilidade de falta desse produto, no seu pedido!");
}

QString QuantityChain::multipleQuestion(qint64 m, qint64 n)
{
    // For m = 12 and n = 36 the examples are 12, 24 and 36, and the question offers 36 units.
    return QStringLiteral("Esse produto, só pode ser vendido em quantidades múltiplas de %1!\rExemplos: %1, %2 e %3.\r"
                          "Deseja pedir %4 unidades?")
        .arg(m)
        .arg(2 * m)
        .arg(3 * m)
        .arg(n);
}

QString QuantityChain::boxQuestion(qint64 candidate, qint64 boxes)
{
    return QStringLiteral("Deseja arredondar a quantidade  para %1?\r%1 Unidades, corresponde a %2 Caixa(s) Fechada!")
        .arg(candidate)
        .arg(boxes);
}

std::optional<QuantityChain::BoxOffer> QuantityChain::boxOffer(qint64 v, qint64 e, Money percent)
{
    if (e <= 0)
        return std::nullopt;
    // Example: v = 23, e = 10 and a 25% setting give 2 boxes and a rest of 3. Since 300·Scale
    // exceeds 25·Scale·10, 30 units (3 boxes) are offered; at 30% the values tie and nothing is
    // offered, because the test is strict.
    const qint64 boxes = v / e;
    const qint64 rest = v - e * boxes;
    // rest / e * 100 against the percentage, without rounding.
    const __int128 share = __int128(rest) * 100 * Money::Scale;
    const __int128 threshold = __int128(percent.raw()) * e;
    if (!(share > threshold && rest < e))
        return std::nullopt;
    // The candidate is the next full box, together with its box count.
    return BoxOffer{e * (boxes + 1), boxes + 1};
}

QString QuantityChain::noRangeMessage(Money precoLiquidoTabela)
{
    return QStringLiteral("A quantidade escolhida não corresponde a nenhuma faixa de preço.\rO preço vai para R$ ")
        + amountText(precoLiquidoTabela);
}

void QuantityAnswers::answer(QuantityQuestion question, bool yes)
{
    // Any other question value changes no answer.
    if (question == QuantityQuestion::Multiple)
        multiple = yes;
    else if (question == QuantityQuestion::Box)
        box = yes;
}

QuantityDecision QuantityChain::decide(GridKind grid, const QuantityRow &row, const QString &typed, bool barcodeReader,
                                       const QuantityAnswers &answers) const
{
    QuantityDecision out;
    // Combo items and rows without a product get the default decision, and nothing is written.
    if (row.comboItem || row.produtoId.isEmpty())
        return out;

    const QString text = typed.trimmed();
    std::optional<qint64> parsed = parseQuantity(text);
    // Clearing: the item leaves the order; 1 stands in for the arithmetic.
    const bool clearing = text.isEmpty() || (parsed && *parsed == 0);
    // Bar-code reader: a long text is a bar code to search for.
    if (!clearing && barcodeReader && text.size() > 5) {
        out.step = QuantityDecision::Step::BarcodeSearch;
        out.barcode = text;
        return out;
    }
    // Text that is neither blank nor a valid quantity gives the default decision.
    if (!clearing && !parsed)
        return out;
    qint64 v = clearing ? 1 : *parsed;

    // Notices of the rounds already answered were shown with those rounds.
    int passed = 0;
    const auto tell = [&](const QString &message, int kind) {
        if (passed == answers.count())
            out.notices.append({message, kind});
    };
    // The decision returned still carries the notices gathered before the question.
    const auto ask = [&](QuantityQuestion question, const QString &questionText) {
        out.step = QuantityDecision::Step::Ask;
        out.question = question;
        out.questionText = questionText;
        return out;
    };

    if (!clearing) {
        // The daily sale limit caps the quantity.
        if (row.quantidadeLimiteVenda > 0 && v > row.quantidadeLimiteVenda) {
            tell(limitMessage(grid, row.quantidadeLimiteVenda), mtWarning);
            v = row.quantidadeLimiteVenda;
        }
        // Low or zero stock is told, not refused. An empty stock counts as none.
        const Money stock = row.estoque.value_or(Money());
        const Money qty = quantityMoney(v);
        // Stock is enough when it is known, at least the popup threshold and no less than the
        // quantity. The low-stock notice needs stock between 0 and 100, exclusive, and a quantity
        // other than the row's current one.
        const bool enough = row.estoque && stock >= m_settings.qtdEstoquePopup && qty <= stock;
        if (!enough && stock < Money(100) && stock > Money() && (!row.quantidade || *row.quantidade != v))
            tell(lowStockMessage(grid), mtInformation);
        // Unknown stock counts as 0, so it gets the zero-stock warning; the low-stock notice needs
        // stock above 0, so the two never come together.
        if (stock <= Money())
            tell(kMsgZeroStock, mtWarning);
        // The sale multiple: the next multiple up is offered, or the entry is dropped.
        const qint64 m = row.multiploVenda;
        if (m > 1 && v % m != 0) {
            // m = 12 and v = 30 give n = 36.
            const qint64 n = (v / m + 1) * m;
            if (!answers.multiple)
                return ask(QuantityQuestion::Multiple, multipleQuestion(m, n));
            ++passed;
            // Answering no abandons the entry: nothing is written.
            if (!*answers.multiple)
                return out;
            v = n;
        }
        // Closed boxes: a quantity near the next full box is offered that box.
        if (const std::optional<BoxOffer> box = boxOffer(v, row.embalagemPadrao, m_settings.percEmbPadrao)) {
            const qint64 candidate = box->candidate;
            // In the in-order grid the box is always offered. In the product list it needs a
            // positive daily limit above the candidate and stock above it, so without a limit it
            // is never offered there.
            const bool offered = grid == GridKind::InOrder
                || (row.quantidadeLimiteVenda > 0 && candidate < row.quantidadeLimiteVenda
                    && quantityMoney(candidate) < stock);
            if (offered) {
                if (!answers.box)
                    return ask(QuantityQuestion::Box, boxQuestion(candidate, box->boxes));
                ++passed;
                if (*answers.box)
                    v = candidate;
                // Focus returns to the quantity in the in-order grid whenever the box was offered,
                // whatever the answer.
                out.focusQuantity = grid == GridKind::InOrder;
            }
        }
    }

    out.shown = shownPrice(row, v, clearing);
    if (out.shown.noRangeNotice)
        tell(noRangeMessage(row.precoLiquidoTabela), mtWarning);
    out.step = QuantityDecision::Step::Write;
    out.clearing = clearing;
    // A clearing decision carries no quantity.
    out.quantity = clearing ? std::nullopt : std::optional<qint64>(v);
    return out;
}

QuantityOutcome QuantityChain::finish(GridKind grid, const QuantityRow &row, const QuantityDecision &decision,
                                      PricingEngine *engine)
{
    QuantityOutcome out;
    // An in-order commit closes the product list whatever the step.
    out.closeProductList = grid == GridKind::InOrder;
    out.focusQuantity = decision.focusQuantity;
    out.shown = decision.shown;
    switch (decision.step) {
    case QuantityDecision::Step::BarcodeSearch:
        out.result = QuantityOutcome::Result::BarcodeSearch;
        out.barcode = decision.barcode;
        return out;
    case QuantityDecision::Step::Ask:
    case QuantityDecision::Step::Abandon:
        return out;
    case QuantityDecision::Step::Write:
        break;
    }
    // The quantity goes into the working order and the engine.
    try {
        // The working order is written first; its change time is what the engine gets.
        out.changedAt = WorkingOrder(m_db).setQuantity(row.produtoId, decision.quantity);
    } catch (const db::DbError &e) {
        // On a refused write the result stays at its default and the engine is not touched;
        // showQuantityError shows the message.
        out.error = e.message();
        return out;
    }
    if (engine)
        engine->setQuantity(engine->indexOf(row.produtoId), decision.quantity, out.changedAt);
    out.result = QuantityOutcome::Result::Written;
    out.quantity = decision.quantity;
    out.cleared = decision.clearing;
    // Which grid refreshes what afterwards.
    out.orderRefresh = grid == GridKind::Products;
    out.deferredTotals = grid == GridKind::InOrder;
    return out;
}

} // namespace quorvel::order
