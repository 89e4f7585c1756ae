/*
 * Lists the promotions for the customer and price table of the working order, the lines of the one
 * expanded promotion, and the gift lines of the current line, and lets quantities be typed into
 * the order. Inicio reads the context and opens the catalog. fillPromotions, expandPromotion,
 * fillLines and expandLine then cascade from promotion to lines to gifts, each reading from
 * m_catalog. m_busy is set while tables are refilled or work runs, so the currentCellChanged
 * handlers do not start the cascade again. m_open, m_closing and m_inicioQueued control when
 * Inicio re-runs on show and on activation.
 */
#include "promo/ui/TFPromocoes.h"

#include "base/Clock.h"
#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/Connection.h"
#include "order/CombosDesc.h"
#include "order/OrderMessages.h"
#include "order/WorkingOrder.h"
#include "promo/ui/PromoWidgets.h"
#include "promo/ui/TFCombos.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel::promo {

// Texts of the notices shown by Inicio and copyLineValue.
inline const QString kMsgChooseCustomerFirst =
    QStringLiteral("Antes de iniciar é necessário selecionar uma razão social e uma tabela de preços!");
inline const QString kMsgInformCustomer = QStringLiteral("Deseja informar uma razão social?");
inline const QString kMsgNoProductSelected = QStringLiteral("Nenhum produto foi selecionado!");

namespace {

// Column indexes of the promotion and line tables, in the same order as the headers passed to
// makeTable.
enum PromotionColumn { PCodigo, PNome, PTipoPgto, PVencimento, PTipo };
enum LineColumn { LBarra, LNome, LFabricante, LCaixa, LPrazo, LMin, LMax, LPreco, LDesc, LLiquido, LQtde, LEstoque };

// Background given to every "Qtde." cell, marking the one column that takes input.
const QColor kQuantityColumn(0xD3, 0xFF, 0xE1);

// Maps a line tone to a text colour. Default gives an invalid QColor, which fillLines takes as a
// signal to keep the table's own colour.
QColor toneColour(LineTone tone)
{
    switch (tone) {
    case LineTone::NoStock:
        return QColor(0xFE, 0x72, 0x72);
    case LineTone::OutOfRange:
        return QColor(Qt::black);
    case LineTone::Gift:
        return QColor(0x50, 0x52, 0x9C);
    case LineTone::InOrder:
        return QColor(0x00, 0x97, 0x00);
    case LineTone::Default:
        break;
    }
    return QColor();
}

QString money2(Money m)
{
    return m.toDisplay(2);
}

// An absent value gives an empty cell, while 0 still shows as "0".
QString optText(std::optional<qint64> v)
{
    return v ? QString::number(*v) : QString();
}

// The "Qtde." editor: its keys go through the window's rule, its value
// through the window's chain.
class QuantityDelegate : public QStyledItemDelegate
{
public:
    // The delegate is parented to the window, which therefore deletes it. It keeps the window
    // pointer to reach the key rule and the commit.
    explicit QuantityDelegate(TFPromocoes *window) : QStyledItemDelegate(window), m_window(window) {}

    // The row is stored on the editor as lineRow because eventFilter sees only the QLineEdit, not
    // the model index. The object name is how eventFilter tells this editor from other widgets.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("quantityEditor"));
        editor->setProperty("lineRow", index.row());
        editor->installEventFilter(m_window);
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        // The chain decides what the cell shows; the lines are read again
        // afterwards.
        m_window->commitQuantity(index.row(), static_cast<QLineEdit *>(editor)->text());
    }

private:
    TFPromocoes *m_window;
};

} // namespace

// The widgets are built first and the settings, catalog and chain are created last. Nothing is
// read from the database until the window is shown.
TFPromocoes::TFPromocoes(PromotionsRequest request, QSqlDatabase db, QWidget *parent)
    : QWidget(parent), m_request(std::move(request)), m_db(db.isValid() ? db : db::connection())
{
    setObjectName(QStringLiteral("TFPromocoes"));
    setWindowTitle(QStringLiteral("Promoções"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    addHeading(this, layout, QStringLiteral("Promoções"));

    m_promotionTable = makeTable(this, QStringLiteral("promotions"),
                                 {QStringLiteral("Código"), QStringLiteral("Nome Promocão"), QStringLiteral("Tipo Pgto."),
                                  QStringLiteral("Vencimento"), QStringLiteral("Tipo Promoção")});
    layout->addWidget(m_promotionTable, 2);

    layout->addWidget(new QLabel(QStringLiteral("Itens"), this));
    m_lineTable = makeTable(this, QStringLiteral("lines"),
                            {QStringLiteral("Código Barra"), QStringLiteral("Nome Porduto"), QStringLiteral("Fabricante"),
                             QStringLiteral("Caixa"), QStringLiteral("Prazo"), QStringLiteral("Qtd. Min."),
                             QStringLiteral("Qtd. Max."), QStringLiteral("Preço"), QStringLiteral("Desc."),
                             QStringLiteral("Preço Liq."), QStringLiteral("Qtde."), QStringLiteral("Estoq.")});
    // AnyKeyPressed lets typing on the current cell open the editor straight away. Only non-combo
    // "Qtde." items get ItemIsEditable in fillLines, so every other cell stays read-only.
    m_lineTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_lineTable->setItemDelegateForColumn(LQtde, new QuantityDelegate(this));
    m_lineTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses on the table itself come to eventFilter, which turns Enter into a move to the
    // next row.
    m_lineTable->installEventFilter(this);
    layout->addWidget(m_lineTable, 2);

    layout->addWidget(new QLabel(QStringLiteral("Brindes"), this));
    m_giftTable = makeTable(this, QStringLiteral("gifts"),
                            {QStringLiteral("Código Barra"), QStringLiteral("Nome Porduto"), QStringLiteral("Fabricante"),
                             QStringLiteral("Prazo"), QStringLiteral("Qtde."), QStringLiteral("Preço"),
                             QStringLiteral("Desc."), QStringLiteral("Preço Liq."), QStringLiteral("Preço Mín.")});
    layout->addWidget(m_giftTable, 1);

    // Ignored while m_busy is set, so setCurrentCell calls made during refills do not expand
    // anything again. The row indexes promotions() because fillPromotions keeps that order.
    connect(m_promotionTable, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (m_busy || row == previous || row < 0 || row >= m_catalog->promotions().size())
            return;
        expandPromotion(m_catalog->promotions()[row].tabelaId);
    });
    connect(m_lineTable, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (m_busy || row == previous)
            return;
        expandLine(row);
    });
    // Choosing the barcode action copies the barcode; the other action copies the product code. A
    // dismissed menu returns null and does nothing.
    connect(m_lineTable, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        QAction *barcode = menu.addAction(QStringLiteral("Copiar Código de Barras"));
        QAction *product = menu.addAction(QStringLiteral("Copiar Código Produto"));
        QAction *chosen = menu.exec(m_lineTable->viewport()->mapToGlobal(pos));
        if (chosen)
            copyLineValue(chosen == barcode);
        Q_UNUSED(product)
    });

    m_settings = PromoSettings::fromSession();
    m_catalog = std::make_unique<PromotionCatalog>(m_db, m_settings);
    m_chain = std::make_unique<PromotionQuantityChain>(m_db, m_settings);
}

TFPromocoes::~TFPromocoes() = default;

// The MDI frame can only be found once the widget is parented and shown, so the filter is
// installed here. Its WindowActivate events then re-run Inicio. Until the lists are open, each
// show queues Inicio.
void TFPromocoes::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->installEventFilter(this);
    if (!m_open)
        scheduleInicio();
}

// Coalesces requests: while one call is queued, further calls return at once. The zero-delay timer
// runs Inicio after the current event finishes. Inicio is skipped if Inicio, a commit or the
// combos window is still running, or if the window is closing.
void TFPromocoes::scheduleInicio()
{
    if (m_inicioQueued)
        return;
    m_inicioQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_inicioQueued = false;
        if (!m_busy && !m_closing)
            Inicio();
    });
}

// Reads the order defaults, then the promotion context for their CNPJ and table. With a context,
// the catalog is opened for today and m_open is set. Without one, the user is told to choose a
// customer, may ask for a new order, and the window closes. Otherwise the promotions are refilled
// and the expanded promotion and current line row are restored if they still exist.
void TFPromocoes::Inicio()
{
    m_busy = true;
    const order::OrderDefaults defaults = order::OrderDefaults::read(true);
    std::optional<PromoContext> context;
    try {
        context = PromoContext::read(m_db, defaults.cnpj, defaults.tabela);
        if (context) {
            m_catalog->open(*context, order::CombosDesc(m_db, context->clienteId), Clock::today());
            m_open = true;
        }
    } catch (const db::DbError &e) {
        qCWarning(lcPromo) << "promotions not read:" << e.message();
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        // m_busy must be cleared on every return path, or the selection handlers and queued Inicio
        // calls would stay blocked.
        m_busy = false;
        return;
    }
    if (!context) {
        order::notice(kMsgChooseCustomerFirst, mtInformation);
        const bool informCustomer = order::askYesNo(kMsgInformCustomer, true);
        m_busy = false;
        if (informCustomer)
            Q_EMIT newOrderRequested();
        closeWindow();
        return;
    }
    // Read before refilling, since expandPromotion rebuilds the line table and can move its
    // current row.
    const QString expanded = m_expanded;
    const int lineRow = m_lineTable->currentRow();
    fillPromotions();
    m_promotionTable->setFocus();
    m_promotionTable->resizeColumnsToContents();
    // Cleared before expandPromotion so that, once it restores its saved busy state, the selection
    // handlers are active again.
    m_busy = false;
    // The promotion that was open stays open.
    if (m_catalog->promotion(expanded)) {
        expandPromotion(expanded);
        // If row 3 was current and the refreshed promotion still has at least four lines, the
        // "Qtde." cell of row 3 becomes current again.
        if (lineRow >= 0 && lineRow < m_lines.size())
            m_lineTable->setCurrentCell(lineRow, LQtde);
    } else {
        m_expanded.clear();
        m_lines.clear();
        fillLines(-1);
    }
}

// Rows follow the order of promotions(). Combo promotions get every cell coloured and a tool
// button placed in the Código cell, which calls insertCombo with that promotion's tabelaId.
void TFPromocoes::fillPromotions()
{
    const QVector<PromotionRow> &list = m_catalog->promotions();
    m_promotionTable->clearContents();
    m_promotionTable->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const PromotionRow &p = list[row];
        m_promotionTable->setItem(row, PCodigo, cell(p.tabelaId));
        m_promotionTable->setItem(row, PNome, cell(p.nome));
        m_promotionTable->setItem(row, PTipoPgto, cell(p.tipoPgto()));
        m_promotionTable->setItem(row, PVencimento, cell(p.dataFinal.toString(QStringLiteral("dd/MM/yyyy"))));
        m_promotionTable->setItem(row, PTipo, cell(p.tipoPromocao()));
        if (!p.combo)
            continue;
        for (int c = 0; c < m_promotionTable->columnCount(); ++c)
            m_promotionTable->item(row, c)->setBackground(kComboRowColour);
        auto *holder = new QWidget(m_promotionTable);
        auto *h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch();
        auto *button = new QToolButton(holder);
        button->setObjectName(QStringLiteral("insertCombo_") + p.tabelaId);
        button->setToolTip(QStringLiteral("Inserir no pedido"));
        button->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
        h->addWidget(button);
        // The id is captured by value so the button still names this promotion after the catalog's
        // vector is refilled.
        const QString id = p.tabelaId;
        connect(button, &QToolButton::clicked, this, [this, id] { insertCombo(id); });
        m_promotionTable->setCellWidget(row, PCodigo, holder);
    }
}

// Unknown ids are ignored. The row is taken as the pointer's offset from promotions().constData(),
// which relies on promotion() pointing into that vector. Making the row current is done with
// m_busy set, so the handler does not call back here. The caller's busy state is then restored.
void TFPromocoes::expandPromotion(const QString &tabelaId)
{
    const PromotionRow *p = m_catalog->promotion(tabelaId);
    if (!p)
        return;
    m_expanded = tabelaId;
    {
        const bool wasBusy = m_busy;
        m_busy = true;
        const int row = int(p - m_catalog->promotions().constData());
        if (m_promotionTable->currentRow() != row)
            m_promotionTable->setCurrentCell(row, PNome);
        m_busy = wasBusy;
    }
    // On a read error the line list is emptied, so lines from the previous promotion are not left
    // on screen.
    try {
        m_lines = m_catalog->lines(tabelaId);
    } catch (const db::DbError &e) {
        qCWarning(lcPromo) << "promotion lines not read:" << e.message();
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        m_lines.clear();
    }
    // Combo promotions hide "Qtde."; commitQuantity refuses combo lines anyway.
    m_lineTable->setColumnHidden(LQtde, p->combo);
    fillLines(-1);
    m_lineTable->resizeColumnsToContents();
}

// Rebuilds the line table from m_lines with the handlers blocked and colours each row by its tone.
// focusRow becomes current only when it is in range. expandLine is then called directly, because
// the blocked handler did not fill the gift table.
void TFPromocoes::fillLines(int focusRow)
{
    const bool wasBusy = m_busy;
    m_busy = true;
    m_lineTable->clearContents();
    m_lineTable->setRowCount(int(m_lines.size()));
    for (int row = 0; row < m_lines.size(); ++row) {
        const PromotionLine &l = m_lines[row];
        m_lineTable->setItem(row, LBarra, cell(l.codigoBarra));
        m_lineTable->setItem(row, LNome, cell(l.nomeProduto));
        m_lineTable->setItem(row, LFabricante, cell(l.nomeFabricante));
        m_lineTable->setItem(row, LCaixa, numberCell(QString::number(l.caixa)));
        m_lineTable->setItem(row, LPrazo, numberCell(optText(l.prazo)));
        m_lineTable->setItem(row, LMin, numberCell(QString::number(l.qtdMin)));
        m_lineTable->setItem(row, LMax, numberCell(QString::number(l.qtdMax)));
        m_lineTable->setItem(row, LPreco, numberCell(money2(l.preco)));
        m_lineTable->setItem(row, LDesc, numberCell(money2(l.desconto)));
        m_lineTable->setItem(row, LLiquido, numberCell(money2(l.precoLiquido)));
        auto *qtde = numberCell(optText(l.quantidade));
        qtde->setBackground(kQuantityColumn);
        // Combo lines keep a read-only quantity cell even though the delegate is set on the whole
        // column.
        if (!l.combo)
            qtde->setFlags(qtde->flags() | Qt::ItemIsEditable);
        m_lineTable->setItem(row, LQtde, qtde);
        m_lineTable->setItem(row, LEstoque, numberCell(l.estoqueTexto));
        const QColor colour = toneColour(lineTone(l));
        if (colour.isValid())
            for (int c = 0; c < m_lineTable->columnCount(); ++c)
                m_lineTable->item(row, c)->setForeground(colour);
    }
    m_busy = wasBusy;
    if (focusRow >= 0 && focusRow < m_lines.size()) {
        m_lineTable->setCurrentCell(focusRow, LQtde);
        m_lineTable->setFocus();
    }
    expandLine(m_lineTable->currentRow());
}

// Out-of-range rows, including -1 from an empty table, clear the gift table. A read error also
// clears it and is logged, but no popup is shown.
void TFPromocoes::expandLine(int row)
{
    if (row < 0 || row >= m_lines.size()) {
        fillGifts({});
        return;
    }
    try {
        fillGifts(m_catalog->gifts(m_lines[row].produtoId));
    } catch (const db::DbError &e) {
        qCWarning(lcPromo) << "gift lines not read:" << e.message();
        fillGifts({});
    }
}

void TFPromocoes::fillGifts(const QVector<GiftLine> &gifts)
{
    m_giftTable->clearContents();
    m_giftTable->setRowCount(int(gifts.size()));
    for (int row = 0; row < gifts.size(); ++row) {
        const GiftLine &g = gifts[row];
        m_giftTable->setItem(row, 0, cell(g.codigoBarra));
        m_giftTable->setItem(row, 1, cell(g.nomeProduto));
        m_giftTable->setItem(row, 2, cell(g.nomeFabricante));
        m_giftTable->setItem(row, 3, numberCell(optText(g.prazo)));
        m_giftTable->setItem(row, 4, numberCell(QString::number(g.quantidade)));
        m_giftTable->setItem(row, 5, numberCell(money2(g.preco)));
        m_giftTable->setItem(row, 6, numberCell(money2(g.desconto)));
        m_giftTable->setItem(row, 7, numberCell(money2(g.precoLiquido)));
        m_giftTable->setItem(row, 8, numberCell(g.precoMinimo ? money2(*g.precoMinimo) : QString()));
    }
}

// Out-of-range rows refuse every key. Otherwise the key is classified for promotionKeyAccepted as
// Backspace, Enter (either Return or keypad Enter), a single digit character, or Other for
// anything else, such as a letter.
bool TFPromocoes::quantityKeyAccepted(int row, int key, const QString &text)
{
    if (row < 0 || row >= m_lines.size())
        return false;
    order::QuantityKey kind = order::QuantityKey::Other;
    if (key == Qt::Key_Backspace)
        kind = order::QuantityKey::Backspace;
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        kind = order::QuantityKey::Enter;
    else if (text.size() == 1 && text.at(0).isDigit())
        kind = order::QuantityKey::Digit;
    return promotionKeyAccepted(m_lines[row], kind);
}

// Out-of-range or combo rows return a default outcome. The image window's held quantity is taken
// only when the typed text differs from the line's current quantity. For example, with a line
// showing 5, typing "8" takes the hand-over, while typing "5" leaves it in place.
PromotionQuantityOutcome TFPromocoes::commitQuantity(int row, const QString &typed)
{
    PromotionQuantityOutcome out;
    if (row < 0 || row >= m_lines.size() || m_lines[row].combo)
        return out;
    const PromotionLine line = m_lines[row];
    const bool wasBusy = m_busy;
    // Blocks the selection handlers and queued Inicio calls while the chain runs; the caller's
    // state is restored afterwards.
    m_busy = true;
    std::optional<qint64> handedOver;
    if (typed.trimmed() != optText(line.quantidade) && m_request.takeImageQuantity)
        handedOver = m_request.takeImageQuantity();
    out = m_chain->commit(line, typed, handedOver);
    m_busy = wasBusy;
    // When the chain did not run, the cell and the lines are left unchanged.
    if (!out.ran)
        return out;
    if (QTableWidgetItem *item = m_lineTable->item(row, LQtde))
        item->setText(out.cellText);
    if (out.written)
        Q_EMIT orderChanged();
    // The lines are read again once the editor is gone, and the row keeps
    // the focus.
    const QString expanded = m_expanded;
    // The captured id lets the callback drop itself if another promotion was expanded meanwhile or
    // the window is closing. On a read error the previous m_lines are shown again.
    QTimer::singleShot(0, this, [this, expanded, row] {
        if (m_closing || expanded != m_expanded)
            return;
        try {
            m_lines = m_catalog->lines(expanded);
        } catch (const db::DbError &e) {
            qCWarning(lcPromo) << "promotion lines not read:" << e.message();
        }
        fillLines(row);
    });
    return out;
}

// Runs the combos window modally for this kit, passing the id with a trailing comma. Both its
// orderChanged and closing signals are forwarded as orderChanged. The dialog is destroyed when its
// scope ends, and Inicio is then queued to refresh the lists.
void TFPromocoes::insertCombo(const QString &tabelaId)
{
    m_busy = true;
    {
        TFCombos combos(CombosRequest{tabelaId + QLatin1Char(',')}, m_db, this);
        connect(&combos, &TFCombos::orderChanged, this, &TFPromocoes::orderChanged);
        connect(&combos, &TFCombos::closing, this, &TFPromocoes::orderChanged);
        combos.exec();
    }
    m_busy = false;
    scheduleInicio();
}

// Copies from m_lines, not from the cell text. An out-of-range row or an empty code shows the
// no-product notice instead.
void TFPromocoes::copyLineValue(bool barcode)
{
    const int row = m_lineTable->currentRow();
    QString value;
    if (row >= 0 && row < m_lines.size())
        value = barcode ? m_lines[row].codigoBarra : m_lines[row].produtoId;
    if (value.isEmpty()) {
        order::notice(kMsgNoProductSelected, mtInformation);
        return;
    }
    QGuiApplication::clipboard()->setText(value);
}

// WindowActivate on the MDI frame re-reads the lists once they are open. In the quantity editor,
// printable characters, Backspace and Enter are checked by quantityKeyAccepted and swallowed when
// refused, while keys such as arrows pass. Enter on the table moves to the next row in the same
// column (column 0 when none is current), stays put on the last row, and is always consumed.
bool TFPromocoes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && watched == parentWidget() && m_open)
        scheduleInicio();
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (auto *editor = qobject_cast<QLineEdit *>(watched); editor && editor->objectName() == QLatin1String("quantityEditor")) {
        // Navigation and editing shortcuts pass; typed characters only when
        // the rule takes them.
        const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint();
        const bool ruled = typing || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter;
        if (ruled && !quantityKeyAccepted(editor->property("lineRow").toInt(), key->key(), key->text()))
            return true;
        return false;
    }
    // Keys reach the table itself only while no cell is being edited.
    if (watched == m_lineTable && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        const int row = m_lineTable->currentRow();
        if (row + 1 < m_lineTable->rowCount())
            m_lineTable->setCurrentCell(row + 1, std::max(0, m_lineTable->currentColumn()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The close is queued so it happens after the caller, such as Inicio, has returned. Inside an MDI
// frame, the frame itself is the one closed.
void TFPromocoes::closeWindow()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        QTimer::singleShot(0, frame, &QMdiSubWindow::close);
    else
        QTimer::singleShot(0, this, &QWidget::close);
}

// m_closing stops queued refreshes. orderChanged is emitted only once, and only if the lists were
// opened.
void TFPromocoes::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        m_closing = true;
        if (m_open)
            Q_EMIT orderChanged();
    }
    QWidget::closeEvent(event);
}

} // namespace quorvel::promo
