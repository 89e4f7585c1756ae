#pragma once

// A stand-in for the distributor's server: answers per operation name and a
// log of what the client sent, plus a WorkerUi that records the hand-offs.

#include "sync/HttpTransport.h"
#include "sync/ServerSession.h"
#include "sync/WorkerUi.h"

#include <QHash>
#include <QMetaType>
#include <QTest>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(nlohmann::ordered_json)

namespace nlohmann {
// Failure messages of QCOMPARE show the JSON text.
inline char *toString(const ordered_json &value)
{
    return qstrdup(value.dump().c_str());
}
} // namespace nlohmann

namespace quorvel::test {

struct FakeServer
{
    struct Sent
    {
        QString operation;
        nlohmann::ordered_json body;
        QString token;
    };

    // Operation name ("CheckVersao"...) -> status and JSON body. An
    // operation without an answer gets no HTTP answer at all.
    struct Reply
    {
        int status = 200;
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
    };
    QHash<QString, Reply> replies;
    // Asked for operations without a fixed reply.
    std::function<Reply(const QString &operation, const QByteArray &body)> handler;
    QList<Sent> sent;

    QStringList operations() const
    {
        QStringList out;
        for (const Sent &s : sent)
            out << s.operation;
        return out;
    }

    class Transport : public sync::HttpTransport
    {
    public:
        explicit Transport(FakeServer &server) : m_server(server) {}
        sync::HttpAnswer send(const sync::HttpRequest &request) override
        {
            const QString operation = request.url.section(QLatin1Char('/'), -1);
            Sent sent{operation, nlohmann::ordered_json::object(), request.bearerToken};
            if (!request.body.isEmpty())
                sent.body = nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
            m_server.sent << sent;
            sync::HttpAnswer answer;
            const auto it = m_server.replies.constFind(operation);
            if (it == m_server.replies.constEnd() && !m_server.handler)
                return answer;
            const Reply reply = it != m_server.replies.constEnd() ? *it : m_server.handler(operation, request.body);
            answer.status = reply.status;
            answer.body = QByteArray::fromStdString(reply.body.dump());
            return answer;
        }

    private:
        FakeServer &m_server;
    };

    std::unique_ptr<sync::HttpTransport> transport() { return std::make_unique<Transport>(*this); }
};

class RecordingUi : public sync::WorkerUi
{
public:
    QStringList messages;
    QStringList startMessages;
    struct Restart
    {
        QString message;
        QString executable;
    };
    QList<Restart> restarts;
    QStringList alerts;

    void progressMessage(const QString &text) override { messages << text; }
    void alert(const QString &text, const QString &) override { alerts << text; }
    void startWindowMessage(const QString &text) override { startMessages << text; }
    void restartProgram(const QString &message, const QString &executable) override
    {
        restarts << Restart{message, executable};
    }
    bool progressWindowOpen() override { return true; }
};

// A session on `db` talking to `server`, signed in with a token.
inline std::unique_ptr<sync::ServerSession> makeSession(QSqlDatabase db, sync::WorkerUi &ui, FakeServer &server)
{
    auto session = std::make_unique<sync::ServerSession>(db, ui, server.transport(), sync::ServerConfig{},
                                                         QStringLiteral("Brenvale"));
    sync::ConnectionValues::instance().clear();
    session->setServerBaseUrl(QStringLiteral("http://fake.invalid"));
    session->setServerToken(QStringLiteral("token-1"));
    return session;
}

} // namespace quorvel::test
