#pragma once

#include <QString>

namespace quorvel::platform {

// The database engine's own services, used when the engine is replaced and
// the database has to be converted: a backup taken by the engine that wrote
// the file, restored by the engine that will read it. Both run in process
// (embedded engine) as SYSDBA with the installation's database password.

// Version of the client library in use ("3.0"), from its version text
// ("LI-V6.3.11.33637 Firebird 3.0"); empty when the text has none.
QString clientVersion();

// Backs `database` up into `backupFile` (an existing backup file is
// replaced). `error` gets the engine's text on failure.
bool backupDatabase(const QString &database, const QString &backupFile, const QString &password, QString *error = nullptr);

// Restores `backupFile` into a new database file `database`, which must not
// exist yet.
bool restoreDatabase(const QString &backupFile, const QString &database, const QString &password,
                     QString *error = nullptr);

} // namespace quorvel::platform
