#pragma once

#include "order/OrderFinishing.h"
#include "order/OrderGridModels.h"
#include "order/OrderHeader.h"
#include "order/OrderOpening.h"
#include "order/OrderSession.h"
#include "order/KeptPricingEngine.h"
#include "order/OrderWindowRequest.h"
#include "order/PricingEngine.h"
#include "order/ProductListing.h"
#include "order/ui/OrderHeaderPanel.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QTimer;

namespace quorvel::order {

class OrderFiltersPanel;
class OrderGridView;
class OrderGridsPanel;
class OrderTotalsView;
class PaymentPanel;

// " Cadastro de Pedido": the order-entry window. It edits the working order
// (PRODUTOS scratch columns) for the chosen customer and price table; the
// prices come from the pricing engine, the grids are views over its models.
// The quantity chain, the totals, the payment-term panel, the combos and
// finishing / cancelling are the rules of an OrderSession built around the
// window's engine. The window assembles its panels (header, filters,
// payment terms, totals, and the grids panel with the two grids and the
// ranges) and routes their events to the session and to the order helpers
// (ProductListing, QuantityCommit, OrderCombos, runParkedImport); what it
// shows on opening is worked out by OrderOpening from the request it was
// created with.
class TFEmissaoPedido : public QWidget
{
    Q_OBJECT

public:
    // `kept`: the prices and lists shared with earlier and later order
    // windows; a window given none keeps its own.
    explicit TFEmissaoPedido(OrderWindowRequest request = {}, QSqlDatabase db = QSqlDatabase(), QWidget *parent = nullptr,
                             std::shared_ptr<KeptOrderReads> kept = {});
    ~TFEmissaoPedido() override;

    // What lives in other windows.
    std::function<void(TFEmissaoPedido *)> importarArquivo; // "Imp. Arq"
    // The combos window on the combos to open (each followed by ","; empty:
    // the window's own choice). Asked for by the clerk (a button) it is
    // modal; opened by itself after the table is chosen it must leave the
    // keyboard where the clerk is typing.
    enum class CombosOpening { Asked, ByItself };
    std::function<void(TFEmissaoPedido *, const QString &combosToOpen, CombosOpening how)> abrirCombos;
    std::function<void(TFEmissaoPedido *)> abrirBonus;          // bonus button: the additional-discount window
    std::function<void(TFEmissaoPedido *)> importacaoIntegrada; // order-file import of an integration run
    // The product image window, modal; the "Img" column shows while it is set.
    std::function<ProductImageResult(TFEmissaoPedido *, const ProductImageRequest &)> abrirImagem;

    // Operations of the window. Inicio is the opening: it runs when the
    // window is first shown, not when it is shown again.
    void Inicio();
    void AtualizarPedidos(); // "Atualizar pedidos"
    void AtualizaTotais();
    void VerificaPrazo();
    void ValidaCombosInseridos();
    // "Abrir Combos": the kit check, then the combos window.
    void openCombos(CombosOpening how);
    void BuscarPromocao(const QString &promotionId);
    // "Finalizar" and "Cancelar".
    FinishOutcome SpeedButton1Click();
    bool SpeedButton2Click();
    // "Abrir Combo" of a row of a grid, "Remover Combo" of its pop-up menu.
    void AbrirComboClick(OrderGridView *grid, const QModelIndex &index);
    // The "Img" cell of a row: the product's picture; a quantity confirmed
    // there is committed as if typed in the row's "Qtde.".
    void openProductImage(OrderGridView *grid, const QModelIndex &index);
    void RemoverComboClick(OrderGridView *grid);
    // The pop-up menu of a grid for its focused row (owned by the caller).
    QMenu *gridMenu(OrderGridView *grid);
    // The integration run (started by a timer at opening): parks the user's
    // order, runs the import hook, restores the order, then closes.
    void runIntegration();
    // A synchronisation changed the commercial data: the next build reloads.
    void productDataChanged();
    // A quantity committed in a grid's "Qtde." cell: the quantity chain with
    // its questions, the working order written, then the order refresh
    // (product grid) or the deferred totals (in-order grid).
    QuantityOutcome commitQuantity(int engineIndex, const QString &typed, bool productGrid);

    // State.
    QString NumeroPedido() const { return m_numeroPedido; }
    const CustomerEntry *currentCustomer() const { return m_header->currentCustomer(); }
    const PriceTableEntry *currentTable() const { return m_header->currentTable(); }
    bool CombosAbertos = false;
    const PricingEngine &engine() const { return m_engine; }
    PricingEngine &engine() { return m_engine; }
    OrderSession &session() { return *m_session; }
    const OrderContext &context() const { return m_context; }
    // Closed-package state read from the settings row at opening.
    bool promocaoFechada() const { return m_closed.closed; }
    QString tipoPgtoFechada() const { return m_closed.paymentType; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void connectPanels();
    void applyOpening(const OrderOpening &opening);
    void Carrega_tabela();
    void CarregaPromocoes();
    bool ListaItensPesquisaParte2(ProductQuery::Type type, const QString &value);
    void Ajusta_font_grid();
    bool customerUnderSt() const; // the customer pays tax substitution (ST)
    void applyStColumns();
    void applyColumnVisibility();
    void writeDefaults();
    bool ensureEngine();
    void customerActivated();
    void customerChosen();
    void tableChosen();
    void searchEntered();
    void shortagesToggled(bool checked);
    void showReference(ProductQuery::Type type, const QString &value);
    void showPanel();
    void showRefresh(const OrderSession::RefreshResult &result);
    void showTotals(bool orderChanged); // orderChanged: the lists and the bonus button follow
    void rebuildSession();
    void closeWindow();
    void showError(const QString &message);

    QSqlDatabase m_db;
    OrderWindowRequest m_request;
    std::shared_ptr<KeptOrderReads> m_kept;
    PricingEngine &m_engine;    // m_kept's
    ProductListing m_listing;
    QString m_numeroPedido;
    db::ClosedPackage m_closed;
    // The customer whose tables the header shows and whose table was chosen:
    // leaving the customer box without changing it keeps that table.
    QString m_headerCustomer;
    bool m_shortagesRequested = false; // the shortages window asked for the filter
    bool m_inIntegrationRun = false;
    bool m_opened = false;           // the opening ran (once per window)
    bool m_refreshAfterSync = false; // a refresh after a synchronisation is waiting
    std::unique_ptr<OrderSession> m_session;
    OrderContext m_context;
    QString m_combosToOpen;

    OrderHeaderPanel *m_header = nullptr;
    OrderFiltersPanel *m_filters = nullptr;
    PaymentPanel *m_payment = nullptr;
    OrderTotalsView *m_totals = nullptr;
    OrderGridsPanel *m_grids = nullptr;
    QTimer *m_deferredTotals = nullptr;
    QTimer *m_openCombosTimer = nullptr;
    QTimer *m_integrationStart = nullptr;
    QTimer *m_integrationClose = nullptr;
};

} // namespace quorvel::order
