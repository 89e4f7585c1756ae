/*
 * Builds IntegrationSettings either from the PARAMETROS row or from the session's settings cache.
 * Both go through one filler that takes a lookup from key to text, so both sources map the same
 * keys to the same fields. The three folder settings pass through installationFolder.
 */
#include "integration/IntegrationSettings.h"

#include "base/ProgramFolder.h"
#include "db/SessionSettings.h"
#include "db/SettingsStore.h"

#include <QDir>

namespace quorvel::integration {

QString installationFolder(const QString &setting)
{
    // A blank or all-space setting gives an empty path instead of the program folder.
    const QString folder = setting.trimmed();
    if (folder.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(folder))
        return QDir::cleanPath(folder);
    return programPath(folder);
}

namespace {

// Text is any callable from a setting key to its text; the two loaders pass lambdas over the row
// or the cache.
template <typename Text> IntegrationSettings fill(Text text)
{
    IntegrationSettings s;
    s.integrated = text(setting::Integrado);
    s.layout = text(setting::LayoutIntegracao);
    s.orderFolder = installationFolder(text(setting::DirPedidos));
    s.orderExtension = text(setting::ExtencaoPed);
    s.returnFolder = installationFolder(text(setting::DirRetornos));
    s.returnExtension = text(setting::ExtencaoRet);
    s.invoiceFolder = installationFolder(text(setting::DirNotas));
    s.invoiceExtension = text(setting::ExtencaoNot);
    s.returnState = text(setting::StatusRetorno);
    s.defaultFields = text(setting::CamposDefault);
    s.closedPaymentType = text(setting::TipoPgtoFechada);
    return s;
}

} // namespace

IntegrationSettings IntegrationSettings::load(const QSqlDatabase &db)
{
    const std::optional<db::SettingsRecord> row = db::SettingsStore(db).read();
    if (!row)
        return IntegrationSettings();
    return fill([&row](const setting::Key &key) { return row->text(key); });
}

IntegrationSettings IntegrationSettings::fromSession(const SessionSettings &session)
{
    return fill([&session](const setting::Key &key) { return session.text(key); });
}

} // namespace quorvel::integration
