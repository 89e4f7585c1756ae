#include "order/ui/TFEmissaoPedido.h"

#include "app/Clock.h"
#include "app/Colors.h"
#include "app/Dialogs.h"
#include "app/SessionSettings.h"
#include "db/Connection.h"
#include "order/CombosDesc.h"
#include "order/OrderHandOver.h"
#include "order/WorkingOrder.h"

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
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel::order {

namespace {

TFEmissaoPedido *s_instance = nullptr;

const QColor kBlinkOn(64, 128, 128);
const QColor kBlinkOff(115, 125, 138);
const QColor kPmNeutral(131, 141, 153);
const QColor kPmWarning(220, 115, 10);
const QColor kTotalsNormal(64, 128, 128);
const QColor kTotalsBelowMinimum(108, 0, 0);

const char *const kEditorGrid = "quorvelGrid";

// Quantity editors report their keys to the window, which routes letters to
// the search box.
class QuantityDelegate : public QStyledItemDelegate
{
public:
    QuantityDelegate(QObject *filter, QTableView *grid) : QStyledItemDelegate(grid), m_filter(filter), m_grid(grid) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor) {
            editor->setProperty(kEditorGrid, QVariant::fromValue(static_cast<QObject *>(m_grid)));
            editor->installEventFilter(m_filter);
        }
        return editor;
    }

private:
    QObject *m_filter;
    QTableView *m_grid;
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
    m->addWidget(m_valorParcela, 1, 15);
    const QStringList totalCaptions{QStringLiteral("Total Ped."), QStringLiteral("Total Disp."), QStringLiteral("Total ST."),
                                    QStringLiteral("Desc. Fin."), QStringLiteral("Desc. Bonus"), QStringLiteral("Total Liq.")};
    for (int i = 0; i < totalCaptions.size(); ++i) {
        m->addWidget(new QLabel(totalCaptions[i], money), 2, i * 2);
        QLineEdit *box = readOnlyBox(money);
        m_totals << box;
        m->addWidget(box, 3, i * 2, 1, 2);
    }
    root->addWidget(money);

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
        view->setItemDelegateForColumn(OrderGridModel::ColQuantidade, new QuantityDelegate(this, view));
        view->installEventFilter(this);
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, view](const QModelIndex &current) { gridCurrentChanged(view, current); });
        return view;
    };
    m_productGrid = makeGrid(m_productModel, &m_productProxy);
    m_orderGrid = makeGrid(m_orderModel, &m_orderProxy);
    connect(m_productModel, &OrderGridModel::quantityEdited, this,
            [this](int e, const QString &text) { onQuantityEdited(e, text, true); });
    connect(m_orderModel, &OrderGridModel::quantityEdited, this,
            [this](int e, const QString &text) { onQuantityEdited(e, text, false); });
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
    connect(m_finalizar, &QPushButton::clicked, this, [this] {
        if (finalizar)
            finalizar(this);
    });
    connect(m_cancelar, &QPushButton::clicked, this, [this] {
        if (cancelar)
            cancelar(this);
    });
    connect(m_impArq, &QPushButton::clicked, this, [this] {
        if (importarArquivo)
            importarArquivo(this);
    });
    connect(m_abrirCombos, &QPushButton::clicked, this, [this] {
        if (validaCombosInseridos)
            validaCombosInseridos(this);
        if (abrirCombos)
            abrirCombos(this);
    });
    connect(m_bonus, &QToolButton::clicked, this, [this] {
        if (abrirBonus)
            abrirBonus(this);
    });
    connect(m_qtdPrazo, &QLineEdit::textChanged, this, [this] { AtualizaTotais(); });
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
    if (!handOver.CnpjEdicao.isEmpty() || !handOver.TabelaEdicao.isEmpty()) {
        m_cnpjPadrao = handOver.CnpjEdicao;
        m_tabelaPadrao = handOver.TabelaEdicao;
    }
    handOver.CnpjEdicao.clear();
    handOver.TabelaEdicao.clear();

    // 4: neutral colours of the installment figures.
    setTextColor(m_valorParcela, QColor(Qt::yellow));
    setBackground(m_valorParcela, kTotalsNormal);
    setBackground(m_pmParcelas, kPmNeutral);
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

    // 11-13.
    applyStColumns();
    CarregamentoInicial();
    if (m_pedidoCliente->text().isEmpty())
        m_pedidoCliente->setText(handOver.PedidoClienteEdicao);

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
    if (validaCombosInseridos)
        validaCombosInseridos(this);
    handOver.CombosBanner.clear();

    // 17.
    AtualizarPedidos();
    if (verificaPrazo)
        verificaPrazo(this);
    m_blinkTimer->start();
    QApplication::restoreOverrideCursor();

    // 18-21.
    if (handOver.FiltroFaltas == QLatin1String("S"))
        m_faltas->setChecked(true);
    if (m_bannerPending)
        BuscarPromocao(m_bannerPromotion);
    updateBonusButton();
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
    m_qtdPrazo->setText(d.qtdPrazo);
    for (int i = 0; i < 12; ++i) {
        m_prazos[i]->setText(d.prazos.value(i));
        m_prazos[i]->setEnabled(true);
    }
    const int index = m_font->findText(d.font);
    m_font->setCurrentIndex(index >= 0 ? index : m_font->findText(QStringLiteral("10")));
    const int n = SessionSettings::instance().integer(QStringLiteral("QTDE_PARCELAS"));
    if (n >= 1 && n <= 11) {
        for (int i = n; i < 12; ++i) {
            m_prazos[i]->setText(QStringLiteral("0"));
            m_prazos[i]->setEnabled(false);
        }
        bool ok = false;
        if (m_qtdPrazo->text().toInt(&ok) > n && ok)
            m_qtdPrazo->setText(QString::number(n));
    }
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
    const CustomerEntry *c = currentCustomer();
    if (c) {
        SessionSettings &ss = SessionSettings::instance();
        const Money multiple = ss.number(QStringLiteral("PRAZO_MULTIPLO"));
        if (Money(int(c->prazoMedioMaximo)) < multiple)
            ss.setNumber(QStringLiteral("PRAZO_MULTIPLO"), Money(int(c->prazoMedioMaximo)));
    }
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
    if (validaCombosInseridos)
        validaCombosInseridos(this);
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
            if (validaCombosInseridos)
                validaCombosInseridos(this);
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
    ListaItensNoPedidoParte2();
    updateBonusButton();
    AtualizaTotais();
    if (!m_pmPedido->text().isEmpty() && !m_qtdPrazo->text().isEmpty())
        setBackground(m_pmParcelas, m_pmParcelas->text().toInt() > m_pmPedido->text().toInt() ? kPmWarning : kPmNeutral);
    applyStColumns();
    if (verificaPrazo)
        verificaPrazo(this);
}

void TFEmissaoPedido::AtualizaTotais()
{
    const OrderSums s = m_engine.isLoaded() ? m_engine.orderSums() : OrderSums();
    bool ok = false;
    int n = m_qtdPrazo->text().toInt(&ok);
    if (!ok || n == 0)
        n = 1;
    const Money fin = m_pmParcelas->text().toInt() > 11 ? Money() : s.descontoFin;
    const Money liquid = s.totalLiqEstoque + s.totalSt - fin - s.descontoBonus;
    m_totals[0]->setText(s.totalLiquido.toDisplay(2));
    m_totals[1]->setText(s.totalLiqEstoque.toDisplay(2));
    m_totals[2]->setText(s.totalSt.toDisplay(2));
    m_totals[3]->setText((-fin).toDisplay(2));
    m_totals[4]->setText((-s.descontoBonus).toDisplay(2));
    m_totals[5]->setText(liquid.toDisplay(2));
    m_valorParcela->setText(QStringLiteral("R$ ") + (liquid / Money(n)).toDisplay(2));

    qint64 pm = 7;
    if (s.totalLiqEstoque > Money())
        pm = (s.calculoPrazo / s.totalLiqEstoque).toInt64(Rounding::Truncate);
    if (pm < 1)
        pm = 1;
    if (pm > 9999)
        pm = 7;
    if (const CustomerEntry *c = currentCustomer())
        if (c->prazoMedioMaximo < pm)
            pm = c->prazoMedioMaximo;
    m_pmPedido->setText(QString::number(pm));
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
        PopUpMessage(QStringLiteral("Pacote fechado. Os itens não podem ser alterados!"), mtWarning, mbClose, mrClose);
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

void TFEmissaoPedido::onQuantityEdited(int engineIndex, const QString &text, bool productGrid)
{
    if (!requireHeader())
        return;
    if (!productGrid)
        m_productModel->clearRows();
    if (m_barcode->isChecked() && text.trimmed().size() > 5) {
        m_search->setText(text.trimmed().toUpper());
        searchEntered();
        return;
    }
    if (quantityRules && quantityRules(this, engineIndex, text, productGrid))
        return;
    const QString t = text.trimmed();
    std::optional<qint64> q;
    if (!t.isEmpty() && t != QLatin1String("0")) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok || v < 0)
            return;
        if (v > 0)
            q = v;
    }
    commitQuantity(engineIndex, q, productGrid);
}

void TFEmissaoPedido::commitQuantity(int engineIndex, std::optional<qint64> quantity, bool productGrid)
{
    if (engineIndex < 0 || engineIndex >= m_engine.productCount())
        return;
    QDateTime when;
    try {
        when = WorkingOrder(m_db).setQuantity(m_engine.product(engineIndex).produtoId, quantity);
    } catch (const db::DbError &e) {
        PopUpMessage(e.message(), mtError, mbClose, mrClose);
        return;
    }
    m_engine.setQuantity(engineIndex, quantity, when);
    m_productModel->productChanged(engineIndex);
    m_orderModel->productChanged(engineIndex);
    m_rangeModel->setQuantity(std::nullopt);
    if (productGrid) {
        AtualizarPedidos();
    } else {
        if (!m_pmPedido->text().isEmpty())
            setBackground(m_pmParcelas, m_pmPedido->text().toInt() < m_pmParcelas->text().toInt() ? kPmWarning : kPmNeutral);
        m_deferredTotals->start();
    }
    if (m_barcode->isChecked()) {
        m_search->clear();
        m_search->setFocus();
    }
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
            if (isCharacter(key) && !isDigitKey(key)) {
                auto *view = static_cast<QTableView *>(grid);
                view->setFocus();
                return gridKey(view, key);
            }
            return false;
        }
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
    } else if (type == QEvent::FocusOut) {
        if (watched == m_customer && m_customer->currentIndex() >= 0 && !m_customer->view()->isVisible())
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

void TFEmissaoPedido::updateBonusButton()
{
    bool visible = false;
    try {
        const QVariant n = db::scalar(m_db,
                                      QStringLiteral("select count(*) from desc_adicional d where d.data_inicial <= :hoje "
                                                     "and d.data_final >= :hoje and (coalesce(d.todos_requisitos, '') <> 'N' "
                                                     "or exists (select 1 from desc_adicional_item i where i.desc_id = d.desc_id))"),
                                      {{":hoje", Clock::today()}});
        visible = n.toInt() > 0;
    } catch (const db::DbError &) {
    }
    if (visible && m_bonus->isHidden())
        m_bonusPhase = 0;
    m_bonus->setVisible(visible);
}

void TFEmissaoPedido::runIntegration()
{
    m_integrationStart->stop();
    OrderHandOver::instance().ImportacaoIntegrada = QStringLiteral("N");
    WorkingOrder working(m_db);
    m_parked = false;
    const QMutexLocker parking(&parkingLock());
    try {
        if (working.orderUnderEdit()) {
            if (finalizar)
                finalizar(this);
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
    m_integrationClose->start();
}

} // namespace quorvel::order
