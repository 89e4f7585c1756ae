#pragma once

#include "integration/IntegrationSettings.h"
#include "integration/OrderFile.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel::integration {

// What the import needs from order finishing. The order-entry code
// implements it; the import only fills the working order (PRODUTOS
// quantities) and the remainder rows, then hands each finished order over.
class OrderFinisher
{
public:
    enum class Outcome {
        Saved,    // the order was stored
        NotSaved, // finishing ended without saving (stale data, empty order): go on
        Abort,    // a check stopped with the silent abort: stop the whole import
    };

    // The header of the order being finished, as the order window would
    // hold it: number, customer, table, "Pedido do Cliente" box, remark.
    struct Order
    {
        QString orderNumber;     // NumeroPedido, five digits
        QString customerId;      // CLIENTES.CLIENTE_ID
        QString cnpj;            // CLIENTES.CNPJ
        QString tableId;         // the chosen price table
        QString customerOrder;   // becomes PEDIDO.PEDIDO_CLIENTE
        QString observation;     // ObsCliente, PEDIDO.OBS_CLIENTE
        QString integrationType; // TipoIntegracao, PEDIDO.TIPO_PEDIDO_INTEGRACAO
    };

    virtual ~OrderFinisher() = default;

    // TODO(order finishing): price the working order for this customer and
    // table, apply PARCELAS_LAYOUT to the payment terms, run the finishing
    // checks without asking anything, store PEDIDO / PEDIDO_ITEM under
    // `order.orderNumber` with status "C" (or "B"), PEDIDO_INTEGRADO "S",
    // STATUS_RETORNO "P", OBS_CLIENTE, PEDIDO_CLIENTE and
    // TIPO_PEDIDO_INTEGRACAO from `order`, queue the upload and clear the
    // working order. Messages of failed checks are shown by the finisher.
    virtual Outcome finish(const Order &order) = 0;

    // "Atualizar pedidos": the order window's refresh. Nothing to do when
    // no window shows the working order.
    virtual void refresh() {}
};

// The next free order number, as the order window chooses it (the working
// order's rule: the largest SEQ_PEDIDO.PEDIDO_ID plus one, five digits, then
// on while a PEDIDO has it).
QString nextOrderNumber(const QSqlDatabase &db);

// Files of `folder` whose name matches "*." + extension + "*", files only,
// no hidden ones, by name. The extension's suffix may not hold another dot
// or end in "~", so that a file still being written under a temporary name
// ("x.PED.tmp") is not an order file. An empty extension lists nothing.
QStringList listOrderFiles(const QString &folder, const QString &extension);

// The last record of the file is a trailer: the pharmacy's system has
// written it to its end.
bool orderFileComplete(const ParsedOrderFile &file);

// Which order files are ready: a name is settled when the previous look saw
// it with the same size and change time, and (with a layout) its last
// record is a trailer. Kept by the order-file timer from tick to tick.
class OrderFileWatch
{
public:
    // Looks at the folder now and returns the settled names, by name.
    QStringList settled(const QString &folder, const QString &extension, std::optional<OrderLayout> layout = std::nullopt);

private:
    QHash<QString, QPair<qint64, QDateTime>> m_seen;
};

// Turns the order files of the order folder into orders: each header picks
// the customer and price table, each item goes into the working order (or,
// when the table lacks it or it is blocked for the customer, into
// PEDIDO_ITEM_COMPLEMENTO), each trailer hands the order to the finisher.
// A file read to its end is moved to the folder's "Backup" subfolder.
class OrderFileImporter
{
public:
    struct Result
    {
        int filesRead = 0;       // files read to their end and moved
        int ordersFinished = 0;  // trailers handed to the finisher that saved
        int ordersSkipped = 0;   // duplicates and unknown customers
        int itemsPlaced = 0;     // items put into the working order
        int itemsSetAside = 0;   // items written to PEDIDO_ITEM_COMPLEMENTO
        bool aborted = false;    // the import stopped; the current file stays
        QString message;         // why it stopped
        QStringList backedUp;    // paths of the moved files
    };

    // `defaultTable` is TabelaPadrao: the price table of every imported
    // order (empty unless CAMPOS_DEFAULT is "S").
    OrderFileImporter(QSqlDatabase db, IntegrationSettings settings, QString defaultTable, OrderFinisher *finisher);

    // The whole order folder. Nothing happens for a layout other than
    // "0", "1" or "2". A file whose last record is not a trailer is left
    // where it is for a later run.
    Result run();

    // When set, only the names it accepts are taken (the timer gives the
    // names that have stopped growing).
    std::function<bool(const QString &name)> accept;

    // One file's records, applied in order (no file handling). Used by run()
    // and by tests.
    Result apply(const ParsedOrderFile &file);

    // The defaults file's price table when CAMPOS_DEFAULT is "S".
    static QString defaultTableFor(const IntegrationSettings &settings);

private:
    enum class Step { Next, Stop };
    Step header(const OrderFileRecord &r, OrderLayout layout, Result &result);
    Step item(const OrderFileRecord &r, OrderLayout layout, Result &result);
    Step trailer(Result &result);
    Step stop(Result &result, const QString &message, bool notify);
    bool moveToBackup(const QString &path, Result &result);

    QSqlDatabase m_db;
    IntegrationSettings m_settings;
    QString m_defaultTable;
    OrderFinisher *m_finisher;

    // The order being built, as the order window would hold it.
    QString m_orderNumber;
    QString m_customerId;
    QString m_cnpj;
    QString m_tableId;
    QString m_customerOrder;
    QString m_observation;
    QString m_integrationType;
    bool m_inOrder = false; // a header was read and no trailer yet
    bool m_skip = false;
};

} // namespace quorvel::integration
