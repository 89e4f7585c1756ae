/*
 * Holds the SQL on PARAMETROS, the one-row settings table, and the helpers that turn its
 * one-letter flags into bools and back. Readers take either the whole row as a SettingsRecord
 * through read() or single columns through column(). Writers issue UPDATEs without WHERE and rely
 * on the table holding one row; recordVersion is the only method here that may insert that row.
 * The closed-package snapshot keeps NULL apart from empty so it can be written back, while the
 * other readers turn NULL into empty text, false or an invalid moment.
 */
#include "db/SettingsStore.h"

#include "db/Columns.h"
#include "db/Connection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::db {

bool flagFromStored(const QVariant &stored)
{
    // Only the exact upper-case "S" is yes. "s", "N", NULL (whose text is empty) and any other
    // value are no.
    return stored.toString() == QLatin1String("S");
}

QString flagToStored(bool on)
{
    // The inverse of flagFromStored for writes, so true is stored as "S" and false as "N".
    return on ? QStringLiteral("S") : QStringLiteral("N");
}

QVariant SettingsRecord::value(const QString &column) const
{
    // indexOf returns -1 for a column the row lacks, and that case maps to an invalid QVariant,
    // which callers see as NULL.
    const int index = m_record.indexOf(column);
    return index < 0 ? QVariant() : m_record.value(index);
}

QString SettingsRecord::text(const QString &column) const
{
    const QVariant v = value(column);
    // NULL and a missing column both become an empty non-null string; has() tells the missing
    // column apart.
    return v.isNull() ? QString(QLatin1String("")) : v.toString();
}

QDateTime SettingsRecord::moment(const QString &column) const
{
    const QVariant v = value(column);
    // NULL gives an invalid QDateTime, which callers test with isValid().
    return v.isNull() ? QDateTime() : v.toDateTime();
}

QVariant SettingsStore::column(const char *sql) const
{
    return scalar(m_db, QString::fromLatin1(sql));
}

std::optional<SettingsRecord> SettingsStore::read() const
{
    // Only the first row is used; the rest of the store assumes the table holds one.
    QSqlQuery q = exec(m_db, QStringLiteral("select * from parametros"));
    if (!q.next())
        return std::nullopt;
    SettingsRecord record(q.record());
    // The record is copied out before finish() releases the query's result set, so the returned
    // value does not depend on the query.
    q.finish();
    return record;
}

QString SettingsStore::version() const
{
    return column("select versao from parametros").toString();
}

void SettingsStore::recordVersion(const QString &version)
{
    // Reads the whole row only to learn whether one exists. An empty table gets the row inserted
    // with ID "1"; otherwise the existing row is updated and its ID is set to "1" as well.
    if (read())
        exec(m_db, QStringLiteral("update PARAMETROS set versao=:versao, ID=:ID "),
             {{":versao", version}, {":ID", kSettingsRowId}});
    else
        exec(m_db, QStringLiteral("insert into parametros (versao,ID) values(:versao,:ID)"),
             {{":versao", version}, {":ID", kSettingsRowId}});
}

QString SettingsStore::userId() const
{
    return column("select usuario_id from parametros").toString();
}

QString SettingsStore::authentication() const
{
    return column("select autenticacao from parametros").toString();
}

void SettingsStore::storeLogin(const std::optional<QString> &userId, const std::optional<QString> &status,
                               const std::optional<QString> &authentication)
{
    // Only the values the answer carries are written; the no-op assignment
    // keeps the statement valid when it carries none.
    QString sql = QStringLiteral("update parametros set endereco_conexao=endereco_conexao ");
    // Each optional adds its own assignment here and its own binding below. The two sets of checks
    // must stay in step, so that every placeholder in the text gets a value.
    if (userId)
        sql += QStringLiteral(" ,usuario_id=:usuario_id ");
    if (status)
        sql += QStringLiteral(" ,status=:status ");
    if (authentication)
        sql += QStringLiteral(" ,autenticacao=:autenticacao ");
    QSqlQuery q(m_db);
    // Prepared directly rather than through exec, so that only the placeholders present in the
    // built text are bound.
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    if (userId)
        q.bindValue(QStringLiteral(":usuario_id"), *userId);
    if (status)
        q.bindValue(QStringLiteral(":status"), *status);
    if (authentication)
        q.bindValue(QStringLiteral(":autenticacao"), *authentication);
    if (!q.exec())
        throw DbError(q.lastError().text());
}

QString SettingsStore::connectionKind() const
{
    return column("select tipo_conexao from parametros").toString();
}

void SettingsStore::setConnectionKind(const QString &kind)
{
    exec(m_db, QStringLiteral("update parametros set tipo_conexao=:tipo_conexao "), {{":tipo_conexao", kind}});
}

void SettingsStore::setServerAddress(const QString &address)
{
    exec(m_db, QStringLiteral("update parametros set endereco_conexao=:endereco_conexao"), {{":endereco_conexao", address}});
}

void SettingsStore::forgetServerAddress()
{
    // Writes empty text, not NULL, so readers of the column get an empty address.
    exec(m_db, QStringLiteral("update parametros set endereco_conexao='' "));
}

QDateTime SettingsStore::lastFullUpdate() const
{
    const QVariant v = column("select data_hora_atualizacao from parametros");
    return v.isNull() ? QDateTime() : v.toDateTime();
}

void SettingsStore::forgetLastFullUpdate()
{
    // With NULL here, lastFullUpdate and the full moment of refreshMoments read as invalid, which
    // makes the next synchronisation a full one.
    exec(m_db, QStringLiteral("update parametros set data_hora_atualizacao= null "));
}

std::optional<RefreshMoments> SettingsStore::refreshMoments() const
{
    QSqlQuery q = exec(m_db, QStringLiteral("select data_hora_atualizacao, data_hora_atualizacao_estoque from parametros"));
    if (!q.next())
        return std::nullopt;
    RefreshMoments moments;
    // A NULL column leaves the default, invalid QDateTime in its field, so callers test with
    // isValid().
    const QVariant full = field(q, "DATA_HORA_ATUALIZACAO");
    const QVariant stock = field(q, "DATA_HORA_ATUALIZACAO_ESTOQUE");
    if (!full.isNull())
        moments.full = full.toDateTime();
    if (!stock.isNull())
        moments.stock = stock.toDateTime();
    q.finish();
    return moments;
}

void SettingsStore::markSynchronised(bool full)
{
    // Both moments take the database's current_timestamp, not this machine's clock. A full
    // synchronisation therefore leaves the two moments equal.
    exec(m_db, full ? QStringLiteral("update parametros set data_hora_atualizacao=current_timestamp, "
                                     "data_hora_atualizacao_estoque=current_timestamp")
                    : QStringLiteral("update parametros set data_hora_atualizacao_estoque=current_timestamp"));
}

QDateTime SettingsStore::backInStockAnnounced() const
{
    const QVariant v = column("select data_hora_abertura_estoque_novo from parametros");
    return v.isNull() ? QDateTime() : v.toDateTime();
}

void SettingsStore::setBackInStockAnnounced(const QDateTime &when)
{
    exec(m_db, QStringLiteral("update parametros set data_hora_abertura_estoque_novo=:agora"), {{":agora", when}});
}

ClosedPackage SettingsStore::closedPackage() const
{
    QSqlQuery q = exec(m_db, QStringLiteral("select promocao_fechada, tipo_pgto_fechada, tabela_id_fechada from parametros"));
    ClosedPackage c;
    // With no row, the default ClosedPackage (not closed, empty texts) is returned rather than an
    // error.
    if (q.next()) {
        c.closed = flagFromStored(field(q, "PROMOCAO_FECHADA"));
        c.paymentType = field(q, "TIPO_PGTO_FECHADA").toString();
        c.tableId = field(q, "TABELA_ID_FECHADA").toString();
    }
    return c;
}

void SettingsStore::resetClosedPackage()
{
    // Writes 'N' and NULLs, which closedPackage reads back as not closed with an empty type and
    // table.
    exec(m_db, QStringLiteral("update parametros set promocao_fechada='N', tipo_pgto_fechada=null, tabela_id_fechada=null"));
}

ClosedPackageSnapshot SettingsStore::closedPackageSnapshot() const
{
    QSqlQuery q = exec(m_db, QStringLiteral("select promocao_fechada, tipo_pgto_fechada, tabela_id_fechada from parametros"));
    ClosedPackageSnapshot s;
    // The values stay as QVariants, so a NULL column stays NULL rather than becoming empty text
    // before restoreClosedPackage writes it back.
    if (q.next()) {
        s.closed = field(q, "PROMOCAO_FECHADA");
        s.paymentType = field(q, "TIPO_PGTO_FECHADA");
        s.tableId = field(q, "TABELA_ID_FECHADA");
    }
    return s;
}

void SettingsStore::restoreClosedPackage(const ClosedPackageSnapshot &s)
{
    // Writes all three columns from the snapshot in one statement. A snapshot taken from an empty
    // table holds invalid QVariants for all three.
    exec(m_db,
         QStringLiteral("update parametros set promocao_fechada=:promocao_fechada, tipo_pgto_fechada=:tipo_pgto_fechada, "
                        "tabela_id_fechada=:tabela_id_fechada"),
         {{":promocao_fechada", s.closed}, {":tipo_pgto_fechada", s.paymentType}, {":tabela_id_fechada", s.tableId}});
}

bool SettingsStore::integrated() const
{
    // A file not yet upgraded may lack the column: it is not integrated.
    const std::optional<SettingsRecord> row = read();
    // Short-circuits: no row or no INTEGRADO column gives false before the flag is read; otherwise
    // only "S" gives true.
    return row && row->has(setting::Integrado) && row->flag(setting::Integrado);
}

std::optional<IntegrationFiles> SettingsStore::integrationFiles() const
{
    // DIR_RELATORIOS, NOME_ARQ_REL, EXTENCAO_REL and INICIAR_COM_WINDOWS are read here but have no
    // key in setting::.
    QSqlQuery q = exec(m_db, QStringLiteral("select dir_pedidos, dir_retornos, dir_notas, dir_relatorios, "
                                            "nome_arq_ped, nome_arq_ret, nome_arq_not, nome_arq_rel, "
                                            "extencao_ped, extencao_ret, extencao_not, extencao_rel, "
                                            "layout_integracao, parcelas_layout, status_retorno, "
                                            "integrado, iniciar_com_windows from parametros"));
    if (!q.next())
        return std::nullopt;
    // Each text column goes through toString, so a NULL one gives an empty string.
    auto text = [&q](const char *column) { return field(q, column).toString(); };
    IntegrationFiles f;
    f.ordersFolder = text("DIR_PEDIDOS");
    f.returnsFolder = text("DIR_RETORNOS");
    f.invoicesFolder = text("DIR_NOTAS");
    f.reportsFolder = text("DIR_RELATORIOS");
    f.orderFileName = text("NOME_ARQ_PED");
    f.returnFileName = text("NOME_ARQ_RET");
    f.invoiceFileName = text("NOME_ARQ_NOT");
    f.reportFileName = text("NOME_ARQ_REL");
    f.orderExtension = text("EXTENCAO_PED");
    f.returnExtension = text("EXTENCAO_RET");
    f.invoiceExtension = text("EXTENCAO_NOT");
    f.reportExtension = text("EXTENCAO_REL");
    f.layout = text("LAYOUT_INTEGRACAO");
    f.instalments = text("PARCELAS_LAYOUT");
    f.returnState = text("STATUS_RETORNO");
    // Flags go through flagFromStored, so NULL or any text but "S" reads as false.
    f.integrated = flagFromStored(field(q, "INTEGRADO"));
    f.startWithSession = flagFromStored(field(q, "INICIAR_COM_WINDOWS"));
    return f;
}

void SettingsStore::saveIntegrationFiles(const IntegrationFiles &f)
{
    // Every one of the seventeen columns is written. Because flags pass through flagToStored, a
    // flag that was NULL when read is saved as "N".
    exec(m_db,
         QStringLiteral("update parametros set dir_pedidos=:dir_pedidos "
                        ",dir_retornos=:dir_retornos, dir_relatorios=:dir_relatorios, "
                        "dir_notas=:dir_notas, nome_arq_ped=:nome_arq_ped, "
                        "nome_arq_ret=:nome_arq_ret,nome_arq_not=:nome_arq_not,"
                        "nome_arq_rel=:nome_arq_rel, "
                        "extencao_ped=:extencao_ped,extencao_ret=:extencao_ret,"
                        "extencao_not=:extencao_not, extencao_rel=:extencao_rel, "
                        "layout_integracao=:layout_integracao,"
                        "iniciar_com_windows=:iniciar_com_windows, "
                        "integrado=:integrado, parcelas_layout=:parcelas_layout, "
                        "status_retorno=:status_retorno "),
         {{":dir_pedidos", f.ordersFolder},
          {":dir_retornos", f.returnsFolder},
          {":dir_relatorios", f.reportsFolder},
          {":dir_notas", f.invoicesFolder},
          {":nome_arq_ped", f.orderFileName},
          {":nome_arq_ret", f.returnFileName},
          {":nome_arq_not", f.invoiceFileName},
          {":nome_arq_rel", f.reportFileName},
          {":extencao_ped", f.orderExtension},
          {":extencao_ret", f.returnExtension},
          {":extencao_not", f.invoiceExtension},
          {":extencao_rel", f.reportExtension},
          {":layout_integracao", f.layout},
          {":iniciar_com_windows", flagToStored(f.startWithSession)},
          {":integrado", flagToStored(f.integrated)},
          {":parcelas_layout", f.instalments},
          {":status_retorno", f.returnState}});
}

} // namespace quorvel::db
