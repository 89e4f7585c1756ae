/*
 * Keeps combo kits in the working order whole and sellable. ValidaCombosInseridos first, given a
 * customer, checks whether any current combo lies outside the customer's unavailable list, then,
 * given a price table, runs checkKits over every combo mark in the order. checkKits reads the
 * customer's UF and city once to load the general blocks and calls checkKit for each mark inside
 * one shared transaction; checkKit compares the combo's lines with the marked order rows and
 * keeps, removes or rebuilds the kit. combosToOpen and removeCombo serve the "Abrir Combo" and
 * "Remover Combo" buttons on top of these.
 */
#include "order/ComboRules.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "db/SessionSettings.h"
#include "order/CombosDesc.h"
#include "order/GeneralBlocks.h"
#include "order/OrderMessages.h"
#include "order/PromotionScope.h"
#include "order/SharedTransaction.h"
#include "order/WorkingOrder.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace quorvel::order {

namespace {

// Replaces a sale limit or line maximum of 0, which means unlimited, so that std::min picks one of
// the other bounds.
constexpr qint64 kNoLimit = 999999;

std::optional<qint64> optInt(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return Money::fromVariant(v).toInt64(Rounding::Truncate);
}

// Current combos (type 'F') for the offer and the "Abrir Combo" button,
// optionally only those with a line for one product.
QStringList currentCombos(const QSqlDatabase &db, const ComboSettings &s, const QDate &today, const QString &produtoId)
{
    // A combo is current when it starts on or before the start bound and ends on or after the end
    // bound, both computed from today and the session's day settings.
    QString sql = QStringLiteral("SELECT tp.TABELA_ID FROM TABELA_PROMOCIONAL tp WHERE tp.TIPO = 'F' "
                                 "AND tp.DATA_INICIAL <= :inicio AND tp.DATA_FINAL >= :fim");
    if (!produtoId.isEmpty())
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM TABELA_PROMOCIONAL_ITEM i WHERE i.TABELA_ID = tp.TABELA_ID "
                              "AND i.PRODUTO_ID = :produto)");
    sql += QStringLiteral(" ORDER BY tp.TABELA_ID");
    // The branches differ only in :produto, which is bound only when the SQL names it.
    QSqlQuery q = produtoId.isEmpty()
        ? db::exec(db, sql, {{":inicio", s.startBound(today)}, {":fim", s.endBound(today)}})
        : db::exec(db, sql, {{":inicio", s.startBound(today)}, {":fim", s.endBound(today)}, {":produto", produtoId}});
    QStringList out;
    const int tabelaId = db::Columns(q)["TABELA_ID"];
    while (q.next())
        out << q.value(tabelaId).toString();
    return out;
}

} // namespace

ComboSettings ComboSettings::fromSession()
{
    const SessionSettings &s = SessionSettings::instance();
    ComboSettings out;
    out.difDataInicialPromo = s.integer(setting::DifDataInicialPromo);
    out.difDataFinalPromo = s.integer(setting::DifDataFinalPromo);
    return out;
}

QDate ComboSettings::startBound(const QDate &today) const
{
    return promotionStartBound(today, difDataInicialPromo);
}

QDate ComboSettings::endBound(const QDate &today) const
{
    return promotionEndBound(today, difDataFinalPromo);
}

bool ComboCheck::changed() const
{
    // True when any kit was removed or rebuilt; an empty kit list gives false.
    return std::any_of(kits.begin(), kits.end(), [](const KitDecision &k) { return k.action != KitDecision::Action::Kept; });
}

ComboRules::ComboRules(QSqlDatabase db, ComboSettings settings) : m_db(std::move(db)), m_settings(std::move(settings)) {}

void ComboRules::removeKit(const QString &comboId)
{
    WorkingOrder(m_db).removeKit(comboId);
}

KitDecision ComboRules::checkKit(const QString &comboId, const QString &clienteId, const QString &tabelaId,
                                 const GeneralBlocks &blocks, const QDate &today)
{
    KitDecision decision;
    decision.comboId = comboId;

    struct Line
    {
        QString produtoId;
        qint64 quantidade = 0;
        bool productExists = false;
    };
    QList<Line> lines;
    int present = 0;
    // minSupportable is the fewest kits any line's stock allows, minOrdered the fewest whole kits
    // the ordered quantities already form; each stays empty until a line with a positive quantity
    // sets it.
    std::optional<qint64> minSupportable;
    std::optional<qint64> minOrdered;

    // The kit's rows in the working order: those carrying its mark.
    QHash<QString, qint64> marked;
    // One quantity per product; when two rows share a product, the later one wins.
    for (const WorkingItem &row : WorkingOrder(m_db).kitRows(comboId))
        marked.insert(row.produtoId, row.quantidade);

    QSqlQuery q = db::exec(
        m_db,
        QStringLiteral(
            "SELECT i.PRODUTO_ID, i.QUANTIDADE, i.QUANTIDADE_MAXIMA, p.PRODUTO_ID AS PRODUTO_CADASTRADO, "
            "p.QUANTIDADE_LIMITE_VENDA, p.FABRICANTE_ID, p.FORNECEDOR_ID, p.GRUPO_ID, e.QUANTIDADE AS ESTOQUE, "
            "(SELECT COUNT(*) FROM TABELA_PRECO_ITEM t WHERE t.TABELA_ID = :tabela AND t.PRODUTO_ID = i.PRODUTO_ID) "
            "AS NA_TABELA, "
            "(SELECT COUNT(*) FROM PRODUTOS_BLO_CLIENTE b WHERE b.CLIENTE_ID = :cliente AND b.PRODUTO_ID = i.PRODUTO_ID) "
            "AS BLOQUEADO "
            "FROM TABELA_PROMOCIONAL_ITEM i "
            "JOIN TABELA_PROMOCIONAL tp ON tp.TABELA_ID = i.TABELA_ID "
            "LEFT JOIN PRODUTOS p ON p.PRODUTO_ID = i.PRODUTO_ID "
            "LEFT JOIN ESTOQUE e ON e.PRODUTO_ID = i.PRODUTO_ID "
            "WHERE i.TABELA_ID = :combo AND tp.DATA_INICIAL <= :inicio AND tp.DATA_FINAL >= :fim "
            "ORDER BY i.PRODUTO_ID"),
        {{":tabela", tabelaId},
         {":cliente", clienteId},
         {":combo", comboId},
         {":inicio", m_settings.startBound(today)},
         {":fim", m_settings.endBound(today)}});
    const db::Columns c(q);
    const int produtoId = c["PRODUTO_ID"], quantidade = c["QUANTIDADE"], quantidadeMaxima = c["QUANTIDADE_MAXIMA"],
              cadastrado = c["PRODUTO_CADASTRADO"], limiteVenda = c["QUANTIDADE_LIMITE_VENDA"],
              fabricanteId = c["FABRICANTE_ID"], fornecedorId = c["FORNECEDOR_ID"], grupoId = c["GRUPO_ID"],
              estoque = c["ESTOQUE"], naTabela = c["NA_TABELA"], bloqueado = c["BLOQUEADO"];
    while (q.next()) {
        Line line;
        line.produtoId = q.value(produtoId).toString();
        line.quantidade = optInt(q.value(quantidade)).value_or(0);
        line.productExists = !q.value(cadastrado).isNull();
        const qint64 lineMaximum = optInt(q.value(quantidadeMaxima)).value_or(0);
        // A marked row counts as ordered only when its product exists, is in the price table, is
        // not blocked for the customer and passes the general blocks; otherwise its quantity
        // counts as 0.
        const bool ordered = line.productExists && marked.contains(line.produtoId) && q.value(naTabela).toInt() > 0
            && q.value(bloqueado).toInt() == 0
            && blocks.allows(q.value(fabricanteId).toString(), q.value(fornecedorId).toString(),
                             q.value(grupoId).toString(), line.produtoId);
        const qint64 orderedQuantity = ordered ? marked.value(line.produtoId) : 0;
        if (ordered)
            ++present;
        // A line with quantity 0 or less sets neither minimum, which also keeps it out of the
        // divisions.
        if (line.quantidade > 0) {
            // A product without a stock figure sets no kit limit of its own.
            const std::optional<qint64> stock = optInt(q.value(estoque));
            if (stock) {
                const qint64 saleLimit = optInt(q.value(limiteVenda)).value_or(0);
                // Sale limit 0, stock 30 and line maximum 12 give min(999999, 30, 12) = 12; with 5
                // per kit, 12 / 5 = 2 kits are supportable.
                const qint64 maximum = std::min({saleLimit == 0 ? kNoLimit : saleLimit, *stock,
                                                 lineMaximum == 0 ? kNoLimit : lineMaximum});
                const qint64 supportable = maximum / line.quantidade;
                minSupportable = minSupportable ? std::min(*minSupportable, supportable) : supportable;
            }
            // 7 ordered of a line needing 3 per kit make 2 whole kits; the remainder is dropped.
            const qint64 kits = orderedQuantity / line.quantidade;
            minOrdered = minOrdered ? std::min(*minOrdered, kits) : kits;
        }
        lines << line;
    }
    q.finish();

    // The kit is removed when the combo has no current lines, no line has a stock figure, or stock
    // supports no whole kit.
    if (lines.isEmpty() || !minSupportable || *minSupportable <= 0) {
        removeKit(comboId);
        decision.action = KitDecision::Action::Removed;
        return decision;
    }
    // The kit is kept as it stands when every line is ordered and no other product carries the
    // mark.
    if (present == lines.size() && marked.size() == present)
        return decision;

    // Lines of 3 and 5 per kit with 7 and 10 ordered give minOrdered 2, so the kit is rebuilt as 6
    // and 10; when no whole kit was ordered, one kit is put back.
    const qint64 k = minOrdered && *minOrdered > 0 ? *minOrdered : 1;
    QList<WorkingOrder::KitLine> kit;
    for (const Line &line : lines)
        if (line.productExists)
            kit.append({line.produtoId, line.quantidade * k});
    WorkingOrder(m_db).setKit(comboId, kit);
    decision.action = KitDecision::Action::Rebuilt;
    decision.kits = k;
    return decision;
}

ComboCheck ComboRules::ValidaCombosInseridos(const QString &clienteId, const QString &tabelaId)
{
    // The offer query, the mark list and checkKits, which opens its own SharedTransaction, all run
    // inside this one.
    SharedTransaction transaction(m_db);
    ComboCheck result;
    const QDate today = Clock::today();
    // A. Offer.
    if (!clienteId.isEmpty()) {
        result.offerChecked = true;
        result.unavailable = CombosDesc(m_db, clienteId);
        const QSet<QString> unavailable(result.unavailable.begin(), result.unavailable.end());
        for (const QString &id : currentCombos(m_db, m_settings, today, QString())) {
            if (!unavailable.contains(id)) {
                // One available current combo is enough to show the button, so the scan stops
                // there.
                result.offerVisible = true;
                break;
            }
        }
    }
    // B. Kit check, against the chosen price table. Without one no kit can
    // be judged, so the kits are left as they are.
    if (tabelaId.isEmpty()) {
        transaction.commit();
        return result;
    }
    const QStringList marks = WorkingOrder(m_db).comboMarks();
    result.kits = checkKits(clienteId, tabelaId, marks).kits;
    transaction.commit();
    return result;
}

ComboCheck ComboRules::checkKits(const QString &clienteId, const QString &tabelaId, const QStringList &marks)
{
    ComboCheck result;
    if (marks.isEmpty() || tabelaId.isEmpty())
        return result;
    const QDate today = Clock::today();
    GeneralBlocks blocks;
    {
        // When the customer row is missing, UF and city stay empty for the blocks.
        GeneralBlocks::Customer customer{clienteId, QString(), QString()};
        QSqlQuery c = db::exec(m_db, QStringLiteral("SELECT UF, CIDADE_ID FROM CLIENTES WHERE CLIENTE_ID = :cliente"),
                               {{":cliente", clienteId}});
        if (c.next()) {
            customer.uf = db::field(c, "UF").toString();
            customer.cidadeId = db::field(c, "CIDADE_ID").toString();
        }
        c.finish();
        blocks.load(m_db, customer);
    }
    SharedTransaction transaction(m_db);
    // Each mark is checked separately, so the decisions come back in the order of marks.
    for (const QString &mark : marks)
        result.kits << checkKit(mark, clienteId, tabelaId, blocks, today);
    transaction.commit();
    return result;
}

QString ComboRules::combosToOpen(const QString &clienteId, const QString &tabelaId, const QString &produtoId,
                                 const QString &comboMark)
{
    const ComboCheck check = ValidaCombosInseridos(clienteId, tabelaId);
    // A mark "12" gives "12,"; an empty or blank mark gives "," once spaces are removed, which is
    // cleared so the current combos for the product are listed instead.
    QString list = comboMark + QLatin1Char(',');
    if (QString(list).remove(QLatin1Char(' ')) == QLatin1String(","))
        list.clear();
    if (list.isEmpty()) {
        const QSet<QString> unavailable(check.unavailable.begin(), check.unavailable.end());
        // Unlike the offer, this list is limited to combos with a line for the product.
        for (const QString &id : currentCombos(m_db, m_settings, Clock::today(), produtoId))
            if (!unavailable.contains(id))
                list += id + QLatin1Char(',');
    }
    return list;
}

bool ComboRules::removeCombo(const QString &comboMark)
{
    // A blank mark returns false without asking.
    if (comboMark.trimmed().isEmpty())
        return false;
    // Passes false as the default answer to askYesNo; the kit stays unless the user answers yes.
    if (!askYesNo(kMsgRemoveCombo, false))
        return false;
    removeKit(comboMark);
    return true;
}

} // namespace quorvel::order
