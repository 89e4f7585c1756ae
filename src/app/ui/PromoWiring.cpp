#include "app/ui/PromoWiring.h"

#include "app/ui/TFHome.h"
#include "order/ui/TFEmissaoPedido.h"
#include "promo/ui/TFCombos.h"
#include "promo/ui/TFDescBonus.h"
#include "promo/ui/TFPromocoes.h"

namespace quorvel::promo {

namespace {

const QString kPromotions = QStringLiteral("TFPromocoes");
const QString kBonus = QStringLiteral("TFDescBonus");

// The order window, when it is open, shows the working order again.
void refreshOrderWindow(const TFHome &home)
{
    if (order::TFEmissaoPedido *orderWindow = home.windows().find<order::TFEmissaoPedido>())
        orderWindow->AtualizarPedidos();
}

} // namespace

void wirePromoWindows(TFHome &home)
{
    home.setOpener(HomeButton::Promocoes, [&home] {
        if (home.childWindow(kPromotions)) {
            home.showChild(kPromotions, nullptr);
            return;
        }
        auto *window = new TFPromocoes(PromotionsRequest{});
        QObject::connect(window, &TFPromocoes::newOrderRequested, &home, [&home] { home.NovoPedidoClick(); });
        QObject::connect(window, &TFPromocoes::orderChanged, &home, [&home] { refreshOrderWindow(home); });
        home.showChild(kPromotions, window);
    });
    home.openBonus = [&home] {
        if (auto *open = qobject_cast<TFDescBonus *>(home.childWindow(kBonus))) {
            open->reload();
            home.showChild(kBonus, nullptr);
            return;
        }
        home.showChild(kBonus, new TFDescBonus);
    };
}

void openCombosWindow(QWidget *parent, const QString &combosToOpen, const std::function<void()> &refreshOrder)
{
    TFCombos dialog(CombosRequest{combosToOpen}, QSqlDatabase(), parent);
    if (refreshOrder) {
        QObject::connect(&dialog, &TFCombos::orderChanged, &dialog, refreshOrder);
        QObject::connect(&dialog, &TFCombos::closing, &dialog, refreshOrder);
    }
    dialog.exec();
}

void attachToOrderWindow(order::TFEmissaoPedido &window, std::function<void()> openBonus)
{
    window.abrirCombos = [](order::TFEmissaoPedido *w, const QString &combosToOpen) {
        openCombosWindow(w, combosToOpen, [w] { w->AtualizarPedidos(); });
    };
    window.abrirBonus = [openBonus = std::move(openBonus)](order::TFEmissaoPedido *) {
        if (openBonus)
            openBonus();
    };
}

} // namespace quorvel::promo
