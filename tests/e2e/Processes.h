#pragma once

// Processes of the program that the tests did not start themselves: the
// copy a program starts when it restarts itself is found by the mark on
// its command line.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::test {

// Whether process `pid` has not ended (a zombie has ended).
inline bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

// Running processes whose command line holds `argument`.
inline QList<qint64> processesWithArgument(const QString &argument)
{
    QList<qint64> out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(proc.filePath(name + QStringLiteral("/cmdline")));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(argument.toUtf8()) && processRunning(pid))
            out << pid;
    }
    return out;
}

// Running processes whose environment holds `entry` ("NAME=value"): also
// a copy being started, forked but not yet running the program. While a
// process is replacing its image, /proc shows neither its arguments nor its
// environment for a moment: `starting`, when given, gets the number of such
// processes running `program`, which may turn out to be one of those sought.
inline QList<qint64> processesWithEnvironment(const QString &entry, const QString &program = {}, int *starting = nullptr)
{
    QList<qint64> out;
    if (starting)
        *starting = 0;
    const QString image = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile environ(proc.filePath(name + QStringLiteral("/environ")));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        const QByteArray variables = environ.readAll();
        if (variables.split('\0').contains(entry.toUtf8()) && processRunning(pid))
            out << pid;
        else if (starting && variables.isEmpty() && !image.isEmpty()
                 && QFileInfo(proc.filePath(name + QStringLiteral("/exe"))).symLinkTarget() == image && processRunning(pid))
            ++*starting;
    }
    return out;
}

// Processes holding the file `path` open, by pid. Every thread's table is
// read: a process killed a moment ago has already shown its state as a
// zombie and dropped its arguments while its last threads still hold its
// files.
inline QList<qint64> processesHolding(const QString &path)
{
    QList<qint64> out;
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        const QDir tasks(proc.filePath(name + QStringLiteral("/task")));
        bool holds = false;
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir fds(tasks.filePath(task + QStringLiteral("/fd")));
            for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
                holds = holds || QFileInfo(fds.filePath(fd)).symLinkTarget() == target;
            if (holds)
                break;
        }
        if (holds)
            out << pid;
    }
    return out;
}

// The mark a copy restarted by process `pid` carries.
inline QString restartMark(qint64 pid)
{
    return QStringLiteral("--restarted-from=%1").arg(pid);
}

} // namespace quorvel::test
