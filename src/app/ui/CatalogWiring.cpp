/*
 * Connects the home window's Catalogo and Portfolio buttons to their windows and gives the
 * catalogue window callbacks that reach the order window through the home window's list of open
 * windows.
 */
#include "app/ui/CatalogWiring.h"

#include "app/ui/TFHome.h"
#include "catalog/ProductPicture.h"
#include "catalog/ui/TFImagem.h"
#include "catalog/ui/TFPortifolio.h"
#include "catalog/ui/TMainForm.h"
#include "order/ui/TFEmissaoPedido.h"
#include "app/ui/PromoWiring.h"

#include <QMdiSubWindow>

namespace quorvel::catalog {

void wireCatalogWindows(TFHome &home)
{
    home.setOpener(HomeButton::Catalogo, [&home] {
        // The callbacks are set only when this click created the window; a click that finds one
        // already open leaves its callbacks as they were.
        const bool existed = home.windows().find<TMainForm>() != nullptr;
        TMainForm *window = TMainForm::open(&home);
        if (existed)
            return;
        window->startNewOrder = [&home] { home.NovoPedidoClick(); };
        window->refreshOrderWindow = [&home] {
            // Each callback looks the order window up at call time, so it acts only when an order
            // window is open at that moment.
            if (order::TFEmissaoPedido *open = home.windows().find<order::TFEmissaoPedido>())
                open->AtualizarPedidos();
        };
        window->closeOrderWindow = [&home] {
            if (QMdiSubWindow *frame = home.windows().frame(QStringLiteral("TFEmissaoPedido")))
                frame->close();
        };
        window->openCombos = [&home, window](const QString &combos) {
            promo::openCombosWindow(window, combos, [&home] {
                if (order::TFEmissaoPedido *open = home.windows().find<order::TFEmissaoPedido>())
                    open->AtualizarPedidos();
            });
        };
    });
    QObject::connect(&home, &TFHome::productDataChanged, &home, [&home] {
        if (TMainForm *open = home.windows().find<TMainForm>())
            open->productDataChanged();
    });
    home.setOpener(HomeButton::Portfolio, [&home] { TFPortifolio::open(&home); });
}

order::ProductImageOpener productImageOpener()
{
    // With no picture store configured an empty function is returned.
    if (pictureStoreBase().isEmpty())
        return {};
    return [](QWidget *parent, const order::ProductImageRequest &request) { return TFImagem::open(parent, request); };
}

} // namespace quorvel::catalog
