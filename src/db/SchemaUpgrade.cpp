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

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <ibase.h>

namespace quorvel::db {

// The upgrade's statements, through the engine's own interface on the
// attachment of the Qt connection. The Qt driver forgets its transaction
// when the engine refuses a commit (the engine then keeps it open, with the
// refused changes and their locks), so the upgrade handles its transactions
// here, where a refused commit is rolled back. Without a Firebird attachment
// (another driver) every statement runs through Qt, committed on its own.
class SchemaUpgrade::Statements
{
public:
    explicit Statements(const QSqlDatabase &db) : m_db(db)
    {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (db.driverName() == QLatin1String("QIBASE") && handle.isValid()
            && handle.metaType().sizeOf() == int(sizeof(isc_db_handle)))
            m_attachment = *static_cast<const isc_db_handle *>(handle.constData());
    }
    ~Statements() { rollback(); }
    Statements(const Statements &) = delete;
    Statements &operator=(const Statements &) = delete;

    bool native() const { return m_attachment != 0; }
    bool grouping() const { return m_transaction != 0; }

    bool begin(QString *error)
    {
        if (!native() || grouping())
            return false;
        if (isc_start_transaction(m_status, &m_transaction, 1, &m_attachment, 0, nullptr) == 0)
            return true;
        m_transaction = 0;
        setError(error);
        return false;
    }

    // In the open transaction, or in one of its own when none is open.
    bool exec(const QString &sql, QString *error)
    {
        if (!native()) {
            QSqlQuery q(m_db);
            if (q.exec(sql))
                return true;
            if (error)
                *error = q.lastError().text();
            return false;
        }
        const bool own = !grouping();
        if (own && !begin(error))
            return false;
        const QByteArray text = sql.toUtf8();
        // A failing statement is undone alone; the transaction goes on.
        if (isc_dsql_execute_immediate(m_status, &m_attachment, &m_transaction, 0, text.constData(), SQL_DIALECT_V6,
                                       nullptr)) {
            setError(error);
            if (own)
                rollback();
            return false;
        }
        return own ? commit(error) : true;
    }

    // Rolls the transaction back when the engine refuses the commit.
    bool commit(QString *error)
    {
        if (!grouping())
            return false;
        if (isc_commit_transaction(m_status, &m_transaction) == 0) {
            m_transaction = 0;
            return true;
        }
        setError(error);
        rollback();
        return false;
    }

    void rollback()
    {
        if (!grouping())
            return;
        ISC_STATUS_ARRAY status{};
        if (isc_rollback_transaction(status, &m_transaction))
            qCWarning(lcDb) << "Rolling back an upgrade transaction failed";
        m_transaction = 0;
    }

private:
    void setError(QString *error) const
    {
        if (!error)
            return;
        QStringList lines;
        char buffer[512];
        const ISC_STATUS *p = m_status;
        while (fb_interpret(buffer, sizeof buffer, &p) > 0)
            lines << QString::fromUtf8(buffer);
        *error = lines.join(QLatin1Char(' '));
    }

    QSqlDatabase m_db;
    isc_db_handle m_attachment = 0;
    isc_tr_handle m_transaction = 0;
    ISC_STATUS_ARRAY m_status{};
};

SchemaUpgrade::SchemaUpgrade(QSqlDatabase db, Hooks hooks)
    : m_db(std::move(db)), m_hooks(std::move(hooks)), m_statements(std::make_unique<Statements>(m_db))
{ }

SchemaUpgrade::~SchemaUpgrade() = default;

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
    if (m_statementObserver)
        m_statementObserver(sql);
    return m_statements->exec(sql, error);
}

// Runs `step` with its statements in one transaction. The step's own result
// stands whatever it is (what went through before a failing statement is
// committed, as when each statement commits alone). When the engine refuses
// the commit, the step runs again with a transaction per statement: it
// looks at what is there first, and the statement the engine refuses then
// fails alone.
bool SchemaUpgrade::grouped(const std::function<bool(QString *)> &step, QString *error)
{
    QString beginError;
    if (m_statements->begin(&beginError)) {
        const bool ok = step(error);
        QString commitError;
        if (m_statements->commit(&commitError))
            return ok;
        qCInfo(lcDb).noquote() << "The engine refused an upgrade step at its commit; running it again statement by statement:"
                               << commitError;
    } else if (m_statements->native()) {
        qCWarning(lcDb).noquote() << "Starting an upgrade transaction failed:" << beginError;
    }
    return step(error);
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
    const bool native = m_statements->native();
    const bool own = !m_statements->grouping() && (native ? m_statements->begin(nullptr) : m_db.transaction());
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
    if (own && native)
        m_statements->commit(nullptr);
    else if (own && !m_db.commit())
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

namespace {

// A column's type as the lists write it, from its RDB$FIELDS entry.
QString typeText(int type, int subType, int precision, int scale, int length)
{
    switch (type) {
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(length);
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

QString columnKey(const QString &table, const QString &column)
{
    return table + QLatin1Char('.') + column;
}

} // namespace

// Every relation and every column of the file's own relations, with its
// type as the lists write it, in two statements.
bool SchemaUpgrade::readColumns(QString *error)
{
    m_relations.clear();
    m_columns.clear();
    QSqlQuery relations(m_db);
    relations.setForwardOnly(true);
    if (!relations.exec(QStringLiteral("select trim(RDB$RELATION_NAME) AS NOME from RDB$RELATIONS"))) {
        *error = relations.lastError().text();
        return false;
    }
    const int name = db::Columns(relations)["NOME"];
    while (relations.next())
        m_relations.insert(relations.value(name).toString());
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral(
            "select trim(rf.RDB$RELATION_NAME) AS TABELA, trim(rf.RDB$FIELD_NAME) AS CAMPO, rf.RDB$NULL_FLAG AS NULO, "
            "f.RDB$FIELD_TYPE AS TIPO, f.RDB$FIELD_SUB_TYPE AS SUBTIPO, f.RDB$FIELD_PRECISION AS PRECISAO, "
            "f.RDB$FIELD_SCALE AS ESCALA, f.RDB$CHARACTER_LENGTH AS TAMANHO from RDB$RELATION_FIELDS rf join RDB$FIELDS f "
            "on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where coalesce(rf.RDB$SYSTEM_FLAG, 0) = 0"))) {
        *error = q.lastError().text();
        return false;
    }
    const Columns c(q);
    const int table = c["TABELA"];
    const int column = c["CAMPO"];
    const int nullFlag = c["NULO"];
    const int type = c["TIPO"];
    const int subType = c["SUBTIPO"];
    const int precision = c["PRECISAO"];
    const int scale = c["ESCALA"];
    const int length = c["TAMANHO"];
    while (q.next()) {
        m_columns.insert(columnKey(q.value(table).toString(), q.value(column).toString()),
                         Column{typeText(q.value(type).toInt(), q.value(subType).toInt(), q.value(precision).toInt(),
                                         -q.value(scale).toInt(), q.value(length).toInt()),
                                q.value(nullFlag).toInt() == 1});
    }
    return true;
}

bool SchemaUpgrade::upgradeColumns(QString *error)
{
    const QList<ColumnDef> &columns = columnList();
    const int total = columns.size();
    for (int i = 0; i < total; ++i) {
        const ColumnDef &c = columns.at(i);
        if (c.table.isEmpty())
            continue;
        QThread::usleep(1000);
        progress(i + 1, total);
        say(QStringLiteral("Atualizando %1 de %2").arg(i + 1).arg(total));
        const QString type = c.typeText();
        const QString tail = c.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" ");
        const QString key = columnKey(c.table, c.column);
        if (!m_relations.contains(c.table)) {
            const QString sql = c.notNull ? QStringLiteral("CREATE TABLE %1 (%2 %3 NOT NULL)").arg(c.table, c.column, type)
                                          : QStringLiteral("CREATE TABLE %1 (%2 %3 )").arg(c.table, c.column, type);
            if (!exec(sql, error))
                return false;
            m_relations.insert(c.table);
            m_columns.insert(key, Column{type, c.notNull});
        }
        const auto found = m_columns.constFind(key);
        Column current = found != m_columns.constEnd() ? *found : Column{};
        if (found != m_columns.constEnd()) {
            // A column that already has the listed type is left alone: an
            // ALTER to the same type would only add a table format.
            if (current.type != type) {
                if (exec(QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE %3").arg(c.table, c.column, type))) {
                    current.type = type;
                } else {
                    if (!exec(QStringLiteral("ALTER TABLE %1 DROP %2").arg(c.table, c.column), error))
                        return false;
                    if (!exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3%4").arg(c.table, c.column, type, tail), error))
                        return false;
                    current = Column{type, c.notNull};
                }
            }
        } else {
            if (!exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3%4").arg(c.table, c.column, type, tail), error))
                return false;
            current = Column{type, c.notNull};
        }
        if (current.notNull != c.notNull
            && exec(QStringLiteral("ALTER TABLE %1 ALTER %2 %3")
                        .arg(c.table, c.column, c.notNull ? QStringLiteral("SET NOT NULL") : QStringLiteral("DROP NOT NULL"))))
            current.notNull = c.notNull;
        m_columns.insert(key, current);
    }
    return true;
}

bool SchemaUpgrade::createConstraintsAndViews(QString *error)
{
    for (const ConstraintDef &c : constraintList()) {
        if (c.isIndex())
            exec(QStringLiteral("CREATE INDEX %1 ON %2 %3 ").arg(c.name, c.table, c.columns));
        else if (c.isPrimaryKey())
            exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY %3 ").arg(c.table, c.name, c.columns));
    }
    const QStringList views = viewDefinitions();
    if (views.size() < 2) {
        *error = QStringLiteral("Definição das visões ausente");
        return false;
    }
    exec(views.at(0));
    return exec(views.at(1), error);
}

void SchemaUpgrade::createLocalIndexes()
{
    // Only a missing index is created; the statements stay correct without
    // it, only slower, so a failure is logged and the upgrade goes on.
    QString error;
    if (!ensureLocalIndexes(m_db, &error))
        qCWarning(lcDb) << "Creating the local indexes failed:" << error;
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
    QElapsedTimer clock;
    clock.start();
    const int total = columnList().size();
    progress(0, total);
    QString error;
    grouped(
        [this](QString *) {
            clearTables();
            return true;
        },
        &error);
    bool ok = grouped(
        [this](QString *stepError) {
            if (!readColumns(stepError))
                return false;
            dropConstraints();
            return upgradeColumns(stepError);
        },
        &error);
    if (ok) {
        ok = grouped([this](QString *stepError) { return createConstraintsAndViews(stepError); }, &error);
        createLocalIndexes();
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
    if (ok)
        qCInfo(lcDb).noquote() << "Schema upgraded to version" << version << "in" << clock.elapsed() << "ms";
    return ok;
}

} // namespace quorvel::db
