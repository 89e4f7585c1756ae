/*
 * Builds, without any widget, the starting state of the order window from the database, the
 * session settings and the hand-over request. All reads run inside one ReadTransaction, and each
 * group of reads catches its own db::DbError so one failure does not stop the rest. Most failures
 * are only logged; those around the order number and the edited order go into errors for the user.
 */
#include "order/OrderOpening.h"

#include "base/Log.h"
#include "base/Money.h"
#include "db/SessionSettings.h"
#include "db/Connection.h"
#include "db/ReadTransaction.h"
#include "order/WorkingOrder.h"

namespace quorvel::order {

namespace {

// Returns the index of the last customer with that id, or -1.
int customerIndex(const QList<CustomerEntry> &customers, const QString &clienteId)
{
    int found = -1;
    for (int i = 0; i < customers.size(); ++i)
        if (customers[i].clienteId == clienteId)
            found = i;
    return found;
}

// Like customerIndex but by CNPJ; an empty CNPJ matches nothing, so no default customer gives -1.
int customerIndexByCnpj(const QList<CustomerEntry> &customers, const QString &cnpj)
{
    int found = -1;
    for (int i = 0; i < customers.size(); ++i)
        if (!cnpj.isEmpty() && customers[i].cnpj == cnpj)
            found = i;
    return found;
}

} // namespace

OrderOpening OrderOpening::read(const QSqlDatabase &db, const OrderWindowRequest &request, const SessionSettings &settings,
                                OpeningLists *lists)
{
    OrderOpening o;
    OpeningLists fresh;
    // Without caller lists, a local OpeningLists is used and discarded, so every list is read
    // afresh.
    OpeningLists &kept = lists ? *lists : fresh;
    // Every statement below only reads.
    const db::ReadTransaction reads(db);

    // The customer and table to start with: the defaults file, unless the
    // order list hands over the order being edited or cloned.
    const OrderDefaults defaults = OrderDefaults::read(settings.yes(setting::CamposDefault));
    QString cnpj = defaults.cnpj;
    QString tabela = defaults.tabela;
    if (request.editsOrder()) {
        cnpj = request.cnpj;
        tabela = request.tabelaId;
    }
    try {
        // On failure closedPackage keeps its default-constructed value, and the table query below
        // uses that value's paymentType.
        o.closedPackage = db::SettingsStore(db).closedPackage();
    } catch (const db::DbError &e) {
        qCWarning(lcOrder) << "order window: closed-package settings not read:" << e.message();
    }
    o.headerColour = settings.text(setting::CorPadrao);

    try {
        o.categories = kept.categories.get([&] { return categoryNames(db); });
        o.manufacturers = kept.manufacturers.get([&] { return manufacturerNames(db); });
    } catch (const db::DbError &e) {
        // Either failure ends with both lists empty: categories is cleared here, and manufacturers
        // is only assigned after its own read succeeds.
        o.categories.clear();
        qCWarning(lcOrder) << "order window: filter lists not read:" << e.message();
    }
    try {
        // On failure customers stays empty, so no customer index is found below and focus goes to
        // the customer.
        o.customers = kept.customers.get([&] { return customerList(db); });
    } catch (const db::DbError &e) {
        qCWarning(lcOrder) << "order window: customers not read:" << e.message();
    }

    // The order under edit keeps its customer and table; otherwise a new
    // number and the starting customer with its tables.
    WorkingOrder working(db);
    try {
        if (const auto underEdit = working.orderUnderEdit()) {
            o.numeroPedido = underEdit->pedidoId;
            o.customer = customerIndex(o.customers, underEdit->clienteId);
            if (o.customer >= 0) {
                // The order under edit lists all its customer's tables, with no closed-package
                // filter; a failure here falls to the outer catch and reaches errors.
                o.tables = priceTablesFor(db, o.customers[o.customer].clienteId);
                o.table = preselectTable(o.tables, underEdit->tabelaId);
            }
        } else {
            o.numeroPedido = working.nextOrderNumber();
            o.customer = customerIndexByCnpj(o.customers, cnpj);
            if (o.customer >= 0) {
                try {
                    o.tables = priceTablesFor(db, o.customers[o.customer].clienteId, o.closedPackage.paymentType);
                } catch (const db::DbError &e) {
                    // Here a table-read failure is only logged; tables stays empty and
                    // preselectTable returns -1.
                    qCWarning(lcOrder) << "order window: price tables not read:" << e.message();
                }
                o.table = preselectTable(o.tables, tabela);
            }
        }
    } catch (const db::DbError &e) {
        // Failures reading the order under edit, the next number or the edited order's tables are
        // shown to the user.
        o.errors << e.message();
    }
    // No customer gives Customer, a customer without a chosen table gives Table, and both chosen
    // give Search.
    o.focus = o.customer < 0 ? Focus::Customer : o.table < 0 ? Focus::Table : Focus::Search;

    // An order taken from the order list brings its own days.
    const OrderDefaults saved = OrderDefaults::read(false);
    o.installmentCount = saved.qtdPrazo;
    o.installmentDays = saved.prazos;
    o.font = saved.font;
    if (!request.prazos.isEmpty()) {
        // Counts the days that parse to more than zero, but at least 1: ["28", "56", "0"] gives
        // "2" and ["0"] gives "1". The days themselves are kept as handed over, zeros included.
        int count = 0;
        for (const QString &day : request.prazos)
            if (Money::fromText(day.trimmed()) > Money())
                ++count;
        o.installmentCount = QString::number(qMax(1, count));
        o.installmentDays = request.prazos;
    }

    o.pedidoCliente = request.pedidoCliente;
    o.obsCliente = request.obsCliente;
    o.integratedImport = request.integratedImport;
    o.shortagesFilter = request.shortagesFilter;
    o.promotionBanner = request.promotionBanner;
    o.combosOffered = !o.promotionBanner.isEmpty() && !cnpj.isEmpty() && !tabela.isEmpty();
    // A banner "12" becomes "12,"; no banner leaves it empty.
    o.combosToOpen = request.combosBanner.isEmpty() ? QString() : request.combosBanner + QLatin1Char(',');
    return o;
}

} // namespace quorvel::order
