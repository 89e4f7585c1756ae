#pragma once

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
    QString bloqueado;
    QDateTime dataHoraAlteracao;
};

// Header values of a stored order that the order window takes over.
struct StoredOrderHeader
{
    QString pedidoId;
    QString clienteId;
    QString cnpj;
    QString tabelaId;
    QString pedidoCliente;
    QString obsCliente;
    QStringList prazos; // PRAZO1 ... PRAZO12
};

// The order being built. It lives in scratch columns of PRODUTOS (quantity,
// combo mark, block flag, change time); no price is ever stored there. Every
// method throws db::DbError when a statement fails; changes made of several
// statements run in one transaction.
class WorkingOrder
{
public:
    explicit WorkingOrder(QSqlDatabase db);

    // Puts the product into the order with `quantidade`, or takes it out when
    // the quantity is empty or not above 0. Returns the change time written.
    QDateTime setQuantity(const QString &produtoId, std::optional<qint64> quantidade);
    // Same for an item that enters through a combo.
    QDateTime setComboQuantity(const QString &produtoId, qint64 quantidade, const QString &comboId);

    // Empties the order: no quantity, no combo mark, block flag 'N'.
    void clear();
    // Leaves the closed-package mode of the settings row.
    void resetClosedPackage();

    // Items with a quantity above 0, newest change first.
    QList<WorkingItem> items() const;
    // Some product has a quantity.
    bool isInUse() const;

    // Sets the user's order aside in PRODUTOS_TEMP and empties it, so that
    // another order can be built; restore() brings it back and empties the
    // parking place.
    void park();
    void restore();

    // Held while PRODUTOS_TEMP is in use: by a run that parks the user's
    // order for the time of an import, and by the product synchronisation,
    // which merges PRODUTOS_TEMP back into PRODUTOS. Without it a
    // synchronisation on the worker thread could bring a parked order back
    // in the middle of an import, where the import's clean-up would then
    // empty it.
    static QMutex &parkingLock();

    // Number the next new order gets: one above the counter, skipping numbers
    // that an order already has; five digits at least.
    QString nextOrderNumber() const;
    static QString formatOrderNumber(qint64 number);

    // The stored order in status 'A', if any.
    std::optional<StoredOrderHeader> orderUnderEdit() const;
    // Copies a stored order's items into the working order (edit and clone).
    // Items whose product no longer exists are dropped.
    StoredOrderHeader mergeStoredOrder(const QString &pedidoId);
    // Edit: status 'A' and the items copied, in one transaction.
    StoredOrderHeader beginEdit(const QString &pedidoId);

private:
    StoredOrderHeader readHeader(const QString &pedidoId) const;
    void mergeItems(const QString &pedidoId);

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
