/*
 * Support for server-session tests. RecordingUi keeps what the worker reports. ScriptedTransport
 * logs each request into a TransportLog it shares with the test and asks the log's handler for the
 * answer. SyncHarness wires both into a ServerSession with a token, and insertRow and cell write
 * and read test rows. The session owns the transport, but the test keeps the log, so it can set
 * the handler and read the requests afterwards.
 */
#pragma once

// A server session on a test database with a scripted HTTP transport and a
// user-interface stand-in that records what the worker hands over.

#include "db/Connection.h"
#include "sync/HttpTransport.h"
#include "sync/ServerSession.h"
#include "sync/WireFormat.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quorvel::test {

struct RecordingUi : sync::WorkerUi
{
    QList<QPair<QString, QString>> alerts; // text, action
    QStringList startMessages;
    int ordersChangedCount = 0;
    void alert(const QString &text, const QString &action) override { alerts.append({text, action}); }
    // Only counted, so a test can check how often the order list was signalled.
    void ordersChanged() override { ++ordersChangedCount; }
    void startWindowMessage(const QString &text) override { startMessages << text; }
    QStringList alertTexts() const
    {
        QStringList out;
        for (const auto &a : alerts)
            out << a.first;
        return out;
    }
};

struct TransportLog
{
    QList<sync::HttpRequest> requests;
    // Decides every answer; a test may replace it between requests.
    std::function<sync::HttpAnswer(const sync::HttpRequest &)> handler;
};

class ScriptedTransport : public sync::HttpTransport
{
public:
    explicit ScriptedTransport(std::shared_ptr<TransportLog> log) : m_log(std::move(log)) {}
    sync::HttpAnswer send(const sync::HttpRequest &request) override
    {
        m_log->requests << request;
        // Without a handler each request gets a default-constructed answer, after it has been
        // logged.
        return m_log->handler ? m_log->handler(request) : sync::HttpAnswer{};
    }

private:
    std::shared_ptr<TransportLog> m_log;
};

inline sync::HttpAnswer answer(int status, const QByteArray &body)
{
    sync::HttpAnswer a;
    a.status = status;
    a.body = body;
    return a;
}

// Builds an answer with no status or body, only the error text of a closed connection.
inline sync::HttpAnswer dropped()
{
    sync::HttpAnswer a;
    a.errorText = QStringLiteral("Connection closed");
    return a;
}

struct SyncHarness
{
    RecordingUi ui;
    std::shared_ptr<TransportLog> log = std::make_shared<TransportLog>();
    std::unique_ptr<sync::ServerSession> session;

    explicit SyncHarness(QSqlDatabase db)
    {
        // The ConnectionValues singleton is cleared here and in the destructor, so values from one
        // test do not reach the next.
        sync::ConnectionValues::instance().clear();
        sync::ServerConfig config;
        config.directoryUrl = QStringLiteral("http://127.0.0.1:1");
        config.directoryUser = QStringLiteral("diretorio");
        config.directoryPassword = QStringLiteral("senha");
        config.apiUser = QStringLiteral("api");
        config.apiPassword = QStringLiteral("senha-api");
        session = std::make_unique<sync::ServerSession>(db, ui, std::make_unique<ScriptedTransport>(log), config,
                                                        QStringLiteral("Brenvale"));
        // A test that clears the token or URL can call connect again to sign the session back in.
        connect();
    }
    ~SyncHarness() { sync::ConnectionValues::instance().clear(); }

    void connect()
    {
        session->setServerBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        session->setServerToken(QStringLiteral("token-1"));
    }

    nlohmann::ordered_json body(int i) const
    {
        // Parses the i-th logged request's body. An empty or non-JSON body throws from the parser,
        // and i must be below the number of logged requests.
        return nlohmann::ordered_json::parse(log->requests.at(i).body.toStdString());
    }
};

// Inserts one row; column names are the test's own constants.
inline void insertRow(const QSqlDatabase &db, const QString &table, const QVariantMap &values)
{
    // Each column gets a placeholder of its own name, so the values can be bound by key in the
    // second loop.
    QStringList columns, holders;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        columns << it.key();
        holders << QLatin1Char(':') + it.key();
    }
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(QLatin1Char(',')), holders.join(QLatin1Char(',')))))
        throw db::DbError(q.lastError().text());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw db::DbError(q.lastError().text());
}

inline QVariant cell(const QSqlDatabase &db, const QString &sql, const QString &pedidoId)
{
    // The SQL must use the :id placeholder, which receives pedidoId.
    return db::scalar(db, sql, {{":id", pedidoId}});
}

} // namespace quorvel::test
