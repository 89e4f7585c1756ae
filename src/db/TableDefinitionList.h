#pragma once

#include "db/TableDefinition.h"

#include <vector>

// The list of table definitions and the follow-ups the storage layer defines
// itself (TableDefinitions.cpp), read by TableDefinition.cpp.
namespace quorvel::db::detail {

// The synchronised tables, in the order of the list.
const std::vector<TableDefinition::Entry> &tableEntries();

// Adds the follow-ups that need nothing above this layer through `add`.
void addStorageFollowUps(const std::function<void(const TableName &, TableFollowUpFactory)> &add);

} // namespace quorvel::db::detail
