#pragma once

#include <QString>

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
void wirePromoWindows(TFHome &home);

// The combos window, modal over `parent`, on the kits of `combosToOpen`
// (ids each followed by ","); `refreshOrder` runs after every kit count
// and when the window closes.
void openCombosWindow(QWidget *parent, const QString &combosToOpen, const std::function<void()> &refreshOrder);

// The order window's combos and bonus hooks: the combos window, modal over
// it, refreshes it after every kit count and when it closes; the bonus
// button runs `openBonus`.
void attachToOrderWindow(order::TFEmissaoPedido &window, std::function<void()> openBonus);

} // namespace quorvel::promo
