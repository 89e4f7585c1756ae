/*
 * Reads and writes the order tables through the one connection OrderStore holds: headers and items
 * in PEDIDO and PEDIDO_ITEM, set-aside lines in PEDIDO_ITEM_COMPLEMENTO, the number sequence in
 * SEQ_PEDIDO and pending file publications in RETORNO_PUBLICACAO. save writes an order's items and
 * header under one SharedTransaction and raises SEQ_PEDIDO, which nextOrderNumber builds on.
 * STATUS carries an order through its life: 'A' marks the order under edit, 'C' orders wait to be
 * sent, and confirmUpload sets 'D' with the server's number. applyReturn writes what the server
 * served into the *_RETORNO columns and reports whether anything differed.
 */
#include "order/OrderStore.h"

#include "base/Clock.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "order/SharedTransaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::order {

namespace {

// Money values are rounded to two decimals with round2 and bound as double.
QVariant money(Money v)
{
    return QVariant(v.round2().toDouble());
}

// Same as money() but with Money's round2Db rounding; applyReturn uses it for the returned
// amounts.
QVariant cents(Money v)
{
    return QVariant(v.round2Db().toDouble());
}

// A null QString is bound as an empty string, so these text columns receive '' instead of NULL.
QVariant text(const QString &s)
{
    return QVariant(s.isNull() ? QStringLiteral("") : s);
}

// An invalid date-time binds a NULL typed as QDateTime rather than an invalid value.
QVariant timestamp(const QDateTime &moment)
{
    return moment.isValid() ? QVariant(moment) : QVariant(QMetaType::fromType<QDateTime>());
}

// A NULL column gives a null QString, which callers can tell from an empty text.
QString str(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString();
}

// std::nullopt keeps a NULL column apart from a stored zero.
std::optional<Money> optMoney(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    return Money::fromVariant(v);
}

// Whole numbers are rounded half away from zero: 2.5 gives 3 and -2.5 gives -3.
std::optional<qint64> optWhole(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    return Money::fromVariant(v).toInt64(Rounding::HalfAwayFromZero);
}

// Copies each row's record in turn; the query is taken by value and read to its end.
QList<QSqlRecord> records(QSqlQuery q)
{
    QList<QSqlRecord> out;
    while (q.next())
        out << q.record();
    return out;
}

// The header columns that an update rewrites (all but FECHADA and
// PEDIDO_DISTRIBUIDORA), with their parameters.
const char *const kHeaderColumns[] = {
    "CLIENTE_ID",   "RAZAO_SOCIAL",  "CNPJ",          "TABELA_ID",          "NOME_TABELA",
    "DATA_PEDIDO",  "DATA_HORA_ALTERACAO", "STATUS",  "PRAZO1",             "PRAZO2",
    "PRAZO3",       "PRAZO4",        "PRAZO5",        "PRAZO6",             "PRAZO7",
    "PRAZO8",       "PRAZO9",        "PRAZO10",       "PRAZO11",            "PRAZO12",
    "PEDIDO_CLIENTE", "TOTAL_LIQUIDO", "TOTAL_LIQUIDO_ESTOQUE", "TOTAL_ST", "OBS_CLIENTE",
    "PEDIDO_INTEGRADO", "STATUS_RETORNO", "TIPO_PEDIDO_INTEGRACAO", "ALTERANDO",
};

// Binds every parameter named by kHeaderColumns plus :pedido_id, so the same binding serves both
// the UPDATE and the INSERT built in save. PRAZO1..12 come from prazos with "0" for missing
// entries: three days fill PRAZO1..3 and PRAZO4..12 get "0". STATUS_RETORNO is always 'P' and
// ALTERANDO always 'S'; save sets ALTERANDO back to 'N' as its last write.
void bindHeader(QSqlQuery &q, const OrderHeaderRow &h)
{
    q.bindValue(QStringLiteral(":pedido_id"), h.pedidoId);
    q.bindValue(QStringLiteral(":cliente_id"), text(h.clienteId));
    q.bindValue(QStringLiteral(":razao_social"), text(h.razaoSocial));
    q.bindValue(QStringLiteral(":cnpj"), text(h.cnpj));
    q.bindValue(QStringLiteral(":tabela_id"), text(h.tabelaId));
    q.bindValue(QStringLiteral(":nome_tabela"), text(h.nomeTabela));
    q.bindValue(QStringLiteral(":data_pedido"), h.dataPedido);
    q.bindValue(QStringLiteral(":data_hora_alteracao"), h.dataHoraAlteracao);
    q.bindValue(QStringLiteral(":status"), h.status);
    for (int i = 1; i <= 12; ++i)
        q.bindValue(QStringLiteral(":prazo%1").arg(i), text(h.prazos.value(i - 1, QStringLiteral("0"))));
    q.bindValue(QStringLiteral(":pedido_cliente"), text(h.pedidoCliente));
    q.bindValue(QStringLiteral(":total_liquido"), money(h.totalLiquido));
    q.bindValue(QStringLiteral(":total_liquido_estoque"), money(h.totalLiquidoEstoque));
    q.bindValue(QStringLiteral(":total_st"), money(h.totalSt));
    q.bindValue(QStringLiteral(":obs_cliente"), text(h.obsCliente));
    q.bindValue(QStringLiteral(":pedido_integrado"), h.pedidoIntegrado ? QStringLiteral("S") : QStringLiteral("N"));
    q.bindValue(QStringLiteral(":status_retorno"), QStringLiteral("P"));
    q.bindValue(QStringLiteral(":tipo_pedido_integracao"), text(h.tipoPedidoIntegracao));
    q.bindValue(QStringLiteral(":alterando"), QStringLiteral("S"));
}

// Turns a column name into its bind parameter, e.g. "TOTAL_ST" becomes ":total_st", which must
// match the names bindHeader uses.
QString parameterOf(const char *column)
{
    return QLatin1Char(':') + QString::fromLatin1(column).toLower();
}

// A failed exec throws db::DbError with the driver's error text.
void run(QSqlQuery &q)
{
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

// Forward-only; a failed prepare throws db::DbError with the driver's error text.
QSqlQuery prepare(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError(q.lastError().text());
    return q;
}

// One prepared INSERT is rebound and run for each item; order id, table and change time come from
// the header, so every item matches it, and BLOQUEADO is always 'N'. The first failing item
// throws, leaving the rows already inserted to the caller's transaction.
void insertItems(const QSqlDatabase &db, const OrderDocument &doc)
{
    QSqlQuery q = prepare(
        db, QStringLiteral("INSERT INTO PEDIDO_ITEM (PEDIDO_ID, PRODUTO_ID, TABELA_ID, QUANTIDADE, PRECO_VENDA, DESCONTO, "
                           "PRECO_LIQUIDO, TOTAL_LIQUIDO, TABELA_PROMOCIONAL_ID, TABELA_PROMOCIONAL_ID_COMBO, "
                           "DATA_HORA_ALTERACAO, DATA_HORA_GRAVACAO, VALOR_ST, TOTAL_ST, BLOQUEADO) "
                           "VALUES (:pedido_id, :produto_id, :tabela_id, :quantidade, :preco_venda, :desconto, "
                           ":preco_liquido, :total_liquido, :tabela_promocional_id, :tabela_promocional_id_combo, "
                           ":data_hora_alteracao, :data_hora_gravacao, :valor_st, :total_st, 'N')"));
    for (const OrderItemRow &it : doc.items) {
        q.bindValue(QStringLiteral(":pedido_id"), doc.header.pedidoId);
        q.bindValue(QStringLiteral(":produto_id"), it.produtoId);
        q.bindValue(QStringLiteral(":tabela_id"), text(doc.header.tabelaId));
        q.bindValue(QStringLiteral(":quantidade"), qlonglong(it.quantidade));
        q.bindValue(QStringLiteral(":preco_venda"), money(it.precoVenda));
        q.bindValue(QStringLiteral(":desconto"), money(it.desconto));
        q.bindValue(QStringLiteral(":preco_liquido"), money(it.precoLiquido));
        q.bindValue(QStringLiteral(":total_liquido"), money(it.totalLiquido));
        q.bindValue(QStringLiteral(":tabela_promocional_id"), text(it.tabelaPromocionalId));
        q.bindValue(QStringLiteral(":tabela_promocional_id_combo"), text(it.tabelaPromocionalIdCombo));
        q.bindValue(QStringLiteral(":data_hora_alteracao"), doc.header.dataHoraAlteracao);
        q.bindValue(QStringLiteral(":data_hora_gravacao"), timestamp(it.dataHoraGravacao));
        q.bindValue(QStringLiteral(":valor_st"), money(it.valorSt));
        q.bindValue(QStringLiteral(":total_st"), money(it.totalSt));
        run(q);
    }
}

// Orders waiting for the server: "C" orders, and "D" orders that never got
// the server's number (at once without a send time, else after 30 s).
const char *const kOrdersToSend =
    " select * from pedido A             where  (status='C' AND DATA_PEDIDO>=:DATA_PEDIDO ) OR        "
    "(STATUS='D' AND DATA_HORA_ENVIO IS NULL AND PEDIDO_SERVIDOR IS NULL AND DATA_PEDIDO>=:DATA_PEDIDO) OR         "
    "(STATUS='D' AND DATA_HORA_ENVIO<=(SELECT current_timestamp-0.00035 FROM RDB$DATABASE) AND PEDIDO_SERVIDOR IS NULL "
    "AND DATA_PEDIDO>=:DATA_PEDIDO)";

// PEDIDO_SERVIDOR holds ten characters. A longer number still confirms the
// order (it must not be sent again); the column keeps its first ten.
constexpr int kServerNumberWidth = 10;

} // namespace

OrderStore::OrderStore(QSqlDatabase db) : m_db(std::move(db)) {}

// Pads to at least five digits: 42 gives "00042", while 123456 stays "123456" since nothing is
// cut.
QString OrderStore::formatOrderNumber(qint64 number)
{
    return QString::number(number).rightJustified(5, QLatin1Char('0'));
}

QString OrderStore::nextOrderNumber() const
{
    // The first candidate is one above SEQ_PEDIDO's highest value, or 1 when the table holds no
    // value.
    const QVariant top = db::scalar(m_db, QStringLiteral("select max(pedido_id) from seq_pedido"));
    qint64 number = top.isNull() ? 1 : top.toLongLong() + 1;
    QSqlQuery exists(m_db);
    exists.prepare(QStringLiteral("select first 1 pedido_id from pedido where pedido_id = :pedido_id"));
    // Numbers already present in PEDIDO are skipped: with SEQ_PEDIDO at 41 and "00042" taken, the
    // loop returns "00043".
    for (;;) {
        const QString candidate = formatOrderNumber(number);
        exists.bindValue(QStringLiteral(":pedido_id"), candidate);
        if (!exists.exec())
            throw db::DbError(QStringLiteral("pedido"));
        const bool taken = exists.next();
        // finish() releases the result before the query is rebound for the next candidate.
        exists.finish();
        if (!taken)
            return candidate;
        ++number;
    }
}

std::optional<StoredOrderHeader> OrderStore::header(const QString &pedidoId) const
{
    // Returns std::nullopt when no row has that id; NULL columns become empty strings through
    // toString.
    QSqlQuery q = db::exec(m_db, QStringLiteral("select * from pedido where pedido_id=:pedido_id"), {{":pedido_id", pedidoId}});
    if (!q.next())
        return std::nullopt;
    const QSqlRecord r = q.record();
    StoredOrderHeader h;
    auto v = [&](const char *name) { return r.value(QLatin1String(name)).toString(); };
    h.pedidoId = v("PEDIDO_ID");
    h.clienteId = v("CLIENTE_ID");
    h.cnpj = v("CNPJ");
    h.tabelaId = v("TABELA_ID");
    h.pedidoCliente = v("PEDIDO_CLIENTE");
    h.obsCliente = v("OBS_CLIENTE");
    // prazos always gets twelve entries, one per PRAZO column.
    for (int i = 1; i <= 12; ++i)
        h.prazos << r.value(QStringLiteral("PRAZO%1").arg(i)).toString();
    h.status = v("STATUS");
    h.tipoPedidoIntegracao = v("TIPO_PEDIDO_INTEGRACAO");
    h.pedidoDistribuidora = v("PEDIDO_DISTRIBUIDORA");
    h.nfe = v("NFE");
    return h;
}

std::optional<StoredOrderHeader> OrderStore::orderUnderEdit() const
{
    // Takes the first row the database returns with STATUS 'A'; the full header is then read by a
    // separate query.
    QSqlQuery q = db::exec(m_db, QStringLiteral("SELECT PEDIDO_ID FROM PEDIDO WHERE STATUS='A'"));
    if (!q.next())
        return std::nullopt;
    const QString id = db::field(q, "PEDIDO_ID").toString();
    // This query is finished before header() runs its own on the same connection.
    q.finish();
    return header(id);
}

QList<StoredOrderItem> OrderStore::items(const QString &pedidoId) const
{
    QList<StoredOrderItem> out;
    QSqlQuery q = db::exec(m_db,
                           QStringLiteral("select produto_id, quantidade, tabela_promocional_id_combo, data_hora_gravacao "
                                          "from pedido_item where pedido_id = :pedido_id"),
                           {{":pedido_id", pedidoId}});
    const db::Columns c(q);
    const int produtoId = c["PRODUTO_ID"], quantidade = c["QUANTIDADE"], comboId = c["TABELA_PROMOCIONAL_ID_COMBO"],
              gravacao = c["DATA_HORA_GRAVACAO"];
    while (q.next()) {
        StoredOrderItem it;
        it.produtoId = q.value(produtoId).toString();
        // A NULL quantity leaves the item's quantidade at its default.
        if (!q.value(quantidade).isNull())
            it.quantidade = q.value(quantidade).toLongLong();
        it.comboId = q.value(comboId).toString();
        it.dataHoraGravacao = q.value(gravacao).toDateTime();
        out << it;
    }
    return out;
}

void OrderStore::markUnderEdit(const QString &pedidoId)
{
    // Status 'A' is what orderUnderEdit looks for.
    db::exec(m_db, QStringLiteral("update pedido set status='A' where pedido_id=:pedido_id"), {{":pedido_id", pedidoId}});
}

void OrderStore::releaseOrdersUnderEdit()
{
    // Every order still in 'A' becomes 'B' at once, whichever order it is.
    db::exec(m_db, QStringLiteral("UPDATE PEDIDO SET STATUS = 'B' WHERE STATUS = 'A'"));
}

void OrderStore::save(const OrderDocument &doc)
{
    const OrderHeaderRow &h = doc.header;
    // Every write below shares one transaction, committed only after the final ALTERANDO update.
    SharedTransaction transaction(m_db);
    const bool exists =
        db::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM PEDIDO WHERE PEDIDO_ID = :pedido_id"), {{":pedido_id", h.pedidoId}})
            .toInt()
        > 0;
    // An existing order keeps FECHADA and PEDIDO_DISTRIBUIDORA, which the SET list leaves out;
    // AUTENTICACAO is copied again from PARAMETROS.
    if (exists) {
        QStringList sets;
        for (const char *column : kHeaderColumns)
            sets << QString::fromLatin1(column) + QStringLiteral(" = ") + parameterOf(column);
        sets << QStringLiteral("AUTENTICACAO = (SELECT FIRST 1 AUTENTICACAO FROM PARAMETROS)");
        // The UPDATE is prepared before the items are replaced; its parameters are bound only
        // after the delete and reinserts, and it runs last.
        QSqlQuery update =
            prepare(m_db, QStringLiteral("UPDATE PEDIDO SET %1 WHERE PEDIDO_ID = :pedido_id").arg(sets.join(QStringLiteral(", "))));
        // All items are deleted and inserted again from doc, so items left out of doc disappear.
        db::exec(m_db, QStringLiteral("DELETE FROM PEDIDO_ITEM WHERE PEDIDO_ID = :pedido_id"), {{":pedido_id", h.pedidoId}});
        insertItems(m_db, doc);
        bindHeader(update, h);
        run(update);
    } else {
        // A new order inserts its items before its header row.
        insertItems(m_db, doc);
        QStringList columns{QStringLiteral("PEDIDO_ID")};
        QStringList values{QStringLiteral(":pedido_id")};
        for (const char *column : kHeaderColumns) {
            columns << QString::fromLatin1(column);
            values << parameterOf(column);
        }
        // Only a new order sets FECHADA, to 'S' when PARAMETROS.PROMOCAO_FECHADA is 'S' and to ''
        // otherwise, and PEDIDO_DISTRIBUIDORA to '0'.
        columns << QStringLiteral("AUTENTICACAO") << QStringLiteral("FECHADA") << QStringLiteral("PEDIDO_DISTRIBUIDORA");
        values << QStringLiteral("(SELECT FIRST 1 AUTENTICACAO FROM PARAMETROS)")
               << QStringLiteral("(SELECT FIRST 1 CASE WHEN PROMOCAO_FECHADA = 'S' THEN CAST('S' AS VARCHAR(1)) "
                                  "ELSE CAST('' AS VARCHAR(1)) END "
                                  "FROM PARAMETROS)")
               << QStringLiteral("'0'");
        QSqlQuery insert = prepare(m_db, QStringLiteral("INSERT INTO PEDIDO (%1) VALUES (%2)")
                                             .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
        bindHeader(insert, h);
        run(insert);
    }
    // The sequence keeps the highest number used; a reopened older order
    // does not move it back.
    bool numberOk = false;
    const qlonglong number = h.pedidoId.toLongLong(&numberOk);
    // A non-numeric pedidoId leaves SEQ_PEDIDO untouched. An empty SEQ_PEDIDO gets one row;
    // otherwise only rows that are NULL or lower are raised: with 40 stored, saving "00042" stores
    // 42, and a later save of "00017" leaves 42.
    if (numberOk) {
        const QVariant rows = db::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM SEQ_PEDIDO"));
        if (rows.toInt() == 0)
            db::exec(m_db, QStringLiteral("INSERT INTO SEQ_PEDIDO (PEDIDO_ID) VALUES (:pedido_id)"), {{":pedido_id", number}});
        else
            db::exec(m_db,
                     QStringLiteral("UPDATE SEQ_PEDIDO SET PEDIDO_ID = :numero "
                                    "WHERE PEDIDO_ID IS NULL OR PEDIDO_ID < :limite"),
                     {{":numero", number}, {":limite", number}});
    }
    // Clears the flag bindHeader set to 'S', as the last step before commit.
    db::exec(m_db, QStringLiteral("UPDATE PEDIDO SET ALTERANDO = 'N' WHERE PEDIDO_ID = :pedido_id"), {{":pedido_id", h.pedidoId}});
    transaction.commit();
}

Money OrderStore::committedOn(const QString &clienteId, const QDate &day) const
{
    // Sums TOTAL_LIQUIDO of the customer's orders dated that day, leaving out statuses 'I', 'A'
    // and 'B'; a NULL status still counts, as COALESCE turns it into ''.
    return Money::fromVariant(
        db::scalar(m_db,
                   QStringLiteral("SELECT SUM(TOTAL_LIQUIDO) FROM PEDIDO WHERE CLIENTE_ID = :cliente "
                                  "AND DATA_PEDIDO = :hoje AND COALESCE(STATUS, '') NOT IN ('I', 'A', 'B')"),
                   {{":cliente", clienteId}, {":hoje", day}}));
}

bool OrderStore::hasOrdersToSend() const
{
    // True when any order has status 'C'.
    QSqlQuery q = db::exec(m_db, QStringLiteral("SELECT FIRST 1 PEDIDO_ID FROM PEDIDO WHERE STATUS ='C' "));
    return q.next();
}

bool OrderStore::customerOrderExists(const QString &pedidoCliente, CustomerKey kind, const QString &key) const
{
    // CustomerKey::Cnpj matches on CNPJ and any other kind on CLIENTE_ID; the same customer order
    // number under another customer does not count.
    const QString sql = kind == CustomerKey::Cnpj
        ? QStringLiteral("select count(*) from pedido where pedido_cliente=:pedido_cliente and cnpj=:chave")
        : QStringLiteral("select count(*) from pedido where pedido_cliente=:pedido_cliente and cliente_id=:chave");
    return db::scalar(m_db, sql, {{":pedido_cliente", pedidoCliente}, {":chave", key}}).toInt() > 0;
}

QString OrderStore::integrationType(const QString &pedidoId) const
{
    return db::scalar(m_db, QStringLiteral("select tipo_pedido_integracao from pedido where pedido_id=:pedido_id"),
                      {{":pedido_id", pedidoId}})
        .toString();
}

void OrderStore::clearSetAside(const QString &pedidoId)
{
    // Removes every set-aside line of the order; setAside adds them back one at a time.
    db::exec(m_db, QStringLiteral("delete from pedido_item_complemento where pedido_id=:pedido_id"), {{":pedido_id", pedidoId}});
}

void OrderStore::setAside(const QString &pedidoId, const QString &pedidoCliente, const QString &codigoBarra, qint64 quantidade)
{
    // The quantity is bound as a whole number here, while setAsideLines reads it back as Money.
    db::exec(m_db,
             QStringLiteral("insert into pedido_item_complemento (codigo_barra, quantidade, pedido_id, pedido_cliente) "
                            "values (:codigo_barra, :quantidade, :pedido_id, :pedido_cliente)"),
             {{":codigo_barra", codigoBarra},
              {":quantidade", qlonglong(quantidade)},
              {":pedido_id", pedidoId},
              {":pedido_cliente", pedidoCliente}});
}

QList<SetAsideLine> OrderStore::setAsideLines(const QString &pedidoId) const
{
    QList<SetAsideLine> out;
    QSqlQuery q = db::exec(m_db, QStringLiteral("select codigo_barra, quantidade from pedido_item_complemento where pedido_id=:pedido_id"),
                           {{":pedido_id", pedidoId}});
    const db::Columns c(q);
    const int codigoBarra = c["CODIGO_BARRA"], quantidade = c["QUANTIDADE"];
    while (q.next())
        out.append({q.value(codigoBarra).toString(), Money::fromVariant(q.value(quantidade))});
    return out;
}

QList<StoredLineForReturn> OrderStore::linesForReturn(const QString &pedidoId, bool withStock) const
{
    // With stock, the inner join on ESTOQUE leaves out products without a stock row; without it,
    // estoque comes from a NULL column. Lines come in product-id order.
    const QString sql = withStock
        ? QStringLiteral("select c.produto_id, b.codigo_barra, b.preco_venda, c.quantidade, c.quantidade_retorno, c.preco_liquido, "
                         "c.preco_liquido_retorno, c.desconto, c.desconto_retorno, e.quantidade as estoque from pedido_item c "
                         "join produtos b on b.produto_id=c.produto_id join estoque e on e.produto_id=c.produto_id "
                         "where c.pedido_id=:pedido_id order by c.produto_id")
        : QStringLiteral("select c.produto_id, b.codigo_barra, b.preco_venda, c.quantidade, c.quantidade_retorno, c.preco_liquido, "
                         "c.preco_liquido_retorno, c.desconto, c.desconto_retorno, null as estoque from pedido_item c "
                         "join produtos b on b.produto_id=c.produto_id where c.pedido_id=:pedido_id order by c.produto_id");
    QList<StoredLineForReturn> out;
    QSqlQuery q = db::exec(m_db, sql, {{":pedido_id", pedidoId}});
    const db::Columns c(q);
    const int produtoId = c["PRODUTO_ID"], codigoBarra = c["CODIGO_BARRA"], precoVenda = c["PRECO_VENDA"],
              quantidade = c["QUANTIDADE"], quantidadeRetorno = c["QUANTIDADE_RETORNO"], precoLiquido = c["PRECO_LIQUIDO"],
              precoLiquidoRetorno = c["PRECO_LIQUIDO_RETORNO"], desconto = c["DESCONTO"],
              descontoRetorno = c["DESCONTO_RETORNO"], estoque = c["ESTOQUE"];
    while (q.next()) {
        StoredLineForReturn line;
        line.produtoId = q.value(produtoId).toString();
        line.codigoBarra = q.value(codigoBarra).toString();
        line.precoVendaProduto = Money::fromVariant(q.value(precoVenda));
        line.quantidade = Money::fromVariant(q.value(quantidade));
        line.quantidadeRetorno = Money::fromVariant(q.value(quantidadeRetorno));
        line.precoLiquido = Money::fromVariant(q.value(precoLiquido));
        line.precoLiquidoRetorno = Money::fromVariant(q.value(precoLiquidoRetorno));
        line.desconto = Money::fromVariant(q.value(desconto));
        line.descontoRetorno = Money::fromVariant(q.value(descontoRetorno));
        line.estoque = Money::fromVariant(q.value(estoque));
        out << line;
    }
    return out;
}

QList<IntegratedOrderState> OrderStore::integratedOrdersAwaitingReturn() const
{
    QList<IntegratedOrderState> out;
    // NOT IN ('S') also drops orders whose STATUS_RETORNO is NULL, since SQL treats that
    // comparison as unknown.
    QSqlQuery q = db::exec(m_db, QStringLiteral("select pedido_id, status_retorno, status, tipo_pedido_integracao from pedido "
                                                "where pedido_integrado='S' and status_retorno not in('S') "));
    const db::Columns c(q);
    const int pedidoId = c["PEDIDO_ID"], statusRetorno = c["STATUS_RETORNO"], status = c["STATUS"],
              tipo = c["TIPO_PEDIDO_INTEGRACAO"];
    while (q.next())
        out.append({q.value(pedidoId).toString(), q.value(status).toString(), q.value(statusRetorno).toString(),
                    q.value(tipo).toString()});
    return out;
}

void OrderStore::setReturnState(const QString &pedidoId, const QString &state)
{
    // An order set to 'S' drops out of integratedOrdersAwaitingReturn.
    db::exec(m_db, QStringLiteral("update pedido set status_retorno=:status_retorno where pedido_id=:pedido_id"),
             {{":status_retorno", state}, {":pedido_id", pedidoId}});
}

void OrderStore::recordPublication(const QString &pedidoId, const QString &prepared, const QString &published)
{
    // Delete then insert keeps a single row per prepared file, stamped with Clock::now(), so a
    // republished file moves to the end of pendingPublications' time order.
    db::exec(m_db, QStringLiteral("delete from retorno_publicacao where arquivo_preparado=:preparado"), {{":preparado", prepared}});
    db::exec(m_db,
             QStringLiteral("insert into retorno_publicacao (arquivo_preparado, arquivo, pedido_id, data_hora) "
                            "values (:preparado, :arquivo, :pedido_id, :data)"),
             {{":preparado", prepared}, {":arquivo", published}, {":pedido_id", pedidoId}, {":data", Clock::now()}});
}

QList<QPair<QString, QString>> OrderStore::pendingPublications() const
{
    QList<QPair<QString, QString>> out;
    // Oldest first, by the time recordPublication stored.
    QSqlQuery q = db::exec(m_db, QStringLiteral("select arquivo_preparado, arquivo from retorno_publicacao order by data_hora"));
    const db::Columns c(q);
    const int preparado = c["ARQUIVO_PREPARADO"], arquivo = c["ARQUIVO"];
    while (q.next())
        out.append({q.value(preparado).toString(), q.value(arquivo).toString()});
    return out;
}

void OrderStore::publicationDone(const QString &prepared)
{
    // Removes the row recordPublication stored for that prepared file.
    db::exec(m_db, QStringLiteral("delete from retorno_publicacao where arquivo_preparado=:preparado"), {{":preparado", prepared}});
}

QList<OrderListRow> OrderStore::listOrders() const
{
    // Builds a SQL expression joining the twelve PRAZO columns in brackets, NULLs as empty: days
    // 30 and 60 give "[30] [60] [] [] [] [] [] [] [] [] [] []".
    QString installments = QStringLiteral("'['");
    for (int i = 1; i <= 12; ++i) {
        installments += QStringLiteral("||coalesce(a.prazo%1,'')").arg(i);
        installments += i < 12 ? QStringLiteral("||'] ['") : QStringLiteral("||']'");
    }
    // Rows come by status, then newest date and highest id first; STATUS is read as STATUS_ID.
    const QString sql = QStringLiteral("select a.cnpj, a.tabela_id,a.pedido_id, a.data_pedido, a.razao_social,"
                                       "a.tabela_id||'-'||a.nome_tabela as tabela,"
                                       "a.data_hora_alteracao,total_liquido,total_liquido_retorno,total_st,a.fechada,a.obs_cliente,"
                                       "a.pedido_distribuidora,obs,STATUS AS STATUS_ID,")
        + installments + QStringLiteral(" as Parcelamento from pedido a order by a.status, a.data_pedido desc, a.pedido_id desc");
    QList<OrderListRow> rows;
    QSqlQuery q = db::exec(m_db, sql);
    while (q.next()) {
        const QSqlRecord r = q.record();
        OrderListRow row;
        row.cnpj = str(r, "CNPJ");
        row.tabelaId = str(r, "TABELA_ID");
        row.pedidoId = str(r, "PEDIDO_ID");
        row.dataPedido = r.value(QStringLiteral("DATA_PEDIDO")).toDate();
        row.razaoSocial = str(r, "RAZAO_SOCIAL");
        row.tabela = str(r, "TABELA");
        row.dataHoraAlteracao = str(r, "DATA_HORA_ALTERACAO");
        row.totalLiquido = optMoney(r, "TOTAL_LIQUIDO");
        row.totalLiquidoRetorno = optMoney(r, "TOTAL_LIQUIDO_RETORNO");
        row.totalSt = optMoney(r, "TOTAL_ST");
        row.fechada = str(r, "FECHADA");
        row.obsCliente = str(r, "OBS_CLIENTE");
        row.pedidoDistribuidora = str(r, "PEDIDO_DISTRIBUIDORA");
        row.obs = str(r, "OBS");
        row.statusId = str(r, "STATUS_ID");
        row.parcelamento = str(r, "PARCELAMENTO");
        rows << row;
    }
    return rows;
}

QList<OrderListItem> OrderStore::listItems() const
{
    QList<OrderListItem> items;
    // Reads every order's items at once, by product name; the inner joins leave out items whose
    // product or manufacturer row is missing.
    QSqlQuery q = db::exec(
        m_db, QStringLiteral("select i.pedido_id, i.produto_id, i.bloqueado, i.quantidade, i.quantidade_retorno, i.preco_venda,"
                             " i.desconto, i.desconto_retorno, i.preco_liquido, i.preco_liquido_retorno, i.total_liquido,"
                             " i.total_liquido_retorno, i.total_st, i.valor_st, p.codigo_barra, p.nome_produto,"
                             " f.nome_fabricante from pedido_item i join produtos p on p.produto_id=i.produto_id"
                             " join fabricante f on f.fabricante_id=p.fabricante_id order by p.nome_produto"));
    while (q.next()) {
        const QSqlRecord r = q.record();
        OrderListItem it;
        it.pedidoId = str(r, "PEDIDO_ID");
        it.produtoId = str(r, "PRODUTO_ID");
        it.bloqueado = str(r, "BLOQUEADO");
        it.quantidade = optWhole(r, "QUANTIDADE");
        // A NULL returned quantity stays std::nullopt, apart from a returned zero.
        it.quantidadeRetorno = optWhole(r, "QUANTIDADE_RETORNO");
        it.precoVenda = optMoney(r, "PRECO_VENDA");
        it.desconto = optMoney(r, "DESCONTO");
        it.descontoRetorno = optMoney(r, "DESCONTO_RETORNO");
        it.precoLiquido = optMoney(r, "PRECO_LIQUIDO");
        it.precoLiquidoRetorno = optMoney(r, "PRECO_LIQUIDO_RETORNO");
        it.totalLiquido = optMoney(r, "TOTAL_LIQUIDO");
        it.totalLiquidoRetorno = optMoney(r, "TOTAL_LIQUIDO_RETORNO");
        it.totalSt = optMoney(r, "TOTAL_ST");
        it.valorSt = optMoney(r, "VALOR_ST");
        it.codigoBarra = str(r, "CODIGO_BARRA");
        it.nomeProduto = str(r, "NOME_PRODUTO");
        it.nomeFabricante = str(r, "NOME_FABRICANTE");
        items << it;
    }
    return items;
}

void OrderStore::deleteOrder(const QString &pedidoId, bool complementFirst)
{
    const QString items = QStringLiteral("delete from pedido_item where pedido_id=:pedido_id");
    const QString header = QStringLiteral("delete from pedido where pedido_id=:pedido_id");
    const QString complement = QStringLiteral("delete from pedido_item_complemento where pedido_id=:pedido_id");
    // complementFirst deletes the set-aside lines before items and header; otherwise they go last.
    // All three deletes run in one transaction.
    const QStringList order = complementFirst ? QStringList{complement, items, header} : QStringList{items, header, complement};
    SharedTransaction transaction(m_db);
    for (const QString &sql : order)
        db::exec(m_db, sql, {{":pedido_id", pedidoId}});
    transaction.commit();
}

QList<QSqlRecord> OrderStore::ordersToSend(const QDate &since) const
{
    // The one date fills every :DATA_PEDIDO in kOrdersToSend.
    return records(db::exec(m_db, QString::fromLatin1(kOrdersToSend), {{":DATA_PEDIDO", since}}));
}

QList<QSqlRecord> OrderStore::itemRecords(const QString &pedidoId) const
{
    return records(db::exec(m_db, QStringLiteral("select * from pedido_item where pedido_id=:pedido_id"), {{":pedido_id", pedidoId}}));
}

QList<QSqlRecord> OrderStore::ordersInStatus(const QStringList &statuses, const QDate &since) const
{
    QStringList marks;
    // One placeholder per status: {"C", "D"} gives "in (:s0,:s1)", each bound to its status below.
    for (int i = 0; i < statuses.size(); ++i)
        marks << QStringLiteral(":s%1").arg(i);
    QSqlQuery q(m_db);
    // The query is built by hand instead of through prepare() because its placeholder list is only
    // known at run time; it is forward-only all the same.
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select * from pedido where data_pedido>=:data_pedido and status in (%1) ORDER BY STATUS ")
                       .arg(marks.join(QLatin1Char(',')))))
        throw db::DbError(q.lastError().text());
    q.bindValue(QStringLiteral(":data_pedido"), since);
    for (int i = 0; i < statuses.size(); ++i)
        q.bindValue(marks.at(i), statuses.at(i));
    run(q);
    return records(std::move(q));
}

void OrderStore::confirmUpload(const QString &pedidoId, const QString &serverNumber)
{
    // Marks the order sent ('D') with the database's current_timestamp; a number such as
    // "ABC1234567890" is stored as "ABC1234567".
    db::exec(m_db,
             QStringLiteral("UPDATE PEDIDO SET STATUS='D', PEDIDO_SERVIDOR=:PEDIDO_SERVIDOR, DATA_HORA_ENVIO=current_timestamp "
                            "WHERE PEDIDO_ID=:PEDIDO_ID"),
             {{":PEDIDO_SERVIDOR", serverNumber.left(kServerNumberWidth)}, {":PEDIDO_ID", pedidoId}});
}

OrderStore::ReturnApplied OrderStore::applyReturn(const ServedOrder &r)
{
    SharedTransaction transaction(m_db);
    // An id not in PEDIDO writes nothing: the transaction is committed and UnknownOrder returned.
    if (db::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM PEDIDO WHERE PEDIDO_ID=:PEDIDO_ID"), {{":PEDIDO_ID", r.pedidoId}})
            .toInt()
        == 0) {
        transaction.commit();
        return ReturnApplied::UnknownOrder;
    }
    bool changed = false;
    // Each served item is compared before it is written; IS DISTINCT FROM treats NULL against a
    // value as a difference, so filling return columns that were NULL counts as a change.
    for (const ServedItem &item : r.itens) {
        const db::Params values{{":QUANTIDADE_RETORNO", qlonglong(item.quantidade)},
                                {":DESCONTO_RETORNO", cents(item.desconto)},
                                {":PRECO_LIQUIDO_RETORNO", cents(item.precoLiquido)},
                                {":TOTAL_LIQUIDO_RETORNO", cents(item.totalLiquido)},
                                {":PEDIDO_ID", r.pedidoId},
                                {":PRODUTO_ID", item.produtoId}};
        // Once changed is true, || skips the remaining comparison queries, but each UPDATE still
        // runs.
        changed = changed
            || db::scalar(m_db,
                          QStringLiteral("SELECT COUNT(*) FROM PEDIDO_ITEM WHERE PEDIDO_ID=:PEDIDO_ID AND PRODUTO_ID=:PRODUTO_ID "
                                         "AND (QUANTIDADE_RETORNO IS DISTINCT FROM :QUANTIDADE_RETORNO "
                                         "OR DESCONTO_RETORNO IS DISTINCT FROM :DESCONTO_RETORNO "
                                         "OR PRECO_LIQUIDO_RETORNO IS DISTINCT FROM :PRECO_LIQUIDO_RETORNO "
                                         "OR TOTAL_LIQUIDO_RETORNO IS DISTINCT FROM :TOTAL_LIQUIDO_RETORNO)"),
                          values)
                       .toInt()
                > 0;
        // An item whose product is not in the order matches no row, so it neither counts as
        // changed nor is written.
        db::exec(m_db,
                 QStringLiteral("UPDATE PEDIDO_ITEM SET QUANTIDADE_RETORNO=:QUANTIDADE_RETORNO, DESCONTO_RETORNO=:DESCONTO_RETORNO, "
                                "PRECO_LIQUIDO_RETORNO=:PRECO_LIQUIDO_RETORNO, TOTAL_LIQUIDO_RETORNO=:TOTAL_LIQUIDO_RETORNO "
                                "WHERE PEDIDO_ID=:PEDIDO_ID AND PRODUTO_ID=:PRODUTO_ID"),
                 values);
    }
    const db::Params header{{":STATUS", r.status},
                            {":PEDIDO_DISTRIBUIDORA", r.pedidoDistribuidora},
                            {":NFE", r.numeroNota},
                            {":TOTAL_LIQUIDO_RETORNO", cents(r.totalLiquido)},
                            {":PEDIDO_ID", r.pedidoId}};
    // The header gets the same compare-then-update; its return total is rounded with cents() like
    // the items'.
    changed = changed
        || db::scalar(m_db,
                      QStringLiteral("SELECT COUNT(*) FROM PEDIDO WHERE PEDIDO_ID=:PEDIDO_ID "
                                     "AND (STATUS IS DISTINCT FROM :STATUS "
                                     "OR PEDIDO_DISTRIBUIDORA IS DISTINCT FROM :PEDIDO_DISTRIBUIDORA "
                                     "OR NFE IS DISTINCT FROM :NFE "
                                     "OR TOTAL_LIQUIDO_RETORNO IS DISTINCT FROM :TOTAL_LIQUIDO_RETORNO)"),
                      header)
                   .toInt()
            > 0;
    db::exec(m_db,
             QStringLiteral("UPDATE PEDIDO SET STATUS=:STATUS, PEDIDO_DISTRIBUIDORA=:PEDIDO_DISTRIBUIDORA, NFE=:NFE, "
                            "TOTAL_LIQUIDO_RETORNO=:TOTAL_LIQUIDO_RETORNO WHERE PEDIDO_ID=:PEDIDO_ID"),
             header);
    transaction.commit();
    // Changed when any item or the header differed from what was stored, Unchanged when every
    // value matched.
    return changed ? ReturnApplied::Changed : ReturnApplied::Unchanged;
}

} // namespace quorvel::order
