/*
 * Looks for a running remote-support process by scanning /proc, reads its version from a file
 * beside its executable, and picks one outcome. The process is left running, or sent SIGTERM, or
 * the copy in the program folder is started. The outcome comes back as an Action for the caller to
 * act on.
 */
#include "platform/RemoteSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace quorvel::platform {

namespace {

// A running remote-support process: its pid, or 0.
qint64 runningPid()
{
    const QDir proc(QStringLiteral("/proc"));
    // Every numeric /proc entry is a process; its comm file is compared trimmed and lowercased, so
    // case does not matter. Unreadable entries are skipped, and the first match wins.
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed().toLower();
        if (name == "teamviewer")
            return pid;
    }
    return 0;
}

// Major version of the running program, from the "version" file that its
// installation keeps beside the executable; empty when unknown.
QString runningVersion(qint64 pid)
{
    // /proc/<pid>/exe links to the executable; the version file is looked for in its folder.
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)));
    QFile version(exe.absolutePath() + QStringLiteral("/version"));
    if (!version.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(version.readAll()).trimmed();
}

} // namespace

RemoteSupport::Action RemoteSupport::activate(const QString &programFolder)
{
    if (const qint64 pid = runningPid()) {
        const QString version = runningVersion(pid);
        // An unknown version is treated as the wanted one; any text starting with "11", such as
        // "11.0.5", counts as major 11.
        if (version.isEmpty() || version.startsWith(QLatin1String("11")))
            return Action::ShownRunning;
        ::kill(pid_t(pid), SIGTERM);
        return Action::ClosedOtherVersion;
    }
    // The names are tried in order, and the first existing executable is started detached with the
    // program folder as working folder.
    for (const QString &name : {QStringLiteral("TeamViewer"), QStringLiteral("teamviewer"), QStringLiteral("TeamViewer.exe")}) {
        const QFileInfo file(QDir(programFolder).filePath(name));
        if (file.exists() && file.isExecutable()) {
            QProcess::startDetached(file.absoluteFilePath(), {}, programFolder);
            return Action::StartedLocal;
        }
    }
    return Action::Missing;
}

} // namespace quorvel::platform
