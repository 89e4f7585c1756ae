#pragma once

#include "order/OrderSession.h"

#include <optional>

namespace quorvel::order {

// A quantity committed in a grid's "Qtde.": the quantity chain's decision
// with its notices shown and its questions asked (the chain decides again
// with each answer), the working-order write and the re-pricing of the product,
// then what a commit in the product list is followed by: the order refresh
// and the totals. A commit in the in-order grid leaves the totals to the
// caller's deferred run (outcome.deferredTotals). Database errors of the
// refresh are shown as they happen and the caller shows what there is.
struct QuantityCommit
{
    QuantityOutcome outcome;
    // The order refresh ran: the products re-priced, the bonus campaigns.
    std::optional<OrderSession::RefreshResult> refreshed;
    // The totals after the refresh found another additional-discount tier
    // (the session refreshed the order once more).
    bool tierChanged = false;

    // Nothing happens for an index outside the engine's products.
    static QuantityCommit run(OrderSession &session, GridKind grid, int engineIndex, const QString &typed,
                              bool barcodeReader);
};

// Shows a decision of the quantity chain: its notices, each with a single
// "&Fechar", then its question, if any, as Sim/Não with "&Sim" proposed.
// Records the answer and returns true when the chain is to decide again.
bool askQuantityQuestions(const QuantityDecision &decision, QuantityAnswers &answers);
// A write the database refused, shown as an error.
void showQuantityError(const QuantityOutcome &outcome);

// The order refresh and the totals as the order window runs them: a
// database error is shown and what there is stays shown.
OrderSession::RefreshResult refreshOrder(OrderSession &session);
// AtualizaTotais; true when the additional-discount tier changed (the
// session then refreshed the order).
bool updateTotals(OrderSession &session);

} // namespace quorvel::order
