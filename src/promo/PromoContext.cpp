#include "promo/PromoContext.h"

#include "db/SessionSettings.h"
#include "db/Connection.h"

#include <QSqlQuery>

namespace quorvel::promo {

PromoSettings PromoSettings::fromSession()
{
    const SessionSettings &s = SessionSettings::instance();
    PromoSettings out;
    out.pricing = order::PricingSettings::fromSession(s, false);
    out.qtdEstoquePopup = s.number(QStringLiteral("QTD_ESTOQUE_POPUP"));
    out.percEmbPadrao = s.number(QStringLiteral("PERC_EMB_PADRAO"));
    out.corPadrao = s.text(QStringLiteral("COR_PADRAO"));
    return out;
}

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
    if (cnpj.trimmed().isEmpty() || tabelaId.trimmed().isEmpty())
        return std::nullopt;
    PromoContext c;
    c.cnpj = cnpj;
    {
        QSqlQuery q = db::exec(db, QStringLiteral("SELECT TABELA_ID, CONDICAO_PGTO FROM TABELA_PRECO WHERE TABELA_ID = :tabela"),
                               {{":tabela", tabelaId}});
        if (!q.next())
            return std::nullopt;
        c.tabelaId = q.value(0).toString();
        c.condicaoPgto = q.value(1).toString();
    }
    QSqlQuery q = db::exec(db, QStringLiteral("SELECT CLIENTE_ID, UF, CIDADE_ID FROM CLIENTES WHERE CNPJ = :cnpj"),
                           {{":cnpj", cnpj}});
    if (!q.next())
        return std::nullopt;
    c.clienteId = q.value(0).toString();
    c.uf = q.value(1).toString();
    c.cidadeId = q.value(2).toString();
    return c;
}

} // namespace quorvel::promo
