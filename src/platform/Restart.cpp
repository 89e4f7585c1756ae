#include "platform/Restart.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvel::platform {

namespace {

const QString kMark = QStringLiteral("--restarted-from=");

// Marks every descriptor above the standard three close-on-exec: the new
// copy must not inherit the database file (the engine's lock on it lives
// as long as any copy of the descriptor) or any other lock of this one.
void keepDescriptorsFromChildren()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok || fd <= 2)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// Whether `pid` names a process that has not ended (a zombie has ended).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || (line.at(close + 2) != 'Z' && line.at(close + 2) != 'X');
}

} // namespace

QStringList restartArguments(const QStringList &arguments, qint64 pid)
{
    QStringList out;
    for (const QString &argument : arguments)
        if (!argument.startsWith(kMark))
            out << argument;
    out << kMark + QString::number(pid);
    return out;
}

std::optional<qint64> restartedFrom(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (!argument.startsWith(kMark))
            continue;
        bool ok = false;
        const qint64 pid = argument.mid(kMark.size()).toLongLong(&ok);
        if (ok && pid > 0)
            return pid;
    }
    return std::nullopt;
}

bool startRestartedCopy(const QString &executable, const QStringList &arguments, const QString &workingFolder)
{
    keepDescriptorsFromChildren();
    return QProcess::startDetached(executable, restartArguments(arguments, qint64(::getpid())), workingFolder);
}

bool waitForProcessEnd(qint64 pid, int timeoutMs)
{
    if (pid <= 0 || pid == qint64(::getpid()))
        return true;
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0) {
        // Readable once the process has ended.
        pollfd watch{fd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&watch, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        } while (ready < 0 && errno == EINTR && !deadline.hasExpired());
        ::close(fd);
        return ready > 0;
    }
    if (errno == ESRCH)
        return true;
#endif
    while (running(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace quorvel::platform
