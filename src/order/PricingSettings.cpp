/*
 * Builds PricingSettings either from the stored settings row or from the session settings. Both
 * paths read the same keys and read the minimum-price flag the same way. read() falls back to the
 * struct's defaults when the store returns no row.
 */
#include "order/PricingSettings.h"

#include "db/SessionSettings.h"
#include "db/SettingsStore.h"

#include <QVariant>

namespace quorvel::order {

PricingSettings PricingSettings::fromSettingsRecord(const db::SettingsRecord &r)
{
    PricingSettings s;
    s.verEstoque = r.flag(setting::VerEstoque);
    s.estoqueZerado = r.flag(setting::EstoqueZerado);
    s.vinculoPromTabela = r.flag(setting::VinculoPromTabela);
    s.vinculoPromTabelaTipo = r.flag(setting::VinculoPromTabelaTipo);
    s.difDataInicialPromo = r.value(setting::DifDataInicialPromo).toInt();
    s.difDataFinalPromo = r.value(setting::DifDataFinalPromo).toInt();
    const QString respeita = r.text(setting::RespeitaPrecoMinProduto).trimmed();
    // The minimum price is respected when the trimmed text is blank or exactly "S"; "N", a
    // lower-case "s" or any other text turns it off.
    s.respeitaPrecoMinProduto = respeita.isEmpty() || respeita == QLatin1String("S");
    s.promocaoFechada = r.flag(setting::PromocaoFechada);
    return s;
}

PricingSettings PricingSettings::read(const QSqlDatabase &db)
{
    const std::optional<db::SettingsRecord> row = db::SettingsStore(db).read();
    // With no settings row every field keeps its default: respeitaPrecoMinProduto true, the other
    // flags false and both day offsets 0.
    return row ? fromSettingsRecord(*row) : PricingSettings();
}

PricingSettings PricingSettings::fromSession(const SessionSettings &session, bool promocaoFechada)
{
    PricingSettings s;
    s.verEstoque = session.yes(setting::VerEstoque);
    s.estoqueZerado = session.yes(setting::EstoqueZerado);
    s.vinculoPromTabela = session.yes(setting::VinculoPromTabela);
    s.vinculoPromTabelaTipo = session.yes(setting::VinculoPromTabelaTipo);
    s.difDataInicialPromo = session.integer(setting::DifDataInicialPromo);
    s.difDataFinalPromo = session.integer(setting::DifDataFinalPromo);
    const QString respeita = session.text(setting::RespeitaPrecoMinProduto).trimmed();
    // Same reading as the settings-row path, so both sources agree on a blank value.
    s.respeitaPrecoMinProduto = respeita.isEmpty() || respeita == QLatin1String("S");
    s.promocaoFechada = promocaoFechada;
    return s;
}

} // namespace quorvel::order
