#pragma once

#include "db/SettingsStore.h"
#include "db/TableGenerations.h"
#include "order/OrderHeader.h"
#include "order/OrderWindowRequest.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace quorvel {
class SessionSettings;
}

namespace quorvel::order {

// The lists every opening shows (the filter names, the customers), kept
// from one opening to the next while the tables they come from are
// unchanged.
struct OpeningLists
{
    db::KeptRead<QStringList> categories{{db::TableName::known(u"CATEGORIA")}};
    db::KeptRead<QStringList> manufacturers{{db::TableName::known(u"FABRICANTE"), db::TableName::known(u"PRODUTOS")}};
    db::KeptRead<QList<CustomerEntry>> customers{{db::TableName::known(u"CLIENTES"), db::TableName::known(u"ESTADOS")}};
};

// Everything the order window shows when it opens, worked out without a
// widget: the settings it needs, the filter lists, the customers and tables
// with the ones to select, the order number (of the order under edit, or
// the next one), the payment terms to start from and what the request asks
// for afterwards.
struct OrderOpening
{
    enum class Focus { Customer, Table, Search };

    // The closed-package columns, read afresh (another window may have
    // changed them since the settings were cached).
    db::ClosedPackage closedPackage;
    QString headerColour; // a colour name (COR_PADRAO)

    QStringList categories;
    QStringList manufacturers;
    QList<CustomerEntry> customers;
    int customer = -1; // index into customers
    QList<PriceTableEntry> tables;
    int table = -1; // index into tables
    QString numeroPedido;
    Focus focus = Focus::Customer;

    // Payment terms and grid font: the defaults file, or the days of an
    // order taken from the order list.
    QString installmentCount;
    QStringList installmentDays;
    QString font;

    QString pedidoCliente;
    QString obsCliente;
    bool integratedImport = false;
    bool shortagesFilter = false;
    QString promotionBanner;
    // Combos the combos window opens up, each followed by ",".
    QString combosToOpen;
    // The opening already counts as having offered the combos (a banner
    // promotion with a default customer and table).
    bool combosOffered = false;

    // Messages of failures the user is shown (the rest is logged).
    QStringList errors;

    // `lists`: the lists kept from earlier openings (none: read them all).
    static OrderOpening read(const QSqlDatabase &db, const OrderWindowRequest &request, const SessionSettings &settings,
                             OpeningLists *lists = nullptr);
};

} // namespace quorvel::order
