#pragma once

#include "sync/HttpTransport.h"
#include "sync/WorkerUi.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

namespace quorvel::sync {

// Installation settings of the two outside services (Config.ini, [Conexao]).
struct ServerConfig
{
    QString directoryUrl;
    QString directoryUser;
    QString directoryPassword;
    QString apiUser;
    QString apiPassword;

    static ServerConfig fromInstallation();
    // Names of the missing settings; empty when complete.
    QStringList missing() const;
};

// The server's connection values: in memory only, process-wide (the worker
// uses them; the first-run window sets the user id or CNPJ; the home window
// clears them at start). Every value is read and written under the lock the
// object keeps inside.
class ConnectionValues
{
public:
    static ConnectionValues &instance();

    QString serverBaseUrl() const;
    void setServerBaseUrl(const QString &url);
    QString directoryToken() const;
    void setDirectoryToken(const QString &token);
    QString serverToken() const;
    void setServerToken(const QString &token);
    QString currentUserId() const;
    void setCurrentUserId(const QString &id);
    QString firstRunCnpj() const;
    void setFirstRunCnpj(const QString &cnpj);
    // The first-run window starts over: neither a user id nor a CNPJ.
    void clearIdentity();
    void clear();

private:
    QString get(const QString ConnectionValues::*field) const;
    void set(QString ConnectionValues::*field, const QString &value);

    mutable QMutex m_mutex;
    QString m_serverBaseUrl;
    QString m_directoryToken;
    QString m_serverToken;
    QString m_currentUserId;
    QString m_firstRunCnpj;
};

// The common request pattern and the login operations. Lives on the worker thread; CurrentUserId and FirstRunCnpj are
// also set by the first-run window, under the lock.
class ServerSession
{
public:
    ServerSession(QSqlDatabase db, WorkerUi &ui, std::unique_ptr<HttpTransport> transport, ServerConfig config,
                  QString companyName);

    struct Answer
    {
        int status = 0;
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        // The exchange as the transport gave it; its body (mapped from a
        // file) stays valid while the answer lives.
        HttpAnswer http;
        bool ok() const { return status == 200; }
        bool refused() const { return status == 400 || status == 401; }
    };

    // The common request pattern: up to five attempts within one deadline
    // (the call's timeout, for all attempts together), strip reports,
    // forgetting the address, parsing the answer, showing mapped errors. A
    // body refused for its size is not asked for again within the call; a
    // cancelled call returns at once with status 0 and changes nothing.
    Answer request(HttpRequest request, bool forgetAddress = true, bool showErrors = true);
    // A server operation below "/datasnap/rest/TSMExemplo/".
    Answer call(const QString &method, const QByteArray &verb, const nlohmann::ordered_json *body, int timeoutMs,
                bool withToken = true);

    bool BuscaBearrerTarvo();
    bool BuscaBaseURL();
    bool Login(const QString &cnpj, const QString &userId);
    bool ValidaUsuario();
    QString TrataErro(const nlohmann::ordered_json &answer);

    // The start-window message: text, blank, time and "!".
    void showStartMessage(const QString &text);

    // Connection values.
    QString serverBaseUrl() const;
    void setServerBaseUrl(const QString &url);
    QString serverToken() const;
    void setServerToken(const QString &token);
    QString directoryToken() const;
    QString currentUserId() const;
    void setCurrentUserId(const QString &id); // kept only when it is a number
    QString firstRunCnpj() const;
    void setFirstRunCnpj(const QString &cnpj);

    // Ends the call in flight and every later one (the program is closing).
    void setCancellation(std::shared_ptr<Cancellation> cancellation);
    bool cancelled() const { return m_cancellation->cancelled(); }
    // Caps the deadline of every call (0: the operations' own timeouts).
    // Read from QUORVEL_CALL_DEADLINE_MS when the session is made; tests
    // make a silent server's call short with it.
    void setCallDeadlineCap(int ms) { m_deadlineCapMs = ms; }

    // Whether the last strip report of a request was "failure".
    bool stripShowsFailure() const { return m_stripRed; }

    QSqlDatabase database() const { return m_db; }
    WorkerUi &ui() { return m_ui; }
    const ServerConfig &config() const { return m_config; }

    static QString regionFor(const QString &companyName); // "DF", "GO" or empty

private:
    void forgetAddress();
    void commercialWipe();
    bool reportMissingConfig();

    QSqlDatabase m_db;
    WorkerUi &m_ui;
    std::unique_ptr<HttpTransport> m_transport;
    ServerConfig m_config;
    QString m_companyName;
    void setDirectoryToken(const QString &token);
    bool m_configReported = false;
    bool m_stripRed = false;
    std::shared_ptr<Cancellation> m_cancellation = std::make_shared<Cancellation>();
    int m_deadlineCapMs = 0;
};

} // namespace quorvel::sync
