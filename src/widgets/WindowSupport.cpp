/*
 * Helpers the feature windows share for building and handling child windows of the home window.
 * They make header panels in the settings colour and a search box, bring a child frame forward
 * with the keyboard, close a child or restart the order window, draw a fallback program icon and
 * copy to the clipboard. They act only through the widgets and host passed in and keep no state of
 * their own.
 */
#include "widgets/WindowSupport.h"

#include "base/Colors.h"
#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"
#include "widgets/GridTexts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

namespace quorvel::widgets {

// Unlike BlockingWindow::applyPanelColour, this sets the colour even when the setting is empty,
// leaving the result to colorFromSetting.
void applyStandardColour(QWidget *panel)
{
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(setting::CorPadrao)));
    panel->setPalette(pal);
}

QPushButton *addHeaderPanel(QWidget *window, QBoxLayout *layout, const QString &title, const QString &buttonText,
                            const QString &buttonName)
{
    auto *panel = new QWidget(window);
    applyStandardColour(panel);
    auto *panelLayout = new QHBoxLayout(panel);
    auto *caption = new QLabel(title, panel);
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    caption->setFont(bold);
    panelLayout->addWidget(caption);
    panelLayout->addStretch(1);
    auto *button = new QPushButton(buttonText, panel);
    button->setObjectName(buttonName);
    panelLayout->addWidget(button);
    layout->addWidget(panel);
    return button;
}

QLineEdit *addSearchBox(QWidget *parent, QBoxLayout *layout)
{
    auto *search = new QLineEdit(parent);
    search->setObjectName(QStringLiteral("pesquisa"));
    // The placeholder comes from the grid texts, so it reads in Portuguese.
    search->setPlaceholderText(grid::searchPrompt());
    search->setClearButtonEnabled(true);
    layout->addWidget(search);
    return search;
}

void bringForward(QMdiSubWindow *sub)
{
    sub->showMaximized();
    if (QMdiArea *area = sub->mdiArea())
        area->setActiveSubWindow(sub);
    sub->raise();
    QWidget *top = sub->window();
    if (top->isVisible() && !top->isActiveWindow())
        top->activateWindow();
    QWidget *content = sub->widget();
    // The keyboard stays where it is when it is already inside this window.
    if (!content || content->isAncestorOf(QApplication::focusWidget()))
        return;
    // The widget that had the keyboard in this window, else its first one
    // that takes it.
    QWidget *target = content->focusWidget();
    // The focus chain is walked from the content. The count stops the walk after 9999 steps if it
    // never comes back to the content, and the walk ends at the first enabled, visible,
    // tab-focusable descendant. When nothing qualifies, the frame itself takes the focus.
    int left = 10000; // the chain is a ring through the whole home window
    for (QWidget *w = content->nextInFocusChain(); !target && w && w != content && --left > 0; w = w->nextInFocusChain()) {
        if (content->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(content) && (w->focusPolicy() & Qt::TabFocus))
            target = w;
    }
    (target ? target : static_cast<QWidget *>(sub))->setFocus(Qt::ActiveWindowFocusReason);
}

void closeChildWindow(QWidget *window)
{
    if (!window)
        return;
    // Closing the frame takes the content with it; a window that is not inside a frame is closed
    // itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        sub->close();
    else
        window->close();
}

bool startNewOrderFromHome(WindowHost *home, const order::OrderWindowRequest &request)
{
    if (!home)
        return false;
    if (QWidget *orderWindow = home->childWindow(QStringLiteral("TFEmissaoPedido"))) {
        // A QPointer is used because the close may destroy the frame; the pointer then reads null
        // and the later delete does nothing.
        QPointer<QWidget> frame = orderWindow->parentWidget() ? orderWindow->parentWidget() : orderWindow;
        frame->close();
        // If the frame is still alive and visible, the close was refused, and no new order is
        // started.
        if (frame && frame->isVisible())
            return false;
        // Gone now, so that "Novo Pedido" creates it afresh.
        delete frame.data();
    }
    home->NovoPedidoClick(request);
    return true;
}

QIcon builtInProgramIcon()
{
    QIcon icon;
    // Each size is drawn on a 256-unit canvas scaled down: at side 32 the factor is 0.125, so the
    // background square from 8 to 248 lands from 1 to 31.
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.scale(side / 256.0, side / 256.0);
        QLinearGradient background(0, 8, 0, 248);
        background.setColorAt(0, QColor(0x2f, 0x9e, 0x6e));
        background.setColorAt(1, QColor(0x1d, 0x6b, 0x8f));
        p.setBrush(background);
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(64, 52, 128, 152), 10, 10);
        p.setBrush(QColor(0x1d, 0x6b, 0x8f));
        p.drawRoundedRect(QRectF(84, 82, 88, 10), 5, 5);
        p.drawRoundedRect(QRectF(84, 108, 88, 10), 5, 5);
        p.drawRoundedRect(QRectF(84, 134, 56, 10), 5, 5);
        p.setBrush(QColor(0xf2, 0xa3, 0x3a));
        p.drawEllipse(QPointF(170, 170), 34, 34);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(164, 150, 12, 40), 3, 3);
        p.drawRoundedRect(QRectF(150, 164, 40, 12), 3, 3);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void copyToClipboard(const QString &text)
{
    // Without a clipboard the text is simply not copied, and no error is raised.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace quorvel::widgets
