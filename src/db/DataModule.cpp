/*
 * Prepares the database file and then opens the main connection. create() closes any earlier
 * connection, completes a swap left as DB_BACKUP.FBD, copies DB_NOVO.FBD in when there is no live
 * file, and then connects, reporting problems through PopUpMessage. replaceFile makes each copy
 * through a side file, so the target is always either the old file or the new one.
 */
#include "db/DataModule.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "base/ProgramFolder.h"
#include "db/Connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace quorvel::db {

namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Copies `source` over `target` without ever leaving `target` missing or
// half-written: the copy goes to a side file that is then renamed into place.
bool replaceFile(const QString &source, const QString &target)
{
    const QString side = target + QStringLiteral(".novo");
    // A side file left by an earlier failed run is removed first, since QFile::copy does not
    // overwrite an existing file.
    QFile::remove(side);
    if (!QFile::copy(source, side))
        return false;
    QFile::setPermissions(side, QFile::ReadOwner | QFile::WriteOwner);
    const QString old = target + QStringLiteral(".antigo");
    QFile::remove(old);
    // The current target is moved aside rather than deleted, so it can be put back if the final
    // rename fails.
    if (QFile::exists(target) && !QFile::rename(target, old)) {
        QFile::remove(side);
        return false;
    }
    if (!QFile::rename(side, target)) {
        if (QFile::exists(old))
            QFile::rename(old, target);
        QFile::remove(side);
        return false;
    }
    QFile::remove(old);
    return true;
}

} // namespace

QString TDM::liveDatabasePath()
{
    return programPath(QStringLiteral("\\db\\DB.FBD"));
}

bool TDM::finishPendingSwap()
{
    const QString backup = programPath(QStringLiteral("\\DB\\DB_BACKUP.FBD"));
    if (!QFile::exists(backup))
        return false;
    // The backup is removed only once it is in place, so a failed copy is
    // tried again at the next start and the live file is never lost.
    if (!replaceFile(backup, liveDatabasePath()))
        return false;
    QFile::remove(backup);
    return true;
}

bool TDM::putFreshDatabase()
{
    const QString live = liveDatabasePath();
    const QString fresh = programPath(QStringLiteral("\\DB_NOVO.FBD"));
    // Acts only on a first install: a live file already in place, or no DB_NOVO.FBD, leaves
    // everything as it is.
    if (QFile::exists(live) || !QFile::exists(fresh))
        return false;
    QDir().mkpath(QFileInfo(live).absolutePath());
    QElapsedTimer clock;
    clock.start();
    const bool copied = replaceFile(fresh, live);
    if (copied)
        qCInfo(lcDb) << "Fresh database copied from DB_NOVO.FBD in" << clock.elapsed() << "ms";
    return copied;
}

TDM::Outcome TDM::create()
{
    closeConnection(kMainConnection);
    // The results of both steps are ignored; whether the live file exists afterwards decides what
    // follows.
    finishPendingSwap();
    putFreshDatabase();
    const QString live = liveDatabasePath();
    if (!QFile::exists(live)) {
        PopUpMessage(QStringLiteral("O arquivo de Banco de Dados: \r") + shownPath(live) + QStringLiteral("\", \r")
                         + QStringLiteral("não existe!"),
                     mtError, mbClose, mrClose);
        return Outcome::Terminate;
    }
    QString error;
    if (openConnection(kMainConnection, live, &error))
        return Outcome::Connected;
    // After the driver's error and a warning that the file may be held by another process, the
    // connection is tried once more; a second failure ends with Terminate.
    PopUpMessage(error, mtCustom, mbOK, mrOk);
    closeConnection(kMainConnection);
    PopUpMessage(QStringLiteral("Erro ao conectar no Banco de Dados\rO arquivo \"") + shownPath(live)
                     + QStringLiteral("\", \rpode estar sendo utilizado em outro processo!"),
                 mtError, mbClose, mrClose);
    if (openConnection(kMainConnection, live, &error))
        return Outcome::Connected;
    return Outcome::Terminate;
}

void TDM::destroy()
{
    closeConnection(kMainConnection);
}

} // namespace quorvel::db
