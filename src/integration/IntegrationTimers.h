#pragma once

#include "integration/IntegrationSettings.h"
#include "integration/OrderFileImport.h"
#include "integration/ReturnService.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::integration {

// ------------------------------------------------------------ the run

// What one integration run did.
struct IntegrationRunResult
{
    bool started = false;        // the import ran
    QString notStarted;          // why it did not (no finisher, parked rows waiting)
    bool orderUnderEdit = false; // an order in status "A" was handed to its finishing first
    bool parked = false;         // the user's working order was set aside
    bool restored = false;       // and brought back
    OrderFileImporter::Result import;
    QString error; // a database error around the import
};

// The integration run of the order window, without the window: the order
// under edit is finished first (with its questions), the user's working
// order is parked, the order folder is imported with the unattended
// finishing, and the parked order is restored exactly as it was, whether
// the import went through or stopped.
class IntegrationRun
{
public:
    IntegrationRun(QSqlDatabase db, IntegrationSettings settings, QString defaultTable);

    // Finishes the stored order under edit as "Finalizar" does in the order
    // window (questions included). Without it the order under edit is
    // parked with the rest of the working order.
    std::function<void()> finishOrderUnderEdit;

    // When set, only the order files it accepts are taken.
    std::function<bool(const QString &name)> acceptFile;

    // `finisher` stores each imported order; nothing is imported without
    // one, so that no order file is moved away unprocessed.
    IntegrationRunResult run(OrderFinisher *finisher);

private:
    QSqlDatabase m_db;
    IntegrationSettings m_settings;
    QString m_defaultTable;
};

// "Finalizar" for the stored order under edit (status "A"), with its
// questions, outside the order window: priced for its customer and table,
// with the payment days it was stored with. Throws db::DbError.
void finishStoredOrderUnderEdit(const QSqlDatabase &db);

// ------------------------------------------------------------ the return walk

enum class ReturnAction {
    None,
    OrderFile,
    InvoiceFile
};

// Which file an imported order is due, from its STATUS, STATUS_RETORNO and
// TIPO_PEDIDO_INTEGRACAO: the order return file once it is processed
// (F to J), or at once for a stock request of type "1" kept in B; the
// invoice return file once it is invoiced (G to J) with the order file out
// and the state "N".
ReturnAction returnActionFor(const QString &status, const QString &returnState, const QString &integrationType);

// ------------------------------------------------------------ the timers

// The two timers of the home window that exchange files with the
// pharmacy's system: Timer_Integra picks order files up, Timer_Ins_Ret_Int_Cli
// writes the return files. Each handler stops its timer first and starts
// it again last; an error inside a tick leaves the timer stopped until the
// settings are applied again.
class IntegrationTimers : public QObject
{
    Q_OBJECT

public:
    explicit IntegrationTimers(QSqlDatabase db, QObject *parent = nullptr);
    ~IntegrationTimers() override;

    QTimer Timer_Integra;         // 5000 ms
    QTimer Timer_Ins_Ret_Int_Cli; // 5000 ms

    // The settings the ticks read; by default the session's settings cache.
    std::function<IntegrationSettings()> settings;
    // Runs the import when order files wait; by default runImport(). The
    // home window wraps it to close and reopen the order window.
    std::function<void()> importOrders;
    // Builds the unattended finishing for one run (the order rules' own by
    // default); `pedidoPendente` is set once an order under edit had to be
    // finished by a run.
    std::function<std::unique_ptr<OrderFinisher>(bool pedidoPendente)> finisherFactory;
    // The interactive finishing of an order under edit (see IntegrationRun);
    // finishStoredOrderUnderEdit by default.
    std::function<void()> finishOrderUnderEdit;
    // Shows the notice of a return tick.
    std::function<void(const ReturnAlert &)> alert;
    // Names layout "1" and "2" return files when NOME_ARQ_RET is empty.
    QString companyName;
    // The order files' and the taken files' sizes as the previous tick saw
    // them. A tick imports when an order file has settled or a taken file
    // has orders added, and moves quiet taken files to Backup.
    OrderFileWatch orderFiles;

    // What the settings decided (the home window's integrationTimers): off
    // stops both; on starts the order-file timer unless an import is
    // running, and the return-file timer.
    void applySettings(bool timersOn);

    // Set while Timer_Integra's tick runs.
    bool integrationRunning() const { return m_running; }
    // PedidoPendente: an integration run finished an order under edit.
    bool pedidoPendente() const { return m_pedidoPendente; }

    // The integration run with the session's settings and TabelaPadrao.
    IntegrationRunResult runImport();
    const IntegrationRunResult &lastRun() const { return m_lastRun; }

    void Timer_IntegraTimer();
    void Timer_Ins_Ret_Int_CliTimer();

Q_SIGNALS:
    void runningChanged(bool running);
    void importFinished();
    // A return file was written (or only the state set); `orderId` and the
    // file's path, empty when none.
    void returnWritten(const QString &orderId, const QString &path);

private:
    void setRunning(bool running);
    // Returns false when the tick has to end without restarting.
    bool walkReturns(const IntegrationSettings &s);

    QSqlDatabase m_db;
    bool m_running = false;
    bool m_pedidoPendente = false;
    IntegrationRunResult m_lastRun;
    // The settled order files while a tick's import runs.
    std::optional<QStringList> m_settled;
};

} // namespace quorvel::integration
