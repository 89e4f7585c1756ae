#include "integration/IntegrationTimers.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "db/SessionSettings.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "integration/ImportedOrderFinisher.h"
#include "order/OrderFinishing.h"
#include "order/OrderSession.h"
#include "order/WorkingOrder.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <mutex>

namespace quorvel::integration {

// ------------------------------------------------------------ the run

void finishStoredOrderUnderEdit(const QSqlDatabase &db)
{
    order::WorkingOrder working(db);
    const std::optional<order::StoredOrderHeader> header = working.orderUnderEdit();
    if (!header)
        return;
    const order::PricingSettings pricing = order::PricingSettings::read(db);
    order::PricingEngine engine;
    const order::PricingEngine::LoadResult loaded = engine.load(db, header->clienteId, header->tabelaId, pricing);
    if (!loaded.ok) {
        PopUpMessage(loaded.message, mtError, mbClose, mrClose);
        return;
    }
    order::OrderSession session(db, engine, order::OrderRulesSettings::fromSession(pricing.promocaoFechada));
    // The payment panel as the order was stored: its days, counted up to
    // the last one set.
    int count = 0;
    for (int i = 0; i < header->prazos.size(); ++i)
        if (header->prazos.at(i).trimmed().toInt() > 0)
            count = i + 1;
    session.terms().loadInitial(QString::number(qMax(1, count)), header->prazos);
    session.terms().applyCustomerMaximum(engine.customer().prazoMedioMaximo).applyTo(SessionSettings::instance());
    session.refresh();

    order::OrderContext context;
    context.numeroPedido = header->pedidoId;
    context.pedidoCliente = header->pedidoCliente;
    context.obsCliente = header->obsCliente;
    context.tipoIntegracao = header->tipoPedidoIntegracao;
    context.importacaoIntegrada = false;
    context.pedidoPendente = true;
    order::OrderFinishing(session).Finalizar(context);
}

IntegrationRun::IntegrationRun(QSqlDatabase db, IntegrationSettings settings, QString defaultTable)
    : m_db(std::move(db)), m_settings(std::move(settings)), m_defaultTable(std::move(defaultTable))
{ }

IntegrationRunResult IntegrationRun::run(OrderFinisher *finisher)
{
    IntegrationRunResult r;
    if (!finisher) {
        r.notStarted = QStringLiteral("Finalização de pedidos importados indisponível");
        return r;
    }
    // A product synchronisation in progress on the worker thread owns
    // PRODUTOS_TEMP: the files wait for the next tick.
    std::unique_lock parking(order::WorkingOrder::parkingLock(), std::try_to_lock);
    if (!parking.owns_lock()) {
        r.notStarted = QStringLiteral("Sincronização de produtos em andamento");
        return r;
    }
    order::WorkingOrder working(m_db);
    try {
        // A run that a killed process left parked comes back first.
        working.recoverInterruptedRun();
        // Rows still parked belong to an order that is waiting to come back
        // (the schema upgrade waiting for the product synchronisation, which
        // merges them back), so the files wait. Rows of products that left
        // the distributor's list wait for them and hold nothing up.
        if (working.waitsForProductSynchronisation()) {
            r.notStarted = QStringLiteral("Existem itens de pedido aguardando restauração");
            return r;
        }
        if (working.orderUnderEdit()) {
            r.orderUnderEdit = true;
            if (finishOrderUnderEdit)
                finishOrderUnderEdit();
        }
        // Whatever is still in the working order now (a new order of the
        // user, or an order under edit whose finishing did not go through)
        // is set aside, so that no imported order takes the user's items.
        // The park records itself with the closed-package state, which
        // finishing an imported order resets.
        working.park();
        r.parked = true;
    } catch (const db::DbError &e) {
        r.error = e.message();
        return r;
    }

    r.started = true;
    try {
        OrderFileImporter importer(m_db, m_settings, m_defaultTable, finisher);
        importer.accept = acceptFile;
        r.import = importer.run();
    } catch (const db::DbError &e) {
        r.error = e.message();
    }

    try {
        // An order that the import did not finish (it stopped, or a
        // finishing check refused it) leaves its items behind: they are not
        // the user's, and restore() takes them out before the user's order
        // and closed package come back.
        working.restore();
        r.restored = true;
    } catch (const db::DbError &e) {
        // The parked rows and their record stay; the next run or the next
        // start brings them back.
        if (r.error.isEmpty())
            r.error = e.message();
    }
    return r;
}

// ------------------------------------------------------------ the return walk

ReturnAction returnActionFor(const QString &status, const QString &returnState, const QString &integrationType)
{
    static const QStringList processed{QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("I"),
                                       QStringLiteral("J")};
    static const QStringList invoiced{QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("I"), QStringLiteral("J")};
    const bool orderDue = returnState.isEmpty() || returnState == QLatin1String("P");
    const bool stockRequest = status == QLatin1String("B") && integrationType == QLatin1String("1");
    if ((processed.contains(status) || stockRequest) && orderDue)
        return ReturnAction::OrderFile;
    if (invoiced.contains(status) && returnState == QLatin1String("N"))
        return ReturnAction::InvoiceFile;
    return ReturnAction::None;
}

// ------------------------------------------------------------ the timers

IntegrationTimers::IntegrationTimers(QSqlDatabase db, QObject *parent) : QObject(parent), m_db(std::move(db))
{
    Timer_Integra.setInterval(5000);
    Timer_Ins_Ret_Int_Cli.setInterval(5000);
    connect(&Timer_Integra, &QTimer::timeout, this, &IntegrationTimers::Timer_IntegraTimer);
    connect(&Timer_Ins_Ret_Int_Cli, &QTimer::timeout, this, &IntegrationTimers::Timer_Ins_Ret_Int_CliTimer);
    settings = [] { return IntegrationSettings::fromSession(SessionSettings::instance()); };
    importOrders = [this] { runImport(); };
    finisherFactory = [this](bool pedidoPendente) -> std::unique_ptr<OrderFinisher> {
        auto finisher = std::make_unique<ImportedOrderFinisher>(m_db);
        finisher->setPedidoPendente(pedidoPendente);
        return finisher;
    };
    finishOrderUnderEdit = [this] { finishStoredOrderUnderEdit(m_db); };
}

IntegrationTimers::~IntegrationTimers() = default;

void IntegrationTimers::applySettings(bool timersOn)
{
    if (!timersOn) {
        Timer_Integra.stop();
        Timer_Ins_Ret_Int_Cli.stop();
        return;
    }
    if (!m_running)
        Timer_Integra.start();
    Timer_Ins_Ret_Int_Cli.start();
}

void IntegrationTimers::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

IntegrationRunResult IntegrationTimers::runImport()
{
    IntegrationSettings s = settings();
    // The closed package's payment condition is not in the settings cache:
    // it is read from the settings row at each run, as the order window
    // reads it at each opening.
    try {
        s.closedPaymentType = db::SettingsStore(m_db).closedPackage().paymentType;
    } catch (const db::DbError &e) {
        m_lastRun = IntegrationRunResult();
        m_lastRun.error = e.message();
        Q_EMIT importFinished();
        return m_lastRun;
    }
    IntegrationRun run(m_db, s, OrderFileImporter::defaultTableFor(s));
    if (m_settled) {
        const QStringList settled = *m_settled;
        run.acceptFile = [settled](const QString &name) { return settled.contains(name); };
    }
    run.finishOrderUnderEdit = [this] {
        if (!finishOrderUnderEdit)
            return;
        finishOrderUnderEdit();
        m_pedidoPendente = true;
    };
    // The finishing of the imported orders is built after the order under
    // edit was dealt with, so that it knows whether that happened.
    class LateFinisher : public OrderFinisher
    {
    public:
        explicit LateFinisher(IntegrationTimers *timers) : m_timers(timers) { }
        Outcome finish(const Order &order) override
        {
            if (!ensure())
                return Outcome::Abort;
            return m_real->finish(order);
        }
        void refresh() override
        {
            if (ensure())
                m_real->refresh();
        }
        bool available() const { return bool(m_timers->finisherFactory); }

    private:
        bool ensure()
        {
            if (!m_real && m_timers->finisherFactory)
                m_real = m_timers->finisherFactory(m_timers->m_pedidoPendente);
            return bool(m_real);
        }
        IntegrationTimers *m_timers;
        std::unique_ptr<OrderFinisher> m_real;
    };
    LateFinisher finisher(this);
    m_lastRun = run.run(finisher.available() ? &finisher : nullptr);
    Q_EMIT importFinished();
    return m_lastRun;
}

void IntegrationTimers::Timer_IntegraTimer()
{
    setRunning(true);
    Timer_Integra.stop();
    m_lastRun = IntegrationRunResult();
    QString error;
    try {
        const IntegrationSettings s = settings();
        const QString layout = s.layout.trimmed();
        const bool knownLayout = layout == QLatin1String("0") || layout == QLatin1String("1") || layout == QLatin1String("2");
        const bool on = s.integrated == QLatin1String("S") && knownLayout;
        // Only files that have stopped growing since the previous tick and
        // end with their trailer are taken: the order window is not closed
        // for a file still being written.
        const QStringList settled = on ? orderFiles.settled(s.orderFolder, s.orderExtension, orderLayoutFromSetting(layout))
                                       : QStringList();
        // Taken files wait in the work folder while their writer may still
        // add orders; once quiet they go to Backup.
        OrderFileWatch::Taken taken;
        if (on)
            taken = orderFiles.taken(s.orderFolder, *orderLayoutFromSetting(layout));
        for (const QString &name : std::as_const(taken.quiet))
            releaseTakenFile(s.orderFolder, name);
        if (!settled.isEmpty() || !taken.ready.isEmpty()) {
            m_settled = settled;
            if (importOrders)
                importOrders();
            m_settled.reset();
            error = m_lastRun.error;
        }
    } catch (const db::DbError &e) {
        error = e.message();
    }
    setRunning(false);
    if (!error.isEmpty()) {
        // A failing statement ends the tick; the timer waits for the
        // settings to be applied again.
        PopUpMessage(error, mtError, mbClose, mrClose);
        return;
    }
    Timer_Integra.start();
}

bool IntegrationTimers::walkReturns(const IntegrationSettings &s)
{
    // Files whose state was committed by a process that ended before their
    // rename go into place first.
    QString publishError;
    publishPendingReturnFiles(m_db, &publishError);
    if (!publishError.isEmpty()) {
        PopUpMessage(publishError, mtError, mbClose, mrClose);
        return false;
    }
    for (const order::IntegratedOrderState &row : order::OrderStore(m_db).integratedOrdersAwaitingReturn()) {
        ReturnOutcome out;
        switch (returnActionFor(row.status, row.statusRetorno, row.tipoPedidoIntegracao)) {
        case ReturnAction::None:
            continue;
        case ReturnAction::OrderFile:
            out = Gera_arquivo_retorno_pedido(m_db, row.pedidoId, s, companyName, Clock::now());
            break;
        case ReturnAction::InvoiceFile:
            out = Gera_arquivo_retorno_nota(m_db, row.pedidoId, s, companyName);
            break;
        }
        if (!out.ok) {
            PopUpMessage(out.error, mtError, mbClose, mrClose);
            return false;
        }
        Q_EMIT returnWritten(row.pedidoId, out.path);
        if (alert)
            alert(out.alert);
    }
    return true;
}

void IntegrationTimers::Timer_Ins_Ret_Int_CliTimer()
{
    Timer_Ins_Ret_Int_Cli.stop();
    try {
        const IntegrationSettings s = settings();
        if (s.integrated == QLatin1String("S") && !walkReturns(s))
            return;
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return;
    }
    Timer_Ins_Ret_Int_Cli.start();
}

} // namespace quorvel::integration
