#pragma once

namespace quorvel::order {
class TFEmissaoPedido;
}

namespace quorvel::integration {

// "Imp. Arq" of the order window (its importarArquivo hook): bar codes and
// quantities from a text file or a workbook into the working order, then
// the window's refresh "Atualizar pedidos", whatever the import did.
void SpeedButton3Click(order::TFEmissaoPedido *window);

} // namespace quorvel::integration
