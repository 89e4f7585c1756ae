#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvel::sync {

// Lets another thread end the server calls of a worker: an exchange in
// flight returns at once as a transport error, a pause between attempts
// ends, and later exchanges do not start. Used when the program closes.
class Cancellation
{
public:
    void cancel();
    bool cancelled() const;
    // Waits `ms` milliseconds or until cancelled; false when cancelled.
    bool sleep(int ms);
    // `hook` runs on the cancelling thread when cancel() comes while it is
    // set (and at once when already cancelled).
    void setHook(std::function<void()> hook);
    void clearHook();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::function<void()> m_hook;
};

struct HttpRequest
{
    QByteArray method = "GET"; // GET or POST
    QString url;
    QByteArray body;           // JSON text; empty for none
    QString bearerToken;       // empty for none
    int timeoutMs = 30000;     // for the whole exchange, not per read
    qsizetype maxBodyBytes = 128 * 1024 * 1024; // a longer answer is refused: no answer
    bool identityEncoding = false; // directory calls and the login
    std::shared_ptr<Cancellation> cancellation; // none: the exchange cannot be ended early
};

struct HttpAnswer
{
    HttpAnswer() = default;
    HttpAnswer(int status_, QByteArray body_, QString errorText_ = QString())
        : status(status_), body(std::move(body_)), errorText(std::move(errorText_))
    {
    }

    int status = 0;          // 0: no HTTP answer (transport error)
    QByteArray body;         // may be mapped from `bodyFile`: valid while the answer lives
    QString errorText;       // transport error text
    bool tooLarge = false;   // refused for its size (status 0)
    bool cancelled = false;  // ended by the cancellation (status 0)
    std::shared_ptr<QFile> bodyFile; // keeps a mapped `body` valid
};

// One synchronous HTTP exchange on the calling thread.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    virtual HttpAnswer send(const HttpRequest &request) = 0;
};

// QNetworkAccessManager-based transport: a fresh manager per call, cookies
// kept, redirects followed, 500 answers returned as answers. An exchange
// that has not ended `timeoutMs` after it began, or whose body grows (or is
// announced) past `maxBodyBytes`, is aborted and counts as a transport
// error: a server that sends one byte at a time cannot hold the worker.
// The body is written to a file in `bodyFolder` (the system's temporary
// folder when empty) as it arrives and handed back mapped from it, so a
// large answer is not held in memory twice; leftovers of a killed process
// in that folder are removed when the transport is made.
std::unique_ptr<HttpTransport> makeNetworkTransport(const QString &bodyFolder = QString());

} // namespace quorvel::sync
