/*
 * Supplies the static list of synchronised tables and the two follow-ups that the storage layer
 * attaches to writes of DESC_ADICIONAL and ESTOQUE. Each entry gives the table, its key columns
 * separated by ";", the columns the server sends separated by ",", and optionally fixed insert
 * values and a single-row rule; TableDefinition parses these texts. Both follow-ups act only
 * through their preparation and finishing statements and report usesConnection() as false. After
 * the commit they query the database again to decide whether to call a window's notice.
 */
#include "db/TableDefinitionList.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"

#include <QSqlQuery>

namespace quorvel::db::detail {

namespace {

// PARAMETROS is the one settings row of the installation.
SingleRowRule settingsRow()
{
    SingleRowRule rule;
    rule.key = kSettingsRowId;
    // This is a function because the row count is known only per answer: an answer with 2 rows
    // puts 2 into the text.
    rule.rowCountRefusal = [](qsizetype rows) {
        return QStringLiteral("Tabela PARAMETROS recusada: a resposta traz %1 registros de configurações, "
                              "e a instalação tem um só.")
            .arg(rows);
    };
    // The key is formatted in once here, so the rule holds finished texts.
    rule.keyRefusal = QStringLiteral("Tabela PARAMETROS recusada: o registro de configurações não tem o ID \"%1\".")
                          .arg(kSettingsRowId);
    rule.missingLocalRefusal =
        QStringLiteral("Tabela PARAMETROS recusada: não há registro de configurações local com o ID \"%1\".")
            .arg(kSettingsRowId);
    return rule;
}

// Every campaign is marked as announced before the write, which inserts new
// ones as not yet announced (NOVO='S'); once committed, a current campaign
// still new opens the bonus window.
class BonusCampaignsFollowUp : public TableFollowUp
{
public:
    // This runs before the rows. Afterwards only the rows inserted by this write carry NOVO='S',
    // from the entry's fixed insert value, because the update statement never sets NOVO and
    // updated rows stay 'N'.
    QList<BoundStatement> preparations() const override { return {{QStringLiteral("UPDATE DESC_ADICIONAL SET NOVO='N' "), {}}}; }
    // There is no before() or after() override, so false lets the write run on another attachment
    // together with these statements.
    bool usesConnection() const override { return false; }
    void committed(const QSqlDatabase &db, const TableWriteNotices &notices) override
    {
        // Without a listener the query is skipped entirely.
        if (!notices.bonusCampaigns)
            return;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // One matching row is enough. A failed exec counts as no row, so nothing is announced.
        if (q.exec(QStringLiteral("SELECT * FROM DESC_ADICIONAL WHERE NOVO='S' AND DATA_INICIAL<=CURRENT_DATE AND "
                                  "DATA_FINAL>=CURRENT_DATE"))
            && q.next()) {
            // Frees the query's result before the listener is called.
            q.finish();
            notices.bonusCampaigns();
        }
    }
};

// The stock as it was is kept in ESTOQUE_TEMP, and returns to stock older
// than a week are forgotten; after the write, products whose stock rose from
// below ten are the new returns to stock (ESTOQUE_NOVO). Once committed,
// recent returns are announced, at most every six hours.
class BackInStockFollowUp : public TableFollowUp
{
public:
    // The order matters. ESTOQUE_TEMP is emptied, then refilled with the stock as it is before the
    // rows change it. The last statement drops returns stamped at or before seven days earlier
    // than Clock::now().
    QList<BoundStatement> preparations() const override
    {
        return {{QStringLiteral("delete from estoque_temp"), {}},
                {QStringLiteral("insert into estoque_temp(produto_id,quantidade) select produto_id,quantidade from estoque"), {}},
                {QStringLiteral("delete from estoque_novo where data_hora_atualizacao<=:data"),
                 {{QStringLiteral(":data"), QVariant(Clock::now().addDays(-7))}}}};
    }
    QList<BoundStatement> finishing() const override
    {
        // This delete comes first so that the insert that follows leaves one row per returning
        // product. For example, stock 4 before and 20 after replaces any old row with one holding
        // 20 and the current time. Stock 10 rising to 30 fails b.quantidade<10, and stock 5
        // staying at 5 fails a.quantidade>b.quantidade.
        return {{QStringLiteral("delete from estoque_novo where produto_id in  (select a.produto_id from estoque a,estoque_temp b "
                                "where a.produto_id=b.produto_id and a.quantidade>b.quantidade and b.quantidade<10)"),
                 {}},
                {QStringLiteral("insert into estoque_novo (produto_id,quantidade,data_hora_atualizacao) select "
                                "a.produto_id,a.quantidade,(select current_timestamp from rdb$database) as "
                                "data_hora_atualizacao from estoque a,estoque_temp b where a.produto_id=b.produto_id and "
                                "a.quantidade>b.quantidade and b.quantidade<10"),
                 {}}};
    }
    bool usesConnection() const override { return false; }
    // Both tables are named because the preparation and finishing statements write them alongside
    // ESTOQUE.
    QList<TableName> alsoWritten() const override
    {
        return {TableName::known(u"ESTOQUE_TEMP"), TableName::known(u"ESTOQUE_NOVO")};
    }
    void committed(const QSqlDatabase &db, const TableWriteNotices &notices) override
    {
        // Counts returns with positive stock stamped within the database's last two days; in
        // Firebird, subtracting 2 from a timestamp gives a time two days earlier.
        const int count = scalar(db, QStringLiteral("select count(produto_id) as qtd_produto from estoque_novo where "
                                                    "quantidade>0 and data_hora_atualizacao>=(select current_timestamp "
                                                    "from rdb$database)-2"))
                              .toInt();
        SettingsStore settings(db);
        const QDateTime announced = settings.backInStockAnnounced();
        // With the last announcement at 09:00, a commit at 14:00 has a cutoff of 08:00 and stays
        // silent; at 15:30 the cutoff is 09:30 and it announces. An invalid time, meaning never
        // announced, lets any positive count announce.
        if (count <= 0 || (announced.isValid() && announced >= Clock::now().addSecs(-6 * 3600)))
            return;
        // The time is recorded even when no window listens, so the six-hour wait still applies.
        if (notices.backInStock)
            notices.backInStock();
        try {
            settings.setBackInStockAnnounced(Clock::now());
        } catch (const DbError &e) {
            qCWarning(lcDb).noquote() << "The back-in-stock announcement was not recorded:" << e.message();
        }
    }
};

} // namespace

// Built once on the first call. Its order is the order that TableDefinition::all() gives and the
// order of the registry's positions.
const std::vector<TableDefinition::Entry> &tableEntries()
{
    // Table, key, the columns the server sends (never the columns only the
    // program or the user write) and fixed values of an insert.
    static const std::vector<TableDefinition::Entry> entries = {
    // ID, the server's policy values, the user's record: never the columns
    // the program or the user write (version, address, folders, flags of
    // the integration, refresh times, closed-promotion state).
    {"PARAMETROS", "ID",
     "ID,VALOR_MINIMO_PED_PARAM,VALOR_MINIMO_PEDIDO,VALOR_MINIMO_PAR_PARAM,VALOR_MINIMO_PARCELAS,"
     "EXIRGE_PEDIDO_MINIMO,ESTOQUE_ZERADO,VER_ESTOQUE,PERC_EMB_PADRAO,PRAZO_PARAM,PRAZO,QTDE_PARCELAS,"
     "PRAZO_TIPO,PRAZO_MULTIPLO,PRAZO_LIMITE,CAMPOS_DEFAULT,RESPEITA_PRECO_MIN_PRODUTO,UF,"
     "CONEXAO_REMOTA,CATALOGO,PORTIFOLIO,LINK_CATALOGO,QTD_ESTOQUE_POPUP,USUARIO_ID,"
     "VINCULO_PROM_TABELA_TIPO,VINCULO_PROM_TABELA,TABELA_PROMO_BRINDE_SEPARADA,PROPORCAO_BRINDE,"
     "DIF_DATA_INICIAL_PROMO,DIF_DATA_FINAL_PROMO,NOME_USUARIO,EMPRESA,STATUS,COR_PADRAO,"
     "COR_BACKGROUND,TABELA_PROMO_COMBO_SEPARADA,VARIOS_COMBOS", "", settingsRow()},
    {"BLOQUEIOS_GERAIS", "CODIGO_ID;ORIGEM_ID;ORIGEM_TIPO;TIPO", "AUTORIZADO,CODIGO_ID,ORIGEM_ID,ORIGEM_TIPO,TIPO"},
    {"CATEGORIA", "CATEGORIA_ID", "CATEGORIA_ID,NOME_CATEGORIA"},
    {"CLIENTES", "CLIENTE_ID",
     "CLIENTE_ID,BAIRRO,CIDADE,CIDADE_ID,CNPJ,DATA_ALVARA,DATA_ANVISA,DATA_VIGILANCIA,ENDERECO,"
     "LIMITE_CREDITO,PRAZO_MEDIO_MAXIMO,RAZAO_SOCIAL,ST,UF"},
    {"ESTADOS", "UF", "UF,ESTADO"},
    {"FABRICANTE", "FABRICANTE_ID", "FABRICANTE_ID,NOME_FABRICANTE"},
    {"GRUPO_PRODUTO", "GRUPO_ID", "GRUPO_ID,NOME_GRUPO"},
    {"GRUPO_PRODUTO_PRAZO", "GRUPO_ID;TABELA_ID", "GRUPO_ID,PRAZO,TABELA_ID"},
    {"PRODUTOS_BLO_CLIENTE", "CLIENTE_ID;PRODUTO_ID", "CLIENTE_ID,PRODUTO_ID"},
    {"PRODUTOS_ST", "PRODUTO_ID;UF",
     "PRODUTO_ID,UF,ICMS,ICMS_INTERNO,IVA_EXTERNO,IVA_INTERNO,REDUTOR_EXTERNO,REDUTOR_EXTERNO_ICMS,"
     "REDUTOR_INTERNO,REDUTOR_INTERNO_ICMS"},
    {"TABELA_PRECO", "TABELA_ID", "TABELA_ID,CONDICAO_PGTO,NOME_TABELA,PRIORIDADE,RESPEITA_PRECO_MIN_PRODUTO,VALOR_MINIMO"},
    {"TABELA_PRECO_CLIENTE", "CLIENTE_ID;TABELA_ID", "CLIENTE_ID,TABELA_ID"},
    {"TABELA_PRECO_ITEM", "PRODUTO_ID;TABELA_ID", "PRODUTO_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,PRECO_MINIMO"},
    {"TABELA_PROMOCIONAL", "TABELA_ID", "TABELA_ID,CONDICAO_PGTO,DATA_FINAL,DATA_INICIAL,NOME_TABELA,RESPEITA_PRECO_MIN_PRODUTO,TIPO"},
    {"TABELA_PROMOCIONAL_CLIENTE", "CLIENTE_ID;TABELA_ID", "CLIENTE_ID,TABELA_ID"},
    {"TABELA_PROMOCIONAL_ITEM", "PRODUTO_ID;TABELA_ID;PROGRESSIVO_ID",
     "PRODUTO_ID,TABELA_ID,BRINDE,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,PRECO_MINIMO,"
     "PROGRESSIVO_ID,QTD_MAX_BLOQUEADA,QUANTIDADE,QUANTIDADE_MAXIMA"},
    {"TABELA_PROMOCIONAL_ITEM_BRINDE", "PRODUTO_ID;PRODUTO_REF_ID;TABELA_ID", "PRODUTO_ID,PRODUTO_REF_ID,TABELA_ID,DESCONTO1,DESCONTO2,DESCONTO3,PRAZO,PRECO,QUANTIDADE"},
    {"TABELA_PROMOCIONAL_TABELA", "TABELA_ID;TABELA_PROMOCIONAL_ID", "TABELA_ID,TABELA_PROMOCIONAL_ID"},
    {"TITULOS", "CLIENTE_ID;DOCUMENTO", "CLIENTE_ID,DOCUMENTO,EMISSAO,VALOR,VENCIMENTO"},
    {"VENDAS_PENDENTES", "CLIENTE_ID", "CLIENTE_ID,VALOR"},
    {"PRODUTOS", "PRODUTO_ID",
     "PRODUTO_ID,CATEGORIA_ID,CODIGO_BARRA,EMBALAGEM_PADRAO,FABRICANTE_ID,NOME_FABRICANTE,"
     "FERIR_PRECO_MINIMO,FORNECEDOR_ID,GRUPO_ID,MULTIPLO_VENDA,NOME_PRODUTO,PMC,PRECO,PRECO_FABRICA,"
     "PRECO_MINIMO,PRECO_VENDA,PRINCIPIO_ATIVO,QUANTIDADE_LIMITE_VENDA,REFERENCIA,TRIBUTACAO"},
    {"ESTOQUE", "PRODUTO_ID", "PRODUTO_ID,QUANTIDADE"},
    {"DESC_ADICIONAL_ITEM", "DESC_ID;CODIGO_ID;TIPO", "DESC_ID,CODIGO_ID,DESCONTO,TIPO"},
    {"DESC_ADICIONAL_ITEM_BLOQUEIO", "CODIGO_ID;TIPO", "CODIGO_ID,TIPO"},
    {"DESC_ADICIONAL", "DESC_ID", "DESC_ID,DATA_FINAL,DATA_INICIAL,DESCONTO,DESCRICAO,PEDIDO_MINIMO,TODOS_REQUISITOS", "NOVO='S'"},
    };
    return entries;
}

void addStorageFollowUps(const std::function<void(const TableName &, TableFollowUpFactory)> &add)
{
    // Each factory makes a fresh follow-up for every write, so state kept between before and after
    // never leaks into another write.
    add(TableName::known(u"DESC_ADICIONAL"), [] { return std::make_unique<BonusCampaignsFollowUp>(); });
    add(TableName::known(u"ESTOQUE"), [] { return std::make_unique<BackInStockFollowUp>(); });
}

} // namespace quorvel::db::detail
