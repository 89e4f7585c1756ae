#pragma once

namespace quorvel {
class TFHome;
}

namespace quorvel::order {

// Makes "Novo Pedido" open the order-entry window inside the home window
// with the request waiting there (or bring an open one forward and refresh
// its order), and has a synchronisation reload the window's prices.
void wireOrderWindow(TFHome &home);

} // namespace quorvel::order
