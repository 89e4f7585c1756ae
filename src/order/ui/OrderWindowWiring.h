#pragma once

namespace quorvel {
class TFHome;
}

namespace quorvel::order {

// Makes "Novo Pedido" open the order-entry window inside the home window
// (or bring it forward and refresh its order), hands the banner values
// over, and has a synchronisation reload the window's prices.
void wireOrderWindow(TFHome &home);

} // namespace quorvel::order
