/*
 * Creates, removes or checks a desktop autostart entry whose file name comes from the title;
 * autostartFile gives the one path all three use.
 */
#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace quorvel::platform {

QString autostartFile(const QString &title)
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    QString name = title.toLower();
    // Lowercased first; then every run of other characters becomes one hyphen, so "Quorvel Vendas
    // 2" becomes "quorvel-vendas-2".
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return base + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

namespace {
// Wraps the path in double quotes and backslash-escapes backslash, quote, backtick and dollar.
// Backslashes are done first so that the escapes added afterwards are not doubled.
QString quoteExec(const QString &path)
{
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    escaped.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
} // namespace

bool setAutostart(const QString &title, const QString &executable, const QString &programFolder, bool enabled)
{
    const QString file = autostartFile(title);
    // Disabling counts as success when the file is already absent or is removed.
    if (!enabled)
        return !QFile::exists(file) || QFile::remove(file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=env QUORVEL_HOME=%2 %3\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(title, quoteExec(programFolder), quoteExec(executable));
    out.write(text.toUtf8());
    return true;
}

bool hasAutostart(const QString &title)
{
    return QFile::exists(autostartFile(title));
}

} // namespace quorvel::platform
