#pragma once

#include <QString>

namespace quorvel::platform {

// The embedded database engine keeps its lock files in one folder, by
// default /tmp/firebird, shared by every user of the computer: the first
// user's folder is not writable by the next one, whose program then cannot
// open its own database. This points the engine at a folder of the user's
// own (FIREBIRD_LOCK), made owner-only: $XDG_RUNTIME_DIR/quorvel-firebird,
// else the user's cache folder, else a folder named after the user id in
// the temporary folder. Must run before the engine is loaded (the first
// connection), while the process has no other thread. A FIREBIRD_LOCK set
// by the environment is kept. Returns the folder in use; empty when none
// could be made (the engine's default then stays).
//
// The engine's temporary files (FIREBIRD_TMP, else TMPDIR, else /tmp) need
// nothing of the kind: it makes them with names of their own in a folder
// every user may write.
QString useOwnEngineLockFolder();

// The same choice for the given places, without touching the environment:
// the first of them that is, or can be made, a folder owned by this user
// with nobody else's access; empty when none can.
QString ownPrivateFolder(const QStringList &candidates);

} // namespace quorvel::platform
