/*
 * Runs the modal combos dialog: it reads the order defaults and promotion context, loads the
 * customer's kits into a ComboKits, and fills a kit table above a table of the lines of the
 * expanded kits. A count typed in Qtd goes through KitCountDelegate, then itemChanged, then
 * enterCount, which passes it to setKitCount, refills both tables and emits orderChanged when
 * something was written. Moving to another kit row expands that kit alone. m_filling keeps updates
 * made by the code from being taken as typed counts. showWithoutTakingFocus, event and eventFilter
 * together send the keyboard back to where the clerk was typing.
 */
#include "promo/ui/TFCombos.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/SessionSettings.h"
#include "db/Connection.h"
#include "order/CombosDesc.h"
#include "order/WorkingOrder.h"
#include "promo/ui/PromoWidgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace quorvel::promo {

namespace {

// The column order of the kit table; it must match the six captions the constructor passes to
// makeTable.
enum KitColumn { KitCodigo, KitNome, KitQtd, KitQtdMax, KitValor, KitTotal };

// How long after an unasked showing an activation is still taken for the
// window system's own (window managers activate a window as they map it).
constexpr qint64 kSystemActivationMs = 1000;

// Every money cell and total label uses two decimal places.
QString money2(Money m)
{
    return m.toDisplay(2);
}

// The "Qtd" editor: a spin box of whole kits from -1 up. A step of its
// arrows is posted at once; a typed count when Enter is pressed or the box
// is left. Letters never go in.
class KitCountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *spin = new QSpinBox(parent);
        spin->setObjectName(QStringLiteral("qtdCombo"));
        spin->setAccessibleName(QStringLiteral("Qtd"));
        // With keyboard tracking off, typed digits produce valueChanged only on Enter or when
        // focus leaves the box, while each arrow step produces it at once.
        spin->setRange(-1, 999999);
        spin->setKeyboardTracking(false);
        spin->setFrame(false);
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *self = const_cast<KitCountDelegate *>(this);
        // Each valueChanged commits straight to the model instead of waiting for the editor to
        // close. commitData is a non-const signal, so the const createEditor has to cast away
        // const to emit it.
        connect(spin, &QSpinBox::valueChanged, self, [self, spin] { Q_EMIT self->commitData(spin); });
        return spin;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *spin = static_cast<QSpinBox *>(editor);
        // Signals are blocked so that loading the cell's text does not fire valueChanged and
        // commit the same value back. Text that is not a number loads as 0.
        const QSignalBlocker quiet(spin);
        spin->setValue(index.data(Qt::EditRole).toString().toInt());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *spin = static_cast<QSpinBox *>(editor);
        {
            const QSignalBlocker quiet(spin);
            // interpretText takes in digits still being typed before the value is read; blocking
            // keeps it from emitting valueChanged and starting a second commit during this one.
            spin->interpretText();
        }
        // The count is stored as text, and this fires the table's itemChanged, which is how the
        // count reaches enterCount.
        model->setData(index, QString::number(spin->value()), Qt::EditRole);
    }
};

} // namespace

TFCombos::TFCombos(CombosRequest request, QSqlDatabase db, QWidget *parent)
    : QDialog(parent), m_db(db.isValid() ? db : db::connection()), m_kits(m_db, PromoSettings::fromSession())
{
    setObjectName(QStringLiteral("TFCombos"));
    setWindowTitle(QString());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    resize(1000, 640);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    addHeading(this, layout, QStringLiteral("Combos"));

    m_kitTable = makeTable(this, QStringLiteral("kits"),
                           {QStringLiteral("Código"), QStringLiteral("Nome Combo"), QStringLiteral("Qtd"),
                            QStringLiteral("Qtd. Max."), QStringLiteral("Valor Combo"), QStringLiteral("Total Pedido")});
    // makeTable left the table read-only. These triggers let a click or a key start editing, but
    // only the Qtd cells get ItemIsEditable in fillKits, so the other columns stay read-only.
    m_kitTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_kitTable->setItemDelegateForColumn(KitQtd, new KitCountDelegate(m_kitTable));
    layout->addWidget(m_kitTable, 1);

    m_lineTable = makeTable(this, QStringLiteral("kitLines"),
                            {QStringLiteral("Código"), QStringLiteral("Código Barra"), QStringLiteral("Nome Produto"),
                             QStringLiteral("Fabricante"), QStringLiteral("Qtd. Min."), QStringLiteral("Qtd. Max."),
                             QStringLiteral("Preço"), QStringLiteral("% Desc."), QStringLiteral("Preço Liq."),
                             QStringLiteral("Total")});
    layout->addWidget(m_lineTable, 1);
    m_lineTotals = new QLabel(this);
    m_lineTotals->setObjectName(QStringLiteral("lineTotals"));
    m_lineTotals->setAlignment(Qt::AlignRight);
    layout->addWidget(m_lineTotals);
    m_totalEmPedido = new QLabel(this);
    m_totalEmPedido->setObjectName(QStringLiteral("totalEmPedido"));
    QFont bold = m_totalEmPedido->font();
    bold.setBold(true);
    m_totalEmPedido->setFont(bold);
    m_totalEmPedido->setAlignment(Qt::AlignRight);
    layout->addWidget(m_totalEmPedido);

    connect(m_kitTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Cells written by fillKits, including the background changes, also raise itemChanged, and
        // m_filling drops them; changes in other columns are ignored as well.
        if (m_filling || item->column() != KitQtd)
            return;
        enterCount(item->row(), item->text());
    });
    connect(m_kitTable, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Moving only to another column of the same row keeps the current expansion. Fills and
        // closing are skipped, and so is a row of -1, which comes when the current index is
        // cleared.
        if (m_filling || m_closing || row == previous || row < 0 || row >= m_kits.kits().size())
            return;
        expand(m_kits.kits()[row].tabelaId);
    });

    open(request.combosToOpen);
}

void TFCombos::showWithoutTakingFocus()
{
    // A QPointer is used, so m_typingIn becomes null if that widget is destroyed before the window
    // is activated.
    m_typingIn = QApplication::focusWidget();
    m_shownAt.start();
    setModal(false);
    // The attribute asks the window system not to activate the window when it is shown. The
    // application-wide filter watches for the clerk's first click in it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    if (m_typingIn)
        qApp->installEventFilter(this);
    show();
}

bool TFCombos::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_typingIn) {
        // Activated by the window system as it maps the window (right after
        // it is shown, once), not by the clerk: the keys keep going where
        // they were typed. A later activation is the clerk's.
        QPointer<QWidget> back = std::exchange(m_typingIn, nullptr);
        qApp->removeEventFilter(this);
        // More than 1000 ms after showing, the activation counts as the clerk's and focus stays
        // here; for example, one at 1500 ms is not undone.
        if (!back || m_shownAt.elapsed() > kSystemActivationMs)
            return QDialog::event(event);
        // This is deferred to the next pass of the event loop, so the activation now being handled
        // finishes first. Using back as the context object drops the call if that widget is gone.
        QTimer::singleShot(0, back, [back] {
            back->activateWindow();
            back->setFocus(Qt::OtherFocusReason);
        });
    }
    return QDialog::event(event);
}

bool TFCombos::eventFilter(QObject *watched, QEvent *event)
{
    // A click in this window hands it over to the clerk.
    if (m_typingIn && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress)) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only presses on widgets inside this dialog count; clicks elsewhere in the application
        // leave the filter installed.
        if (w && w->window() == this) {
            m_typingIn.clear();
            qApp->removeEventFilter(this);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFCombos::open(const QString &combosToOpen)
{
    const order::OrderDefaults defaults = order::OrderDefaults::read(true);
    try {
        // When no context is read, m_kits is left unopened. A database error shows a message, and
        // the window still fills its tables.
        if (const std::optional<PromoContext> context = PromoContext::read(m_db, defaults.cnpj, defaults.tabela))
            m_kits.open(*context, order::CombosDesc(m_db, context->clienteId), Clock::today());
    } catch (const db::DbError &e) {
        qCWarning(lcPromo) << "combos not read:" << e.message();
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
    m_expanded = m_kits.kitsToExpand(combosToOpen);
    fillKits();
    m_kitTable->resizeColumnsToContents();
    if (!m_expanded.isEmpty()) {
        const ComboKit *first = m_kits.kit(m_expanded.first());
        m_filling = true;
        // The row is the pointer's offset into the kits vector, so a kit at constData()+2 is row
        // 2. m_filling keeps currentCellChanged from calling expand, which would cut m_expanded
        // down to that one kit.
        m_kitTable->setCurrentCell(int(first - m_kits.kits().constData()), KitQtd);
        m_filling = false;
    }
    fillLines();
}

void TFCombos::fillKits()
{
    // Cells are updated in place: a count is entered from the change of
    // its own cell.
    m_filling = true;
    const QVector<ComboKit> &kits = m_kits.kits();
    // Items are created only when the number of kits changes, with the columns up to KitNome as
    // text and the rest as numbers. Otherwise the existing items are kept and only their text and
    // colours change.
    if (m_kitTable->rowCount() != kits.size()) {
        m_kitTable->setRowCount(int(kits.size()));
        for (int row = 0; row < kits.size(); ++row) {
            for (int c = 0; c < m_kitTable->columnCount(); ++c)
                m_kitTable->setItem(row, c, c <= KitNome ? cell(QString()) : numberCell(QString()));
            QTableWidgetItem *qtd = m_kitTable->item(row, KitQtd);
            qtd->setFlags(qtd->flags() | Qt::ItemIsEditable);
        }
    }
    for (int row = 0; row < kits.size(); ++row) {
        const ComboKit &k = kits[row];
        m_kitTable->item(row, KitCodigo)->setText(k.tabelaId);
        m_kitTable->item(row, KitNome)->setText(k.nome);
        m_kitTable->item(row, KitQtd)->setText(QString::number(k.quantidadePedido));
        m_kitTable->item(row, KitQtdMax)->setText(QString::number(k.quantidadeMaxima));
        m_kitTable->item(row, KitValor)->setText(money2(k.totalCombo));
        m_kitTable->item(row, KitTotal)->setText(money2(k.totalPedido()));
        // Kits in the order get the combo colour in every cell. The others get an empty brush,
        // which clears a colour left from an earlier fill.
        const QBrush background = k.inOrder() ? QBrush(kComboRowColour) : QBrush();
        for (int c = 0; c < m_kitTable->columnCount(); ++c)
            m_kitTable->item(row, c)->setBackground(background);
    }
    m_filling = false;
    updateTotals();
}

void TFCombos::fillLines()
{
    // Unlike the kit table, the line table is emptied and rebuilt each time.
    m_lineTable->setRowCount(0);
    Money total;
    Money totalPedido;
    for (const QString &id : m_expanded) {
        if (const ComboKit *k = m_kits.kit(id))
            totalPedido += k->totalPedido();
        for (const ComboKitLine &l : m_kits.lines(id)) {
            const int row = m_lineTable->rowCount();
            m_lineTable->insertRow(row);
            m_lineTable->setItem(row, 0, cell(l.tabelaId));
            m_lineTable->setItem(row, 1, cell(l.codigoBarra));
            m_lineTable->setItem(row, 2, cell(l.nomeProduto));
            m_lineTable->setItem(row, 3, cell(l.nomeFabricante));
            m_lineTable->setItem(row, 4, numberCell(QString::number(l.quantidade)));
            m_lineTable->setItem(row, 5, numberCell(QString::number(l.quantidadeMaxima)));
            m_lineTable->setItem(row, 6, numberCell(money2(l.preco)));
            m_lineTable->setItem(row, 7, numberCell(money2(l.desconto)));
            m_lineTable->setItem(row, 8, numberCell(money2(l.precoLiquido)));
            m_lineTable->setItem(row, 9, numberCell(money2(l.total)));
            total += l.total;
        }
    }
    m_lineTable->resizeColumnsToContents();
    m_lineTotals->setText(QStringLiteral("Total Pedido: %1    Total: %2").arg(money2(totalPedido), money2(total)));
}

void TFCombos::updateTotals()
{
    m_totalEmPedido->setText(QStringLiteral("Total em Pedido: ") + money2(m_kits.totalEmPedido()));
}

void TFCombos::expand(const QString &tabelaId)
{
    if (!m_kits.kit(tabelaId))
        return;
    // After a row selection only one kit stays expanded, even if open started with several.
    m_expanded = {tabelaId};
    fillLines();
}

KitCountOutcome TFCombos::enterCount(int row, const QString &typed)
{
    // A row outside the list returns a default outcome and leaves the order untouched.
    if (row < 0 || row >= m_kits.kits().size())
        return {};
    const QString id = m_kits.kits()[row].tabelaId;
    const KitCountOutcome out = m_kits.setKitCount(id, typed);
    // Both tables are refilled even when nothing was written, so the Qtd cell goes back to the
    // kit's stored count when the typed text was not taken.
    fillKits();
    fillLines();
    if (out.written)
        Q_EMIT orderChanged();
    return out;
}

void TFCombos::done(int result)
{
    // m_closing makes the closing steps run once, even if done is called again.
    if (!m_closing) {
        m_closing = true;
        // A count still being typed is posted first.
        m_kitTable->setCurrentIndex(QModelIndex());
        Q_EMIT closing();
    }
    QDialog::done(result);
}

} // namespace quorvel::promo
