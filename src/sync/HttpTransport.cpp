#include "sync/HttpTransport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace quorvel::sync {

namespace {

class NetworkTransport : public HttpTransport
{
public:
    HttpAnswer send(const HttpRequest &request) override
    {
        QNetworkAccessManager manager;
        manager.setCookieJar(new QNetworkCookieJar(&manager));
        QNetworkRequest req{QUrl(request.url)};
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        req.setRawHeader("Accept", "application/json;q=0.9,text/plain;q=0.9,text/html");
        req.setRawHeader("Accept-Charset", "UTF-8");
        if (request.identityEncoding)
            req.setRawHeader("Accept-Encoding", "identity");
        if (!request.bearerToken.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());

        QNetworkReply *reply = nullptr;
        if (request.method == "POST") {
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            reply = manager.post(req, request.body);
        } else {
            reply = manager.get(req);
        }
        QEventLoop loop;
        QByteArray body;
        QString failure;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            body += reply->readAll();
            if (body.size() > request.maxBodyBytes && failure.isEmpty()) {
                failure = QStringLiteral("resposta maior que %1 bytes").arg(request.maxBodyBytes);
                reply->abort();
            }
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            if (failure.isEmpty())
                failure = QStringLiteral("sem resposta completa em %1 ms").arg(request.timeoutMs);
            reply->abort();
        });
        deadline.start(qMax(1, request.timeoutMs));
        loop.exec();
        deadline.stop();
        HttpAnswer answer;
        if (failure.isEmpty()) {
            body += reply->readAll();
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            answer.body = std::move(body);
            if (answer.status == 0)
                answer.errorText = reply->errorString();
        } else {
            answer.errorText = failure; // status 0: no answer
        }
        reply->deleteLater();
        return answer;
    }
};

} // namespace

std::unique_ptr<HttpTransport> makeNetworkTransport()
{
    return std::make_unique<NetworkTransport>();
}

} // namespace quorvel::sync
