#pragma once

#include "DevServerOptions.h"
#include "ServerData.h"
#include "UpdatesService.h"

#include "base/Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

namespace quorvel::devserver {

struct HttpRequest
{
    QByteArray method; // "GET", "POST"
    QString path;      // "/datasnap/rest/TSMExemplo/Login"
    QByteArray authorization;
    QByteArray body;
};

struct HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    bool drop = false;    // close the connection without an answer
    int delaySeconds = 0; // wait this long before answering
    int dripMs = 0;       // > 0: send the body one byte at a time, this long apart
    bool silent = false;  // never answer: hold the request until the server stops
};

// The distributor's server and the address directory, without the
// transport: one request in, one reply out. Thread-safe. "Now" comes from
// quorvel::Clock, so tests can move the order statuses, token expiry and
// the scheduled data change on without waiting.
//
// Operations (see DevServerOptions for the fault names):
//   POST /tarvo/v1/login                  {"User","Pass"} -> {"token"}
//   GET  /tarvo/v1/endereco/DF|GO         -> {"conexoes":[{"id","interno","externo"}]}
//   POST /datasnap/rest/TSMExemplo/Login  {"User","Pas","UsuarioId","Cnpj"}
//                                         -> {"authorization","Dados":[{"UsuarioId","Status","Autenticacao"}]}
//   GET  .../ValidaUsuario                -> {"Dados":[{"Atualizacao"}]}
//   POST .../BuscaAtualizacao             {"Atualizacoes":[...]} -> {"Dados":[{"Tabela","Compac"}]}
//   POST .../EnvioPedido                  {"capa","item"} -> {"Dados":[{"PedidoId"}]}
//                                         (an inactive user: "usuario nao tem acesso a este metodo")
//   POST .../BuscaRetornos                {"Pedidos"} -> {"Retornos":[...]}
//   POST .../CheckVersao, DownloadVersao, DownloadArquivos,
//        DownloadArquivosFirebird, DownloadBanners, DownloadBannersPromocionais
//                                         -> "nothing to do" answers
// Refusals are 400 or 401 with {"Erro":[{"Obs": text}]}. Besides the
// operation faults, a table of the synchronisation answer can be spoiled
// (DevServerOptions::tableFaults) and the directory can hand out addresses
// that do not decode (DevServerOptions::badAddressCount).
class ServerCore
{
public:
    ServerCore(DevServerOptions options, ServerData data);

    // The port the directory hands out in its addresses.
    void setPort(int port);
    HttpReply handle(const HttpRequest &request);

    // The program update, runtime file and banner operations; the error
    // text is empty when they are ready (a missing update file otherwise).
    UpdatesService &updates() { return *m_updates; }
    QString updatesError() const { return m_updatesError; }

    // One JSON line per demo log-in: who can log in and with what result.
    QList<QByteArray> demoLoginLines() const;

    // A copy of the data as it is now (after any scheduled change).
    ServerData data() const;
    int acceptedOrderCount() const;
    bool dataChanged() const;
    // Requests received for an operation (faults included), for tests that
    // check how often a client called.
    int requestCount(const QString &operation) const;
    QDateTime dataChangedAt() const;

    // "Login", "BuscaAtualizacao"..., "tarvo/login", "tarvo/endereco"; empty
    // for a path that is no operation.
    static QString operationName(const QString &path);

private:
    struct Token
    {
        QString userId; // empty for a directory token
        QDateTime issued;
    };
    struct OrderItem
    {
        QString productId;
        qint64 quantity = 0;
        Money price;
        Money discount;
    };
    struct Order
    {
        qint64 serverNumber = 0;
        QString userId;
        QString localId;
        QDate date;
        QString customerId;
        QList<OrderItem> items;
        QDateTime acceptedAt;
    };

    HttpReply route(const QString &operation, const HttpRequest &request);
    HttpReply directoryLogin(const HttpRequest &request);
    HttpReply directoryAddress(const HttpRequest &request);
    HttpReply login(const HttpRequest &request);
    HttpReply validateUser(const QString &userId);
    HttpReply tableUpdate(const QString &userId, const HttpRequest &request);
    HttpReply orderUpload(const QString &userId, const HttpRequest &request);
    HttpReply returns(const QString &userId, const HttpRequest &request);

    // Empty when the token is missing, unknown or expired.
    QString tokenUser(const QByteArray &authorization, bool directory);
    QString issueToken(const QString &userId);
    bool takeFault(const QString &operation, FaultKind *kind);
    bool takeTableFault(const QString &table, TableFaultKind *kind);
    void applyScheduledChange();
    QString orderStatus(const Order &order, const QDateTime &now) const;

    DevServerOptions m_options;
    ServerData m_data;
    int m_port = 0;
    QDateTime m_started;
    QDateTime m_changedAt;
    bool m_changed = false;
    QHash<QString, Token> m_tokens;
    QHash<QString, int> m_requestCounts;
    QList<Order> m_orders;
    QHash<QString, int> m_orderByKey; // user|local id|date -> m_orders index
    qint64 m_nextServerNumber = 100001;
    mutable QMutex m_mutex;
    std::unique_ptr<UpdatesService> m_updates; // has its own lock
    QString m_updatesError;
};

} // namespace quorvel::devserver
