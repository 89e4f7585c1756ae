/*
 * A "Portifólio" window with a title and an expanding picture label, opened once per home window
 * and shown again after that. The constructor installs an application-wide event filter and the
 * destructor removes it. While the filter is in place, each vertical wheel turn becomes an
 * arrow-key press and release sent to the focused widget. showEvent repaints the panel background
 * from the session's colour setting at each show.
 */
#include "catalog/ui/TFPortifolio.h"

#include "base/Colors.h"
#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quorvel::catalog {

TFPortifolio::TFPortifolio(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFPortifolio"));
    setWindowTitle(QStringLiteral("Portifólio"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("painel"));
    m_panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_panel);
    auto *title = new QLabel(QStringLiteral("Portifólio"), m_panel);
    title->setObjectName(QStringLiteral("titulo"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 6);
    title->setFont(bold);
    layout->addWidget(title);
    m_picture = new QLabel(m_panel);
    m_picture->setObjectName(QStringLiteral("figura"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_picture, 1);
    outer->addWidget(m_panel);
    // Installed on the application, so wheel events from any widget in any window pass through
    // here until this window is destroyed.
    qApp->installEventFilter(this);
}

TFPortifolio::~TFPortifolio()
{
    qApp->removeEventFilter(this);
}

TFPortifolio *TFPortifolio::open(WindowHost *home)
{
    const QString key = QStringLiteral("TFPortifolio");
    // A window already registered under the key is only shown again, so at most one exists per
    // host.
    if (auto *existing = qobject_cast<TFPortifolio *>(home->childWindow(key))) {
        home->showChild(key, existing);
        return existing;
    }
    auto *window = new TFPortifolio;
    home->showChild(key, window);
    return window;
}

void TFPortifolio::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPalette pal = m_panel->palette();
    // The setting is read at every show, so a changed colour takes effect the next time the window
    // appears.
    pal.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(setting::CorPadrao)));
    m_panel->setPalette(pal);
}

bool TFPortifolio::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().y();
        // Only the vertical part counts; a purely horizontal turn, with y equal to 0, passes on
        // unchanged.
        if (delta != 0) {
            // Towards the user (negative delta) is Down, away from the user Up.
            const int key = delta < 0 ? Qt::Key_Down : Qt::Key_Up;
            // The keys go to the focused widget, or to the widget under the wheel when nothing has
            // focus; a delta of -120 sends Key_Down.
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget *>(watched);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
            // The wheel event is consumed, so the widget under the mouse does not also scroll.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel::catalog
