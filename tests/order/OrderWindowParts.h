/*
 * Gathers the widgets of an order window that the tests drive. Each one is resolved by object name
 * once, in the constructor, so tests reach it through a plain pointer. The installment day boxes
 * and total boxes are looked up again on every call instead. The struct keeps only a reference to
 * the window, so the window must outlive it.
 */
#pragma once

#include "order/ui/OrderGridView.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QWidget>

namespace quorvel::test {

// The widgets of an order window that the tests drive, found by their
// object names.
struct OrderWindowParts
{
    // Searches the window's descendants for a W with this object name. If none matches, the whole
    // run stops with qFatal, so a renamed or retyped widget fails loudly instead of leaving a null
    // pointer.
    template <class W>
    static W *find(const QWidget &window, const QString &name)
    {
        W *w = window.findChild<W *>(name);
        if (!w)
            qFatal("order window: no widget named %s", qPrintable(name));
        return w;
    }

    // Every named widget must already exist when this runs, or the test run ends.
    explicit OrderWindowParts(const QWidget &w)
        : customer(find<QComboBox>(w, QStringLiteral("cliente"))), table(find<QComboBox>(w, QStringLiteral("tabela"))),
          pedidoCliente(find<QLineEdit>(w, QStringLiteral("pedidoCliente"))),
          search(find<QLineEdit>(w, QStringLiteral("pesquisa"))), font(find<QComboBox>(w, QStringLiteral("fonteGrid"))),
          products(find<order::OrderGridView>(w, QStringLiteral("produtos"))),
          inOrder(find<order::OrderGridView>(w, QStringLiteral("itensPedido"))),
          count(find<QLineEdit>(w, QStringLiteral("qtdPrazo"))), pmPedido(find<QLineEdit>(w, QStringLiteral("pmPedido"))),
          pmParcelas(find<QLineEdit>(w, QStringLiteral("pmParcelas"))),
          installment(find<QLabel>(w, QStringLiteral("valorParcela"))),
          totals(find<QFrame>(w, QStringLiteral("totalsPanel"))), finalizar(find<QPushButton>(w, QStringLiteral("finalizar"))),
          abrirCombos(find<QPushButton>(w, QStringLiteral("abrirCombos"))), m_window(w)
    {
    }

    // Installment day box 1 .. 12.
    QLineEdit *day(int i) const { return find<QLineEdit>(m_window, QStringLiteral("prazo%1").arg(i)); }
    // "totalPed", "totalDisp", "totalSt", "descFin", "descBonus", "totalLiq".
    QLineEdit *total(const char *name) const { return find<QLineEdit>(m_window, QString::fromLatin1(name)); }
    // The models are fetched from the views on each call, so they follow whatever model the view
    // holds at that moment.
    order::OrderGridModel *productModel() const { return products->gridModel(); }
    order::OrderGridModel *orderModel() const { return inOrder->gridModel(); }

    QComboBox *customer;
    QComboBox *table;
    QLineEdit *pedidoCliente;
    QLineEdit *search;
    QComboBox *font;
    order::OrderGridView *products;
    order::OrderGridView *inOrder;
    QLineEdit *count;
    QLineEdit *pmPedido;
    QLineEdit *pmParcelas;
    QLabel *installment;
    QFrame *totals;
    QPushButton *finalizar;
    QPushButton *abrirCombos;

private:
    // Used by day() and total() for their lookups; only a reference is held.
    const QWidget &m_window;
};

} // namespace quorvel::test
