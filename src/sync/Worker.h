#pragma once

#include "sync/RetryPacing.h"
#include "sync/ServerSession.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

namespace quorvel::sync {

// The operations the task chains run. Each returns success; a failure stops
// its chain and leaves the task queued.
class SyncOperations
{
public:
    virtual ~SyncOperations() = default;
    virtual bool BuscaVersao() { return true; }
    virtual bool BuscaArquivosFirebird() { return true; }
    virtual bool BuscaArquivos() { return true; }
    virtual bool AtualizacaoTabelas(const QString & /*task*/) { return true; }
    virtual bool BuscaBannersPromocional() { return true; }
    virtual bool BuscaBanners() { return true; }
    virtual bool EnviaPedidos() { return true; }
    virtual bool BuscaRetornos(const QString & /*task*/) { return true; }
    // Set by the banner downloads when banner files changed.
    bool FAtualizaBanners = false;
};

// The worker thread: the only place that talks to the server. It runs on its
// own database connection and hands every window change to `ui`.
class TTred_Comunica : public QThread
{
    Q_OBJECT
public:
    // `makeOperations` is called on the worker thread with its session.
    using OperationsFactory = std::function<std::unique_ptr<SyncOperations>(ServerSession &)>;
    using TransportFactory = std::function<std::unique_ptr<HttpTransport>()>;

    TTred_Comunica(WorkerUi &ui, QString databasePath, QString companyName, OperationsFactory makeOperations = {},
                   TransportFactory makeTransport = {});
    ~TTred_Comunica() override;

    void FinishThreadExecution();
    int FTimeOut = 1000;

    // The session, once the thread runs (for the first-run window).
    ServerSession *session() const { return m_session.load(); }

    // One pass of the loop and the start steps, for tests driving the
    // worker on their own thread.
    void startSteps();
    void pass();
    // Runs one task's chain; false when it failed (the task stays queued).
    bool runTask(const QString &task);
    // The pacing of retries after a failed pass (see RetryPacing); tests
    // give it their own clock, which the synchronisations' pacing reads too.
    RetryPacing &retryPacing() { return m_pacing; }
    // The pacing of the synchronisation tasks alone: a failing
    // synchronisation waits for its pause behind the other tasks.
    const RetryPacing &synchronisationPacing() const { return m_syncPacing; }
    // The task a pass would run now: the first queued one, except that a
    // synchronisation that failed goes behind every other task and waits
    // for its pause. Empty when none is due.
    QString dueTask() const;
    static bool isSynchronisation(const QString &task);
    int tick() const { return m_tick; }
    // The start steps ran and no pass is running now.
    bool idle() const { return m_started && !m_busy; }

    static QString programVersion();

protected:
    void run() override;

private:
    void ensureAddress();
    void idleClockStep(int n);
    void afterSynchronisation();

    WorkerUi &m_ui;
    QString m_databasePath;
    QString m_companyName;
    QString m_connectionName;
    OperationsFactory m_makeOperations;
    TransportFactory m_makeTransport;
    std::atomic<ServerSession *> m_session{nullptr};
    std::unique_ptr<ServerSession> m_ownedSession;
    std::unique_ptr<SyncOperations> m_operations;
    std::atomic<bool> m_finish{false};
    // Ends a server call in flight when the thread is asked to finish.
    std::shared_ptr<Cancellation> m_cancel = std::make_shared<Cancellation>();
    QMutex m_waitMutex;
    QWaitCondition m_tick_event;
    int m_tick = 3600;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_busy{false};
    RetryPacing m_pacing;
    RetryPacing m_syncPacing{[this] { return m_pacing.nowMs(); }};

public:
    // Prepares the session and operations on the calling thread (run() does
    // it itself); tests call it before startSteps()/pass().
    bool prepare();
    void release();
};

} // namespace quorvel::sync
