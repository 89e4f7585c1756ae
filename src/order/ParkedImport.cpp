/*
 * Runs an integration import with the user's working order set aside. It tries the parking lock
 * without waiting and holds it until return. It recovers an interrupted run, then either finishes
 * the order under edit or parks it, and finally imports and restores.
 */
#include "order/ParkedImport.h"

#include "db/Connection.h"
#include "order/OrderMessages.h"
#include "order/WorkingOrder.h"

#include <mutex>

namespace quorvel::order {

bool runParkedImport(const QSqlDatabase &db, const std::function<void()> &finishOrder,
                     const std::function<void()> &import)
{
    std::unique_lock parking(WorkingOrder::parkingLock(), std::try_to_lock);
    if (!parking.owns_lock())
        return false;
    WorkingOrder working(db);
    bool parked = false;
    bool imported = false;
    try {
        working.recoverInterruptedRun();
        if (working.waitsForProductSynchronisation())
            return false;
        if (working.orderUnderEdit()) {
            if (finishOrder)
                finishOrder();
        } else {
            working.park();
            parked = true;
        }
        if (import)
            import();
        // This is set before the restore, so a database error while restoring still reports that
        // the import ran.
        imported = true;
        if (parked)
            working.restore();
    } catch (const db::DbError &e) {
        notice(e.message(), mtError);
    }
    return imported;
}

} // namespace quorvel::order
