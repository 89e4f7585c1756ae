/*
 * Writes and reads the working order, which lives in the QUANTIDADE, TABELA_PROMOCIONAL_ID and
 * block columns of PRODUTOS, and parks it in PRODUTOS_TEMP while an integration run or a product
 * write replaces the table. Every write goes through write(), which runs a set of statements in a
 * SharedTransaction and repeats them once on an update conflict, so each statement set must give
 * the same result when run twice. Parking saves the closed-package settings in
 * PRODUTOS_TEMP_ESTADO with origin 'I'. undoRunParking, restore and mergeParkedBack read that
 * record back and return the parked rows to products that exist again. OrderDefaults keeps the
 * new-order defaults in the installation's configuration.
 */
#include "order/WorkingOrder.h"

#include "base/Clock.h"
#include "base/Installation.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "db/LocalIndexes.h"
#include "db/SettingsStore.h"
#include "order/SharedTransaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::order {

namespace {

// The columns PRODUTOS and PRODUTOS_TEMP share.
const QString kParkedColumns = QStringLiteral(
    "PRODUTO_ID, BLOQUEADO, CATEGORIA_ID, CODIGO_BARRA, DATA_HORA_ALTERACAO, DESCONTO_BLOQUEADO, EMBALAGEM_PADRAO, "
    "FABRICANTE_ID, GRUPO_ID, NOME_PRODUTO, PRECO, PRECO_FABRICA, PRECO_VENDA, PRINCIPIO_ATIVO, PROGRESSIVO, "
    "PROMOCIONAL_BLOQUEADO, QUANTIDADE, REFERENCIA, IMAGEM, PMC, TRIBUTACAO, MULTIPLO_VENDA, PRECO_MINIMO, "
    "QUANTIDADE_LIMITE_VENDA, TABELA_PROMOCIONAL_ID");

// A NULL typed as text, so the bound parameter carries a string type rather than an invalid
// variant.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// A NULL typed as int, for quantity parameters that must be written as NULL.
QVariant nullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

// Recognised by the text of the driver's message alone; write() retries only on this error.
bool isUpdateConflict(const db::DbError &e)
{
    return e.message().contains(QLatin1String("update conflicts with concurrent update"));
}

// Throws db::DbError with the driver's text, so a failed prepare inside write() is handled like a
// failed statement.
QSqlQuery prepare(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::DbError(q.lastError().text());
    return q;
}

// Throws on failure, so a loop of bound statements stops at the first refused row and the whole
// transaction rolls back.
void run(QSqlQuery &q)
{
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

// The working-order items of a statement that selects kItemColumns.
QList<WorkingItem> itemsFrom(QSqlQuery &q)
{
    // Columns are looked up by name once, before the loop, so the select list may change order as
    // long as the names of kItemColumns stay.
    const db::Columns c(q);
    const int produtoId = c["PRODUTO_ID"], quantidade = c["QUANTIDADE"], combo = c["TABELA_PROMOCIONAL_ID"],
              bloqueado = c["BLOQUEADO"], alteracao = c["DATA_HORA_ALTERACAO"];
    QList<WorkingItem> out;
    while (q.next()) {
        WorkingItem it;
        it.produtoId = q.value(produtoId).toString();
        // A NULL quantity reads as 0 here; items() filters on quantidade > 0, but kitRows() can
        // return such rows.
        it.quantidade = q.value(quantidade).toLongLong();
        it.tabelaPromocionalId = q.value(combo).toString();
        it.bloqueado = db::isYes(q.value(bloqueado));
        it.dataHoraAlteracao = q.value(alteracao).toDateTime();
        out << it;
    }
    return out;
}

// The working-order row of a statement's current row.
struct RowColumns
{
    explicit RowColumns(const QSqlQuery &q)
    {
        const db::Columns c(q);
        produtoId = c["PRODUTO_ID"];
        quantidade = c["QUANTIDADE"];
        combo = c["TABELA_PROMOCIONAL_ID"];
        alteracao = c["DATA_HORA_ALTERACAO"];
    }
    // Unlike itemsFrom, a NULL quantity stays empty, so a row with only a combo mark can be told
    // from one with a quantity.
    WorkingRow read(const QSqlQuery &q) const
    {
        WorkingRow row;
        row.produtoId = q.value(produtoId).toString();
        if (!q.value(quantidade).isNull())
            row.quantidade = q.value(quantidade).toLongLong();
        row.tabelaPromocionalId = q.value(combo).toString();
        row.dataHoraAlteracao = q.value(alteracao).toDateTime();
        return row;
    }
    int produtoId, quantidade, combo, alteracao;
};

// Every statement that looks for the working order starts from the rows a
// local index on PRODUTOS lists (a few hundred at most) instead of the whole
// table. The clearing visits every row with working-order state, the block
// flag included.
QString workingRows()
{
    return QStringLiteral(" where ") + db::workingRowCondition();
}

// The rows of the order itself (a quantity or a combo mark), through the
// second local index; `more` narrows them down.
QString orderRows(const char *more)
{
    // `more` is wrapped in parentheses so that an "or" in it cannot widen the index condition; "a
    // or b" becomes "<condition> and (a or b)".
    return QStringLiteral(" where ") + db::orderRowCondition() + QStringLiteral(" and (") + QLatin1String(more)
        + QLatin1Char(')');
}

// Must name every column itemsFrom looks up.
const QString kItemColumns =
    QStringLiteral("produto_id, quantidade, tabela_promocional_id, bloqueado, data_hora_alteracao");

} // namespace

WorkingOrder::WorkingOrder(QSqlDatabase db) : m_db(std::move(db)) {}

template<typename Statements>
void WorkingOrder::write(Statements &&statements)
{
    // At most two attempts: the loop leaves by return after a commit or by rethrow on the second
    // failure. Each attempt opens a new SharedTransaction, and its destructor rolls the failed one
    // back before the retry.
    for (int attempt = 0;; ++attempt) {
        SharedTransaction transaction(m_db);
        try {
            statements();
            transaction.commit();
            return;
        } catch (const db::DbError &e) {
            // A joined transaction cannot be made again from here: its owner
            // sees the conflict.
            if (attempt > 0 || transaction.joined() || !isUpdateConflict(e))
                throw;
        }
    }
}

QDateTime WorkingOrder::setQuantity(const QString &produtoId, std::optional<qint64> quantidade)
{
    // The time is taken once, outside write(), so a retried attempt writes the same timestamp the
    // caller receives.
    const QDateTime now = Clock::now();
    write([&] {
        // An empty quantity, 0 or a negative one is written as NULL, which takes the product out
        // of the order (items() lists only quantidade > 0).
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=:quantidade, data_hora_alteracao=:data "
                                "where produto_id=:produto_id"),
                 {{":quantidade", quantidade && *quantidade > 0 ? QVariant(qlonglong(*quantidade)) : nullInt()},
                  {":data", now},
                  {":produto_id", produtoId}});
    });
    return now;
}

QDateTime WorkingOrder::setComboQuantity(const QString &produtoId, qint64 quantidade, const QString &comboId)
{
    const QDateTime now = Clock::now();
    write([&] {
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=:quantidade, tabela_promocional_id=:combo, "
                                "data_hora_alteracao=:data where produto_id=:produto_id"),
                 {{":quantidade", quantidade > 0 ? QVariant(qlonglong(quantidade)) : nullInt()},
                  {":combo", comboId.isEmpty() ? nullText() : QVariant(comboId)},
                  {":data", now},
                  {":produto_id", produtoId}});
    });
    return now;
}

QDateTime WorkingOrder::setQuantities(const QStringList &produtoIds, qint64 quantidade)
{
    const QDateTime now = Clock::now();
    write([&] {
        // One prepared statement is rebound per product. Here the quantity is written as given, so
        // 0 is stored as 0 and not as NULL.
        QSqlQuery q = prepare(m_db, QStringLiteral("update produtos set quantidade=:quantidade, data_hora_alteracao=:data "
                                                   "where produto_id=:produto_id"));
        for (const QString &id : produtoIds) {
            q.bindValue(QStringLiteral(":quantidade"), qlonglong(quantidade));
            q.bindValue(QStringLiteral(":data"), now);
            q.bindValue(QStringLiteral(":produto_id"), id);
            run(q);
        }
    });
    return now;
}

QDateTime WorkingOrder::setQuantityByBarCode(const QString &codigoBarra, qint64 quantidade)
{
    const QDateTime now = Clock::now();
    write([&] {
        // Every row with this bar code gets the quantity, whether one product has the code or
        // several do.
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=:quantidade, data_hora_alteracao=:data "
                                "where codigo_barra=:codigo_barra"),
                 {{":quantidade", qlonglong(quantidade)}, {":data", now}, {":codigo_barra", codigoBarra}});
    });
    return now;
}

QDateTime WorkingOrder::setKit(const QString &comboId, const QList<KitLine> &lines)
{
    const QDateTime now = Clock::now();
    write([&] {
        // The combo's previous lines are cleared first, so products dropped from the kit leave the
        // order. The new lines are then written in the same transaction, so the kit is never seen
        // half replaced.
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=null, tabela_promocional_id=null, data_hora_alteracao=:data")
                     + orderRows("tabela_promocional_id=:combo"),
                 {{":data", now}, {":combo", comboId}});
        QSqlQuery q = prepare(m_db, QStringLiteral("update produtos set quantidade=:quantidade, tabela_promocional_id=:combo, "
                                                   "data_hora_alteracao=:data where produto_id=:produto_id"));
        for (const KitLine &line : lines) {
            q.bindValue(QStringLiteral(":quantidade"), qlonglong(line.quantidade));
            q.bindValue(QStringLiteral(":combo"), comboId);
            q.bindValue(QStringLiteral(":data"), now);
            q.bindValue(QStringLiteral(":produto_id"), line.produtoId);
            run(q);
        }
    });
    return now;
}

void WorkingOrder::removeKit(const QString &comboId)
{
    const QDateTime now = Clock::now();
    write([&] {
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=null, tabela_promocional_id=null, data_hora_alteracao=:data")
                     + orderRows("tabela_promocional_id=:combo"),
                 {{":data", now}, {":combo", comboId}});
    });
}

// Copies a stored order's items onto PRODUTOS. A stored timestamp is kept when valid, so items()
// still lists them in their recorded order; otherwise the current time is used.
void WorkingOrder::takeOver(const QList<StoredOrderItem> &items)
{
    const QDateTime now = Clock::now();
    write([&] {
        QSqlQuery q = prepare(m_db, QStringLiteral("update produtos set quantidade=:quantidade, tabela_promocional_id=:combo, "
                                                   "data_hora_alteracao=:data where produto_id=:produto_id"));
        for (const StoredOrderItem &it : items) {
            // An empty quantity becomes NULL; a present one is written as it is, even when it is
            // 0.
            q.bindValue(QStringLiteral(":quantidade"), it.quantidade ? QVariant(qlonglong(*it.quantidade)) : nullInt());
            q.bindValue(QStringLiteral(":combo"), it.comboId.isEmpty() ? nullText() : QVariant(it.comboId));
            q.bindValue(QStringLiteral(":data"), it.dataHoraGravacao.isValid() ? it.dataHoraGravacao : now);
            q.bindValue(QStringLiteral(":produto_id"), it.produtoId);
            run(q);
        }
    });
}

void WorkingOrder::clear()
{
    // Only rows that differ are written; the result is that of clearing
    // every product.
    write([&] {
        // Unlike removeAllItems, this also resets BLOQUEADO to 'N' and leaves DATA_HORA_ALTERACAO
        // as it was.
        db::exec(m_db,
                 QStringLiteral("update produtos set quantidade=null, bloqueado='N', tabela_promocional_id=null") + workingRows());
    });
}

void WorkingOrder::removeAllItems()
{
    write([&] {
        // Takes out quantities and combo marks but keeps the block flags and the change times.
        db::exec(m_db, QStringLiteral("update produtos set quantidade=null, tabela_promocional_id=null")
                           + orderRows("quantidade is not null or tabela_promocional_id is not null"));
    });
}

void WorkingOrder::resetClosedPackage()
{
    db::SettingsStore(m_db).resetClosedPackage();
}

QList<WorkingItem> WorkingOrder::items() const
{
    // Newest change first; rows without a change time come last, and ties are ordered by product
    // id so the list is stable.
    QSqlQuery q = db::exec(m_db, QStringLiteral("select %1 from produtos").arg(kItemColumns) + orderRows("quantidade > 0")
                                     + QStringLiteral(" order by data_hora_alteracao desc nulls last, produto_id"));
    return itemsFrom(q);
}

QList<WorkingRow> WorkingOrder::markedRows() const
{
    QList<WorkingRow> out;
    QSqlQuery q = db::exec(m_db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, data_hora_alteracao from produtos")
                                     + orderRows("quantidade is not null or tabela_promocional_id is not null"));
    const RowColumns columns(q);
    while (q.next())
        out << columns.read(q);
    return out;
}

// Looks the product up in the whole table, not only in the order rows. Empty when no product has
// this id; a product outside the order comes back with an empty quantity.
std::optional<WorkingRow> WorkingOrder::row(const QString &produtoId) const
{
    QSqlQuery q = db::exec(m_db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, data_hora_alteracao "
                                                "from produtos where produto_id = :produto"),
                           {{":produto", produtoId}});
    if (!q.next())
        return std::nullopt;
    return RowColumns(q).read(q);
}

QList<WorkingItem> WorkingOrder::kitRows(const QString &comboId) const
{
    // No quantity filter: every line marked with the combo comes back, including those whose
    // quantity is NULL (read as 0).
    QSqlQuery q = db::exec(m_db, QStringLiteral("select %1 from produtos").arg(kItemColumns) + orderRows("tabela_promocional_id = :combo"),
                           {{":combo", comboId}});
    return itemsFrom(q);
}

QStringList WorkingOrder::comboMarks() const
{
    QStringList out;
    // Distinct ids only, without NULL and empty marks.
    QSqlQuery q = db::exec(m_db, QStringLiteral("select distinct tabela_promocional_id from produtos")
                                     + orderRows("tabela_promocional_id is not null and tabela_promocional_id <> ''"));
    const int combo = db::Columns(q)["TABELA_PROMOCIONAL_ID"];
    while (q.next())
        out << q.value(combo).toString();
    return out;
}

bool WorkingOrder::isInUse() const
{
    // A combo mark alone does not count: only a row with a non-NULL quantity, 0 included, makes
    // the order in use.
    QSqlQuery q = db::exec(m_db, QStringLiteral("select first 1 produto_id from produtos") + orderRows("quantidade is not null"));
    return q.next();
}

// One mutex for the whole process, built on first use; C++ makes that construction thread-safe.
QMutex &WorkingOrder::parkingLock()
{
    static QMutex lock;
    return lock;
}

void WorkingOrder::park()
{
    write([&] {
        // Rows already waiting belong to products that left the distributor's
        // list (a run never starts while others wait): they stay.
        db::exec(m_db, QStringLiteral("insert into produtos_temp (%1) select %1 from produtos").arg(kParkedColumns)
                           + orderRows("quantidade>0 and quantidade is not null")
                           + QStringLiteral(" and not exists (select 1 from produtos_temp t where t.produto_id = produtos.produto_id)"));
        // The parked items leave the order whole, combo marks included, so
        // that the order built meanwhile starts empty.
        db::exec(m_db, QStringLiteral("update produtos set quantidade=null, tabela_promocional_id=null")
                           + orderRows("quantidade is not null or tabela_promocional_id is not null"));
        // Finishing an imported order resets the closed package; its state
        // is kept with the parked rows, where a restart finds it too.
        const db::ClosedPackageSnapshot closed = db::SettingsStore(m_db).closedPackageSnapshot();
        // The table holds at most one state record: the previous one is deleted before the new one
        // is inserted, in the same transaction as the parking.
        db::exec(m_db, QStringLiteral("delete from produtos_temp_estado"));
        db::exec(m_db,
                 QStringLiteral("insert into produtos_temp_estado (origem, promocao_fechada, tipo_pgto_fechada, "
                                "tabela_id_fechada, data_hora) values ('I', :promocao, :tipo, :tabela, :data)"),
                 {{":promocao", closed.closed}, {":tipo", closed.paymentType}, {":tabela", closed.tableId}, {":data", Clock::now()}});
    });
}

// Runs with no write() of its own: the shown callers (restore, parkForProductWrite,
// mergeParkedBack) call it inside theirs, so its statements join their transaction. Returns false,
// and changes nothing, when no record with origin 'I' exists.
bool WorkingOrder::undoRunParking()
{
    QSqlQuery q = db::exec(m_db, QStringLiteral("select first 1 promocao_fechada, tipo_pgto_fechada, tabela_id_fechada "
                                                "from produtos_temp_estado where origem='I'"));
    if (!q.next())
        return false;
    db::ClosedPackageSnapshot closed;
    closed.closed = db::field(q, "PROMOCAO_FECHADA");
    closed.paymentType = db::field(q, "TIPO_PGTO_FECHADA");
    closed.tableId = db::field(q, "TABELA_ID_FECHADA");
    // Releases the select's cursor before the updates and the delete on the same connection.
    q.finish();
    // Whatever an unfinished imported order left is not the user's.
    db::exec(m_db, QStringLiteral("update produtos set quantidade=null, tabela_promocional_id=null")
                       + orderRows("quantidade is not null or tabela_promocional_id is not null"));
    // Puts back the closed-package settings that were in force when park() ran, since finishing an
    // imported order may have reset them.
    db::SettingsStore(m_db).restoreClosedPackage(closed);
    db::exec(m_db, QStringLiteral("delete from produtos_temp_estado"));
    return true;
}

void WorkingOrder::restore()
{
    write([&] {
        undoRunParking();
        // Only matched rows are updated; parked rows whose product is missing from PRODUTOS stay
        // in PRODUTOS_TEMP, and deleteReturnedRows keeps them. This merge also brings back the two
        // discount-block flags, which mergeParkedBack does not.
        db::exec(m_db, QStringLiteral("merge into produtos p using produtos_temp t on p.produto_id = t.produto_id "
                                      "when matched then update set quantidade = t.quantidade, "
                                      "tabela_promocional_id = t.tabela_promocional_id, bloqueado = t.bloqueado, "
                                      "desconto_bloqueado = t.desconto_bloqueado, "
                                      "promocional_bloqueado = t.promocional_bloqueado, "
                                      "data_hora_alteracao = t.data_hora_alteracao"));
        // The rows brought back leave, so that a later product
        // synchronisation does not bring them back a second time; rows of
        // products that left the distributor's list keep waiting.
        deleteReturnedRows();
    });
}

bool WorkingOrder::recoverInterruptedRun()
{
    bool parked = false;
    try {
        // Any state record counts as a parked run; restore() then undoes the run and merges the
        // parked rows back.
        parked = db::scalar(m_db, QStringLiteral("select count(*) from produtos_temp_estado")).toInt() > 0;
    } catch (const db::DbError &) {
        // A file not yet upgraded has no parking record: nothing was parked
        // with one.
        return false;
    }
    if (parked)
        restore();
    return parked;
}

bool WorkingOrder::hasParkedItems() const
{
    return db::scalar(m_db, QStringLiteral("select count(*) from produtos_temp")).toInt() > 0;
}

bool WorkingOrder::waitsForProductSynchronisation() const
{
    if (!hasParkedItems())
        return false;
    // With PRODUTOS empty no parked row can be merged yet, so the order waits for the products to
    // arrive.
    if (!db::scalar(m_db, QStringLiteral("select first 1 1 from produtos")).isValid())
        return true;
    // Otherwise it waits only if some parked row has its product in PRODUTOS again, that is, if a
    // merge would bring something back.
    return db::scalar(m_db, QStringLiteral("select first 1 1 from produtos_temp t where exists "
                                           "(select 1 from produtos p where p.produto_id = t.produto_id)"))
        .isValid();
}

void WorkingOrder::deleteReturnedRows()
{
    // Removes the parked rows whose product exists in PRODUTOS; the merges run first, so these
    // rows have just been copied back.
    db::exec(m_db, QStringLiteral("delete from produtos_temp t where exists "
                                  "(select 1 from produtos p where p.produto_id = t.produto_id)"));
}

WorkingOrder::ProductWrite WorkingOrder::parkForProductWrite()
{
    ProductWrite out;
    write([&] {
        // Emptied at the start of the lambda, because write() may run it twice and the list would
        // otherwise be filled twice.
        out.waitingBefore.clear();
        // What an interrupted integration run left in the order is not the
        // user's: out before the order is parked.
        undoRunParking();
        // Rows that waited while the table was empty (the schema upgrade's)
        // have not been told about yet: they count as left if they stay.
        if (db::scalar(m_db, QStringLiteral("select first 1 1 from produtos")).isValid()) {
            // Collected only when PRODUTOS has rows. Rows parked while it was empty are left out
            // of waitingBefore, so productsLeft reports them if they are still waiting after the
            // write.
            QSqlQuery q = db::exec(m_db, QStringLiteral("select produto_id from produtos_temp"));
            const int produtoId = db::Columns(q)["PRODUTO_ID"];
            while (q.next())
                out.waitingBefore << q.value(produtoId).toString();
        }
        // Unlike park(), rows with only a combo mark, or a quantity of 0, are copied too, and the
        // order itself is not cleared. Products already waiting are not copied a second time.
        db::exec(m_db, QStringLiteral("insert into produtos_temp (%1) select %1 from produtos").arg(kParkedColumns)
                           + orderRows("quantidade is not null or tabela_promocional_id is not null")
                           + QStringLiteral(" and not exists (select 1 from produtos_temp t where t.produto_id = produtos.produto_id)"));
    });
    return out;
}

// Parked rows still waiting after the product write, without those that were already waiting
// before it (before.waitingBefore). Ordered by name, then by id.
QList<WorkingOrder::LeftProduct> WorkingOrder::productsLeft(const ProductWrite &before) const
{
    QList<LeftProduct> out;
    QSqlQuery q = db::exec(m_db, QStringLiteral("select produto_id, nome_produto, quantidade, tabela_promocional_id "
                                                "from produtos_temp order by nome_produto, produto_id"));
    const db::Columns c(q);
    const int produtoId = c["PRODUTO_ID"], nome = c["NOME_PRODUTO"], quantidade = c["QUANTIDADE"],
              combo = c["TABELA_PROMOCIONAL_ID"];
    while (q.next()) {
        LeftProduct p;
        p.produtoId = q.value(produtoId).toString();
        if (before.waitingBefore.contains(p.produtoId))
            continue;
        p.nomeProduto = q.value(nome).toString();
        if (!q.value(quantidade).isNull())
            p.quantidade = q.value(quantidade).toLongLong();
        p.tabelaPromocionalId = q.value(combo).toString();
        out << p;
    }
    return out;
}

int WorkingOrder::mergeParkedBack()
{
    write([&] {
        undoRunParking();
        // Same merge as in restore(), except that DESCONTO_BLOQUEADO and PROMOCIONAL_BLOQUEADO are
        // not copied back.
        db::exec(m_db, QStringLiteral("MERGE INTO PRODUTOS A USING PRODUTOS_TEMP B ON A.PRODUTO_ID=B.PRODUTO_ID WHEN MATCHED THEN "
                                      "UPDATE SET A.QUANTIDADE=B.QUANTIDADE, A.TABELA_PROMOCIONAL_ID=B.TABELA_PROMOCIONAL_ID, "
                                      "A.BLOQUEADO=B.BLOQUEADO, A.DATA_HORA_ALTERACAO=B.DATA_HORA_ALTERACAO"));
        // A row whose product the answer did not bring keeps waiting for it.
        deleteReturnedRows();
    });
    return 2;
}

QString WorkingOrder::formatOrderNumber(qint64 number)
{
    return OrderStore::formatOrderNumber(number);
}

QString WorkingOrder::nextOrderNumber() const
{
    return OrderStore(m_db).nextOrderNumber();
}

std::optional<StoredOrderHeader> WorkingOrder::orderUnderEdit() const
{
    return OrderStore(m_db).orderUnderEdit();
}

// A missing header gives a default-constructed one, but the items found are still taken over.
StoredOrderHeader WorkingOrder::mergeStoredOrder(const QString &pedidoId)
{
    OrderStore orders(m_db);
    const StoredOrderHeader h = orders.header(pedidoId).value_or(StoredOrderHeader());
    takeOver(orders.items(pedidoId));
    return h;
}

StoredOrderHeader WorkingOrder::beginEdit(const QString &pedidoId)
{
    OrderStore orders(m_db);
    const StoredOrderHeader h = orders.header(pedidoId).value_or(StoredOrderHeader());
    // The mark and the items share one transaction. takeOver's write() joins it, so a conflict
    // there is rethrown rather than retried, and leaving before commit() rolls both back.
    SharedTransaction transaction(m_db);
    orders.markUnderEdit(pedidoId);
    takeOver(orders.items(pedidoId));
    transaction.commit();
    return h;
}

// Always twelve terms: the first is 7, the other eleven are 0. read() writes them by index and
// relies on that size.
OrderDefaults::OrderDefaults()
{
    prazos << QStringLiteral("7");
    for (int i = 2; i <= 12; ++i)
        prazos << QStringLiteral("0");
}

OrderDefaults OrderDefaults::read(bool camposDefault)
{
    using installation::configValue;
    OrderDefaults d;
    // When camposDefault is false, the customer and table keep their default-constructed values.
    if (camposDefault) {
        d.cnpj = configValue(installation::config::DefaultCnpj).toString();
        d.tabela = configValue(installation::config::DefaultTable).toString();
    }
    d.qtdPrazo = configValue(installation::config::DefaultTermCount).toString();
    for (int i = 1; i <= 12; ++i) {
        QString value = configValue(installation::config::defaultTerm(i)).toString();
        // The first term falls back to 7 when it is blank once spaces are removed, or is "0": " 0
        // " becomes "7". The other terms fall back to "0" only when empty.
        if (i == 1) {
            const QString compact = QString(value).remove(QLatin1Char(' '));
            if (compact.isEmpty() || compact == QLatin1String("0"))
                value = QStringLiteral("7");
        } else if (value.isEmpty()) {
            value = QStringLiteral("0");
        }
        d.prazos[i - 1] = value;
    }
    d.font = configValue(installation::config::DefaultFont).toString();
    return d;
}

void OrderDefaults::write() const
{
    using installation::setConfigValue;
    namespace config = installation::config;
    setConfigValue(config::DefaultCnpj, cnpj);
    setConfigValue(config::DefaultTable, tabela);
    setConfigValue(config::DefaultTermCount, qtdPrazo);
    for (int i = 1; i <= 12; ++i)
        setConfigValue(config::defaultTerm(i), prazos.value(i - 1));
    setConfigValue(config::DefaultFont, font);
}

} // namespace quorvel::order
