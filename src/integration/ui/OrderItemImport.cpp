#include "integration/ui/OrderItemImport.h"

#include "base/Log.h"
#include "db/Connection.h"
#include "integration/ItemImportActions.h"
#include "order/ui/TFEmissaoPedido.h"

namespace quorvel::integration {

void SpeedButton3Click(order::TFEmissaoPedido *window)
{
    try {
        importOrderItems(db::connection());
    } catch (const db::DbError &e) {
        // A failing look-up leaves the order as it is; the refresh shows it.
        qCWarning(lcIntegration) << "item import stopped:" << e.message();
    }
    if (window)
        window->AtualizarPedidos();
}

} // namespace quorvel::integration
