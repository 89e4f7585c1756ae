#pragma once

#include "order/OrderGridModels.h"

#include <QFrame>

#include <optional>

class QLabel;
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
