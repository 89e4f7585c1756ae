/*
 * The order-entry window: it owns the session, the pricing engine, the listing and the panels, and
 * connects their signals. The first showEvent that is not spontaneous queues Inicio. Inicio reads
 * the OrderOpening, and applyOpening rebuilds the session, resets the panels, reopens the listing,
 * loads the payment terms and refreshes the order. After that, header, filter, grid and payment
 * events lead to AtualizarPedidos for a full refresh, AtualizaTotais for the totals only, and
 * showPanel, which redraws the totals and payment panels from the session. ensureEngine must
 * succeed before listing or committing a quantity, and the rows listed from the engine are cleared
 * before the engine is replaced.
 */
#include "order/ui/TFEmissaoPedido.h"

#include "base/Dialogs.h"
#include "base/Log.h"
#include "db/SessionSettings.h"
#include "db/Connection.h"
#include "order/OrderCombos.h"
#include "order/OrderMessages.h"
#include "order/ParkedImport.h"
#include "order/ProductListing.h"
#include "order/QuantityCommit.h"
#include "order/WorkingOrder.h"
#include "order/ui/OrderFiltersPanel.h"
#include "order/ui/OrderGridView.h"
#include "order/ui/OrderGridsPanel.h"
#include "order/ui/OrderTotalsView.h"
#include "order/ui/PaymentPanel.h"
#include "order/ui/RangePanel.h"
#include "widgets/WindowSupport.h"

#include <QApplication>
#include <QMenu>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace quorvel::order {

// Without a valid database the window uses the default connection. Without kept reads it starts
// its own; the engine and the listing are both taken from the kept prices.
TFEmissaoPedido::TFEmissaoPedido(OrderWindowRequest request, QSqlDatabase db, QWidget *parent,
                                 std::shared_ptr<KeptOrderReads> kept)
    : QWidget(parent), m_db(db.isValid() ? db : db::connection()), m_request(std::move(request)),
      m_kept(kept ? std::move(kept) : std::make_shared<KeptOrderReads>()), m_engine(m_kept->prices.engine()),
      m_listing(m_db, m_kept->prices)
{
    setObjectName(QStringLiteral("TFEmissaoPedido"));
    setWindowTitle(QStringLiteral(" Cadastro de Pedido"));
    // m_payment is still null here, so only the session is built; buildLayout then hands it to the
    // payment panel.
    rebuildSession();
    buildLayout();
    connectPanels();

    // Makes a single-shot timer owned by the window that calls slot on timeout.
    const auto timer = [this](int interval, auto slot) {
        auto *t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, slot);
        return t;
    };
    // commitQuantity starts this one when a quantity defers its totals.
    m_deferredTotals = timer(30, &TFEmissaoPedido::AtualizaTotais);
    m_openCombosTimer = timer(300, [this] {
        // CombosAbertos makes the automatic combos opening happen at most once.
        if (!CombosAbertos && m_header->openCombosOffered()) {
            CombosAbertos = true;
            openCombos(CombosOpening::ByItself);
        }
    });
    m_integrationStart = timer(300, &TFEmissaoPedido::runIntegration);
    // The integration run closes the window 500 ms after it ends.
    m_integrationClose = timer(500, &QWidget::close);
}

TFEmissaoPedido::~TFEmissaoPedido()
{
    // An editor still open commits when the widgets go; the rules are gone
    // by then.
    disconnect(m_grids, nullptr, this, nullptr);
}

// ---------------------------------------------------------------------------
// Panels

void TFEmissaoPedido::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    m_header = new OrderHeaderPanel(this);
    root->addWidget(m_header);
    m_filters = new OrderFiltersPanel(this);
    root->addWidget(m_filters);
    m_payment = new PaymentPanel(this);
    m_payment->setSession(m_session.get());
    root->addWidget(m_payment);
    m_totals = new OrderTotalsView(this);
    root->addWidget(m_totals);

    m_grids = new OrderGridsPanel(m_engine, this);
    // The grids ask whether the header is complete before they let a quantity be edited.
    m_grids->headerReady = [this] { return m_header->complete(); };
    root->addWidget(m_grids, 1);
}

void TFEmissaoPedido::connectPanels()
{
    connect(m_header, &OrderHeaderPanel::customerActivated, this, &TFEmissaoPedido::customerActivated);
    connect(m_header, &OrderHeaderPanel::tableActivated, this, &TFEmissaoPedido::tableChosen);
    connect(m_header, &OrderHeaderPanel::customerLeft, this, [this] {
        // The keyboard comes back to the customer box when another window
        // gave the order window back; leaving it again with the same
        // customer must not pick the table anew.
        const CustomerEntry *c = currentCustomer();
        // A customer left with the same customer and a table already chosen is ignored, so the
        // table list is not rebuilt.
        if (c && c->clienteId == m_headerCustomer && currentTable())
            return;
        customerChosen();
    });
    connect(m_header, &OrderHeaderPanel::tableLeft, this, &TFEmissaoPedido::tableChosen);
    connect(m_header, &OrderHeaderPanel::customerConfirmed, this, [this](bool tookFirst) {
        // When the header took its first entry, the tables are loaded for it before the ST columns
        // are applied.
        if (tookFirst)
            Carrega_tabela();
        applyStColumns();
        m_header->focusTable();
    });
    connect(m_header, &OrderHeaderPanel::tableConfirmed, this, [this](bool tookFirst) {
        if (tookFirst)
            tableChosen();
        m_filters->focusSearch();
    });
    connect(m_header, &OrderHeaderPanel::finishClicked, this, [this] { SpeedButton1Click(); });
    connect(m_header, &OrderHeaderPanel::cancelClicked, this, [this] { SpeedButton2Click(); });
    connect(m_header, &OrderHeaderPanel::refreshClicked, this, &TFEmissaoPedido::AtualizarPedidos);
    connect(m_header, &OrderHeaderPanel::importClicked, this, [this] {
        // The import and bonus callbacks are optional; with none set, the buttons do nothing.
        if (importarArquivo)
            importarArquivo(this);
    });
    connect(m_header, &OrderHeaderPanel::openCombosClicked, this, [this] { openCombos(CombosOpening::Asked); });
    connect(m_header, &OrderHeaderPanel::bonusClicked, this, [this] {
        if (abrirBonus)
            abrirBonus(this);
    });

    connect(m_filters, &OrderFiltersPanel::searchEntered, this, &TFEmissaoPedido::searchEntered);
    connect(m_filters, &OrderFiltersPanel::searchPressed, this, [this] {
        AtualizarPedidos();
        // After the refresh, the range panel follows the product grid.
        m_grids->showRanges(m_grids->products());
    });
    connect(m_filters, &OrderFiltersPanel::shortagesToggled, this, &TFEmissaoPedido::shortagesToggled);
    connect(m_filters, &OrderFiltersPanel::fontChanged, this, &TFEmissaoPedido::Ajusta_font_grid);
    connect(m_payment, &PaymentPanel::totalsNeeded, this, &TFEmissaoPedido::AtualizaTotais);

    connect(m_grids, &OrderGridsPanel::quantityCommitted, this,
            [this](int e, const QString &text, bool productGrid) { commitQuantity(e, text, productGrid); });
    connect(m_grids, &OrderGridsPanel::headerRequired, m_header, &OrderHeaderPanel::requireComplete);
    connect(m_grids, &OrderGridsPanel::searchTyped, m_filters, &OrderFiltersPanel::appendToSearch);
    connect(m_grids, &OrderGridsPanel::comboAsked, this, &TFEmissaoPedido::AbrirComboClick);
    connect(m_grids, &OrderGridsPanel::imageAsked, this, &TFEmissaoPedido::openProductImage);
    connect(m_grids, &OrderGridsPanel::removeComboAsked, this, &TFEmissaoPedido::RemoverComboClick);
    connect(m_grids, &OrderGridsPanel::orderGridLeft, this, &TFEmissaoPedido::AtualizarPedidos);
    connect(m_grids, &OrderGridsPanel::referenceClicked, this, &TFEmissaoPedido::showReference);
}

void TFEmissaoPedido::showError(const QString &message)
{
    PopUpMessage(message, mtError, mbClose, mrClose);
}

// ---------------------------------------------------------------------------
// Opening

void TFEmissaoPedido::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The opening runs once, when the window opens. The child area shows a
    // child window again each time its frame is restored, re-exposed or
    // brought back over another window; the order being built stays as it
    // is then. (The integration path closes this window and opens a new
    // one, which runs its own opening.)
    if (!m_opened && !event->spontaneous()) {
        m_opened = true;
        // The opening runs from the event loop after the show event has returned, not inside it.
        QTimer::singleShot(0, this, &TFEmissaoPedido::Inicio);
    }
}

void TFEmissaoPedido::Inicio()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // std::exchange moves the request out and leaves it empty, so it serves one opening only.
    const OrderOpening opening = OrderOpening::read(m_db, std::exchange(m_request, {}), SessionSettings::instance(), &m_kept->lists);
    applyOpening(opening);
    QApplication::restoreOverrideCursor();

    // The refresh of the opening already showed or hid the bonus button by
    // the campaigns in force.
    if (opening.shortagesFilter)
        m_filters->checkShortages();
    // The promotion banner taken by applyOpening lists its products at once.
    if (m_listing.promotionPending())
        BuscarPromocao(m_listing.promotion());
    // The combos are offered automatically only when the header already has a customer and a
    // table.
    if (m_header->complete())
        m_openCombosTimer->start();
}

void TFEmissaoPedido::applyOpening(const OrderOpening &o)
{
    // The rules of this opening, with the closed-package state just read.
    m_closed = o.closedPackage;
    m_grids->setClosedPackage(m_closed.closed);
    // The session is rebuilt after m_closed is set, because its rules are built from the
    // closed-package state.
    rebuildSession();
    m_context = OrderContext();
    m_context.obsCliente = o.obsCliente;
    // The context is emptied, keeping only the customer note from this opening.
    m_payment->resetInstallmentColour();
    showPanel();

    m_filters->setNames(o.manufacturers, o.categories);
    // Rows listed from the engine go before it may be dropped or replaced,
    // and with them any quantity editor still open on one of them.
    m_grids->clearRows();
    // The engine kept from an earlier window stays only when it was loaded
    // for the customer and table this opening selects; the first list takes
    // it again (or loads) and re-reads the working order.
    m_listing.reopen(o.customer >= 0 ? &o.customers.at(o.customer) : nullptr,
                     o.table >= 0 ? &o.tables.at(o.table) : nullptr, m_closed.closed);
    m_numeroPedido = o.numeroPedido;
    m_header->showOpening(o);
    // Remembered so that a later customerLeft can tell whether the customer really changed.
    m_headerCustomer = currentCustomer() ? currentCustomer()->clienteId : QString();
    // Errors from the opening are shown only after the header shows what could be read.
    for (const QString &message : o.errors)
        showError(message);
    switch (o.focus) {
    case OrderOpening::Focus::Customer: m_header->focusCustomer(); break;
    case OrderOpening::Focus::Table: m_header->focusTable(); break;
    case OrderOpening::Focus::Search: m_filters->focusSearch(); break;
    }

    applyStColumns();
    // The terms are loaded into the new session and then written to the payment boxes.
    m_session->terms().loadInitial(o.installmentCount, o.installmentDays);
    m_payment->showTerms();
    m_filters->selectFont(o.font);
    // An integrated import starts 300 ms later, through runIntegration.
    if (o.integratedImport)
        m_integrationStart->start();

    Ajusta_font_grid();
    CarregaPromocoes();
    // Set before Inicio checks the shortages box, so the toggle it causes loads without asking.
    m_shortagesRequested = o.shortagesFilter;
    m_listing.setPromotion(o.promotionBanner);
    if (o.combosOffered)
        CombosAbertos = true;
    // The combos named here open with the first openCombos call, which takes them.
    m_combosToOpen = o.combosToOpen;
    ValidaCombosInseridos();

    AtualizarPedidos();
    VerificaPrazo();
    m_grids->ranges()->startBlinking();
}

void TFEmissaoPedido::Carrega_tabela()
{
    // The tables offered depend on the customer and the payment type; the header list is replaced
    // with them.
    m_header->setTables(offeredTables(m_db, currentCustomer(), m_closed.paymentType), -1);
    applyStColumns();
}

void TFEmissaoPedido::writeDefaults()
{
    OrderDefaults d;
    // With no customer or table the defaults keep empty strings.
    d.cnpj = currentCustomer() ? currentCustomer()->cnpj : QString();
    d.tabela = currentTable() ? currentTable()->tabelaId : QString();
    d.qtdPrazo = m_payment->countText();
    // dayText is 1-based, while prazos is indexed from 0.
    for (int i = 0; i < PaymentTerms::kDays; ++i)
        d.prazos[i] = m_payment->dayText(i + 1);
    d.font = QString::number(m_filters->fontSize());
    d.write();
    m_grids->saveColumnWidths();
}

// ---------------------------------------------------------------------------
// Header events

void TFEmissaoPedido::customerActivated()
{
    m_headerCustomer = currentCustomer() ? currentCustomer()->clienteId : QString();
    Carrega_tabela();
    // Only when a priority table could be selected does the order refresh and focus move to the
    // search.
    if (m_header->selectPriorityTable()) {
        AtualizarPedidos();
        m_filters->focusSearch();
    }
}

void TFEmissaoPedido::customerChosen()
{
    // The customer's largest average term caps the multiple of the days.
    if (const CustomerEntry *c = currentCustomer())
        m_session->terms().applyCustomerMaximum(c->prazoMedioMaximo).applyTo(SessionSettings::instance());
    m_headerCustomer = currentCustomer() ? currentCustomer()->clienteId : QString();
    CarregaPromocoes();
    Carrega_tabela();
    m_header->selectPriorityTable();
    // Marks the base as changed, so the next list reads it again for the new customer.
    m_listing.baseChanged();
}

void TFEmissaoPedido::tableChosen()
{
    CarregaPromocoes();
    // The defaults file keeps the customer and table just chosen.
    writeDefaults();
    ValidaCombosInseridos();
    m_listing.baseChanged();
    AtualizarPedidos();
    if (m_header->complete())
        m_openCombosTimer->start();
}


bool TFEmissaoPedido::ensureEngine()
{
    const CustomerEntry *c = currentCustomer();
    const PriceTableEntry *t = currentTable();
    // When the engine is already loaded for this customer and table, nothing is cleared or read.
    if (m_listing.engineReady(c, t))
        return true;
    // The rows listed from the engine go before it changes.
    if (m_engine.isLoaded() || (c && t))
        m_grids->clearRows();
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ready = m_listing.ensureEngine(c, t, m_closed.closed, &error);
    QApplication::restoreOverrideCursor();
    // An error is shown even when an engine ended up ready.
    if (!error.isEmpty())
        showError(error);
    return ready;
}

void TFEmissaoPedido::productDataChanged()
{
    // The engine is dropped: nothing may stay listed from it.
    m_grids->clearRows();
    m_listing.productDataChanged();
    // The items come back with the new data once the synchronisation's
    // notices are through (one load for all of them).
    if (m_opened && !m_refreshAfterSync) {
        m_refreshAfterSync = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshAfterSync = false;
            // The refresh needs a customer and a table; without them the grids stay empty.
            if (m_header->complete())
                AtualizarPedidos();
        });
    }
}

// ---------------------------------------------------------------------------
// Lists

void TFEmissaoPedido::CarregaPromocoes()
{
    m_grids->refreshRanges();
}

bool TFEmissaoPedido::ListaItensPesquisaParte2(ProductQuery::Type type, const QString &value)
{
    // The base is read again when the customer or the table changed, at
    // opening and after a synchronisation.
    return m_header->requireComplete() && ensureEngine()
        && m_listing.list(*m_grids->productModel(), *m_grids->orderModel(), m_filters->query(type, value),
                          currentCustomer()->clienteId, [this] { ValidaCombosInseridos(); });
}

void TFEmissaoPedido::BuscarPromocao(const QString &promotionId)
{
    m_listing.showPromotion(promotionId);
    // An empty Edit query lists the products of the promotion just shown.
    ListaItensPesquisaParte2(ProductQuery::Type::Edit, QString());
    m_grids->focusFirstProduct();
}

void TFEmissaoPedido::AtualizarPedidos()
{
    ensureEngine();
    // Items, committed amount, bonus campaigns, totals, the Pm Parcelas
    // colour and VerificaPrazo.
    showRefresh(refreshOrder(*m_session));
}

void TFEmissaoPedido::showRefresh(const OrderSession::RefreshResult &result)
{
    // Only the product rows the refresh marked as changed are redrawn.
    for (int e : result.changed)
        m_grids->productModel()->productChanged(e);
    m_grids->listOrderRows();
    m_header->setBonusVisible(result.bonusVisible);
    showPanel();
    applyStColumns();
}

void TFEmissaoPedido::AtualizaTotais()
{
    showTotals(updateTotals(*m_session));
}

void TFEmissaoPedido::showTotals(bool orderChanged)
{
    // Without a change to the order, only the panels are redrawn.
    if (orderChanged) {
        // A new additional-discount tier (the session ran the order refresh)
        // or a finishing: the lists follow it.
        m_grids->productModel()->allChanged();
        m_grids->listOrderRows();
        m_header->setBonusVisible(m_session->tiers().any());
    }
    showPanel();
}

void TFEmissaoPedido::VerificaPrazo()
{
    try {
        // A database error is shown, and the panels are redrawn anyway.
        m_session->VerificaPrazo();
    } catch (const db::DbError &e) {
        showError(e.message());
    }
    showPanel();
}

void TFEmissaoPedido::rebuildSession()
{
    // The old session is destroyed here; the payment panel gets the new one at once, so it does
    // not keep the old pointer.
    m_session = std::make_unique<OrderSession>(m_db, m_engine, OrderRulesSettings::fromSession(m_closed.closed));
    if (m_payment)
        m_payment->setSession(m_session.get());
}

void TFEmissaoPedido::showPanel()
{
    m_totals->showTotals(m_session->panel());
    m_payment->showInstallment(m_session->panel());
    m_payment->showTerms();
}

bool TFEmissaoPedido::customerUnderSt() const
{
    const CustomerEntry *c = currentCustomer();
    // Only the exact value "S" puts a customer under ST; no customer means not under ST.
    return c && c->st == QLatin1String("S");
}

void TFEmissaoPedido::applyStColumns()
{
    const bool st = customerUnderSt();
    m_filters->showSemSt(st);
    m_totals->setStVisible(st);
    applyColumnVisibility();
}

void TFEmissaoPedido::applyColumnVisibility()
{
    m_grids->applyColumns({.customerSt = customerUnderSt(),
                           .verEstoque = SessionSettings::instance().yes(setting::VerEstoque),
                           .fontSize = m_filters->fontSize(),
                           .pictures = static_cast<bool>(abrirImagem)});
}

void TFEmissaoPedido::Ajusta_font_grid()
{
    const int size = m_filters->fontSize();
    // Sizes below 5 are ignored, and the grids keep their font.
    if (size < 5)
        return;
    m_grids->applyFont(size);
    applyColumnVisibility();
}

// ---------------------------------------------------------------------------
// Search and grids

void TFEmissaoPedido::searchEntered()
{
    // A typed search replaces the shortages listing.
    if (m_filters->shortagesChecked())
        m_filters->uncheckShortages();
    if (!m_header->requireComplete())
        return;
    const bool found = ListaItensPesquisaParte2(ProductQuery::Type::Edit, m_filters->searchText());
    m_grids->showSearchResult(found);
    if (!found) {
        notice(QStringLiteral("Pesquisa não encontrou nenhum produto!"), mtInformation);
        m_filters->focusSearch(true);
    }
}

void TFEmissaoPedido::shortagesToggled(bool checked)
{
    // Asked for by the shortages window: loaded without the question.
    const bool requested = std::exchange(m_shortagesRequested, false);
    if (!checked)
        return;
    // Refusing the question unchecks the box again; that toggle returns at the !checked test
    // above.
    if (!requested && !askYesNo(QStringLiteral("Deseja carregar os produtos?"), true)) {
        m_filters->uncheckShortages();
        return;
    }
    m_filters->setSearchText(QString());
    ListaItensPesquisaParte2(ProductQuery::Type::Edit, QString());
}

void TFEmissaoPedido::showReference(ProductQuery::Type type, const QString &value)
{
    if (!m_header->requireComplete())
        return;
    ListaItensPesquisaParte2(type, value);
    // sort(-1) returns the proxy to the source model's order.
    m_grids->products()->proxy()->sort(-1);
    m_grids->focusFirstProduct();
}

void TFEmissaoPedido::openProductImage(OrderGridView *grid, const QModelIndex &index)
{
    const int engineIndex = grid->engineIndexAt(index);
    if (!abrirImagem || engineIndex < 0)
        return;
    const Product &p = m_engine.product(engineIndex);
    const ProductImageRequest request{p.codigoBarra, p.nomeProduto, p.produtoId, p.quantidade};
    const ProductImageResult result = abrirImagem(this, request);
    // The prices may have been loaded again while the picture was open.
    const int now = m_engine.isLoaded() ? m_engine.indexOf(request.produtoId) : -1;
    // A quantity chosen in the picture window is committed as if typed, in the grid the picture
    // was opened from.
    if (result.quantidade && now >= 0)
        commitQuantity(now, QString::number(*result.quantidade), grid->isProductList());
}

QuantityOutcome TFEmissaoPedido::commitQuantity(int engineIndex, const QString &typed, bool productGrid)
{
    // Nothing is committed without a complete header and a ready engine; the empty outcome says
    // so.
    if (!m_header->requireComplete() || !ensureEngine())
        return {};
    const QuantityCommit commit = QuantityCommit::run(*m_session, productGrid ? GridKind::Products : GridKind::InOrder,
                                                      engineIndex, typed, m_filters->barcodeReader());
    const QuantityOutcome &out = commit.outcome;
    if (out.closeProductList)
        m_grids->productModel()->clearRows();
    // A barcode read as a quantity becomes a search, and nothing is committed.
    if (out.result == QuantityOutcome::Result::BarcodeSearch) {
        m_filters->setSearchText(out.barcode.toUpper());
        searchEntered();
        return out;
    }
    m_grids->productChanged(engineIndex); // abandoned: the cell shows its previous value again
    if (out.result == QuantityOutcome::Result::Abandoned)
        return out;
    m_grids->quantityDone();
    // A refresh the commit already ran is shown here, and the lists are reloaded only when the
    // tier changed.
    if (commit.refreshed) {
        showRefresh(*commit.refreshed);
        showTotals(commit.tierChanged);
    } else if (out.deferredTotals) {
        // The in-order grid keeps its rows until the next refresh; the Pm
        // Parcelas colour follows at once, the totals 30 ms later.
        m_payment->showTerms();
        m_deferredTotals->start();
    }
    // With a barcode reader, focus goes back to an empty search box for the next read; otherwise
    // it may go to the quantity in the order grid.
    if (m_filters->barcodeReader()) {
        m_filters->setSearchText(QString());
        m_filters->focusSearch();
    } else if (out.focusQuantity) {
        m_grids->focusOrderQuantity(engineIndex);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Finishing, cancelling, combos

FinishOutcome TFEmissaoPedido::SpeedButton1Click()
{
    // The payment rules run first, so the finishing works on terms as they would be after leaving
    // the boxes.
    m_payment->leaveForFinishing();
    ensureEngine();
    m_context.numeroPedido = m_numeroPedido;
    m_context.pedidoCliente = m_header->pedidoCliente();
    const FinishOutcome out = OrderFinishing(*m_session).Finalizar(m_context);
    // The finishing refreshed the order, and emptied it when it was stored.
    if (out.result == FinishOutcome::Result::Saved)
        AtualizaTotais();
    // The lists are reloaded after every finishing, whether it was stored or not.
    showTotals(true);
    if (out.focusFirstDay)
        m_payment->focusFirstDay();
    // During an integration run the window stays open; runIntegration closes it with its own
    // timer.
    if (out.result == FinishOutcome::Result::Saved && out.closeWindow && !m_inIntegrationRun)
        closeWindow();
    return out;
}

bool TFEmissaoPedido::SpeedButton2Click()
{
    // A refused cancel leaves the window and the order as they are.
    if (!OrderFinishing::Cancelar(m_db, &m_context))
        return false;
    try {
        m_engine.refreshWorkingOrder(m_db);
    } catch (const db::DbError &e) {
        // The window closes; the next opening reads the working order again.
        qCWarning(lcOrder) << "order window: working order not re-read after cancelling:" << e.message();
    }
    closeWindow();
    return true;
}

void TFEmissaoPedido::closeWindow()
{
    widgets::closeChildWindow(this);
}

void TFEmissaoPedido::ValidaCombosInseridos()
{
    // Without an answer, the button keeps its current visibility.
    if (const std::optional<bool> offer = OrderCombos::offer(m_session->combos(), currentCustomer(), currentTable()))
        m_header->setOpenCombosVisible(*offer);
}

void TFEmissaoPedido::openCombos(CombosOpening how)
{
    ValidaCombosInseridos();
    // The pending combos are handed over once and then cleared.
    if (abrirCombos)
        abrirCombos(this, std::exchange(m_combosToOpen, QString()), how);
}

void TFEmissaoPedido::AbrirComboClick(OrderGridView *grid, const QModelIndex &index)
{
    const int e = grid->engineIndexAt(index);
    if (e < 0 || !currentCustomer())
        return;
    const std::optional<QString> combos =
        OrderCombos::ofProduct(m_session->combos(), m_engine.product(e), *currentCustomer(), currentTable());
    // No answer does nothing; an empty answer is stored but opens nothing.
    if (!combos)
        return;
    m_combosToOpen = *combos;
    if (!m_combosToOpen.isEmpty() && abrirCombos)
        abrirCombos(this, std::exchange(m_combosToOpen, QString()), CombosOpening::Asked);
}

void TFEmissaoPedido::RemoverComboClick(OrderGridView *grid)
{
    const int e = grid->currentEngineIndex();
    if (e < 0 || !OrderCombos::remove(m_session->combos(), m_engine.product(e)))
        return;
    // Removing from the in-order grid empties the product list; removing from the product grid
    // redraws every product row after the refresh instead.
    if (grid != m_grids->products())
        m_grids->productModel()->clearRows();
    AtualizarPedidos();
    if (grid == m_grids->products())
        m_grids->productModel()->allChanged();
}

QMenu *TFEmissaoPedido::gridMenu(OrderGridView *grid)
{
    return m_grids->menuFor(grid);
}

// ---------------------------------------------------------------------------
// Events

void TFEmissaoPedido::closeEvent(QCloseEvent *event)
{
    // Closing stops the blinking and saves the defaults before the close goes on.
    m_grids->ranges()->stopBlinking();
    writeDefaults();
    QWidget::closeEvent(event);
}

void TFEmissaoPedido::runIntegration()
{
    // Stopped in case the run was started some other way while the timer was still pending.
    m_integrationStart->stop();
    // While this flag is set, a finishing from the import does not close the window.
    m_inIntegrationRun = true;
    runParkedImport(m_db, [this] { SpeedButton1Click(); }, [this] {
        if (importacaoIntegrada)
            importacaoIntegrada(this);
    });
    m_inIntegrationRun = false;
    // The window closes 500 ms after the import ends.
    m_integrationClose->start();
}

} // namespace quorvel::order
