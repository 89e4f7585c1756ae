#pragma once

#include "base/Dialogs.h"

#include <QObject>

namespace quorvel {

// Draws the program's message dialogs and file choosers. Calls from another
// thread are run on the user-interface thread while the caller waits.
class WidgetDialogPresenter : public QObject, public DialogPresenter
{
    Q_OBJECT
public:
    explicit WidgetDialogPresenter(QObject *parent = nullptr);
    int show(const DialogRequest &request) override;
    QString chooseFile(const FileDialogRequest &request) override;

    QString applicationTitle; // caption of the custom kind

private:
    int showHere(const DialogRequest &request);
    QString chooseHere(const FileDialogRequest &request);
};

} // namespace quorvel
