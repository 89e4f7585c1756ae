#pragma once

#include "order/OrderWindowRequest.h"

namespace quorvel {
class TFHome;
}

namespace quorvel::catalog {

// Makes the home window's "Catalogo" button open the catalogue window (its
// product goes into the working order, the order window refreshes, "Abrir
// Combo" opens the combos window) and "Portfolio" the portfolio window.
void wireCatalogWindows(TFHome &home);

// The product image window, when an image store is configured.
order::ProductImageOpener productImageOpener();

} // namespace quorvel::catalog
