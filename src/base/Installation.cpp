/*
 * Reads the company name from the installation's text file, and reads and writes Config.ini
 * through QSettings in INI format. Every config accessor opens a fresh QSettings on configPath(),
 * so nothing is cached between calls. A ConfigKey pairs a key with the fallback used when the file
 * lacks it.
 */
#include "base/Installation.h"

#include "base/ProgramFolder.h"

#include <QFile>
#include <QSettings>
#include <QStringDecoder>

namespace quorvel::installation {

QString readCompanyName()
{
    QFile file(programPath(QStringLiteral("\\db\\config.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray line = file.readLine();
    // Strips CR and LF in any order, e.g. "ACME\r\n" gives "ACME".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(line);
    // A line that is not valid UTF-8 is read as Latin-1 instead.
    if (utf8.hasError())
        text = QString::fromLatin1(line);
    // The result is null only when the file cannot be opened. An empty first line gives an empty,
    // non-null string, which applicationTitle turns into "Quorvel ".
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QString applicationTitle(const QString &companyName)
{
    if (companyName.isNull())
        return QString();
    return QStringLiteral("Quorvel ") + companyName;
}

QString configPath()
{
    return programPath(QStringLiteral("Config.ini"));
}

QVariant configValue(const QString &key, const QVariant &fallback)
{
    QSettings settings(configPath(), QSettings::IniFormat);
    return settings.value(key, fallback);
}

namespace config {

ConfigKey defaultTerm(int n)
{
    return {QStringLiteral("Padrao/Prazo%1").arg(n), n == 1 ? QStringLiteral("7") : QStringLiteral("0")};
}

ConfigKey gridWidths(const QString &grid, int fontSize)
{
    return {QStringLiteral("Padrao/Colunas_%1_%2").arg(grid).arg(fontSize), {}};
}

} // namespace config

QVariant configValue(const ConfigKey &key)
{
    return configValue(key.name, key.fallback);
}

void setConfigValue(const ConfigKey &key, const QVariant &value)
{
    setConfigValue(key.name, value);
}

void setConfigValue(const QString &key, const QVariant &value)
{
    const QString path = configPath();
    const bool existed = QFile::exists(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    if (!existed)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool protectConfig()
{
    const QString path = configPath();
    if (!QFile::exists(path))
        return true;
    const QFileDevice::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Nothing is done when no group or other bit is set. Otherwise all bits are replaced with
    // owner read and write, which drops owner execute too.
    if (!(QFile::permissions(path) & others))
        return true;
    return QFile::setPermissions(path, ownerOnly);
}

QString databasePassword()
{
    return configValue(config::DatabasePassword).toString();
}

} // namespace quorvel::installation
