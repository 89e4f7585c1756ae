#pragma once

#include "sync/WorkerUi.h"

#include <QString>

namespace quorvel::sync {

// What a table the synchronisation could not take tells the clerk: the
// reason (the refusal or the database's own text), then that orders are
// still sent and the data are tried again later, and whom to call when it
// lasts.
QString synchronisationRefusalText(const QString &reason);

// Shows such a refusal through `ui`, once per reason while the program
// runs: the retries of the same fault are not shown again. The worker
// forgets what was shown when a full synchronisation goes through, so a
// fault that comes back later is shown once more.
void showSynchronisationRefusal(WorkerUi &ui, const QString &reason);
void forgetSynchronisationRefusals();

} // namespace quorvel::sync
