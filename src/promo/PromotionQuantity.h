#pragma once

#include "order/QuantityRules.h"
#include "promo/Promotions.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The "Qtde." cell of the promotions window: which keys it takes and the
// chain a typed quantity runs through before it goes into the working
// order (range maximum and minimum, sale multiple, low stock, daily limit,
// closed boxes). Notices and questions go through PopUpMessage.
namespace quorvel::promo {

inline const QString kMsgClosedPromotion = QStringLiteral("Promoção Fechada. Os itens não podem ser alterados!");
inline const QString kMsgPackageItem =
    QStringLiteral("Esse item, faz parte de um pacote, no momento, só poderá ser alterado na tela \"Cadastro de Pedido\".\r"
                   "Desculpe pelo transtorno, assim que esta função estiver disponivel nessa tela, você será avisado.");

// Whether the cell takes a key: digits, Backspace and Enter only, and none
// of them on a combo line, a product that is part of a kit or a line with
// gifts (a warning says why).
bool promotionKeyAccepted(const PromotionLine &line, order::QuantityKey key);

struct PromotionQuantityOutcome
{
    bool ran = false;                // false: the value equals the cell's, nothing happened
    bool written = false;            // the working order has the new value
    std::optional<qint64> quantity;  // empty when the product left the order
    QString cellText;                // what the cell shows ("" for none)
};

class PromotionQuantityChain
{
public:
    PromotionQuantityChain(QSqlDatabase db, const PromoSettings &settings);

    // Runs the chain for `typed` on `line`. A quantity handed over by the
    // product image window replaces the typed value (the caller clears it).
    // Writes the working order through WorkingOrder; a failing write shows
    // the error and writes nothing.
    PromotionQuantityOutcome commit(const PromotionLine &line, const QString &typed,
                                    std::optional<qint64> handedOver = std::nullopt);

    static QString maximumMessage(qint64 maximum);
    static QString minimumMessage(qint64 minimum);
    static QString boxQuestion(qint64 candidate, qint64 boxes);

private:
    QSqlDatabase m_db;
    Money m_qtdEstoquePopup;
    Money m_percEmbPadrao;
};

} // namespace quorvel::promo
