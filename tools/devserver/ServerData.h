#pragma once

#include "demodata/DemoData.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel::devserver {

// A user of the server: a sales representative or a pharmacy installation,
// with its status ("S" active, "B" blocked, "N" inactive), authentication
// code, login CNPJs and customers.
using ServerUser = demo::User;

// Everything the server answers from: the distributor's whole data set and
// its users, and how to cut the data down to what one user receives.
struct ServerData
{
    demo::DataSet data;
    QList<ServerUser> users;
    QDate today;
    // The tables as they apply to one user (the user's customers, the
    // promotions valid for them, the active price tables given to them...).
    // Every table keeps the columns the server sends, in the server's order.
    std::function<demo::DataSet(const demo::DataSet &, const QString &userId)> selectForUser;

    const ServerUser *user(const QString &id) const;       // numeric comparison: "1" finds "0000000001"
    const ServerUser *userByCnpj(const QString &cnpj) const; // digits compared
};

// Table lookup by name, without regard to case.
const demo::Table *findTable(const demo::DataSet &data, const QString &name);
demo::Table *findTable(demo::DataSet &data, const QString &name);

// Builds the demo data set (deterministic for scale, seed and day).
ServerData makeServerData(demo::Scale scale, quint32 seed, const QDate &today);

// "small" / "large".
inline bool parseScaleName(const QString &text, demo::Scale *scale)
{
    return demo::parseScale(text, scale);
}

// The synchronised tables, in request order, with the key columns the
// server names in "Index".
struct TableInfo
{
    QString name;
    QString index;
};
const QList<TableInfo> &serverTables();
const TableInfo *serverTable(const QString &name); // without regard to case

} // namespace quorvel::devserver
