#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel::db {

// Indexes this program adds for its own statements. They are not part of the
// constraint list: no peer, server or file format sees them, the upgrade
// creates them when they are missing and never drops them.

// The rows of PRODUTOS that hold working-order state: a quantity, a combo
// mark, or a block flag other than 'N'. The index on this expression lets
// the clearing, the kit check and the order refresh visit those few rows
// instead of the whole table. A statement must carry the condition exactly
// as written here (the database matches the expression, not its meaning);
// unqualified column names, so PRODUTOS must not carry an alias.
QString workingRowCondition();
// The rows of PRODUTOS in the order being built: a quantity or a combo mark.
// Every working-order statement but the clearing looks only at these; with
// a second index on this narrower expression they stay a few rows even
// when the block flags of a whole synchronised table are still empty.
// Written into statements like workingRowCondition().
QString orderRowCondition();
// The local indexes on PRODUTOS, by name.
QStringList localIndexNames();

// Creates every missing local index; true when all exist afterwards.
bool ensureLocalIndexes(const QSqlDatabase &db, QString *error = nullptr);

} // namespace quorvel::db
