#pragma once

#include <string>

namespace quorvel::db {

// Creates a new database file (UTF8, 16384-byte pages) holding only an empty
// PARAMETROS table. Fails when the file already exists.
bool createDatabaseFile(const std::string &path, const std::string &password, std::string *error);

} // namespace quorvel::db
