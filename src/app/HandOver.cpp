/*
 * Serves one shared HandOver from a function-local static; clearOrderEdit empties the order-edit
 * values but leaves FiltroFaltas untouched.
 */
#include "app/HandOver.h"

namespace quorvel {

HandOver &HandOver::instance()
{
    static HandOver values;
    return values;
}

void HandOver::clearOrderEdit()
{
    CnpjEdicao.clear();
    TabelaEdicao.clear();
    PedidoClienteEdicao.clear();
    ObsCliente.clear();
    PrazosEdicao.clear();
}

} // namespace quorvel
