/*
 * Installs itself as the process's dialog presenter while alive and puts the previous one back
 * when destroyed; show records every request, then answers from the front of the queue, or with
 * the automatic answer once the queue is empty.
 */
#include "support/ScriptedDialogPresenter.h"

namespace quorvel {

ScriptedDialogPresenter::ScriptedDialogPresenter() : m_previous(installedDialogPresenter())
{
    setDialogPresenter(this);
}

ScriptedDialogPresenter::~ScriptedDialogPresenter()
{
    setDialogPresenter(m_previous);
}

int ScriptedDialogPresenter::show(const DialogRequest &request)
{
    requests.append(request);
    if (!answers.isEmpty())
        return answers.takeFirst();
    return automaticAnswer(request);
}

QString ScriptedDialogPresenter::chooseFile(const FileDialogRequest &)
{
    // An empty file queue gives a null QString.
    return files.isEmpty() ? QString() : files.takeFirst();
}

QStringList ScriptedDialogPresenter::texts() const
{
    QStringList out;
    for (const DialogRequest &r : requests)
        out << r.text;
    return out;
}

} // namespace quorvel
