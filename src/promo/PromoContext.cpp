/*
 * Collects the session settings and the order's customer and price table that the promotion and
 * combo lists depend on. fromSession reads the settings once from SessionSettings. read looks up
 * the price table, then the customer by CNPJ, and returns nothing if either is missing. scope
 * joins a context, its settings and a date into the PromotionScope whose condition and bindings
 * both lists add to their queries.
 */
#include "promo/PromoContext.h"

#include "db/SessionSettings.h"
#include "db/Columns.h"
#include "db/Connection.h"

#include <QSqlQuery>

namespace quorvel::promo {

PromoSettings PromoSettings::fromSession()
{
    const SessionSettings &s = SessionSettings::instance();
    PromoSettings out;
    // The pricing settings come from the shared order reader, called here with false as its second
    // argument.
    out.pricing = order::PricingSettings::fromSession(s, false);
    out.qtdEstoquePopup = s.number(setting::QtdEstoquePopup);
    out.percEmbPadrao = s.number(setting::PercEmbPadrao);
    out.corPadrao = s.text(setting::CorPadrao);
    return out;
}

// Only the customer id, the table, the payment condition and the date and link settings go into
// the scope; uf and cidadeId do not.
order::PromotionScope PromoContext::scope(const PromoSettings &settings, const QDate &today) const
{
    order::PromotionScope s;
    s.clienteId = clienteId;
    s.tabelaId = tabelaId;
    s.condicaoPgto = condicaoPgto;
    s.today = today;
    s.difDataInicialPromo = settings.pricing.difDataInicialPromo;
    s.difDataFinalPromo = settings.pricing.difDataFinalPromo;
    s.vinculoPromTabela = settings.pricing.vinculoPromTabela;
    s.vinculoPromTabelaTipo = settings.pricing.vinculoPromTabelaTipo;
    return s;
}

std::optional<PromoContext> PromoContext::read(const QSqlDatabase &db, const QString &cnpj, const QString &tabelaId)
{
    // Whitespace-only input counts as empty and returns nothing without querying. The CNPJ is
    // stored as given, untrimmed.
    if (cnpj.trimmed().isEmpty() || tabelaId.trimmed().isEmpty())
        return std::nullopt;
    PromoContext c;
    c.cnpj = cnpj;
    {
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT TABELA_ID, CONDICAO_PGTO FROM TABELA_PRECO WHERE TABELA_ID = :tabela"),
                               {{":tabela", tabelaId}});
        // The price table is read first; if it is missing, the customer is never queried.
        if (!q.next())
            return std::nullopt;
        c.tabelaId = db::field(q, "TABELA_ID").toString();
        c.condicaoPgto = db::field(q, "CONDICAO_PGTO").toString();
    }
    QSqlQuery q = db::exec(db, QStringLiteral("SELECT CLIENTE_ID, UF, CIDADE_ID FROM CLIENTES WHERE CNPJ = :cnpj"),
                           {{":cnpj", cnpj}});
    if (!q.next())
        return std::nullopt;
    c.clienteId = db::field(q, "CLIENTE_ID").toString();
    c.uf = db::field(q, "UF").toString();
    c.cidadeId = db::field(q, "CIDADE_ID").toString();
    return c;
}

} // namespace quorvel::promo
