#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace quorvel::sync {

struct HttpRequest
{
    QByteArray method = "GET"; // GET or POST
    QString url;
    QByteArray body;           // JSON text; empty for none
    QString bearerToken;       // empty for none
    int timeoutMs = 30000;     // for the whole exchange, not per read
    qsizetype maxBodyBytes = 128 * 1024 * 1024; // a longer answer is cut off: no answer
    bool identityEncoding = false; // directory calls and the login
};

struct HttpAnswer
{
    int status = 0;          // 0: no HTTP answer (transport error)
    QByteArray body;
    QString errorText;       // transport error text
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
// that has not ended `timeoutMs` after it began, or whose body grows past
// `maxBodyBytes`, is aborted and counts as a transport error: a server that
// sends one byte at a time cannot hold the worker.
std::unique_ptr<HttpTransport> makeNetworkTransport();

} // namespace quorvel::sync
