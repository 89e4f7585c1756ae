/*
 * Talks to the directory service and the distributor's server over HTTP for the sync worker. The
 * base URL, the directory and server tokens, the current user id and the first-run CNPJ live in
 * the process-wide ConnectionValues instance behind one mutex, so every ServerSession reads and
 * writes the same values. BuscaBearrerTarvo gets a directory token, BuscaBaseURL turns it into the
 * server's base URL, Login gets the server token, and call() then sends each operation with that
 * token. Every exchange goes through request(), which retries failures within one deadline, drives
 * the status strip, can forget the stored address and hands error lists to TrataErro.
 */
#include "sync/ServerSession.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Installation.h"
#include "base/Log.h"
#include "base/WorkerTaskList.h"
#include "db/Connection.h"
#include "db/SchemaNames.h"
#include "db/SettingsStore.h"
#include "db/TableGenerations.h"
#include "sync/ServerAddress.h"
#include "sync/WireFormat.h"

#include <QDeadlineTimer>

namespace quorvel::sync {

using json = nlohmann::ordered_json;

ServerConfig ServerConfig::fromInstallation()
{
    ServerConfig c;
    c.directoryUrl = installation::configValue(installation::config::DirectoryUrl).toString().trimmed();
    c.directoryUser = installation::configValue(installation::config::DirectoryUser).toString();
    c.directoryPassword = installation::configValue(installation::config::DirectoryPassword).toString();
    c.apiUser = installation::configValue(installation::config::ApiUser).toString();
    c.apiPassword = installation::configValue(installation::config::ApiPassword).toString();
    // Every trailing slash is cut, so appending a path such as "/tarvo/v1/login" gives exactly one
    // slash between the two.
    while (c.directoryUrl.endsWith(QLatin1Char('/')))
        c.directoryUrl.chop(1);
    return c;
}

QStringList ServerConfig::missing() const
{
    // Names the Config.ini keys whose values are empty, in a fixed order; an empty list means the
    // configuration is complete.
    QStringList out;
    if (directoryUrl.isEmpty())
        out << QStringLiteral("DiretorioUrl");
    if (directoryUser.isEmpty())
        out << QStringLiteral("DiretorioUsuario");
    if (directoryPassword.isEmpty())
        out << QStringLiteral("DiretorioSenha");
    if (apiUser.isEmpty())
        out << QStringLiteral("ApiUsuario");
    if (apiPassword.isEmpty())
        out << QStringLiteral("ApiSenha");
    return out;
}

ServerSession::ServerSession(QSqlDatabase db, WorkerUi &ui, std::unique_ptr<HttpTransport> transport, ServerConfig config,
                             QString companyName)
    : m_db(std::move(db)), m_ui(ui), m_transport(std::move(transport)), m_config(std::move(config)),
      m_companyName(std::move(companyName))
{
    // An unset or unparsable variable reads as 0, and negatives are clamped to 0; either way no
    // cap applies.
    m_deadlineCapMs = qMax(0, qEnvironmentVariableIntValue("QUORVEL_CALL_DEADLINE_MS"));
}

void ServerSession::setCancellation(std::shared_ptr<Cancellation> cancellation)
{
    // A null pointer leaves the current cancellation in place.
    if (cancellation)
        m_cancellation = std::move(cancellation);
}

QString ServerSession::regionFor(const QString &companyName)
{
    // Two company names map to region codes; any other name gives an empty text, which
    // BuscaBaseURL treats as fatal.
    if (companyName == QLatin1String("Brenvale"))
        return QStringLiteral("DF");
    if (companyName == QLatin1String("Sortana"))
        return QStringLiteral("GO");
    return QString();
}

ConnectionValues &ConnectionValues::instance()
{
    // Built on first use and then shared by every session.
    static ConnectionValues values;
    return values;
}

QString ConnectionValues::get(const QString ConnectionValues::*field) const
{
    // The member pointer lets one locked getter serve every field; the text is copied out while
    // the lock is held.
    QMutexLocker lock(&m_mutex);
    return this->*field;
}

void ConnectionValues::set(QString ConnectionValues::*field, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    this->*field = value;
}

QString ConnectionValues::serverBaseUrl() const { return get(&ConnectionValues::m_serverBaseUrl); }
void ConnectionValues::setServerBaseUrl(const QString &url) { set(&ConnectionValues::m_serverBaseUrl, url); }
QString ConnectionValues::directoryToken() const { return get(&ConnectionValues::m_directoryToken); }
void ConnectionValues::setDirectoryToken(const QString &token) { set(&ConnectionValues::m_directoryToken, token); }
QString ConnectionValues::serverToken() const { return get(&ConnectionValues::m_serverToken); }
void ConnectionValues::setServerToken(const QString &token) { set(&ConnectionValues::m_serverToken, token); }
QString ConnectionValues::currentUserId() const { return get(&ConnectionValues::m_currentUserId); }
void ConnectionValues::setCurrentUserId(const QString &id) { set(&ConnectionValues::m_currentUserId, id); }
QString ConnectionValues::firstRunCnpj() const { return get(&ConnectionValues::m_firstRunCnpj); }
void ConnectionValues::setFirstRunCnpj(const QString &cnpj) { set(&ConnectionValues::m_firstRunCnpj, cnpj); }

void ConnectionValues::clearIdentity()
{
    // Forgets who is logged in but keeps the base URL and both tokens.
    QMutexLocker lock(&m_mutex);
    m_firstRunCnpj.clear();
    m_currentUserId.clear();
}

void ConnectionValues::clear()
{
    QMutexLocker lock(&m_mutex);
    m_serverBaseUrl.clear();
    m_directoryToken.clear();
    m_serverToken.clear();
    m_currentUserId.clear();
    m_firstRunCnpj.clear();
}

// These accessors go to the shared ConnectionValues, not to this session, so a token set by one
// session is seen by all.
QString ServerSession::serverBaseUrl() const { return ConnectionValues::instance().serverBaseUrl(); }
void ServerSession::setServerBaseUrl(const QString &url) { ConnectionValues::instance().setServerBaseUrl(url); }
QString ServerSession::serverToken() const { return ConnectionValues::instance().serverToken(); }
void ServerSession::setServerToken(const QString &token) { ConnectionValues::instance().setServerToken(token); }
QString ServerSession::directoryToken() const { return ConnectionValues::instance().directoryToken(); }
QString ServerSession::currentUserId() const { return ConnectionValues::instance().currentUserId(); }
QString ServerSession::firstRunCnpj() const { return ConnectionValues::instance().firstRunCnpj(); }
void ServerSession::setDirectoryToken(const QString &token) { ConnectionValues::instance().setDirectoryToken(token); }
void ServerSession::setFirstRunCnpj(const QString &cnpj) { ConnectionValues::instance().setFirstRunCnpj(cnpj); }

void ServerSession::setCurrentUserId(const QString &id)
{
    bool number = false;
    // Keeps only a trimmed whole number: " 42 " is stored as "42", while "abc" or an empty text
    // stores an empty id.
    id.trimmed().toLongLong(&number);
    ConnectionValues::instance().setCurrentUserId(number ? id.trimmed() : QString());
}

void ServerSession::showStartMessage(const QString &text)
{
    m_ui.startWindowMessage(text + QLatin1Char(' ') + Clock::now().time().toString(QStringLiteral("HH:mm:ss"))
                            + QLatin1Char('!'));
}

void ServerSession::forgetAddress()
{
    try {
        db::SettingsStore(m_db).forgetServerAddress();
    } catch (const db::DbError &e) {
        qCWarning(lcSync) << "Forgetting the server address failed:" << e.message();
    }
    // The in-memory URL is cleared even if the database write failed, so Login refuses until
    // BuscaBaseURL sets a new address.
    setServerBaseUrl(QString());
}

bool ServerSession::reportMissingConfig()
{
    const QStringList missing = m_config.missing();
    if (missing.isEmpty())
        return false;
    // Gaps are still reported by the return value every time; the message and the red strip appear
    // only while m_configReported is still false.
    if (!m_configReported) {
        m_configReported = true;
        showStartMessage(QStringLiteral("Configuração de conexão incompleta em Config.ini (%1)").arg(missing.join(QStringLiteral(", "))));
        m_ui.stripFailure();
        m_stripRed = true;
    }
    return true;
}

ServerSession::Answer ServerSession::request(HttpRequest req, bool forget, bool showErrors)
{
    Answer answer;
    HttpAnswer http;
    // The transport gets the cancellation so a closing program can cut a call short.
    req.cancellation = m_cancellation;
    // One deadline for the call: the attempts share the operation's timeout.
    const int budgetMs = m_deadlineCapMs > 0 ? qMin(req.timeoutMs, m_deadlineCapMs) : req.timeoutMs;
    // With a 300000 ms timeout and a 20000 ms cap, all attempts together get 20000 ms; at least 1
    // ms is kept so the timer is not already expired.
    const QDeadlineTimer deadline(qMax(1, budgetMs));
    // Up to five attempts, but only status 0 (no HTTP answer) is retried; any HTTP status, even
    // 500, ends the loop at once.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        if (m_cancellation->cancelled()) {
            http = HttpAnswer{};
            http.cancelled = true;
            break;
        }
        // Each attempt gets only what is left: if the first used 18 s of a 20 s budget, the second
        // gets 2 s.
        req.timeoutMs = int(qMax<qint64>(1, deadline.remainingTime()));
        http = m_transport->send(req);
        if (http.status != 0 || http.cancelled || m_cancellation->cancelled())
            break;
        // A body too large is not downloaded again at once; past the
        // deadline no attempt is left.
        const bool last = attempt == 5 || http.tooLarge || deadline.hasExpired();
        // Waits at most 100 ms between attempts, less when the deadline is nearer; a false return
        // from sleep ends the loop.
        if (!last && !m_cancellation->sleep(int(qMin<qint64>(100, deadline.remainingTime()))))
            break;
        // Each failed attempt turns the strip red, the last one included.
        m_ui.stripFailure();
        m_stripRed = true;
        if (last)
            break;
    }
    answer.status = http.status;
    // A cancelled call returns without parsing the body, touching the strip, forgetting the
    // address or reading errors.
    if (http.cancelled || (http.status == 0 && m_cancellation->cancelled())) {
        qCInfo(lcSync).noquote() << "Server call" << req.url << "ended: the program is closing";
        answer.http = std::move(http);
        return answer;
    }
    if (http.status != 200)
        qCWarning(lcSync).noquote() << "Server call" << req.url << "answered" << http.status << http.errorText;
    // Only callers that allow it forget the address, on status 0, status 500 or that socket error
    // text; a body that was too large does not count as an unreachable server.
    if (forget && !http.tooLarge
        && (http.status == 0 || http.status == 500 || http.errorText.contains(QLatin1String("Socket Error # 10061"))))
        forgetAddress();
    // 400 and 401 still show the server as reachable and are parsed, since refusals carry their
    // reasons in the body; any other status gets an empty object.
    if (http.status == 200 || http.status == 400 || http.status == 401) {
        m_ui.stripConnected();
        m_stripRed = false;
        answer.object = parseAnswerBody(http.body);
    } else {
        // For status 0 the loop already turned the strip red, so only a real HTTP error status
        // does it here.
        if (http.status != 0)
            m_ui.stripFailure();
        m_stripRed = true;
        answer.object = json::object();
    }
    // TrataErro runs even when showErrors is false, so its wipes and token clearing still happen;
    // only the message is held back.
    if (answer.refused() && answer.object.contains("Erro")) {
        const QString message = TrataErro(answer.object);
        if (showErrors && !message.isEmpty())
            showStartMessage(message);
    }
    answer.http = std::move(http);
    return answer;
}

ServerSession::Answer ServerSession::call(const QString &method, const QByteArray &verb, const json *body, int timeoutMs,
                                          bool withToken)
{
    HttpRequest req;
    req.method = verb;
    // Every operation is a path under the server's base URL, ending in the method name.
    req.url = serverBaseUrl() + QStringLiteral("/datasnap/rest/TSMExemplo/") + method;
    if (body)
        req.body = QByteArray::fromStdString(body->dump());
    req.timeoutMs = timeoutMs;
    // The server token goes as a bearer token unless the caller turns it off.
    if (withToken)
        req.bearerToken = serverToken();
    return request(req);
}

// Each element of "Erro" with an "Obs" text is looked up in the table below, and its effect runs
// at once. The message returned is that of the last such element; an unknown Obs gives "Erro não
// catalogado". Effect 1 wipes the commercial tables and opens the first-run window, and effect 2
// clears the server token. An exception while reading returns an empty text, but effects already
// run stay done.
QString ServerSession::TrataErro(const json &answer)
{
    struct Row
    {
        const char *obs;
        const char *message;
        int effect; // 1 wipe and first run, 2 token cleared
    };
    static const Row rows[] = {
        {"usuario nao cadastrado", "Este usuário não está cadastrado!", 1},
        {"usuario bloqueado", "Este usuário está bloqueado!", 1},
        {"cnpj nao cadastrado ou inativo", "CNPJ está inatívo ou não foi cadastrado na empresa!", 0},
        {"parametros invalidos", "Parametros inválidos, entre em contato com o suporte!", 0},
        {"erro desconhecido", "Retorno desconhecido, entre em contato com o suporte!", 0},
        {"nao identificado", "Retorno desconhecido, entre em contato com o suporte!!", 0},
        {"usuario nao tem acesso a este metodo", "Sem acesso ao metodo, entre em contato com o suporte!!", 0},
        {"senha incorreta", "Senha API incorreta, entre em contato com o suporte!!", 0},
        {"token expirado", "Token expirado, entre em contato com o suporte!!", 2},
    };
    QString message;
    try {
        const auto it = answer.find("Erro");
        if (it == answer.end() || !it->is_array())
            return QString();
        for (const json &element : *it) {
            const auto obs = stringMember(element, "Obs");
            if (!obs)
                continue;
            // Reset for each element, so an unmatched Obs after a matched one has no effect of its
            // own.
            int effect = 0;
            message = QStringLiteral("Erro não catalogado");
            for (const Row &row : rows) {
                if (*obs == QLatin1String(row.obs)) {
                    message = QString::fromUtf8(row.message);
                    effect = row.effect;
                    break;
                }
            }
            if (effect == 1) {
                commercialWipe();
                m_ui.showFirstRunWindow(false);
            } else if (effect == 2) {
                setServerToken(QString());
            }
        }
    } catch (...) {
        qCWarning(lcSync).noquote() << "The server's error list could not be read:" << currentExceptionText();
        return QString();
    }
    return message;
}

void ServerSession::commercialWipe()
{
    // One transaction: a kill in the middle leaves either every table or
    // none wiped. A statement the database refuses is skipped (the others
    // still go), as the wipe always did.
    try {
        db::Transaction transaction(m_db);
        // Stock, prices, promotions, pending sales and products; tables not listed here keep their
        // rows.
        for (const char *table : {"ESTOQUE", "TABELA_PRECO_ITEM", "TABELA_PROMOCIONAL_ITEM", "TABELA_PROMOCIONAL_ITEM_BRINDE",
                                  "VENDAS_PENDENTES", "PRODUTOS"}) {
            QString error;
            if (!db::tryExec(m_db, QStringLiteral("DELETE FROM ") + db::TableName::known(QLatin1String(table)).text(), {},
                             &error))
                qCWarning(lcSync).noquote() << "Wiping" << table << "failed:" << error;
        }
        transaction.commit();
        // Marked only after the commit returns; if commit throws, the catch below logs it and
        // nothing is marked changed.
        db::TableGenerations::changedEverything();
    } catch (const db::DbError &e) {
        qCWarning(lcSync).noquote() << "Wiping the commercial tables failed:" << e.message();
    }
}

bool ServerSession::BuscaBearrerTarvo()
{
    if (reportMissingConfig())
        return false;
    // Cleared first, so a failed login leaves no stale directory token behind.
    setDirectoryToken(QString());
    json body = json::object();
    body["User"] = toStd(m_config.directoryUser);
    body["Pass"] = toStd(m_config.directoryPassword);
    HttpRequest req;
    req.method = "POST";
    req.url = m_config.directoryUrl + QStringLiteral("/tarvo/v1/login");
    req.body = QByteArray::fromStdString(body.dump());
    req.identityEncoding = true;
    // No forgetting and no messages: a directory failure must not drop the server address or show
    // errors.
    const Answer answer = request(req, false, false);
    if (answer.ok()) {
        if (const auto token = stringMember(answer.object, "token")) {
            setDirectoryToken(*token);
            return true;
        }
    }
    return false;
}

bool ServerSession::BuscaBaseURL()
{
    const QString region = regionFor(m_companyName);
    // Without a region there is nothing to look up: the user is told, and the application is asked
    // to end.
    if (region.isEmpty()) {
        PopUpMessage(QStringLiteral("Empresa não definida, entre em contato com o suporte."), mtError, mbClose, mrNone);
        m_ui.terminateApplication();
        return false;
    }
    if (reportMissingConfig())
        return false;
    HttpRequest req;
    req.url = m_config.directoryUrl + QStringLiteral("/tarvo/v1/endereco/") + region;
    req.bearerToken = directoryToken();
    req.identityEncoding = true;
    const Answer answer = request(req, false);
    // A refused lookup (an expired or unknown directory token, say after the
    // directory restarted) would be refused again with the same token: the
    // next cycle asks for a new one.
    if (answer.refused())
        setDirectoryToken(QString());
    if (!answer.ok())
        return false;
    const auto list = answer.object.find("conexoes");
    if (list == answer.object.end() || !list->is_array())
        return false;
    bool success = false;
    // Each element with an "id" is tried; every one that decodes overwrites the previous, so the
    // last valid address wins. The connection kind setting picks the internal or the external
    // address.
    for (const json &element : *list) {
        if (!element.is_object() || !element.contains("id"))
            continue;
        const QString kind = db::SettingsStore(m_db).connectionKind();
        std::optional<QString> address;
        if (kind == QLatin1String("Interna"))
            address = stringMember(element, "interno");
        else if (kind == QLatin1String("Externa"))
            address = stringMember(element, "externo");
        else {
            // A connection kind that is neither value clears the base URL and opens the first-run
            // window so it can be chosen.
            setServerBaseUrl(QString());
            m_ui.showFirstRunWindow(false);
            continue;
        }
        if (!address || address->isEmpty())
            continue;
        const auto decoded = decodeAddress(*address);
        if (!decoded)
            continue;
        try {
            // The encoded text is what gets stored; a failed write is only logged and the decoded
            // address is still used for this run.
            db::SettingsStore(m_db).setServerAddress(*address);
        } catch (const db::DbError &e) {
            qCWarning(lcSync) << "Storing the server address failed:" << e.message();
        }
        setServerBaseUrl(decoded->baseUrl());
        success = true;
    }
    return success;
}

bool ServerSession::Login(const QString &cnpj, const QString &userId)
{
    // Cleared first, so a failed login leaves no old token in place; Login also needs a base URL
    // from BuscaBaseURL.
    setServerToken(QString());
    if (reportMissingConfig() || serverBaseUrl().isEmpty())
        return false;
    json body = json::object();
    body["User"] = toStd(m_config.apiUser);
    body["Pas"] = toStd(m_config.apiPassword);
    body["UsuarioId"] = toStd(userId);
    body["Cnpj"] = toStd(cnpj);
    HttpRequest req;
    req.method = "POST";
    req.url = serverBaseUrl() + QStringLiteral("/datasnap/rest/TSMExemplo/Login");
    req.body = QByteArray::fromStdString(body.dump());
    req.identityEncoding = true;
    const Answer answer = request(req);
    if (!answer.ok())
        return false;
    // An answer without "authorization" still counts as a login, and true is returned.
    if (const auto token = stringMember(answer.object, "authorization"))
        setServerToken(*token);
    const auto data = answer.object.find("Dados");
    if (data != answer.object.end() && data->is_array()) {
        // Every element stores its login data and closes the startup window; only one carrying
        // UsuarioId also sets the user, clears the first-run CNPJ and closes the first-run window.
        for (const json &element : *data) {
            const std::optional<QString> id = stringMember(element, "UsuarioId");
            if (id) {
                setCurrentUserId(*id);
                setFirstRunCnpj(QString());
                m_ui.closeFirstRunWindow();
            }
            try {
                db::SettingsStore(m_db).storeLogin(id, stringMember(element, "Status"), stringMember(element, "Autenticacao"));
            } catch (const db::DbError &e) {
                qCWarning(lcSync) << "Storing the login answer failed:" << e.message();
            }
            m_ui.closeStartupWindow();
        }
    }
    // Refresh decision.
    std::optional<db::RefreshMoments> moments;
    try {
        moments = db::SettingsStore(m_db).refreshMoments();
    } catch (const db::DbError &e) {
        qCWarning(lcSync) << "Reading the refresh moments failed:" << e.message();
    }
    // If the moments cannot be read, nothing is queued.
    if (moments) {
        const QDateTime now = Clock::now();
        // A full refresh done today needs only a stock refresh, and only when stock is missing or
        // over an hour old: full at 08:00, stock at 09:00 and now 10:30 queues AtualizaEstoque. A
        // full refresh from yesterday queues AtualizaGeral instead.
        if (moments->full.isValid() && now.date() <= moments->full.date()) {
            if (!moments->stock.isValid() || moments->stock < now.addSecs(-3600))
                WorkerTaskList::instance().append(QStringLiteral("AtualizaEstoque"));
        } else {
            // The progress window opens only when no full refresh was ever recorded.
            if (!moments->full.isValid())
                m_ui.showProgressWindow(true);
            WorkerTaskList::instance().append(QStringLiteral("AtualizaGeral"));
        }
    }
    return true;
}

bool ServerSession::ValidaUsuario()
{
    // Without a server token it returns false; every other path returns true, whatever the answer.
    if (serverToken().isEmpty())
        return false;
    if (m_ui.progressWindowOpen())
        m_ui.progressMessage(QStringLiteral("Validando Usuário!"));
    const Answer answer = call(QStringLiteral("ValidaUsuario"), "GET", nullptr, 300000);
    if (m_ui.progressWindowOpen())
        m_ui.progressMessage(QStringLiteral("Validação concluída!"));
    // The server token is cleared after the call, whatever the answer.
    setServerToken(QString());
    if (!answer.ok())
        return true;
    const auto data = answer.object.find("Dados");
    if (data == answer.object.end() || !data->is_array())
        return true;
    for (const json &element : *data) {
        const auto text = stringMember(element, "Atualizacao");
        if (!text)
            continue;
        const auto moment = parseWireDateTime(*text);
        if (!moment)
            continue;
        const QDateTime last = db::SettingsStore(m_db).lastFullUpdate();
        // Each parseable "Atualizacao" later than the last full update queues AtualizaGeral, once
        // per such element.
        if (last.isValid() && last < *moment)
            WorkerTaskList::instance().append(QStringLiteral("AtualizaGeral"));
    }
    return true;
}

} // namespace quorvel::sync
