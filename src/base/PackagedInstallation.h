#pragma once

#include <QString>

namespace quorvel::packaged {

// A program installed by the system's package manager lives in a folder it
// cannot write (/opt/quorvel). The package marks that folder with this file;
// a folder installation (the demo's, an unpacked folder) has no such file.
inline constexpr const char *kMarkerFile = "quorvel.package";

// Whether `executableFolder` is a package's program folder (holds the marker).
bool isPackageFolder(const QString &executableFolder);

// Whether the running executable came with the package (asked once; tests
// may pin the answer).
bool executableIsPackaged();
void setExecutableIsPackaged(int packaged); // 1, 0, or -1 to ask again

// The installation files the package ships: `etc/quorvel` under the root
// the package was unpacked into, two levels above the executable's folder
// (/opt/quorvel gives /etc/quorvel).
QString settingsFolder(const QString &executableFolder);

// The user's data folder: $XDG_DATA_HOME/Quorvel, or ~/.local/share/Quorvel
// when that variable is unset or not an absolute path.
QString userDataFolder();

// Makes `dataFolder` a program folder (owner-only), copying what it misses:
// every file of `settingsFolder` at the same relative path (Config.ini,
// db/config.txt...) and DB_NOVO.FBD of `executableFolder`. Files already
// there are kept. Each copy lands under its name in one rename, owner-only.
bool prepareDataFolder(const QString &executableFolder, const QString &settingsFolder, const QString &dataFolder,
                       QString *error);

} // namespace quorvel::packaged
