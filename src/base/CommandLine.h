#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// "--version" and "--help" (also "-v" and "-h") are answered on the terminal
// without starting the windows; the first of them on the command line
// decides. Any other argument is left to Qt and the program starts.
std::optional<QString> commandLineAnswer(int argc, const char *const *argv);

// "--support-bundle FILE" or "--support-bundle=FILE": the file the support
// bundle goes to (an empty text when the option has no file name); nothing
// when the option is not there.
std::optional<QString> supportBundleArgument(int argc, const char *const *argv);

QString versionText(); // "Quorvel 1.0.0.1\n"
QString helpText();

} // namespace quorvel
