#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quorvel::demo {

// One table of the data set, with columns named as in the local schema.
struct Table
{
    QString name;
    QStringList columns;
    QList<QVariantList> rows;

    int column(const QString &columnName) const { return columns.indexOf(columnName); }
    // Value of `columnName` in row `row`; invalid when the column is unknown.
    QVariant value(qsizetype row, const QString &columnName) const;
};

// A user of the distributor's server: a sales representative or a pharmacy
// installation, with the customers it serves.
struct User
{
    QString id;             // "0000000001"
    QString name;           // NOME_USUARIO
    QString status;         // "S" active, "B" blocked, "N" inactive
    QString authentication; // AUTENTICACAO, handed out by the login
    QStringList cnpjs;      // CNPJs (formatted) that identify the user at login
    QStringList customerIds;

    bool isActive() const { return status == QLatin1String("S"); }
    bool isBlocked() const { return status == QLatin1String("B"); }
};

struct DataSet
{
    QList<Table> tables;
    QList<User> users;
    QDate today; // the day the data set was made for

    const Table *table(const QString &name) const;
    Table *table(const QString &name);
    const User *user(const QString &id) const;
    // The user whose login CNPJs include `cnpj` (formatted or digits only).
    const User *userByCnpj(const QString &cnpj) const;
};

enum class Scale { Small, Large };

// "small" / "large"; false for anything else.
bool parseScale(const QString &text, Scale *scale);

// A deterministic distributor's data set for `today`: products, customers,
// price tables, promotions, combos, taxes, blocks, stock, titles... and the
// users of the reference server ("0000000001" active, "0000000002" blocked,
// "0000000003" inactive).
//
// Every table holds the columns the server sends for it, in the server's
// order, without DATA_ATUALIZACAO. PARAMETROS holds one settings row per user
// (ID "1", told apart by USUARIO_ID). ESTOQUE_NOVO is not a server table: it
// is the back-in-stock list of a demo installation and a server leaves it out.
DataSet generate(Scale scale, quint32 seed, const QDate &today);

// The rows that apply to `userId`, as the table synchronisation would bring
// them: the user's customers and what hangs on them (price tables given to
// them, promotions without a customer list or listing one of them, blocks of
// their ids, cities and states, tax rows of their states, titles...), the
// whole product master and stock, and the user's own settings row. An unknown
// user gets empty tables.
DataSet forUser(const DataSet &data, const QString &userId);

// Tables the server synchronises, in request order.
const QStringList &synchronisedTables();

// Writes every commercial table (and the user's settings row) into a
// database that has the current schema, one transaction per table. Each
// table is emptied first; the settings row with ID "1" is updated (or
// inserted when there is none) with the server's values and the user's
// authentication code.
bool loadIntoDatabase(const DataSet &data, QSqlDatabase db, const QString &userId, QString *error);

// Document checks, for tests and the reference server.
QString formatCnpj(const QString &digits); // 14 digits -> "12.345.678/0001-95"
bool isValidCnpj(const QString &text);      // formatted or digits only
bool isValidEan13(const QString &code);

} // namespace quorvel::demo
