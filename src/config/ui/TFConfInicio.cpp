/*
 * Holds two first-run windows. TFConfInicio collects the connection kind plus either the
 * customer's CNPJ or a user number, and writes them to sync::ConnectionValues. A double click on
 * its prompt switches between the CNPJ and user modes, which share one grid cell. TFAtualizacao
 * shows a synchronisation's step messages over a bar that is a busy animation until table progress
 * arrives. Each class has a static open that brings forward the window already registered under
 * its key, or else creates one.
 */
#include "config/ui/TFConfInicio.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "base/WorkerTaskList.h"
#include "widgets/WindowHost.h"
#include "widgets/WindowSupport.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "sync/ServerSession.h"
#include "sync/SyncProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace {
// Each key is given both to BlockingWindow and to childWindow in open, so the two must stay equal
// for an existing window to be found.
const QString kConfInicio = QStringLiteral("TFConfInicio");
const QString kAtualizacao = QStringLiteral("TFAtualizacao");

// The masked CNPJ box: a click past the first empty position puts the cursor
// there, so typed digits land instead of going past the mask's end. A click
// on a digit already typed stays there, to correct it.
class CnpjEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base handler places the cursor first; the check below can then move it back.
        QLineEdit::mousePressEvent(event);
        if (event->button() == Qt::LeftButton)
            moveToFirstEmpty();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseReleaseEvent(event);
        // A release that ends a drag selection keeps that selection.
        if (event->button() == Qt::LeftButton && !hasSelectedText())
            moveToFirstEmpty();
    }

private:
    // With the mask "99.999.999/9999-99;_" and "12.3" typed, displayText is "12.3__.___/____-__"
    // and the first '_' is at 4, so a click at 10 moves the cursor to 4, while a click at 1 stays.
    void moveToFirstEmpty()
    {
        const int empty = displayText().indexOf(QLatin1Char('_'));
        if (empty >= 0 && cursorPosition() > empty)
            setCursorPosition(empty);
    }
};
} // namespace

TFConfInicio::TFConfInicio(WindowHost *home) : BlockingWindow(home, kConfInicio)
{
    // Its frame in the child area says what it is, with the program's icon
    // (a new installation has no logo icon yet).
    setWindowTitle(QStringLiteral("Configurações Iniciais"));
    // The built-in icon is used only when the application has none of its own.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(widgets::builtInProgramIcon());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(this);
    outer->addWidget(panel);
    applyPanelColour(panel);
    auto *layout = new QGridLayout(panel);
    auto *title = new QLabel(QStringLiteral("Configurações Iniciais"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 0, 0, 1, 4);
    m_prompt = new QLabel(QStringLiteral("Informe seu CNPJ!"));
    QFont large = m_prompt->font();
    large.setPointSize(large.pointSize() + 4);
    m_prompt->setFont(large);
    m_prompt->setAlignment(Qt::AlignCenter);
    // The filter turns a double click on the prompt into switchMode.
    m_prompt->installEventFilter(this);
    layout->addWidget(m_prompt, 1, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("Conexão")), 2, 0);
    m_kind = new QComboBox;
    m_kind->addItems({QStringLiteral("Interna"), QStringLiteral("Externa")});
    // "Externa" is selected by default.
    m_kind->setCurrentIndex(1);
    layout->addWidget(m_kind, 2, 1);

    m_cnpjGroup = new QWidget;
    auto *cnpjLayout = new QHBoxLayout(m_cnpjGroup);
    cnpjLayout->setContentsMargins(0, 0, 0, 0);
    cnpjLayout->addWidget(new QLabel(QStringLiteral("Cnpj")));
    m_cnpj = new CnpjEdit;
    m_cnpj->setInputMask(QStringLiteral("99.999.999/9999-99;_"));
    cnpjLayout->addWidget(m_cnpj);
    layout->addWidget(m_cnpjGroup, 3, 0, 1, 3);

    m_userGroup = new QWidget;
    auto *userLayout = new QHBoxLayout(m_userGroup);
    userLayout->setContentsMargins(0, 0, 0, 0);
    userLayout->addWidget(new QLabel(QStringLiteral("Usuário")));
    m_user = new QLineEdit;
    m_user->installEventFilter(this);
    userLayout->addWidget(m_user);
    // This group shares the CNPJ group's cell, and only one of the two is shown at a time;
    // cnpjMode reads which one it is.
    layout->addWidget(m_userGroup, 3, 0, 1, 3);
    m_userGroup->hide();

    auto *ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QString());
    ok->setObjectName(QStringLiteral("confirmar"));
    ok->setToolTip(QStringLiteral("Confirmar"));
    layout->addWidget(ok, 3, 3);
    connect(ok, &QPushButton::clicked, this, &TFConfInicio::confirm);
    // Only the CNPJ field confirms through returnPressed; Return in the user field goes through
    // eventFilter, which pads the number first.
    connect(m_cnpj, &QLineEdit::returnPressed, this, &TFConfInicio::confirm);

    m_status = new QLabel(QStringLiteral("..."));
    m_status->setFont(bold);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    layout->addWidget(m_status, 4, 0, 1, 4);
    setMinimumSize(483, 135);
}

TFConfInicio *TFConfInicio::open(WindowHost *home)
{
    if (auto *existing = qobject_cast<TFConfInicio *>(home->childWindow(kConfInicio))) {
        existing->parentWidget()->raise();
        return existing;
    }
    auto *window = new TFConfInicio(home);
    openCentred(home, window);
    window->m_cnpj->setFocus();
    return window;
}

void TFConfInicio::setStatus(const QString &text)
{
    QString shown = text;
    // A copy is needed because replace changes the string in place; "a\rb" is shown as two lines.
    m_status->setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

bool TFConfInicio::cnpjMode() const
{
    // isHidden reflects only the explicit hide, so CNPJ mode is reported correctly even before the
    // window is first shown, when isVisible would be false.
    return !m_cnpjGroup->isHidden();
}

void TFConfInicio::switchMode()
{
    if (cnpjMode()) {
        m_userGroup->show();
        m_cnpjGroup->hide();
        m_prompt->setText(QStringLiteral("Informe o usuário!"));
        m_user->setFocus();
    } else {
        m_cnpjGroup->show();
        m_userGroup->hide();
        m_prompt->setText(QStringLiteral("Informe o CNPJ!"));
        m_cnpj->setFocus();
    }
}

void TFConfInicio::confirm()
{
    auto &values = sync::ConnectionValues::instance();
    // The identity is cleared before validation, so a refused entry leaves no previous CNPJ or
    // user behind.
    values.clearIdentity();
    // The connection kind is kept even when the identification is refused.
    try {
        db::SettingsStore(db::connection()).setConnectionKind(m_kind->currentText());
    } catch (const db::DbError &e) {
        qCWarning(lcConfig) << "Storing the connection kind failed:" << e.message();
    }
    if (cnpjMode()) {
        QString digits = m_cnpj->text();
        // The mask's separators and blanks are removed: "12.345.678/0001-95" gives 14 digits and
        // is accepted; "12.345.___/____-__" gives 5 and gets the error.
        for (const QChar c : {QLatin1Char('/'), QLatin1Char(' '), QLatin1Char('.'), QLatin1Char('-'), QLatin1Char('_')})
            digits.remove(c);
        if (digits.size() == 14) {
            values.setFirstRunCnpj(digits);
        } else {
            PopUpMessage(QStringLiteral("Informe um CNPJ válido!"), mtError, mbClose, mrClose);
            m_cnpj->selectAll();
            m_cnpj->setFocus();
        }
        return;
    }
    // An empty box becomes "0", which then fails the check below and leaves the focus on the box.
    if (m_user->text().isEmpty())
        m_user->setText(QStringLiteral("0"));
    // toLongLong gives 0 for text that does not parse, which the check treats as invalid.
    const qlonglong number = m_user->text().toLongLong();
    if (number <= 0) {
        m_user->setFocus();
        m_user->selectAll();
        return;
    }
    // Pads to ten digits: 42 becomes "0000000042", and that text is what gets stored.
    m_user->setText(QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0')));
    values.setCurrentUserId(m_user->text());
}

bool TFConfInicio::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_prompt && event->type() == QEvent::MouseButtonDblClick) {
        switchMode();
        return true;
    }
    if (watched == m_user && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        // Return pads before confirming; 0 becomes "0000000000", which confirm still refuses.
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            const qlonglong number = m_user->text().toLongLong();
            m_user->setText(QStringLiteral("%1").arg(number, 10, 10, QLatin1Char('0')));
            confirm();
            return true;
        }
        // Digits, Backspace and Escape reach the box; every other key, arrows and Delete among
        // them, is consumed.
        if (k == Qt::Key_Backspace || k == Qt::Key_Escape || (k >= Qt::Key_0 && k <= Qt::Key_9))
            return false;
        return true;
    }
    return BlockingWindow::eventFilter(watched, event);
}

TFAtualizacao::TFAtualizacao(WindowHost *home) : BlockingWindow(home, kAtualizacao)
{
    setWindowTitle(QString());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    auto *panel = new QWidget(this);
    outer->addWidget(panel);
    applyPanelColour(panel);
    auto *layout = new QVBoxLayout(panel);
    m_message = new QLabel(QStringLiteral("Aguarde estamos Atualizando os dados!"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 1);
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("detalhe"));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_detail->hide();
    layout->addWidget(m_detail);
    m_bar = new QProgressBar;
    // A 0..0 range makes the bar a busy indicator.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar::chunk{background:#2e9b3f;}"));
    layout->addWidget(m_bar);
    setMinimumSize(692, 102);
    // The single-shot timer starts with the window and clears FNaoFecharForm once, after 180000
    // ms.
    m_release = new QTimer(this);
    m_release->setSingleShot(true);
    m_release->setInterval(180000);
    connect(m_release, &QTimer::timeout, this, [this] { FNaoFecharForm = false; });
    m_release->start();
}

TFAtualizacao *TFAtualizacao::open(WindowHost *home, bool queueUpdate)
{
    // An existing window queues no new update.
    if (auto *existing = qobject_cast<TFAtualizacao *>(home->childWindow(kAtualizacao))) {
        existing->parentWidget()->raise();
        return existing;
    }
    auto *window = new TFAtualizacao(home);
    openCentred(home, window);
    if (queueUpdate)
        WorkerTaskList::instance().append(QStringLiteral("AtualizaGeral"));
    return window;
}

void TFAtualizacao::setMessage(const QString &text)
{
    m_message->setText(text);
    // A table step keeps its counted bar and detail line; any other message resets both.
    if (!text.startsWith(QLatin1String("Processando "))) {
        m_bar->setRange(0, 0);
        m_detail->clear();
        m_detail->hide();
    }
}

void TFAtualizacao::setTableProgress(const sync::TableSyncProgress &progress)
{
    // The range matches permille, so 250 fills a quarter of the bar.
    m_bar->setRange(0, 1000);
    m_bar->setValue(progress.permille);
    m_detail->setText(sync::tableProgressText(progress));
    m_detail->show();
}

QString TFAtualizacao::detail() const
{
    return m_detail->text();
}

QString TFAtualizacao::message() const
{
    return m_message->text();
}

} // namespace quorvel
