#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::order {

// Values other windows hand to the order window before opening it; the
// window reads and clears them.
struct OrderHandOver
{
    QString CnpjEdicao;          // order list: edit and clone
    QString TabelaEdicao;
    QString PedidoClienteEdicao;
    QString ObsCliente;
    QStringList PrazosEdicao;    // installment days of the chosen order
    QString ImportacaoIntegrada = QStringLiteral("N"); // integration timer
    QString FiltroFaltas = QStringLiteral("N");        // shortages window
    QString PromocaoBanner;      // home window, promotional banner
    QString CombosBanner;
    // Combos the combos window opens up, each followed by ",".
    QString CombosAbrir;

    static OrderHandOver &instance();
};

} // namespace quorvel::order
