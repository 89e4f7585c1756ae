#pragma once

#include "order/OrderStore.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::order {

// One item of the working order.
struct WorkingItem
{
    QString produtoId;
    qint64 quantidade = 0;
    QString tabelaPromocionalId; // combo the item belongs to, empty otherwise
    bool bloqueado = false;
    QDateTime dataHoraAlteracao;
};

// A row of PRODUTOS with working-order state: a quantity (empty when none)
// or a combo mark.
struct WorkingRow
{
    QString produtoId;
    std::optional<qint64> quantidade;
    QString tabelaPromocionalId;
    QDateTime dataHoraAlteracao;
};

// The order being built, and the only writer of it. It lives in scratch
// columns of PRODUTOS (QUANTIDADE, TABELA_PROMOCIONAL_ID, BLOQUEADO,
// DATA_HORA_ALTERACAO) and, while it is set aside, in PRODUTOS_TEMP; no price
// is ever stored there. Every statement on those columns and on
// PRODUTOS_TEMP is made here, whichever window, import or synchronisation
// step asks for it.
//
// Every method throws db::DbError when a statement fails. A change made of
// several statements joins the transaction open on the connection, or runs
// in one of its own. Every change that puts a product in or takes it out
// records the change time. A write that runs in a transaction of its own is
// made again once when the database reports an update conflict: the
// worker's table synchronisation may hold the product rows in its open
// transaction, the write waits for it, and once that transaction has
// committed the rows are free.
class WorkingOrder
{
public:
    explicit WorkingOrder(QSqlDatabase db);

    // Puts the product into the order with `quantidade`, or takes it out when
    // the quantity is empty or not above 0. Returns the change time written.
    QDateTime setQuantity(const QString &produtoId, std::optional<qint64> quantidade);
    // Same for an item that enters through a combo.
    QDateTime setComboQuantity(const QString &produtoId, qint64 quantidade, const QString &comboId);
    // The file imports: `quantidade` as it was read (0 included) for each
    // product, or for every product of a bar code. Returns the change time.
    QDateTime setQuantities(const QStringList &produtoIds, qint64 quantidade);
    QDateTime setQuantityByBarCode(const QString &codigoBarra, qint64 quantidade);

    // A kit: its current lines leave the order, then each line goes in with
    // its quantity and the combo mark. Returns the change time.
    struct KitLine
    {
        QString produtoId;
        qint64 quantidade = 0;
    };
    QDateTime setKit(const QString &comboId, const QList<KitLine> &lines);
    // The kit leaves the order (quantity and combo mark emptied).
    void removeKit(const QString &comboId);

    // Takes over a stored order's items (edit and clone): quantity, combo
    // mark (empty becomes none) and the time the item was recorded, now when
    // it was not. Items whose product no longer exists are dropped.
    void takeOver(const QList<StoredOrderItem> &items);

    // Empties the order: no quantity, no combo mark, block flag 'N'.
    void clear();
    // Takes every item out (quantity and combo mark); block flags and change
    // times stay.
    void removeAllItems();
    // Leaves the closed-package mode of the settings row.
    void resetClosedPackage();

    // Items with a quantity above 0, newest change first.
    QList<WorkingItem> items() const;
    // Rows that have a quantity or a combo mark, in no particular order.
    QList<WorkingRow> markedRows() const;
    // One product's state; nothing when the product does not exist.
    std::optional<WorkingRow> row(const QString &produtoId) const;
    // Rows that carry the combo mark `comboId`, whatever their quantity.
    QList<WorkingItem> kitRows(const QString &comboId) const;
    // Distinct non-empty combo marks.
    QStringList comboMarks() const;
    // Some product has a quantity.
    bool isInUse() const;

    // Sets the user's order aside in PRODUTOS_TEMP and empties it, so that
    // another order can be built. The same transaction records the parking
    // in PRODUTOS_TEMP_ESTADO with the closed-package columns of the
    // settings row, so that a process killed before restore() can be
    // recovered at the next start (recoverInterruptedRun()).
    void park();
    // Ends a park(): whatever the working order holds now (an imported order
    // that was not finished) leaves it, the parked rows come back, the
    // closed-package columns get their parked values, and the parking place
    // and its record are emptied, all in one transaction.
    void restore();
    // A park() without its restore() (the process was killed in between):
    // restore() now, before anything else touches the working order.
    // Returns whether there was one. A file whose schema has no parking
    // record yet had none.
    bool recoverInterruptedRun();
    // PRODUTOS_TEMP holds rows that have not come back yet.
    bool hasParkedItems() const;
    // Parked rows that the next product synchronisation will bring back:
    // rows wait while PRODUTOS is empty (the schema upgrade emptied it), or
    // some waiting row's product is in PRODUTOS. Rows of products that left
    // the distributor's list wait for them without holding anything up.
    bool waitsForProductSynchronisation() const;

    // A product synchronisation's side of PRODUTOS_TEMP. Before the table is
    // written, in its transaction, every row in the order (a quantity or a
    // combo mark) is copied into PRODUTOS_TEMP with its block flags and
    // change time, unless its product already waits there; the rows that
    // already waited for products gone from a filled table are remembered.
    struct ProductWrite
    {
        QStringList waitingBefore;
    };
    ProductWrite parkForProductWrite();
    // A product that left the distributor's list while in the order: its
    // parked row waits in PRODUTOS_TEMP for the product to come back.
    struct LeftProduct
    {
        QString produtoId;
        QString nomeProduto; // empty when the park did not keep it
        std::optional<qint64> quantidade;
        QString tabelaPromocionalId;
    };
    // After mergeParkedBack(): the rows still waiting that did not wait
    // before `write` (the products the answer just left out).
    QList<LeftProduct> productsLeft(const ProductWrite &write) const;

    // The product synchronisation's merge: rows parked in PRODUTOS_TEMP
    // (by an integration run, the schema upgrade or parkForProductWrite())
    // come back into the freshly written PRODUTOS and leave PRODUTOS_TEMP;
    // rows whose product is not there keep waiting for it. Rows of an
    // interrupted integration run are brought back as restore() does.
    // Runs in the synchronisation's transaction. Returns the statements run.
    int mergeParkedBack();

    // Held while PRODUTOS_TEMP is in use: by a run that parks the user's
    // order for the time of an import, and by the product synchronisation,
    // which merges PRODUTOS_TEMP back into PRODUTOS. Without it a
    // synchronisation on the worker thread could bring a parked order back
    // in the middle of an import, where the import's clean-up would then
    // empty it.
    static QMutex &parkingLock();

    // Stored orders as the order window meets them (see OrderStore).
    QString nextOrderNumber() const;
    static QString formatOrderNumber(qint64 number);
    std::optional<StoredOrderHeader> orderUnderEdit() const;
    // Copies a stored order's items into the working order (clone).
    StoredOrderHeader mergeStoredOrder(const QString &pedidoId);
    // Edit: status 'A' and the items copied, in one transaction.
    StoredOrderHeader beginEdit(const QString &pedidoId);

private:
    template<typename Statements>
    void write(Statements &&statements);
    // Inside a write: the parking record, if any, is undone (items out,
    // closed package back, record gone). Returns whether there was one.
    bool undoRunParking();
    // Parked rows whose product is in PRODUTOS leave PRODUTOS_TEMP.
    void deleteReturnedRows();

    QSqlDatabase m_db;
};

// Defaults file Config.ini, section "Padrao".
struct OrderDefaults
{
    QString cnpj;
    QString tabela;
    QString qtdPrazo = QStringLiteral("1");
    QStringList prazos; // 12 entries
    QString font = QStringLiteral("10");

    OrderDefaults();
    // The customer and the table are read only when `camposDefault` holds.
    // The first installment is "7" when empty or 0; other empty ones "0".
    static OrderDefaults read(bool camposDefault);
    void write() const;
};

} // namespace quorvel::order
