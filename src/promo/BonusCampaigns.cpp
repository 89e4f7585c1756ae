#include "promo/BonusCampaigns.h"

#include "db/Columns.h"
#include "db/Connection.h"
#include "order/OrderTotals.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace quorvel::promo {

namespace {

// Kind codes as stored in the TIPO columns.
const QString kManufacturer = QStringLiteral("FAB");
const QString kProduct = QStringLiteral("PRO");

// Items by kind, then name.
void sortItems(QVector<BonusItem> &items)
{
    std::sort(items.begin(), items.end(), [](const BonusItem &a, const BonusItem &b) {
        // Kinds are compared by label, so "Fabricante" comes before "Produto"; unknown kinds sort
        // by their raw code.
        if (a.tipo != b.tipo)
            return a.tipoTexto() < b.tipoTexto();
        const int name = a.descricao.compare(b.descricao);
        // A case-sensitive name comparison; the code breaks ties.
        return name != 0 ? name < 0 : a.codigo < b.codigo;
    });
}

// Names of the manufacturers and of the products that items name.
struct Names
{
    QHash<QString, QString> manufacturers;
    // Manufacturers with at least one product.
    QSet<QString> manufacturersWithProducts;
    // Holds only the products that items or exclusions name.
    QHash<QString, QString> products;

    // A campaign's item: empty when it names a manufacturer without
    // products or an unknown product.
    std::optional<QString> listed(const QString &tipo, const QString &codigo) const
    {
        // Any kind other than manufacturer is looked up as a product.
        if (tipo == kManufacturer) {
            if (!manufacturersWithProducts.contains(codigo))
                return std::nullopt;
            return manufacturers.value(codigo);
        }
        const auto it = products.constFind(codigo);
        if (it == products.constEnd())
            return std::nullopt;
        return *it;
    }
    QString of(const QString &tipo, const QString &codigo) const
    {
        // An unknown code gives an empty name rather than leaving the entry out.
        return tipo == kManufacturer ? manufacturers.value(codigo) : products.value(codigo);
    }
};

} // namespace

QString BonusItem::tipoTexto() const
{
    if (tipo == kManufacturer)
        return QStringLiteral("Fabricante");
    if (tipo == kProduct)
        return QStringLiteral("Produto");
    // Unknown kind codes are shown as they are.
    return tipo;
}

QString bonusDescription(bool allProducts, Money desconto)
{
    if (!allProducts)
        return QStringLiteral("Desconto nos detalhes (+)");
    // The two-place amount text gets a comma in place of its decimal point, then "%".
    return QStringLiteral("Desconto de até ") + desconto.toString(2).replace(QLatin1Char('.'), QLatin1Char(','))
        + QLatin1Char('%');
}

QString BonusCampaign::descricao() const
{
    // "S" gives the all-products text with the campaign discount; any other value gives the
    // details text.
    return bonusDescription(todosRequisitos == QLatin1String("S"), descontoCampanha);
}

Money BonusCampaign::desconto() const
{
    // "N" campaigns report zero here, because their discounts are carried by their items.
    return todosRequisitos == QLatin1String("N") ? Money() : descontoCampanha;
}

QString BonusCampaign::todosProdutos() const
{
    return allProducts() ? QStringLiteral("Sim") : QStringLiteral("Não");
}

QString BonusCampaign::pedidoMinimoTexto() const
{
    return QStringLiteral("R$ ") + pedidoMinimo.toDisplay(2);
}

void BonusCampaigns::load(const QSqlDatabase &db, const QDate &today)
{
    // Both lists are cleared so that a reload replaces them.
    m_campaigns.clear();
    m_exclusions.clear();

    {
        // The in-force condition comes from order code with :campaign_day bound to today; the
        // newest DESC_ID comes first.
        QSqlQuery q = db::exec(db,
                               QStringLiteral("SELECT d.DESC_ID, d.DATA_INICIAL, d.DATA_FINAL, d.TODOS_REQUISITOS, d.DESCONTO, "
                                              "d.PEDIDO_MINIMO, d.NOVO FROM DESC_ADICIONAL d WHERE ")
                                   + order::campaignInForceCondition(QStringLiteral("d"))
                                   + QStringLiteral(" ORDER BY d.DESC_ID DESC"),
                               {{":campaign_day", today}});
        const db::Columns col(q);
        const int descId = col["DESC_ID"], inicial = col["DATA_INICIAL"], fim = col["DATA_FINAL"],
                  todos = col["TODOS_REQUISITOS"], desconto = col["DESCONTO"], minimo = col["PEDIDO_MINIMO"],
                  novo = col["NOVO"];
        while (q.next()) {
            BonusCampaign c;
            // The id is read through Money and truncated, so a numeric or decimal column becomes
            // an int64.
            c.descId = Money::fromVariant(q.value(descId)).toInt64(Rounding::Truncate);
            c.dataInicial = q.value(inicial).toDate();
            c.dataFinal = q.value(fim).toDate();
            c.todosRequisitos = q.value(todos).toString().trimmed();
            c.descontoCampanha = Money::fromVariant(q.value(desconto));
            c.pedidoMinimo = Money::fromVariant(q.value(minimo));
            c.novo = q.value(novo).toString().trimmed();
            // A blank NOVO defaults to "S".
            if (c.novo.isEmpty())
                c.novo = QStringLiteral("S");
            m_campaigns << c;
        }
    }

    // Only the names that items and exclusions use are read.
    Names names;
    {
        // Every manufacturer is read, with TEM_PRODUTOS 1 when some product names it, else 0.
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT f.FABRICANTE_ID, f.NOME_FABRICANTE, CASE WHEN EXISTS "
                                                  "(SELECT 1 FROM PRODUTOS p WHERE p.FABRICANTE_ID = f.FABRICANTE_ID) "
                                                  "THEN 1 ELSE 0 END AS TEM_PRODUTOS FROM FABRICANTE f"));
        const db::Columns col(q);
        const int fabricante = col["FABRICANTE_ID"], nome = col["NOME_FABRICANTE"], temProdutos = col["TEM_PRODUTOS"];
        while (q.next()) {
            const QString id = q.value(fabricante).toString();
            names.manufacturers.insert(id, q.value(nome).toString());
            if (q.value(temProdutos).toInt() == 1)
                names.manufacturersWithProducts.insert(id);
        }
    }
    {
        // Only products named with kind 'PRO' by an item or an exclusion are read.
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT p.PRODUTO_ID, p.NOME_PRODUTO FROM PRODUTOS p WHERE EXISTS "
                                                  "(SELECT 1 FROM DESC_ADICIONAL_ITEM i WHERE i.TIPO = 'PRO' AND i.CODIGO_ID = p.PRODUTO_ID) "
                                                  "OR EXISTS (SELECT 1 FROM DESC_ADICIONAL_ITEM_BLOQUEIO b WHERE b.TIPO = 'PRO' "
                                                  "AND b.CODIGO_ID = p.PRODUTO_ID)"));
        const db::Columns col(q);
        const int produto = col["PRODUTO_ID"], nome = col["NOME_PRODUTO"];
        while (q.next())
            names.products.insert(q.value(produto).toString(), q.value(nome).toString());
    }

    QHash<qint64, int> byId;
    // Only "N" campaigns are indexed; items belonging to any other campaign are skipped below.
    for (int i = 0; i < m_campaigns.size(); ++i)
        if (m_campaigns[i].todosRequisitos == QLatin1String("N"))
            byId.insert(m_campaigns[i].descId, i);
    // The item query is skipped when no campaign can take items.
    if (!byId.isEmpty()) {
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT DESC_ID, CODIGO_ID, TIPO, DESCONTO FROM DESC_ADICIONAL_ITEM"));
        const db::Columns col(q);
        const int descId = col["DESC_ID"], codigo = col["CODIGO_ID"], tipo = col["TIPO"], desconto = col["DESCONTO"];
        while (q.next()) {
            // -1 for an id that is not an indexed campaign.
            const int c = byId.value(Money::fromVariant(q.value(descId)).toInt64(Rounding::Truncate), -1);
            if (c < 0)
                continue;
            BonusItem item;
            item.codigo = q.value(codigo).toString();
            item.tipo = q.value(tipo).toString().trimmed();
            const std::optional<QString> name = names.listed(item.tipo, item.codigo);
            // Items naming a manufacturer without products, or an unknown product, are dropped.
            if (!name)
                continue;
            item.descricao = *name;
            item.desconto = Money::fromVariant(q.value(desconto));
            // A zero item discount falls back to the campaign's own discount.
            if (item.desconto == Money())
                item.desconto = m_campaigns[c].descontoCampanha;
            m_campaigns[c].items << item;
        }
        // Sorted only once every item has been added.
        for (BonusCampaign &c : m_campaigns)
            sortItems(c.items);
    }

    {
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT CODIGO_ID, TIPO FROM DESC_ADICIONAL_ITEM_BLOQUEIO"));
        QSet<QString> seen;
        const db::Columns col(q);
        const int codigo = col["CODIGO_ID"], tipo = col["TIPO"];
        while (q.next()) {
            BonusItem item;
            item.codigo = q.value(codigo).toString();
            item.tipo = q.value(tipo).toString().trimmed();
            // Duplicates are found by code alone: when a manufacturer and a product share a code,
            // only the first row read is kept.
            if (seen.contains(item.codigo))
                continue;
            seen.insert(item.codigo);
            // The name may be empty when the code is unknown.
            item.descricao = names.of(item.tipo, item.codigo);
            m_exclusions << item;
        }
        sortItems(m_exclusions);
    }
}

int BonusCampaigns::focusedCampaign() const
{
    // Campaigns are ordered newest id first, so this is the newest campaign that does not cover
    // all products; -1 when there is none.
    for (int i = 0; i < m_campaigns.size(); ++i)
        if (!m_campaigns[i].allProducts())
            return i;
    return -1;
}

} // namespace quorvel::promo
