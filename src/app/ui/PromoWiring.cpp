/*
 * Connects the promotions, bonus and combos windows to the home window and to the order window.
 * wirePromoWindows registers the Promoções opener and the openBonus hook; each reuses an open
 * instance through TFHome::showChild by key. attachToOrderWindow installs the order window's
 * combos and bonus hooks. The combos hook picks the modal openCombosWindow or the non-modal
 * openCombosBeside and passes the order window's AtualizarPedidos as the refresh.
 * promotionsRequest wraps the product image opener so that the quantity it returns can be taken
 * later, once.
 */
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

static PromotionsRequest promotionsRequest(const order::ProductImageOpener &openImage)
{
    PromotionsRequest request;
    if (!openImage)
        return request;
    // The quantity the image window confirmed waits here until the line's
    // chain takes it, once.
    auto handedOver = std::make_shared<std::optional<qint64>>();
    // Each opening of the image window overwrites the pending quantity, so only the last confirmed
    // one is kept.
    request.openImage = [openImage, handedOver](QWidget *parent, const order::ProductImageRequest &product) {
        const order::ProductImageResult result = openImage(parent, product);
        *handedOver = result.quantidade;
        return result;
    };
    // std::exchange hands the value over and leaves nullopt behind, so a second call with no new
    // image opening yields nothing.
    request.takeImageQuantity = [handedOver] { return std::exchange(*handedOver, std::nullopt); };
    return request;
}

void wirePromoWindows(TFHome &home, order::ProductImageOpenerSource images)
{
    home.setOpener(HomeButton::Promocoes, [&home, images] {
        // When the window is already open, showChild with nullptr only brings the existing frame
        // forward.
        if (home.childWindow(kPromotions)) {
            home.showChild(kPromotions, nullptr);
            return;
        }
        auto *window = new TFPromocoes(promotionsRequest(images ? images() : order::ProductImageOpener()));
        QObject::connect(window, &TFPromocoes::newOrderRequested, &home, [&home] { home.NovoPedidoClick(); });
        QObject::connect(window, &TFPromocoes::orderChanged, &home, [&home] { refreshOrderWindow(home); });
        home.showChild(kPromotions, window);
    });
    home.openBonus = [&home] {
        // An open bonus window is reloaded before it is brought forward, so a later request shows
        // current data rather than what it read when it first opened.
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
    // The dialog lives on the stack: exec blocks until it closes, and the dialog is destroyed when
    // this function returns.
    TFCombos dialog(CombosRequest{combosToOpen}, QSqlDatabase(), parent);
    if (refreshOrder) {
        QObject::connect(&dialog, &TFCombos::orderChanged, &dialog, refreshOrder);
        QObject::connect(&dialog, &TFCombos::closing, &dialog, refreshOrder);
    }
    dialog.exec();
}

void openCombosBeside(QWidget *parent, const QString &combosToOpen, const std::function<void()> &refreshOrder)
{
    auto *dialog = new TFCombos(CombosRequest{combosToOpen}, QSqlDatabase(), parent);
    // The dialog is not modal and lives on the heap, so it deletes itself on close, and its
    // connections end with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (refreshOrder) {
        QObject::connect(dialog, &TFCombos::orderChanged, dialog, refreshOrder);
        QObject::connect(dialog, &TFCombos::closing, dialog, refreshOrder);
    }
    dialog->showWithoutTakingFocus();
}

void attachToOrderWindow(order::TFEmissaoPedido &window, std::function<void()> openBonus)
{
    using How = order::TFEmissaoPedido::CombosOpening;
    window.abrirCombos = [](order::TFEmissaoPedido *w, const QString &combosToOpen, How how) {
        const auto refresh = [w] { w->AtualizarPedidos(); };
        // One combos window at a time: one shown beside gives way.
        for (TFCombos *open : w->findChildren<TFCombos *>(QString(), Qt::FindDirectChildrenOnly))
            open->close();
        if (how == How::ByItself)
            openCombosBeside(w, combosToOpen, refresh);
        else
            openCombosWindow(w, combosToOpen, refresh);
    };
    window.abrirBonus = [openBonus = std::move(openBonus)](order::TFEmissaoPedido *) {
        if (openBonus)
            openBonus();
    };
}

} // namespace quorvel::promo
