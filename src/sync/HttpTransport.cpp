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
        req.setTransferTimeout(request.timeoutMs);
        QNetworkReply *reply = nullptr;
        if (request.method == "POST") {
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            reply = manager.post(req, request.body);
        } else {
            reply = manager.get(req);
        }
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        if (answer.status == 0)
            answer.errorText = reply->errorString();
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
