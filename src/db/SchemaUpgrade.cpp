#include "db/SchemaUpgrade.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "db/LocalIndexes.h"
#include "db/Schema.h"
#include "db/SettingsStore.h"
#include "db/TableGenerations.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace quorvel::db {

SchemaUpgrade::SchemaUpgrade(QSqlDatabase db, Hooks hooks) : m_db(std::move(db)), m_hooks(std::move(hooks)) {}

const QStringList &SchemaUpgrade::clearingList()
{
    static const QStringList list = {
        QStringLiteral("VW_TABELA_PROMOCIONAL_BRINDE"), QStringLiteral("VW_TABELA_PROMOCIONAL"),
        QStringLiteral("BLOQUEIOS_GERAIS"), QStringLiteral("CATEGORIA"), QStringLiteral("CLIENTES"),
        QStringLiteral("DESC_ADICIONAL"), QStringLiteral("DESC_ADICIONAL_ITEM"),
        QStringLiteral("DESC_ADICIONAL_ITEM_BLOQUEIO"), QStringLiteral("ESTADOS"), QStringLiteral("ESTOQUE"),
        QStringLiteral("FABRICANTE"), QStringLiteral("GRUPO_PRODUTO"), QStringLiteral("GRUPO_PRODUTO_PRAZO"),
        QStringLiteral("PRODUTOS_BLO_CLIENTE"), QStringLiteral("PRODUTOS_ST"), QStringLiteral("TABELA_PRECO"),
        QStringLiteral("TABELA_PRECO_CLIENTE"), QStringLiteral("TABELA_PRECO_ITEM"),
        QStringLiteral("TABELA_PROMOCIONAL"), QStringLiteral("TABELA_PROMOCIONAL_CLIENTE"),
        QStringLiteral("TABELA_PROMOCIONAL_ITEM"), QStringLiteral("TABELA_PROMOCIONAL_ITEM_BRINDE"),
        QStringLiteral("TABELA_PROMOCIONAL_TABELA"), QStringLiteral("TITULOS"), QStringLiteral("VENDAS_PENDENTES"),
        QStringLiteral("PRODUTOS")};
    return list;
}

const QStringList &SchemaUpgrade::legacyIndexes()
{
    static const QStringList list = {QStringLiteral("ESTOQUE_NOVO_IDX1"), QStringLiteral("IDX_PRODUTOS"),
                                     QStringLiteral("IDX_TABELA_PROMOCIONAL_ITEM"),
                                     QStringLiteral("TABELA_PROMOCIONAL_ITEM_IDX1")};
    return list;
}

void SchemaUpgrade::say(const QString &text)
{
    if (m_hooks.message)
        m_hooks.message(text);
}

void SchemaUpgrade::progress(int position, int maximum)
{
    if (m_hooks.progress)
        m_hooks.progress(position, maximum);
}

bool SchemaUpgrade::exec(const QString &sql, QString *error)
{
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

// The working order leaves PRODUTOS for PRODUTOS_TEMP, where the product
// synchronisation finds it again. Rows already waiting there (an earlier
// upgrade that was interrupted, or one still waiting for its
// synchronisation) are kept: they are the user's order, and a product found
// in both keeps its waiting row. The copy and the emptying of PRODUTOS are
// one transaction, so an upgrade ended at any moment and run again neither
// loses the order nor parks it twice.
void SchemaUpgrade::parkWorkingOrderAndClearProducts()
{
    const bool own = m_db.transaction();
    const QString select = QStringLiteral(" FROM PRODUTOS P WHERE P.QUANTIDADE>0 AND P.QUANTIDADE IS NOT NULL "
                                          "AND NOT EXISTS (SELECT 1 FROM PRODUTOS_TEMP T WHERE T.PRODUTO_ID=P.PRODUTO_ID)");
    if (!exec(QStringLiteral("INSERT INTO PRODUTOS_TEMP (PRODUTO_ID,QUANTIDADE,BLOQUEADO,TABELA_PROMOCIONAL_ID,"
                             "DATA_HORA_ALTERACAO) SELECT P.PRODUTO_ID,P.QUANTIDADE,P.BLOQUEADO,P.TABELA_PROMOCIONAL_ID,"
                             "P.DATA_HORA_ALTERACAO")
              + select))
        // Older files have no combo mark column.
        exec(QStringLiteral("INSERT INTO PRODUTOS_TEMP (PRODUTO_ID,QUANTIDADE,BLOQUEADO,DATA_HORA_ALTERACAO) "
                            "SELECT P.PRODUTO_ID,P.QUANTIDADE,P.BLOQUEADO,P.DATA_HORA_ALTERACAO")
             + select);
    exec(QStringLiteral("DELETE FROM PRODUTOS"));
    if (own && !m_db.commit())
        m_db.rollback();
}

void SchemaUpgrade::clearTables()
{
    const QStringList &list = clearingList();
    for (int i = 0; i < list.size(); ++i) {
        const QString &name = list.at(i);
        say(QStringLiteral("Limpando %1 de %2!").arg(i + 1).arg(list.size()));
        if (name == QLatin1String("PRODUTOS"))
            parkWorkingOrderAndClearProducts();
        else if (name.startsWith(QLatin1String("VW")))
            exec(QStringLiteral("DROP VIEW ") + name + QLatin1Char(';'));
        else
            exec(QStringLiteral("DELETE FROM ") + name);
    }
}

void SchemaUpgrade::dropConstraints()
{
    for (const ConstraintDef &c : constraintList()) {
        if (c.isIndex())
            exec(QStringLiteral("DROP INDEX ") + c.name + QLatin1Char(' '));
        else if (c.isPrimaryKey())
            exec(QStringLiteral("ALTER TABLE ") + c.table + QStringLiteral(" DROP CONSTRAINT ") + c.name);
    }
    for (const QString &name : legacyIndexes())
        exec(QStringLiteral("DROP INDEX ") + name + QLatin1Char(' '));
}

// The column's type as the lists write it, read from the system tables.
QString SchemaUpgrade::currentType(const QString &table, const QString &column, bool *exists, bool *notNull)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral(
        "select rf.RDB$NULL_FLAG, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE, "
        "f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where rf.RDB$RELATION_NAME=:TABELA AND rf.RDB$FIELD_NAME=:CAMPO"));
    q.bindValue(QStringLiteral(":TABELA"), table);
    q.bindValue(QStringLiteral(":CAMPO"), column);
    *exists = false;
    *notNull = false;
    if (!q.exec() || !q.next())
        return QString();
    *exists = true;
    *notNull = db::field(q, "RDB$NULL_FLAG").toInt() == 1;
    const int type = db::field(q, "RDB$FIELD_TYPE").toInt();
    const int subType = db::field(q, "RDB$FIELD_SUB_TYPE").toInt();
    const int precision = db::field(q, "RDB$FIELD_PRECISION").toInt();
    const int scale = -db::field(q, "RDB$FIELD_SCALE").toInt();
    switch (type) {
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(db::field(q, "RDB$CHARACTER_LENGTH").toInt());
    case 12:
        return QStringLiteral("DATE");
    case 35:
        return QStringLiteral("TIMESTAMP");
    case 7:
    case 8:
    case 16:
        if (subType == 1 || subType == 2)
            return scale > 0 ? QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(scale)
                             : QStringLiteral("NUMERIC(%1)").arg(precision);
        return type == 8 ? QStringLiteral("INTEGER") : (type == 7 ? QStringLiteral("SMALLINT") : QStringLiteral("BIGINT"));
    default:
        return QStringLiteral("?%1").arg(type);
    }
}

bool SchemaUpgrade::upgradeColumns(QString *error)
{
    const QList<ColumnDef> &columns = columnList();
    const int total = columns.size();
    QString lastTable;
    for (int i = 0; i < total; ++i) {
        const ColumnDef &c = columns.at(i);
        if (c.table.isEmpty())
            continue;
        QThread::usleep(1000);
        progress(i + 1, total);
        say(QStringLiteral("Atualizando %1 de %2").arg(i + 1).arg(total));
        const QString type = c.typeText();
        const QString tail = c.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" ");
        if (c.table != lastTable) {
            lastTable = c.table;
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral("select RDB$RELATION_NAME AS NOME from RDB$RELATIONs where RDB$RELATION_NAME=:tabela"));
            q.bindValue(QStringLiteral(":tabela"), c.table);
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
            if (!q.next()) {
                const QString sql = c.notNull
                    ? QStringLiteral("CREATE TABLE %1 (%2 %3 NOT NULL)").arg(c.table, c.column, type)
                    : QStringLiteral("CREATE TABLE %1 (%2 %3 )").arg(c.table, c.column, type);
                if (!exec(sql, error))
                    return false;
            }
        }
        bool exists = false;
        bool notNull = false;
        const QString current = currentType(c.table, c.column, &exists, &notNull);
        if (exists) {
            // A column that already has the listed type is left alone: an
            // ALTER to the same type would only add a table format.
            if (current != type) {
                if (!exec(QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE %3").arg(c.table, c.column, type))) {
                    if (!exec(QStringLiteral("ALTER TABLE %1 DROP %2").arg(c.table, c.column), error))
                        return false;
                    if (!exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3%4").arg(c.table, c.column, type, tail), error))
                        return false;
                    currentType(c.table, c.column, &exists, &notNull);
                }
            }
        } else {
            if (!exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3%4").arg(c.table, c.column, type, tail), error))
                return false;
            currentType(c.table, c.column, &exists, &notNull);
        }
        if (notNull != c.notNull)
            exec(QStringLiteral("ALTER TABLE %1 ALTER %2 %3").arg(c.table, c.column,
                                                                 c.notNull ? QStringLiteral("SET NOT NULL")
                                                                           : QStringLiteral("DROP NOT NULL")));
    }
    return true;
}

void SchemaUpgrade::createConstraints()
{
    for (const ConstraintDef &c : constraintList()) {
        if (c.isIndex())
            exec(QStringLiteral("CREATE INDEX %1 ON %2 %3 ").arg(c.name, c.table, c.columns));
        else if (c.isPrimaryKey())
            exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY %3 ").arg(c.table, c.name, c.columns));
    }
}

void SchemaUpgrade::createLocalIndexes()
{
    // Only a missing index is created; the statements stay correct without
    // it, only slower, so a failure is logged and the upgrade goes on.
    QString error;
    if (!ensureLocalIndexes(m_db, &error))
        qCWarning(lcDb) << "Creating the local indexes failed:" << error;
}

bool SchemaUpgrade::createViews(QString *error)
{
    const QStringList views = viewDefinitions();
    if (views.size() < 2) {
        *error = QStringLiteral("Definição das visões ausente");
        return false;
    }
    exec(views.at(0));
    return exec(views.at(1), error);
}

void SchemaUpgrade::repairOrders()
{
    exec(QStringLiteral("update PEDIDO set pedido_id=lpad ( pedido_id, 5, '0')"));
    exec(QStringLiteral("update PEDIDO_ITEM set pedido_id=lpad ( pedido_id, 5, '0')"));
    exec(QStringLiteral("update PEDIDO_ITEM_COMPLEMENTO set pedido_id=lpad ( pedido_id, 5, '0')"));
    // Orders without an authentication code take the user's.
    try {
        const QString code = SettingsStore(m_db).authentication();
        tryExec(m_db, QStringLiteral("update pedido set autenticacao=:autenticacao where autenticacao is null "),
                {{":autenticacao", code.isNull() ? QVariant() : QVariant(code)}});
    } catch (const DbError &e) {
        qCWarning(lcDb) << "Reading the authentication code failed:" << e.message();
    }
    exec(QStringLiteral("update PEDIDO set total_liquido_estoque=total_liquido where total_liquido_estoque is null"));
    tryExec(m_db, QStringLiteral("update pedido set data_hora_envio=:data_hora_envio where data_hora_envio is null "),
            {{":data_hora_envio", Clock::now()}});
}

bool SchemaUpgrade::recordVersion(const QString &version)
{
    SettingsStore settings(m_db);
    try {
        settings.read();
    } catch (const DbError &e) {
        qCWarning(lcDb) << "Reading the settings row before recording the version failed:" << e.message();
        return false;
    }
    try {
        settings.recordVersion(version);
    } catch (const DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return false;
    }
    return true;
}

bool SchemaUpgrade::run(const QString &version)
{
    const int total = columnList().size();
    progress(0, total);
    clearTables();
    dropConstraints();
    QString error;
    bool ok = upgradeColumns(&error);
    if (ok) {
        createConstraints();
        createLocalIndexes();
        ok = createViews(&error);
    }
    if (ok) {
        repairOrders();
        ok = recordVersion(version);
    } else {
        PopUpMessage(QStringLiteral("Erro:\r") + error, mtError, mbClose, mrClose);
    }
    // Tables were emptied and columns rebuilt, whether or not every step
    // went through.
    TableGenerations::changedEverything();
    progress(0, total);
    return ok;
}

} // namespace quorvel::db
