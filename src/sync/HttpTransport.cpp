/*
 * Implements the cancellation flag and the network transport declared with it. Cancellation keeps
 * a flag, a condition variable and an optional hook under one mutex, so cancel() from another
 * thread wakes sleep() and runs the hook. send() checks the flag, opens a temporary body file,
 * starts a GET or POST on a fresh QNetworkAccessManager, and runs a local event loop in receive().
 * The loop runs until the reply finishes, fails, grows too large, times out or is cancelled;
 * takeBody() then hands the file back, mapped or read. The hook is set only while receive() waits,
 * and cleared before its event loop is destroyed.
 */
#include "sync/HttpTransport.h"

#include "base/Log.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#include <chrono>

namespace quorvel::sync {

// The hook runs while the mutex is held, so it must not call back into this object, or the thread
// would lock itself.
void Cancellation::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_hook)
        m_hook();
    m_wake.notify_all();
}

bool Cancellation::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// A negative wait counts as zero; the predicate returns at once when cancel() came earlier and
// ignores spurious wakeups.
bool Cancellation::sleep(int ms)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)), [this] { return m_cancelled; });
    return !m_cancelled;
}

void Cancellation::setHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
    // A hook set after cancel() runs at once, so a cancel arriving between the check in send() and
    // this call still ends the exchange.
    if (m_cancelled && m_hook)
        m_hook();
}

void Cancellation::clearHook()
{
    std::lock_guard lock(m_mutex);
    m_hook = nullptr;
}

namespace {

const QString kBodyFilePrefix = QStringLiteral("resposta-");

class NetworkTransport : public HttpTransport
{
public:
    // Files with the body prefix in this folder are deleted when the transport is made, hidden
    // ones included; an empty folder skips this, so the system's temporary folder is left alone.
    explicit NetworkTransport(QString folder) : m_folder(std::move(folder))
    {
        if (m_folder.isEmpty())
            return;
        QDir().mkpath(m_folder);
        // Bodies of a process that was killed while it received them.
        const QDir dir(m_folder);
        for (const QString &name : dir.entryList({kBodyFilePrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(name));
    }

    HttpAnswer send(const HttpRequest &request) override
    {
        HttpAnswer answer;
        // An exchange cancelled before it starts returns without touching the network.
        if (request.cancellation && request.cancellation->cancelled()) {
            answer.cancelled = true;
            answer.errorText = QStringLiteral("cancelada: o aplicativo está sendo fechado");
            return answer;
        }
        const std::shared_ptr<QTemporaryFile> file = openBodyFile(request, answer);
        if (!file)
            return answer;

        // The jar belongs to the manager, so cookies last only for this exchange and its
        // redirects.
        QNetworkAccessManager manager;
        manager.setCookieJar(new QNetworkCookieJar(&manager));
        const QNetworkRequest req = networkRequest(request);
        QNetworkReply *reply = nullptr;
        // Any method other than POST is sent as GET.
        if (request.method == "POST")
            reply = manager.post(req, request.body);
        else
            reply = manager.get(req);
        qint64 received = 0;
        const QString failure = receive(request, reply, *file, answer, received);
        if (failure.isEmpty()) {
            answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // No failure but no status means the reply ended without an HTTP answer; the reply's
            // own error text explains why.
            if (answer.status == 0)
                answer.errorText = reply->errorString();
            // With no bytes received, the body stays empty and no file is kept.
            if (received > 0)
                takeBody(file, received, answer);
        } else {
            answer.errorText = failure; // status 0: no answer
            if (answer.tooLarge)
                qCWarning(lcSync).noquote() << "The answer of" << request.url << "was refused:" << failure;
        }
        reply->deleteLater();
        return answer;
    }

private:
    // The file the body is written to as it arrives, or nothing (with the
    // reason in the answer).
    std::shared_ptr<QTemporaryFile> openBodyFile(const HttpRequest &request, HttpAnswer &answer) const
    {
        // QTemporaryFile replaces the XXXXXX with a unique suffix and removes the file when its
        // last owner releases it, which may be an answer holding the mapped body.
        auto file = std::make_shared<QTemporaryFile>(
            QDir(m_folder.isEmpty() ? QDir::tempPath() : m_folder).filePath(kBodyFilePrefix + QStringLiteral("XXXXXX")));
        if (!file->open()) {
            answer.errorText = QStringLiteral("arquivo temporário da resposta: ") + file->errorString();
            qCWarning(lcSync).noquote() << "No file for the answer of" << request.url << ":" << file->errorString();
            return nullptr;
        }
        return file;
    }

    static QNetworkRequest networkRequest(const HttpRequest &request)
    {
        QNetworkRequest req{QUrl(request.url)};
        // Redirects are followed, except ones that would go from HTTPS to HTTP.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        req.setRawHeader("Accept", "application/json;q=0.9,text/plain;q=0.9,text/html");
        req.setRawHeader("Accept-Charset", "UTF-8");
        if (request.identityEncoding)
            req.setRawHeader("Accept-Encoding", "identity");
        if (!request.bearerToken.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());
        if (request.method == "POST")
            req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return req;
    }

    // Waits for the reply, writing its body to the file; returns why the
    // exchange failed (empty when it ended), with the bytes received.
    static QString receive(const HttpRequest &request, QNetworkReply *reply, QTemporaryFile &file, HttpAnswer &answer,
                           qint64 &received)
    {
        QEventLoop loop;
        QString failure;
        // Only the first reason is kept; the abort makes the reply finish, which quits the loop.
        auto fail = [&](const QString &why) {
            if (failure.isEmpty())
                failure = why;
            reply->abort();
        };
        auto refuseSize = [&] {
            answer.tooLarge = true;
            fail(QStringLiteral("resposta maior que %1 bytes").arg(request.maxBodyBytes));
        };
        // Everything that arrived goes to the file; past the bound the
        // exchange ends at once.
        auto store = [&] {
            const QByteArray chunk = reply->readAll();
            received += chunk.size();
            // The bound is checked before the chunk is written: with a bound of 100, 90 bytes
            // stored and a chunk of 20, the total of 110 refuses the answer and the chunk is
            // dropped.
            if (received > request.maxBodyBytes) {
                refuseSize();
                return;
            }
            if (!chunk.isEmpty() && file.write(chunk) != chunk.size())
                fail(QStringLiteral("arquivo temporário da resposta: ") + file.errorString());
        };
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Once a failure is recorded, later data is neither counted nor stored.
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (failure.isEmpty())
                store();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
            bool known = false;
            // An announced Content-Length over the bound refuses the answer before its body
            // arrives; an answer with no length is checked only as it grows.
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && announced > request.maxBodyBytes && failure.isEmpty())
                refuseSize();
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop,
                         [&] { fail(QStringLiteral("sem resposta completa em %1 ms").arg(request.timeoutMs)); });
        if (request.cancellation) {
            request.cancellation->setHook([&loop, &fail, &answer] {
                // Runs on the cancelling thread: the abort is handed to this one.
                QMetaObject::invokeMethod(
                    &loop,
                    [&fail, &answer] {
                        answer.cancelled = true;
                        fail(QStringLiteral("cancelada: o aplicativo está sendo fechado"));
                    },
                    Qt::QueuedConnection);
            });
        }
        // A zero or negative timeout still arms a 1 ms deadline, never an unbounded wait.
        deadline.start(qMax(1, request.timeoutMs));
        // A reply that has already finished would not emit finished again, so the loop is entered
        // only while it runs.
        if (!reply->isFinished())
            loop.exec();
        // The hook captures this loop and `fail` by reference, so it must be gone before they
        // leave scope.
        if (request.cancellation)
            request.cancellation->clearHook();
        deadline.stop();
        // Bytes still buffered when the reply finished are collected here.
        if (failure.isEmpty())
            store();
        return failure;
    }

    // The answer's body: the file mapped when it can be, read otherwise.
    static void takeBody(const std::shared_ptr<QTemporaryFile> &file, qint64 received, HttpAnswer &answer)
    {
        // Flushed so the mapping or the read sees every byte written; when flushing fails, the
        // body stays empty.
        if (!file->flush())
            return;
        if (uchar *mapped = file->map(0, received)) {
            // fromRawData does not copy: the body points into the mapping, which lives as long as
            // `bodyFile`.
            answer.body = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(received));
            answer.bodyFile = file;
        } else {
            file->seek(0);
            answer.body = file->readAll();
        }
    }

    QString m_folder;
};

} // namespace

std::unique_ptr<HttpTransport> makeNetworkTransport(const QString &bodyFolder)
{
    return std::make_unique<NetworkTransport>(bodyFolder);
}

} // namespace quorvel::sync
