/*
 * Reads the promotions window's data. PromotionCatalog::open lists the promotions in scope that
 * have at least one line the customer may buy, using availability rules loaded for that customer.
 * lines reads one listed promotion's items on demand, filtered by the same rules, with net prices
 * from promotionNet. gifts reads the gift items tied to a product. open must run first: lines
 * depends on the loaded availability and on the promotion list. lineTone chooses a row's tone from
 * its stock, range, gift flag and quantity.
 */
#include "promo/Promotions.h"

#include "db/Columns.h"
#include "db/Connection.h"
#include "order/Pricing.h"
#include "order/StoredValues.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace quorvel::promo {

using order::intOr0;
using order::optInt;
using order::optMoney;

namespace {

// The query is forward-only and prepared here; a failed prepare throws DbError with the driver's
// text.
QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError(q.lastError().text());
    return q;
}

void run(QSqlQuery &q)
{
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

} // namespace

QString PromotionRow::tipoPgto() const
{
    // Any other value, including an empty one, shows as "Prazo/Vista".
    if (condicaoPgto == QLatin1String("P"))
        return QStringLiteral("A Prazo");
    if (condicaoPgto == QLatin1String("V"))
        return QStringLiteral("A Vista");
    return QStringLiteral("Prazo/Vista");
}

QString PromotionRow::tipoPromocao() const
{
    return combo ? QStringLiteral("Combo") : QStringLiteral("Normal");
}

NetFigures promotionNet(Money preco, Money d1, Money d2, std::optional<Money> minimo, bool applyMinimum)
{
    NetFigures f;
    // A zero price gives a net of 0 and a discount of 0, which also avoids dividing by the price
    // below.
    if (preco == Money()) {
        f.precoLiquido = preco;
        return f;
    }
    constexpr __int128 S = Money::Scale;
    // The two discounts are combined into one percentage rounded to two places.
    const Money discount = order::combinedDiscountRounded(d1, d2, 2);
    // Both raws carry the scale, so dividing by 100·S·S leaves price × (100 − discount) / 100,
    // rounded half-even to cents: 10.00 at 15% gives 8.50.
    f.precoLiquido = order::roundedRatio(__int128(preco.raw()) * (100 * S - discount.raw()), 100 * S * S, 2,
                                         Rounding::HalfEven);
    // A minimum price raises the net only when applyMinimum is set. A minimum of 9.00 on a price
    // of 10.00 turns 8.50 into 9.00 and the discount into 10.00.
    if (applyMinimum && minimo && *minimo > f.precoLiquido)
        f.precoLiquido = *minimo;
    f.desconto = order::roundedRatio(__int128(preco.raw() - f.precoLiquido.raw()) * 100, preco.raw(), 2, Rounding::HalfEven);
    // A minimum above the price would give a negative discount, so it is clamped to 0. A minimum
    // of 11.00 on 10.00 shows 0, not −10.
    if (f.desconto < Money())
        f.desconto = Money();
    return f;
}

LineTone lineTone(const PromotionLine &line)
{
    // The checks run in order and the first match wins: no stock or no stock figure beats
    // everything else.
    if (line.estoque.value_or(Money()) <= Money())
        return LineTone::NoStock;
    const qint64 q = line.quantidade.value_or(0);
    // A quantity of 3 against a minimum of 5 is out of range. A maximum of 0 means there is no
    // upper bound.
    if (q > 0 && (q < line.qtdMin || (line.qtdMax > 0 && q > line.qtdMax)))
        return LineTone::OutOfRange;
    if (line.brinde)
        return LineTone::Gift;
    if (q > 0)
        return LineTone::InOrder;
    return LineTone::Default;
}

PromotionCatalog::PromotionCatalog(QSqlDatabase db, PromoSettings settings)
    : m_db(std::move(db)), m_settings(std::move(settings))
{
}

void PromotionCatalog::open(const PromoContext &context, const QStringList &unavailableCombos, const QDate &today)
{
    // m_context and m_availability are replaced before the query runs, so lines and gifts use this
    // customer's rules from now on.
    m_context = context;
    m_promotions.clear();
    m_byId.clear();
    m_availability.load(m_db, context.customer());

    const order::PromotionScope scope = context.scope(m_settings, today);
    // Every line of the promotions in scope with what decides whether the
    // customer can buy it; the promotion is listed when one line can.
    QSqlQuery q = prepared(
        m_db, QStringLiteral("SELECT tp.TABELA_ID, tp.NOME_TABELA, tp.CONDICAO_PGTO, tp.DATA_FINAL, tp.TIPO, "
                             "tp.RESPEITA_PRECO_MIN_PRODUTO, i.PRODUTO_ID, p.FABRICANTE_ID, p.FORNECEDOR_ID, p.GRUPO_ID, "
                             "e.QUANTIDADE "
                             "FROM TABELA_PROMOCIONAL tp "
                             "JOIN TABELA_PROMOCIONAL_ITEM i ON i.TABELA_ID = tp.TABELA_ID "
                             "JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
                             "JOIN ESTOQUE e ON e.PRODUTO_ID = i.PRODUTO_ID "
                             "WHERE e.QUANTIDADE > 0 AND ")
                 + scope.condition(QStringLiteral("tp")));
    scope.bind(q);
    run(q);
    const QSet<QString> unavailable(unavailableCombos.begin(), unavailableCombos.end());
    // decided holds promotions already listed or rejected as unavailable combos, and later rows of
    // those are skipped. A row that availability refuses is not added, so another line of the same
    // promotion can still list it.
    QSet<QString> decided;
    const db::Columns c(q);
    const int tabela = c["TABELA_ID"], nome = c["NOME_TABELA"], condicao = c["CONDICAO_PGTO"],
              dataFinal = c["DATA_FINAL"], tipo = c["TIPO"], respeita = c["RESPEITA_PRECO_MIN_PRODUTO"],
              produto = c["PRODUTO_ID"], fabricante = c["FABRICANTE_ID"], fornecedor = c["FORNECEDOR_ID"],
              grupo = c["GRUPO_ID"];
    while (q.next()) {
        const QString id = q.value(tabela).toString();
        if (decided.contains(id))
            continue;
        // TIPO 'F' marks a combo. The unavailable list applies only to combos, never to normal
        // promotions.
        const bool combo = q.value(tipo).toString() == QLatin1String("F");
        if (combo && unavailable.contains(id)) {
            decided.insert(id);
            continue;
        }
        if (!m_availability.allows(q.value(produto).toString(), q.value(fabricante).toString(),
                                   q.value(fornecedor).toString(), q.value(grupo).toString()))
            continue;
        decided.insert(id);
        PromotionRow row;
        row.tabelaId = id;
        row.nome = q.value(nome).toString();
        row.condicaoPgto = q.value(condicao).toString();
        row.dataFinal = q.value(dataFinal).toDate();
        row.combo = combo;
        row.respeitaPrecoMinimo = q.value(respeita).toString() == QLatin1String("S");
        m_promotions << row;
    }
    // "Combo" sorts before "Normal", so combos come first, then by name, then by id.
    std::sort(m_promotions.begin(), m_promotions.end(), [](const PromotionRow &a, const PromotionRow &b) {
        const int kind = a.tipoPromocao().compare(b.tipoPromocao());
        if (kind != 0)
            return kind < 0;
        const int name = a.nome.compare(b.nome);
        if (name != 0)
            return name < 0;
        return a.tabelaId < b.tabelaId;
    });
    // The index is built after the sort, so the positions match m_promotions.
    for (int i = 0; i < m_promotions.size(); ++i)
        m_byId.insert(m_promotions[i].tabelaId, i);
}

const PromotionRow *PromotionCatalog::promotion(const QString &tabelaId) const
{
    const int i = m_byId.value(tabelaId, -1);
    return i < 0 ? nullptr : &m_promotions[i];
}

QVector<PromotionLine> PromotionCatalog::lines(const QString &tabelaId) const
{
    QVector<PromotionLine> out;
    const PromotionRow *promo = promotion(tabelaId);
    // An id that open did not list gives no lines.
    if (!promo)
        return out;
    QSqlQuery q = prepared(
        m_db, QStringLiteral("SELECT i.PRODUTO_ID, p.CODIGO_BARRA, p.NOME_PRODUTO, p.NOME_FABRICANTE, p.EMBALAGEM_PADRAO, "
                             "i.PRAZO, i.QUANTIDADE, i.QUANTIDADE_MAXIMA, i.PRECO, i.DESCONTO1, i.DESCONTO2, "
                             "p.QUANTIDADE AS QUANTIDADE_PEDIDA, i.BRINDE, e.QUANTIDADE AS ESTOQUE, p.TABELA_PROMOCIONAL_ID, "
                             "p.MULTIPLO_VENDA, "
                             "p.QUANTIDADE_LIMITE_VENDA, i.PRECO_MINIMO, p.FERIR_PRECO_MINIMO, p.DATA_HORA_ALTERACAO, "
                             "p.FABRICANTE_ID, p.FORNECEDOR_ID, p.GRUPO_ID, p.PRODUTO_ID AS PRODUTO_CADASTRADO "
                             "FROM TABELA_PROMOCIONAL_ITEM i "
                             "LEFT JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
                             "LEFT JOIN ESTOQUE e ON e.PRODUTO_ID = i.PRODUTO_ID "
                             "WHERE i.TABELA_ID = :tabela"));
    q.bindValue(QStringLiteral(":tabela"), tabelaId);
    run(q);
    const bool verEstoque = m_settings.pricing.verEstoque;
    // The outer joins keep the plan on the promotion's lines; products
    // without a row or without stock above the line's minimum are left out
    // here.
    const db::Columns c(q);
    const int produto = c["PRODUTO_ID"], codigoBarra = c["CODIGO_BARRA"], nomeProduto = c["NOME_PRODUTO"],
              nomeFabricante = c["NOME_FABRICANTE"], embalagem = c["EMBALAGEM_PADRAO"], prazo = c["PRAZO"],
              qtdMin = c["QUANTIDADE"], qtdMax = c["QUANTIDADE_MAXIMA"], preco = c["PRECO"], d1 = c["DESCONTO1"],
              d2 = c["DESCONTO2"], pedida = c["QUANTIDADE_PEDIDA"], brinde = c["BRINDE"], estoque = c["ESTOQUE"],
              bloqueio = c["TABELA_PROMOCIONAL_ID"], multiplo = c["MULTIPLO_VENDA"],
              limite = c["QUANTIDADE_LIMITE_VENDA"], precoMinimo = c["PRECO_MINIMO"],
              ferir = c["FERIR_PRECO_MINIMO"], alteracao = c["DATA_HORA_ALTERACAO"], fabricante = c["FABRICANTE_ID"],
              fornecedor = c["FORNECEDOR_ID"], grupo = c["GRUPO_ID"], cadastrado = c["PRODUTO_CADASTRADO"];
    while (q.next()) {
        if (q.value(cadastrado).isNull())
            continue;
        // Stock must be strictly above the line's minimum: a stock of 5 with a minimum of 5 leaves
        // the line out.
        if (q.value(estoque).isNull() || !(Money::fromVariant(q.value(estoque)) > Money::fromVariant(q.value(qtdMin))))
            continue;
        PromotionLine l;
        l.produtoId = q.value(produto).toString();
        if (!m_availability.allows(l.produtoId, q.value(fabricante).toString(), q.value(fornecedor).toString(),
                                   q.value(grupo).toString()))
            continue;
        l.tabelaId = tabelaId;
        l.codigoBarra = q.value(codigoBarra).toString();
        l.nomeProduto = q.value(nomeProduto).toString();
        l.nomeFabricante = q.value(nomeFabricante).toString();
        l.caixa = intOr0(q.value(embalagem));
        l.prazo = optInt(q.value(prazo));
        l.qtdMin = intOr0(q.value(qtdMin));
        l.qtdMax = intOr0(q.value(qtdMax));
        l.preco = Money::fromVariant(q.value(preco));
        l.combo = promo->combo;
        // Combo lines show 0 rather than the product's ordered quantity.
        l.quantidade = l.combo ? std::optional<qint64>(0) : optInt(q.value(pedida));
        l.brinde = q.value(brinde).toString() == QLatin1String("S");
        l.estoque = optMoney(q.value(estoque));
        // Any promotional-table mark on the product, whether from this promotion or another, marks
        // the line as blocked.
        l.bloqueado = !q.value(bloqueio).toString().trimmed().isEmpty();
        l.multiploVenda = intOr0(q.value(multiplo));
        l.quantidadeLimiteVenda = intOr0(q.value(limite));
        l.precoMinimo = optMoney(q.value(precoMinimo));
        l.ferirPrecoMinimo = q.value(ferir).toString();
        l.dataHoraAlteracao = q.value(alteracao).toDateTime();
        // The line's minimum applies when the setting asks for it or when the product's
        // FERIR_PRECO_MINIMO is "N".
        const bool applyMinimum = m_settings.pricing.respeitaPrecoMinProduto || l.ferirPrecoMinimo == QLatin1String("N");
        const NetFigures net = promotionNet(l.preco, Money::fromVariant(q.value(d1)), Money::fromVariant(q.value(d2)),
                                            l.precoMinimo, applyMinimum);
        l.precoLiquido = net.precoLiquido;
        l.desconto = net.desconto;
        // With VER_ESTOQUE set, the stock shows as a whole number rounded half away from zero, so
        // 12.6 shows as 13. Otherwise it shows only "SIM" or "NAO".
        if (verEstoque)
            l.estoqueTexto = l.estoque ? QString::number(l.estoque->toInt64(Rounding::HalfAwayFromZero)) : QString();
        else
            l.estoqueTexto = l.estoque.value_or(Money()) > Money() ? QStringLiteral("SIM") : QStringLiteral("NAO");
        out << l;
    }
    // Lines of the same product name are ordered by their minimum quantity, which keeps a
    // product's price ranges in ascending order.
    std::sort(out.begin(), out.end(), [](const PromotionLine &a, const PromotionLine &b) {
        const int name = a.nomeProduto.compare(b.nomeProduto);
        if (name != 0)
            return name < 0;
        if (a.qtdMin != b.qtdMin)
            return a.qtdMin < b.qtdMin;
        return a.produtoId < b.produtoId;
    });
    return out;
}

QVector<GiftLine> PromotionCatalog::gifts(const QString &produtoRefId) const
{
    QVector<GiftLine> out;
    // The minimum here is the gift product's own PRECO_MINIMO from PRODUTOS, not a per-item value.
    // Inner joins drop gifts whose product or promotion row is missing.
    QSqlQuery q = prepared(
        m_db, QStringLiteral("SELECT b.TABELA_ID, b.PRODUTO_ID, p.CODIGO_BARRA, p.NOME_PRODUTO, p.NOME_FABRICANTE, b.PRAZO, "
                             "b.QUANTIDADE, b.PRECO, b.DESCONTO1, b.DESCONTO2, p.PRECO_MINIMO, tp.RESPEITA_PRECO_MIN_PRODUTO "
                             "FROM TABELA_PROMOCIONAL_ITEM_BRINDE b "
                             "JOIN PRODUTOS p ON p.PRODUTO_ID = b.PRODUTO_ID "
                             "JOIN TABELA_PROMOCIONAL tp ON tp.TABELA_ID = b.TABELA_ID "
                             "WHERE b.PRODUTO_REF_ID = :ref"));
    q.bindValue(QStringLiteral(":ref"), produtoRefId);
    run(q);
    const db::Columns c(q);
    const int tabela = c["TABELA_ID"], produto = c["PRODUTO_ID"], codigoBarra = c["CODIGO_BARRA"],
              nomeProduto = c["NOME_PRODUTO"], nomeFabricante = c["NOME_FABRICANTE"], prazo = c["PRAZO"],
              quantidade = c["QUANTIDADE"], preco = c["PRECO"], d1 = c["DESCONTO1"], d2 = c["DESCONTO2"],
              precoMinimo = c["PRECO_MINIMO"], respeita = c["RESPEITA_PRECO_MIN_PRODUTO"];
    while (q.next()) {
        GiftLine g;
        g.tabelaId = q.value(tabela).toString();
        g.produtoId = q.value(produto).toString();
        g.codigoBarra = q.value(codigoBarra).toString();
        g.nomeProduto = q.value(nomeProduto).toString();
        g.nomeFabricante = q.value(nomeFabricante).toString();
        g.prazo = optInt(q.value(prazo));
        g.quantidade = intOr0(q.value(quantidade));
        g.preco = Money::fromVariant(q.value(preco));
        g.precoMinimo = optMoney(q.value(precoMinimo));
        // The gift product's minimum counts only when both the setting and
        // the promotion ask for it.
        const bool applyMinimum =
            m_settings.pricing.respeitaPrecoMinProduto && q.value(respeita).toString() == QLatin1String("S");
        const NetFigures net = promotionNet(g.preco, Money::fromVariant(q.value(d1)), Money::fromVariant(q.value(d2)),
                                            g.precoMinimo, applyMinimum);
        g.precoLiquido = net.precoLiquido;
        g.desconto = net.desconto;
        out << g;
    }
    // Gifts with the same name are ordered by quantity, then by promotion id.
    std::sort(out.begin(), out.end(), [](const GiftLine &a, const GiftLine &b) {
        const int name = a.nomeProduto.compare(b.nomeProduto);
        if (name != 0)
            return name < 0;
        if (a.quantidade != b.quantidade)
            return a.quantidade < b.quantidade;
        return a.tabelaId < b.tabelaId;
    });
    return out;
}

} // namespace quorvel::promo
