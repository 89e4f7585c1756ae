/*
 * Runs the program's server traffic on its own thread, with its own named database connection, a
 * ServerSession and a SyncOperations built by prepare() and torn down by release(). run() waits
 * briefly, routes the start-up windows once in startSteps(), then calls pass() every FTimeOut ms
 * until FinishThreadExecution() sets m_finish. A pass either logs in for the first-run window or
 * takes one task from the shared WorkerTaskList. When the worker is idle, the tick clock in
 * idleClockStep() queues further tasks. Two RetryPacing objects space out retries: one for passes
 * as a whole and one for the synchronisation tasks alone.
 */
#include "sync/Worker.h"

#include "base/Clock.h"
#include "base/HomeSetup.h"
#include "base/Log.h"
#include "base/ProgramFolder.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "db/SettingsStore.h"
#include "order/OrderStore.h"
#include "sync/ServerAddress.h"
#include "sync/SyncNotices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvel::sync {

namespace {
const QString kAtualizaGeral = QStringLiteral("AtualizaGeral");
}

TTred_Comunica::TTred_Comunica(WorkerUi &ui, QString databasePath, QString companyName, OperationsFactory makeOperations,
                               TransportFactory makeTransport)
    : m_ui(ui), m_databasePath(std::move(databasePath)), m_companyName(std::move(companyName)),
      m_makeOperations(std::move(makeOperations)), m_makeTransport(std::move(makeTransport))
{
    // The object's address in hex makes the connection name unique, so two workers in one process
    // never share a named connection.
    m_connectionName = QStringLiteral("worker-%1").arg(quintptr(this), 0, 16);
    // An unset, non-numeric or non-positive value reads as 0 or less and keeps the default of 1000
    // ms.
    const int passMs = qEnvironmentVariableIntValue("QUORVEL_WORKER_PASS_MS");
    if (passMs > 0)
        FTimeOut = passMs;
}

TTred_Comunica::~TTred_Comunica()
{
    // The order matters: m_finish and the wake end the loop, wait() joins the thread, then
    // release() frees whatever prepare() built on a thread that did not run the loop.
    FinishThreadExecution();
    wait();
    release();
}

QString TTred_Comunica::programVersion()
{
    return QStringLiteral(QUORVEL_VERSION);
}

void TTred_Comunica::FinishThreadExecution()
{
    m_finish = true;
    // A call in flight ends now, not at its deadline.
    m_cancel->cancel();
    // Taking the mutex that run() holds while it checks m_finish means this wake cannot land
    // between that check and the wait, so a finish request is never missed for a whole FTimeOut.
    QMutexLocker lock(&m_waitMutex);
    m_tick_event.wakeAll();
}

bool TTred_Comunica::prepare()
{
    QString error;
    // A connection that cannot be opened makes run() return at once, before any start steps or
    // passes.
    if (!db::openConnection(m_connectionName, m_databasePath, &error))
        return false;
    auto transport = m_makeTransport ? m_makeTransport() : makeNetworkTransport(programPath(QStringLiteral("\\Conexoes\\Respostas")));
    m_ownedSession = std::make_unique<ServerSession>(db::connection(m_connectionName), m_ui, std::move(transport),
                                                     ServerConfig::fromInstallation(), m_companyName);
    m_ownedSession->setCancellation(m_cancel);
    // Without a factory, the base SyncOperations is used, whose every step reports success.
    m_operations = m_makeOperations ? m_makeOperations(*m_ownedSession) : std::make_unique<SyncOperations>();
    // The atomic session pointer is published last, so session() only ever sees a session whose
    // operations already exist.
    m_session = m_ownedSession.get();
    return true;
}

void TTred_Comunica::release()
{
    // Operations are made from a reference to the session, so they go before it, and the
    // connection goes last.
    m_session = nullptr;
    m_operations.reset();
    m_ownedSession.reset();
    db::closeConnection(m_connectionName);
}

void TTred_Comunica::run()
{
    if (!prepare())
        return;
    // The first wait is at most one second even when FTimeOut is longer, and it is cut short by a
    // cancellation.
    m_cancel->sleep(qMin(FTimeOut, 1000));
    m_busy = true;
    startSteps();
    // m_started is set only after startSteps() so that idle() stays false until the start routing
    // is done.
    m_started = true;
    m_busy = false;
    while (!m_finish) {
        {
            QMutexLocker lock(&m_waitMutex);
            if (m_finish)
                break;
            m_tick_event.wait(&m_waitMutex, FTimeOut);
        }
        // This second check catches a finish request that woke the wait, so no pass starts after
        // it.
        if (m_finish)
            break;
        m_busy = true;
        pass();
        m_busy = false;
    }
    release();
}

void TTred_Comunica::startSteps()
{
    ServerSession &s = *m_session;
    try {
        // A missing settings row is read as an empty record, which routes to the start-up window
        // through the version check below.
        const std::optional<db::SettingsRecord> row = db::SettingsStore(s.database()).read();
        const db::SettingsRecord r = row.value_or(db::SettingsRecord());
        const QString address = r.value(setting::EnderecoConexao).toString();
        if (!address.isEmpty()) {
            // An address that cannot be decoded leaves the base URL empty, and ensureAddress()
            // then looks it up.
            if (const auto decoded = decodeAddress(address))
                s.setServerBaseUrl(decoded->baseUrl());
        }
        const QString userId = r.value(setting::UsuarioId).toString().trimmed();
        if (!userId.isEmpty()) {
            s.setFirstRunCnpj(QString());
            s.setCurrentUserId(userId);
        }
        const QString version = r.value(setting::Versao).toString();
        const QVariant full = r.value(setting::DataHoraAtualizacao);
        // A version mismatch wins over everything. With no stored user the first-run window opens.
        // Otherwise the progress window opens when no full synchronisation was ever recorded, or
        // when the last one was dated before today and neither start window is open; for example,
        // a full synchronisation two days old with no window open shows it.
        if (version != programVersion()) {
            m_ui.showStartupWindow();
        } else if (userId.isEmpty()) {
            m_ui.showFirstRunWindow(false);
        } else {
            if (s.currentUserId().isEmpty())
                m_ui.showFirstRunWindow(false);
            if (full.isNull()
                || (full.toDateTime().date() < Clock::today() && !m_ui.startupWindowOpen() && !m_ui.firstRunWindowOpen()))
                m_ui.showProgressWindow(false);
        }
    } catch (...) {
        // Any failure while routing falls back to the start-up window.
        qCWarning(lcSync).noquote() << "Start-up routing: the settings record could not be read:" << currentExceptionText();
        m_ui.showStartupWindow();
    }
    // One missing runtime file is enough: the download task is queued once and the search stops.
    for (const QString &file : home::runtimeFiles()) {
        if (!QFile::exists(programPath(file))) {
            WorkerTaskList::instance().append(QStringLiteral("BuscaArquivos"));
            break;
        }
    }
}

void TTred_Comunica::ensureAddress()
{
    ServerSession &s = *m_session;
    if (!s.serverBaseUrl().isEmpty())
        return;
    // Without a base URL, the server token is cleared. The directory token is fetched only when
    // missing, and the base URL only once a directory token exists.
    s.setServerToken(QString());
    if (s.directoryToken().isEmpty())
        s.BuscaBearrerTarvo();
    if (!s.directoryToken().isEmpty())
        s.BuscaBaseURL();
}

bool TTred_Comunica::isSynchronisation(const QString &task)
{
    return task == kAtualizaGeral || task == QLatin1String("AtualizaDados") || task == QLatin1String("AtualizaEstoque");
}

QString TTred_Comunica::dueTask() const
{
    // A synchronisation that failed (and has not succeeded since) does not
    // hold the orders and returns behind it: it waits for its pause after
    // every other queued task.
    const bool syncFailing = m_syncPacing.pauseMs() > 0;
    // Holds the first synchronisation skipped because it is failing. Blank entries are passed
    // over. For example, the queue [AtualizaGeral, EnviaPedidos] while AtualizaGeral is failing
    // gives EnviaPedidos, while the queue [AtualizaGeral] alone gives AtualizaGeral only when its
    // pause is over and an empty text before that.
    QString waiting;
    for (const QString &task : WorkerTaskList::instance().items()) {
        if (task.trimmed().isEmpty())
            continue;
        if (syncFailing && isSynchronisation(task)) {
            if (waiting.isEmpty())
                waiting = task;
            continue;
        }
        return task;
    }
    return !waiting.isEmpty() && m_syncPacing.due() ? waiting : QString();
}

void TTred_Comunica::pass()
{
    ServerSession &s = *m_session;
    WorkerTaskList &tasks = WorkerTaskList::instance();
    const bool startupOpen = m_ui.startupWindowOpen();
    const bool firstRunOpen = m_ui.firstRunWindowOpen();
    // Idle: nothing queued, or only a failing synchronisation waiting for
    // its pause (the clock still queues the orders to send meanwhile).
    const bool nothingDue = tasks.count() == 0 || (m_syncPacing.pauseMs() > 0 && dueTask().isEmpty());
    // The idle clock advances only while no window is open, a user and a server token are known,
    // and no task is due.
    if (!startupOpen && !firstRunOpen && !m_ui.progressWindowOpen() && !s.currentUserId().isEmpty()
        && !s.serverToken().isEmpty() && nothingDue) {
        idleClockStep(m_tick);
        // m_tick runs 1 to 3601 and starts at 3600, so the first idle step takes the hourly
        // branch. It counts idle passes, not seconds.
        m_tick = m_tick >= 3601 ? 1 : m_tick + 1;
    }
    // While the first-run window is open, each pass only tries a login and returns without pacing.
    // A rejected user id or CNPJ is cleared so that the window can ask again.
    if (firstRunOpen) {
        ensureAddress();
        if (s.serverBaseUrl().isEmpty())
            return;
        if (!s.currentUserId().isEmpty()) {
            if (!s.Login(QStringLiteral("N"), s.currentUserId()))
                s.setCurrentUserId(QString());
        } else if (!s.firstRunCnpj().isEmpty()) {
            if (!s.Login(s.firstRunCnpj(), QStringLiteral("N")))
                s.setFirstRunCnpj(QString());
        }
        return;
    }
    if (!s.currentUserId().isEmpty()) {
        // After a failure the server is left alone for the pause; the red
        // strip keeps showing the failure meanwhile.
        if (!m_pacing.due())
            return;
        ensureAddress();
        bool ok = true;
        if (!s.serverToken().isEmpty()) {
            tasks.takeBlanksAndPeek();
            const QString task = dueTask();
            // A failing synchronisation leaves `ok` true, so it raises only its own pause and
            // never the pause of the whole pass.
            if (!task.isEmpty() && isSynchronisation(task)) {
                // Its failures are paced on their own, so that the other
                // tasks are not held back by them.
                if (runTask(task)) {
                    m_syncPacing.succeeded();
                    // Every table came through: a refusal seen before is
                    // over, and shown again should it come back.
                    if (task != QLatin1String("AtualizaEstoque"))
                        forgetSynchronisationRefusals();
                } else if (!m_finish) {
                    // A failure during a finish request is usually the cancelled call, so it is
                    // not counted against the pacing.
                    m_syncPacing.failed();
                    if (!s.stripShowsFailure())
                        m_ui.stripFailure();
                    qCWarning(lcSync) << "The synchronisation failed; next try in" << m_syncPacing.pauseMs()
                                      << "ms, after the other tasks";
                }
            } else if (!task.isEmpty()) {
                ok = runTask(task);
            }
        } else if (startupOpen) {
            // With the start-up window marked no-close and tasks waiting, a failed login drops the
            // whole queue.
            if (m_ui.startupWindowNoClose() && tasks.count() > 0 && !s.Login(QStringLiteral("N"), s.currentUserId()))
                tasks.clear();
        } else {
            // Without a server token, a plain pass only logs in, and a failed login counts as a
            // failed pass.
            ok = s.Login(QStringLiteral("N"), s.currentUserId());
        }
        if (ok) {
            m_pacing.succeeded();
        } else if (!m_finish) {
            m_pacing.failed();
            if (!s.stripShowsFailure())
                m_ui.stripFailure();
            qCWarning(lcSync) << "A pass with the server failed; next try in" << m_pacing.pauseMs() << "ms";
        }
        return;
    }
    // With no user known, the token is dropped and the first-run window is asked for in its loop
    // form, which does nothing while a start window is open.
    s.setServerToken(QString());
    m_ui.showFirstRunWindow(true);
}

void TTred_Comunica::afterSynchronisation()
{
    // This runs after a failed synchronisation as well, so the progress window always closes.
    // Banners are rebuilt only when a download flagged a change, and the flag is then cleared.
    m_ui.reloadSettings();
    if (m_operations->FAtualizaBanners) {
        m_ui.rebuildBanners();
        m_operations->FAtualizaBanners = false;
    }
    m_ui.closeProgressWindow();
}

bool TTred_Comunica::runTask(const QString &task)
{
    WorkerTaskList &tasks = WorkerTaskList::instance();
    SyncOperations &op = *m_operations;
    ServerSession &s = *m_session;
    if (task == kAtualizaGeral || task == QLatin1String("AtualizaDados") || task == QLatin1String("AtualizaEstoque")) {
        // The stock-only synchronisation skips both file downloads. The && chain stops at the
        // first failing step and leaves the task queued.
        const bool full = task != QLatin1String("AtualizaEstoque");
        QElapsedTimer clock;
        clock.start();
        qCInfo(lcSync).noquote() << "Synchronisation" << task << "started at" << Clock::now().toString(Qt::ISODate);
        op.FAtualizaBanners = false;
        bool ok = op.BuscaVersao();
        if (ok && full)
            ok = op.BuscaArquivosFirebird() && op.BuscaArquivos();
        ok = ok && op.AtualizacaoTabelas(task) && op.BuscaBannersPromocional() && op.BuscaBanners();
        if (ok) {
            try {
                // A failure to record the moment is only logged: the task still counts as done and
                // is removed.
                db::SettingsStore(s.database()).markSynchronised(full);
            } catch (const db::DbError &e) {
                qCWarning(lcSync) << "Recording the synchronisation's moment failed:" << e.message();
            }
            tasks.remove(task);
            m_ui.productListStale();
            qCInfo(lcSync).noquote() << "Synchronisation" << task << "ended at" << Clock::now().toString(Qt::ISODate)
                                     << QStringLiteral("(%1 s)").arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1);
        } else {
            qCWarning(lcSync).noquote() << "Task" << task << "did not complete; it stays queued";
        }
        afterSynchronisation();
        return ok;
    }
    bool ok = true;
    // A name that matches none of these leaves `ok` true, so it is removed from the queue without
    // running anything.
    if (task == QLatin1String("BuscaArquivos"))
        ok = op.BuscaArquivos();
    else if (task == QLatin1String("EnviaPedidos"))
        ok = op.EnviaPedidos();
    else if (task == QLatin1String("BuscaRetornos") || task == QLatin1String("BuscaRetornosNotas"))
        ok = op.BuscaRetornos(task);
    else if (task == QLatin1String("ValidaUsuario"))
        ok = s.ValidaUsuario();
    if (ok)
        tasks.remove(task);
    else
        qCWarning(lcSync).noquote() << "Task" << task << "did not complete; it stays queued";
    return ok;
}

void TTred_Comunica::idleClockStep(int n)
{
    WorkerTaskList &tasks = WorkerTaskList::instance();
    QSqlDatabase db = m_session.load()->database();
    const QDate today = Clock::today();
    // Statuses of the orders dated `since` or later in one of `wanted`, by
    // status; none when they cannot be read (asked again at the next tick).
    auto orderStatuses = [&](const QStringList &wanted, const QDate &since) {
        QStringList statuses;
        try {
            for (const QSqlRecord &r : order::OrderStore(db).ordersInStatus(wanted, since))
                statuses << r.value(QStringLiteral("STATUS")).toString();
        } catch (const db::DbError &e) {
            qCWarning(lcSync) << "idle clock: orders not read:" << e.message();
        }
        return statuses;
    };
    // Branches are exclusive: n = 3600 takes only the hourly branch, n = 1800 the ten-minute
    // branch, and n = 120 the one-minute branch.
    if (n % 3600 == 0) {
        tasks.append(QStringLiteral("ValidaUsuario"));
        if (!orderStatuses({QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("J")}, today.addDays(-2)).isEmpty())
            tasks.append(QStringLiteral("BuscaRetornosNotas"));
        if (!orderStatuses({QStringLiteral("F")}, today.addDays(-30)).isEmpty())
            tasks.append(QStringLiteral("BuscaRetornos"));
    } else if (n % 600 == 0) {
        tasks.append(QStringLiteral("ValidaUsuario"));
        std::optional<db::RefreshMoments> moments;
        try {
            moments = db::SettingsStore(db).refreshMoments();
        } catch (const db::DbError &e) {
            qCWarning(lcSync) << "Reading the refresh moments failed:" << e.message();
        }
        if (moments) {
            // A full synchronisation dated today only leads to a stock refresh when the stock
            // refresh is valid and over an hour old. A missing or older full synchronisation
            // queues a full one. Moments that cannot be read queue nothing.
            if (moments->full.isValid() && today <= moments->full.date()) {
                if (moments->stock.isValid() && moments->stock < Clock::now().addSecs(-3600)
                    && !tasks.contains(QStringLiteral("Atualiza")))
                    tasks.append(QStringLiteral("AtualizaEstoque"));
            } else {
                tasks.append(kAtualizaGeral);
            }
        }
    } else if (n % 60 == 0) {
        const QStringList statuses = orderStatuses(
            {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")}, today.addDays(-30));
        // One task is appended for each matching order. Status E is followed only on ticks that
        // are multiples of 300 (for example 300 or 900), because 600 and 3600 take the other
        // branches.
        for (const QString &status : statuses) {
            if (status == QLatin1String("C"))
                tasks.append(QStringLiteral("EnviaPedidos"));
            else if (status == QLatin1String("D") || (status == QLatin1String("E") && n % 300 == 0))
                tasks.append(QStringLiteral("BuscaRetornos"));
        }
    }
}

} // namespace quorvel::sync
