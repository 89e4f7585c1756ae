/*
 * Wraps three ComboRules calls for the order window. A db::DbError becomes an error notice, and
 * the action then returns nullopt or false. A missing customer or table is passed on as an empty
 * id.
 */
#include "order/OrderCombos.h"

#include "db/Connection.h"
#include "order/OrderMessages.h"

namespace quorvel::order::OrderCombos {

std::optional<bool> offer(ComboRules &rules, const CustomerEntry *customer, const PriceTableEntry *table)
{
    // With neither a customer nor a table, no rule is asked.
    if (!customer && !table)
        return std::nullopt;
    try {
        const ComboCheck check =
            rules.ValidaCombosInseridos(customer ? customer->clienteId : QString(), table ? table->tabelaId : QString());
        // When the rules did not check the offer, the result is nullopt even without an error.
        if (check.offerChecked)
            return check.offerVisible;
    } catch (const db::DbError &e) {
        notice(e.message(), mtError);
    }
    return std::nullopt;
}

std::optional<QString> ofProduct(ComboRules &rules, const Product &product, const CustomerEntry &customer,
                                 const PriceTableEntry *table)
{
    try {
        return rules.combosToOpen(customer.clienteId, table ? table->tabelaId : QString(), product.produtoId,
                                  product.comboMark);
    } catch (const db::DbError &e) {
        notice(e.message(), mtError);
        return std::nullopt;
    }
}

bool remove(ComboRules &rules, const Product &product)
{
    try {
        return rules.removeCombo(product.comboMark);
    } catch (const db::DbError &e) {
        notice(e.message(), mtError);
        return false;
    }
}

} // namespace quorvel::order::OrderCombos
