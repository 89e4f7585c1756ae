#pragma once

#include <QString>
#include <QStringList>
#include <QList>

#include <functional>

namespace quorvel {

// Kinds of the message dialog.
enum MsgKind : int { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button flags, shown in this bit order.
enum MsgButton : quint16 {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbHelp = 1 << 10,
    mbClose = 1 << 11,
};

// Result codes.
enum MsgResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

struct DialogButton
{
    quint16 flag = 0;
    int result = mrNone; // mrNone for Help: the dialog stays open
    QString caption;
};

// The buttons of a dialog in display order, with the plain captions, or the
// countdown captions when secondsLeft >= 0.
QList<DialogButton> dialogButtons(quint16 buttons, int secondsLeft = -1);
// The caption of a dialog kind ("     Atenção"...); empty for the custom kind.
QString dialogCaption(int kind);

struct DialogRequest
{
    QString text; // "\r" breaks lines
    int kind = mtInformation;
    quint16 buttons = mbClose;
    int defaultResult = mrNone;
    int seconds = -1; // countdown length; -1 for a plain dialog
};

struct FileDialogRequest
{
    QString title;
    QString filter;
    QString folder;
    bool save = false;
};

// Shows dialogs. The windows install one that draws real dialogs; tests and
// unattended runs use the automatic one (QUORVEL_AUTO_DIALOGS) or a script.
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;
    virtual int show(const DialogRequest &request) = 0;
    virtual QString chooseFile(const FileDialogRequest &request) = 0;
};

// The presenter in use (owned by the caller; nullptr restores the default,
// which answers automatically).
void setDialogPresenter(DialogPresenter *presenter);
DialogPresenter *dialogPresenter();
// The presenter set with setDialogPresenter (nullptr when the default answers),
// for a presenter that puts the previous one back when it goes.
DialogPresenter *installedDialogPresenter();

// The answer a dialog gets when nobody is there to press a button: its
// default result when one of its buttons has it, else Cancel.
int automaticAnswer(const DialogRequest &request);

// The log's name of a dialog kind: "information", "warning", "error",
// "question" (the confirmation kind) or "message".
QString dialogKindName(int kind);
// The log line of a dialog and its answer: Shown <kind>: "<text>" -> <the
// pressed button's caption without "&", or "closed">. Line breaks of the
// text become " / ".
QString dialogLogLine(const DialogRequest &request, int result);

// Every call is logged at info level (category quorvel.ui) with its answer.
int PopUpMessage(const QString &text, int kind, quint16 buttons, int defaultResult, int helpContext = 0);
int PopUpMessageTimed(const QString &text, int seconds, int kind, int defaultResult, int helpContext, quint16 buttons);
QString chooseFile(const FileDialogRequest &request);

// Answers every dialog automatically and, when a file name is given, appends
// one JSON line per dialog to it.
class AutoDialogPresenter : public DialogPresenter
{
public:
    explicit AutoDialogPresenter(QString logFile = QString());
    int show(const DialogRequest &request) override;
    QString chooseFile(const FileDialogRequest &request) override;

private:
    void log(const QString &kind, const QString &text, const QStringList &buttons, int result);
    QString m_logFile;
};

} // namespace quorvel
