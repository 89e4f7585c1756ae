/*
 * Finds a folder for the Firebird lock files that belongs to this user alone, and sets
 * FIREBIRD_LOCK to it in the process environment. A FIREBIRD_LOCK that is already set is returned
 * without checks. Otherwise the runtime, cache and temp candidates are tried in that order; the
 * first that makePrivateFolder accepts wins, and an empty string means none did.
 */
#include "platform/EngineLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::platform {

namespace {

// `path` is (now) a real folder of this user that only this user can use.
bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // EEXIST is accepted because an existing entry is then checked with lstat.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    // Not a link to somewhere else, not someone else's.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    // Wider permissions are narrowed, for example 0755 becomes 0700.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return ::access(native.constData(), R_OK | W_OK | X_OK) == 0;
}

} // namespace

QString ownPrivateFolder(const QStringList &candidates)
{
    for (const QString &candidate : candidates)
        if (makePrivateFolder(candidate))
            return candidate;
    return QString();
}

QString useOwnEngineLockFolder()
{
    const QString preset = qEnvironmentVariable("FIREBIRD_LOCK");
    if (!preset.isEmpty())
        return preset;
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        candidates << QDir(runtime).filePath(QStringLiteral("quorvel-firebird"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        candidates << QDir(cache).filePath(QStringLiteral("quorvel/firebird-lock"));
    // The uid in the name keeps users who share the temp folder apart.
    candidates << QDir(QDir::tempPath()).filePath(QStringLiteral("quorvel-firebird-%1").arg(::getuid()));
    const QString folder = ownPrivateFolder(candidates);
    if (!folder.isEmpty())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
    return folder;
}

} // namespace quorvel::platform
