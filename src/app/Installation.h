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

QString databasePassword(); // Banco/Senha

} // namespace installation
} // namespace quorvel
