/*
 * Shows one picture at a time, scaled to fit and centred, fading from the previous picture when
 * the selection changes. addPicture fills the entries and pictures as parallel lists; select sets
 * the current index, starts the fade and restarts the public turn timer, whose timeout moves on to
 * the next picture. A click delays the next turn, and a double click reports the current entry.
 */
#include "app/ui/BannerSlider.h"

#include "promo/Banners.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorvel {

BannerSlider::BannerSlider(QWidget *parent) : QWidget(parent)
{
    turnTimer.setSingleShot(false);
    turnTimer.setInterval(15000);
    connect(&turnTimer, &QTimer::timeout, this, &BannerSlider::onTurn);
    // Each 40 ms tick adds 0.1 to the fade, so a full crossfade takes ten ticks, about 400 ms.
    m_fadeTimer.setInterval(40);
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] {
        m_fade = qMin<qreal>(1.0, m_fade + 0.1);
        if (m_fade >= 1.0)
            m_fadeTimer.stop();
        update();
    });
}

void BannerSlider::clear()
{
    m_entries.clear();
    m_pictures.clear();
    m_current = -1;
    m_previous = -1;
    setCursor(Qt::ArrowCursor);
    update();
}

bool BannerSlider::addPicture(const QString &entry, const QString &path)
{
    QPixmap picture(path);
    // A picture that fails to load adds neither an entry nor a picture, keeping both lists at the
    // same indices.
    if (picture.isNull())
        return false;
    m_entries << entry;
    m_pictures << picture;
    return true;
}

QString BannerSlider::currentEntry() const
{
    return m_current >= 0 && m_current < m_entries.size() ? m_entries.at(m_current) : QString();
}

void BannerSlider::select(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_previous = m_current;
    m_current = index;
    // With no earlier selection the new picture appears at once, without a fade.
    m_fade = m_previous >= 0 ? 0.0 : 1.0;
    if (m_fade < 1.0)
        m_fadeTimer.start();
    // A new selection restarts the turn timer and decides the cursor.
    turnTimer.start(15000);
    const QString entry = currentEntry();
    // The pointing cursor is shown only for entries the banners module counts as promotional or as
    // the promotions entry.
    setCursor(banners::isPromotionalEntry(entry) || banners::isPromotionsEntry(entry) ? Qt::PointingHandCursor
                                                                                      : Qt::ArrowCursor);
    update();
}

void BannerSlider::next()
{
    if (m_entries.size() > 1)
        select(m_current + 1 < m_entries.size() ? m_current + 1 : 0);
}

void BannerSlider::onTurn()
{
    // With a single entry next() changes nothing, so the timer is restarted here as well.
    turnTimer.stop();
    if (!m_entries.isEmpty())
        next();
    turnTimer.start(15000);
}

void BannerSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    auto draw = [&](int index, qreal opacity) {
        if (index < 0 || index >= m_pictures.size())
            return;
        const QPixmap scaled = m_pictures.at(index).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.setOpacity(opacity);
        p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
    };
    // During a fade the old picture is drawn first, at the opposite opacity, beneath the new one.
    if (m_fade < 1.0)
        draw(m_previous, 1.0 - m_fade);
    draw(m_current, m_fade);
}

void BannerSlider::mousePressEvent(QMouseEvent *event)
{
    // A click holds the current picture for 60 s before the next turn.
    turnTimer.start(60000);
    QWidget::mousePressEvent(event);
}

void BannerSlider::mouseDoubleClickEvent(QMouseEvent *)
{
    const QString entry = currentEntry();
    if (!entry.isEmpty())
        Q_EMIT entryDoubleClicked(entry);
}

} // namespace quorvel
