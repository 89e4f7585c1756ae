#pragma once

#include "promo/ComboKits.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlDatabase>
#include <QStringList>

class QLabel;
class QTableWidget;

namespace quorvel::promo {

// What opens the combos window: the kits to open up, each id followed by
// "," (empty: the window's own choice).
struct CombosRequest
{
    QString combosToOpen;
};

// "Combos": the kits the customer of the order being built may buy, modal.
// A kit count typed in "Qtd" writes the kit into the working order; the
// order window refreshes on every count and when the window closes.
class TFCombos : public QDialog
{
    Q_OBJECT

public:
    explicit TFCombos(CombosRequest request, QSqlDatabase db, QWidget *parent = nullptr);

    // Shown over the order without taking the keyboard (opened by itself,
    // not by the clerk): not modal, not activated, and should the window
    // system activate it all the same, the keyboard goes back to the box
    // that had it. A click in the window is the clerk going to it.
    void showWithoutTakingFocus();

    const ComboKits &kits() const { return m_kits; }
    // The kits whose lines are shown.
    QStringList expanded() const { return m_expanded; }
    // A count typed in "Qtd" of the kit in `row`.
    KitCountOutcome enterCount(int row, const QString &typed);
    void expand(const QString &tabelaId);

Q_SIGNALS:
    // A kit count changed the working order: the order window refreshes and
    // closes its product list.
    void orderChanged();
    // The window closes: the order window refreshes.
    void closing();

public Q_SLOTS:
    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void open(const QString &combosToOpen);
    void fillKits();
    void fillLines();
    void updateTotals();

    QSqlDatabase m_db;
    ComboKits m_kits;
    QStringList m_expanded;
    QTableWidget *m_kitTable = nullptr;
    QTableWidget *m_lineTable = nullptr;
    QLabel *m_totalEmPedido = nullptr;
    QLabel *m_lineTotals = nullptr;
    bool m_filling = false;
    bool m_closing = false;
    // Shown without taking the keyboard: where the clerk was typing, until
    // the clerk goes to this window.
    QPointer<QWidget> m_typingIn;
    QElapsedTimer m_shownAt;
};

} // namespace quorvel::promo
