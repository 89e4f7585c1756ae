/*
 * Defines one logging category per area of the program, each under its own name, so each area's
 * output can be switched on or filtered separately.
 */
#include "app/Log.h"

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
