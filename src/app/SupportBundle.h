#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the distributor's help desk asks for: one file with the program's
// logs, the versions of the program and its libraries and the database's
// table row counts. No password, token or key goes in: the logs are masked
// again (and every secret value Config.ini holds is masked wherever it
// appears), Config.ini goes in with its secret values masked, and of the
// settings record only a few dates and the version.
namespace quorvel::support {

struct BundleEntry
{
    QString name; // path inside the bundle, below its folder
    QByteArray bytes;
};

// The values of Config.ini's secret keys (passwords, tokens, keys), to be
// masked wherever they appear.
QStringList configSecrets(const QString &configPath);
// `text` with the log masking applied and every one of `secrets` (of at
// least three characters) replaced by "***".
QString maskSecrets(const QString &text, const QStringList &secrets);
// Config.ini with the value of every key named like a secret replaced.
QByteArray maskedConfig(const QByteArray &ini);

// The bundle's entries for the program folder in use: logs/quorvel.log*,
// versoes.txt, banco.txt (table row counts; the reason when the database
// could not be opened) and Config.ini (masked).
QList<BundleEntry> supportBundleEntries();

// A gzip-compressed tar archive of `entries`, each under `folder`/.
QByteArray tarGz(const QString &folder, const QList<BundleEntry> &entries, const QDateTime &moment);
// The entries of a gzip-compressed tar archive (for reading a bundle back);
// empty when the bytes are not one.
QList<BundleEntry> readTarGz(const QByteArray &bytes);

// Writes the bundle to `path` in one step (a file that is there already is
// replaced only when the new one is complete). False with `error` set when it
// could not be written.
bool writeSupportBundle(const QString &path, QString *error);

} // namespace quorvel::support
