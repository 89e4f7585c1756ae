#pragma once

#include <QLoggingCategory>
#include <QString>

// One logging category per area. Every error that is caught and not shown to
// the user is written under its area's category, so that the log file a
// support call asks for tells what went wrong. Never log a token, a password
// or a key.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcOrder)
Q_DECLARE_LOGGING_CATEGORY(lcOrders)
Q_DECLARE_LOGGING_CATEGORY(lcSync)
Q_DECLARE_LOGGING_CATEGORY(lcIntegration)
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcPromo)
Q_DECLARE_LOGGING_CATEGORY(lcCatalog)
Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace quorvel {

// The text of the exception being handled, for a catch (...) block that
// logs what it caught.
QString currentExceptionText();

} // namespace quorvel
