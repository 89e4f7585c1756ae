#include "order/ui/TFEmissaoPedido.h"

#include "app/Clock.h"
#include "app/Colors.h"
#include "app/Dialogs.h"
#include "app/SessionSettings.h"
#include "db/Connection.h"
#include "order/CombosDesc.h"
#include "order/OrderHandOver.h"
#include "order/OrderMessages.h"
#include "order/WorkingOrder.h"
#include "orders/ui/WindowSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <mutex>

namespace quorvel::order {

namespace {

TFEmissaoPedido *s_instance = nullptr;

const QColor kBlinkOn(64, 128, 128);
const QColor kBlinkOff(115, 125, 138);

const char *const kEditorGrid = "quorvelGrid";

// Quantity editors report their keys to the window, which routes letters to
// the search box, and the window follows what is typed in them.
class QuantityDelegate : public QStyledItemDelegate
{
public:
    using Opened = std::function<void(QLineEdit *, const QModelIndex &)>;
    QuantityDelegate(QObject *filter, QTableView *grid, Opened opened)
        : QStyledItemDelegate(grid), m_filter(filter), m_grid(grid), m_opened(std::move(opened))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            editor->setProperty(kEditorGrid, QVariant::fromValue(static_cast<QObject *>(m_grid)));
            editor->installEventFilter(m_filter);
            if (auto *line = qobject_cast<QLineEdit *>(editor))
                m_opened(line, index);
        }
        return editor;
    }

private:
    QObject *m_filter;
    QTableView *m_grid;
    Opened m_opened;
};

// The "Nome Produto" cell: rows of products that belong to a combo carry a
// small "Abrir Combo" button at the right of the cell.
class ComboButtonDelegate : public QStyledItemDelegate
{
public:
    using Pressed = std::function<void(const QModelIndex &)>;
    ComboButtonDelegate(QTableView *grid, Pressed pressed) : QStyledItemDelegate(grid), m_pressed(std::move(pressed)) {}

    static QRect buttonRect(const QRect &cell)
    {
        const int side = qMax(8, qMin(cell.height() - 2, 20));
        return QRect(cell.right() - side, cell.top() + (cell.height() - side) / 2, side, side);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(OrderGridModel::ComboRole).toBool())
            return;
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("+");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() == QEvent::MouseButtonRelease && index.data(OrderGridModel::ComboRole).toBool()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
                m_pressed(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && index.data(OrderGridModel::ComboRole).toBool()
            && buttonRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Abrir Combo"), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    Pressed m_pressed;
};

QLineEdit *readOnlyBox(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    return box;
}

void setBackground(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Window, c);
    w->setAutoFillBackground(true);
    w->setPalette(pal);
}

void setTextColor(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

bool isDigitKey(const QKeyEvent *e)
{
    const QString t = e->text();
    return t.size() == 1 && t.at(0).isDigit();
}

bool isEditKey(const QKeyEvent *e)
{
    return isDigitKey(e) || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

bool isCharacter(const QKeyEvent *e)
{
    const QString t = e->text();
    return t.size() == 1 && t.at(0).isPrint();
}

bool isLetter(const QKeyEvent *e)
{
    const QString t = e->text();
    if (t.size() != 1)
        return false;
    const char16_t c = t.at(0).unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

TFEmissaoPedido *TFEmissaoPedido::instance()
{
    return s_instance;
}

TFEmissaoPedido::TFEmissaoPedido(QWidget *parent, QSqlDatabase db)
    : QWidget(parent), m_db(db.isValid() ? db : db::connection())
{
    setObjectName(QStringLiteral("TFEmissaoPedido"));
    setWindowTitle(QStringLiteral(" Cadastro de Pedido"));
    rebuildSession();
    buildLayout();

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(500);
    connect(m_blinkTimer, &QTimer::timeout, this, &TFEmissaoPedido::blink);
    m_bonusTimer = new QTimer(this);
    m_bonusTimer->setInterval(500);
    connect(m_bonusTimer, &QTimer::timeout, this, [this] {
        if (!m_bonus->isVisible())
            return;
        m_bonusPhase = 1 - m_bonusPhase;
        m_bonus->setIcon(style()->standardIcon(m_bonusPhase ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogYesButton));
    });
    m_bonusTimer->start();
    m_deferredTotals = new QTimer(this);
    m_deferredTotals->setSingleShot(true);
    m_deferredTotals->setInterval(30);
    connect(m_deferredTotals, &QTimer::timeout, this, &TFEmissaoPedido::AtualizaTotais);
    m_openCombosTimer = new QTimer(this);
    m_openCombosTimer->setSingleShot(true);
    m_openCombosTimer->setInterval(300);
    connect(m_openCombosTimer, &QTimer::timeout, this, [this] {
        if (!CombosAbertos && !m_abrirCombos->isHidden()) {
            CombosAbertos = true;
            m_abrirCombos->click();
        }
    });
    m_integrationStart = new QTimer(this);
    m_integrationStart->setSingleShot(true);
    m_integrationStart->setInterval(300);
    connect(m_integrationStart, &QTimer::timeout, this, &TFEmissaoPedido::runIntegration);
    m_integrationClose = new QTimer(this);
    m_integrationClose->setSingleShot(true);
    m_integrationClose->setInterval(500);
    connect(m_integrationClose, &QTimer::timeout, this, &QWidget::close);

    CombosAbertos = false;
    s_instance = this;
}

TFEmissaoPedido::~TFEmissaoPedido()
{
    // An editor still open commits when the widgets go; the rules are gone
    // by then.
    disconnect(m_productModel, nullptr, this, nullptr);
    disconnect(m_orderModel, nullptr, this, nullptr);
    if (s_instance == this)
        s_instance = nullptr;
}

// ---------------------------------------------------------------------------
// Layout

QWidget *TFEmissaoPedido::buildFilterList(const QString &title, QListWidget **list)
{
    auto *box = new QFrame(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(title, box));
    *list = new QListWidget(box);
    (*list)->setMaximumHeight(90);
    v->addWidget(*list);
    auto *buttons = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Todos"), box);
    auto *none = new QPushButton(QStringLiteral("Limpar"), box);
    QListWidget *target = *list;
    auto check = [target](Qt::CheckState state) {
        for (int i = 0; i < target->count(); ++i)
            target->item(i)->setCheckState(state);
    };
    connect(all, &QPushButton::clicked, this, [check] { check(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [check] { check(Qt::Unchecked); });
    buttons->addWidget(all);
    buttons->addWidget(none);
    v->addLayout(buttons);
    return box;
}

void TFEmissaoPedido::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    // Header.
    m_header = new QFrame(this);
    m_header->setAutoFillBackground(true);
    auto *h = new QHBoxLayout(m_header);
    h->addWidget(new QLabel(QStringLiteral("Razão Social"), m_header));
    m_customer = new QComboBox(m_header);
    m_customer->setToolTip(QStringLiteral("Escolha uma Razão Social!"));
    m_customer->setMinimumWidth(320);
    m_customer->setPlaceholderText(QStringLiteral(" "));
    h->addWidget(m_customer, 3);
    h->addWidget(new QLabel(QStringLiteral("Tabela"), m_header));
    m_table = new QComboBox(m_header);
    m_table->setToolTip(QStringLiteral("Escolha uma Tabela de Preço!"));
    m_table->setMinimumWidth(160);
    m_table->setPlaceholderText(QStringLiteral(" "));
    h->addWidget(m_table, 1);
    h->addWidget(new QLabel(QStringLiteral("Pedido do Cliente"), m_header));
    m_pedidoCliente = new QLineEdit(m_header);
    m_pedidoCliente->setMaxLength(10);
    m_pedidoCliente->setMaximumWidth(110);
    h->addWidget(m_pedidoCliente);
    m_finalizar = new QPushButton(QStringLiteral("Finalizar"), m_header);
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), m_header);
    m_impArq = new QPushButton(QStringLiteral("Imp. Arq"), m_header);
    m_bonus = new QToolButton(m_header);
    m_bonus->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    m_bonus->hide();
    m_abrirCombos = new QPushButton(QStringLiteral("Abrir Combos"), m_header);
    m_abrirCombos->hide();
    m_atualizar = new QPushButton(QStringLiteral("Atualizar pedidos"), m_header);
    m_atualizar->hide();
    for (QWidget *w : {static_cast<QWidget *>(m_finalizar), static_cast<QWidget *>(m_cancelar),
                       static_cast<QWidget *>(m_impArq), static_cast<QWidget *>(m_bonus),
                       static_cast<QWidget *>(m_abrirCombos), static_cast<QWidget *>(m_atualizar)})
        h->addWidget(w);
    root->addWidget(m_header);

    // Filters.
    auto *filters = new QFrame(this);
    auto *f = new QHBoxLayout(filters);
    f->setContentsMargins(0, 0, 0, 0);
    f->addWidget(buildFilterList(QStringLiteral("Fabricantes"), &m_manufacturers), 2);
    f->addWidget(buildFilterList(QStringLiteral("Categorias"), &m_categories), 2);
    auto *checks = new QVBoxLayout;
    m_comEstoque = new QCheckBox(QStringLiteral("Produtos com estoque."), filters);
    m_faltas = new QCheckBox(QStringLiteral("Produtos que estavam em falta."), filters);
    m_semSt = new QCheckBox(QStringLiteral("Produtos sem ST"), filters);
    m_barcode = new QCheckBox(QStringLiteral("Consulta com leitor código barras"), filters);
    m_codigoCliente = new QCheckBox(QStringLiteral("Consulta com código interno do cliente"), filters);
    m_codigoCliente->setToolTip(QStringLiteral("Para usar essa opção é necessário importar em utilitários o seu arquivo com "
                                               "código de barras e o código do seu sistema."));
    for (QCheckBox *c : {m_comEstoque, m_faltas, m_semSt, m_barcode, m_codigoCliente})
        checks->addWidget(c);
    f->addLayout(checks, 2);
    auto *search = new QGridLayout;
    search->addWidget(new QLabel(QStringLiteral("Pesquisa"), filters), 0, 0);
    m_search = new QLineEdit(filters);
    search->addWidget(m_search, 1, 0);
    search->addWidget(new QLabel(QStringLiteral("Fonte Grid"), filters), 0, 1);
    m_font = new QComboBox(filters);
    for (int s = 5; s <= 17; ++s)
        m_font->addItem(QString::number(s));
    search->addWidget(m_font, 1, 1);
    f->addLayout(search, 3);
    root->addWidget(filters);

    // Payment terms and totals.
    auto *money = new QFrame(this);
    auto *m = new QGridLayout(money);
    m->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 12; ++i) {
        m->addWidget(new QLabel(QStringLiteral("%1ª Par.").arg(i + 1), money), 0, i);
        auto *box = new QLineEdit(QStringLiteral("0"), money);
        box->setMaximumWidth(52);
        m_prazos << box;
        m->addWidget(box, 1, i);
    }
    m->addWidget(new QLabel(QStringLiteral("Qtd."), money), 0, 12);
    m_qtdPrazo = new QLineEdit(QStringLiteral("4"), money);
    m_qtdPrazo->setMaxLength(2);
    m_qtdPrazo->setMaximumWidth(40);
    m_qtdPrazo->setToolTip(QStringLiteral("Digite a quantidade de parcelas!"));
    m->addWidget(m_qtdPrazo, 1, 12);
    m->addWidget(new QLabel(QStringLiteral("Pm Pedido"), money), 0, 13);
    m_pmPedido = readOnlyBox(money);
    m_pmPedido->setText(QStringLiteral("7"));
    m_pmPedido->setToolTip(QStringLiteral("Prazo Médio do Pedido"));
    m->addWidget(m_pmPedido, 1, 13);
    m->addWidget(new QLabel(QStringLiteral("Pm Parcelas"), money), 0, 14);
    m_pmParcelas = readOnlyBox(money);
    m_pmParcelas->setText(QStringLiteral("60"));
    m_pmParcelas->setToolTip(QStringLiteral("Prazo Médio das Parcelas"));
    m->addWidget(m_pmParcelas, 1, 14);
    m_valorParcela = new QLabel(QStringLiteral("R$ 0,00"), money);
    m_valorParcela->setAutoFillBackground(true);
    m->addWidget(m_valorParcela, 1, 15);
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_qtdPrazo->setValidator(digits);
    for (int i = 0; i < m_prazos.size(); ++i) {
        QLineEdit *box = m_prazos[i];
        box->setValidator(digits);
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString &text) {
            if (!m_showingTerms)
                m_session->terms().setDay(i + 1, text);
        });
    }
    m_qtdPrazo->installEventFilter(this);
    root->addWidget(money);

    m_totalsPanel = new QFrame(this);
    m_totalsPanel->setObjectName(QStringLiteral("totalsPanel"));
    m_totalsPanel->setAutoFillBackground(true);
    auto *t = new QGridLayout(m_totalsPanel);
    t->setContentsMargins(4, 2, 4, 2);
    const QStringList totalCaptions{QStringLiteral("Total Ped."), QStringLiteral("Total Disp."), QStringLiteral("Total ST."),
                                    QStringLiteral("Desc. Fin."), QStringLiteral("Desc. Bonus"), QStringLiteral("Total Liq.")};
    for (int i = 0; i < totalCaptions.size(); ++i) {
        auto *caption = new QLabel(totalCaptions[i], m_totalsPanel);
        setTextColor(caption, Qt::white);
        t->addWidget(caption, 0, i);
        QLineEdit *box = readOnlyBox(m_totalsPanel);
        setTextColor(box, Qt::white);
        m_totals << box;
        t->addWidget(box, 1, i);
    }
    root->addWidget(m_totalsPanel);

    // Grids and the range panel.
    m_productModel = new OrderGridModel(&m_engine, GridKind::Products, this);
    m_orderModel = new OrderGridModel(&m_engine, GridKind::InOrder, this);
    m_rangeModel = new PromotionRangeModel(this);
    auto makeGrid = [this](OrderGridModel *model, QSortFilterProxyModel **proxy) {
        auto *view = new QTableView(this);
        *proxy = new QSortFilterProxyModel(this);
        (*proxy)->setSourceModel(model);
        (*proxy)->setSortRole(OrderGridModel::SortRole);
        view->setModel(*proxy);
        view->setSortingEnabled(true);
        view->sortByColumn(-1, Qt::AscendingOrder);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->hide();
        view->setSelectionBehavior(QAbstractItemView::SelectItems);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                              | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        view->setItemDelegateForColumn(
            OrderGridModel::ColQuantidade,
            new QuantityDelegate(this, view, [this, view](QLineEdit *editor, const QModelIndex &index) {
                quantityEditorOpened(view, editor, index);
            }));
        view->setItemDelegateForColumn(OrderGridModel::ColNomeProduto,
                                       new ComboButtonDelegate(view, [this, view](const QModelIndex &index) {
                                           AbrirComboClick(view, index);
                                       }));
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            const QModelIndex index = view->indexAt(pos);
            if (!index.isValid())
                return;
            view->setCurrentIndex(index);
            QMenu *menu = gridMenu(view);
            menu->exec(view->viewport()->mapToGlobal(pos));
            delete menu;
        });
        view->installEventFilter(this);
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, view](const QModelIndex &current) { gridCurrentChanged(view, current); });
        return view;
    };
    m_productGrid = makeGrid(m_productModel, &m_productProxy);
    m_orderGrid = makeGrid(m_orderModel, &m_orderProxy);
    connect(m_productModel, &OrderGridModel::quantityEdited, this,
            [this](int e, const QString &text) { commitQuantity(e, text, true); });
    connect(m_orderModel, &OrderGridModel::quantityEdited, this,
            [this](int e, const QString &text) { commitQuantity(e, text, false); });
    connect(m_orderGrid, &QTableView::clicked, this, [this](const QModelIndex &index) {
        m_orderGrid->setCurrentIndex(index.siblingAtColumn(OrderGridModel::ColQuantidade));
    });

    auto *grids = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(m_productGrid, 3);
    auto *info = new QHBoxLayout;
    info->addWidget(new QLabel(QStringLiteral("Princípio ativo:"), this));
    m_principio = new QLabel(this);
    m_principio->setToolTip(QStringLiteral("Para filtrar por Princípio Atívo clique aqui!"));
    m_principio->setCursor(Qt::PointingHandCursor);
    m_principio->installEventFilter(this);
    info->addWidget(m_principio, 1);
    info->addWidget(new QLabel(QStringLiteral("Referência:"), this));
    m_referencia = new QLabel(this);
    m_referencia->setToolTip(QStringLiteral("Para filtrar por Produto Referência clique aqui"));
    m_referencia->setCursor(Qt::PointingHandCursor);
    m_referencia->installEventFilter(this);
    info->addWidget(m_referencia, 1);
    left->addLayout(info);
    left->addWidget(m_orderGrid, 2);
    grids->addLayout(left, 5);
    m_rangeFrame = new QFrame(this);
    m_rangeFrame->setObjectName(QStringLiteral("rangeFrame"));
    auto *r = new QVBoxLayout(m_rangeFrame);
    m_rangeGrid = new QTableView(m_rangeFrame);
    m_rangeGrid->setModel(m_rangeModel);
    m_rangeGrid->verticalHeader()->hide();
    m_rangeGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rangeGrid->setSortingEnabled(false);
    r->addWidget(m_rangeGrid);
    m_rangeEmpty = new QLabel(QStringLiteral("Sem promoções"), m_rangeFrame);
    m_rangeEmpty->setAlignment(Qt::AlignCenter);
    r->addWidget(m_rangeEmpty);
    grids->addWidget(m_rangeFrame, 2);
    root->addLayout(grids, 1);
    m_rangeFrame->setStyleSheet(QStringLiteral("QFrame#rangeFrame { border: 3px solid rgb(115,125,138); }"));
    connect(m_rangeModel, &QAbstractItemModel::modelReset, this,
            [this] { m_rangeEmpty->setVisible(m_rangeModel->rowCount() == 0); });

    // Behaviour of the header and filters.
    connect(m_customer, qOverload<int>(&QComboBox::activated), this, [this](int) {
        Carrega_tabela();
        if (!m_tables.isEmpty() && m_tables.first().prioridade < 10) {
            m_table->setCurrentIndex(0);
            AtualizarPedidos();
            m_search->setFocus();
        }
    });
    connect(m_table, qOverload<int>(&QComboBox::activated), this, [this](int) { tableChosen(); });
    m_customer->installEventFilter(this);
    m_table->installEventFilter(this);
    m_search->installEventFilter(this);
    connect(m_pedidoCliente, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = m_pedidoCliente->cursorPosition();
        m_pedidoCliente->setText(t.toUpper());
        m_pedidoCliente->setCursorPosition(pos);
    });
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = m_search->cursorPosition();
        m_search->setText(t.toUpper());
        m_search->setCursorPosition(pos);
    });
    connect(m_search, &QLineEdit::returnPressed, this, &TFEmissaoPedido::searchEntered);
    connect(m_faltas, &QCheckBox::toggled, this, &TFEmissaoPedido::faltasToggled);
    connect(m_font, &QComboBox::currentTextChanged, this, [this] { Ajusta_font_grid(); });
    connect(m_atualizar, &QPushButton::clicked, this, &TFEmissaoPedido::AtualizarPedidos);
    connect(m_finalizar, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(m_cancelar, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(m_impArq, &QPushButton::clicked, this, [this] {
        if (importarArquivo)
            importarArquivo(this);
    });
    connect(m_abrirCombos, &QPushButton::clicked, this, [this] {
        ValidaCombosInseridos();
        if (abrirCombos)
            abrirCombos(this);
    });
    connect(m_bonus, &QToolButton::clicked, this, [this] {
        if (abrirBonus)
            abrirBonus(this);
    });
    connect(m_qtdPrazo, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_showingTerms)
            return;
        m_session->terms().setCount(text);
        AtualizaTotais();
    });
}

// ---------------------------------------------------------------------------
// Opening

void TFEmissaoPedido::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        QTimer::singleShot(0, this, &TFEmissaoPedido::Inicio);
}

void TFEmissaoPedido::Inicio()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SessionSettings &ss = SessionSettings::instance();
    OrderHandOver &handOver = OrderHandOver::instance();

    // 1-3: defaults, the window's copy of the settings row, hand-over values.
    const OrderDefaults defaults = OrderDefaults::read(ss.yes(QStringLiteral("CAMPOS_DEFAULT")));
    m_cnpjPadrao = defaults.cnpj;
    m_tabelaPadrao = defaults.tabela;
    try {
        QSqlQuery q = db::exec(m_db, QStringLiteral("SELECT * FROM PARAMETROS"));
        if (q.next()) {
            const QSqlRecord r = q.record();
            m_promocaoFechada = r.value(QStringLiteral("PROMOCAO_FECHADA")).toString() == QLatin1String("S");
            m_tipoPgtoFechada = r.value(QStringLiteral("TIPO_PGTO_FECHADA")).toString();
            m_tabelaIdFechada = r.value(QStringLiteral("TABELA_ID_FECHADA")).toString();
        }
    } catch (const db::DbError &) {
    }
    // The rules of this opening, with the closed-package state just read.
    rebuildSession();
    m_context = OrderContext();
    m_context.obsCliente = handOver.ObsCliente;
    handOver.ObsCliente.clear();
    if (!handOver.CnpjEdicao.isEmpty() || !handOver.TabelaEdicao.isEmpty()) {
        m_cnpjPadrao = handOver.CnpjEdicao;
        m_tabelaPadrao = handOver.TabelaEdicao;
    }
    handOver.CnpjEdicao.clear();
    handOver.TabelaEdicao.clear();

    // 4: neutral colours of the installment figures (the new session's).
    setBackground(m_valorParcela, kTotalsNormal);
    showPanel();
    {
        const QString name = ss.text(QStringLiteral("COR_PADRAO"));
        QPalette pal = m_header->palette();
        pal.setColor(QPalette::Window, colorFromSetting(name));
        m_header->setPalette(pal);
    }

    // 5-9: filter lists, customers, the order under edit or a new number.
    fillFilterLists();
    loadCustomers();
    m_engine.clear();
    m_engineKey.clear();
    m_baseMontada = false;
    WorkingOrder working(m_db);
    std::optional<StoredOrderHeader> underEdit;
    try {
        underEdit = working.orderUnderEdit();
        if (underEdit) {
            m_numeroPedido = underEdit->pedidoId;
            selectCustomerById(underEdit->clienteId);
            if (m_customer->currentIndex() >= 0) {
                m_tables = priceTablesFor(m_db, currentCustomer()->clienteId);
                m_table->clear();
                for (const PriceTableEntry &t : m_tables)
                    m_table->addItem(t.nome);
                selectTable(underEdit->tabelaId);
            }
        } else {
            m_numeroPedido = working.nextOrderNumber();
            int found = -1;
            for (int i = 0; i < m_customers.size(); ++i)
                if (!m_cnpjPadrao.isEmpty() && m_customers[i].cnpj == m_cnpjPadrao)
                    found = i;
            m_customer->setCurrentIndex(found);
            m_table->clear();
            m_tables.clear();
            if (found >= 0) {
                Carrega_tabela();
                selectTable(m_tabelaPadrao);
            }
        }
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }

    // 10: focus.
    if (m_customer->currentIndex() < 0)
        m_customer->setFocus();
    else if (m_table->currentIndex() < 0)
        m_table->setFocus();
    else
        m_search->setFocus();

    // 11-13. An order taken from the order list brings its own days.
    applyStColumns();
    CarregamentoInicial();
    if (!handOver.PrazosEdicao.isEmpty()) {
        int count = 0;
        for (const QString &day : handOver.PrazosEdicao)
            if (Money::fromText(day.trimmed()) > Money())
                ++count;
        m_session->terms().loadInitial(QString::number(qMax(1, count)), handOver.PrazosEdicao);
        showTerms();
        handOver.PrazosEdicao.clear();
    }
    if (m_pedidoCliente->text().isEmpty())
        m_pedidoCliente->setText(handOver.PedidoClienteEdicao);
    handOver.PedidoClienteEdicao.clear();

    // 14: integration run.
    if (handOver.ImportacaoIntegrada == QLatin1String("S"))
        m_integrationStart->start();

    // 15-16.
    Ajusta_font_grid();
    CarregaPromocoes();
    m_bannerPromotion = handOver.PromocaoBanner;
    m_bannerPending = !m_bannerPromotion.isEmpty();
    handOver.PromocaoBanner.clear();
    if (m_bannerPending && !m_cnpjPadrao.isEmpty() && !m_tabelaPadrao.isEmpty())
        CombosAbertos = true;
    handOver.CombosAbrir = handOver.CombosBanner.isEmpty() ? QString() : handOver.CombosBanner + QLatin1Char(',');
    ValidaCombosInseridos();
    handOver.CombosBanner.clear();

    // 17.
    AtualizarPedidos();
    VerificaPrazo();
    m_blinkTimer->start();
    QApplication::restoreOverrideCursor();

    // 18-21. The refresh of step 17 already showed or hid the bonus button
    // by the campaigns in force.
    if (handOver.FiltroFaltas == QLatin1String("S"))
        m_faltas->setChecked(true);
    if (m_bannerPending)
        BuscarPromocao(m_bannerPromotion);
    if (m_customer->currentIndex() >= 0 && m_table->currentIndex() >= 0)
        m_openCombosTimer->start();
}

void TFEmissaoPedido::fillFilterLists()
{
    auto fill = [](QListWidget *list, const QStringList &names) {
        list->clear();
        for (const QString &n : names) {
            auto *item = new QListWidgetItem(n, list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    };
    try {
        fill(m_categories, categoryNames(m_db));
        fill(m_manufacturers, manufacturerNames(m_db));
    } catch (const db::DbError &) {
    }
}

void TFEmissaoPedido::loadCustomers()
{
    m_customer->clear();
    try {
        m_customers = customerList(m_db);
    } catch (const db::DbError &) {
        m_customers.clear();
    }
    for (const CustomerEntry &c : m_customers)
        m_customer->addItem(c.displayText());
    m_customer->setCurrentIndex(-1);
}

void TFEmissaoPedido::selectCustomerById(const QString &clienteId)
{
    int found = -1;
    for (int i = 0; i < m_customers.size(); ++i)
        if (m_customers[i].clienteId == clienteId)
            found = i;
    m_customer->setCurrentIndex(found);
}

void TFEmissaoPedido::selectTable(const QString &wantedId)
{
    m_table->setCurrentIndex(preselectTable(m_tables, wantedId));
}

const CustomerEntry *TFEmissaoPedido::currentCustomer() const
{
    const int i = m_customer->currentIndex();
    return i >= 0 && i < m_customers.size() ? &m_customers[i] : nullptr;
}

const PriceTableEntry *TFEmissaoPedido::currentTable() const
{
    const int i = m_table->currentIndex();
    return i >= 0 && i < m_tables.size() ? &m_tables[i] : nullptr;
}

void TFEmissaoPedido::CarregamentoInicial()
{
    const OrderDefaults d = OrderDefaults::read(false);
    m_session->terms().loadInitial(d.qtdPrazo, d.prazos);
    showTerms();
    const int index = m_font->findText(d.font);
    m_font->setCurrentIndex(index >= 0 ? index : m_font->findText(QStringLiteral("10")));
}

void TFEmissaoPedido::Carrega_tabela()
{
    m_table->clear();
    m_tables.clear();
    if (const CustomerEntry *c = currentCustomer()) {
        try {
            m_tables = priceTablesFor(m_db, c->clienteId, m_tipoPgtoFechada);
        } catch (const db::DbError &) {
        }
    }
    for (const PriceTableEntry &t : m_tables)
        m_table->addItem(t.nome);
    m_table->setCurrentIndex(-1);
    applyStColumns();
}

void TFEmissaoPedido::writeDefaults()
{
    OrderDefaults d;
    d.cnpj = currentCustomer() ? currentCustomer()->cnpj : QString();
    d.tabela = currentTable() ? currentTable()->tabelaId : QString();
    d.qtdPrazo = m_qtdPrazo->text();
    for (int i = 0; i < 12; ++i)
        d.prazos[i] = m_prazos[i]->text();
    d.font = m_font->currentText();
    d.write();
}

// ---------------------------------------------------------------------------
// Header events

void TFEmissaoPedido::customerChosen()
{
    // The customer's largest average term caps the multiple of the days.
    if (const CustomerEntry *c = currentCustomer())
        m_session->terms().applyCustomerMaximum(c->prazoMedioMaximo);
    CarregaPromocoes();
    Carrega_tabela();
    if (!m_tables.isEmpty() && m_tables.first().prioridade < 10)
        m_table->setCurrentIndex(0);
    m_baseMontada = false;
}

void TFEmissaoPedido::tableChosen()
{
    CarregaPromocoes();
    writeDefaults();
    ValidaCombosInseridos();
    m_baseMontada = false;
    AtualizarPedidos();
    if (m_customer->currentIndex() >= 0 && m_table->currentIndex() >= 0)
        m_openCombosTimer->start();
}

bool TFEmissaoPedido::requireHeader()
{
    if (!currentCustomer()) {
        PopUpMessage(kMsgNoCustomer, mtError, mbClose, mrClose);
        m_customer->setFocus();
        return false;
    }
    if (!currentTable()) {
        PopUpMessage(kMsgNoPriceTable, mtError, mbClose, mrClose);
        m_table->setFocus();
        return false;
    }
    return true;
}

bool TFEmissaoPedido::ensureEngine()
{
    const CustomerEntry *c = currentCustomer();
    const PriceTableEntry *t = currentTable();
    if (!c || !t) {
        if (m_engine.isLoaded()) {
            m_engine.clear();
            m_engineKey.clear();
            m_productModel->clearRows();
            m_orderModel->clearRows();
            m_rangeModel->setRanges({});
        }
        return false;
    }
    const QString key = c->clienteId + QLatin1Char('|') + t->tabelaId;
    if (m_engine.isLoaded() && key == m_engineKey)
        return true;
    m_productModel->clearRows();
    m_orderModel->clearRows();
    m_rangeModel->setRanges({});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto result = m_engine.load(
        m_db, c->clienteId, t->tabelaId, PricingSettings::fromSession(SessionSettings::instance(), m_promocaoFechada));
    QApplication::restoreOverrideCursor();
    if (!result.ok) {
        m_engineKey.clear();
        if (result.problem == PricingEngine::LoadResult::DatabaseError)
            PopUpMessage(result.message, mtError, mbClose, mrClose);
        return false;
    }
    m_engineKey = key;
    m_baseMontada = false;
    return true;
}

void TFEmissaoPedido::productDataChanged()
{
    m_baseMontada = false;
    m_engineKey.clear();
}

// ---------------------------------------------------------------------------
// Lists

void TFEmissaoPedido::CarregaPromocoes()
{
    showRanges(m_rangeOwner ? m_rangeOwner : m_productGrid);
}

bool TFEmissaoPedido::ListaItensPesquisaParte2(ProductQuery::Type type, const QString &value)
{
    if (!requireHeader())
        return false;
    ProductQuery q;
    q.type = type;
    q.value = value;
    q.faltas = m_faltas->isChecked();
    q.semSt = m_semSt->isChecked() && !m_semSt->isHidden();
    q.comEstoque = m_comEstoque->isChecked();
    for (int i = 0; i < m_manufacturers->count(); ++i)
        if (m_manufacturers->item(i)->checkState() == Qt::Checked)
            q.fabricantes << m_manufacturers->item(i)->text();
    for (int i = 0; i < m_categories->count(); ++i)
        if (m_categories->item(i)->checkState() == Qt::Checked)
            q.categorias << m_categories->item(i)->text();
    try {
        // The base is read again when the customer or the table changed, at
        // opening and after a synchronisation (the engine's key is cleared).
        if (!ensureEngine())
            return false;
        if (!m_baseMontada) {
            m_engine.setUnavailableCombos(CombosDesc(m_db, currentCustomer()->clienteId));
            ValidaCombosInseridos();
            if (m_bannerPending) {
                q.onlyProducts = PricingEngine::productsOfPromotion(m_db, m_bannerPromotion);
                m_bannerPending = false;
                OrderHandOver::instance().PromocaoBanner.clear();
            }
            m_baseMontada = true;
        }
        m_engine.refreshWorkingOrder(m_db);
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return false;
    }
    m_productModel->list(q);
    m_orderModel->allChanged();
    return m_productModel->rowCount() > 0;
}

void TFEmissaoPedido::ListaItensNoPedidoParte2()
{
    if (!ensureEngine()) {
        m_orderModel->clearRows();
        return;
    }
    try {
        const QVector<int> changed = m_engine.refreshWorkingOrder(m_db);
        for (int e : changed)
            m_productModel->productChanged(e);
    } catch (const db::DbError &) {
    }
    listOrderRows();
}

void TFEmissaoPedido::listOrderRows()
{
    if (!m_engine.isLoaded()) {
        m_orderModel->clearRows();
        return;
    }
    m_orderModel->listInOrder();
    // Newest change first: the engine's order, with the user's sort removed.
    m_orderProxy->sort(-1);
    m_orderGrid->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
}

void TFEmissaoPedido::BuscarPromocao(const QString &promotionId)
{
    m_bannerPromotion = promotionId;
    m_bannerPending = true;
    m_baseMontada = false;
    ListaItensPesquisaParte2(ProductQuery::Type::Edit, QString());
    if (m_productProxy->rowCount() > 0)
        m_productGrid->setCurrentIndex(m_productProxy->index(0, OrderGridModel::ColQuantidade));
    m_productGrid->setFocus();
}

void TFEmissaoPedido::AtualizarPedidos()
{
    ensureEngine();
    OrderSession::RefreshResult result;
    try {
        // Items, committed amount, bonus campaigns, totals, the Pm Parcelas
        // colour and VerificaPrazo.
        result = m_session->refresh();
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
    for (int e : result.changed)
        m_productModel->productChanged(e);
    listOrderRows();
    setBonusVisible(result.bonusVisible);
    showPanel();
    applyStColumns();
}

void TFEmissaoPedido::AtualizaTotais()
{
    const Money tier = m_session->totals().tier();
    try {
        m_session->AtualizaTotais();
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
    if (m_session->totals().tier() != tier) {
        // A new additional-discount tier: the session ran the order refresh,
        // the lists follow it.
        m_productModel->allChanged();
        listOrderRows();
        setBonusVisible(m_session->tiers().any());
    }
    showPanel();
}

void TFEmissaoPedido::VerificaPrazo()
{
    try {
        m_session->VerificaPrazo();
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
    showPanel();
}

void TFEmissaoPedido::rebuildSession()
{
    m_session = std::make_unique<OrderSession>(m_db, m_engine, OrderRulesSettings::fromSession(m_promocaoFechada));
}

void TFEmissaoPedido::showPanel()
{
    showTotals(m_session->panel());
    showTerms();
}

void TFEmissaoPedido::showTotals(const TotalsPanel &p)
{
    const Money values[] = {p.totalPed, p.totalDisp, p.totalSt, p.descFin, p.descBonus, p.totalLiq};
    for (int i = 0; i < m_totals.size(); ++i) {
        m_totals[i]->setText(amountText(values[i]));
        setBackground(m_totals[i], p.panelColor);
    }
    setBackground(m_totalsPanel, p.panelColor);
    m_valorParcela->setText(p.installmentText);
    setTextColor(m_valorParcela, p.installmentColor);
}

void TFEmissaoPedido::showTerms()
{
    const bool was = m_showingTerms;
    m_showingTerms = true;
    const PaymentTerms &t = m_session->terms();
    for (int i = 0; i < m_prazos.size(); ++i) {
        if (m_prazos[i]->text() != t.day(i + 1))
            m_prazos[i]->setText(t.day(i + 1));
        m_prazos[i]->setEnabled(i < t.enabledDays());
    }
    if (m_qtdPrazo->text() != t.count())
        m_qtdPrazo->setText(t.count());
    m_pmPedido->setText(t.pmPedido());
    m_pmParcelas->setText(t.pmParcelas());
    setBackground(m_pmParcelas, t.pmParcelasColor());
    m_showingTerms = was;
}

void TFEmissaoPedido::applyStColumns()
{
    const CustomerEntry *c = currentCustomer();
    const bool st = c && c->st == QLatin1String("S");
    m_semSt->setChecked(false);
    m_semSt->setVisible(st);
    m_totals[2]->setVisible(st);
    applyColumnVisibility();
}

void TFEmissaoPedido::applyColumnVisibility()
{
    const CustomerEntry *c = currentCustomer();
    OrderGridModel::Visibility v;
    v.customerSt = c && c->st == QLatin1String("S");
    v.verEstoque = SessionSettings::instance().yes(QStringLiteral("VER_ESTOQUE"));
    v.fontSize = m_font->currentText().toInt();
    for (QTableView *view : {m_productGrid, m_orderGrid}) {
        const GridKind kind = view == m_productGrid ? GridKind::Products : GridKind::InOrder;
        for (int col = 0; col < OrderGridModel::ColumnCount; ++col)
            view->setColumnHidden(col, OrderGridModel::isColumnHidden(kind, col, v));
    }
}

void TFEmissaoPedido::Ajusta_font_grid()
{
    const int size = m_font->currentText().toInt();
    if (size < 5)
        return;
    m_productModel->setFontSize(size);
    m_orderModel->setFontSize(size);
    QFont font = m_productGrid->font();
    font.setPointSize(size);
    const QFontMetrics fm(font);
    const int margin = size > 9 ? 24 : 6;
    for (QTableView *view : {m_productGrid, m_orderGrid}) {
        view->setFont(font);
        view->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
        for (int col = 0; col < OrderGridModel::ColumnCount; ++col) {
            const int caption = fm.horizontalAdvance(OrderGridModel::caption(col));
            int width = caption + margin;
            if (col == OrderGridModel::ColNomeProduto)
                width = caption + 120;
            else if (col == OrderGridModel::ColEst)
                width = caption + 6;
            else if (col == OrderGridModel::ColTributacao)
                width = caption + 1;
            else if (col == OrderGridModel::ColFabricante)
                width = std::max(width, (margin + caption) / 2);
            view->setColumnWidth(col, width);
        }
    }
    applyColumnVisibility();
}

// ---------------------------------------------------------------------------
// Search and grids

void TFEmissaoPedido::searchEntered()
{
    if (m_faltas->isChecked()) {
        const QSignalBlocker block(m_faltas);
        m_faltas->setChecked(false);
    }
    if (!requireHeader())
        return;
    const bool found = ListaItensPesquisaParte2(ProductQuery::Type::Edit, m_search->text());
    showRanges(m_productGrid);
    m_editStartQuantity.reset();
    m_rangeModel->setQuantity(std::nullopt);
    m_productProxy->sort(-1);
    m_productGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    if (!found) {
        PopUpMessage(QStringLiteral("Pesquisa não encontrou nenhum produto!"), mtInformation, mbClose, mrClose);
        m_search->setFocus();
        m_search->selectAll();
        return;
    }
    m_productGrid->setFocus();
    m_productGrid->setCurrentIndex(m_productProxy->index(0, OrderGridModel::ColQuantidade));
}

void TFEmissaoPedido::faltasToggled(bool checked)
{
    OrderHandOver &handOver = OrderHandOver::instance();
    if (checked) {
        bool load = handOver.FiltroFaltas == QLatin1String("S");
        if (!load)
            load = PopUpMessage(QStringLiteral("Deseja carregar os produtos?"), mtConfirmation, mbYes | mbNo, mrYes) == mrYes;
        if (load) {
            m_search->clear();
            ListaItensPesquisaParte2(ProductQuery::Type::Edit, QString());
        } else {
            const QSignalBlocker block(m_faltas);
            m_faltas->setChecked(false);
        }
    }
    handOver.FiltroFaltas = QStringLiteral("N");
}

OrderGridModel *TFEmissaoPedido::modelOf(QTableView *view) const
{
    return view == m_productGrid ? m_productModel : m_orderModel;
}

int TFEmissaoPedido::engineIndexAt(QTableView *view, const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    auto *proxy = view == m_productGrid ? m_productProxy : m_orderProxy;
    return modelOf(view)->engineIndex(proxy->mapToSource(index).row());
}

void TFEmissaoPedido::gridCurrentChanged(QTableView *view, const QModelIndex &current)
{
    auto *proxy = view == m_productGrid ? m_productProxy : m_orderProxy;
    const QModelIndex source = proxy->mapToSource(current);
    modelOf(view)->setFocusedRow(source.row());
    const int e = engineIndexAt(view, current);
    if (e < 0)
        return;
    if (!m_engine.comboFlag(e, view == m_productGrid ? GridKind::Products : GridKind::InOrder)
        && current.column() != OrderGridModel::ColQuantidade) {
        QTimer::singleShot(0, view, [view, current] {
            if (view->currentIndex() == current)
                view->setCurrentIndex(current.siblingAtColumn(OrderGridModel::ColQuantidade));
        });
    }
    if (view == m_productGrid) {
        m_principio->setText(m_engine.product(e).principioAtivo);
        m_referencia->setText(m_engine.product(e).referencia);
    }
    showRanges(view);
}

void TFEmissaoPedido::showRanges(QTableView *view)
{
    m_rangeOwner = view;
    const int e = engineIndexAt(view, view->currentIndex());
    if (e < 0 || !m_engine.isLoaded()) {
        m_rangeModel->setRanges({});
        return;
    }
    const bool comboItem = !m_engine.product(e).comboMark.isEmpty();
    m_rangeFrame->setVisible(!comboItem);
    m_rangeModel->setRanges(
        m_engine.ranges(e, view == m_productGrid ? GridKind::Products : GridKind::InOrder));
}

bool TFEmissaoPedido::gridKey(QTableView *view, QKeyEvent *event)
{
    if (!isCharacter(event) && !isEditKey(event))
        return false; // navigation keys
    if (!currentCustomer() || !currentTable()) {
        requireHeader();
        return true;
    }
    const bool productGrid = view == m_productGrid;
    if (productGrid && m_promocaoFechada && isEditKey(event)) {
        notice(kMsgClosedPackage, mtWarning);
        return true;
    }
    if (isEditKey(event)) {
        const QModelIndex current = view->currentIndex();
        if (isDigitKey(event) && current.isValid() && current.column() != OrderGridModel::ColQuantidade) {
            const QModelIndex qty = current.siblingAtColumn(OrderGridModel::ColQuantidade);
            view->setCurrentIndex(qty);
            view->edit(qty);
            if (QWidget *editor = QApplication::focusWidget(); editor && editor != view) {
                QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
                QApplication::sendEvent(editor, &copy);
            }
            return true;
        }
        return false;
    }
    // Letters (any character in the in-order grid) go to the search box.
    if (productGrid && !isLetter(event))
        return true;
    m_search->setText(m_search->text() + event->text().toUpper());
    m_search->setFocus();
    m_search->setCursorPosition(int(m_search->text().size()));
    return true;
}

void TFEmissaoPedido::quantityEditorOpened(QTableView *view, QLineEdit *editor, const QModelIndex &index)
{
    // Editing begins: the range panel shows this grid's ranges and follows
    // the row's quantity, then what is typed.
    auto *proxy = view == m_productGrid ? m_productProxy : m_orderProxy;
    showRanges(view);
    const int e = modelOf(view)->engineIndex(proxy->mapToSource(index).row());
    m_editStartQuantity = e >= 0 ? m_engine.product(e).quantidade : std::nullopt;
    m_rangeModel->setQuantity(m_editStartQuantity);
    positionRanges();
    connect(editor, &QLineEdit::textEdited, this, [this, editor](const QString &text) { quantityTyped(editor, text); });
}

void TFEmissaoPedido::quantityTyped(QLineEdit *editor, const QString &text)
{
    const TypingState typing = quantityTyping(text, m_rangeModel->ranges());
    if (typing.eraseText) {
        // A quantity does not start with 0.
        editor->backspace();
        m_rangeModel->setQuantity(m_editStartQuantity);
    } else {
        m_rangeModel->setQuantity(typing.remembered ? typing.remembered : m_editStartQuantity);
    }
    positionRanges();
}

void TFEmissaoPedido::positionRanges()
{
    if (m_rangeModel->rowCount() == 0)
        return;
    const int row = qMax(0, m_rangeModel->positionedRow());
    m_rangeGrid->setCurrentIndex(m_rangeModel->index(row, 0));
}

QuantityOutcome TFEmissaoPedido::commitQuantity(int engineIndex, const QString &typed, bool productGrid)
{
    QuantityOutcome out;
    if (!requireHeader() || !ensureEngine())
        return out;
    if (engineIndex < 0 || engineIndex >= m_engine.productCount())
        return out;
    const GridKind grid = productGrid ? GridKind::Products : GridKind::InOrder;
    out = m_session->commitQuantity(grid, engineIndex, typed, m_barcode->isChecked());
    if (out.closeProductList)
        m_productModel->clearRows();
    switch (out.result) {
    case QuantityOutcome::Result::BarcodeSearch:
        m_search->setText(out.barcode.toUpper());
        searchEntered();
        return out;
    case QuantityOutcome::Result::Abandoned:
        // The cell shows its previous value again.
        m_productModel->productChanged(engineIndex);
        m_orderModel->productChanged(engineIndex);
        return out;
    case QuantityOutcome::Result::Written:
        break;
    }
    m_productModel->productChanged(engineIndex);
    m_orderModel->productChanged(engineIndex);
    m_editStartQuantity.reset();
    m_rangeModel->setQuantity(std::nullopt);
    if (out.orderRefresh) {
        AtualizarPedidos();
        AtualizaTotais();
    } else if (out.deferredTotals) {
        // The in-order grid keeps its rows until the next refresh; the Pm
        // Parcelas colour follows at once, the totals 30 ms later.
        showTerms();
        m_deferredTotals->start();
    }
    if (m_barcode->isChecked()) {
        m_search->clear();
        m_search->setFocus();
    } else if (out.focusQuantity) {
        const int row = m_orderModel->rowOf(engineIndex);
        if (row >= 0) {
            m_orderGrid->setFocus();
            m_orderGrid->setCurrentIndex(
                m_orderProxy->mapFromSource(m_orderModel->index(row, OrderGridModel::ColQuantidade)));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Payment terms

int TFEmissaoPedido::dayOf(const QObject *object) const
{
    for (int i = 0; i < m_prazos.size(); ++i)
        if (m_prazos[i] == object)
            return i + 1;
    return 0;
}

bool TFEmissaoPedido::paymentKey(QLineEdit *box, QKeyEvent *event)
{
    // Digits, Backspace and Enter only; navigation keys and the editing
    // shortcuts keep their use (the boxes' validator keeps pasted text to
    // digits).
    if (isCharacter(event) && !isDigitKey(event) && !(event->modifiers() & Qt::ControlModifier))
        return true;
    const int day = dayOf(box);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (day > 0)
            dayEntered(day);
        else
            countEntered();
        return true;
    }
    if (day == 2 && (isDigitKey(event) || event->key() == Qt::Key_Backspace)) {
        m_session->terms().dayKey(2);
        showTerms();
    }
    return false;
}

void TFEmissaoPedido::dayEntered(int day)
{
    const bool moveOn = m_session->terms().dayEnter(day);
    if (day == PaymentTerms::kDays) {
        AtualizaTotais(); // VerificaPrazo ran
        return;
    }
    showTerms();
    if (!moveOn)
        return;
    // The next box, as a Tab would: the next enabled day box, else the count.
    QWidget *next = m_qtdPrazo;
    for (int i = day; i < m_prazos.size(); ++i) {
        if (m_prazos[i]->isEnabled()) {
            next = m_prazos[i];
            break;
        }
    }
    next->setFocus(Qt::TabFocusReason);
}

void TFEmissaoPedido::dayLeft(int day)
{
    m_session->terms().dayLeave(day);
    AtualizaTotais();
}

void TFEmissaoPedido::countEntered()
{
    m_session->terms().countEnter();
    AtualizaTotais();
    if (m_session->terms().countCut())
        m_qtdPrazo->selectAll();
}

void TFEmissaoPedido::countLeft()
{
    m_session->terms().countLeave();
    AtualizaTotais();
}

void TFEmissaoPedido::runPendingPaymentRules()
{
    // Focus passes through day box 1 to the count box: the box being edited
    // is left, then day box 1.
    QWidget *focused = QApplication::focusWidget();
    const int day = dayOf(focused);
    if (focused && focused == m_qtdPrazo)
        countLeft();
    else if (day > 1)
        dayLeft(day);
    dayLeft(1);
    m_leavingByCode = true;
    m_qtdPrazo->setFocus(Qt::OtherFocusReason);
    m_leavingByCode = false;
}

// ---------------------------------------------------------------------------
// Finishing, cancelling, combos

FinishOutcome TFEmissaoPedido::SpeedButton1Click()
{
    runPendingPaymentRules();
    ensureEngine();
    m_context.numeroPedido = m_numeroPedido;
    m_context.pedidoCliente = m_pedidoCliente->text();
    const FinishOutcome out = OrderFinishing(*m_session).Finalizar(m_context);
    // The finishing refreshed the order, and emptied it when it was stored.
    m_productModel->allChanged();
    listOrderRows();
    if (out.result == FinishOutcome::Result::Saved)
        AtualizaTotais();
    setBonusVisible(m_session->tiers().any());
    showPanel();
    if (out.focusFirstDay) {
        m_leavingByCode = true;
        m_prazos[0]->setFocus(Qt::OtherFocusReason);
        m_leavingByCode = false;
    }
    if (out.result == FinishOutcome::Result::Saved && out.closeWindow && !m_inIntegrationRun)
        closeWindow();
    return out;
}

bool TFEmissaoPedido::SpeedButton2Click()
{
    if (!OrderFinishing::Cancelar(m_db, &m_context))
        return false;
    try {
        m_engine.refreshWorkingOrder(m_db);
    } catch (const db::DbError &) {
    }
    closeWindow();
    return true;
}

void TFEmissaoPedido::closeWindow()
{
    orders::closeChildWindow(this);
}

void TFEmissaoPedido::ValidaCombosInseridos()
{
    const CustomerEntry *customer = currentCustomer();
    const PriceTableEntry *table = currentTable();
    if (!customer && !table)
        return;
    try {
        const ComboCheck check = m_session->combos().ValidaCombosInseridos(customer ? customer->clienteId : QString(),
                                                                           table ? table->tabelaId : QString());
        if (check.offerChecked)
            m_abrirCombos->setVisible(check.offerVisible);
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
}

void TFEmissaoPedido::AbrirComboClick(QTableView *grid, const QModelIndex &index)
{
    const int e = engineIndexAt(grid, index);
    if (e < 0 || !currentCustomer())
        return;
    const Product &p = m_engine.product(e);
    OrderHandOver &handOver = OrderHandOver::instance();
    try {
        handOver.CombosAbrir = m_session->combos().combosToOpen(
            currentCustomer()->clienteId, currentTable() ? currentTable()->tabelaId : QString(), p.produtoId, p.comboMark);
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return;
    }
    if (!handOver.CombosAbrir.isEmpty() && abrirCombos)
        abrirCombos(this);
}

void TFEmissaoPedido::RemoverComboClick(QTableView *grid)
{
    const int e = engineIndexAt(grid, grid->currentIndex());
    if (e < 0)
        return;
    const QString mark = m_engine.product(e).comboMark;
    try {
        if (!m_session->combos().removeCombo(mark))
            return;
    } catch (const db::DbError &ex) {
        PopUpMessage(ex.message(), mtError, mbClose, mrClose);
        return;
    }
    if (grid != m_productGrid)
        m_productModel->clearRows();
    AtualizarPedidos();
    if (grid == m_productGrid)
        m_productModel->allChanged();
}

QMenu *TFEmissaoPedido::gridMenu(QTableView *grid)
{
    auto *menu = new QMenu(this);
    auto copy = [this, grid](bool barcode) {
        const int e = engineIndexAt(grid, grid->currentIndex());
        const QString value = e < 0 ? QString() : barcode ? m_engine.product(e).codigoBarra : m_engine.product(e).produtoId;
        if (value.isEmpty()) {
            notice(QStringLiteral("Nenhum produto foi selecionado!"), mtInformation);
            return;
        }
        orders::copyToClipboard(value);
    };
    connect(menu->addAction(QStringLiteral("Copiar Código de Barras")), &QAction::triggered, this, [copy] { copy(true); });
    connect(menu->addAction(QStringLiteral("Copiar Código Produto")), &QAction::triggered, this, [copy] { copy(false); });
    QAction *remove = menu->addAction(QStringLiteral("Remover Combo"));
    const int e = engineIndexAt(grid, grid->currentIndex());
    remove->setVisible(e >= 0 && !m_engine.product(e).comboMark.isEmpty());
    connect(remove, &QAction::triggered, this, [this, grid] { RemoverComboClick(grid); });
    return menu;
}

// ---------------------------------------------------------------------------
// Events

bool TFEmissaoPedido::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_productGrid || watched == m_orderGrid)
            return gridKey(static_cast<QTableView *>(watched), key);
        if (QObject *grid = watched->property(kEditorGrid).value<QObject *>()) {
            // A quantity editor: only digits, Backspace and Enter stay there.
            auto *view = static_cast<QTableView *>(grid);
            if (isCharacter(key) && !isDigitKey(key)) {
                view->setFocus();
                return gridKey(view, key);
            }
            if (view == m_productGrid && m_promocaoFechada && isEditKey(key)) {
                notice(kMsgClosedPackage, mtWarning);
                return true;
            }
            return false;
        }
        if (watched == m_qtdPrazo || dayOf(watched) > 0)
            return paymentKey(qobject_cast<QLineEdit *>(watched), key);
        if (watched == m_customer && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (m_customer->currentIndex() < 0 && m_customer->count() > 0) {
                m_customer->setCurrentIndex(0);
                Carrega_tabela();
            }
            applyStColumns();
            m_table->setFocus();
            return true;
        }
        if (watched == m_table && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (m_table->currentIndex() < 0 && m_table->count() > 0) {
                m_table->setCurrentIndex(0);
                tableChosen();
            }
            m_search->setFocus();
            return true;
        }
    } else if (type == QEvent::KeyRelease) {
        // The count box recomputes the days as the count is typed.
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_qtdPrazo && !key->isAutoRepeat() && !m_qtdPrazo->text().isEmpty()
            && (isDigitKey(key) || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete))
            countEntered();
    } else if (type == QEvent::FocusOut) {
        // Leaving a payment box runs its rules; a dialog or a menu taking
        // the focus for a moment is not leaving it.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool leaving = !m_leavingByCode && !m_showingTerms && reason != Qt::ActiveWindowFocusReason
            && reason != Qt::PopupFocusReason;
        if (watched == m_qtdPrazo) {
            if (leaving)
                countLeft();
        } else if (const int day = dayOf(watched); day > 0) {
            if (leaving)
                dayLeft(day);
        } else if (watched == m_customer && m_customer->currentIndex() >= 0 && !m_customer->view()->isVisible())
            customerChosen();
        else if (watched == m_table && m_table->currentIndex() >= 0 && !m_table->view()->isVisible())
            tableChosen();
        else if (watched == m_orderGrid) {
            QTimer::singleShot(0, this, [this] {
                QWidget *now = QApplication::focusWidget();
                if (now && now != m_orderGrid && !m_orderGrid->isAncestorOf(now))
                    AtualizarPedidos();
            });
        }
    } else if (type == QEvent::FocusIn) {
        if (watched == m_productGrid) {
            const QModelIndex current = m_productGrid->currentIndex();
            if (current.isValid() && current.column() != OrderGridModel::ColQuantidade)
                m_productGrid->setCurrentIndex(current.siblingAtColumn(OrderGridModel::ColQuantidade));
        }
    } else if (type == QEvent::MouseButtonPress) {
        if (watched == m_search) {
            AtualizarPedidos();
            showRanges(m_productGrid);
        } else if (watched == m_principio || watched == m_referencia) {
            const QString value = static_cast<QLabel *>(watched)->text();
            if (!requireHeader())
                return true;
            ListaItensPesquisaParte2(watched == m_principio ? ProductQuery::Type::Principio : ProductQuery::Type::Referencia,
                                     value);
            m_productProxy->sort(-1);
            m_productGrid->setFocus();
            if (m_productProxy->rowCount() > 0)
                m_productGrid->setCurrentIndex(m_productProxy->index(0, OrderGridModel::ColQuantidade));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFEmissaoPedido::closeEvent(QCloseEvent *event)
{
    m_blinkTimer->stop();
    writeDefaults();
    if (s_instance == this)
        s_instance = nullptr;
    QWidget::closeEvent(event);
}

void TFEmissaoPedido::blink()
{
    QColor c = kBlinkOff;
    if (m_rangeModel->rowCount() > 0) {
        m_blinkPhase = 1 - m_blinkPhase;
        c = m_blinkPhase ? kBlinkOn : kBlinkOff;
    }
    m_rangeFrame->setStyleSheet(
        QStringLiteral("QFrame#rangeFrame { border: 3px solid rgb(%1,%2,%3); }").arg(c.red()).arg(c.green()).arg(c.blue()));
}

void TFEmissaoPedido::setBonusVisible(bool visible)
{
    if (visible && m_bonus->isHidden())
        m_bonusPhase = 0;
    m_bonus->setVisible(visible);
}

void TFEmissaoPedido::runIntegration()
{
    m_integrationStart->stop();
    OrderHandOver::instance().ImportacaoIntegrada = QStringLiteral("N");
    // PRODUTOS_TEMP is taken by a product synchronisation: no run this time.
    std::unique_lock parking(WorkingOrder::parkingLock(), std::try_to_lock);
    if (!parking.owns_lock()) {
        m_integrationClose->start();
        return;
    }
    WorkingOrder working(m_db);
    m_parked = false;
    m_inIntegrationRun = true;
    try {
        if (working.orderUnderEdit()) {
            SpeedButton1Click();
        } else {
            working.park();
            m_parked = true;
        }
        if (importacaoIntegrada)
            importacaoIntegrada(this);
        if (m_parked) {
            working.restore();
            m_parked = false;
        }
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
    }
    m_inIntegrationRun = false;
    m_integrationClose->start();
}

} // namespace quorvel::order
