#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::sync::updates {

// A copy of the program started by a restart of the program does not
// restart by itself again: what it downloads is written and used from the
// next start on, so a server that keeps sending files cannot make the
// program restart over and over.
void setStartedByRestart(bool started);
bool startedByRestart();
// The update window's text when a restart is left for the next start.
QString restartLeftText();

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

// The signed list that comes with a program update ("Vatur.manifest", a
// JSON object: "Versao" the offered version, "Arquivos" an array of
// {"Nome", "Tamanho" bytes, "Sha256" hex}); "Vatur.manifest.sig" is the
// detached signature of its bytes with the update key.
struct Manifest
{
    struct File
    {
        QString name;
        qint64 size = -1;
        QByteArray sha256; // 32 bytes
    };
    QString version;
    QList<File> files;

    // `name` is listed (separators and case ignored) with these bytes' size
    // and SHA-256.
    bool lists(const QString &name, const QByteArray &bytes) const;
};
// Nothing for a text that is not such an object, or has no version.
std::optional<Manifest> parseManifest(const QByteArray &bytes);
// Compares dotted version texts part by part as numbers.
int compareVersions(const QString &a, const QString &b);

// Puts `downloaded` in place of the running executable: a copy of the
// running one becomes the backup (an earlier backup gets its time stamp),
// the new file is written whole beside it, and one rename replaces it. At
// every moment there is a whole executable under the program's name.
bool installProgram(const QString &downloaded, QString *why);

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
