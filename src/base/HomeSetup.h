#pragma once

#include <QStringList>

namespace quorvel::home {

// Files the file download keeps in the program folder, in request order.
const QStringList &runtimeFiles();
// Files of the database engine, relative to the program folder.
const QStringList &engineFiles();
// Folders created at start, relative to the program folder.
const QStringList &standardFolders();

// Deletes what earlier updates set aside: "*Deletar*" files of the program
// folder, \VaturDeletar.exe (up to `attempts` tries, one second apart),
// "Deletar"+name beside each engine file, \Orvikcli.exe and \DB.FBD.
void removeUpdateLeftovers(int attempts = 10);

// Creates the standard folders that are missing.
void createStandardFolders();

} // namespace quorvel::home
