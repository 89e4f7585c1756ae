/*
 * Detects whether the running executable was installed by a package and, if so, fills a per-user
 * data folder that takes the place of the program folder the package cannot write.
 * executableIsPackaged caches its answer in a process-wide atomic, which setExecutableIsPackaged
 * can pin or reset. prepareDataFolder creates the data folder, gathers every file under the
 * settings folder plus the executable's DB_NOVO.FBD, and copies each one the target lacks through
 * copyOwnerOnly, stopping at the first failure. Targets are found with resolvePath, so an existing
 * file whose name differs only in case counts as present and is not copied again.
 */
#include "base/PackagedInstallation.h"

#include "base/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

namespace quorvel::packaged {

namespace {

// Tri-state cache: -1 means not asked yet, 0 not packaged, 1 packaged. Being atomic, it is always
// read as a whole value; two first callers may both compute it and store it.
std::atomic<int> g_packaged{-1};

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder = kOwnerOnlyFile | QFileDevice::ExeOwner;

// Copies `source` to `target` through a side file renamed into place, so a
// start that is interrupted leaves either no file or the whole one.
bool copyOwnerOnly(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = source + QStringLiteral(": ") + in.errorString();
        return false;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = QFileInfo(target).absolutePath() + QStringLiteral(": não foi possível criar a pasta");
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    // The copy is made owner read/write only, whatever permissions the source has.
    out.setPermissions(kOwnerOnlyFile);
    QByteArray chunk;
    // Reads in 1 MiB chunks. An empty read means either end of file or a read error, and the error
    // check below tells them apart.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            break;
    }
    if (in.error() != QFileDevice::NoError) {
        // Discards the side file, so a failed read leaves no partial target behind.
        out.cancelWriting();
        *error = source + QStringLiteral(": ") + in.errorString();
        return false;
    }
    if (!out.commit()) {
        *error = target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

} // namespace

bool isPackageFolder(const QString &executableFolder)
{
    return !executableFolder.isEmpty() && QFileInfo(QDir(executableFolder).filePath(QLatin1String(kMarkerFile))).isFile();
}

bool executableIsPackaged()
{
    int known = g_packaged.load();
    if (known < 0) {
        // Without a QCoreApplication the executable's folder is unknown, so the answer is "not
        // packaged", and that answer is cached too.
        known = QCoreApplication::instance() && isPackageFolder(QCoreApplication::applicationDirPath()) ? 1 : 0;
        g_packaged.store(known);
    }
    return known == 1;
}

void setExecutableIsPackaged(int packaged)
{
    // Any negative value resets to "ask again"; any other nonzero value counts as packaged, so 2
    // stores 1.
    g_packaged.store(packaged < 0 ? -1 : (packaged ? 1 : 0));
}

QString settingsFolder(const QString &executableFolder)
{
    // The folder need not exist: "/opt/quorvel" joined with "../../etc/quorvel" is cleaned to
    // "/etc/quorvel".
    return QDir::cleanPath(QDir(executableFolder).absoluteFilePath(QStringLiteral("../../etc/quorvel")));
}

QString userDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Quorvel"));
}

bool prepareDataFolder(const QString &executableFolder, const QString &settings, const QString &dataFolder,
                       QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // An existing folder keeps its permissions; only a folder created here is narrowed to
    // owner-only.
    if (!QFileInfo(dataFolder).isDir()) {
        if (!QDir().mkpath(dataFolder)) {
            *error = dataFolder + QStringLiteral(": não foi possível criar a pasta");
            return false;
        }
        QFile::setPermissions(dataFolder, kOwnerOnlyFolder);
    }

    QList<QPair<QString, QString>> copies; // source, path relative to the data folder
    if (QFileInfo(settings).isDir()) {
        const QDir base(settings);
        // Hidden files are included and subfolders are walked, but folders are not listed
        // themselves, since copyOwnerOnly creates each target's parent folder.
        QDirIterator it(settings, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            copies.append({source, base.relativeFilePath(source)});
        }
    }
    // The database template is added last, after the settings files, and is skipped quietly when
    // the executable's folder does not hold it.
    copies.append({QDir(executableFolder).filePath(QStringLiteral("DB_NOVO.FBD")), QStringLiteral("DB_NOVO.FBD")});

    for (const auto &[source, relative] : copies) {
        // Names are matched without regard to case, as every program path is.
        const QString target = resolvePath(dataFolder, relative);
        // A target that already exists is never overwritten, so files the user changed survive
        // later starts.
        if (QFileInfo::exists(target) || !QFileInfo::exists(source))
            continue;
        // The first failed copy stops the loop; files copied before it stay in place and are
        // skipped on the next call.
        if (!copyOwnerOnly(source, target, error))
            return false;
    }
    return true;
}

} // namespace quorvel::packaged
