/*
 * Generates the demo data set for the scale, seed and date, copies its users, and selects each
 * user's rows with demo::forUser.
 */
#include "ServerData.h"

namespace quorvel::devserver {

ServerData makeServerData(demo::Scale scale, quint32 seed, const QDate &today)
{
    ServerData sd;
    sd.data = demo::generate(scale, seed, today);
    sd.users = sd.data.users;
    sd.today = today;
    sd.selectForUser = [](const demo::DataSet &all, const QString &userId) { return demo::forUser(all, userId); };
    return sd;
}

} // namespace quorvel::devserver
