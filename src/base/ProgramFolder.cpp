/*
 * Decides the folder that program paths are resolved against, and maps written relative paths onto
 * the file system without regard to case. programFolder checks, in order, an in-process override,
 * the QUORVEL_HOME variable, the packaged case and the executable's folder, and falls back to the
 * working directory when no QCoreApplication exists. It is worked out again on each call, so a
 * later setProgramFolder changes every later result.
 */
#include "base/ProgramFolder.h"

#include "base/PackagedInstallation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quorvel {

namespace {
QString &overrideFolder()
{
    // An empty value means no override is set.
    static QString folder;
    return folder;
}
} // namespace

QString programFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    const QString home = qEnvironmentVariable("QUORVEL_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    if (QCoreApplication::instance()) {
        // The package's folder belongs to the system: the user's data
        // folder takes its place.
        if (packaged::executableIsPackaged())
            return packaged::userDataFolder();
        return QCoreApplication::applicationDirPath();
    }
    return QDir::currentPath();
}

void setProgramFolder(const QString &folder)
{
    // An empty folder clears the override; a relative one is made absolute against the current
    // directory as it is at this call.
    overrideFolder() = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

QString resolvePath(const QString &base, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Backslashes become slashes and empty pieces are dropped, so "\db\DB.FBD" gives "db" and
    // "DB.FBD", and a leading separator never makes the path absolute.
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = base;
    for (const QString &part : parts) {
        QDir dir(current);
        QString chosen = part;
        // A component is searched for only when it does not exist as written inside a folder that
        // does exist. The first entry equal to it ignoring case wins; with no match the written
        // name is kept, so later parts still join.
        if (!QFileInfo::exists(dir.filePath(part)) && dir.exists()) {
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    chosen = entry;
                    break;
                }
            }
        }
        current = dir.filePath(chosen);
    }
    // A ".." component passes through the loop unchanged, and cleanPath folds it away at the end.
    return QDir::cleanPath(current);
}

QString programPath(const QString &relative)
{
    return resolvePath(programFolder(), relative);
}

} // namespace quorvel
