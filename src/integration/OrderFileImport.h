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

// The largest order file taken, in bytes: 8 MiB, some 300,000 lines, far
// above any order a pharmacy sends (a few thousand lines at most). A larger
// file is not read: it is moved to the refused folder with a notice.
inline constexpr qint64 kMaxOrderFileBytes = 8 * 1024 * 1024;

// Subfolders of the order folder. A file is taken by renaming it into the
// work folder "Importando" (the same file system, so the move is atomic and
// a writer that still holds the file keeps writing into the taken file);
// how far it was imported is kept in "Importando/Progresso/<name>". Files
// above the size limit go to "Recusados".
QString takenFolder(const QString &orderFolder);
QString refusedFolder(const QString &orderFolder);

// How far a taken file was imported: the bytes and lines up to the end of
// its last imported order.
struct TakenProgress
{
    qint64 offset = 0;
    int lines = 0;
};
TakenProgress takenProgress(const QString &orderFolder, const QString &name);
// Replaces the record whole (a killed write leaves the previous one).
bool writeTakenProgress(const QString &orderFolder, const QString &name, const TakenProgress &progress);

// The files in the work folder, by name.
QStringList takenFiles(const QString &orderFolder);

// Moves a taken file to "Backup" (replacing a file of the same name there)
// and forgets its progress. False when it could not be moved.
bool releaseTakenFile(const QString &orderFolder, const QString &name);

// Which order files are ready: a name is settled when the previous look saw
// it with the same size and change time, and (with a layout) its last
// record is a trailer. Kept by the order-file timer from tick to tick.
class OrderFileWatch
{
public:
    // Looks at the folder now and returns the settled names, by name. A
    // file above kMaxOrderFileBytes is not read: it is settled once its
    // size holds, for the import to refuse it.
    QStringList settled(const QString &folder, const QString &extension, std::optional<OrderLayout> layout = std::nullopt);

    struct Taken
    {
        QStringList ready; // orders were added after what was imported
        QStringList quiet; // nothing left to import and unchanged for quietLooks looks
    };
    // Looks at the work folder of `folder` now.
    Taken taken(const QString &folder, OrderLayout layout);

    // How many looks a taken file stays unchanged before it goes to Backup
    // (12 ticks of 5 s: a minute for a writer that keeps the file open to
    // add another order).
    int quietLooks = 12;

private:
    QHash<QString, QPair<qint64, QDateTime>> m_seen;
    struct TakenState
    {
        qint64 size = -1;
        QDateTime modified;
        int unchanged = 0;
    };
    QHash<QString, TakenState> m_taken;
};

// Turns the order files of the order folder into orders: each header picks
// the customer and price table, each item goes into the working order (or,
// when the table lacks it or it is blocked for the customer, into
// PEDIDO_ITEM_COMPLEMENTO), each trailer hands the order to the finisher.
// Each file is taken into the work folder first and imported from there, up
// to its last trailer; what a writer adds later is imported by a later run
// (the file waits in the work folder until it has stayed unchanged for a
// while, then goes to the folder's "Backup" subfolder, see OrderFileWatch).
// How far a file was imported is recorded after each order, so a run that
// was killed is finished by the next one; an order stored before the record
// was written is found again by its customer's order number and skipped.
class OrderFileImporter
{
public:
    struct Result
    {
        int filesRead = 0;       // files whose orders were read
        int ordersFinished = 0;  // trailers handed to the finisher that saved
        int ordersSkipped = 0;   // duplicates and unknown customers
        int itemsPlaced = 0;     // items put into the working order
        int itemsSetAside = 0;   // items written to PEDIDO_ITEM_COMPLEMENTO
        bool aborted = false;    // the import stopped; the current file goes back
        QString message;         // why it stopped
        QStringList refused;     // names moved to the refused folder
    };

    // `defaultTable` is TabelaPadrao: the price table of every imported
    // order (empty unless CAMPOS_DEFAULT is "S").
    OrderFileImporter(QSqlDatabase db, IntegrationSettings settings, QString defaultTable, OrderFinisher *finisher);

    // The files taken earlier, then the order folder. Nothing happens for
    // a layout other than "0", "1" or "2". A file whose last record is not a
    // trailer is left where it is for a later run. A stopped import puts
    // the file it was reading back into the order folder, as it found it.
    Result run();

    // When set, only the names of the order folder it accepts are taken
    // (the timer gives the names that have stopped growing).
    std::function<bool(const QString &name)> accept;

    // One file's records, applied in order (no file handling). Used by
    // tests.
    Result apply(const ParsedOrderFile &file);

    // The defaults file's price table when CAMPOS_DEFAULT is "S".
    static QString defaultTableFor(const IntegrationSettings &settings);

private:
    enum class Step { Next, Stop };
    Step header(const OrderFileRecord &r, OrderLayout layout, Result &result);
    Step item(const OrderFileRecord &r, OrderLayout layout, Result &result);
    Step trailer(Result &result);
    Step stop(Result &result, const QString &message, bool notify);
    Step record(const OrderFileRecord &r, OrderLayout layout, Result &result);
    // Imports what was added to a taken file since its progress; false when
    // the import stopped.
    bool importTaken(const QString &name, OrderLayout layout, Result &total);
    void refuse(const QString &path, const QString &name, bool partly, Result &total);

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
