#pragma once

#include <QString>

namespace quorvel::db {

// The data module: finishes a database swap prepared by an update, puts a
// fresh database in place when there is none, and opens the main connection.
class TDM
{
public:
    enum class Outcome { Connected, Terminate };

    // Runs the creation steps; messages go through PopUpMessage.
    static Outcome create();

    // Step by step, for tests.
    static bool finishPendingSwap();   // true when a swap happened
    static bool putFreshDatabase();    // true when DB_NOVO.FBD was copied
    static QString liveDatabasePath(); // program folder + db/DB.FBD

    static void destroy();
};

} // namespace quorvel::db
