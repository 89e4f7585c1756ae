#pragma once

#include "integration/IntegrationSettings.h"
#include "integration/ReturnFiles.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace quorvel::integration {

// The notice the home window shows after a return tick: caption, text
// ("\r" breaks lines) and the action "Dir|<folder>\|" that opens the folder.
struct ReturnAlert
{
    QString caption;
    QString text;
    QString action;
};

struct ReturnOutcome
{
    bool ok = false;
    QString error;   // why the tick has to end; the order stays due
    QString path;    // the file written, empty when none was due
    ReturnAlert alert; // shown whatever happened to the file
};

// The order and its items for the return files. With `withStock` only items
// whose product has a stock row are read (joined with ESTOQUE), as the
// order return file wants; the invoice file reads every item. The header
// comes from the order itself, so an order whose items all lack a stock row
// still gets its customer, CNPJ and numbers. nullopt when no such order.
std::optional<OrderReturnData> loadOrderReturnData(const QSqlDatabase &db, const QString &orderId, bool withStock);

// A return file is published in three steps: written whole under a hidden
// name, then its order's state and the record of the publication
// (RETORNO_PUBLICACAO: prepared and published paths) committed in one
// transaction, then renamed into place and its record removed. A process
// killed after the commit leaves the record: this finishes those
// publications (a prepared file already gone was renamed before), so no
// file is lost or published twice. Throws db::DbError; returns the count of
// records finished, stopping with `error` set at a rename that fails.
int publishPendingReturnFiles(const QSqlDatabase &db, QString *error);

// Gera_arquivo_retorno_pedido: writes the order return file of one
// imported order in the layout of the settings, deletes an order of type
// "1" afterwards (layouts 1 and 2), and sets its return state to "S" (or
// "N" when invoice files are wanted too). Layouts other than 0 to 2 write
// and change nothing. `companyName` names layout 1 and 2 files when
// PARAMETROS.NOME_ARQ_RET is empty, and captions the alert.
ReturnOutcome Gera_arquivo_retorno_pedido(const QSqlDatabase &db, const QString &orderId, const IntegrationSettings &settings,
                                          const QString &companyName, const QDateTime &now);

// Gera_arquivo_retorno_nota: the invoice return file (layout 0 only), then
// the return state "S". Layouts 1 and 2 only set the state.
ReturnOutcome Gera_arquivo_retorno_nota(const QSqlDatabase &db, const QString &orderId, const IntegrationSettings &settings,
                                        const QString &companyName);

} // namespace quorvel::integration
