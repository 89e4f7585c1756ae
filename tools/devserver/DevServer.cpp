/*
 * Serves ServerCore over HTTP with cpp-httplib on a background thread. Each request, whatever its
 * method, is turned into an HttpRequest and answered by the core. The reply's fault settings are
 * then played out: a delay, a connection closed without an answer, or a body sent one byte at a
 * time. start binds the port and waits until the listener runs; stop raises a shared stopping flag
 * before stopping the listener, so that waiting handlers and drip writers finish and the thread
 * can be joined.
 */
#include "DevServer.h"

#include "base/Clock.h"

#include <httplib.h>

#include <QDir>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace quorvel::devserver {

namespace {

// Returns the port of an IPv4 or IPv6 socket address in host byte order, or -1 for any other
// address family.
int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

} // namespace

// The handler does not get the socket, so it is found among the process's
// descriptors by its two ports.
void dropConnection(const httplib::Request &request)
{
    // /proc/self/fd lists the process's open descriptors by number. Entries that are not connected
    // sockets fail getsockname or getpeername and are skipped.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            continue;
        // Matching uses only the local and peer ports, and only the first match is shut. shutdown
        // ends the connection in both directions without closing the descriptor.
        if (portOf(local) == request.local_port && portOf(peer) == request.remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

// Builds the data with makeServerData from the options' scale and seed and Clock::today(), then
// delegates to the other constructor.
DevServer::DevServer(const DevServerOptions &options)
    : DevServer(options, makeServerData(options.scale, options.seed, Clock::today()))
{
}

DevServer::DevServer(const DevServerOptions &options, ServerData data)
    : m_options(options), m_core(std::make_unique<ServerCore>(options, std::move(data)))
{
}

DevServer::~DevServer()
{
    stop();
}

QString DevServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_options.host).arg(m_port);
}

bool DevServer::isRunning() const
{
    return m_http && m_http->is_running();
}

// Returns true at once when already started. It fails before binding when the core reports an
// updates error, copying that message to error.
bool DevServer::start(QString *error)
{
    if (m_http)
        return true;
    if (!m_core->updatesError().isEmpty()) {
        if (error)
            *error = m_core->updatesError();
        return false;
    }
    // A dropped connection must not end the process when the server then
    // writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    m_stopping = false;
    m_http = std::make_unique<httplib::Server>();
    auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        HttpRequest request;
        request.method = QByteArray::fromStdString(req.method);
        request.path = QString::fromStdString(req.path);
        request.authorization = QByteArray::fromStdString(req.get_header_value("Authorization"));
        request.body = QByteArray::fromStdString(req.body);
        const HttpReply reply = m_core->handle(request);
        // Waits in 100 ms steps, so a 3-second delay takes 30 steps; a silent reply waits until
        // stop raises m_stopping, and stopping cuts every wait short.
        for (int waited = 0; (reply.silent || waited < reply.delaySeconds * 10) && !m_stopping; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Silent and dropped replies both close the connection without an answer. The 500 status
        // is only for the library; the client sees the connection end.
        if (reply.silent) {
            dropConnection(req);
            res.status = 500;
            return;
        }
        if (reply.drop) {
            dropConnection(req);
            res.status = 500;
            return;
        }
        res.status = reply.status;
        if (reply.dripMs > 0) {
            // A server that never quite finishes: one byte, a pause, the next.
            const int pauseMs = reply.dripMs;
            const std::string body = reply.body.toStdString();
            // The body is copied into the provider so that it outlives the handler. Each call
            // sleeps, writes the one byte at the offset asked for and returns, so a 10-byte body
            // at 200 ms takes about two seconds. Returning false once stopping begins ends the
            // transfer.
            res.set_content_provider(body.size(), reply.contentType.toStdString(),
                                     [this, body, pauseMs](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (m_stopping)
                                             return false;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                                         return sink.write(body.data() + offset, 1);
                                     });
            return;
        }
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    };
    // Idle connections are closed after a second, so that stopping does not
    // wait long for them; clients simply open a new connection.
    m_http->set_keep_alive_timeout(1);
    // The library's default shares the port with any other listener
    // (SO_REUSEPORT): two servers on one port would answer each other's
    // clients. Only a port left in TIME_WAIT may be taken again.
    m_http->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void *>(&yes), sizeof(yes));
    });
    // Every path under these four methods goes to the same handler; all routing is left to the
    // core.
    m_http->Get(".*", handler);
    m_http->Post(".*", handler);
    m_http->Put(".*", handler);
    m_http->Delete(".*", handler);
    const std::string host = m_options.host.toStdString();
    // Port 0 lets the system pick a free port, which bind_to_any_port returns. A fixed port that
    // cannot be bound becomes -1.
    if (m_options.port == 0) {
        m_port = m_http->bind_to_any_port(host);
    } else {
        m_port = m_http->bind_to_port(host, m_options.port) ? m_options.port : -1;
    }
    if (m_port <= 0) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2").arg(m_options.host).arg(m_options.port);
        // On failure the server object is dropped, so a later start builds a fresh one.
        m_http.reset();
        m_port = 0;
        return false;
    }
    // The core is told the port actually bound, which differs from the option when that was 0.
    m_core->setPort(m_port);
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // Blocks until the listener reports that it is running, so a request sent as soon as start
    // returns finds it listening.
    while (!m_http->is_running() && m_thread.joinable())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void DevServer::stop()
{
    if (!m_http)
        return;
    // The flag is raised first so that handlers sleeping through a delay or silence, and drip
    // providers, return before the library waits for them. The listener then stops, and its thread
    // is joined before the server object is freed.
    m_stopping = true;
    m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_http.reset();
}

} // namespace quorvel::devserver
