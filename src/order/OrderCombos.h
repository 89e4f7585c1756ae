#pragma once

#include "order/ComboRules.h"
#include "order/OrderHeader.h"
#include "order/PricingEngine.h"

#include <optional>

namespace quorvel::order {

// The combo actions of the order window for the chosen customer and price
// table. A database error is shown and ends the action (nullopt / false).
namespace OrderCombos {

// ValidaCombosInseridos: whether "Abrir Combos" is offered; nullopt when
// nothing was checked (no customer) or on an error.
std::optional<bool> offer(ComboRules &rules, const CustomerEntry *customer, const PriceTableEntry *table);
// "Abrir Combo" of a row: the combos to open, each followed by ",".
std::optional<QString> ofProduct(ComboRules &rules, const Product &product, const CustomerEntry &customer,
                                 const PriceTableEntry *table);
// "Remover Combo" of a row: true when its kit left the order (the user
// confirmed).
bool remove(ComboRules &rules, const Product &product);

} // namespace OrderCombos

} // namespace quorvel::order
