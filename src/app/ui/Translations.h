#pragma once

class QCoreApplication;

namespace quorvel {

// Brazilian Portuguese for Qt's own texts (dialogs, menus, line edits):
// Qt's translations plus a table of the program's own for what they lack.
void installTranslations(QCoreApplication &app);

// The program's own table, for tests: the translation of `source` in
// `context`, or an empty string.
const char *ownTranslation(const char *context, const char *source);

} // namespace quorvel
