#pragma once

#include <QString>

namespace quorvel::platform {

// Start with the session: an entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart, ~/.config/autostart by default).
QString autostartFile(const QString &title);
bool setAutostart(const QString &title, const QString &executable, const QString &programFolder, bool enabled);
bool hasAutostart(const QString &title);

} // namespace quorvel::platform
