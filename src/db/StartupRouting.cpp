#include "db/StartupRouting.h"

#include "base/Log.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"

namespace quorvel::db {

StartupRoute routeForUser(const QString &userId)
{
    const QString id = userId.trimmed();
    bool numeric = false;
    id.toLongLong(&numeric);
    return id.isEmpty() || !numeric ? StartupRoute::FirstRun : StartupRoute::FullSynchronisation;
}

StartupRouting::StartupRouting(QSqlDatabase db, QString programVersion, Hooks hooks)
    : m_db(std::move(db)), m_programVersion(std::move(programVersion)), m_hooks(std::move(hooks))
{ }

void StartupRouting::say(const QString &text) const
{
    if (m_hooks.message)
        m_hooks.message(text);
}

StartupRoute StartupRouting::run(bool closingAsksToQuit)
{
    SettingsStore settings(m_db);
    QString version;
    try {
        if (const std::optional<SettingsRecord> row = settings.read())
            version = row->text(setting::Versao);
    } catch (const DbError &e) {
        // No settings row to read (a database without the table): the
        // first-run window, unless closing is meant to ask first.
        qCWarning(lcDb) << "Reading the settings row at start-up failed:" << e.message();
        say(kUpgradeMessage);
        return closingAsksToQuit ? StartupRoute::Stay : StartupRoute::FirstRun;
    }

    if (version != m_programVersion) {
        say(kUpgradeMessage);
        if (m_hooks.upgrade && !m_hooks.upgrade())
            qCWarning(lcDb) << "The schema upgrade failed; it runs again at the next start";
    }

    // The last full synchronisation is cleared once the schema is current
    // (an older file may not have the column yet).
    try {
        settings.forgetLastFullUpdate();
    } catch (const DbError &e) {
        qCWarning(lcDb) << "Clearing the last full synchronisation failed:" << e.message();
    }

    // The routing goes on after a failed upgrade as after a successful one.
    QString userId;
    try {
        userId = settings.userId();
    } catch (const DbError &e) {
        qCWarning(lcDb) << "Reading the user after the upgrade failed:" << e.message();
    }
    return routeForUser(userId);
}

} // namespace quorvel::db
