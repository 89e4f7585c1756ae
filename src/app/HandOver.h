#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// Values one window hands to the next: the sender sets them before opening
// the receiver, which reads and clears them. User-interface thread only.
struct HandOver
{
    static HandOver &instance();

    // For the order-entry window, from the order list's edit and clone.
    QString CnpjEdicao;
    QString TabelaEdicao;
    QString PedidoClienteEdicao;
    QString ObsCliente;
    QStringList PrazosEdicao; // PRAZO1 ... PRAZO12 of the chosen order; empty when none
    // 'S' when the shortages window opens the order window.
    QString FiltroFaltas = QStringLiteral("N");

    void clearOrderEdit();
};

} // namespace quorvel
