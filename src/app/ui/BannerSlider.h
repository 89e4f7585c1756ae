#pragma once

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace quorvel {

// Background slider of banner pictures with a fade between slides.
class BannerSlider : public QWidget
{
    Q_OBJECT
public:
    explicit BannerSlider(QWidget *parent = nullptr);

    void clear();
    bool addPicture(const QString &entry, const QString &path); // false when the file cannot be read
    int count() const { return int(m_entries.size()); }
    int current() const { return m_current; }
    QString currentEntry() const;
    void select(int index);
    void next();               // to the next slide, or back to the first

    QTimer turnTimer;          // 15000 ms, 60000 ms after a click

Q_SIGNALS:
    void entryDoubleClicked(const QString &entry);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;

private:
    void onTurn();
    QStringList m_entries;
    QList<QPixmap> m_pictures;
    int m_current = -1;
    int m_previous = -1;
    qreal m_fade = 1.0;
    QTimer m_fadeTimer;
};

} // namespace quorvel
