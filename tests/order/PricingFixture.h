/*
 * Builds small pricing data sets for the order tests. The fixture opens a program folder's
 * database, fixes the clock, seeds states and categories, and offers one insert or update helper
 * per table. The spec structs carry default column values, so a test states only what it varies,
 * and opt() turns an empty optional into a database null. Destroying any fixture clears the fixed
 * clock.
 */
#pragma once

// Small commercial data sets for the order tests, written into a program
// folder's database.

#include "base/Clock.h"
#include "db/Connection.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QVariant>

#include <optional>

namespace quorvel::test {

inline QVariant nullValue()
{
    return QVariant();
}

template<typename T>
QVariant opt(const std::optional<T> &v)
{
    // An empty optional binds as a null QVariant, so the column is stored as null rather than
    // zero.
    return v ? QVariant::fromValue(*v) : QVariant();
}

struct ProductSpec
{
    QString id;
    QString name;
    QString fabricanteId = QStringLiteral("F1");
    QString nomeFabricante = QStringLiteral("ACME");
    QString fornecedorId = QStringLiteral("R1");
    QString grupoId = QStringLiteral("G1");
    QString categoriaId = QStringLiteral("C1");
    QString principio;
    QString referencia;
    QString barcode;
    std::optional<int> stock = 100; // no ESTOQUE row when empty
    bool stockNull = false;          // ESTOQUE row with a null quantity
    QString ferirPrecoMinimo = QStringLiteral("S");
};

struct ItemSpec
{
    double preco = 10.0;
    double d1 = 0, d2 = 0;
    std::optional<double> d3;
    // Table items default to a 30 day term, unlike PromoItemSpec, whose prazo defaults to empty.
    std::optional<int> prazo = 30;
    std::optional<double> minimo;
};

struct PromoItemSpec
{
    double preco = 10.0;
    double d1 = 0, d2 = 0;
    std::optional<double> d3;
    std::optional<int> prazo;
    std::optional<double> minimo;
    int qmin = 1;
    int qmax = 0;
    // When empty, promoItem derives progressivo_id from the table, the product and qmin.
    QString progressivo;
};

// A program folder with a database, the clock fixed at 2024-05-10 10:00,
// one state "SP", one category "C1" and helpers to add rows.
class PricingFixture
{
public:
    // folder is declared before db, so it is built first and open() can run here; destruction runs
    // in the reverse order.
    PricingFixture()
    {
        db = folder.open();
        // The fixed date falls inside promotion()'s default range of 2024-05-01 to 2024-05-31.
        Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
        exec("insert into estados (uf, estado) values ('SP', 'Sao Paulo')");
        exec("insert into estados (uf, estado) values ('MG', 'Minas')");
        exec("insert into categoria (categoria_id, nome_categoria) values ('C1', 'MEDICAMENTOS')");
        exec("insert into categoria (categoria_id, nome_categoria) values ('C2', 'PERFUMARIA')");
    }
    // An invalid QDateTime clears the fixed clock, so later code sees real time again.
    ~PricingFixture() { Clock::setFixed(QDateTime()); }

    // SQL is given as UTF-8 text, and params bind by placeholder name.
    void exec(const char *sql, db::Params params = {}) { db::exec(db, QString::fromUtf8(sql), params); }

    void customer(const QString &id, const QString &uf = QStringLiteral("SP"), const QString &st = QStringLiteral("S"),
                  std::optional<int> prazoMaximo = 60, const QString &cidade = QStringLiteral("100"))
    {
        // The cnpj is a fixed prefix plus the id, so customer "7" gets 00.000.000/0001-7. A
        // prazoMaximo of nullopt stores null.
        exec("insert into clientes (cliente_id, cnpj, razao_social, uf, cidade_id, st, prazo_medio_maximo) "
             "values (:id, :cnpj, :nome, :uf, :cidade, :st, :prazo)",
             {{":id", id},
              {":cnpj", QStringLiteral("00.000.000/0001-") + id},
              {":nome", QStringLiteral("FARMACIA ") + id},
              {":uf", uf},
              {":cidade", cidade},
              {":st", st},
              {":prazo", opt(prazoMaximo)}});
    }

    void priceTable(const QString &id, const QString &condicao = QStringLiteral("A"), std::optional<int> prioridade = 0)
    {
        // Every table gets valor_minimo 100, and an empty prioridade stores null.
        exec("insert into tabela_preco (tabela_id, nome_tabela, condicao_pgto, valor_minimo, prioridade) "
             "values (:id, :nome, :cond, 100, :prio)",
             {{":id", id}, {":nome", QStringLiteral("TABELA ") + id}, {":cond", condicao}, {":prio", opt(prioridade)}});
    }

    void product(const ProductSpec &p)
    {
        // embalagem_padrao 12, multiplo_venda 1, quantidade_limite_venda 0 and pmc 25.5 are the
        // same for every product. A null referencia stores null, while an empty but non-null one
        // stores empty text.
        exec("insert into produtos (produto_id, nome_produto, fabricante_id, nome_fabricante, fornecedor_id, grupo_id, "
             "categoria_id, principio_ativo, referencia, codigo_barra, ferir_preco_minimo, embalagem_padrao, "
             "multiplo_venda, quantidade_limite_venda, pmc) "
             "values (:id, :nome, :fab, :nfab, :forn, :grupo, :cat, :pa, :ref, :cb, :ferir, 12, 1, 0, 25.5)",
             {{":id", p.id},
              {":nome", p.name},
              {":fab", p.fabricanteId},
              {":nfab", p.nomeFabricante},
              {":forn", p.fornecedorId},
              {":grupo", p.grupoId},
              {":cat", p.categoriaId},
              {":pa", p.principio},
              {":ref", p.referencia.isNull() ? QVariant() : QVariant(p.referencia)},
              {":cb", p.barcode},
              {":ferir", p.ferirPrecoMinimo}});
        // A stock row is written when stock has a value or stockNull is set. stockNull wins and
        // stores a null quantity even if stock holds a number.
        if (p.stock || p.stockNull)
            exec("insert into estoque (produto_id, quantidade) values (:id, :q)",
                 {{":id", p.id}, {":q", p.stockNull ? QVariant() : QVariant(*p.stock)}});
    }

    void tableItem(const QString &tabela, const QString &produto, const ItemSpec &i = {})
    {
        // Empty d3, prazo and minimo store nulls, while d1 and d2 are always stored as numbers.
        exec("insert into tabela_preco_item (tabela_id, produto_id, preco, desconto1, desconto2, desconto3, prazo, "
             "preco_minimo) values (:t, :p, :preco, :d1, :d2, :d3, :prazo, :min)",
             {{":t", tabela},
              {":p", produto},
              {":preco", i.preco},
              {":d1", i.d1},
              {":d2", i.d2},
              {":d3", opt(i.d3)},
              {":prazo", opt(i.prazo)},
              {":min", opt(i.minimo)}});
    }

    void promotion(const QString &id, const QString &tipo = QStringLiteral("A"), QDate inicio = QDate(2024, 5, 1),
                   QDate fim = QDate(2024, 5, 31), const QString &condicao = QStringLiteral("A"))
    {
        exec("insert into tabela_promocional (tabela_id, tipo, data_inicial, data_final, nome_tabela, condicao_pgto) "
             "values (:id, :tipo, :ini, :fim, :nome, :cond)",
             {{":id", id}, {":tipo", tipo}, {":ini", inicio}, {":fim", fim}, {":nome", QStringLiteral("PROMO ") + id},
              {":cond", condicao}});
    }

    void promoItem(const QString &tabela, const QString &produto, const PromoItemSpec &i = {})
    {
        // brinde is always 'N'. Without a given progressivo, table P1, product 0001 and qmin 2
        // give P1-0001-2, so each quantity step of a product gets its own id.
        exec("insert into tabela_promocional_item (tabela_id, produto_id, preco, desconto1, desconto2, desconto3, "
             "prazo, preco_minimo, quantidade, quantidade_maxima, progressivo_id, brinde) "
             "values (:t, :p, :preco, :d1, :d2, :d3, :prazo, :min, :qmin, :qmax, :prog, 'N')",
             {{":t", tabela},
              {":p", produto},
              {":preco", i.preco},
              {":d1", i.d1},
              {":d2", i.d2},
              {":d3", opt(i.d3)},
              {":prazo", opt(i.prazo)},
              {":min", opt(i.minimo)},
              {":qmin", i.qmin},
              {":qmax", i.qmax},
              {":prog", i.progressivo.isEmpty() ? tabela + QLatin1Char('-') + produto + QLatin1Char('-')
                                                      + QString::number(i.qmin)
                                                : i.progressivo}});
    }

    void promoCustomer(const QString &tabela, const QString &cliente)
    {
        exec("insert into tabela_promocional_cliente (tabela_id, cliente_id) values (:t, :c)",
             {{":t", tabela}, {":c", cliente}});
    }

    // Writes one bloqueios_gerais row with the values exactly as given.
    void block(const QString &origemTipo, const QString &origemId, const QString &tipo, const QString &codigo,
               const QString &autorizado)
    {
        exec("insert into bloqueios_gerais (origem_tipo, origem_id, tipo, codigo_id, autorizado) "
             "values (:ot, :oi, :t, :c, :a)",
             {{":ot", origemTipo}, {":oi", origemId}, {":t", tipo}, {":c", codigo}, {":a", autorizado}});
    }

    void tax(const QString &produto, const QString &uf, double iva, double icmsInterno, double ri = 0, double ric = 0)
    {
        // Only the internal IVA, ICMS and reducers vary per call; the external columns are stored
        // as 0 and icms as 12.
        exec("insert into produtos_st (produto_id, uf, iva_interno, icms_interno, redutor_interno, "
             "redutor_interno_icms, iva_externo, redutor_externo, redutor_externo_icms, icms) "
             "values (:p, :uf, :iva, :icms, :ri, :ric, 0, 0, 0, 12)",
             {{":p", produto}, {":uf", uf}, {":iva", iva}, {":icms", icmsInterno}, {":ri", ri}, {":ric", ric}});
    }

    void quantity(const QString &produto, std::optional<int> q, const QString &combo = QString(),
                  const QDateTime &when = QDateTime(QDate(2024, 5, 10), QTime(9, 0)))
    {
        // Updates an existing product row. An empty quantity stores null, and so does an empty
        // combo in tabela_promocional_id. The default timestamp is 09:00 on the fixed day, one
        // hour before the clock.
        exec("update produtos set quantidade = :q, tabela_promocional_id = :c, data_hora_alteracao = :d "
             "where produto_id = :p",
             {{":q", opt(q)}, {":c", combo.isEmpty() ? QVariant() : QVariant(combo)}, {":d", when}, {":p", produto}});
    }

    ProgramFolderFixture folder;
    QSqlDatabase db;
};

} // namespace quorvel::test
