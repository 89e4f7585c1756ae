#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace quorvel::db {

// Brings a database file into line with the schema lists: empties the
// commercial tables (parking the working order), drops and recreates the
// indexes and keys, creates or adjusts every table and column, adds the
// program's local indexes that are missing (db/LocalIndexes.h), recreates
// the views, repairs old order data and records the version.
//
// Every step can be ended by a killed process and run again: the emptying
// and the repairs give the same result when repeated, the schema steps look
// at what is there first, the working order is parked in one transaction
// with the emptying of PRODUTOS and never over rows already parked, and the
// version is recorded last, so an interrupted upgrade runs again whole.
class SchemaUpgrade
{
public:
    struct Hooks
    {
        std::function<void(const QString &)> message;      // message line
        std::function<void(int position, int maximum)> progress;
    };

    SchemaUpgrade(QSqlDatabase db, Hooks hooks = {});

    // Returns false after showing "Erro:\r..." when a step that must not fail
    // fails; the version is then left as it was.
    bool run(const QString &version);

    static const QStringList &clearingList();
    static const QStringList &legacyIndexes();

private:
    bool exec(const QString &sql, QString *error = nullptr);
    void clearTables();
    void parkWorkingOrderAndClearProducts();
    void dropConstraints();
    bool upgradeColumns(QString *error);
    void createConstraints();
    void createLocalIndexes();
    bool createViews(QString *error);
    void repairOrders();
    bool recordVersion(const QString &version);
    QString currentType(const QString &table, const QString &column, bool *exists, bool *notNull);
    void say(const QString &text);
    void progress(int position, int maximum);

    QSqlDatabase m_db;
    Hooks m_hooks;
};

} // namespace quorvel::db
