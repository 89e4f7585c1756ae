#include "db/ui/TFAutorizacao.h"

#include "app/Colors.h"
#include "app/Dialogs.h"
#include "app/SessionSettings.h"
#include "app/WorkerTaskList.h"
#include "app/ui/TFHome.h"
#include "db/Connection.h"
#include "db/SchemaUpgrade.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace quorvel {

namespace {
const QString kKey = QStringLiteral("TFAutorizacao");
}

TFAutorizacao::TFAutorizacao(TFHome *home) : QWidget(nullptr), m_home(home)
{
    setWindowTitle(QStringLiteral("Autorização"));
    setObjectName(kKey);
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("painel"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colorFromSetting(SessionSettings::instance().text(QStringLiteral("COR_PADRAO"))));
    panel->setPalette(pal);
    auto *inner = new QVBoxLayout(panel);
    m_message = new QLabel(panel);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    m_message->setFont(font);
    inner->addWidget(m_message);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setFixedSize(613, 96);
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TFAutorizacao::onTimer);
    if (m_home)
        m_home->setButtonBarEnabled(false);
}

TFAutorizacao::~TFAutorizacao()
{
    if (m_home)
        m_home->setButtonBarEnabled(true);
}

TFAutorizacao *TFAutorizacao::open(TFHome *home)
{
    if (auto *existing = qobject_cast<TFAutorizacao *>(home->childWindow(kKey)))
        return existing;
    home->closeAllChildren({kKey});
    auto *window = new TFAutorizacao(home);
    QMdiSubWindow *sub = home->showChild(kKey, window);
    sub->showNormal();
    sub->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    sub->adjustSize();
    const QRect area = sub->mdiArea() ? sub->mdiArea()->viewport()->rect() : QRect();
    sub->move(area.center() - QPoint(sub->width() / 2, sub->height() / 2));
    sub->show();
    connect(window, &TFAutorizacao::finished, home, &TFHome::startupFinished);
    return window;
}

void TFAutorizacao::setMessage(const QString &text)
{
    QString shown = text;
    m_message->setText(shown.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    m_message->repaint();
}

void TFAutorizacao::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

bool TFAutorizacao::Upgrade()
{
    db::SchemaUpgrade upgrade(db::connection(), {[this](const QString &m) {
                                                     setMessage(m);
                                                     QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                                 },
                                                 [this](int position, int maximum) {
                                                     if (m_home)
                                                         m_home->setProgress(position, maximum);
                                                 }});
    return upgrade.run(QStringLiteral(QUORVEL_VERSION));
}

void TFAutorizacao::onTimer()
{
    m_timer.stop();
    NaoFecharFormLocal = false;
    QSqlDatabase db = db::connection();
    db::tryExec(db, QStringLiteral("update parametros set data_hora_atualizacao= null "));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from parametros"))) {
        setMessage(QStringLiteral("Atualizando versão. Aguarde"));
        if (!FNaoFecharForm)
            routeFirstRun();
        return;
    }
    const bool hasRow = q.next();
    const QString version = hasRow ? q.value(QStringLiteral("VERSAO")).toString() : QString();
    q.finish();
    if (version != QStringLiteral(QUORVEL_VERSION)) {
        setMessage(QStringLiteral("Atualizando versão. Aguarde"));
        NaoFecharFormLocal = true;
        FNaoFecharForm = true;
        if (Upgrade())
            FNaoFecharForm = false;
        NaoFecharFormLocal = false;
    }
    QString userId;
    QSqlQuery again(db);
    again.setForwardOnly(true);
    if (again.exec(QStringLiteral("select usuario_id from parametros")) && again.next())
        userId = again.value(0).toString().trimmed();
    again.finish();
    bool numeric = false;
    userId.toLongLong(&numeric);
    NaoFecharFormLocal = false;
    FNaoFecharForm = false;
    if (userId.isEmpty() || !numeric)
        routeFirstRun();
    else
        routeUpdate();
}

void TFAutorizacao::routeFirstRun()
{
    FNaoFecharForm = false;
    NaoFecharFormLocal = false;
    if (m_home && m_home->openFirstRun)
        m_home->openFirstRun();
    Q_EMIT finished();
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void TFAutorizacao::routeUpdate()
{
    WorkerTaskList::instance().append(QStringLiteral("AtualizaGeral"));
    if (m_home && m_home->openUpdateProgress)
        m_home->openUpdateProgress();
    Q_EMIT finished();
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void TFAutorizacao::closeEvent(QCloseEvent *event)
{
    if (NaoFecharFormLocal) {
        event->ignore();
        return;
    }
    if (FNaoFecharForm) {
        if (PopUpMessage(QStringLiteral("Deseja sair do aplicativo?"), mtConfirmation, mbYes | mbNo, mrNo) == mrYes)
            QCoreApplication::quit();
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace quorvel
