#pragma once

#include <QString>

#include "order/OrderWindowRequest.h"

#include <functional>

class QWidget;

namespace quorvel {
class TFHome;
}

namespace quorvel::order {
class TFEmissaoPedido;
}

namespace quorvel::promo {

// Makes the home window's "Promoções" button (and the "promocoes" banner)
// open the promotions window, and the bonus window open from the
// synchronisation and the order window's bonus button; one instance each,
// brought to the front when it is open.
// `openImage` is the product image window (the "Img" column of the lines);
// the quantity it hands back is taken once by the line's quantity chain.
void wirePromoWindows(TFHome &home, order::ProductImageOpenerSource images = {});

// The combos window, modal over `parent`, on the kits of `combosToOpen`
// (ids each followed by ","); `refreshOrder` runs after every kit count
// and when the window closes.
void openCombosWindow(QWidget *parent, const QString &combosToOpen, const std::function<void()> &refreshOrder);

// The combos window over `parent` without taking the keyboard from where
// the clerk types (not modal; see TFCombos::showWithoutTakingFocus); it
// closes by itself when `parent` goes.
void openCombosBeside(QWidget *parent, const QString &combosToOpen, const std::function<void()> &refreshOrder);

// The order window's combos and bonus hooks: the combos window refreshes it
// after every kit count and when it closes; asked for by the clerk it is
// modal, opened by itself (after the table is chosen) it is shown beside
// (a later request of the clerk closes that one first); the bonus button
// runs `openBonus`.
void attachToOrderWindow(order::TFEmissaoPedido &window, std::function<void()> openBonus);

} // namespace quorvel::promo
