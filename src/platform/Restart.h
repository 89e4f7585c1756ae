#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::platform {

// The program starting itself again (after downloaded files, an update, a
// changed setting). The new copy is told this process's id on its command
// line and waits until this process has ended, so that it never finds the
// database still held by the copy it replaces.

// Starts `executable` detached with `arguments` (this copy's own, without
// a restart mark of their own) and the mark naming this process. No
// descriptor of this process (the database file, the single-instance
// lock) is passed on to the new copy. False when it could not be started.
bool startRestartedCopy(const QString &executable, const QStringList &arguments, const QString &workingFolder);

// The arguments with the mark for process `pid`, any earlier mark removed.
QStringList restartArguments(const QStringList &arguments, qint64 pid);
// The process a copy was restarted from, when its arguments carry the mark.
std::optional<qint64> restartedFrom(const QStringList &arguments);

// Waits until process `pid` has ended (or is gone), at most `timeoutMs`;
// true when it has ended.
bool waitForProcessEnd(qint64 pid, int timeoutMs);

} // namespace quorvel::platform
