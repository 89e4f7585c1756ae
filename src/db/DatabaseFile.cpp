/*
 * Creates a new database file directly through the engine's C client interface, without a Qt
 * connection, and leaves it holding one empty table.
 */
#include "db/DatabaseFile.h"

#include <ibase.h>

#include <cstring>
#include <filesystem>

namespace quorvel::db {

namespace {

std::string statusText(const ISC_STATUS *status)
{
    std::string text;
    char buffer[512];
    const ISC_STATUS *p = status;
    while (fb_interpret(buffer, sizeof buffer, &p) > 0) {
        if (!text.empty())
            text += "\n";
        text += buffer;
    }
    return text;
}

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        // Doubles each single quote so the text stays one SQL literal: a'b becomes 'a''b'.
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

} // namespace

bool createDatabaseFile(const std::string &path, const std::string &password, std::string *error)
{
    if (std::filesystem::exists(path)) {
        if (error)
            *error = "O arquivo já existe: " + path;
        return false;
    }
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    std::string sql = "CREATE DATABASE " + quoted(path) + " USER 'SYSDBA'";
    if (!password.empty())
        sql += " PASSWORD " + quoted(password);
    sql += " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
    // With zero database and transaction handles, this statement creates the file and leaves db
    // attached to it.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr)) {
        if (error)
            *error = statusText(status);
        return false;
    }
    bool ok = true;
    // The table is created and committed in a transaction of its own. A failure there is kept in
    // ok rather than returned at once, so the attachment below is still detached.
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr) == 0) {
        const char *ddl = "CREATE TABLE PARAMETROS (ID VARCHAR(1))";
        if (isc_dsql_execute_immediate(status, &db, &tr, 0, ddl, SQL_DIALECT_V6, nullptr)) {
            ok = false;
            if (error)
                *error = statusText(status);
            isc_rollback_transaction(status, &tr);
        } else if (isc_commit_transaction(status, &tr)) {
            ok = false;
            if (error)
                *error = statusText(status);
        }
    } else {
        ok = false;
        if (error)
            *error = statusText(status);
    }
    isc_detach_database(status, &db);
    // A half-built file is deleted so that a later call does not fail on the exists check.
    if (!ok)
        std::filesystem::remove(path);
    return ok;
}

} // namespace quorvel::db
