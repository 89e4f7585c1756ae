#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace quorvel::db {

// Where the start-up window sends the user once the database is ready.
enum class StartupRoute {
    FirstRun,            // no user is known: the first-run window
    FullSynchronisation, // a full synchronisation shown in the progress window
    Stay,                // the settings row could not be read while closing asks to quit
};

// An empty user id, or one that is not a number, needs the first-run window.
StartupRoute routeForUser(const QString &userId);

// The start-up window's run: forces the next synchronisation to be a full
// one, upgrades the schema when the database was last upgraded for another
// program version, and decides where to go.
class StartupRouting
{
public:
    struct Hooks
    {
        std::function<void(const QString &)> message; // the window's message line
        std::function<bool()> upgrade;                // runs the schema upgrade; its success
    };

    StartupRouting(QSqlDatabase db, QString programVersion, Hooks hooks);

    // `closingAsksToQuit`: the window is in a state where closing it asks
    // whether to leave the program; an unreadable settings row then leaves
    // the window where it is.
    StartupRoute run(bool closingAsksToQuit = false);

    static inline const QString kUpgradeMessage = QStringLiteral("Atualizando versão. Aguarde");

private:
    void say(const QString &text) const;

    QSqlDatabase m_db;
    QString m_programVersion;
    Hooks m_hooks;
};

} // namespace quorvel::db
