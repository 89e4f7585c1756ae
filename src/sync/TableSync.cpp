#include "sync/TableSync.h"
#include "sync/SyncProgress.h"

#include "sync/SyncNotices.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "db/NativeRows.h"
#include "db/Schema.h"
#include "db/SettingsStore.h"
#include "db/TableGenerations.h"
#include "order/WorkingOrder.h"
#include "sync/PackedText.h"
#include "sync/ServerOperations.h"
#include "sync/WireFormat.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>

#include <condition_variable>
#include <future>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::sync {

using json = nlohmann::ordered_json;

namespace {

struct QueryDef
{
    const char *table;
    const char *select;
    const char *where; // "%1" is the quoted user id
    const char *index;
    const char *columns; // what the select yields, separated by ","
};

#define CLIENTES_DO_USUARIO "(SELECT UC.CLIENTE_ID FROM USER_CLI UC WHERE UC.USUARIO_ID=%1)"
#define PROMOCOES_VALIDAS                                                                                              \
    "TP.DATA_INICIAL<=TRUNC(SYSDATE)+(SELECT NVL(DIF_DATA_INICIAL_PROMO,0) FROM PARAMETROS) "                           \
    "AND TP.DATA_FINAL>=TRUNC(SYSDATE)+(SELECT NVL(DIF_DATA_FINAL_PROMO,0) FROM PARAMETROS) "                           \
    "AND TP.ATIVO='S' AND TP.FEIRA='N' AND TP.CANAIS_DIGITAIS='S' AND (NOT EXISTS (SELECT 1 FROM "                     \
    "TABELA_PROMOCIONAL_CLIENTE X WHERE X.TABELA_ID=TP.TABELA_ID) OR EXISTS (SELECT 1 FROM TABELA_PROMOCIONAL_CLIENTE " \
    "X WHERE X.TABELA_ID=TP.TABELA_ID AND X.CLIENTE_ID IN " CLIENTES_DO_USUARIO "))"
#define TABELAS_ATIVAS_DO_USUARIO                                                                                      \
    "(SELECT TC.TABELA_ID FROM TABELA_PRECO_CLIENTE TC, TABELA_PRECO_ATIVAS TA, TABELA_PRECO T WHERE "                  \
    "TA.TABELA_ID=TC.TABELA_ID AND T.TABELA_ID=TC.TABELA_ID AND T.ATIVO='S' AND TC.CLIENTE_ID IN " CLIENTES_DO_USUARIO ")"

const QueryDef kQueries[] = {
    {"PARAMETROS",
     "SELECT '1' AS ID, CASE WHEN NVL(PU.VALOR_MINIMO_PED_PARAM,'N')='S' THEN PU.VALOR_MINIMO_PEDIDO ELSE "
     "P.VALOR_MINIMO_PEDIDO END AS VALOR_MINIMO_PEDIDO, P.*, U.USUARIO_ID, U.NOME_USUARIO, U.STATUS FROM PARAMETROS P, "
     "PARAMETROS_USUARIO PU, USUARIO U",
     "WHERE PU.USUARIO_ID(+)=U.USUARIO_ID AND U.USUARIO_ID=%1", "ID",
     // ID, the server's policy values, the user's record: never the columns
     // the program or the user write (version, address, folders, flags of
     // the integration, refresh times, closed-promotion state).
     "ID,VALOR_MINIMO_PED_PARAM,VALOR_MINIMO_PEDIDO,VALOR_MINIMO_PAR_PARAM,VALOR_MINIMO_PARCELAS,EXIRGE_PEDIDO_MINIMO,"
     "ESTOQUE_ZERADO,VER_ESTOQUE,PERC_EMB_PADRAO,PRAZO_PARAM,PRAZO,QTDE_PARCELAS,PRAZO_TIPO,PRAZO_MULTIPLO,PRAZO_LIMITE,"
     "CAMPOS_DEFAULT,RESPEITA_PRECO_MIN_PRODUTO,UF,CONEXAO_REMOTA,CATALOGO,PORTIFOLIO,LINK_CATALOGO,QTD_ESTOQUE_POPUP,"
     "USUARIO_ID,VINCULO_PROM_TABELA_TIPO,VINCULO_PROM_TABELA,TABELA_PROMO_BRINDE_SEPARADA,PROPORCAO_BRINDE,"
     "DIF_DATA_INICIAL_PROMO,DIF_DATA_FINAL_PROMO,NOME_USUARIO,EMPRESA,STATUS,COR_PADRAO,COR_BACKGROUND,"
     "TABELA_PROMO_COMBO_SEPARADA,VARIOS_COMBOS"},
    {"BLOQUEIOS_GERAIS", "SELECT B.AUTORIZADO, B.CODIGO_ID, B.ORIGEM_ID, B.ORIGEM_TIPO, B.TIPO FROM BLOQUEIOS_GERAIS B",
     "WHERE B.AUTORIZADO='X' UNION ALL SELECT B.AUTORIZADO, B.CODIGO_ID, B.ORIGEM_ID, B.ORIGEM_TIPO, B.TIPO FROM "
     "BLOQUEIOS_GERAIS B WHERE B.TIPO='CLIENTE' AND B.CODIGO_ID IN " CLIENTES_DO_USUARIO
     " UNION ALL SELECT B.AUTORIZADO, B.CODIGO_ID, B.ORIGEM_ID, B.ORIGEM_TIPO, B.TIPO FROM BLOQUEIOS_GERAIS B WHERE "
     "B.TIPO='CIDADE' AND B.CODIGO_ID IN (SELECT C.CIDADE_ID FROM CLIENTES C WHERE C.CLIENTE_ID IN " CLIENTES_DO_USUARIO
     ") UNION ALL SELECT B.AUTORIZADO, B.CODIGO_ID, B.ORIGEM_ID, B.ORIGEM_TIPO, B.TIPO FROM BLOQUEIOS_GERAIS B WHERE "
     "B.TIPO='UF' AND B.CODIGO_ID IN (SELECT C.UF FROM CLIENTES C WHERE C.CLIENTE_ID IN " CLIENTES_DO_USUARIO ")",
     "CODIGO_ID;ORIGEM_ID;ORIGEM_TIPO;TIPO", "AUTORIZADO,CODIGO_ID,ORIGEM_ID,ORIGEM_TIPO,TIPO"},
    {"CATEGORIA", "SELECT C.CATEGORIA_ID, C.NOME_CATEGORIA FROM CATEGORIA C",
     "WHERE C.CATEGORIA_ID IN (SELECT P.CATEGORIA_ID FROM PRODUTOS P WHERE P.ATIVO='S')", "CATEGORIA_ID", "CATEGORIA_ID,NOME_CATEGORIA"},
    {"CLIENTES",
     "SELECT C.CLIENTE_ID, C.BAIRRO, C.CIDADE, C.CIDADE_ID, C.CNPJ, C.DATA_ALVARA, C.DATA_ANVISA, C.DATA_VIGILANCIA, "
     "C.ENDERECO, C.LIMITE_CREDITO, C.PRAZO_MEDIO AS PRAZO_MEDIO_MAXIMO, C.RAZAO_SOCIAL, C.ST, C.UF FROM CLIENTES C",
     "WHERE C.ATIVO='S' AND C.CLIENTE_ID IN " CLIENTES_DO_USUARIO, "CLIENTE_ID", "CLIENTE_ID,BAIRRO,CIDADE,CIDADE_ID,CNPJ,DATA_ALVARA,DATA_ANVISA,DATA_VIGILANCIA,ENDERECO,LIMITE_CREDITO,PRAZO_MEDIO_MAXIMO,RAZAO_SOCIAL,ST,UF"},
    {"ESTADOS", "SELECT E.UF, E.NOME_ESTADO AS ESTADO FROM ESTADOS E",
     "WHERE E.UF IN (SELECT C.UF FROM CLIENTES C WHERE C.ATIVO='S' AND C.CLIENTE_ID IN " CLIENTES_DO_USUARIO ")", "UF", "UF,ESTADO"},
    {"FABRICANTE", "SELECT F.FABRICANTE_ID, F.NOME_FABRICANTE FROM FABRICANTE F",
     "WHERE F.FABRICANTE_ID IN (SELECT P.FABRICANTE_ID FROM PRODUTOS P WHERE P.ATIVO='S')", "FABRICANTE_ID", "FABRICANTE_ID,NOME_FABRICANTE"},
    {"GRUPO_PRODUTO", "SELECT G.GRUPO_ID, G.NOME_GRUPO FROM GRUPO_PRODUTO G",
     "WHERE G.GRUPO_ID IN (SELECT P.GRUPO_ID FROM PRODUTOS P WHERE P.ATIVO='S')", "GRUPO_ID", "GRUPO_ID,NOME_GRUPO"},
    {"GRUPO_PRODUTO_PRAZO", "SELECT G.GRUPO_ID, G.PRAZO, G.TABELA_ID FROM GRUPO_PRODUTO_PRAZO G",
     "WHERE G.GRUPO_ID IN (SELECT P.GRUPO_ID FROM PRODUTOS P WHERE P.ATIVO='S') AND G.TABELA_ID IN " TABELAS_ATIVAS_DO_USUARIO,
     "GRUPO_ID;TABELA_ID", "GRUPO_ID,PRAZO,TABELA_ID"},
    {"PRODUTOS_BLO_CLIENTE", "SELECT B.CLIENTE_ID, B.PRODUTO_ID FROM PRODUTOS_BLO_CLIENTE B",
     "WHERE B.CLIENTE_ID IN " CLIENTES_DO_USUARIO, "CLIENTE_ID;PRODUTO_ID", "CLIENTE_ID,PRODUTO_ID"},
    {"PRODUTOS_ST",
     "SELECT S.PRODUTO_ID, S.UF, S.ICMS, S.ICMS_INTERNO, S.IVA_EXTERNO, S.IVA_INTERNO, S.REDUTOR_EXTERNO, "
     "S.REDUTOR_EXTERNO_ICMS, S.REDUTOR_INTERNO, S.REDUTOR_INTERNO_ICMS FROM PRODUTOS_ST S",
     "WHERE S.PRODUTO_ID IN (SELECT P.PRODUTO_ID FROM PRODUTOS P WHERE P.ATIVO='S') AND S.UF IN (SELECT C.UF FROM "
     "CLIENTES C WHERE C.ATIVO='S' AND C.CLIENTE_ID IN " CLIENTES_DO_USUARIO ")",
     "PRODUTO_ID;UF", "PRODUTO_ID,UF,ICMS,ICMS_INTERNO,IVA_EXTERNO,IVA_INTERNO,REDUTOR_EXTERNO,REDUTOR_EXTERNO_ICMS,REDUTOR_INTERNO,REDUTOR_INTERNO_ICMS"},
    {"TABELA_PRECO",
     "SELECT T.TABELA_ID, T.CONDICAO_PGTO, T.NOME_TABELA, NVL(TA.PRIORIDADE,0) AS PRIORIDADE, "
     "T.RESPEITA_PRECO_MIN_PRODUTO, T.VALOR_MINIMO FROM TABELA_PRECO T, TABELA_PRECO_ATIVAS TA",
     "WHERE TA.TABELA_ID=T.TABELA_ID AND T.ATIVO='S' AND T.TABELA_ID IN " TABELAS_ATIVAS_DO_USUARIO, "TABELA_ID", "TABELA_ID,CONDICAO_PGTO,NOME_TABELA,PRIORIDADE,RESPEITA_PRECO_MIN_PRODUTO,VALOR_MINIMO"},
    {"TABELA_PRECO_CLIENTE", "SELECT TC.CLIENTE_ID, TC.TABELA_ID FROM TABELA_PRECO_CLIENTE TC",
     "WHERE TC.TABELA_ID IN " TABELAS_ATIVAS_DO_USUARIO " AND TC.CLIENTE_ID IN " CLIENTES_DO_USUARIO,
     "CLIENTE_ID;TABELA_ID", "CLIENTE_ID,TABELA_ID"},
    {"TABELA_PRECO_ITEM",
     "SELECT I.PRODUTO_ID, I.TABELA_ID, I.DESCONTO1, I.DESCONTO2, I.DESCONTO3, I.PRAZO, I.PRECO, CASE WHEN "
     "P.FERIR_PRECO_MINIMO='N' THEN P.PRECO_MINIMO ELSE I.PRECO_MINIMO END AS PRECO_MINIMO FROM TABELA_PRECO_ITEM I, "
     "PRODUTOS P",
     "WHERE P.PRODUTO_ID=I.PRODUTO_ID AND P.ATIVO='S' AND I.TABELA_ID IN " TABELAS_ATIVAS_DO_USUARIO,
     "PRODUTO_ID;TABELA_ID", "PRODUTO_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,PRECO_MINIMO"},
    {"TABELA_PROMOCIONAL",
     "SELECT TP.TABELA_ID, TP.CONDICAO_PGTO, TP.DATA_FINAL, TP.DATA_INICIAL, TP.NOME_TABELA, "
     "TP.RESPEITA_PRECO_MIN_PRODUTO, TP.TIPO FROM TABELA_PROMOCIONAL TP",
     "WHERE " PROMOCOES_VALIDAS, "TABELA_ID", "TABELA_ID,CONDICAO_PGTO,DATA_FINAL,DATA_INICIAL,NOME_TABELA,RESPEITA_PRECO_MIN_PRODUTO,TIPO"},
    {"TABELA_PROMOCIONAL_CLIENTE", "SELECT PC.CLIENTE_ID, PC.TABELA_ID FROM TABELA_PROMOCIONAL_CLIENTE PC, TABELA_PROMOCIONAL TP",
     "WHERE TP.TABELA_ID=PC.TABELA_ID AND " PROMOCOES_VALIDAS " AND PC.CLIENTE_ID IN " CLIENTES_DO_USUARIO,
     "CLIENTE_ID;TABELA_ID", "CLIENTE_ID,TABELA_ID"},
    {"TABELA_PROMOCIONAL_ITEM",
     "SELECT I.PRODUTO_ID, I.TABELA_ID, I.BRINDE, I.DESCONTO1, I.DESCONTO2, I.DESCONTO3, I.PRAZO, I.PRECO, CASE WHEN "
     "P.FERIR_PRECO_MINIMO='N' THEN P.PRECO_MINIMO ELSE I.PRECO_MINIMO END AS PRECO_MINIMO, I.PROGRESSIVO_ID, "
     "I.QTD_MAX_BLOQUEADA, I.QUANTIDADE, I.QUANTIDADE_MAXIMA FROM TABELA_PROMOCIONAL_ITEM I, TABELA_PROMOCIONAL TP, "
     "PRODUTOS P",
     "WHERE TP.TABELA_ID=I.TABELA_ID AND P.PRODUTO_ID=I.PRODUTO_ID AND P.ATIVO='S' AND NVL(I.CMV_MAXIMO,0)=0 AND " PROMOCOES_VALIDAS,
     "PRODUTO_ID;TABELA_ID;PROGRESSIVO_ID", "PRODUTO_ID,TABELA_ID,BRINDE,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,PRECO_MINIMO,PROGRESSIVO_ID,QTD_MAX_BLOQUEADA,QUANTIDADE,QUANTIDADE_MAXIMA"},
    {"TABELA_PROMOCIONAL_ITEM_BRINDE",
     "SELECT B.PRODUTO_ID, B.PRODUTO_REF_ID, B.TABELA_ID, B.DESCONTO1, B.DESCONTO2, B.DESCONTO3, B.PRAZO, B.PRECO, "
     "B.QUANTIDADE FROM TABELA_PROMOCIONAL_ITEM_BRINDE B, TABELA_PROMOCIONAL TP, PRODUTOS P",
     "WHERE TP.TABELA_ID=B.TABELA_ID AND P.PRODUTO_ID=B.PRODUTO_ID AND P.ATIVO='S' AND " PROMOCOES_VALIDAS,
     "PRODUTO_ID;PRODUTO_REF_ID;TABELA_ID", "PRODUTO_ID,PRODUTO_REF_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,QUANTIDADE"},
    {"TABELA_PROMOCIONAL_TABELA", "SELECT PT.TABELA_ID, PT.TABELA_PROMOCIONAL_ID FROM TABELA_PROMOCIONAL_TABELA PT, TABELA_PROMOCIONAL TP",
     "WHERE TP.TABELA_ID=PT.TABELA_PROMOCIONAL_ID AND PT.TABELA_ID IN " TABELAS_ATIVAS_DO_USUARIO " AND " PROMOCOES_VALIDAS,
     "TABELA_ID;TABELA_PROMOCIONAL_ID", "TABELA_ID,TABELA_PROMOCIONAL_ID"},
    {"TITULOS", "SELECT T.CLIENTE_ID, T.DOCUMENTO, T.EMISSAO, T.VALOR, T.VENCIMENTO FROM TITULOS T",
     "WHERE T.CLIENTE_ID IN " CLIENTES_DO_USUARIO, "CLIENTE_ID;DOCUMENTO", "CLIENTE_ID,DOCUMENTO,EMISSAO,VALOR,VENCIMENTO"},
    {"VENDAS_PENDENTES", "SELECT V.CLIENTE_ID, V.VALOR FROM VENDAS_PENDENTES V", "WHERE V.CLIENTE_ID IN " CLIENTES_DO_USUARIO,
     "CLIENTE_ID", "CLIENTE_ID,VALOR"},
    {"PRODUTOS",
     "SELECT P.PRODUTO_ID, P.CATEGORIA_ID, P.CODIGO_BARRA, P.EMBALAGEM_PADRAO, P.FABRICANTE_ID, F.NOME_FABRICANTE, "
     "P.FERIR_PRECO_MINIMO, P.FORNECEDOR_ID, P.GRUPO_ID, P.MULTIPLO_VENDA, P.NOME_PRODUTO, P.PMC, CAST(P.PRECO_VENDA AS "
     "NUMERIC(16,3)) AS PRECO, P.PRECO_FABRICA, P.PRECO_MINIMO, P.PRECO_VENDA, P.PRINCIPIO_ATIVO, "
     "P.QUANTIDADE_LIMITE_VENDA, P.REFERENCIA, P.TRIBUTACAO FROM PRODUTOS P INNER JOIN FABRICANTE F ON "
     "F.FABRICANTE_ID=P.FABRICANTE_ID",
     "WHERE P.ATIVO='S'", "PRODUTO_ID", "PRODUTO_ID,CATEGORIA_ID,CODIGO_BARRA,EMBALAGEM_PADRAO,FABRICANTE_ID,NOME_FABRICANTE,FERIR_PRECO_MINIMO,FORNECEDOR_ID,GRUPO_ID,MULTIPLO_VENDA,NOME_PRODUTO,PMC,PRECO,PRECO_FABRICA,PRECO_MINIMO,PRECO_VENDA,PRINCIPIO_ATIVO,QUANTIDADE_LIMITE_VENDA,REFERENCIA,TRIBUTACAO"},
    {"ESTOQUE", "SELECT E.PRODUTO_ID, E.QUANTIDADE FROM ESTOQUE E", "", "PRODUTO_ID", "PRODUTO_ID,QUANTIDADE"},
    {"DESC_ADICIONAL_ITEM", "SELECT DI.DESC_ID, DI.CODIGO_ID, DI.DESCONTO, DI.TIPO FROM DESC_ADICIONAL_ITEM DI, DESC_ADICIONAL D",
     "WHERE D.DESC_ID=DI.DESC_ID AND D.DATA_INICIAL<=TRUNC(SYSDATE) AND D.DATA_FINAL>=TRUNC(SYSDATE) AND "
     "(D.TODOS_USUARIOS='S' OR (D.TODOS_USUARIOS='N' AND D.DESC_ID IN (SELECT DU.DESC_ID FROM DESC_ADICIONAL_USUARIO DU "
     "WHERE DU.USUARIO_ID=%1)))",
     "DESC_ID;CODIGO_ID;TIPO", "DESC_ID,CODIGO_ID,DESCONTO,TIPO"},
    {"DESC_ADICIONAL_ITEM_BLOQUEIO", "SELECT B.CODIGO_ID, B.TIPO FROM DESC_ADICIONAL_ITEM_BLOQUEIO B", "", "CODIGO_ID;TIPO", "CODIGO_ID,TIPO"},
    {"DESC_ADICIONAL",
     "SELECT D.DESC_ID, D.DATA_FINAL, D.DATA_INICIAL, D.DESCONTO, D.DESCRICAO, D.PEDIDO_MINIMO, D.TODOS_REQUISITOS FROM "
     "DESC_ADICIONAL D",
     "WHERE D.DATA_INICIAL<=TRUNC(SYSDATE) AND D.DATA_FINAL>=TRUNC(SYSDATE) AND (D.TODOS_USUARIOS='S' OR "
     "(D.TODOS_USUARIOS='N' AND D.DESC_ID IN (SELECT DU.DESC_ID FROM DESC_ADICIONAL_USUARIO DU WHERE DU.USUARIO_ID=%1)))",
     "DESC_ID", "DESC_ID,DATA_FINAL,DATA_INICIAL,DESCONTO,DESCRICAO,PEDIDO_MINIMO,TODOS_REQUISITOS"},
};

const QueryDef *findQuery(const QString &table)
{
    for (const QueryDef &q : kQueries)
        if (table.compare(QLatin1String(q.table), Qt::CaseInsensitive) == 0)
            return &q;
    return nullptr;
}

} // namespace

QStringList synchronisedTables(const QString &task)
{
    QStringList out;
    const bool stock = task == QLatin1String("AtualizaEstoque");
    for (const QueryDef &q : kQueries) {
        const QString name = QLatin1String(q.table);
        if (!stock || name == QLatin1String("PARAMETROS") || name == QLatin1String("ESTOQUE")
            || name.startsWith(QLatin1String("DESC_ADICIONAL")))
            out << name;
    }
    return out;
}

std::optional<TableRequest> tableRequest(const QString &table)
{
    const QueryDef *q = findQuery(table);
    if (!q)
        return std::nullopt;
    TableRequest request{db::TableName::known(QLatin1String(q->table)), {}, {}};
    for (const QString &name : QString::fromLatin1(q->index).split(QLatin1Char(';')))
        request.keys << request.table.knownColumn(name);
    for (const QString &name : QString::fromLatin1(q->columns).split(QLatin1Char(',')))
        request.columns << request.table.knownColumn(name);
    return request;
}

QList<TableRequest> taskRequest(const QString &task)
{
    QList<TableRequest> out;
    for (const QString &table : synchronisedTables(task))
        out << *tableRequest(table);
    return out;
}

ServerQuery serverQuery(const QString &table, const QString &userId)
{
    const QueryDef *q = findQuery(table);
    if (!q)
        return {};
    bool number = false;
    userId.toLongLong(&number);
    const QString quoted = QLatin1Char('\'') + (number ? userId : QString()) + QLatin1Char('\'');
    QString where = QString::fromLatin1(q->where);
    where.replace(QStringLiteral("%1"), quoted);
    return {QString::fromLatin1(q->select), where, QString::fromLatin1(q->index)};
}

json buildSyncRequest(const QString &task, const QString &userId)
{
    json list = json::array();
    for (const QString &table : synchronisedTables(task)) {
        const ServerQuery q = serverQuery(table, userId);
        json item = json::object();
        item["Tabela"] = toStd(table);
        item["Select"] = toStd(PackText(q.select));
        item["Where"] = toStd(PackText(q.where));
        item["Index"] = toStd(PackText(q.index));
        list.push_back(std::move(item));
    }
    json body = json::object();
    body["Atualizacoes"] = std::move(list);
    return body;
}

namespace {

// A number cell's comparison bytes: its tag and its eight bytes.
void appendNumber(QByteArray &out, char tag, qint64 n)
{
    out.append(tag);
    out.append(reinterpret_cast<const char *>(&n), sizeof n);
}

void appendTextHead(QByteArray &out, char tag, qsizetype length)
{
    const qint32 length32 = qint32(length);
    out.append(tag);
    out.append(reinterpret_cast<const char *>(&length32), sizeof length32);
}

// A text cell's comparison bytes: its tag, its length and its UTF-8 bytes.
void appendText(QByteArray &out, char tag, QByteArrayView utf8)
{
    appendTextHead(out, tag, utf8.size());
    out.append(utf8.data(), utf8.size());
}

void appendText(QByteArray &out, char tag, const QString &text)
{
    const qsizetype size = text.size();
    const ushort *units = text.utf16();
    for (qsizetype i = 0; i < size; ++i)
        if (units[i] >= 0x80) {
            appendText(out, tag, QByteArrayView(text.toUtf8()));
            return;
        }
    // Plain ASCII: its UTF-8 bytes are its code units.
    appendTextHead(out, tag, size);
    const qsizetype at = out.size();
    out.resize(at + size);
    char *bytes = out.data() + at;
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(units[i]);
}

// A local column the native read cannot hand over as the driver would: the
// table is read through the driver instead.
struct NativeUnsupported
{
};

// Appends a value, in the local column's kind, to the comparison bytes of a
// row: equal values give equal bytes, NULL differs from every value, and
// each cell carries its own length so that neighbouring cells cannot run
// into each other. A value the kind cannot hold is compared by its text.
void appendCell(QByteArray &out, FieldKind kind, const QVariant &value)
{
    auto number = [&out](char tag, qint64 n) { appendNumber(out, tag, n); };
    auto text = [&out](char tag, const QString &s) { appendText(out, tag, s); };
    // Values that already have the kind's type, as read from the server's
    // dataset or from the database.
    if (value.isNull() || !value.isValid()) {
        out.append('\0');
        return;
    }
    const int type = value.userType();
    if ((kind == FieldKind::Text || kind == FieldKind::LongText) && type == QMetaType::QString) {
        text('\x08', value.toString());
        return;
    }
    if (kind == FieldKind::Integer && (type == QMetaType::LongLong || type == QMetaType::Int)) {
        number('\x01', value.toLongLong());
        return;
    }
    if ((kind == FieldKind::Decimal || kind == FieldKind::Float) && type == qMetaTypeId<Money>()) {
        number('\x02', value.value<Money>().raw());
        return;
    }
    if (kind == FieldKind::Date && type == QMetaType::QDate && value.toDate().isValid()) {
        number('\x04', value.toDate().toJulianDay());
        return;
    }
    const auto typed = toFieldValue(kind, value);
    if (!typed) {
        text('\x7f', value.toString());
        return;
    }
    if (typed->isNull()) {
        out.append('\0');
        return;
    }
    switch (kind) {
    case FieldKind::Integer:
        number('\x01', typed->toLongLong());
        return;
    case FieldKind::Float:
    case FieldKind::Decimal:
        number('\x02', typed->value<Money>().raw());
        return;
    case FieldKind::Boolean:
        number('\x03', typed->toBool() ? 1 : 0);
        return;
    case FieldKind::Date:
        number('\x04', typed->toDate().toJulianDay());
        return;
    case FieldKind::Time:
        number('\x05', typed->toTime().msecsSinceStartOfDay());
        return;
    case FieldKind::DateTime: {
        const QDateTime moment = typed->toDateTime();
        number('\x06', moment.date().toJulianDay());
        number('\x06', moment.time().msecsSinceStartOfDay());
        return;
    }
    case FieldKind::Bytes:
        text('\x07', QString::fromLatin1(typed->toByteArray().toBase64()));
        return;
    default:
        text('\x08', typed->toString());
        return;
    }
}

// The value to bind for a local column.
QVariant bindable(FieldKind kind, const QVariant &typed)
{
    if (typed.isNull())
        return QVariant();
    switch (kind) {
    case FieldKind::Float:
    case FieldKind::Decimal:
        return typed.value<Money>().toDouble();
    default:
        return typed;
    }
}

QVariant bindableFrom(FieldKind kind, const QVariant &value)
{
    const auto typed = toFieldValue(kind, value);
    return typed ? bindable(kind, *typed) : value;
}

// A row's value by position; NULL past the row's end.
const QVariant &cell(const QVariantList &row, int index)
{
    static const QVariant null;
    return index < row.size() ? row.at(index) : null;
}

struct LocalColumn
{
    db::ColumnName column;
    FieldKind kind;
    int serverIndex;
};

// Texts from the answer quoted in a message, cut to a readable length.
QString quoted(const QString &text)
{
    return text.size() > 60 ? text.left(60) + QStringLiteral("...") : text;
}

// The request that `data` keeps to, or why it does not: its table must be
// one `task` asks for, its "Index" must name exactly that request's keys,
// and its columns must be among the request's (the keys included).
std::optional<TableRequest> allowedRequest(const Dataset &data, const QString &task, QString *reason)
{
    const QString name = data.table.trimmed();
    std::optional<TableRequest> request;
    for (const TableRequest &r : taskRequest(task))
        if (name.compare(r.table.text(), Qt::CaseInsensitive) == 0)
            request = r;
    if (!request) {
        *reason = QStringLiteral("Tabela %1 recusada: não foi pedida nesta atualização.").arg(quoted(name));
        return std::nullopt;
    }
    const QString table = request->table.text();
    QStringList index;
    for (const QString &k : data.indexNames())
        index << k.toUpper();
    QStringList keys;
    for (const db::ColumnName &k : request->keys)
        keys << k.text();
    QStringList sortedIndex = index;
    sortedIndex.sort();
    sortedIndex.removeDuplicates();
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    if (sortedIndex != sortedKeys || index.size() != keys.size()) {
        *reason = QStringLiteral("Tabela %1 recusada: o índice \"%2\" não é o pedido (%3).")
                      .arg(table, quoted(data.index), keys.join(QLatin1Char(';')));
        return std::nullopt;
    }
    for (const FieldDef &f : data.fields) {
        const auto column = request->table.column(f.fieldName);
        if (!column || !request->columns.contains(*column)) {
            *reason = QStringLiteral("Tabela %1 recusada: a coluna %2 não foi pedida.").arg(table, quoted(f.fieldName));
            return std::nullopt;
        }
    }
    for (const db::ColumnName &k : request->keys) {
        const bool present = std::any_of(data.fields.begin(), data.fields.end(),
                                         [&](const FieldDef &f) { return request->table.column(f.fieldName) == k; });
        if (!present) {
            *reason = QStringLiteral("Tabela %1 recusada: falta a coluna-chave %2.").arg(table, k.text());
            return std::nullopt;
        }
    }
    return request;
}

} // namespace

QList<BoundStatement> tablePreparations(const QString &table)
{
    if (table == QLatin1String("DESC_ADICIONAL"))
        return {{QStringLiteral("UPDATE DESC_ADICIONAL SET NOVO='N' "), {}}};
    if (table == QLatin1String("ESTOQUE"))
        return {{QStringLiteral("delete from estoque_temp"), {}},
                {QStringLiteral("insert into estoque_temp(produto_id,quantidade) select produto_id,quantidade from estoque"), {}},
                {QStringLiteral("delete from estoque_novo where data_hora_atualizacao<=:data"),
                 {{QStringLiteral(":data"), QVariant(Clock::now().addDays(-7))}}}};
    return {};
}

int runTableFollowUps(const QSqlDatabase &db, const QString &table)
{
    if (table == QLatin1String("PRODUTOS"))
        return order::WorkingOrder(db).mergeParkedBack();
    const QStringList statements = tableFollowUps(table);
    for (const QString &sql : statements)
        db::exec(db, sql);
    return int(statements.size());
}

QStringList tableFollowUps(const QString &table)
{
    if (table == QLatin1String("ESTOQUE"))
        return {QStringLiteral("delete from estoque_novo where produto_id in  (select a.produto_id from estoque a,estoque_temp b "
                               "where a.produto_id=b.produto_id and a.quantidade>b.quantidade and b.quantidade<10)"),
                QStringLiteral("insert into estoque_novo (produto_id,quantidade,data_hora_atualizacao) select "
                               "a.produto_id,a.quantidade,(select current_timestamp from rdb$database) as "
                               "data_hora_atualizacao from estoque a,estoque_temp b where a.produto_id=b.produto_id and "
                               "a.quantidade>b.quantidade and b.quantidade<10")};
    return {};
}

namespace {

// The value the generic driver returns for a cell.
QVariant nativeValue(const db::NativeCell &cell)
{
    using Type = db::NativeCell::Type;
    switch (cell.type) {
    case Type::Null:
        return QVariant();
    case Type::Integer: {
        if (cell.scale == 0)
            return QVariant(qlonglong(cell.integer));
        double divisor = 1;
        for (int s = cell.scale; s < 0; ++s)
            divisor *= 10;
        return QVariant(double(cell.integer) / divisor);
    }
    case Type::Double:
        return QVariant(cell.real);
    case Type::Text:
        return QVariant(QString::fromUtf8(cell.text));
    case Type::Date:
        return QVariant(QDate::fromJulianDay(cell.integer));
    case Type::Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(cell.integer)));
    case Type::Timestamp:
        return QVariant(QDateTime(QDate::fromJulianDay(cell.integer), QTime::fromMSecsSinceStartOfDay(int(cell.extra))));
    case Type::Boolean:
        return QVariant(cell.integer != 0);
    case Type::Other:
        break;
    }
    throw NativeUnsupported();
}

// Comparison bytes of a cell read through the engine's own interface: the
// same bytes appendCell() gives for the value the generic driver returns.
void appendNativeCell(QByteArray &out, FieldKind kind, const db::NativeCell &cell)
{
    using Type = db::NativeCell::Type;
    auto number = [&out](char tag, qint64 n) { appendNumber(out, tag, n); };
    switch (cell.type) {
    case Type::Null:
        out.append('\0');
        return;
    case Type::Text:
        if (kind == FieldKind::Text || kind == FieldKind::LongText) {
            appendText(out, '\x08', cell.text);
            return;
        }
        break;
    case Type::Integer:
        if (kind == FieldKind::Integer && cell.scale == 0) {
            number('\x01', cell.integer);
            return;
        }
        if ((kind == FieldKind::Decimal || kind == FieldKind::Float) && cell.scale <= 0 && cell.scale >= -4) {
            qint64 factor = 1;
            for (int s = cell.scale; s < 0; ++s)
                factor *= 10;
            number('\x02', cell.integer * (Money::Scale / factor));
            return;
        }
        break;
    case Type::Date:
        if (kind == FieldKind::Date) {
            number('\x04', cell.integer);
            return;
        }
        break;
    case Type::Timestamp:
        if (kind == FieldKind::DateTime) {
            number('\x06', cell.integer);
            number('\x06', cell.extra);
            return;
        }
        break;
    case Type::Other:
        throw NativeUnsupported();
    default:
        break;
    }
    appendCell(out, kind, nativeValue(cell));
}

// Rows as comparison bytes, all end to end in one array: each row's key
// cells first, then its other cells.
struct RowBytes
{
    QByteArray bytes;
    std::vector<qsizetype> rowStart; // and, after finish(), the end of the last row
    std::vector<qsizetype> keyEnd;

    void beginRow() { rowStart.push_back(bytes.size()); }
    void endKey() { keyEnd.push_back(bytes.size()); }
    void finish()
    {
        rowStart.push_back(bytes.size());
        bytes.squeeze();
    }
    void release()
    {
        bytes = QByteArray();
        std::vector<qsizetype>().swap(rowStart);
        std::vector<qsizetype>().swap(keyEnd);
    }
    qsizetype count() const { return qsizetype(keyEnd.size()); }
    QByteArrayView key(qsizetype r) const
    {
        return QByteArrayView(bytes.constData() + rowStart[size_t(r)], keyEnd[size_t(r)] - rowStart[size_t(r)]);
    }
    QByteArrayView row(qsizetype r) const
    {
        return QByteArrayView(bytes.constData() + rowStart[size_t(r)], rowStart[size_t(r) + 1] - rowStart[size_t(r)]);
    }
};

// A local table's rows as comparison bytes, read ahead of the table's
// answer.
struct LocalRows
{
    QList<db::ColumnName> columns; // the columns read, in order
    QList<FieldKind> kinds;
    QList<int> keys; // positions in `columns`
    RowBytes rows;
};

// Every row of the columns `request` asks for, through the native read;
// nothing when it cannot read them.
std::optional<LocalRows> readLocalRows(db::NativeRows &native, const TableRequest &request)
{
    LocalRows local;
    local.columns = request.columns;
    QList<int> nonKeys;
    for (int c = 0; c < local.columns.size(); ++c) {
        local.kinds << describeColumn(local.columns.at(c).definition()).kind();
        (request.keys.contains(local.columns.at(c)) ? local.keys : nonKeys) << c;
    }
    const QString select = QStringLiteral("SELECT ") + db::joinNames(local.columns) + QStringLiteral(" FROM ") + request.table.text();
    const int expected = int(local.columns.size());
    try {
        const bool read = native.forEachRow(select, [&](const db::NativeCell *cells, int count) {
            if (count != expected)
                throw NativeUnsupported();
            local.rows.beginRow();
            for (int c : local.keys)
                appendNativeCell(local.rows.bytes, local.kinds.at(c), cells[c]);
            local.rows.endKey();
            for (int c : nonKeys)
                appendNativeCell(local.rows.bytes, local.kinds.at(c), cells[c]);
        });
        if (!read)
            return std::nullopt;
    } catch (const NativeUnsupported &) {
        return std::nullopt;
    }
    local.rows.finish();
    return local;
}

// The values of cells written by appendCell(), `kinds` giving each cell's
// column kind; each becomes the value to bind.
QVariantList decodeCells(QByteArrayView bytes, const QList<FieldKind> &kinds)
{
    QVariantList out;
    const char *p = bytes.data();
    auto number = [&p] {
        qint64 n;
        std::memcpy(&n, p + 1, sizeof n);
        p += 1 + sizeof n;
        return n;
    };
    for (FieldKind kind : kinds) {
        QVariant value;
        switch (*p) {
        case '\0':
            ++p;
            break;
        case '\x01':
            value = qlonglong(number());
            break;
        case '\x02':
            value = QVariant::fromValue(Money::fromRaw(number()));
            break;
        case '\x03':
            value = number() != 0;
            break;
        case '\x04':
            value = QDate::fromJulianDay(number());
            break;
        case '\x05':
            value = QTime::fromMSecsSinceStartOfDay(int(number()));
            break;
        case '\x06': {
            const QDate day = QDate::fromJulianDay(number());
            value = QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(number())));
            break;
        }
        default: { // a text: tag, length, UTF-8 bytes
            const char tag = *p;
            qint32 length;
            std::memcpy(&length, p + 1, sizeof length);
            const QByteArray text(p + 1 + sizeof length, length);
            p += 1 + sizeof length + length;
            value = tag == '\x07' ? QVariant(QByteArray::fromBase64(text)) : QVariant(QString::fromUtf8(text));
            break;
        }
        }
        out << bindableFrom(kind, value);
    }
    return out;
}

} // namespace

struct PreparedTable::Data
{
    TableApplyResult check;
    std::optional<TableRequest> request;
    QList<LocalColumn> columns;
    QList<int> keys;    // positions in `columns`
    QList<int> nonKeys; // positions in `columns`
    QList<QVariantList> rows;
    // Rows kept as the answer's text instead (`rows` empty): each row's
    // object begins at its offset, and becomes values only when written.
    QByteArray text;
    std::vector<qsizetype> rowOffset;
    QList<FieldDef> fields;
    bool filled = true;        // the local table held rows: values are compared
    bool rowsBindable = false; // the rows' cells are the values to bind, in server order
    // Every row's comparison bytes (the other cells only when values are
    // compared).
    RowBytes server;
    std::vector<int> keyOwner; // the first row of each row's key
    QHash<QByteArrayView, int> serverByKey;
    // The local rows, when they were read ahead of the answer.
    std::optional<LocalRows> local;

    qsizetype rowCount() const { return text.isNull() ? rows.size() : qsizetype(rowOffset.size()); }
    std::unique_ptr<DatasetRowReader> rowReader; // made at the first row read from the text
    // A row's typed values in server order.
    QVariantList row(qsizetype r)
    {
        if (text.isNull())
            return rows.at(r);
        if (!rowReader)
            rowReader = std::make_unique<DatasetRowReader>(text, fields);
        std::optional<QVariantList> values = rowReader->row(rowOffset[size_t(r)]);
        if (!values)
            throw db::DbError(QStringLiteral("linha %1 ilegível").arg(r + 1));
        return std::move(*values);
    }
    // Rows every table must keep to, checked once the comparison bytes are
    // built: no key cell is NULL or an empty text, and PARAMETROS is the
    // one settings row. False (the table refused, `check` saying why)
    // otherwise.
    bool checkRows()
    {
        const QString table = request->table.text();
        const qsizetype count = rowCount();
        for (qsizetype r = 0; r < count && !keys.isEmpty(); ++r) {
            if (!keyCellsFilled(server.key(r))) {
                check.refused = true;
                check.error = QStringLiteral("Tabela %1 recusada: a linha %2 tem a chave vazia.").arg(table).arg(r + 1);
                return false;
            }
        }
        if (table == QLatin1String("PARAMETROS")) {
            QByteArray settingsKey;
            appendText(settingsKey, '\x08', db::kSettingsRowId);
            if (count != 1) {
                check.refused = true;
                check.error = QStringLiteral("Tabela PARAMETROS recusada: a resposta traz %1 registros de configurações, "
                                             "e a instalação tem um só.")
                                  .arg(count);
                return false;
            }
            if (server.key(0) != QByteArrayView(settingsKey)) {
                check.refused = true;
                check.error = QStringLiteral("Tabela PARAMETROS recusada: o registro de configurações não tem o ID \"%1\".")
                                  .arg(db::kSettingsRowId);
                return false;
            }
        }
        return true;
    }
    // Whether every cell of a row's key bytes holds a value: not NULL, not
    // an empty text.
    static bool keyCellsFilled(QByteArrayView key)
    {
        const char *p = key.data();
        const char *end = p + key.size();
        while (p < end) {
            const char tag = *p;
            if (tag == '\0')
                return false;
            if (tag >= '\x01' && tag <= '\x06') {
                p += 1 + sizeof(qint64);
                continue;
            }
            qint32 length;
            std::memcpy(&length, p + 1, sizeof length);
            if (length == 0)
                return false;
            p += 1 + sizeof length + length;
        }
        return true;
    }
    // Each row's first row of the same key, and the first rows by key.
    void indexKeys()
    {
        const qsizetype count = rowCount();
        keyOwner.resize(size_t(count));
        serverByKey.reserve(count);
        for (qsizetype r = 0; r < count; ++r) {
            keyOwner[size_t(r)] = int(r);
            if (keys.isEmpty())
                continue;
            const auto it = serverByKey.constFind(server.key(r));
            if (it == serverByKey.constEnd())
                serverByKey.insert(server.key(r), int(r));
            else
                keyOwner[size_t(r)] = it.value();
        }
    }
};

PreparedTable::PreparedTable() = default;
PreparedTable::~PreparedTable() = default;
PreparedTable::PreparedTable(PreparedTable &&) noexcept = default;
PreparedTable &PreparedTable::operator=(PreparedTable &&) noexcept = default;

namespace {

// A dataset's fields as local columns, in server order, and which of them
// are keys; nothing when a field is not a column the request asks for.
struct ColumnLayout
{
    QList<LocalColumn> columns;
    QList<int> keys;    // positions in `columns`
    QList<int> nonKeys; // positions in `columns`
    bool kindMismatch = false;
};
std::optional<ColumnLayout> columnLayout(const TableRequest &request, const QList<FieldDef> &fields)
{
    ColumnLayout layout;
    for (int i = 0; i < fields.size(); ++i) {
        const auto column = request.table.column(fields.at(i).fieldName);
        if (!column || !request.columns.contains(*column))
            return std::nullopt;
        const FieldDef local = describeColumn(column->definition());
        if (!kindsCompatible(fields.at(i), local))
            layout.kindMismatch = true;
        (request.keys.contains(*column) ? layout.keys : layout.nonKeys) << i;
        layout.columns.append({*column, local.kind(), i});
    }
    return layout;
}

// The request a dataset keeps to and its columns in server order with their
// local kinds; false (with `t.check` saying why) when it is refused.
bool describeTable(PreparedTable::Data &t, const Dataset &head, const QString &task)
{
    t.request = allowedRequest(head, task, &t.check.error);
    if (!t.request) {
        t.check.refused = true;
        return false;
    }
    // The request allows every field, so the layout exists.
    ColumnLayout layout = *columnLayout(*t.request, head.fields);
    t.columns = std::move(layout.columns);
    t.keys = std::move(layout.keys);
    t.nonKeys = std::move(layout.nonKeys);
    t.check.kindMismatch = layout.kindMismatch;
    return true;
}

// Builds the comparison bytes of a filled table's rows straight from the
// answer's text, cell by cell, without keeping the rows' values.
class ComparisonBytes : public DatasetRowSink
{
public:
    explicit ComparisonBytes(PreparedTable::Data &t) : m_t(t) {}

    bool structure(const Dataset &head) override
    {
        // The columns as describeTable() will find them, if the dataset is
        // allowed; a refused one is read in full and refused afterwards.
        const auto request = tableRequest(head.table.trimmed());
        const auto layout = request ? columnLayout(*request, head.fields) : std::nullopt;
        if (!layout || layout->keys.isEmpty())
            return false;
        m_layout = *layout;
        m_serverKinds.clear();
        for (const FieldDef &field : head.fields)
            m_serverKinds << field.kind();
        m_cellStart.assign(size_t(head.fields.size()), -1);
        m_cellEnd.assign(size_t(head.fields.size()), -1);
        return true;
    }
    void beginRow(qsizetype offset) override
    {
        m_t.rowOffset.push_back(offset);
        m_scratch.resize(0);
        std::fill(m_cellStart.begin(), m_cellStart.end(), -1);
    }
    bool cell(int column, std::optional<std::string_view> wireText) override
    {
        m_cellStart[size_t(column)] = m_scratch.size();
        if (!wireText) {
            m_scratch.append('\0');
        } else if (isText(m_serverKinds.at(column)) && isText(localKind(column)) && isAscii(*wireText)) {
            appendText(m_scratch, '\x08', QByteArrayView(wireText->data(), qsizetype(wireText->size())));
        } else {
            const std::optional<QVariant> typed = wireValue(m_serverKinds.at(column), *wireText);
            if (!typed)
                return false;
            appendCell(m_scratch, localKind(column), *typed);
        }
        m_cellEnd[size_t(column)] = m_scratch.size();
        return true;
    }
    void endRow() override
    {
        m_t.server.beginRow();
        for (int c : m_layout.keys)
            appendStored(c);
        m_t.server.endKey();
        // Into an empty table every row is written: only the keys matter.
        if (m_t.filled)
            for (int c : m_layout.nonKeys)
                appendStored(c);
    }

private:
    FieldKind localKind(int column) const { return m_layout.columns.at(column).kind; }
    static bool isText(FieldKind kind) { return kind == FieldKind::Text || kind == FieldKind::LongText; }
    static bool isAscii(std::string_view text)
    {
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }
    // A cell's bytes, NULL when the row has no member for it.
    void appendStored(int c)
    {
        if (m_cellStart[size_t(c)] < 0)
            m_t.server.bytes.append('\0');
        else
            m_t.server.bytes.append(m_scratch.constData() + m_cellStart[size_t(c)], m_cellEnd[size_t(c)] - m_cellStart[size_t(c)]);
    }

    PreparedTable::Data &m_t;
    ColumnLayout m_layout;
    QList<FieldKind> m_serverKinds;
    QByteArray m_scratch;
    std::vector<qsizetype> m_cellStart;
    std::vector<qsizetype> m_cellEnd;
};

} // namespace

std::optional<PreparedTable> prepareFilledTable(const QByteArray &utf8, const QString &task, QString *datasetTable, bool filled)
{
    PreparedTable prepared;
    prepared.d = std::make_unique<PreparedTable::Data>();
    PreparedTable::Data &t = *prepared.d;
    t.filled = filled;
    ComparisonBytes bytes(t);
    std::optional<Dataset> head = scanDatasetUtf8(utf8, bytes);
    if (!head)
        return std::nullopt;
    t.text = utf8;
    t.fields = head->fields;
    *datasetTable = head->table.trimmed();
    if (!describeTable(t, *head, task)) {
        t.server.release();
        return prepared;
    }
    t.server.finish();
    if (!t.checkRows()) {
        t.server.release();
        return prepared;
    }
    t.indexKeys();
    return prepared;
}

PreparedTable prepareTable(Dataset data, const QString &task, bool filled)
{
    PreparedTable prepared;
    prepared.d = std::make_unique<PreparedTable::Data>();
    PreparedTable::Data &t = *prepared.d;
    if (!describeTable(t, data, task))
        return prepared;
    t.rows = std::move(data.rows);
    data = Dataset();
    const qsizetype rowCount = t.rows.size();

    // Into an empty local table every row is written: only the keys are
    // needed then, and the rows become the values to bind right here.
    t.filled = filled || t.keys.isEmpty();
    t.server.rowStart.reserve(size_t(rowCount + 1));
    t.server.keyEnd.reserve(size_t(rowCount));
    for (const QVariantList &row : t.rows) {
        t.server.beginRow();
        for (int c : t.keys)
            appendCell(t.server.bytes, t.columns.at(c).kind, cell(row, t.columns.at(c).serverIndex));
        t.server.endKey();
        if (t.filled)
            for (int c : t.nonKeys)
                appendCell(t.server.bytes, t.columns.at(c).kind, cell(row, t.columns.at(c).serverIndex));
    }
    t.server.finish();
    if (!t.checkRows()) {
        t.server.release();
        t.rows.clear();
        return prepared;
    }
    t.indexKeys();
    if (!t.filled) {
        // Columns are in server order: each cell becomes its value to bind
        // where it is.
        for (QVariantList &row : t.rows) {
            row.resize(t.columns.size());
            for (const LocalColumn &c : t.columns) {
                QVariant &value = row[c.serverIndex];
                value = bindableFrom(c.kind, value);
            }
        }
        t.rowsBindable = true;
    }
    return prepared;
}

TableApplyResult applyDataset(QSqlDatabase db, const Dataset &data, const ApplyHooks &hooks, const QString &task)
{
    // Whether the local table holds rows, for a table the request allows.
    bool filled = true;
    if (const auto request = tableRequest(data.table.trimmed()))
        filled = db::scalar(db, QStringLiteral("SELECT FIRST 1 1 FROM ") + request->table.text()).isValid();
    PreparedTable prepared = prepareTable(data, task, filled);
    return applyPrepared(db, prepared, hooks);
}

TableApplyResult applyPrepared(QSqlDatabase db, PreparedTable &prepared, const ApplyHooks &hooks)
{
    PreparedTable::Data &t = *prepared.d;
    TableApplyResult result = t.check;
    if (t.check.refused) {
        qCWarning(lcSync).noquote() << result.error;
        return result;
    }
    const db::TableName tableName = t.request->table;
    const QString table = tableName.text();
    const QList<LocalColumn> &columns = t.columns;
    const QList<int> &keys = t.keys;
    const QList<int> &nonKeys = t.nonKeys;
    // Parameter order of the update: the other columns, then the keys.
    const QList<int> updateOrder = nonKeys + keys;
    const qsizetype rowCount = t.rowCount();

    QList<db::ColumnName> names;
    for (const LocalColumn &c : columns)
        names << c.column;
    const QString columnList = db::joinNames(names);
    const QString stamp = tableName.knownColumn(u"DATA_ATUALIZACAO").text();

    // PRODUTOS merges PRODUTOS_TEMP back: wait for a run that has the
    // user's order parked there.
    std::unique_lock<QMutex> parking;
    if (table == QLatin1String("PRODUTOS"))
        parking = std::unique_lock(order::WorkingOrder::parkingLock());
    try {
        db::Transaction transaction(db);
        auto run = [&](const QString &sql) {
            db::exec(db, sql);
            ++result.statements;
        };
        for (const BoundStatement &statement : tablePreparations(table)) {
            QSqlQuery q(db);
            if (!q.prepare(statement.sql))
                throw db::DbError(q.lastError().text());
            for (const auto &p : statement.params)
                q.bindValue(p.first, p.second);
            if (!q.exec())
                throw db::DbError(q.lastError().text());
            ++result.statements;
        }
        // The working order is parked in the same transaction: a product the
        // answer leaves out keeps its state in PRODUTOS_TEMP until it comes
        // back, and the follow-up merges back every row that is still here.
        std::optional<order::WorkingOrder::ProductWrite> productWrite;
        if (table == QLatin1String("PRODUTOS")) {
            productWrite = order::WorkingOrder(db).parkForProductWrite();
            ++result.statements;
        }

        // One pass over the local table. With key columns: a local row whose
        // key the server sends marks that server row as present, and as
        // unchanged when all its values are equal; any other local row has
        // vanished. Without key columns: the local rows' bytes, to rewrite
        // the table when it differs.
        std::vector<bool> presentLocally(size_t(rowCount), false);
        std::vector<bool> unchanged(size_t(rowCount), false);
        QList<QVariantList> vanished; // key values of local rows the server no longer sends
        QSet<QByteArray> keylessRows;
        qsizetype localCount = 0;
        // Local rows read ahead serve when the answer has the columns they
        // were read with, in the same order; otherwise the table is read
        // here, through the driver.
        if (t.filled && t.local && t.local->columns == names && !keys.isEmpty()) {
            const LocalRows &local = *t.local;
            QList<FieldKind> keyKinds;
            for (int c : keys)
                keyKinds << columns.at(c).kind;
            localCount = local.rows.count();
            for (qsizetype i = 0; i < localCount; ++i) {
                const auto it = t.serverByKey.constFind(local.rows.key(i));
                if (it == t.serverByKey.constEnd()) {
                    vanished << decodeCells(local.rows.key(i), keyKinds);
                    continue;
                }
                const int r = it.value();
                presentLocally[size_t(r)] = true;
                if (local.rows.row(i) == t.server.row(r))
                    unchanged[size_t(r)] = true;
            }
        } else if (t.filled) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT ") + columnList + QStringLiteral(" FROM ") + table))
                throw db::DbError(q.lastError().text());
            QByteArray buffer;
            while (q.next()) {
                ++localCount;
                buffer.resize(0);
                for (int c : keys)
                    appendCell(buffer, columns.at(c).kind, q.value(c));
                if (keys.isEmpty()) {
                    for (int c : nonKeys)
                        appendCell(buffer, columns.at(c).kind, q.value(c));
                    keylessRows.insert(buffer);
                    continue;
                }
                const auto it = t.serverByKey.constFind(QByteArrayView(buffer));
                if (it == t.serverByKey.constEnd()) {
                    QVariantList keyValues;
                    for (int c : keys)
                        keyValues << bindableFrom(columns.at(c).kind, q.value(c));
                    vanished << keyValues;
                    continue;
                }
                const int r = it.value();
                presentLocally[size_t(r)] = true;
                for (int c : nonKeys)
                    appendCell(buffer, columns.at(c).kind, q.value(c));
                if (QByteArrayView(buffer) == t.server.row(r))
                    unchanged[size_t(r)] = true;
            }
        }

        // The settings row is only ever updated: without the local row of
        // its ID the answer is refused, and other local rows (a second row
        // some earlier program left) are neither deleted nor written.
        const bool settings = table == QLatin1String("PARAMETROS");
        if (settings) {
            if (rowCount != 1 || !presentLocally[0]) {
                result.refused = true;
                result.error = QStringLiteral("Tabela PARAMETROS recusada: não há registro de configurações local com o ID \"%1\".")
                                   .arg(db::kSettingsRowId);
                qCWarning(lcSync).noquote() << result.error;
                return result;
            }
            if (!vanished.isEmpty())
                qCInfo(lcSync) << "PARAMETROS:" << vanished.size() << "local row(s) besides the settings row left as they are";
            vanished.clear();
        }

        // Changed rows: not present identically in the local table. Rows
        // after the first of a key are always written. Without key columns
        // the table is rewritten.
        QList<int> changed;
        for (qsizetype r = 0; r < rowCount; ++r) {
            if (keys.isEmpty() ? !keylessRows.contains(t.server.row(r).toByteArray()) : !unchanged[size_t(r)])
                changed << int(r);
        }
        bool rewrite = false;
        if (keys.isEmpty() && (!changed.isEmpty() || localCount != rowCount)) {
            run(QStringLiteral("DELETE FROM ") + table);
            rewrite = true;
            changed.clear();
            for (qsizetype r = 0; r < rowCount; ++r)
                changed << int(r);
        }
        t.serverByKey.clear();
        t.local.reset();
        keylessRows.clear();
        t.server.release();
        const int total = int(changed.size());
        int step = qMax(1, total / 100);
        if (hooks.progress)
            hooks.progress(0, total);
        const qint64 settled = rowCount - total;
        const qint64 work = rowCount + vanished.size();
        if (hooks.rows)
            hooks.rows(settled, work);

        QStringList placeholders;
        for (int c = 0; c < columns.size(); ++c)
            placeholders << QStringLiteral("?");
        QString insertSql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columnList;
        if (table == QLatin1String("DESC_ADICIONAL"))
            insertSql += QStringLiteral(",") + tableName.knownColumn(u"NOVO").text() + QStringLiteral(",") + stamp
                + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QStringLiteral(", 'S', CURRENT_TIMESTAMP)");
        else
            insertSql += QStringLiteral(",") + stamp + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", "))
                + QStringLiteral(", CURRENT_TIMESTAMP)");
        QStringList sets;
        for (int c : nonKeys)
            sets << columns.at(c).column.text() + QStringLiteral("=?");
        QStringList conditions;
        for (int c : keys)
            conditions << columns.at(c).column.text() + QStringLiteral("=?");
        sets << stamp + QStringLiteral("=CURRENT_TIMESTAMP");
        const QString updateSql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        const QString deleteSql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ")
            + conditions.join(QStringLiteral(" AND "));

        // The value to bind for column c of a row.
        auto bound = [&](const QVariantList &row, int c) {
            return t.rowsBindable ? cell(row, c) : bindableFrom(columns.at(c).kind, cell(row, columns.at(c).serverIndex));
        };
        QSqlQuery insert(db);
        QSqlQuery update(db);
        bool insertReady = false;
        bool updateReady = false;
        for (int i = 0; i < total; ++i) {
            const int r = changed.at(i);
            const QVariantList row = t.row(r);
            // An existing key is updated: present in the local table, or
            // written by an earlier row of the same key.
            const bool exists = !rewrite && !keys.isEmpty()
                && (presentLocally[size_t(t.keyOwner[size_t(r)])] || t.keyOwner[size_t(r)] != r);
            QSqlQuery &q = exists ? update : insert;
            if (exists && !updateReady) {
                if (!update.prepare(updateSql))
                    throw db::DbError(update.lastError().text());
                updateReady = true;
            } else if (!exists && !insertReady) {
                if (!insert.prepare(insertSql))
                    throw db::DbError(insert.lastError().text());
                insertReady = true;
            }
            if (exists) {
                int p = 0;
                for (int c : updateOrder)
                    q.bindValue(p++, bound(row, c));
            } else {
                for (int c = 0; c < columns.size(); ++c)
                    q.bindValue(c, bound(row, c));
            }
            if (!q.exec())
                throw db::DbError(q.lastError().text());
            ++result.statements;
            ++result.changed;
            ++(exists ? result.updated : result.inserted);
            if (hooks.progress && (i % step == 0 || i + 1 == total))
                hooks.progress(i + 1, total);
            if (hooks.rows && (i % step == 0 || i + 1 == total))
                hooks.rows(settled + i + 1, work);
        }

        // Vanished rows: local keys the server no longer sends, deleted by
        // the values the local table holds.
        if (!vanished.isEmpty()) {
            QSqlQuery del(db);
            if (!del.prepare(deleteSql))
                throw db::DbError(del.lastError().text());
            const int count = int(vanished.size());
            step = qMax(1, count / 100);
            if (hooks.progress)
                hooks.progress(0, count);
            for (int i = 0; i < count; ++i) {
                const QVariantList &keyValues = vanished.at(i);
                for (int p = 0; p < keyValues.size(); ++p)
                    del.bindValue(p, keyValues.at(p));
                if (!del.exec())
                    throw db::DbError(del.lastError().text());
                ++result.statements;
                ++result.vanished;
                if (hooks.progress && (i % step == 0 || i + 1 == count))
                    hooks.progress(i + 1, count);
                if (hooks.rows && (i % step == 0 || i + 1 == count))
                    hooks.rows(rowCount + i + 1, work);
            }
        }

        result.statements += runTableFollowUps(db, table);
        QList<QPair<QString, QString>> left;
        if (productWrite)
            for (const order::WorkingOrder::LeftProduct &p : order::WorkingOrder(db).productsLeft(*productWrite)) {
                left << qMakePair(p.produtoId, p.nomeProduto);
                result.productsLeft << p.produtoId;
            }
        transaction.commit();
        if (!left.isEmpty()) {
            qCWarning(lcSync).noquote() << "PRODUTOS: products in the order left the distributor's list and wait for it:"
                                        << result.productsLeft.join(QLatin1Char(','));
            if (hooks.productsLeft)
                hooks.productsLeft(left);
        }
        result.applied = true;
        db::TableGenerations::changed(tableName);
        if (table == QLatin1String("ESTOQUE")) {
            db::TableGenerations::changed(db::TableName::known(u"ESTOQUE_TEMP"));
            db::TableGenerations::changed(db::TableName::known(u"ESTOQUE_NOVO"));
        }
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Table" << table << "not written:" << e.message();
        result.error = e.message();
        return result;
    }

    if (table == QLatin1String("DESC_ADICIONAL") && hooks.bonusCampaigns) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT * FROM DESC_ADICIONAL WHERE NOVO='S' AND DATA_INICIAL<=CURRENT_DATE AND "
                                  "DATA_FINAL>=CURRENT_DATE"))
            && q.next()) {
            q.finish();
            hooks.bonusCampaigns();
        }
    }
    if (table == QLatin1String("ESTOQUE")) {
        const int count = db::scalar(db, QStringLiteral("select count(produto_id) as qtd_produto from estoque_novo where "
                                                        "quantidade>0 and data_hora_atualizacao>=(select current_timestamp "
                                                        "from rdb$database)-2"))
                              .toInt();
        const QVariant opened = db::scalar(db, QStringLiteral("select data_hora_abertura_estoque_novo from parametros"));
        if (count > 0 && (opened.isNull() || opened.toDateTime() < Clock::now().addSecs(-6 * 3600))) {
            if (hooks.backInStock)
                hooks.backInStock();
            db::tryExec(db, QStringLiteral("update parametros set data_hora_abertura_estoque_novo=:agora"),
                        {{":agora", Clock::now()}});
        }
    }
    return result;
}

QString productsLeftNotice(const QList<QPair<QString, QString>> &idsAndNames)
{
    QStringList lines;
    for (const auto &p : idsAndNames)
        lines << (p.second.trimmed().isEmpty() ? p.first : p.first + QStringLiteral(" - ") + p.second.trimmed());
    return QStringLiteral("Produtos do pedido em digitação que saíram da lista do distribuidor:\r%1\r"
                          "Eles foram retirados do pedido, com as quantidades guardadas, e voltam sozinhos ao pedido "
                          "quando o distribuidor voltar a enviá-los.")
        .arg(lines.join(QLatin1Char('\r')));
}

namespace {

QMutex countsMutex;
QMap<QString, TableSyncCounts> counts;

void tally(const QString &table, const TableApplyResult &result)
{
    QMutexLocker lock(&countsMutex);
    TableSyncCounts &c = counts[table];
    c.changed += result.changed;
    c.vanished += result.vanished;
    c.statements += result.statements;
}

} // namespace

QMap<QString, TableSyncCounts> tableSyncCounts()
{
    QMutexLocker lock(&countsMutex);
    return counts;
}

void resetTableSyncCounts()
{
    QMutexLocker lock(&countsMutex);
    counts.clear();
}

namespace {

// One element of the answer made ready on the reader thread.
struct ReadyTable
{
    QString name;         // as the element names it
    QString datasetTable; // as its data name it
    std::optional<PreparedTable> table;
    bool misnamed = false;   // the element names one table and its data another
    bool unreadable = false; // the synchronisation stops here
    QString refusal;         // the table is refused for this reason, unread
};

// Hands tables from the reader thread to the writer. One table waits at
// most, and the reader starts on the next only once the writer has taken
// the waiting one: at most two tables are in memory, the one being written
// and the one being read.
class HandOver
{
public:
    // Reader: waits until nothing waits; false once the writer stopped.
    bool waitForRoom()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_slot || m_closed; });
        return !m_closed;
    }
    void put(ReadyTable table)
    {
        std::lock_guard lock(m_mutex);
        m_slot = std::move(table);
        m_changed.notify_all();
    }
    // Reader: no more tables.
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }
    // Writer: the next table; nothing once the reader finished.
    std::optional<ReadyTable> take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_slot || m_finished; });
        std::optional<ReadyTable> out = std::move(m_slot);
        m_slot.reset();
        m_changed.notify_all();
        return out;
    }
    // Writer: a table it has written, for the reader to free before it
    // reads the next one.
    void giveBack(PreparedTable table)
    {
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(table));
    }
    // Reader: frees what the writer gave back.
    void freeSpent()
    {
        std::vector<PreparedTable> spent;
        {
            std::lock_guard lock(m_mutex);
            spent.swap(m_spent);
        }
    }
    // Writer: stops the reader at its next table.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<ReadyTable> m_slot;
    std::vector<PreparedTable> m_spent;
    bool m_finished = false;
    bool m_closed = false;
};

// Where the reader's own attachment goes: the synchronised database.
struct LocalTarget
{
    QString path;
    QString user;
    QString password;
};

ReadyTable readTable(json &element, const QString &task, bool filled)
{
    ReadyTable ready;
    const auto name = stringMember(element, "Tabela");
    // "Compac" is taken out of the answer (never copied as a text) and
    // freed as soon as it is decoded.
    const auto compac = element.is_object() ? element.find("Compac") : element.end();
    std::string *packed = compac != element.end() && compac->is_string() ? &compac->get_ref<std::string &>() : nullptr;
    if (!name || name->isEmpty() || !packed || packed->empty()) {
        qCWarning(lcSync) << "An element of the answer has no table or no data";
        ready.unreadable = true;
        return ready;
    }
    ready.name = name->trimmed();
    std::optional<Dataset> dataset;
    QString error;
    {
        const auto text = UnpackUtf8(std::move(*packed), kMaxDatasetBytes, &error);
        if (!text) {
            qCWarning(lcSync).noquote() << "Table" << quoted(*name) << "does not unpack:" << error;
            ready.unreadable = true;
            return ready;
        }
        // Measured before anything is built from it: too deep a text stops
        // the synchronisation, too many rows or cells refuse the table.
        const DatasetShape shape = datasetShape(std::string_view(text->constData(), size_t(text->size())));
        if (const auto problem = shape.overBounds()) {
            if (shape.tooDeep()) {
                qCWarning(lcSync).noquote() << "Table" << quoted(*name) << "unreadable:" << *problem;
                ready.unreadable = true;
            } else {
                ready.datasetTable = ready.name;
                ready.refusal = QStringLiteral("Tabela %1 recusada: %2.").arg(quoted(ready.name), *problem);
                qCWarning(lcSync).noquote() << ready.refusal;
            }
            return ready;
        }
        // The answer's text is kept with only its rows' comparison bytes
        // (only the keys' for a table that was empty): most rows are equal
        // and never become values, the others become values one at a time
        // as they are written. A text not in the usual form is read in full.
        if (std::optional<PreparedTable> prepared = prepareFilledTable(*text, task, &ready.datasetTable, filled)) {
            if (ready.datasetTable.compare(ready.name, Qt::CaseInsensitive) != 0)
                ready.misnamed = true;
            else
                ready.table = std::move(prepared);
            return ready;
        }
        dataset = parseDatasetUtf8(*text, &error);
    }
    if (!dataset) {
        qCWarning(lcSync).noquote() << "Table" << quoted(*name) << "unreadable:" << error;
        ready.unreadable = true;
        return ready;
    }
    ready.datasetTable = dataset->table.trimmed();
    if (ready.datasetTable.compare(ready.name, Qt::CaseInsensitive) != 0) {
        ready.misnamed = true;
        return ready;
    }
    ready.table = prepareTable(std::move(*dataset), task, filled);
    return ready;
}

// The reader thread: every element of the answer in turn, until one cannot
// be read or the writer stops. While an element is unpacked and read here,
// a second thread reads the rows of its local table.
void readTables(json &elements, const QString &task, QSet<QString> filled, const LocalTarget &target,
                HandOver &handOver)
{
    std::unique_ptr<db::NativeRows> native; // the read-ahead's attachment, opened at its first use
    QSet<QString> seen;
    for (json &element : elements) {
        if (!handOver.waitForRoom())
            return;
        handOver.freeSpent();
        // A table the answer names again is compared with what its first
        // element wrote, so its rows are not read ahead.
        std::optional<TableRequest> request;
        if (const auto name = stringMember(element, "Tabela"))
            request = tableRequest(name->trimmed());
        const QString table = request ? request->table.text() : QString();
        const bool again = request && seen.contains(table);
        const bool tableFilled = request && (again || filled.contains(table));
        if (request)
            seen.insert(table);
        ReadyTable ready;
        try {
            std::future<std::optional<LocalRows>> local;
            if (tableFilled && !again)
                local = std::async(std::launch::async, [&native, &target, r = *request]() -> std::optional<LocalRows> {
                    if (!native)
                        native = std::make_unique<db::NativeRows>(target.path, target.user, target.password);
                    return native->ok() ? readLocalRows(*native, r) : std::nullopt;
                });
            ready = readTable(element, task, tableFilled);
            if (local.valid()) {
                std::optional<LocalRows> rows = local.get();
                if (ready.table && ready.table->d)
                    ready.table->d->local = std::move(rows);
            }
        } catch (const std::exception &e) {
            qCWarning(lcSync) << "An element of the answer could not be read:" << e.what();
            ready = ReadyTable{};
            ready.unreadable = true;
        }
        const bool stop = ready.unreadable;
        handOver.put(std::move(ready));
        if (stop)
            break;
    }
    handOver.finish();
}

} // namespace

bool AtualizacaoTabelas(ServerSession &session, const QString &task)
{
    if (session.serverToken().isEmpty())
        return false;
    WorkerUi &ui = session.ui();
    const bool window = ui.progressWindowOpen();
    if (window)
        ui.progressMessage(QStringLiteral("Iniciando download das atualizações!"));
    const json body = buildSyncRequest(task, session.currentUserId());
    ServerSession::Answer answer = session.call(QStringLiteral("BuscaAtualizacao"), "POST", &body, 300000);
    if (ui.progressWindowOpen())
        ui.progressMessage(QStringLiteral("Download das atualizações concluído!"));
    if (answer.refused())
        return true;
    // No usable answer: the task stays queued and is tried again.
    if (!answer.ok())
        return false;
    const auto data = answer.object.find("Dados");
    if (data == answer.object.end() || !data->is_array())
        return false;
    // The tables that hold rows now: only this synchronisation writes them,
    // so what an empty table needs is known before its answer is read.
    QSet<QString> filled;
    for (const QString &table : synchronisedTables(task))
        if (db::scalar(session.database(), QStringLiteral("SELECT FIRST 1 1 FROM ") + tableRequest(table)->table.text()).isValid())
            filled.insert(table);

    // Measured before the reader takes the packed data out of the answer.
    TableSyncRun report(ui, task, *data);

    // The next table's answer is unpacked, read and made ready on a second
    // thread while the current one is compared and written.
    HandOver handOver;
    const QSqlDatabase database = session.database();
    const LocalTarget target{database.databaseName(), database.userName(), database.password()};
    std::thread reader([&handOver, &data, &task, &filled, &target] { readTables(*data, task, filled, target, handOver); });
    const auto joinReader = qScopeGuard([&] {
        handOver.close();
        reader.join();
    });

    bool success = true;
    const auto logEnd = qScopeGuard([&] { report.finished(success); });
    const int total = int(data->size());
    int position = 0;
    ApplyHooks hooks;
    hooks.progress = [&ui](int p, int m) { ui.progressBar(p, m); };
    hooks.rows = report.rowsHook();
    hooks.bonusCampaigns = [&ui] { ui.showBonusWindow(); };
    hooks.backInStock = [&ui] { ui.showShortagesWindow(); };
    // Products that left the list are told once the whole answer is
    // written: a table named twice may bring them back.
    QList<QPair<QString, QString>> left;
    hooks.productsLeft = [&left](const QList<QPair<QString, QString>> &products) { left += products; };
    const auto announceLeft = qScopeGuard([&] {
        if (left.isEmpty())
            return;
        try {
            QStringList waiting;
            for (const order::WorkingOrder::LeftProduct &p : order::WorkingOrder(session.database()).productsLeft({}))
                waiting << p.produtoId;
            QList<QPair<QString, QString>> still;
            QSet<QString> told;
            for (const auto &p : left)
                if (waiting.contains(p.first) && !told.contains(p.first)) {
                    still << p;
                    told.insert(p.first);
                }
            if (!still.isEmpty())
                PopUpMessage(productsLeftNotice(still), mtWarning, mbClose, mrClose);
        } catch (const db::DbError &e) {
            qCWarning(lcSync).noquote() << "Products that left the list not read:" << e.message();
        }
    });
    while (std::optional<ReadyTable> ready = handOver.take()) {
        ++position;
        if (ui.progressWindowOpen())
            ui.progressMessage(QStringLiteral("Processando %1 de %2 tabelas").arg(position).arg(total));
        if (ready->unreadable) {
            success = false;
            return false;
        }
        report.tableTaken(position, ready->name, ready->table && ready->table->d ? ready->table->d->rowCount() : 0);
        TableApplyResult result;
        if (!ready->refusal.isEmpty()) {
            result.refused = true;
            result.error = ready->refusal;
        } else if (ready->misnamed) {
            // The element names one table and its data another.
            result.refused = true;
            result.error = QStringLiteral("Tabela %1 recusada: os dados trazem a tabela %2.")
                               .arg(quoted(ready->name), quoted(ready->datasetTable));
            qCWarning(lcSync).noquote() << result.error;
        } else {
            result = applyPrepared(session.database(), *ready->table, hooks);
            handOver.giveBack(std::move(*ready->table));
        }
        const QString tallied = ready->datasetTable.toUpper();
        ready.reset(); // released before the next table is taken
        tally(tallied, result);
        report.tableDone(tallied, result);
        if (result.kindMismatch)
            success = false;
        if (!result.applied) {
            success = false;
            showSynchronisationRefusal(ui, result.error);
        }
    }
    return success;
}

} // namespace quorvel::sync
