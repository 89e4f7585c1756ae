#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel::order {

// Ids of the combos (promotional tables of type 'F') that the customer cannot
// take: some item of the kit has no stock, less stock than the kit needs,
// a kit quantity above its positive maximum, no product row, or a product
// that the general blocks refuse to the customer. Sorted, without repeats.
// Throws db::DbError.
QStringList CombosDesc(const QSqlDatabase &db, const QString &clienteId);

// The list as quoted text: 'a','b' (empty when there is none). Only for
// display and hand-over; queries take the list itself as bound values.
QString quotedComboList(const QStringList &ids);

} // namespace quorvel::order
