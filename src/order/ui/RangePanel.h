#pragma once

#include "order/OrderGridModels.h"
#include "order/QuantityRules.h"

#include <QFrame>

#include <optional>

class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

namespace quorvel::order {

// The promotional ranges of the focused product, beside the grids. Its
// border blinks while it has ranges; the row of the quantity being typed is
// made current.
class RangePanel : public QFrame
{
    Q_OBJECT

public:
    explicit RangePanel(QWidget *parent = nullptr);

    PromotionRangeModel *model() const { return m_model; }
    // The ranges of a product of a grid (none without a product or a loaded
    // engine); the panel hides for a product sold in a combo.
    void showProduct(const PricingEngine &engine, int engineIndex, GridKind kind);
    // Follows a quantity editor: the range of the quantity typed, else of
    // the quantity the row had. A quantity does not start with 0: that digit
    // is taken back.
    void followTyping(QLineEdit *editor, const QString &text, std::optional<qint64> startQuantity);
    void setRanges(const QVector<RangeRow> &ranges);
    const QVector<RangeRow> &ranges() const { return m_model->ranges(); }
    void setQuantity(std::optional<qint64> quantity);
    // Makes the range of the current quantity the current row.
    void positionOnQuantity();
    void startBlinking();
    void stopBlinking();

private:
    void blink();
    void setBorder(const QColor &colour);

    PromotionRangeModel *m_model = nullptr;
    QTableView *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    QTimer *m_blink = nullptr;
    int m_phase = 0;
};

} // namespace quorvel::order
