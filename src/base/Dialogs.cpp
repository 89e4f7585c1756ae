/*
 * Routes message dialogs and file choosing to one replaceable presenter and logs each message with
 * its answer. The kButtons table maps each button flag to the result a press returns and to its
 * captions, plain or counting down, and dialogButtons, automaticAnswer, dialogLogLine and
 * AutoDialogPresenter::show all read it. PopUpMessage and PopUpMessageTimed build a DialogRequest
 * and pass it through showLogged to dialogPresenter(). That is the presenter installed with
 * setDialogPresenter, or else a shared AutoDialogPresenter that answers by itself and, when
 * QUORVEL_AUTO_DIALOGS names a file, appends one JSON line per dialog.
 */
#include "base/Dialogs.h"

#include "base/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace quorvel {

namespace {

// One row per button: its flag, the result a press returns, its plain caption and its countdown
// caption.
struct ButtonInfo
{
    quint16 flag;
    int result;
    const char *plain;
    const char *timed; // nullptr: the caption does not count down
};

// Rows follow bit order, so dialogButtons lists buttons by ascending flag. Help's result is
// mrNone, which automaticAnswer and dialogLogLine never treat as an answer.
const ButtonInfo kButtons[] = {
    {mbYes, mrYes, "&Sim", "&Sim"},
    {mbNo, mrNo, "&Não", "&Não"},
    {mbOK, mrOk, "OK", nullptr},
    {mbCancel, mrCancel, "&Cancelar", "&Cancelar"},
    {mbAbort, mrAbort, "&Abortar", "&Abortar"},
    {mbRetry, mrRetry, "&Excel", "&Excel"},
    {mbIgnore, mrIgnore, "&Modelo 1", "&Ignorar"},
    {mbAll, mrAll, "&Texto", "&Texto"},
    {mbNoToAll, mrNoToAll, "Não para Todos", nullptr},
    {mbYesToAll, mrYesToAll, "Sim para Todos", nullptr},
    {mbHelp, mrNone, "&Modelo 2", "&Ajunda"},
    {mbClose, mrClose, "&Fechar", "&Fechar"},
};

AutoDialogPresenter &defaultPresenter()
{
    // Built on first use and kept for the program's life. The variable is read only once, and when
    // it is unset or empty this presenter writes no log.
    static AutoDialogPresenter presenter(qEnvironmentVariable("QUORVEL_AUTO_DIALOGS"));
    return presenter;
}

// Not owned. It is set by setDialogPresenter and is null while the default presenter answers.
DialogPresenter *g_presenter = nullptr;

} // namespace

QList<DialogButton> dialogButtons(quint16 buttons, int secondsLeft)
{
    QList<DialogButton> out;
    for (const ButtonInfo &b : kButtons) {
        if (!(buttons & b.flag))
            continue;
        QString caption = QString::fromUtf8(b.plain);
        // Example: mbYes|mbOK with secondsLeft 5 gives "&Sim 5" and "OK", since OK has no
        // countdown caption.
        if (secondsLeft >= 0 && b.timed)
            caption = QString::fromUtf8(b.timed) + QLatin1Char(' ') + QString::number(secondsLeft);
        out.append({b.flag, b.result, caption});
    }
    return out;
}

QString dialogCaption(int kind)
{
    switch (kind) {
    case mtWarning:
        return QStringLiteral("     Atenção");
    case mtError:
        return QStringLiteral("     Erro");
    case mtInformation:
        return QStringLiteral("     Informação");
    case mtConfirmation:
        return QStringLiteral("     Confirmação");
    default:
        return QString();
    }
}

void setDialogPresenter(DialogPresenter *presenter)
{
    g_presenter = presenter;
}

DialogPresenter *dialogPresenter()
{
    return g_presenter ? g_presenter : &defaultPresenter();
}

DialogPresenter *installedDialogPresenter()
{
    return g_presenter;
}

int automaticAnswer(const DialogRequest &request)
{
    // mrNone skips the search, since only Help has that result. Example: mbYes|mbNo with default
    // mrOk answers mrCancel, even though no Cancel button is shown.
    if (request.defaultResult != mrNone) {
        for (const DialogButton &b : dialogButtons(request.buttons))
            if (b.result == request.defaultResult)
                return request.defaultResult;
    }
    return mrCancel;
}

QString dialogKindName(int kind)
{
    switch (kind) {
    case mtWarning:
        return QStringLiteral("warning");
    case mtError:
        return QStringLiteral("error");
    case mtInformation:
        return QStringLiteral("information");
    case mtConfirmation:
        return QStringLiteral("question");
    default:
        return QStringLiteral("message");
    }
}

QString dialogLogLine(const DialogRequest &request, int result)
{
    QString answer;
    // Captions come without the countdown, and Help's mrNone is excluded. A result that no shown
    // button returns, such as mrCancel on a Yes/No dialog, is logged as closed.
    for (const DialogButton &b : dialogButtons(request.buttons))
        if (b.result == result && result != mrNone)
            answer = QString(b.caption).remove(QLatin1Char('&'));
    if (answer.isEmpty())
        answer = QStringLiteral("closed");
    QString text = request.text;
    // "\r\n" is replaced first so that a Windows line break gives one separator, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    text.replace(QLatin1Char('\r'), QLatin1String(" / "));
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    return QStringLiteral("Shown %1: \"%2\" -> %3").arg(dialogKindName(request.kind), text, answer);
}

namespace {

// Every message the user sees goes through here, so the log tells what the
// user was told and what was answered.
int showLogged(const DialogRequest &request)
{
    // This log line names a confirmation "question" (dialogKindName), while AutoDialogPresenter's
    // JSON line calls it "confirmation".
    const int result = dialogPresenter()->show(request);
    qCInfo(lcUi).noquote() << dialogLogLine(request, result);
    return result;
}

} // namespace

int PopUpMessage(const QString &text, int kind, quint16 buttons, int defaultResult, int)
{
    // Seconds of -1 keeps the plain captions. The help context argument is ignored.
    return showLogged(DialogRequest{text, kind, buttons, defaultResult, -1});
}

int PopUpMessageTimed(const QString &text, int seconds, int kind, int defaultResult, int, quint16 buttons)
{
    return showLogged(DialogRequest{text, kind, buttons, defaultResult, seconds});
}

QString chooseFile(const FileDialogRequest &request)
{
    return dialogPresenter()->chooseFile(request);
}

AutoDialogPresenter::AutoDialogPresenter(QString logFile) : m_logFile(std::move(logFile)) {}

void AutoDialogPresenter::log(const QString &kind, const QString &text, const QStringList &buttons, int result)
{
    if (m_logFile.isEmpty())
        return;
    // The mutex is static, so every AutoDialogPresenter shares it and concurrent dialogs append
    // whole lines. The file is opened on each call, and a failed open drops the line.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    QJsonObject line{{QStringLiteral("kind"), kind},
                     {QStringLiteral("text"), text},
                     {QStringLiteral("buttons"), QJsonArray::fromStringList(buttons)},
                     {QStringLiteral("result"), result}};
    QFile file(m_logFile);
    if (file.open(QIODevice::Append | QIODevice::WriteOnly)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact));
        file.write("\n");
    }
}

int AutoDialogPresenter::show(const DialogRequest &request)
{
    const int result = automaticAnswer(request);
    QStringList captions;
    // When seconds >= 0 the captions are logged with the countdown, e.g. "&Sim 10". Kinds outside
    // 0..4 are logged as custom.
    for (const DialogButton &b : dialogButtons(request.buttons, request.seconds))
        captions << b.caption;
    static const char *kinds[] = {"warning", "error", "information", "confirmation", "custom"};
    const QString kind = QString::fromLatin1(request.kind >= 0 && request.kind <= 4 ? kinds[request.kind] : "custom");
    log(kind, request.text, captions, result);
    return result;
}

QString AutoDialogPresenter::chooseFile(const FileDialogRequest &request)
{
    // Logs the title with result 0 and returns an empty path.
    log(QStringLiteral("file"), request.title, {}, 0);
    return QString();
}

} // namespace quorvel
