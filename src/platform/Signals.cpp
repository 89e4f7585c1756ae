/*
 * Blocks SIGTERM, SIGINT and SIGHUP and turns their arrival into QCoreApplication::quit. A
 * detached thread takes a signal with sigwait and writes one byte to a socket pair. A
 * QSocketNotifier watches the reading end in the application's thread and quits. The mask is set
 * in the calling thread, and only threads started after it inherit it.
 */
#include "platform/Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quorvel::platform {

namespace {
// Socket pair ends, -1 until it is created; a second call returns early once it exists.
int g_pipe[2] = {-1, -1};
bool g_blocked = false;

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // The end of the user's session (logout, a closed terminal).
    sigaddset(&set, SIGHUP);
    return set;
}
} // namespace

void blockTerminationSignals()
{
    // Repeated calls do nothing after the first.
    if (g_blocked)
        return;
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_blocked = true;
}

void quitOnTerminationSignals()
{
    blockTerminationSignals();
    // When socketpair fails, no waiting thread is started and the signals simply stay blocked.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        // Disabled after the first byte, so a later signal does not quit a second time.
        notifier->setEnabled(false);
        char c;
        [[maybe_unused]] auto n = ::read(g_pipe[0], &c, 1);
        QCoreApplication::quit();
    });
    std::thread([] {
        const sigset_t set = terminationSet();
        int signal = 0;
        // The thread takes one signal and then ends.
        if (sigwait(&set, &signal) == 0) {
            char c = 1;
            [[maybe_unused]] auto n = ::write(g_pipe[1], &c, 1);
        }
    }).detach();
}

} // namespace quorvel::platform
