/*
 * Handles the promotions window's "Qtde." cell. promotionKeyAccepted decides which keys the cell
 * takes. commit runs a typed value through fixed steps: compare it with the cell, parse it, apply
 * any handed-over quantity, cap at the range maximum, drop below the minimum, round to the sale
 * multiple, show a low-stock notice, cap at the daily limit, then offer a whole box. It writes the
 * result to the working order. Later steps can move the value past earlier checks; for example,
 * box rounding can go above the range maximum.
 */
#include "promo/PromotionQuantity.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "order/OrderMessages.h"
#include "order/Pricing.h"
#include "order/WorkingOrder.h"

#include <limits>

namespace quorvel::promo {

using order::askYesNo;
using order::notice;
using order::QuantityChain;
using order::QuantityKey;

namespace {

QString quantityText(std::optional<qint64> q)
{
    // An empty optional shows as an empty cell.
    return q ? QString::number(*q) : QString();
}

// A typed quantity: digits only. Anything else counts as 0.
qint64 parseQuantity(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<qint32>::max())
        return 0;
    // toLongLong accepts a sign, but this loop does not: "+7" gives 0, as "12a" does.
    for (QChar c : text)
        if (!c.isDigit())
            return 0;
    return value;
}

} // namespace

bool promotionKeyAccepted(const PromotionLine &line, QuantityKey key)
{
    // Other keys are refused without a message. A combo line is checked first, so a combo line
    // that is also a gift shows the closed-promotion warning.
    if (key == QuantityKey::Other)
        return false;
    if (line.combo) {
        notice(kMsgClosedPromotion, mtWarning);
        return false;
    }
    if (line.bloqueado || line.brinde) {
        notice(kMsgPackageItem, mtWarning);
        return false;
    }
    return true;
}

PromotionQuantityChain::PromotionQuantityChain(QSqlDatabase db, const PromoSettings &settings)
    : m_db(std::move(db)), m_qtdEstoquePopup(settings.qtdEstoquePopup), m_percEmbPadrao(settings.percEmbPadrao)
{
}

QString PromotionQuantityChain::maximumMessage(qint64 maximum)
{
    return QStringLiteral("Quantidade máxima para essa faixa de preço é de %1.\rEscolha outra faixa de preço ou diminuí a "
                          "quantidade!")
        .arg(maximum);
}

QString PromotionQuantityChain::minimumMessage(qint64 minimum)
{
    return QStringLiteral("Quantidade mínima para essa faixa de preço é de %1.\rEscolha outra faixa de preço ou aumente a "
                          "quantidade!")
        .arg(minimum);
}

QString PromotionQuantityChain::boxQuestion(qint64 candidate, qint64 boxes)
{
    return QStringLiteral("Deseja arredondar a quantidade  para.:%1?\r%1 Unidades, corresponde a.:%2 Caixa(s) Fechada!")
        .arg(candidate)
        .arg(boxes);
}

PromotionQuantityOutcome PromotionQuantityChain::commit(const PromotionLine &line, const QString &typed,
                                                        std::optional<qint64> handedOver)
{
    PromotionQuantityOutcome out;
    const QString current = quantityText(line.quantidade);
    const QString text = typed.trimmed();
    // If the trimmed text equals what the cell shows, nothing runs, even when a handed-over
    // quantity is given.
    if (text == current)
        return out;
    out.ran = true;
    // The cell's value as a number: empty counts as 0.
    const qint64 cell = line.quantidade.value_or(0);
    // An empty cell means 0. A handed-over quantity then replaces whatever was typed.
    qint64 v = text.isEmpty() ? 0 : parseQuantity(text);
    if (handedOver)
        v = *handedOver;

    // Range maximum, then minimum.
    if (line.qtdMax != 0 && v > line.qtdMax && v != 0) {
        // Example: a maximum of 50 and a typed 80 give 50, with a warning.
        notice(maximumMessage(line.qtdMax), mtWarning);
        v = line.qtdMax;
    }
    if (line.qtdMin > v && v != 0) {
        // Below the minimum the line leaves the order: a minimum of 5 and a typed 3 give 0.
        notice(minimumMessage(line.qtdMin), mtWarning);
        v = 0;
    }
    // Sale multiple: round up, or keep what the cell had.
    const qint64 m = line.multiploVenda;
    if (m > 1 && v != 0 && v % m != 0) {
        // Example: a multiple of 6 and a value of 10 propose 12. Answering no restores the cell's
        // previous value, which the later steps still check.
        const qint64 proposed = (v / m + 1) * m;
        v = askYesNo(QuantityChain::multipleQuestion(m, proposed), true) ? proposed : cell;
    }
    // Low stock: a notice only; the value stays.
    const bool stockKnown = line.estoque.has_value();
    const Money stock = line.estoque.value_or(Money());
    // The notice appears when the stock is unknown, below the QTD_ESTOQUE_POPUP threshold, or
    // smaller than the quantity, and only when the value differs from the cell.
    if ((!stockKnown || stock < m_qtdEstoquePopup || order::quantityMoney(v) > stock) && v != cell)
        PopUpMessage(QuantityChain::lowStockMessage(order::GridKind::InOrder), mtInformation, mbCancel, mrCancel);
    // Daily limit.
    if (line.quantidadeLimiteVenda > 0 && v > line.quantidadeLimiteVenda) {
        notice(QuantityChain::limitMessage(order::GridKind::InOrder, line.quantidadeLimiteVenda), mtWarning);
        // This cap comes after the multiple, so the capped value need not be a multiple.
        v = line.quantidadeLimiteVenda;
    }
    // Closed boxes: offer the next whole box when the rest is above the
    // configured share of a box.
    const qint64 p = line.caixa;
    if (p > 0 && v != cell) {
        const qint64 boxes = v / p;
        // Example: a box of 12, a value of 20 and PERC_EMB_PADRAO of 50 give 1 box with 8 left
        // over. 800·Scale beats 600·Scale (66.7% against 50%), so the user is offered 24, which is
        // 2 boxes. A remainder of 0 never triggers the offer.
        const qint64 rest = v - p * boxes;
        // rest / p * 100 against the percentage, without rounding.
        const __int128 share = __int128(rest) * 100 * Money::Scale;
        const __int128 threshold = __int128(m_percEmbPadrao.raw()) * p;
        if (share > threshold && askYesNo(boxQuestion(p * (boxes + 1), boxes + 1), true))
            v = p * (boxes + 1);
    }

    // A value of 0 becomes empty, which takes the product out of the order.
    out.quantity = v > 0 ? std::optional<qint64>(v) : std::nullopt;
    out.cellText = quantityText(out.quantity);
    try {
        order::WorkingOrder(m_db).setQuantity(line.produtoId, out.quantity);
        out.written = true;
    } catch (const db::DbError &e) {
        qCWarning(lcPromo) << "quantity of" << line.produtoId << "not written:" << e.message();
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        // On a failed write the cell and quantity go back to the line's own value, so the grid
        // matches the unchanged working order.
        out.cellText = current;
        out.quantity = line.quantidade;
    }
    return out;
}

} // namespace quorvel::promo
