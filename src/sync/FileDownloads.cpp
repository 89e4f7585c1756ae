/*
 * Stores files received from the server through QSaveFile, and reports refused server file names
 * after masking control characters and cutting long names to 80 characters.
 */
#include "sync/FileDownloads.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel::sync {

bool writeDownloadedFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // A short write counts as a failure too; without commit(), QSaveFile discards its side file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

void reportRefusedName(WorkerUi &ui, const QString &name)
{
    QString shown = name;
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    // A longer name keeps 77 characters plus three dots, 80 in all.
    if (shown.size() > 80)
        shown = shown.left(77) + QStringLiteral("...");
    ui.progressMessage(QStringLiteral("Arquivo recusado, nome inválido: \"") + shown + QStringLiteral("\"!"));
}

} // namespace quorvel::sync
