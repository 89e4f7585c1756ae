#include "order/PricingSettings.h"

#include "app/SessionSettings.h"

#include <QVariant>

namespace quorvel::order {

namespace {
QVariant field(const QSqlRecord &r, const char *name)
{
    const int i = r.indexOf(QLatin1String(name));
    return i < 0 ? QVariant() : r.value(i);
}
bool yes(const QSqlRecord &r, const char *name)
{
    return field(r, name).toString() == QLatin1String("S");
}
} // namespace

PricingSettings PricingSettings::fromSettingsRecord(const QSqlRecord &r)
{
    PricingSettings s;
    s.verEstoque = yes(r, "VER_ESTOQUE");
    s.estoqueZerado = yes(r, "ESTOQUE_ZERADO");
    s.vinculoPromTabela = yes(r, "VINCULO_PROM_TABELA");
    s.vinculoPromTabelaTipo = yes(r, "VINCULO_PROM_TABELA_TIPO");
    s.difDataInicialPromo = field(r, "DIF_DATA_INICIAL_PROMO").toInt();
    s.difDataFinalPromo = field(r, "DIF_DATA_FINAL_PROMO").toInt();
    const QString respeita = field(r, "RESPEITA_PRECO_MIN_PRODUTO").toString().trimmed();
    s.respeitaPrecoMinProduto = respeita.isEmpty() || respeita == QLatin1String("S");
    s.promocaoFechada = yes(r, "PROMOCAO_FECHADA");
    return s;
}

PricingSettings PricingSettings::fromSession(const SessionSettings &session, bool promocaoFechada)
{
    PricingSettings s;
    s.verEstoque = session.yes(QStringLiteral("VER_ESTOQUE"));
    s.estoqueZerado = session.yes(QStringLiteral("ESTOQUE_ZERADO"));
    s.vinculoPromTabela = session.yes(QStringLiteral("VINCULO_PROM_TABELA"));
    s.vinculoPromTabelaTipo = session.yes(QStringLiteral("VINCULO_PROM_TABELA_TIPO"));
    s.difDataInicialPromo = session.integer(QStringLiteral("DIF_DATA_INICIAL_PROMO"));
    s.difDataFinalPromo = session.integer(QStringLiteral("DIF_DATA_FINAL_PROMO"));
    const QString respeita = session.text(QStringLiteral("RESPEITA_PRECO_MIN_PRODUTO")).trimmed();
    s.respeitaPrecoMinProduto = respeita.isEmpty() || respeita == QLatin1String("S");
    s.promocaoFechada = promocaoFechada;
    return s;
}

} // namespace quorvel::order
