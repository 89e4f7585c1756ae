#pragma once

#include <QString>
#include <QVariant>

namespace quorvel {

// The installation's own files: the company file and Config.ini.
namespace installation {

// First line of \db\config.txt, or a null string when it cannot be read.
// The file is normally ANSI; a file that is valid UTF-8 is read as such.
QString readCompanyName();

// "Quorvel " + company name, or empty when the company file is unreadable.
QString applicationTitle(const QString &companyName);

QString configPath();
QVariant configValue(const QString &key, const QVariant &fallback = QVariant());
void setConfigValue(const QString &key, const QVariant &value);
// Config.ini holds the database password and the server credentials: makes
// it readable by its owner alone when it is not already. Returns false when
// the file exists and its permissions could not be narrowed.
bool protectConfig();

QString databasePassword(); // Banco/Senha

} // namespace installation
} // namespace quorvel
