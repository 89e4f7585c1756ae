/*
 * Defines the logging categories declared in Log.h and a helper that turns the exception in flight
 * into text.
 */
#include "base/Log.h"

Q_LOGGING_CATEGORY(lcApp, "quorvel.app")
Q_LOGGING_CATEGORY(lcDb, "quorvel.db")
Q_LOGGING_CATEGORY(lcOrder, "quorvel.order")
Q_LOGGING_CATEGORY(lcOrders, "quorvel.orders")
Q_LOGGING_CATEGORY(lcSync, "quorvel.sync")
Q_LOGGING_CATEGORY(lcIntegration, "quorvel.integration")
Q_LOGGING_CATEGORY(lcConfig, "quorvel.config")
Q_LOGGING_CATEGORY(lcPlatform, "quorvel.platform")
Q_LOGGING_CATEGORY(lcPromo, "quorvel.promo")
Q_LOGGING_CATEGORY(lcCatalog, "quorvel.catalog")
Q_LOGGING_CATEGORY(lcUi, "quorvel.ui")

#include <exception>

namespace quorvel {

QString currentExceptionText()
{
    try {
        // Rethrows the exception in flight to learn its type. A std::exception gives what() read
        // as UTF-8, anything else gives a fixed text, and with no exception in flight the call
        // falls through to "no exception".
        if (const std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
    return QStringLiteral("no exception");
}

} // namespace quorvel
