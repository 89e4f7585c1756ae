/*
 * Runs a grid's quantity commit through OrderSession. For a product-list write that asks for it,
 * the commit is followed by the order refresh and the totals. The helpers show database errors as
 * notices instead of letting them leave the order window.
 */
#include "order/QuantityCommit.h"

#include "db/Connection.h"
#include "order/OrderMessages.h"

namespace quorvel::order {

QuantityCommit QuantityCommit::run(OrderSession &session, GridKind grid, int engineIndex, const QString &typed,
                                   bool barcodeReader)
{
    QuantityCommit commit;
    // An out-of-range index leaves the commit at its defaults: no outcome, no refresh, tier
    // unchanged.
    if (engineIndex < 0 || engineIndex >= session.engine().productCount())
        return commit;
    commit.outcome = session.commitQuantity(grid, engineIndex, typed, barcodeReader);
    // The refresh and totals follow only a written quantity that requests an order refresh;
    // otherwise `refreshed` stays empty.
    if (commit.outcome.result != QuantityOutcome::Result::Written || !commit.outcome.orderRefresh)
        return commit;
    commit.refreshed = refreshOrder(session);
    commit.tierChanged = updateTotals(session);
    return commit;
}

bool askQuantityQuestions(const QuantityDecision &decision, QuantityAnswers &answers)
{
    for (const QuantityNotice &n : decision.notices)
        notice(n.text, n.kind);
    // Notices are shown even when no question follows; false then tells the caller the chain is
    // done.
    if (decision.step != QuantityDecision::Step::Ask)
        return false;
    // The question is asked with the "yes" answer proposed.
    answers.answer(decision.question, askYesNo(decision.questionText, true));
    return true;
}

void showQuantityError(const QuantityOutcome &outcome)
{
    if (!outcome.error.isEmpty())
        PopUpMessage(outcome.error, mtError, mbClose, mrClose);
}

OrderSession::RefreshResult refreshOrder(OrderSession &session)
{
    try {
        return session.refresh();
    } catch (const db::DbError &e) {
        notice(e.message(), mtError);
    }
    // After a database error the caller gets an empty RefreshResult.
    return {};
}

bool updateTotals(OrderSession &session)
{
    // The tier is taken before the update, so a tier change is reported even when AtualizaTotais
    // throws after changing it.
    const Money tier = session.totals().tier();
    try {
        session.AtualizaTotais();
    } catch (const db::DbError &e) {
        notice(e.message(), mtError);
    }
    return session.totals().tier() != tier;
}

} // namespace quorvel::order
