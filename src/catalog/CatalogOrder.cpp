/*
 * Lets the catalog add products to the working order, priced against a loaded price table for one
 * client. useHeader must succeed first: it looks the client up by CNPJ, loads or reuses the
 * pricing kept in m_prices, and drops that pricing when the header is blank or unknown.
 * productLine reads one product's working row and its prices from that engine. add checks that the
 * product may be sold, adjusts the quantity for full boxes and the sale limit, refuses when the
 * package is closed and writes the quantity. combosToOpen lists the combo tables to offer for a
 * line.
 */
#include "catalog/CatalogOrder.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/SessionSettings.h"
#include "db/Columns.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "order/CombosDesc.h"
#include "order/OrderMessages.h"
#include "order/QuantityRules.h"
#include "order/WorkingOrder.h"
#include "promo/PromotionQuantity.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::catalog {

using order::notice;

int bestBand(const QVector<order::RangeRow> &bands, qint64 q)
{
    return order::applicableRange(bands, q);
}

bool bandPainted(const QVector<order::RangeRow> &bands, int row, int best, qint64 q)
{
    return order::rangeHighlighted(bands, row, best, q);
}

QString addedText(const QString &nomeProduto, qint64 inOrder)
{
    return QStringLiteral("Incluído no pedido: %1 — quantidade no pedido: %2").arg(nomeProduto).arg(inOrder);
}

CatalogSettings CatalogSettings::fromSession()
{
    const SessionSettings &s = SessionSettings::instance();
    CatalogSettings out;
    // The bands are those of open promotions whatever the package state.
    out.pricing = order::PricingSettings::fromSession(s, false);
    out.percEmbPadrao = s.number(setting::PercEmbPadrao);
    return out;
}

CatalogOrder::CatalogOrder(QSqlDatabase db, CatalogSettings settings, QDate today)
    : m_db(std::move(db)), m_settings(std::move(settings)), m_today(today)
{
}

bool CatalogOrder::useHeader(const QString &cnpj, const QString &tabelaId)
{
    // Compared before the new values are stored, so a repeated call with the same header can reuse
    // the prices already loaded.
    const bool sameHeader = cnpj == m_cnpj && tabelaId == m_tabelaId;
    m_cnpj = cnpj;
    m_tabelaId = tabelaId;
    // The header is stored even when blank, so a following call with the same blank values again
    // counts as the same header.
    if (cnpj.trimmed().isEmpty() || tabelaId.trimmed().isEmpty()) {
        m_prices.drop();
        return false;
    }
    // Reuse needs the same header, a loaded engine and kept prices that match the current client
    // and pricing settings; otherwise the client is looked up again.
    if (sameHeader && m_prices.engine().isLoaded() && m_prices.holds(m_clienteId, tabelaId, m_settings.pricing))
        return true;
    // Because of the join with ESTADOS, a client whose UF has no row there is treated as not
    // found.
    const QVariant clienteId =
        db::scalar(m_db, QStringLiteral("SELECT a.CLIENTE_ID FROM CLIENTES a, ESTADOS b WHERE a.UF = b.UF AND a.CNPJ = :cnpj"),
                   {{":cnpj", cnpj}});
    if (clienteId.isNull()) {
        m_prices.drop();
        return false;
    }
    m_clienteId = clienteId.toString();
    const order::KeptPricingEngine::Use use = m_prices.ensure(m_db, m_clienteId, tabelaId, m_settings.pricing);
    if (!use.result.ok) {
        // Only a database failure is raised to the caller; any other load problem just returns
        // false.
        if (use.result.problem == order::PricingEngine::LoadResult::DatabaseError)
            throw db::DbError(use.result.message);
        return false;
    }
    // Unavailable combos are computed only after a fresh load; a reused engine keeps the list it
    // already had.
    if (!use.reused)
        m_prices.engine().setUnavailableCombos(order::CombosDesc(m_db, m_clienteId));
    return true;
}

bool CatalogOrder::useRememberedHeader()
{
    const order::OrderDefaults defaults = order::OrderDefaults::read(true);
    return useHeader(defaults.cnpj, defaults.tabela);
}

bool CatalogOrder::askForHeader()
{
    PopUpMessage(kMsgNoHeader, mtInformation, mbClose, mrClose);
    // The first box only informs and its answer is ignored; the return value is whether the user
    // chose Yes in the second.
    return PopUpMessage(kMsgAskHeader, mtConfirmation, mbYes | mbNo, mrYes) == mrYes;
}

std::optional<order::WorkingRow> CatalogOrder::productRow(const QString &code) const
{
    const order::WorkingOrder working(m_db);
    if (std::optional<order::WorkingRow> row = working.row(code))
        return row;
    // Falls back to the code without leading zeros, so "000123" is retried as "123"; a non-numeric
    // code, or one already in plain form, is tried only once.
    bool number = false;
    const qulonglong value = code.toULongLong(&number);
    const QString plain = number ? QString::number(value) : code;
    return plain != code ? working.row(plain) : std::nullopt;
}

std::optional<ProductLine> CatalogOrder::productLine(const QString &code)
{
    if (!m_prices.engine().isLoaded())
        return std::nullopt;
    // Only this product's working state is read: the prices stay loaded.
    const std::optional<order::WorkingRow> row = productRow(code);
    // A product with no working row, or one missing from the loaded price table, gives no line.
    const int index = row ? m_prices.engine().indexOf(row->produtoId) : -1;
    if (index < 0)
        return std::nullopt;
    const order::Product &p = m_prices.engine().product(index);
    ProductLine line;
    line.produtoId = p.produtoId;
    line.nomeProduto = p.nomeProduto;
    line.quantidade = row->quantidade;
    // The net price is taken for quantity 1 in the in-order grid, while the bands below come from
    // the products grid.
    line.precoLiquido = m_prices.engine().pricedFor(index, order::GridKind::InOrder, 1).precoLiquido;
    // A row counts as a combo item when it carries a promotional table id.
    line.combo = !row->tabelaPromocionalId.isEmpty();
    line.tabelaPromocionalIdCombo = row->tabelaPromocionalId;
    line.condicaoPgto = m_prices.engine().priceTable().condicaoPgto;
    line.bands = m_prices.engine().ranges(index, order::GridKind::Products);
    return line;
}

CatalogOrder::AddOutcome CatalogOrder::add(const QString &code, qint64 quantidade)
{
    AddOutcome out;
    qint64 q = quantidade;
    QString produtoId = code;
    try {
        // A code found in the working order is replaced by that row's produtoId; otherwise the
        // code itself is used as the id.
        if (const std::optional<order::WorkingRow> row = productRow(code))
            produtoId = row->produtoId;
        // The left join with this client's blocked products keeps only rows without a block, so a
        // product blocked for this CNPJ returns no row and is reported as not for sale, just as an
        // unknown id is.
        QSqlQuery product = db::exec(
            m_db,
            QStringLiteral("select a.EMBALAGEM_PADRAO, a.QUANTIDADE_LIMITE_VENDA, a.TABELA_PROMOCIONAL_ID, a.NOME_PRODUTO "
                           "from produtos a "
                           "left join (select f.PRODUTO_ID, c.CNPJ from PRODUTOS_BLO_CLIENTE f "
                           "inner join clientes c on (f.CLIENTE_ID = c.CLIENTE_ID) where c.CNPJ = :cnpj) f "
                           "on (a.PRODUTO_ID = f.PRODUTO_ID) where a.produto_id = :produto_id and f.produto_id is null"),
            {{":cnpj", m_cnpj}, {":produto_id", produtoId}});
        if (!product.next()) {
            notice(kMsgNotForSale, mtInformation);
            out.result = AddOutcome::Result::NotForSale;
            return out;
        }
        // A product bound to a promotional table is a combo item and is not added on its own here.
        if (!db::field(product, "TABELA_PROMOCIONAL_ID").toString().trimmed().isEmpty()) {
            notice(kMsgComboItem, mtInformation);
            out.result = AddOutcome::Result::ComboItem;
            return out;
        }
        const qint64 box = db::field(product, "EMBALAGEM_PADRAO").toLongLong();
        const qint64 limit = db::field(product, "QUANTIDADE_LIMITE_VENDA").toLongLong();
        out.nomeProduto = db::field(product, "NOME_PRODUTO").toString();
        // Finished here so its result set is released before the dialogs and the later statements
        // on the same connection.
        product.finish();

        // Full boxes first, then the daily limit, as the order window does
        // for a typed quantity.
        if (const auto offer = order::QuantityChain::boxOffer(q, box, m_settings.percEmbPadrao)) {
            const QString question = promo::PromotionQuantityChain::boxQuestion(offer->candidate, offer->boxes);
            if (PopUpMessage(question, mtInformation, mbYes | mbNo, mrYes) == mrYes)
                q = offer->candidate;
        }
        // A limit of zero or less means no limit. A larger quantity is cut after the box step: q
        // 30 with limit 24 writes 24.
        if (limit > 0 && q > limit) {
            notice(order::QuantityChain::limitMessage(order::GridKind::InOrder, limit), mtInformation);
            q = limit;
        }
        // Checked after the quantity prompts. Nothing is written in this case, and startNewOrder
        // carries the user's answer back to the caller.
        if (db::SettingsStore(m_db).closedPackage().closed) {
            out.result = AddOutcome::Result::ClosedPackage;
            out.startNewOrder = PopUpMessage(kMsgClosedPackage, mtInformation, mbYes | mbNo, mrYes) == mrYes;
            return out;
        }
        order::WorkingOrder(m_db).setQuantity(produtoId, q);
        // Read back after writing, so inOrder holds what the working order stored rather than q.
        if (const std::optional<order::WorkingRow> written = productRow(produtoId))
            out.inOrder = written->quantidade;
    } catch (const db::DbError &e) {
        qCWarning(lcCatalog) << "quantity of" << produtoId << "not written:" << e.message();
        notice(kMsgAddError, mtError);
        out.result = AddOutcome::Result::Failed;
        return out;
    }
    // The early returns above never reach this point, so they leave quantity and produtoId unset.
    out.result = AddOutcome::Result::Written;
    out.quantity = q;
    out.produtoId = produtoId;
    return out;
}

QString CatalogOrder::combosToOpen(const ProductLine &line) const
{
    // A line that is already in a combo opens only its own table. Each id in the result is
    // followed by a comma, as in "T1,T2,", and no match gives an empty string.
    if (!line.tabelaPromocionalIdCombo.isEmpty())
        return line.tabelaPromocionalIdCombo + QLatin1Char(',');
    // An invalid injected date means the clock's date is used.
    const QDate today = m_today.isValid() ? m_today : Clock::today();
    const QStringList excluded = m_prices.engine().isLoaded() ? m_prices.engine().unavailableCombos() : QStringList();
    QString sql = QStringLiteral("SELECT DISTINCT A.TABELA_ID FROM TABELA_PROMOCIONAL A INNER JOIN TABELA_PROMOCIONAL_ITEM B "
                                 "ON A.TABELA_ID = B.TABELA_ID WHERE A.TIPO = 'F' AND B.PRODUTO_ID = :PRODUTO_ID "
                                 "AND A.DATA_INICIAL <= :DATA_INICIAL AND A.DATA_FINAL >= :DATA_FINAL");
    QStringList names;
    // One named placeholder per excluded combo, so the ids are bound rather than pasted into the
    // SQL; with no exclusions the NOT IN clause is left out.
    for (int i = 0; i < excluded.size(); ++i)
        names << QStringLiteral(":EXCLUIDO%1").arg(i);
    if (!names.isEmpty())
        sql += QStringLiteral(" AND A.TABELA_ID NOT IN (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY 1");
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw db::DbError(q.lastError().text());
    q.bindValue(QStringLiteral(":PRODUTO_ID"), line.produtoId);
    // A promotion must start on or before today plus difDataInicialPromo days and end on or after
    // today plus difDataFinalPromo days, so offsets of 0 and 0 select promotions running today.
    q.bindValue(QStringLiteral(":DATA_INICIAL"), today.addDays(m_settings.pricing.difDataInicialPromo));
    q.bindValue(QStringLiteral(":DATA_FINAL"), today.addDays(m_settings.pricing.difDataFinalPromo));
    for (int i = 0; i < names.size(); ++i)
        q.bindValue(names[i], excluded[i]);
    if (!q.exec())
        throw db::DbError(q.lastError().text());
    QString out;
    // The column index is looked up by name once, before the loop.
    const int tabela = db::Columns(q)["TABELA_ID"];
    while (q.next())
        out += q.value(tabela).toString() + QLatin1Char(',');
    return out;
}

} // namespace quorvel::catalog
