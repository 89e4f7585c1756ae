#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::sync::updates {

// Texts of the restart notice.
QString programRestartText(); // after a program update
QString filesRestartText();   // after file downloads

// Stamp of a replaced backup: two-digit day, month, four-digit year,
// two-digit hour, the minute without leading zero, "I", two-digit seconds
// (08:05:09 on 14/12/2026 gives "14122026085I09").
QString backupStamp(const QDateTime &moment);

// Where a file named by the server goes: `name` (written with "\" or "/")
// below `folder`, matched without regard to case like every program path.
// Nothing for an empty name, a name with "." or ".." parts, empty parts, an
// absolute path, a drive or a colon, control characters, or (without
// `subfolders`) any folder part at all.
std::optional<QString> confinedPath(const QString &folder, const QString &name, bool subfolders = true);

// Whether `name` is one of `list` (separators and case ignored).
bool listedName(const QStringList &list, const QString &name);

// The check of a downloaded executable against the installation's public
// key (Config.ini, Atualizacao/ChavePublica: base64 of the 32-byte Ed25519
// key). `signature` is the detached signature's 64 bytes.
enum class Signature { Valid, NoKey, BadKey, Missing, Invalid };
Signature checkSignature(const QByteArray &bytes, const std::optional<QByteArray> &signature,
                         const QString &publicKeyBase64);
QString publicKeySetting(); // the configured key text
// The update window's text for a refused update; empty for Valid.
QString refusalText(Signature result);

// A program installed by a package is not replaced: the user is told the
// version the server offers (empty when the answer names none).
QString packagedUpdateText(const QString &version);
bool executableFromPackage(); // the running executable's folder is a package's

// The executable that is replaced and started again. It is taken from the
// application the first time it is asked for (before any rename); tests
// point it at a stand-in file.
QString runningExecutable();
void setRunningExecutable(const QString &path);

// The version text of the database engine ("3.0.11"), from the engine
// itself, else the client library's ("3.0"); tests may pin it.
QString engineVersion(QSqlDatabase db);
void setEngineVersionOverride(const QString &version); // empty: ask the engine
int majorVersion(const QString &version);

} // namespace quorvel::sync::updates
