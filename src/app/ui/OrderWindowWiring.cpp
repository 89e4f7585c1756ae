#include "app/ui/OrderWindowWiring.h"

#include "app/ui/TFHome.h"
#include "integration/ui/OrderItemImport.h"
#include "order/ui/TFEmissaoPedido.h"
#include "app/ui/PromoWiring.h"

namespace quorvel::order {

void wireOrderWindow(TFHome &home, ProductImageOpenerSource images)
{
    const QString key = QStringLiteral("TFEmissaoPedido");
    // One pricing engine and one set of opening lists for every order window
    // of the session: reopening the window on the same customer and table
    // reads neither again while nothing changed them.
    auto kept = std::make_shared<KeptOrderReads>();
    home.setOrderWindowOpener([&home, key, images, kept] {
        // An open window is brought forward and refreshed; the request waits
        // in the home window for the next window created.
        if (TFEmissaoPedido *open = home.windows().find<TFEmissaoPedido>()) {
            home.showChild(key, open);
            open->AtualizarPedidos();
            return;
        }
        auto *window = new TFEmissaoPedido(home.takeOrderWindowRequest(), QSqlDatabase(), nullptr, kept);
        window->importarArquivo = integration::SpeedButton3Click;
        if (ProductImageOpener open = images ? images() : ProductImageOpener()) {
            window->abrirImagem = [open](TFEmissaoPedido *w, const ProductImageRequest &request) {
                return open(w, request);
            };
        }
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
