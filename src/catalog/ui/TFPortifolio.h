#pragma once

#include <QWidget>

class QLabel;

namespace quorvel {
class WindowHost;
}

namespace quorvel::catalog {

// "Portifólio": a title and one picture area over the home window's child
// area. While it exists, every mouse wheel turn of the application becomes
// an arrow key (towards the user Down, away Up).
class TFPortifolio : public QWidget
{
    Q_OBJECT

public:
    explicit TFPortifolio(QWidget *parent = nullptr);
    ~TFPortifolio() override;

    static TFPortifolio *open(WindowHost *home);
    QLabel *pictureArea() const { return m_picture; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_panel = nullptr;
    QLabel *m_picture = nullptr;
};

} // namespace quorvel::catalog
