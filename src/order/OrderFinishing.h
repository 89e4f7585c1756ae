#pragma once

#include "base/Money.h"
#include "order/OrderSession.h"
#include "order/OrderStore.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// Finishing ("Finalizar") and cancelling ("Cancelar") the order of the order
// window: the checks with their messages, the two questions, the stored
// PEDIDO / PEDIDO_ITEM rows, the order sequence, the upload task and the
// working order cleared.
namespace quorvel::order {

inline const QString kTaskEnviaPedidos = QStringLiteral("EnviaPedidos");
inline const QString kTaskAtualizaDados = QStringLiteral("AtualizaDados");
inline const QString kMsgEmptyOrder = QStringLiteral("Nenhum produto foi inserido no pedido!");
inline const QString kMsgCancelQuestion = QStringLiteral("Deseja cancelar a edição do pedido?");
inline const QString kMsgCancelled = QStringLiteral("Edição cancelada com sucesso!");

// The window state of the order being finished (process-wide values of the
// order window).
struct OrderContext
{
    QString numeroPedido;           // NumeroPedido, five digits
    QString pedidoCliente;          // the "Pedido do Cliente" box
    QString obsCliente;             // ObsCliente; cleared when the order is saved
    QString tipoIntegracao;         // TipoIntegracao; cleared when the order is saved
    bool importacaoIntegrada = false; // ImportacaoIntegrada = 'S': no questions
    bool pedidoPendente = false;    // PedidoPendente = 'S'
};

// The rows of the order from the engine's in-order list (newest item first)
// and the window state.
OrderDocument buildOrderDocument(const PricingEngine &engine, const PaymentTerms &terms, const OrderContext &context,
                                 const QString &status, const QDateTime &now);

// Text of DATA_HORA_ALTERACAO.
QString orderTimestampText(const QDateTime &moment);

// Stores the order and clears the working order, all in one transaction:
// header and items (an existing order of that number keeps FECHADA and
// PEDIDO_DISTRIBUIDORA and has its items replaced), the working order and
// the closed-package state cleared, the order sequence moved on, ALTERANDO
// 'N'. A failure leaves the database as it was. Throws db::DbError.
void storeOrder(const QSqlDatabase &db, const OrderDocument &document);

struct FinishOutcome
{
    enum class Result {
        Saved,    // stored
        NotSaved, // stopped and returned normally (stale data, empty order, declined)
        Aborted,  // stopped with the silent abort (term and value checks, database error)
    };
    enum class Stop {
        None,
        InstallmentLimit,    // calculo_prazo: count above QTDE_PARCELAS
        StaleData,           // local data not refreshed today; "AtualizaDados" queued
        EmptyOrder,          // total 0
        AverageTermExceeded, // PrazoMedioExcedido
        MinimumOrder,
        MinimumWithStock,
        InstallmentMinimum,
        Declined,            // "Deseja gravar o pedido" answered other than "Sim"
        DatabaseError,
    };
    Result result = Result::NotSaved;
    Stop stop = Stop::None;
    QString status;             // "C" or "B" when saved
    bool uploadQueued = false;  // "EnviaPedidos" appended (or already there)
    bool focusFirstDay = false; // the window focuses day box 1
    bool closeWindow = false;   // a typed order was saved: the window closes
};

class OrderFinishing
{
public:
    explicit OrderFinishing(OrderSession &session);

    // "Finalizar". The window first moves the focus through day box 1 and the
    // count box so that their leave rules run. On success the context's
    // ObsCliente and TipoIntegracao are cleared and the engine holds the
    // emptied working order.
    FinishOutcome Finalizar(OrderContext &context);

    // "Cancelar": asks, then every order in edit goes back to "B" and the
    // working order is cleared (one transaction); ObsCliente is cleared and
    // the notice shown. True when cancelled (the window closes).
    static bool Cancelar(const QSqlDatabase &db, OrderContext *context = nullptr);

private:
    OrderSession &m_session;
};

} // namespace quorvel::order
