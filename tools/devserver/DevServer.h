#pragma once

#include "DevServerOptions.h"
#include "ServerCore.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
}

namespace quorvel::devserver {

// Closes the connection a request came in on, before any byte of an answer:
// the client sees the connection dropped.
void dropConnection(const httplib::Request &request);

// The reference server on a loopback port: ServerCore behind cpp-httplib.
//
//   DevServer server(options);          // generates the demo data
//   if (!server.start(&error)) ...;     // binds (port 0: a free one) and serves
//   server.baseUrl();                   // "http://127.0.0.1:PORT"
//   server.stop();                      // also done by the destructor
class DevServer
{
public:
    explicit DevServer(const DevServerOptions &options);
    DevServer(const DevServerOptions &options, ServerData data);
    ~DevServer();

    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;
    int port() const { return m_port; }
    QString baseUrl() const;
    ServerCore &core() { return *m_core; }

private:
    DevServerOptions m_options;
    std::unique_ptr<ServerCore> m_core;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
};

} // namespace quorvel::devserver
