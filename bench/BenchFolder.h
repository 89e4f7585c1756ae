#pragma once

#include "base/Clock.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace quorvel::bench {

// A benchmark's program folder: a temporary one with its "db" folder, and
// the clock fixed on the demo day.
inline void useProgramFolder(const QTemporaryDir &home, const QDate &today)
{
    QDir(home.path()).mkpath(QStringLiteral("db"));
    setProgramFolder(home.path());
    Clock::setFixed(QDateTime(today, QTime(10, 0)));
}

// A copy of `source` as the program's database, opened as the main
// connection.
inline bool openCopyAsProgramDatabase(const QTemporaryDir &home, const QString &source, QString *error)
{
    const QString path = home.filePath(QStringLiteral("db/DB.FBD"));
    QFile::copy(source, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return db::openConnection(db::kMainConnection, path, error);
}

} // namespace quorvel::bench
