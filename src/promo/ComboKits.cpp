/*
 * Builds the data of the combos window from the kits in scope. open runs one query over every kit
 * line, skips combos named as unavailable and lines without a stock row, and sums each kit's
 * one-kit value and the number of whole kits the stock and line limits allow. It keeps the lines
 * of registered products per kit, then sorts the kits with "121" first and by id, and sorts lines
 * by product name. refreshOrdered derives each kit's "Qtd" from the working order's marked rows.
 * setKitCount checks a typed count, writes or removes the kit in the working order and calls
 * refreshOrdered. m_byId holds indices into m_kits, so it must be rebuilt whenever m_kits is
 * reordered.
 */
#include "promo/ComboKits.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "order/OrderMessages.h"
#include "order/Pricing.h"
#include "order/WorkingOrder.h"

#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <optional>

namespace quorvel::promo {

namespace {

// A null value gives 0; any other value is read as Money and cut to a whole number.
qint64 intOr0(const QVariant &v)
{
    return v.isNull() ? 0 : Money::fromVariant(v).toInt64(Rounding::Truncate);
}

// Trunc(a / b) of two exact values; 0 when b is 0.
qint64 truncatedRatio(Money a, Money b)
{
    // Both raws carry the same scale, so dividing them gives the plain ratio, and integer division
    // drops the fraction: a limit of 10 over a quantity of 3 gives 3.
    if (b == Money())
        return 0;
    return qint64(__int128(a.raw()) / b.raw());
}

// The combo whose kits the window lists first.
const QString kFirstCombo = QStringLiteral("121");

} // namespace

ComboKits::ComboKits(QSqlDatabase db, PromoSettings settings) : m_db(std::move(db)), m_settings(std::move(settings)) {}

// The Brazilian locale with default options keeps the group separator, so a maximum of 1500 shows
// as "1.500".
QString ComboKits::maximumMessage(qint64 maximum)
{
    QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    brazil.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("Quantidade máxima que pode ser pedida neste combo é de ") + brazil.toString(maximum)
        + QStringLiteral(" combo(s)!");
}

void ComboKits::open(const PromoContext &context, const QStringList &unavailableCombos, const QDate &today)
{
    // All three containers are cleared before the query runs, so a DbError thrown later leaves no
    // kits rather than the previous ones.
    m_kits.clear();
    m_byId.clear();
    m_lines.clear();
    // The scope supplies the WHERE condition on the promotional table and the values for its
    // placeholders.
    const order::PromotionScope scope = context.scope(m_settings, today);
    // Every line of the kits in scope; the outer joins keep the plan on the
    // few kit lines (the stock row is looked up, not scanned).
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT tp.TABELA_ID, tp.NOME_TABELA, i.PRODUTO_ID, i.QUANTIDADE, i.QUANTIDADE_MAXIMA, "
                                  "i.PRECO, i.DESCONTO1, i.DESCONTO2, e.QUANTIDADE AS ESTOQUE, "
                                  "p.PRODUTO_ID AS PRODUTO_CADASTRADO, p.CODIGO_BARRA, p.NOME_PRODUTO, "
                                  "p.NOME_FABRICANTE, e.PRODUTO_ID AS PRODUTO_ESTOQUE "
                                  "FROM TABELA_PROMOCIONAL tp "
                                  "JOIN TABELA_PROMOCIONAL_ITEM i ON i.TABELA_ID = tp.TABELA_ID "
                                  "LEFT JOIN ESTOQUE e ON e.PRODUTO_ID = i.PRODUTO_ID "
                                  "LEFT JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
                                  "WHERE tp.TIPO = 'F' AND ")
                   + scope.condition(QStringLiteral("tp"))))
        throw db::DbError(q.lastError().text());
    // Binding has to follow prepare, because the placeholders come from the condition text added
    // there.
    scope.bind(q);
    if (!q.exec())
        throw db::DbError(q.lastError().text());

    const QSet<QString> unavailable(unavailableCombos.begin(), unavailableCombos.end());
    // One hundredth (0.01) stands in as the divisor when a line's quantity is 0. A stock of 5 then
    // allows 500 kits instead of causing a division by zero.
    const Money hundredth = Money::fromRaw(Money::Scale / 100);
    // maximum stays empty until a line with a stock figure is seen. It then holds the lowest kit
    // count over those lines.
    struct Building
    {
        ComboKit kit;
        std::optional<qint64> maximum;
    };
    QVector<Building> building;
    const db::Columns c(q);
    const int tabela = c["TABELA_ID"], nome = c["NOME_TABELA"], produto = c["PRODUTO_ID"],
              quantidadeLinha = c["QUANTIDADE"], maximoLinha = c["QUANTIDADE_MAXIMA"], precoLinha = c["PRECO"],
              desconto1 = c["DESCONTO1"], desconto2 = c["DESCONTO2"], estoque = c["ESTOQUE"],
              cadastrado = c["PRODUTO_CADASTRADO"], codigoBarra = c["CODIGO_BARRA"], nomeProduto = c["NOME_PRODUTO"],
              nomeFabricante = c["NOME_FABRICANTE"], comEstoque = c["PRODUTO_ESTOQUE"];
    while (q.next()) {
        const QString id = q.value(tabela).toString();
        // Only lines whose product has a stock row count.
        if (unavailable.contains(id) || q.value(comEstoque).isNull())
            continue;
        // While rows are read, m_byId maps ids to positions in building. It is rebuilt after the
        // sort.
        int k = m_byId.value(id, -1);
        if (k < 0) {
            Building b;
            b.kit.tabelaId = id;
            b.kit.nome = q.value(nome).toString();
            // ordem drives the sort below, so "121" comes before every other kit.
            b.kit.ordem = id == kFirstCombo ? 0 : 1;
            k = int(building.size());
            m_byId.insert(id, k);
            building << b;
        }
        Building &b = building[k];
        const Money quantity = Money::fromVariant(q.value(quantidadeLinha));
        const Money lineMaximum = Money::fromVariant(q.value(maximoLinha));
        const Money d1 = Money::fromVariant(q.value(desconto1));
        const Money d2 = Money::fromVariant(q.value(desconto2));
        const Money preco = Money::fromVariant(q.value(precoLinha));
        const Money net = order::netPrice(preco, d1, d2);
        // The value is added before the registered-product check. Lines whose product has no
        // PRODUTOS row still count in the kit's value and maximum, but they are not listed.
        b.kit.totalCombo += quantity * net;
        // The line's limit: the stock, or the line's own maximum when that
        // is set and lower. A line without a stock figure sets no limit.
        if (!q.value(estoque).isNull()) {
            const Money stock = Money::fromVariant(q.value(estoque));
            // Example: a stock of 40, a line maximum of 10 and 3 units per kit give a limit of 10
            // and 3 kits. A line maximum of 0 counts as unset, so the stock alone limits.
            const Money limit = lineMaximum != Money() && lineMaximum < stock ? lineMaximum : stock;
            const qint64 kits = truncatedRatio(limit, quantity == Money() ? hundredth : quantity);
            // The kit's maximum is the smallest count over its lines, because one short line
            // limits the whole kit.
            b.maximum = b.maximum ? std::min(*b.maximum, kits) : kits;
        }
        if (q.value(cadastrado).isNull())
            continue;
        ComboKitLine line;
        line.tabelaId = id;
        line.produtoId = q.value(produto).toString();
        line.codigoBarra = q.value(codigoBarra).toString();
        line.nomeProduto = q.value(nomeProduto).toString();
        line.nomeFabricante = q.value(nomeFabricante).toString();
        // Units and the maximum are shown as whole numbers, with any fraction truncated.
        line.quantidade = quantity.toInt64(Rounding::Truncate);
        line.quantidadeMaxima = lineMaximum.toInt64(Rounding::Truncate);
        line.preco = preco;
        line.precoLiquido = net;
        // The discount is the share of the price that the net takes off, in percent with two
        // decimals and half-even rounding. A price of 10.00 with a net of 8.00 gives 20.00.
        line.desconto = order::roundedRatio(__int128(preco.raw() - net.raw()) * 100, preco.raw(), 2, Rounding::HalfEven);
        line.total = quantity * net;
        m_lines[id] << line;
    }
    q.finish();
    for (Building &b : building) {
        // A kit where no line had a stock figure gets a maximum of 0.
        b.kit.quantidadeMaxima = b.maximum.value_or(0);
        m_kits << b.kit;
    }
    // Ids are compared as strings, so after "121" the id "130" comes before "20". stable_sort
    // keeps the query order only for equal keys.
    std::stable_sort(m_kits.begin(), m_kits.end(), [](const ComboKit &a, const ComboKit &b) {
        if (a.ordem != b.ordem)
            return a.ordem < b.ordem;
        return a.tabelaId < b.tabelaId;
    });
    // The sort moved the kits, so the id-to-index map is rebuilt against the new positions.
    m_byId.clear();
    for (int i = 0; i < m_kits.size(); ++i)
        m_byId.insert(m_kits[i].tabelaId, i);
    for (QVector<ComboKitLine> &lines : m_lines)
        std::sort(lines.begin(), lines.end(), [](const ComboKitLine &a, const ComboKitLine &b) {
            const int name = a.nomeProduto.compare(b.nomeProduto);
            // Equal product names fall back to the product id, which keeps the order of lines
            // stable.
            return name != 0 ? name < 0 : a.produtoId < b.produtoId;
        });
    // Running this after the lists are built fills "Qtd" from the working order.
    refreshOrdered();
}

void ComboKits::refreshOrdered()
{
    // With no kits there is nothing to fill, so the working order is not read.
    if (m_kits.isEmpty())
        return;
    // Kits in the order: the units of the kit's marked products over the
    // units of one kit, truncated. Only marked products count, so the
    // working order's marked rows are all that is read.
    QHash<QString, QPair<qint64, QString>> marked;
    // Rows without a kit mark are skipped. A product that appears in several marked rows keeps the
    // last one, because insert replaces.
    for (const order::WorkingRow &row : order::WorkingOrder(m_db).markedRows())
        if (!row.tabelaPromocionalId.isEmpty())
            marked.insert(row.produtoId, {row.quantidade.value_or(0), row.tabelaPromocionalId});
    for (ComboKit &kit : m_kits) {
        qint64 ordered = 0;
        qint64 perKit = 0;
        // Example: lines with 2 and 3 units give 5 per kit. Marked units of 6 and 9 give 15, which
        // is 3 kits; units of 6 and 3 give 9, which is 1 kit. Units count only when the row's mark
        // is this kit.
        for (const ComboKitLine &line : m_lines.value(kit.tabelaId)) {
            perKit += line.quantidade;
            const auto it = marked.constFind(line.produtoId);
            if (it != marked.constEnd() && it->second == kit.tabelaId)
                ordered += it->first;
        }
        // A kit with no listed units gets 0, which avoids dividing by zero.
        kit.quantidadePedido = perKit > 0 ? ordered / perKit : 0;
    }
}

const ComboKit *ComboKits::kit(const QString &tabelaId) const
{
    const int i = m_byId.value(tabelaId, -1);
    // The pointer stays valid until open rebuilds m_kits; refreshOrdered changes the kits in
    // place.
    return i < 0 ? nullptr : &m_kits[i];
}

Money ComboKits::totalEmPedido() const
{
    Money total;
    for (const ComboKit &k : m_kits)
        total += k.totalPedido();
    return total;
}

QStringList ComboKits::kitsToExpand(const QString &combosAbrir) const
{
    QStringList out;
    // A blank or whitespace-only string falls through to the count rule below.
    if (!combosAbrir.trimmed().isEmpty()) {
        // Whole ids: "21," must not open the combo "121".
        QSet<QString> wanted;
        // Ids are matched whole after trimming, and the result keeps the kits' sorted order, not
        // the order in the string. Example: "121, 30," opens 121 and 30 if both are listed, and
        // ignores ids that are not.
        for (const QString &id : combosAbrir.split(QLatin1Char(','), Qt::SkipEmptyParts))
            wanted.insert(id.trimmed());
        for (const ComboKit &k : m_kits)
            if (wanted.contains(k.tabelaId))
                out << k.tabelaId;
        return out;
    }
    if (m_kits.size() > 3) {
        // After the sort, the first kit is "121" whenever that combo is listed.
        out << m_kits.first().tabelaId;
        return out;
    }
    for (const ComboKit &k : m_kits)
        out << k.tabelaId;
    return out;
}

KitCountOutcome ComboKits::setKitCount(const QString &tabelaId, const QString &typed)
{
    KitCountOutcome out;
    const ComboKit *k = kit(tabelaId);
    // An unknown kit returns an outcome with every flag false and a value of 0, and shows nothing.
    if (!k)
        return out;
    bool ok = false;
    const qlonglong parsed = typed.trimmed().toLongLong(&ok);
    // A non-number, a count of 0 or less, or a count above the 32-bit maximum all become 0, which
    // removes the kit.
    qint64 value = ok && parsed > 0 && parsed <= std::numeric_limits<qint32>::max() ? parsed : 0;

    try {
        // The kit's products as the working order has them; a product that
        // two lines name gets the units of both.
        struct Product
        {
            QString produtoId;
            qint64 perKit = 0;
            QString mark;
        };
        QVector<Product> products;
        {
            // ORDER BY PRODUTO_ID puts lines of the same product next to each other. The merge
            // below depends on that order: two lines of one product with 2 and 3 units become one
            // product with 5 per kit.
            QSqlQuery q = db::exec(m_db, QStringLiteral("SELECT i.PRODUTO_ID, i.QUANTIDADE, p.TABELA_PROMOCIONAL_ID "
                                                        "FROM TABELA_PROMOCIONAL_ITEM i "
                                                        "JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
                                                        "WHERE i.TABELA_ID = :combo ORDER BY i.PRODUTO_ID"),
                                   {{":combo", tabelaId}});
            const db::Columns c(q);
            const int produto = c["PRODUTO_ID"], quantidade = c["QUANTIDADE"], bloqueio = c["TABELA_PROMOCIONAL_ID"];
            while (q.next()) {
                const QString id = q.value(produto).toString();
                if (!products.isEmpty() && products.last().produtoId == id) {
                    products.last().perKit += intOr0(q.value(quantidade));
                    continue;
                }
                products << Product{id, intOr0(q.value(quantidade)), q.value(bloqueio).toString().trimmed()};
            }
        }
        // Only a positive count is checked for conflicts, so removing a kit is always allowed.
        if (value > 0) {
            const bool conflict = std::any_of(products.begin(), products.end(), [&](const Product &p) {
                return !p.mark.isEmpty() && p.mark != tabelaId;
            });
            // A product already marked by a different kit stops the whole kit; the count becomes
            // 0, so this kit's own marked products are taken out.
            if (conflict) {
                PopUpMessage(kMsgComboConflict, mtError, mbClose, mrClose);
                out.conflict = true;
                value = 0;
            }
        }
        // Example: a maximum of 4 and a typed 10 give 4, with the warning that names 4. A kit
        // whose maximum is 0 turns any positive count into 0 and is removed.
        if (value > k->quantidadeMaxima) {
            value = k->quantidadeMaxima;
            out.capped = true;
            PopUpMessage(maximumMessage(value), mtWarning, mbClose, mrClose);
        }
        order::WorkingOrder working(m_db);
        if (value > 0) {
            QList<order::WorkingOrder::KitLine> lines;
            for (const Product &p : products)
                lines << order::WorkingOrder::KitLine{p.produtoId, p.perKit * value};
            working.setKit(tabelaId, lines);
        } else {
            working.removeKit(tabelaId);
        }
        // written is set before the refresh. If only refreshOrdered throws, the outcome still
        // reports the write.
        out.written = true;
        refreshOrdered();
    } catch (const db::DbError &e) {
        qCWarning(lcPromo) << "kit count of" << tabelaId << "not written:" << e.message();
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        // When the write throws, written stays false and the cell gets back the kit's
        // quantidadePedido as m_kits holds it.
        value = k->quantidadePedido;
    }
    out.value = value;
    return out;
}

} // namespace quorvel::promo
