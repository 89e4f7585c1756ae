#pragma once

#include <QString>

namespace quorvel {

// The program folder: QUORVEL_HOME when set; else, for a program installed
// by a package, the user's data folder (~/.local/share/Quorvel); else the
// executable's folder.
QString programFolder();
void setProgramFolder(const QString &folder); // tests and tools

// Joins a path written with backslashes or slashes ("\db\DB.FBD") to the
// program folder. Each existing component is matched without regard to case,
// so "\DB\DB.FBD" and "\db\DB.FBD" name the same file.
QString programPath(const QString &relative);

// Same matching, relative to any folder.
QString resolvePath(const QString &base, const QString &relative);

} // namespace quorvel
