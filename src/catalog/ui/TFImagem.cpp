/*
 * Shows one product's picture in a borderless modal dialog and hands a confirmed quantity back.
 * The constructor builds the title strip with its "X" and the name label. It then adds either a
 * web view whose page refuses downloads or a label showing the address, followed by the quantity
 * row. open() places and runs the dialog. showEvent fills the name and quantity and starts loading
 * the picture once. confirm() and closeWithX() set the result and end the dialog.
 */
#include "catalog/ui/TFImagem.h"

#include "catalog/ProductPicture.h"
#include "catalog/ui/WebPages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

#ifdef QUORVEL_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace quorvel::catalog {

namespace {

const char *const kStripStyle = "background:#2b2b2b;color:white;font-weight:bold;";

} // namespace

TFImagem::TFImagem(order::ProductImageRequest request, const QString &storeBase, QWidget *parent, Browser browser)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_request(std::move(request)),
      m_url(pictureAddress(storeBase, m_request.produtoId))
{
    setObjectName(QStringLiteral("TFImagem"));
    setWindowTitle(QStringLiteral("Imagem"));
    setModal(true);
    resize(520, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("titulo"));
    strip->setAttribute(Qt::WA_StyledBackground);
    // The selector names the strip, so the style does not spread to its children; the caption gets
    // the same style set directly.
    strip->setStyleSheet(QString::fromLatin1("QWidget#titulo{%1}").arg(QLatin1String(kStripStyle)));
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(8, 4, 4, 4);
    auto *caption = new QLabel(QStringLiteral("Imagem"), strip);
    caption->setStyleSheet(QString::fromLatin1(kStripStyle));
    stripRow->addWidget(caption);
    stripRow->addStretch();
    m_close = new QPushButton(QStringLiteral("X"), strip);
    m_close->setObjectName(QStringLiteral("fechar"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // White, red while the mouse is over it.
    m_close->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;font-weight:bold;padding:2px 8px;}"
                                          "QPushButton:hover{color:red;}"));
    connect(m_close, &QPushButton::clicked, this, &TFImagem::closeWithX);
    stripRow->addWidget(m_close);
    layout->addWidget(strip);

    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("nomeProduto"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_name->setMargin(4);
    layout->addWidget(m_name);

#ifdef QUORVEL_HAVE_WEBENGINE
    // A web view is made only when the build has web engine and Web is asked for; otherwise m_view
    // stays null and the label branch below runs.
    if (browser == Browser::Web) {
        m_view = new QWebEngineView(this);
        m_view->setObjectName(QStringLiteral("imagem"));
        m_view->setPage(new RemotePage(RemotePage::Downloads::Refuse, m_view));
        layout->addWidget(m_view, 1);
    }
#else
    Q_UNUSED(browser);
#endif
    if (!m_view) {
        auto *picture = new QLabel(m_url.toString(), this);
        picture->setObjectName(QStringLiteral("imagem"));
        picture->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture, 1);
    }

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->addWidget(new QLabel(QStringLiteral("Qtde."), this));
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("quantidade"));
    // At most nine digits, so the toLongLong in confirm cannot overflow. An empty box is accepted.
    m_quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_quantity));
    m_quantity->setMaximumWidth(100);
    m_quantity->installEventFilter(this);
    // A lone "0" is wiped, so the box never starts with zero; a zero after another digit, as in
    // "10", stays.
    connect(m_quantity, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text == QLatin1String("0"))
            m_quantity->clear();
    });
    bottom->addWidget(m_quantity);
    auto *ok = new QPushButton(QStringLiteral("Confirmar"), this);
    ok->setObjectName(QStringLiteral("confirmar"));
    // With auto-default off, the button does not become the dialog's default, so Enter in the box
    // is left to the event filter.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TFImagem::confirm);
    bottom->addWidget(ok);
    bottom->addStretch();
    layout->addLayout(bottom);
}

order::ProductImageResult TFImagem::open(QWidget *parent, const order::ProductImageRequest &request)
{
    // The store base is read from the settings at each opening, so a changed setting applies to
    // the next window.
    TFImagem window(request, pictureStoreBase(), parent);
    // At the top of the screen, centred on the home window.
    QWidget *home = parent ? parent->window() : nullptr;
    if (home) {
        const QScreen *screen = home->screen();
        const int top = screen ? screen->availableGeometry().top() : 0;
        const QRect frame = home->frameGeometry();
        // Centred horizontally on the home window's frame: a frame at left 100 and width 1000 with
        // a 520-wide dialog gives x = 100 + 240 = 340. With no parent, the dialog keeps its
        // default position.
        window.move(frame.left() + (frame.width() - window.width()) / 2, top);
    }
    window.exec();
    // exec() blocks until confirm or "X", and the result is read from the window on the stack
    // before it is destroyed.
    return window.result();
}

void TFImagem::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The guard stops a later show of the same dialog from resetting a typed quantity and
    // reloading the picture.
    if (m_loaded)
        return;
    m_loaded = true;
    m_name->setText(m_request.nomeProduto);
    // Only a positive quantity is shown; a missing quantity or zero leaves the box empty.
    m_quantity->setText(m_request.quantidade && *m_request.quantidade > 0 ? QString::number(*m_request.quantidade)
                                                                          : QString());
    m_quantity->setFocus();
    m_quantity->selectAll();
#ifdef QUORVEL_HAVE_WEBENGINE
    // An empty base gives an address with no host, such as "123", and nothing is loaded.
    if (m_view && m_url.isValid() && !m_url.host().isEmpty())
        m_view->load(m_url);
#endif
}

bool TFImagem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_quantity && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            confirm();
            // Enter is consumed here, so confirm runs once and the key goes no further.
            return true;
        }
        if (key->key() == Qt::Key_Backspace)
            return false;
        // Only digits; navigation and shortcuts pass, other characters do not.
        const QString text = key->text();
        // A printable non-digit without Ctrl is swallowed. Digits, navigation keys and Ctrl
        // shortcuts such as paste pass on, and pasted text is still checked by the validator.
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier))
            return !text.at(0).isDigit();
    }
    return QDialog::eventFilter(watched, event);
}

void TFImagem::confirm()
{
    // An empty box converts to 0, so confirming with nothing typed hands back 0.
    m_result.quantidade = m_quantity->text().toLongLong();
    accept();
}

void TFImagem::closeWithX()
{
    // The result is reset to its default, so "X" hands back no quantity.
    m_result = {};
    m_request = {};
    reject();
}

} // namespace quorvel::catalog
