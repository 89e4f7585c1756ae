/*
 * Declares one free function per task-chain operation, each taking the ServerSession, and
 * ServerOperations, which implements SyncOperations by forwarding every override to the matching
 * function with its stored session.
 */
#pragma once

#include "sync/Worker.h"

namespace quorvel::sync {

// The operations of the task chains, each in its own unit:
//   Updates.cpp         BuscaVersao, BuscaArquivosFirebird, BuscaArquivos
//   TableSync.cpp       AtualizacaoTabelas
//   BannerDownloads.cpp BuscaBannersPromocional, BuscaBanners
//   OrderUpload.cpp     EnviaPedidos
//   Returns.cpp         BuscaRetornos
bool BuscaVersao(ServerSession &session);
bool BuscaArquivosFirebird(ServerSession &session);
bool BuscaArquivos(ServerSession &session);
bool AtualizacaoTabelas(ServerSession &session, const QString &task);
bool BuscaBannersPromocional(ServerSession &session, bool *changed);
bool BuscaBanners(ServerSession &session, bool *changed);
bool EnviaPedidos(ServerSession &session);
bool BuscaRetornos(ServerSession &session, const QString &task);

// Holds no state of its own beyond the session reference; each result is the free function's
// return value.
class ServerOperations : public SyncOperations
{
public:
    explicit ServerOperations(ServerSession &session) : m_session(session) {}
    bool BuscaVersao() override { return sync::BuscaVersao(m_session); }
    bool BuscaArquivosFirebird() override { return sync::BuscaArquivosFirebird(m_session); }
    bool BuscaArquivos() override { return sync::BuscaArquivos(m_session); }
    bool AtualizacaoTabelas(const QString &task) override { return sync::AtualizacaoTabelas(m_session, task); }
    // Both banner operations write into the same inherited FAtualizaBanners member through its
    // address.
    bool BuscaBannersPromocional() override { return sync::BuscaBannersPromocional(m_session, &FAtualizaBanners); }
    bool BuscaBanners() override { return sync::BuscaBanners(m_session, &FAtualizaBanners); }
    bool EnviaPedidos() override { return sync::EnviaPedidos(m_session); }
    bool BuscaRetornos(const QString &task) override { return sync::BuscaRetornos(m_session, task); }

private:
    // A reference, so the session must outlive this object.
    ServerSession &m_session;
};

} // namespace quorvel::sync
