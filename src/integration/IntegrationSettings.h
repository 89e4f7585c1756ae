#pragma once

#include <QSqlDatabase>
#include <QString>

namespace quorvel {
class SessionSettings;
}

namespace quorvel::integration {

// A folder setting as a folder of the installation: an absolute path as it
// is, a relative one ("\Pedidos\Envio") under the program folder.
QString installationFolder(const QString &setting);

// The settings of the integration with the pharmacy's system, as kept in
// PARAMETROS. The session's settings cache can fill this too; the loader
// reads the row itself for callers that have no cache at hand.
struct IntegrationSettings
{
    QString integrated;        // INTEGRADO, "S" switches the integration on
    QString layout;            // LAYOUT_INTEGRACAO, "0", "1" or "2"
    QString orderFolder;       // DIR_PEDIDOS
    QString orderExtension;    // EXTENCAO_PED, without the dot
    QString returnFolder;      // DIR_RETORNOS
    QString returnExtension;   // EXTENCAO_RET
    QString invoiceFolder;     // DIR_NOTAS
    QString invoiceExtension;  // EXTENCAO_NOT
    QString returnState;       // STATUS_RETORNO: "N" also wants invoice files
    QString defaultFields;     // CAMPOS_DEFAULT
    QString closedPaymentType; // TIPO_PGTO_FECHADA

    // "select * from parametros"; empty values when there is no row.
    static IntegrationSettings load(const QSqlDatabase &db);
    // The same values from the session's settings cache.
    static IntegrationSettings fromSession(const SessionSettings &session);
};

} // namespace quorvel::integration
