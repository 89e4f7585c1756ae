#pragma once

// Processes of the program that the tests did not start themselves: the
// copy a program starts when it restarts itself is found by the mark on
// its command line.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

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
// a copy being started, forked but not yet running the program.
inline QList<qint64> processesWithEnvironment(const QString &entry)
{
    QList<qint64> out;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile environ(proc.filePath(name + QStringLiteral("/environ")));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry.toUtf8()) && processRunning(pid))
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
