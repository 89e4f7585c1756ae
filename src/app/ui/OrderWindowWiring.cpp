#include "app/ui/OrderWindowWiring.h"

#include "app/ui/TFHome.h"
#include "integration/ui/OrderItemImport.h"
#include "order/ui/TFEmissaoPedido.h"
#include "app/ui/PromoWiring.h"

namespace quorvel::order {

void wireOrderWindow(TFHome &home)
{
    const QString key = QStringLiteral("TFEmissaoPedido");
    home.setOrderWindowOpener([&home, key] {
        // An open window is brought forward and refreshed; the request waits
        // in the home window for the next window created.
        if (TFEmissaoPedido *open = home.windows().find<TFEmissaoPedido>()) {
            home.showChild(key, open);
            open->AtualizarPedidos();
            return;
        }
        auto *window = new TFEmissaoPedido(home.takeOrderWindowRequest());
        window->importarArquivo = integration::SpeedButton3Click;
        promo::attachToOrderWindow(*window, [&home] {
            if (home.openBonus)
                home.openBonus();
        });
        home.showChild(key, window);
    });
    QObject::connect(&home, &TFHome::productDataChanged, &home, [&home] {
        if (TFEmissaoPedido *open = home.windows().find<TFEmissaoPedido>())
            open->productDataChanged();
    });
}

} // namespace quorvel::order
