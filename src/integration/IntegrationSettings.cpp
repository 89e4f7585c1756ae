#include "integration/IntegrationSettings.h"

#include "base/ProgramFolder.h"
#include "db/SessionSettings.h"
#include "db/SettingsStore.h"

#include <QDir>

namespace quorvel::integration {

QString installationFolder(const QString &setting)
{
    const QString folder = setting.trimmed();
    if (folder.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(folder))
        return QDir::cleanPath(folder);
    return programPath(folder);
}

namespace {

template <typename Text> IntegrationSettings fill(Text text)
{
    IntegrationSettings s;
    s.integrated = text("INTEGRADO");
    s.layout = text("LAYOUT_INTEGRACAO");
    s.orderFolder = installationFolder(text("DIR_PEDIDOS"));
    s.orderExtension = text("EXTENCAO_PED");
    s.returnFolder = installationFolder(text("DIR_RETORNOS"));
    s.returnExtension = text("EXTENCAO_RET");
    s.invoiceFolder = installationFolder(text("DIR_NOTAS"));
    s.invoiceExtension = text("EXTENCAO_NOT");
    s.returnState = text("STATUS_RETORNO");
    s.defaultFields = text("CAMPOS_DEFAULT");
    s.closedPaymentType = text("TIPO_PGTO_FECHADA");
    return s;
}

} // namespace

IntegrationSettings IntegrationSettings::load(const QSqlDatabase &db)
{
    const std::optional<db::SettingsRecord> row = db::SettingsStore(db).read();
    if (!row)
        return IntegrationSettings();
    return fill([&row](const char *column) { return row->text(QLatin1String(column)); });
}

IntegrationSettings IntegrationSettings::fromSession(const SessionSettings &session)
{
    return fill([&session](const char *column) { return session.text(QLatin1String(column)); });
}

} // namespace quorvel::integration
