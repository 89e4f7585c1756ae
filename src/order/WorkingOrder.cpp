#include "order/WorkingOrder.h"

#include "app/Clock.h"
#include "app/Installation.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvel::order {

namespace {

// The columns PRODUTOS and PRODUTOS_TEMP share.
const QString kParkedColumns = QStringLiteral(
    "PRODUTO_ID, BLOQUEADO, CATEGORIA_ID, CODIGO_BARRA, DATA_HORA_ALTERACAO, DESCONTO_BLOQUEADO, EMBALAGEM_PADRAO, "
    "FABRICANTE_ID, GRUPO_ID, NOME_PRODUTO, PRECO, PRECO_FABRICA, PRECO_VENDA, PRINCIPIO_ATIVO, PROGRESSIVO, "
    "PROMOCIONAL_BLOQUEADO, QUANTIDADE, REFERENCIA, IMAGEM, PMC, TRIBUTACAO, MULTIPLO_VENDA, PRECO_MINIMO, "
    "QUANTIDADE_LIMITE_VENDA, TABELA_PROMOCIONAL_ID");

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

QVariant nullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

// One quantity write. The worker's table synchronisation may hold the
// product row in its open transaction; the statement waits for it and, once
// that transaction has committed, the database reports an update conflict.
// The row is free by then, so the write is made again once.
void writeQuantity(const QSqlDatabase &db, const QString &sql, db::Params params)
{
    try {
        db::exec(db, sql, params);
    } catch (const db::DbError &e) {
        if (!e.message().contains(QLatin1String("update conflicts with concurrent update")))
            throw;
        db::exec(db, sql, params);
    }
}

} // namespace

WorkingOrder::WorkingOrder(QSqlDatabase db) : m_db(std::move(db)) {}

QDateTime WorkingOrder::setQuantity(const QString &produtoId, std::optional<qint64> quantidade)
{
    const QDateTime now = Clock::now();
    if (quantidade && *quantidade > 0) {
        writeQuantity(m_db,
                      QStringLiteral("update produtos set quantidade=:quantidade, data_hora_alteracao=:data "
                                     "where produto_id=:produto_id"),
                      {{":quantidade", QVariant(qlonglong(*quantidade))}, {":data", now}, {":produto_id", produtoId}});
    } else {
        writeQuantity(m_db,
                      QStringLiteral("update produtos set quantidade = null, data_hora_alteracao=:data "
                                     "where produto_id=:produto_id"),
                      {{":data", now}, {":produto_id", produtoId}});
    }
    return now;
}

QDateTime WorkingOrder::setComboQuantity(const QString &produtoId, qint64 quantidade, const QString &comboId)
{
    const QDateTime now = Clock::now();
    writeQuantity(m_db,
                  QStringLiteral("update produtos set quantidade=:quantidade, tabela_promocional_id=:combo, "
                                 "data_hora_alteracao=:data where produto_id=:produto_id"),
                  {{":quantidade", quantidade > 0 ? QVariant(qlonglong(quantidade)) : nullInt()},
                   {":combo", comboId.isEmpty() ? nullText() : QVariant(comboId)},
                   {":data", now},
                   {":produto_id", produtoId}});
    return now;
}

void WorkingOrder::clear()
{
    // Only rows that differ are written; the result is that of clearing
    // every product.
    db::exec(m_db, QStringLiteral("update produtos set quantidade=null, bloqueado='N', tabela_promocional_id=null "
                                  "where quantidade is not null or tabela_promocional_id is not null "
                                  "or bloqueado is null or bloqueado <> 'N'"));
}

void WorkingOrder::resetClosedPackage()
{
    db::SettingsStore(m_db).resetClosedPackage();
}

QList<WorkingItem> WorkingOrder::items() const
{
    QList<WorkingItem> out;
    QSqlQuery q = db::exec(m_db, QStringLiteral("select produto_id, quantidade, tabela_promocional_id, bloqueado, "
                                                "data_hora_alteracao from produtos where quantidade > 0 "
                                                "order by data_hora_alteracao desc nulls last, produto_id"));
    while (q.next()) {
        WorkingItem it;
        it.produtoId = q.value(0).toString();
        it.quantidade = q.value(1).toLongLong();
        it.tabelaPromocionalId = q.value(2).toString();
        it.bloqueado = q.value(3).toString();
        it.dataHoraAlteracao = q.value(4).toDateTime();
        out << it;
    }
    return out;
}

bool WorkingOrder::isInUse() const
{
    QSqlQuery q = db::exec(m_db, QStringLiteral("select first 1 produto_id from produtos where quantidade is not null"));
    return q.next();
}

QMutex &WorkingOrder::parkingLock()
{
    static QMutex lock;
    return lock;
}

void WorkingOrder::park()
{
    db::Transaction t(m_db);
    db::exec(m_db, QStringLiteral("delete from produtos_temp"));
    db::exec(m_db, QStringLiteral("insert into produtos_temp (%1) select %1 from produtos "
                                  "where quantidade>0 and quantidade is not null")
                       .arg(kParkedColumns));
    // The parked items leave the order whole, combo marks included, so that
    // the order built meanwhile starts empty.
    db::exec(m_db, QStringLiteral("update produtos set quantidade=null, tabela_promocional_id=null "
                                  "where quantidade is not null or tabela_promocional_id is not null"));
    t.commit();
}

void WorkingOrder::restore()
{
    db::Transaction t(m_db);
    db::exec(m_db, QStringLiteral("merge into produtos p using produtos_temp t on p.produto_id = t.produto_id "
                                  "when matched then update set quantidade = t.quantidade, "
                                  "tabela_promocional_id = t.tabela_promocional_id, bloqueado = t.bloqueado, "
                                  "desconto_bloqueado = t.desconto_bloqueado, "
                                  "promocional_bloqueado = t.promocional_bloqueado, "
                                  "data_hora_alteracao = t.data_hora_alteracao"));
    // Emptied so that a later product synchronisation does not bring the
    // parked rows back a second time.
    db::exec(m_db, QStringLiteral("delete from produtos_temp"));
    t.commit();
}

QString WorkingOrder::formatOrderNumber(qint64 number)
{
    return QString::number(number).rightJustified(5, QLatin1Char('0'));
}

QString WorkingOrder::nextOrderNumber() const
{
    const QVariant top = db::scalar(m_db, QStringLiteral("select max(pedido_id) from seq_pedido"));
    qint64 number = top.isNull() ? 1 : top.toLongLong() + 1;
    QSqlQuery exists(m_db);
    exists.prepare(QStringLiteral("select first 1 pedido_id from pedido where pedido_id = :pedido_id"));
    for (;;) {
        const QString text = formatOrderNumber(number);
        exists.bindValue(QStringLiteral(":pedido_id"), text);
        if (!exists.exec())
            throw db::DbError(QStringLiteral("pedido"));
        const bool taken = exists.next();
        exists.finish();
        if (!taken)
            return text;
        ++number;
    }
}

StoredOrderHeader WorkingOrder::readHeader(const QString &pedidoId) const
{
    StoredOrderHeader h;
    QSqlQuery q = db::exec(m_db, QStringLiteral("select * from pedido where pedido_id=:pedido_id"), {{":pedido_id", pedidoId}});
    if (!q.next())
        return h;
    const QSqlRecord r = q.record();
    auto v = [&](const char *name) { return r.value(QLatin1String(name)).toString(); };
    h.pedidoId = v("PEDIDO_ID");
    h.clienteId = v("CLIENTE_ID");
    h.cnpj = v("CNPJ");
    h.tabelaId = v("TABELA_ID");
    h.pedidoCliente = v("PEDIDO_CLIENTE");
    h.obsCliente = v("OBS_CLIENTE");
    for (int i = 1; i <= 12; ++i)
        h.prazos << r.value(QStringLiteral("PRAZO%1").arg(i)).toString();
    return h;
}

std::optional<StoredOrderHeader> WorkingOrder::orderUnderEdit() const
{
    QSqlQuery q = db::exec(m_db, QStringLiteral("SELECT PEDIDO_ID FROM PEDIDO WHERE STATUS='A'"));
    if (!q.next())
        return std::nullopt;
    const QString id = q.value(0).toString();
    q.finish();
    return readHeader(id);
}

void WorkingOrder::mergeItems(const QString &pedidoId)
{
    db::exec(m_db,
             QStringLiteral("merge into produtos p using (select produto_id, quantidade, tabela_promocional_id_combo, "
                            "data_hora_gravacao from pedido_item where pedido_id = :pedido_id) i "
                            "on p.produto_id = i.produto_id "
                            "when matched then update set quantidade = i.quantidade, "
                            "tabela_promocional_id = nullif(i.tabela_promocional_id_combo, ''), "
                            "data_hora_alteracao = coalesce(i.data_hora_gravacao, cast(:agora as timestamp))"),
             {{":pedido_id", pedidoId}, {":agora", Clock::now()}});
}

StoredOrderHeader WorkingOrder::mergeStoredOrder(const QString &pedidoId)
{
    const StoredOrderHeader h = readHeader(pedidoId);
    mergeItems(pedidoId);
    return h;
}

StoredOrderHeader WorkingOrder::beginEdit(const QString &pedidoId)
{
    const StoredOrderHeader h = readHeader(pedidoId);
    db::Transaction t(m_db);
    db::exec(m_db, QStringLiteral("update pedido set status='A' where pedido_id=:pedido_id"), {{":pedido_id", pedidoId}});
    mergeItems(pedidoId);
    t.commit();
    return h;
}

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
    if (camposDefault) {
        d.cnpj = configValue(QStringLiteral("Padrao/CNPJ"), QString()).toString();
        d.tabela = configValue(QStringLiteral("Padrao/Tabela"), QString()).toString();
    }
    d.qtdPrazo = configValue(QStringLiteral("Padrao/Qtd_prazo"), QStringLiteral("1")).toString();
    for (int i = 1; i <= 12; ++i) {
        QString value = configValue(QStringLiteral("Padrao/Prazo%1").arg(i), i == 1 ? QStringLiteral("7") : QStringLiteral("0"))
                            .toString();
        if (i == 1) {
            const QString compact = QString(value).remove(QLatin1Char(' '));
            if (compact.isEmpty() || compact == QLatin1String("0"))
                value = QStringLiteral("7");
        } else if (value.isEmpty()) {
            value = QStringLiteral("0");
        }
        d.prazos[i - 1] = value;
    }
    d.font = configValue(QStringLiteral("Padrao/Font"), QStringLiteral("10")).toString();
    return d;
}

void OrderDefaults::write() const
{
    using installation::setConfigValue;
    setConfigValue(QStringLiteral("Padrao/CNPJ"), cnpj);
    setConfigValue(QStringLiteral("Padrao/Tabela"), tabela);
    setConfigValue(QStringLiteral("Padrao/Qtd_prazo"), qtdPrazo);
    for (int i = 1; i <= 12; ++i)
        setConfigValue(QStringLiteral("Padrao/Prazo%1").arg(i), prazos.value(i - 1));
    setConfigValue(QStringLiteral("Padrao/Font"), font);
}

} // namespace quorvel::order
