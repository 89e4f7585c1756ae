#include "widgets/WindowSupport.h"

#include "base/Colors.h"
#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

namespace quorvel::widgets {

void applyStandardColour(QWidget *panel)
{
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(QStringLiteral("COR_PADRAO"))));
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
    search->setPlaceholderText(QStringLiteral("Pesquisar..."));
    search->setClearButtonEnabled(true);
    layout->addWidget(search);
    return search;
}

void closeChildWindow(QWidget *window)
{
    if (!window)
        return;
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
        QPointer<QWidget> frame = orderWindow->parentWidget() ? orderWindow->parentWidget() : orderWindow;
        frame->close();
        if (frame && frame->isVisible())
            return false;
        // Gone now, so that "Novo Pedido" creates it afresh.
        delete frame.data();
    }
    home->NovoPedidoClick(request);
    return true;
}

void copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace quorvel::widgets
