#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace quorvel::db {

// Brings a database file into line with the schema lists: empties the
// commercial tables (parking the working order), drops and recreates the
// indexes and keys, creates or adjusts every table and column, adds the
// program's local indexes that are missing (db/LocalIndexes.h), recreates
// the views, repairs old order data and records the version.
//
// The statements run in a few transactions on the connection's attachment:
// the emptying (with the parking of the working order) in one, the dropping
// of keys and the table and column changes in another, the keys and views in
// a third. A transaction the engine refuses at its commit (the checks it
// makes only then: NOT NULL over stored NULLs, a key over duplicate rows) is
// rolled back and its step runs again one statement per transaction, so each
// such statement fails alone, as an ignored error.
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
    ~SchemaUpgrade();
    SchemaUpgrade(const SchemaUpgrade &) = delete;
    SchemaUpgrade &operator=(const SchemaUpgrade &) = delete;

    // Returns false after showing "Erro:\r..." when a step that must not fail
    // fails; the version is then left as it was.
    bool run(const QString &version);

    // Called with each statement before it runs (to replay them elsewhere).
    void setStatementObserver(std::function<void(const QString &)> observer) { m_statementObserver = std::move(observer); }

    static const QStringList &clearingList();
    static const QStringList &legacyIndexes();

private:
    class Statements;
    struct Column
    {
        QString type;
        bool notNull = false;
    };

    bool exec(const QString &sql, QString *error = nullptr);
    bool grouped(const std::function<bool(QString *)> &step, QString *error);
    void clearTables();
    void parkWorkingOrderAndClearProducts();
    void dropConstraints();
    bool upgradeColumns(QString *error);
    bool createConstraintsAndViews(QString *error);
    void createLocalIndexes();
    void repairOrders();
    bool recordVersion(const QString &version);
    bool readColumns(QString *error);
    void say(const QString &text);
    void progress(int position, int maximum);

    QSqlDatabase m_db;
    Hooks m_hooks;
    std::function<void(const QString &)> m_statementObserver;
    std::unique_ptr<Statements> m_statements;
    // What the file holds, read once per step and kept up to date with the
    // step's own statements (they are not visible to another transaction
    // before their commit): relation names, and the columns by
    // "TABLE.COLUMN".
    QSet<QString> m_relations;
    QHash<QString, Column> m_columns;
};

} // namespace quorvel::db
