/*
 * Shows the PromotionRangeModel in a read-only table of fixed width, with a "Sem promoções" label
 * while it has no rows. A 500 ms timer alternates the frame border between two colours.
 * showProduct and setRanges load the model's rows; followTyping and setQuantity tell the model the
 * quantity, and positionOnQuantity makes the model's positioned row current.
 */
#include "order/ui/RangePanel.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel::order {

namespace {
const QColor kBlinkOn(64, 128, 128);
const QColor kBlinkOff(115, 125, 138);
} // namespace

RangePanel::RangePanel(QWidget *parent) : QFrame(parent), m_model(new PromotionRangeModel(this))
{
    setObjectName(QStringLiteral("rangeFrame"));
    auto *r = new QVBoxLayout(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("faixas"));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSortingEnabled(false);
    r->addWidget(m_grid);
    // As wide as its four columns need: the grids beside it take the rest.
    const QFontMetrics fm(m_grid->font());
    // The widest text expected in each column, in the model's column order; the array needs at
    // least ColumnCount entries.
    const char *const samples[] = {"99999", "99999", "100,00%", "9.999,99"};
    int columns = 0;
    for (int c = 0; c < PromotionRangeModel::ColumnCount; ++c) {
        const int caption = fm.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString());
        // Each column is the wider of its caption and its sample, plus 10 pixels.
        const int width = std::max(caption, fm.horizontalAdvance(QLatin1String(samples[c]))) + 10;
        m_grid->setColumnWidth(c, width);
        columns += width;
    }
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QMargins margins = r->contentsMargins();
    // Width is the column widths, plus the layout margins, plus the 3 px border setBorder draws on
    // each side, plus the table frame on both sides, plus one scroll bar's width, so the columns
    // still fit when a vertical bar appears.
    setFixedWidth(columns + margins.left() + margins.right() + 2 * 3 + 2 * m_grid->frameWidth()
                  + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_empty = new QLabel(QStringLiteral("Sem promoções"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    r->addWidget(m_empty);
    setBorder(kBlinkOff);
    // The empty label follows only model resets; any other model change leaves it as it was.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_empty->setVisible(m_model->rowCount() == 0); });
    m_blink = new QTimer(this);
    m_blink->setInterval(500);
    connect(m_blink, &QTimer::timeout, this, &RangePanel::blink);
}

void RangePanel::setRanges(const QVector<RangeRow> &ranges)
{
    m_model->setRanges(ranges);
}

void RangePanel::showProduct(const PricingEngine &engine, int e, GridKind kind)
{
    if (e < 0 || !engine.isLoaded()) {
        setRanges({});
        return;
    }
    // The panel hides for a product with a combo mark, but its ranges are still loaded.
    setVisible(engine.product(e).comboMark.isEmpty());
    setRanges(engine.ranges(e, kind));
}

void RangePanel::followTyping(QLineEdit *editor, const QString &text, std::optional<qint64> startQuantity)
{
    const TypingState typing = quantityTyping(text, m_model->ranges());
    // The text is refused: its last character is taken out of the editor, and the range follows
    // the row's starting quantity.
    if (typing.eraseText) {
        editor->backspace();
        setQuantity(startQuantity);
    } else {
        // Without a remembered quantity, the row's starting quantity is used.
        setQuantity(typing.remembered ? typing.remembered : startQuantity);
    }
    positionOnQuantity();
}

void RangePanel::setQuantity(std::optional<qint64> quantity)
{
    m_model->setQuantity(quantity);
}

void RangePanel::positionOnQuantity()
{
    if (m_model->rowCount() == 0)
        return;
    // A negative positioned row falls back to the first row.
    const int row = qMax(0, m_model->positionedRow());
    m_grid->setCurrentIndex(m_model->index(row, 0));
}

void RangePanel::startBlinking()
{
    m_blink->start();
}

void RangePanel::stopBlinking()
{
    m_blink->stop();
}

void RangePanel::blink()
{
    QColor c = kBlinkOff;
    // With no rows the phase does not advance and the border stays the off colour.
    if (m_model->rowCount() > 0) {
        m_phase = 1 - m_phase;
        c = m_phase ? kBlinkOn : kBlinkOff;
    }
    setBorder(c);
}

void RangePanel::setBorder(const QColor &c)
{
    // The selector names this frame's object name, so the border is not drawn on the child table,
    // which is also a QFrame.
    setStyleSheet(
        QStringLiteral("QFrame#rangeFrame { border: 3px solid rgb(%1,%2,%3); }").arg(c.red()).arg(c.green()).arg(c.blue()));
}

} // namespace quorvel::order
