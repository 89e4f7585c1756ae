// Creates an empty database file with the settings table, the starting point
// that the schema upgrade brings to the current schema.
#include "db/DatabaseFile.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s ARQUIVO.FBD [SENHA]\n", argv[0]);
        return 2;
    }
    std::string error;
    const std::string password = argc > 2 ? argv[2] : std::string();
    if (!quorvel::db::createDatabaseFile(argv[1], password, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
