/*
 * Writes a large synthetic pricing catalogue into an open database: states, categories, makers,
 * products with stock, price tables and their items, customers with their tables and tax rows,
 * promotions with quantity bands, combos and blocks. `Batch` wraps one prepared insert per table,
 * binding each row's values by position and committing on `finish`, while the two cross-join
 * inserts run through the `run` lambda in explicit transactions. All random values come from one
 * generator seeded once, drawn in a fixed order, so the same seed and sizes give the same rows.
 * The first section that fails returns false with its message, leaving earlier sections committed.
 */
#include "PricingBenchData.h"

#include "db/Connection.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace quorvel::bench {

namespace {

// Customers take their state as `kStates[i % 5]`, and ST tax rows are written for every state in
// this table, so all five entries are used.
const char *const kStates[] = {"SP", "MG", "RJ", "PR", "SC"};

// Exactly 40 entries, matching `r.bounded(40u)` in the product loop; changing the count means
// changing that bound too.
const char *const kDrugs[] = {
    "DIPIRONA SODICA", "PARACETAMOL", "IBUPROFENO", "AMOXICILINA", "AZITROMICINA", "LOSARTANA POTASSICA",
    "ENALAPRIL", "OMEPRAZOL", "PANTOPRAZOL", "SINVASTATINA", "ATORVASTATINA", "METFORMINA", "GLIBENCLAMIDA",
    "CAPTOPRIL", "HIDROCLOROTIAZIDA", "FUROSEMIDA", "PREDNISONA", "DEXAMETASONA", "LORATADINA", "CETIRIZINA",
    "RANITIDINA", "CLONAZEPAM", "SERTRALINA", "FLUOXETINA", "AMITRIPTILINA", "DICLOFENACO SODICO", "NIMESULIDA",
    "CEFALEXINA", "CIPROFLOXACINO", "METRONIDAZOL", "ALBENDAZOL", "IVERMECTINA", "VITAMINA C", "COMPLEXO B",
    "SULFATO FERROSO", "ACIDO FOLICO", "LEVOTIROXINA", "CARVEDILOL", "ANLODIPINO", "ESPIRONOLACTONA"};
// Ten forms and ten strengths, each picked with `r.bounded(10u)`.
const char *const kForms[] = {"COMP", "CAPS", "GOTAS", "XAROPE", "SUSP ORAL", "CREME", "POMADA", "AMPOLA", "SOL ORAL", "DRG"};
const char *const kStrengths[] = {"5MG", "10MG", "20MG", "25MG", "50MG", "100MG", "250MG", "500MG", "750MG", "1G"};
// Fifteen names, indexed by `% 15` both for makers and for the maker name copied into each
// product.
const char *const kMakers[] = {"EMS", "MEDLEY", "NEO QUIMICA", "EUROFARMA", "ACHE", "SANOFI", "TEUTO", "PRATI DONADUZZI",
                               "GERMED", "CIMED", "LEGRAND", "BIOLAB", "LIBBS", "TORRENT", "SANDOZ"};

// One prepared insert fed row by row; after the first failing prepare or exec, further rows are
// ignored and that first message is kept for `finish`.
class Batch
{
public:
    Batch(QSqlDatabase db, const QString &sql) : m_db(db), m_query(db)
    {
        // Batches written side by side share the first one's transaction.
        m_ownsTransaction = m_db.transaction();
        m_ok = m_query.prepare(sql);
        if (!m_ok)
            m_error = m_query.lastError().text() + QLatin1Char(' ') + sql;
    }
    void row(const QVariantList &values)
    {
        if (!m_ok)
            return;
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec()) {
            m_ok = false;
            m_error = m_query.lastError().text();
        }
    }
    // Commits only if this batch owns the transaction. The owning batch's commit also covers rows
    // that sharing batches wrote, so it must be finished after they have written all their rows.
    bool finish(QString *error)
    {
        if (m_ok && m_ownsTransaction && !m_db.commit()) {
            m_ok = false;
            m_error = m_db.lastError().text();
        }
        if (!m_ok) {
            if (m_ownsTransaction)
                m_db.rollback();
            if (error)
                *error = m_error;
        }
        return m_ok;
    }

private:
    QSqlDatabase m_db;
    QSqlQuery m_query;
    bool m_ok = false;
    bool m_ownsTransaction = false;
    QString m_error;
};

// Product ids are 100000 plus the index, e.g. 0 gives "100000", so the SQL below can cast them to
// integers.
QString pid(int i)
{
    return QString::number(100000 + i);
}

// A uniform amount in [lo, hi) rounded to cents, e.g. lo 1.5, hi 180 and a draw of 0.5 give 90.75.
double money(QRandomGenerator &r, double lo, double hi)
{
    const double v = lo + r.generateDouble() * (hi - lo);
    return qRound64(v * 100) / 100.0;
}

} // namespace

// Returns true only when every section was written; `error` may be null.
bool fillPricingCatalogue(QSqlDatabase db, const LargeCatalogue &size, quint32 seed, const QDate &today, QString *error)
{
    // Every draw below comes from this generator in program order; adding, removing or moving a
    // draw changes all the data after it.
    QRandomGenerator r(seed);
    // Runs one statement without parameters; on failure `error` gets the driver's message followed
    // by the statement.
    auto run = [&](const QString &sql) {
        QString e;
        if (!db::tryExec(db, sql, {}, &e)) {
            if (error)
                *error = e + QLatin1Char(' ') + sql;
            return false;
        }
        return true;
    };

    {
        Batch b(db, QStringLiteral("insert into estados (uf, estado) values (?, ?)"));
        for (const char *uf : kStates)
            b.row({QString::fromLatin1(uf), QStringLiteral("ESTADO ") + QString::fromLatin1(uf)});
        if (!b.finish(error))
            return false;
    }
    {
        Batch b(db, QStringLiteral("insert into categoria (categoria_id, nome_categoria) values (?, ?)"));
        // Categories are C01 to C40, zero-padded to two digits, the same format the product loop
        // draws.
        for (int i = 1; i <= 40; ++i)
            b.row({QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("CATEGORIA %1").arg(i)});
        if (!b.finish(error))
            return false;
    }
    // Blocks draw maker ids with a literal `bounded(300u)`, which must stay equal to this count.
    const int makers = 300;
    {
        Batch b(db, QStringLiteral("insert into fabricante (fabricante_id, nome_fabricante) values (?, ?)"));
        // For example, i = 16 gives "MEDLEY 16".
        for (int i = 1; i <= makers; ++i)
            b.row({QStringLiteral("F%1").arg(i), QStringLiteral("%1 %2").arg(QString::fromLatin1(kMakers[i % 15])).arg(i)});
        if (!b.finish(error))
            return false;
    }

    // Products: 1 % without category, 1 % without stock row.
    {
        Batch p(db, QStringLiteral(
                        "insert into produtos (produto_id, nome_produto, codigo_barra, referencia, principio_ativo, "
                        "fabricante_id, nome_fabricante, fornecedor_id, grupo_id, categoria_id, embalagem_padrao, "
                        "multiplo_venda, quantidade_limite_venda, pmc, tributacao, preco_venda, ferir_preco_minimo, imagem) "
                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < size.products; ++i) {
            const int drug = int(r.bounded(40u));
            const int maker = 1 + int(r.bounded(quint32(makers)));
            // The three-argument `arg` fills %1 to %3 and the last fills %4, e.g. "PARACETAMOL
            // 500MG COMP 7".
            const QString name = QStringLiteral("%1 %2 %3 %4")
                                     .arg(QString::fromLatin1(kDrugs[drug]), QString::fromLatin1(kStrengths[r.bounded(10u)]),
                                          QString::fromLatin1(kForms[r.bounded(10u)]))
                                     .arg(i);
            // About one product in a hundred gets category "CX", which is not among the categories
            // written above.
            const bool noCategory = r.bounded(100u) == 0;
            const double price = money(r, 1.5, 180);
            // The braced list evaluates its elements left to right, so the draws inside it keep a
            // fixed order. The barcode is "789" plus ten zero-padded digits, references repeat
            // every 5000 products, pmc is 1.35 times the price, about a third are untaxed ('N'),
            // one in ten sells in multiples of 6, and one in twenty has a limit of 50.
            p.row({pid(i), name, QStringLiteral("789%1").arg(qint64(r.bounded(1000000000u)), 10, 10, QLatin1Char('0')),
                   QStringLiteral("REF%1").arg(i % 5000), QString::fromLatin1(kDrugs[drug]), QStringLiteral("F%1").arg(maker),
                   QStringLiteral("%1 %2").arg(QString::fromLatin1(kMakers[maker % 15])).arg(maker),
                   QStringLiteral("R%1").arg(1 + r.bounded(50u)), QStringLiteral("G%1").arg(1 + r.bounded(20u)),
                   noCategory ? QStringLiteral("CX") : QStringLiteral("C%1").arg(1 + r.bounded(40u), 2, 10, QLatin1Char('0')),
                   int(QList<int>{1, 6, 10, 12, 20, 24}[int(r.bounded(6u))]), r.bounded(10u) == 0 ? 6 : 1,
                   r.bounded(20u) == 0 ? 50 : 0, price * 1.35, r.bounded(3u) == 0 ? QStringLiteral("N") : QStringLiteral("S"),
                   price, r.bounded(4u) == 0 ? QStringLiteral("N") : QStringLiteral("S"), QStringLiteral("N")});
        }
        if (!p.finish(error))
            return false;
        Batch s(db, QStringLiteral("insert into estoque (produto_id, quantidade) values (?, ?)"));
        for (int i = 0; i < size.products; ++i) {
            // About 1 % of products get no stock row; of the rest, about one in ten has zero
            // stock, otherwise 0 to 599.
            if (r.bounded(100u) == 0)
                continue;
            s.row({pid(i), r.bounded(10u) == 0 ? 0 : int(r.bounded(600u))});
        }
        if (!s.finish(error))
            return false;
        Batch n(db, QStringLiteral("insert into estoque_novo (produto_id, quantidade, data_hora_atualizacao) values (?, ?, ?)"));
        // Every 97th product (0, 97, 194, …) gets a recent stock update of 10, stamped 08:00 on
        // one of the last five days.
        for (int i = 0; i < size.products; i += 97)
            n.row({pid(i), 10, QDateTime(today.addDays(-int(r.bounded(5u))), QTime(8, 0))});
        if (!n.finish(error))
            return false;
    }

    // Price tables: every table lists every product.
    {
        Batch b(db, QStringLiteral("insert into tabela_preco (tabela_id, nome_tabela, condicao_pgto, valor_minimo, prioridade) "
                                   "values (?, ?, ?, ?, ?)"));
        // Odd tables get condition A and even ones B, the minimum order is 100 times the table
        // number, and only T1 has priority 5.
        for (int t = 1; t <= size.priceTables; ++t)
            b.row({QStringLiteral("T%1").arg(t), QStringLiteral("TABELA %1").arg(t), t % 2 ? QStringLiteral("A") : QStringLiteral("B"),
                   100.0 * t, t == 1 ? 5 : 0});
        if (!b.finish(error))
            return false;
        // Writes products × tables rows (240,000 at the default sizes). The price is raised by the
        // table number in percent, e.g. 10.00 in T3 becomes 10.30. `prazo` follows the id mod 4
        // (28, 30, 45, 60), and a minimum price of 80 % is set only on ids divisible by 7.
        db.transaction();
        const bool ok = run(QStringLiteral(
            "insert into tabela_preco_item (tabela_id, produto_id, preco, desconto1, desconto2, desconto3, prazo, preco_minimo) "
            "select t.tabela_id, p.produto_id, "
            "cast(p.preco_venda * (100 + cast(substring(t.tabela_id from 2) as integer)) / 100 as numeric(15,2)), "
            "mod(cast(p.produto_id as integer) + cast(substring(t.tabela_id from 2) as integer), 12), "
            "mod(cast(p.produto_id as integer), 3), "
            "mod(cast(p.produto_id as integer), 4) * 0.5, "
            "case mod(cast(p.produto_id as integer), 4) when 0 then 28 when 1 then 30 when 2 then 45 else 60 end, "
            "case when mod(cast(p.produto_id as integer), 7) = 0 then cast(p.preco_venda * 0.8 as numeric(15,2)) else null end "
            "from produtos p cross join tabela_preco t"));
        if (!ok || !db.commit()) {
            db.rollback();
            return false;
        }
        Batch g(db, QStringLiteral("insert into grupo_produto_prazo (grupo_id, tabela_id, prazo) values (?, ?, ?)"));
        // Groups G1, G4, …, G19 in each table: the odd-numbered ones (1, 7, 13, 19) get a 45-day
        // term, the even ones 0.
        for (int t = 1; t <= size.priceTables; ++t)
            for (int gr = 1; gr <= 20; gr += 3)
                g.row({QStringLiteral("G%1").arg(gr), QStringLiteral("T%1").arg(t), gr % 2 ? 45 : 0});
        if (!g.finish(error))
            return false;
    }

    // Customers, their tables and tax rows for every state.
    {
        Batch c(db, QStringLiteral("insert into clientes (cliente_id, cnpj, razao_social, uf, cidade_id, st, prazo_medio_maximo, "
                                   "limite_credito) values (?, ?, ?, ?, ?, ?, ?, ?)"));
        Batch ct(db, QStringLiteral("insert into tabela_preco_cliente (cliente_id, tabela_id) values (?, ?)"));
        for (int i = 1; i <= size.customers; ++i) {
            // For example, i = 1234 gives CNPJ "01.234.000/0001-00". The city id is 1000 + i %
            // 120, matching the city codes in blocks, and customers whose id is divisible by 3 are
            // not under ST.
            c.row({QString::number(i), QStringLiteral("%1.%2.000/0001-00").arg(i / 1000, 2, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0')),
                   QStringLiteral("FARMACIA %1").arg(i), QString::fromLatin1(kStates[i % 5]), QString::number(1000 + i % 120),
                   i % 3 ? QStringLiteral("S") : QStringLiteral("N"), QList<int>{30, 45, 60, 90}[i % 4], 5000.0});
            // Three tables per customer stepping by 3, e.g. with 8 tables, i = 5 gives T6, T1 and
            // T4; with six tables or fewer, a customer can get the same table more than once.
            for (int k = 0; k < 3; ++k)
                ct.row({QString::number(i), QStringLiteral("T%1").arg(1 + (i + k * 3) % size.priceTables)});
        }
        // `c` began the transaction and `ct` shares it, so `c.finish` commits both customers and
        // their tables.
        if (!c.finish(error) || !ct.finish(error))
            return false;
        db.transaction();
        // Only products taxed 'S' get rows, one per state. IVA is 20 plus id mod 30, and ids
        // divisible by 9 get a reduction of 10.
        const bool ok = run(QStringLiteral(
            "insert into produtos_st (produto_id, uf, iva_interno, redutor_interno, redutor_interno_icms, iva_externo, "
            "redutor_externo, redutor_externo_icms, icms, icms_interno) "
            "select p.produto_id, e.uf, 20 + mod(cast(p.produto_id as integer), 30), "
            "case when mod(cast(p.produto_id as integer), 9) = 0 then 10 else 0 end, 0, 40, 0, 0, 12, 18 "
            "from produtos p cross join estados e where p.tributacao = 'S'"));
        if (!ok || !db.commit()) {
            db.rollback();
            return false;
        }
    }

    // Promotions: open ones with one to three quantity bands per product,
    // combos of a few lines; a third restricted to some customers, some
    // tied to price tables, a few out of date.
    {
        const int total = size.openPromotions + size.combos;
        Batch t(db, QStringLiteral("insert into tabela_promocional (tabela_id, tipo, data_inicial, data_final, nome_tabela, "
                                   "condicao_pgto) values (?, ?, ?, ?, ?, ?)"));
        Batch tc(db, QStringLiteral("insert into tabela_promocional_cliente (tabela_id, cliente_id) values (?, ?)"));
        Batch tt(db, QStringLiteral("insert into tabela_promocional_tabela (tabela_id, tabela_promocional_id) values (?, ?)"));
        for (int i = 1; i <= total; ++i) {
            const bool combo = i > size.openPromotions;
            // Combo ids continue the numbering, e.g. by default PR1–PR300 and CB301–CB400, which
            // the combo lines rebuild as `openPromotions + 1 + c`.
            const QString id = combo ? QStringLiteral("CB%1").arg(i) : QStringLiteral("PR%1").arg(i);
            // A promotion starts up to 29 days back and ends up to 59 days ahead; every 25th one
            // ended yesterday, so it is out of date.
            QDate start = today.addDays(-int(r.bounded(30u)));
            QDate end = today.addDays(int(r.bounded(60u)));
            if (i % 25 == 0)
                end = today.addDays(-1);
            t.row({id, combo ? QStringLiteral("F") : QStringLiteral("A"), start, end, QStringLiteral("PROMOCAO %1").arg(i),
                   i % 4 ? QStringLiteral("A") : QStringLiteral("B")});
            // Every third promotion is restricted to 30 customers, 1 + (7i + 11k) mod customers; a
            // small customer count makes these repeat.
            if (i % 3 == 0)
                for (int k = 0; k < 30; ++k)
                    tc.row({id, QString::number(1 + (i * 7 + k * 11) % size.customers)});
            // Every promotion is tied to the odd-numbered tables T1, T3, ….
            for (int k = 1; k <= size.priceTables; k += 2)
                tt.row({QStringLiteral("T%1").arg(k), id});
        }
        if (!t.finish(error) || !tc.finish(error) || !tt.finish(error))
            return false;

        Batch it(db, QStringLiteral("insert into tabela_promocional_item (tabela_id, produto_id, preco, desconto1, desconto2, "
                                    "desconto3, prazo, preco_minimo, quantidade, quantidade_maxima, progressivo_id, brinde, "
                                    "qtd_max_bloqueada) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Each combo has four lines, so by default the open promotions get 25,000 − 400 = 24,600
        // lines.
        const int comboLines = size.combos * 4;
        const int openLines = size.promotionalLines - comboLines;
        int written = 0;
        int promo = 1;
        while (written < openLines) {
            const int product = int(r.bounded(quint32(size.products)));
            // One to three bands per product. For example, with three bands and range draws of 2
            // and 5, the bands are 1–7, 8–17 and 18 onwards, with discounts 5, 8 and 11.
            const int bands = 1 + int(r.bounded(3u));
            const double base = money(r, 2, 150);
            int from = 1;
            // The `written` check can stop in the middle of a product, so its last written band
            // may not be open-ended.
            for (int b = 0; b < bands && written < openLines; ++b) {
                // A `to` of 0 marks the open-ended last band.
                const int to = b + 1 == bands ? 0 : from + 4 + int(r.bounded(10u));
                it.row({QStringLiteral("PR%1").arg(promo), pid(product), base, double(5 + b * 3), 0.0,
                        r.bounded(3u) == 0 ? QVariant(1.0) : QVariant(), r.bounded(2u) ? QVariant(35) : QVariant(0),
                        r.bounded(5u) == 0 ? QVariant(base * 0.9) : QVariant(), from, to,
                        QStringLiteral("PG%1-%2").arg(promo).arg(written), QStringLiteral("N"), QStringLiteral("N")});
                ++written;
                from = to + 1;
            }
            // Cycles through PR1 to PRn, e.g. 300 is followed by 1; this needs `openPromotions`
            // greater than zero.
            promo = promo % size.openPromotions + 1;
        }
        for (int c = 0; c < size.combos; ++c) {
            for (int k = 0; k < 4; ++k) {
                // Combo quantities run 1, 2, 3, 1 for the four lines, with no maximum and
                // progressive ids K0 to K3.
                it.row({QStringLiteral("CB%1").arg(size.openPromotions + 1 + c), pid(int(r.bounded(quint32(size.products)))),
                        money(r, 2, 80), 10.0, 0.0, QVariant(), 30, QVariant(), 1 + k % 3, 0, QStringLiteral("K%1").arg(k),
                        QStringLiteral("N"), QStringLiteral("N")});
            }
        }
        if (!it.finish(error))
            return false;
    }

    // Blocks.
    {
        const char *kinds[] = {"FABRICANTE", "FORNECEDOR", "GRUPO_PRODUTO", "PRODUTO"};
        const char *scopes[] = {"UF", "CIDADE", "CLIENTE"};
        Batch b(db, QStringLiteral("insert into bloqueios_gerais (origem_tipo, origem_id, tipo, codigo_id, autorizado) "
                                   "values (?, ?, ?, ?, ?)"));
        for (int i = 0; i < size.generalBlocks; ++i) {
            // Mostly single products and customers, as distributors block.
            const quint32 k = r.bounded(100u);
            // A draw under 10 gives maker (10 %), 10–15 supplier (6 %), 16–17 group (2 %) and the
            // rest product (82 %). Scopes are state 10 %, city 20 % and customer 70 %.
            const int kind = k < 10 ? 0 : k < 16 ? 1 : k < 18 ? 2 : 3;
            const quint32 sc = r.bounded(100u);
            const int scope = sc < 10 ? 0 : sc < 30 ? 1 : 2;
            QString origin;
            switch (kind) {
            // Origin ids use the same ranges as the rows written above: makers F1–F300, suppliers
            // R1–R50, groups G1–G20.
            case 0: origin = QStringLiteral("F%1").arg(1 + r.bounded(300u)); break;
            case 1: origin = QStringLiteral("R%1").arg(1 + r.bounded(50u)); break;
            case 2: origin = QStringLiteral("G%1").arg(1 + r.bounded(20u)); break;
            default: origin = pid(int(r.bounded(quint32(size.products)))); break;
            }
            QString code;
            switch (scope) {
            case 0: code = QString::fromLatin1(kStates[r.bounded(5u)]); break;
            case 1: code = QString::number(1000 + r.bounded(120u)); break;
            default: code = QString::number(1 + r.bounded(quint32(size.customers))); break;
            }
            // About a third of the blocks are marked authorised ('S').
            b.row({QString::fromLatin1(kinds[kind]), origin, QString::fromLatin1(scopes[scope]), code,
                   r.bounded(3u) == 0 ? QStringLiteral("S") : QStringLiteral("N")});
        }
        if (!b.finish(error))
            return false;
        Batch c(db, QStringLiteral("insert into produtos_blo_cliente (produto_id, cliente_id) values (?, ?)"));
        // Repeated product/customer pairs are skipped, so fewer than 2000 rows can be written;
        // skipped pairs still use up their draws.
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString p = pid(int(r.bounded(quint32(size.products))));
            const QString cl = QString::number(1 + r.bounded(quint32(size.customers)));
            if (seen.contains(p + QLatin1Char('/') + cl))
                continue;
            seen.insert(p + QLatin1Char('/') + cl);
            c.row({p, cl});
        }
        if (!c.finish(error))
            return false;
    }
    return true;
}

} // namespace quorvel::bench
