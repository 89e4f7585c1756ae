#pragma once

#include <QSqlDatabase>

#include <functional>

namespace quorvel::order {

// The order-file import of an integration run, with the user's working
// order set aside around it. A run that a killed process left parked is
// brought back first; rows still parked after that (the schema upgrade
// waiting for the product synchronisation) are never parked over, and
// nothing runs; rows of products that left the distributor's list wait for
// them and hold nothing up. An order under edit is finished (`finishOrder`,
// with its questions) instead of parked; otherwise the working order is
// parked before `import` and restored after it. Nothing runs either while a
// product synchronisation holds PRODUTOS_TEMP (the lock is only tried).
// Database errors are shown. Returns whether `import` ran.
bool runParkedImport(const QSqlDatabase &db, const std::function<void()> &finishOrder,
                     const std::function<void()> &import);

} // namespace quorvel::order
