#include "order/PricingSettings.h"

#include "db/SessionSettings.h"
#include "db/SettingsStore.h"

#include <QVariant>

namespace quorvel::order {

PricingSettings PricingSettings::fromSettingsRecord(const db::SettingsRecord &r)
{
    PricingSettings s;
    s.verEstoque = r.flag(QStringLiteral("VER_ESTOQUE"));
    s.estoqueZerado = r.flag(QStringLiteral("ESTOQUE_ZERADO"));
    s.vinculoPromTabela = r.flag(QStringLiteral("VINCULO_PROM_TABELA"));
    s.vinculoPromTabelaTipo = r.flag(QStringLiteral("VINCULO_PROM_TABELA_TIPO"));
    s.difDataInicialPromo = r.value(QStringLiteral("DIF_DATA_INICIAL_PROMO")).toInt();
    s.difDataFinalPromo = r.value(QStringLiteral("DIF_DATA_FINAL_PROMO")).toInt();
    const QString respeita = r.text(QStringLiteral("RESPEITA_PRECO_MIN_PRODUTO")).trimmed();
    s.respeitaPrecoMinProduto = respeita.isEmpty() || respeita == QLatin1String("S");
    s.promocaoFechada = r.flag(QStringLiteral("PROMOCAO_FECHADA"));
    return s;
}

PricingSettings PricingSettings::read(const QSqlDatabase &db)
{
    const std::optional<db::SettingsRecord> row = db::SettingsStore(db).read();
    return row ? fromSettingsRecord(*row) : PricingSettings();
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
