#pragma once

#include "sync/WorkerUi.h"

#include <QByteArray>
#include <QString>

namespace quorvel::sync {

// Writes a file that came from the server: the folders are created, the
// bytes go to a side file that then replaces `path`, so a failed write
// leaves the previous file as it was.
bool writeDownloadedFile(const QString &path, const QByteArray &bytes, QString *error);

// Tells the update window that a file name from the server was refused.
void reportRefusedName(WorkerUi &ui, const QString &name);

} // namespace quorvel::sync
