#pragma once

#include "promo/PromotionQuantity.h"
#include "promo/Promotions.h"
#include "order/OrderWindowRequest.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTableWidget;

namespace quorvel::promo {

// What opens the promotions window.
struct PromotionsRequest
{
    // The product image window's quantity hand-over: a quantity it holds is
    // returned once (and forgotten there). Empty while that window does not
    // exist.
    std::function<std::optional<qint64>()> takeImageQuantity;
    // The product image window, modal over the promotions window; the "Img"
    // column of the lines shows while it is set.
    std::function<order::ProductImageResult(QWidget *, const order::ProductImageRequest &)> openImage;
};

// "Promoções": the promotions meant for the customer and price table of the
// order being built, the lines of the expanded promotion with their gift
// lines, quantities typed straight into the working order, and combos put
// in through the combos window.
class TFPromocoes : public QWidget
{
    Q_OBJECT

public:
    explicit TFPromocoes(PromotionsRequest request = {}, QSqlDatabase db = QSqlDatabase(), QWidget *parent = nullptr);
    ~TFPromocoes() override;

    // Reads the customer and the table, then the lists (on showing and on
    // every activation).
    void Inicio();
    // Shows the lines of one promotion (the others collapse).
    void expandPromotion(const QString &tabelaId);
    // The gift lines of the product of a line.
    void expandLine(int row);
    // A quantity typed in "Qtde." of a line: the chain, the working order,
    // the lines read again with the same row focused.
    PromotionQuantityOutcome commitQuantity(int row, const QString &typed);
    // "Inserir no pedido" of a combo: the combos window on that kit.
    void insertCombo(const QString &tabelaId);
    // The "Img" cell of a line: the product's picture; a quantity confirmed
    // there goes through the line's "Qtde." chain.
    void openLineImage(int row);
    // "Copiar Código de Barras" / "Copiar Código Produto" of the focused line.
    void copyLineValue(bool barcode);

    const PromotionCatalog &catalog() const { return *m_catalog; }
    QString expandedPromotion() const { return m_expanded; }
    const QVector<PromotionLine> &lines() const { return m_lines; }
    // Whether the key may go into the "Qtde." cell of `row`.
    bool quantityKeyAccepted(int row, int key, const QString &text);

Q_SIGNALS:
    // "Deseja informar uma razão social?" answered Yes: the home window's
    // "Novo Pedido".
    void newOrderRequested();
    // The working order changed, or the window closes: the order window
    // refreshes.
    void orderChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillPromotions();
    void fillLines(int focusRow);
    void fillGifts(const QVector<GiftLine> &gifts);
    void closeWindow();
    void scheduleInicio();

    PromotionsRequest m_request;
    QSqlDatabase m_db;
    PromoSettings m_settings;
    std::unique_ptr<PromotionCatalog> m_catalog;
    std::unique_ptr<PromotionQuantityChain> m_chain;
    QString m_expanded;
    QVector<PromotionLine> m_lines;
    QTableWidget *m_promotionTable = nullptr;
    QTableWidget *m_lineTable = nullptr;
    QTableWidget *m_giftTable = nullptr;
    bool m_open = false;     // the lists are open
    bool m_busy = false;     // Inicio, a commit or the combos window is running
    bool m_closing = false;
    bool m_inicioQueued = false;
};

} // namespace quorvel::promo
