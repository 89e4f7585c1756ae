#pragma once

#include "base/Dialogs.h"

#include <QList>
#include <QStringList>

namespace quorvel {

// Test double of the message dialog: installed while it lives, answers from
// a queue (the automatic answer once it is empty), hands out the queued file
// names and keeps every request.
class ScriptedDialogPresenter : public DialogPresenter
{
public:
    ScriptedDialogPresenter();
    ~ScriptedDialogPresenter() override;
    ScriptedDialogPresenter(const ScriptedDialogPresenter &) = delete;
    ScriptedDialogPresenter &operator=(const ScriptedDialogPresenter &) = delete;

    QList<int> answers;
    QStringList files;
    QList<DialogRequest> requests;
    int show(const DialogRequest &request) override;
    QString chooseFile(const FileDialogRequest &request) override;
    QStringList texts() const;

private:
    DialogPresenter *m_previous;
};

} // namespace quorvel
