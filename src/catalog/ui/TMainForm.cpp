/*
 * The digital catalogue window: a web page of the catalogue beside a product column. The column
 * shows the picked product's table price and promotional bands, and a quantity box puts that
 * product into the working order. The product is found by reading the page source for its hidden
 * field. This happens on the product button, on a click in the quantity box, or after the page
 * reports a changed selection. The customer and table are read again before every look-up and add,
 * and hidePromotions clears the shown line, typed quantity and best band together. Optional
 * callbacks reach the order window.
 */
#include "catalog/ui/TMainForm.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/SessionSettings.h"
#include "widgets/WindowHost.h"
#include "catalog/SelectedProduct.h"
#include "catalog/ui/WebPages.h"
#include "db/Connection.h"
#include "order/OrderMessages.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#ifdef QUORVEL_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace quorvel::catalog {

namespace {

// One key serves as both the object name and the host's registration key, which open() uses to
// find an existing window.
const QString kKey = QStringLiteral("TMainForm");
const QColor kBestBand(0xFC, 0xDC, 0x82);

// Restores the cursor however the look-up ends.
struct BusyCursor
{
    // The wait cursor lasts for the object's lifetime and is restored on every way out of its
    // scope. Copying is deleted so each override is pushed and popped exactly once.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

QTableWidgetItem *bandCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // ItemIsEditable is left out, so band cells cannot be edited.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

TMainForm::TMainForm(QSqlDatabase db, QWidget *parent, Browser browser)
    : QWidget(parent), m_db(db.isValid() ? db : db::connection()), m_catalog(m_db, CatalogSettings::fromSession())
{
    setObjectName(kKey);
    setWindowTitle(QStringLiteral("Catálogo Digital"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Catálogo Digital"), this);
    title->setObjectName(QStringLiteral("titulo"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setMargin(4);
    layout->addWidget(title);
    buildBrowserArea(browser);
    // The page and, at its right, the product column: nothing the program
    // shows lies over the page. The column holds how to use the catalogue,
    // the picked product's panel (hidden until a look-up), what the last
    // add put into the order, and at the bottom right the quantity bar.
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_browserArea, 1);
    buildProductColumn(bold);
    body->addWidget(m_side);
    layout->addLayout(body, 1);

    // This must run after buildBrowserArea, because it needs the page made there.
    watchPageSelection();

    // The browser taking the focus closes the panel and empties the box.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus entering the page or any widget inside it counts, so clicking the catalogue hides
        // the previous product.
        if (now && (now == m_browserArea || m_browserArea->isAncestorOf(now)))
            hidePromotions();
    });
}

void TMainForm::buildBrowserArea(Browser browser)
{
#ifdef QUORVEL_HAVE_WEBENGINE
    if (browser == Browser::Web) {
        m_view = new QWebEngineView(this);
        m_view->setObjectName(QStringLiteral("navegador"));
        m_page = new RemotePage(RemotePage::Downloads::SaveDialog, m_view);
        m_view->setPage(m_page);
        m_browserArea = m_view;
    }
#else
    Q_UNUSED(browser);
#endif
    // A label stands in when web engine is missing or Browser::None is asked for. m_page is not
    // set on this path, so reading the page source gives nothing unless pageSource is set.
    if (!m_browserArea) {
        auto *none = new QLabel(QStringLiteral("Navegador indisponível"), this);
        none->setObjectName(QStringLiteral("navegador"));
        none->setAlignment(Qt::AlignCenter);
        m_browserArea = none;
    }
}

void TMainForm::buildProductColumn(const QFont &bold)
{
    m_side = new QWidget(this);
    m_side->setObjectName(QStringLiteral("colunaProduto"));
    m_side->setFixedWidth(kSideWidth);
    auto *side = new QVBoxLayout(m_side);
    side->setContentsMargins(4, 4, 17, 2);
    m_howTo = new QLabel(kHowToUse, m_side);
    m_howTo->setObjectName(QStringLiteral("comoUsar"));
    m_howTo->setWordWrap(true);
    side->addWidget(m_howTo);
    // The stretch pushes the panel, the added line and the quantity bar to the bottom of the
    // column.
    side->addStretch(1);
    // The bar is created before the panel, which sets Qt's default focus order; the layout still
    // places the panel above the bar.
    buildQuantityBar();
    buildPromotionsPanel(bold);
    side->addWidget(m_promotions);

    m_added = new QLabel(m_side);
    m_added->setObjectName(QStringLiteral("confirmacao"));
    m_added->setWordWrap(true);
    m_added->hide();
    // Hidden until an add writes to the order.
    side->addWidget(m_added);
    side->addWidget(m_corner);
}

void TMainForm::buildQuantityBar()
{
    // The quantity bar: product button, quantity box, add button.
    m_corner = new QWidget(m_side);
    m_corner->setObjectName(QStringLiteral("painelQuantidade"));
    auto *cornerRow = new QHBoxLayout(m_corner);
    cornerRow->setContentsMargins(0, 4, 0, 0);
    m_productButton = new QToolButton(m_corner);
    m_productButton->setObjectName(QStringLiteral("produto"));
    m_productButton->setText(QStringLiteral("Produto"));
    m_productButton->setToolTip(QStringLiteral("Mostrar o produto selecionado"));
    m_productButton->setAccessibleDescription(m_productButton->toolTip());
    connect(m_productButton, &QToolButton::clicked, this, &TMainForm::lookUp);
    cornerRow->addWidget(m_productButton);
    m_quantity = new QLineEdit(m_corner);
    m_quantity->setObjectName(QStringLiteral("quantidade"));
    m_quantity->setAccessibleName(QStringLiteral("Quantidade"));
    m_quantity->setFixedWidth(80);
    m_quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_quantity));
    // The filter turns a click into a look-up and Enter into an add.
    m_quantity->installEventFilter(this);
    connect(m_quantity, &QLineEdit::textChanged, this, &TMainForm::quantityChanged);
    cornerRow->addWidget(m_quantity);
    m_addButton = new QToolButton(m_corner);
    m_addButton->setObjectName(QStringLiteral("adicionar"));
    m_addButton->setText(QStringLiteral("Adicionar"));
    m_addButton->setToolTip(QStringLiteral("Inserir no pedido"));
    m_addButton->setAccessibleDescription(m_addButton->toolTip());
    connect(m_addButton, &QToolButton::clicked, this, &TMainForm::addToOrder);
    cornerRow->addWidget(m_addButton);
    cornerRow->addStretch(1);
}

void TMainForm::buildPromotionsPanel(const QFont &bold)
{
    // The promotional panel, above the quantity bar.
    m_promotions = new QWidget(m_side);
    m_promotions->setObjectName(QStringLiteral("painelPromocoes"));
    m_promotions->setAutoFillBackground(true);
    auto *promoColumn = new QVBoxLayout(m_promotions);
    promoColumn->setContentsMargins(4, 4, 4, 4);
    m_name = new QLabel(m_promotions);
    m_name->setObjectName(QStringLiteral("nomeProduto"));
    m_name->setWordWrap(true);
    m_name->setFont(bold);
    promoColumn->addWidget(m_name);
    m_price = new QLabel(m_promotions);
    m_price->setObjectName(QStringLiteral("precoTabela"));
    promoColumn->addWidget(m_price);
    m_comboButton = new QPushButton(QStringLiteral("Abrir Combo"), m_promotions);
    m_comboButton->setObjectName(QStringLiteral("abrirCombo"));
    connect(m_comboButton, &QPushButton::clicked, this, &TMainForm::abrirCombo);
    promoColumn->addWidget(m_comboButton);
    m_bands = new QTableWidget(0, 4, m_promotions);
    m_bands->setObjectName(QStringLiteral("faixas"));
    m_bands->setAccessibleName(QStringLiteral("Promoções do produto"));
    m_bands->setHorizontalHeaderLabels(
        {QStringLiteral("Min"), QStringLiteral("Max"), QStringLiteral("%Desc"), QStringLiteral("Preço")});
    m_bands->verticalHeader()->hide();
    m_bands->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without selection or focus, clicking the table does not take focus from the quantity box.
    m_bands->setSelectionMode(QAbstractItemView::NoSelection);
    m_bands->setFocusPolicy(Qt::NoFocus);
    m_bands->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    promoColumn->addWidget(m_bands);
    m_noBands = new QLabel(QStringLiteral("Sem promoções"), m_promotions);
    m_noBands->setObjectName(QStringLiteral("semPromocoes"));
    m_noBands->setAlignment(Qt::AlignCenter);
    promoColumn->addWidget(m_noBands);
    // Hidden until showLine fills it.
    m_promotions->hide();
}

void TMainForm::watchPageSelection()
{
#ifdef QUORVEL_HAVE_WEBENGINE
    // The page picking a product shows it, as the product button does.
    if (m_page) {
        m_page->watchSelectedProduct();
        m_pick = new QTimer(this);
        m_pick->setSingleShot(true);
        m_pick->setInterval(50); // one read for a burst of reports
        connect(m_pick, &QTimer::timeout, this, &TMainForm::pageSelectionChanged);
        // Every report restarts the timer, so the page is read once, 50 ms after the last report
        // in a burst.
        connect(m_page, &RemotePage::selectedProductChanged, m_pick, qOverload<>(&QTimer::start));
    }
#endif
}

TMainForm::~TMainForm() = default;

TMainForm *TMainForm::open(WindowHost *home)
{
    if (auto *existing = qobject_cast<TMainForm *>(home->childWindow(kKey))) {
        home->showChild(kKey, existing);
        return existing;
    }
    // A new window is made only when the host has none registered under kKey.
    auto *window = new TMainForm;
    home->showChild(kKey, window);
    return window;
}

QUrl TMainForm::homeAddress() const
{
    // The address comes from the session settings; anything that is not http or https with a host
    // gives an empty URL, which goHome does not load.
    const QUrl url(SessionSettings::instance().text(setting::LinkCatalogo).trimmed());
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    return web && !url.host().isEmpty() ? url : QUrl();
}

void TMainForm::goHome()
{
#ifdef QUORVEL_HAVE_WEBENGINE
    if (!m_page)
        return;
    const QUrl home = homeAddress();
    m_page->setHomeAddress(home);
    if (home.isValid())
        m_view->load(home);
    else
        qCWarning(lcCatalog) << "no usable catalogue address";
#endif
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    try {
        // A database error is only logged here, since every look-up and add reads the header again
        // and reports errors itself.
        m_catalog.useRememberedHeader();
    } catch (const db::DbError &e) {
        qCWarning(lcCatalog) << "customer and table not read:" << e.message();
    }
    QPointer<TMainForm> self(this);
    // Every show reloads the home page one second later.
    QTimer::singleShot(1000, this, [self] {
        if (self)
            self->goHome();
    });
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_quantity) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The look-up is queued, so the box still receives the press; the event is not
            // consumed.
            QTimer::singleShot(0, this, &TMainForm::lookUp);
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter on an empty box shows a notice and adds nothing.
                if (m_quantity->text().isEmpty()) {
                    order::notice(kMsgNoQuantity, mtInformation);
                    return true;
                }
                addToOrder();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<QString> TMainForm::readPageSource()
{
    // When set, pageSource supplies the source in place of the web page.
    if (pageSource)
        return pageSource();
#ifdef QUORVEL_HAVE_WEBENGINE
    if (!m_page)
        return std::nullopt;
    // The page answers asynchronously; the wait is bounded so that a page
    // that never answers cannot hold the window.
    struct Answer
    {
        bool arrived = false;
        QString html;
    };
    // The callback may run after the wait has given up and this function has returned. Shared
    // ownership keeps the answer alive for it, and the QPointer makes quitting a loop that is gone
    // do nothing.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    m_page->toHtml([answer, waiting](const QString &html) {
        answer->arrived = true;
        answer->html = html;
        if (waiting)
            waiting->quit();
    });
    // The callback may already have run inside toHtml; in that case there is no wait.
    if (!answer->arrived) {
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(kPageSourceWaitMs);
        // User input is held back during the wait, but timers and page signals still run, so
        // pageSelectionChanged can be entered again meanwhile.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!answer->arrived) {
        qCWarning(lcCatalog) << "the page did not give its source in time";
        return std::nullopt;
    }
    return answer->html;
#else
    return std::nullopt;
#endif
}

std::optional<QString> TMainForm::selectedProduct()
{
    std::optional<QString> html;
    {
        // The cursor scope ends before any notice, so a message box never appears under the wait
        // cursor.
        BusyCursor busy;
        html = readPageSource();
    }
    if (!html)
        return std::nullopt;
    const SelectedProduct selected = readSelectedProduct(*html);
    // None is silent; Empty tells the user to pick a product first.
    switch (selected.state) {
    case SelectedProduct::State::None:
        return std::nullopt;
    case SelectedProduct::State::Empty:
        order::notice(kMsgSelectProduct, mtInformation);
        return std::nullopt;
    case SelectedProduct::State::Selected:
        break;
    }
    return selected.produtoId;
}

bool TMainForm::requireHeader()
{
    // Reads the remembered customer and table again. A database error shows two notices and
    // returns false. Without both values, the user is asked, and a yes starts a new order when
    // startNewOrder is set. Callers go on only on true.
    try {
        m_catalog.useRememberedHeader();
    } catch (const db::DbError &e) {
        qCWarning(lcCatalog) << "customer and table not read:" << e.message();
        order::notice(kMsgLookupError, mtError);
        order::notice(e.message(), mtError);
        return false;
    }
    if (m_catalog.hasHeader())
        return true;
    if (CatalogOrder::askForHeader() && startNewOrder)
        startNewOrder();
    return false;
}

void TMainForm::lookUp()
{
    // Hiding first means a failed look-up leaves nothing of the previous product on screen.
    hidePromotions();
    if (!requireHeader())
        return;
    const std::optional<QString> id = selectedProduct();
    if (!id)
        return;
    showProduct(*id);
}

void TMainForm::pageSelectionChanged()
{
    // The page source arrives in an event loop of its own: a report that
    // comes meanwhile is answered once this read is done.
    if (m_readingPick) {
        m_pickAgain = true;
        return;
    }
    std::optional<QString> html;
    {
        // The rollback resets the flag however the read ends.
        const QScopedValueRollback reading(m_readingPick, true);
        BusyCursor busy;
        html = readPageSource();
    }
    // A report that came during the read restarts the timer, so the page is read again 50 ms
    // later; exchange clears the flag in the same step.
    if (std::exchange(m_pickAgain, false) && m_pick)
        m_pick->start();
    if (!html)
        return;
    const SelectedProduct selected = readSelectedProduct(*html);
    // Unlike lookUp, an empty field shows no notice, because the page dropped the product itself.
    if (selected.state != SelectedProduct::State::Selected) {
        // The page let go of its product: nothing to ask.
        hidePromotions();
        return;
    }
    hidePromotions();
    if (!requireHeader())
        return;
    showProduct(selected.produtoId);
}

void TMainForm::showProduct(const QString &id)
{
    std::optional<ProductLine> line;
    try {
        line = m_catalog.productLine(id);
    } catch (const db::DbError &e) {
        qCWarning(lcCatalog) << "product line of" << id << "not read:" << e.message();
        order::notice(kMsgLookupError, mtError);
        order::notice(e.message(), mtError);
        return;
    }
    // The product is not listed for this customer.
    if (!line) {
        order::notice(kMsgNotForSale, mtInformation);
        return;
    }
    showLine(*line);
}

void TMainForm::showLine(const ProductLine &line)
{
    m_line = line;
    m_comboButton->setVisible(line.combo);
    // A product in the order as part of a combo is shown read-only with a hint, and only "Abrir
    // Combo" can act on it.
    m_quantity->setReadOnly(line.combo);
    m_quantity->setPlaceholderText(line.combo ? kHintComboInOrder : QString());
    {
        // The text is set quietly. quantityChanged runs at the end, once the panel is visible,
        // because it does nothing while the panel is hidden.
        const QSignalBlocker quiet(m_quantity);
        m_quantity->setText(line.quantidade && *line.quantidade > 0 ? QString::number(*line.quantidade) : QString());
    }
    m_name->setText(line.nomeProduto);
    m_price->setText(QStringLiteral("Preço da Tabela: R$ ") + order::amountText(line.precoLiquido));
    // Rows keep the bands' order, so a row index is also the band index used by bestBand and
    // bandPainted.
    m_bands->setRowCount(int(line.bands.size()));
    for (int row = 0; row < line.bands.size(); ++row) {
        const order::RangeRow &b = line.bands[row];
        m_bands->setItem(row, 0, bandCell(QString::number(b.quantidade)));
        m_bands->setItem(row, 1, bandCell(QString::number(b.quantidadeMaxima)));
        m_bands->setItem(row, 2, bandCell(b.descontoReal.toDisplay(2)));
        m_bands->setItem(row, 3, bandCell(order::amountText(b.precoLiquido)));
    }
    m_bands->setVisible(!line.bands.isEmpty());
    m_noBands->setVisible(line.bands.isEmpty());
    m_promotions->show();
    m_quantity->setFocus();
    m_quantity->selectAll();
    quantityChanged(m_quantity->text());
}

void TMainForm::hidePromotions()
{
    m_promotions->hide();
    m_line.reset();
    m_best = -1;
    m_typed.reset();
    // Cleared quietly, so quantityChanged does not run on a line that has just been dropped.
    const QSignalBlocker quiet(m_quantity);
    m_quantity->clear();
    m_quantity->setPlaceholderText(QString());
    m_quantity->setReadOnly(false);
}

void TMainForm::quantityChanged(const QString &text)
{
    if (text == QLatin1String("0")) {
        // Clearing fires this handler again with "", which resets the typed quantity and unpaints
        // every band.
        m_quantity->clear();
        return;
    }
    if (!m_promotions->isVisible() || !m_line)
        return;
    bool ok = false;
    const qint64 q = text.toLongLong(&ok);
    // An empty or non-positive text leaves no typed quantity and a best band of -1. Typing 12
    // makes bestBand(bands, 12) the row that bandPainted compares against.
    m_typed = ok && q > 0 ? std::optional<qint64>(q) : std::nullopt;
    m_best = m_typed ? catalog::bestBand(m_line->bands, *m_typed) : -1;
    paintBands();
}

void TMainForm::paintBands()
{
    if (!m_line)
        return;
    for (int row = 0; row < m_bands->rowCount(); ++row) {
        // Painted rows get kBestBand across all four cells; other rows lose any earlier colour.
        const bool painted = m_typed && bandPainted(m_line->bands, row, m_best, *m_typed);
        for (int c = 0; c < m_bands->columnCount(); ++c)
            if (QTableWidgetItem *item = m_bands->item(row, c))
                item->setBackground(painted ? QBrush(kBestBand) : QBrush());
    }
}

void TMainForm::focusBrowser()
{
    // The page may not accept focus on its own, so a strong policy is set first. Taking focus also
    // fires the focusChanged handler, which hides the panel again.
    m_browserArea->setFocusPolicy(Qt::StrongFocus);
    m_browserArea->setFocus();
}

void TMainForm::addToOrder()
{
    if (!requireHeader())
        return;
    const QString text = m_quantity->text().trimmed();
    if (text.isEmpty()) {
        order::notice(kMsgNoQuantity, mtInformation);
        m_quantity->setFocus();
        return;
    }
    // The product is read from the page again, so the add uses what the page shows now and not the
    // line last displayed.
    const std::optional<QString> id = selectedProduct();
    if (!id)
        return;
    // At most nine digits from the validator, so toLongLong cannot overflow.
    const CatalogOrder::AddOutcome out = m_catalog.add(*id, text.toLongLong());
    // With a closed package under edit and the user choosing to conclude it, the order window is
    // closed before a new order is started.
    if (out.result == CatalogOrder::AddOutcome::Result::ClosedPackage && out.startNewOrder) {
        if (closeOrderWindow)
            closeOrderWindow();
        if (startNewOrder)
            startNewOrder();
    }
    // Every outcome clears the panel and returns focus to the page.
    hidePromotions();
    focusBrowser();
    if (out.result == CatalogOrder::AddOutcome::Result::Written) {
        // A quantity that could not be read back is shown as 0.
        m_added->setText(addedText(out.nomeProduto, out.inOrder.value_or(0)));
        m_added->show();
        // Only a write refreshes the order window.
        if (refreshOrderWindow)
            refreshOrderWindow();
    }
}

void TMainForm::abrirCombo()
{
    if (!m_line)
        return;
    QString combos;
    try {
        combos = m_catalog.combosToOpen(*m_line);
    } catch (const db::DbError &e) {
        qCWarning(lcCatalog) << "combos of" << m_line->produtoId << "not read:" << e.message();
        order::notice(e.message(), mtError);
        return;
    }
    // An empty list opens nothing, but the panel is still cleared.
    if (!combos.isEmpty() && openCombos)
        openCombos(combos);
    hidePromotions();
    focusBrowser();
}

} // namespace quorvel::catalog
