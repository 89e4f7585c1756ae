/*
 * Registers what the home window's NovoPedido button opens, and forwards productDataChanged to an
 * open order window. The opener moves the banners from the home window into the OrderHandOver
 * singleton. It then brings back the existing window or builds a new one with its import and bonus
 * callbacks.
 */
#include "order/ui/OrderWindowWiring.h"

#include "app/ui/TFHome.h"
#include "integration/ui/OrderItemImport.h"
#include "order/OrderHandOver.h"
#include "order/ui/TFEmissaoPedido.h"
#include "promo/ui/PromoWiring.h"

namespace quorvel::order {

void wireOrderWindow(TFHome &home)
{
    const QString key = QStringLiteral("TFEmissaoPedido");
    home.setOpener(HomeButton::NovoPedido, [&home, key] {
        OrderHandOver &handOver = OrderHandOver::instance();
        // Only a non-empty banner overwrites the hand-over value. The home window's banners are
        // cleared either way, so a later opening does not pass them on again.
        if (!home.PromocaoBanner.isEmpty())
            handOver.PromocaoBanner = home.PromocaoBanner;
        if (!home.CombosBanner.isEmpty())
            handOver.CombosBanner = home.CombosBanner;
        home.PromocaoBanner.clear();
        home.CombosBanner.clear();
        // An open window is reused: it is shown again and its order refreshed, with no new
        // opening.
        if (TFEmissaoPedido *open = TFEmissaoPedido::instance()) {
            home.showChild(key, open);
            open->AtualizarPedidos();
            return;
        }
        auto *window = new TFEmissaoPedido;
        window->importarArquivo = integration::SpeedButton3Click;
        promo::attachToOrderWindow(*window, [&home] {
            if (home.openBonus)
                home.openBonus();
        });
        home.showChild(key, window);
    });
    QObject::connect(&home, &TFHome::productDataChanged, &home, [] {
        // With no window open there is nothing to reload.
        if (TFEmissaoPedido *open = TFEmissaoPedido::instance())
            open->productDataChanged();
    });
}

} // namespace quorvel::order
