#pragma once

#include "order/OrderFinishing.h"
#include "order/OrderGridModels.h"
#include "order/OrderHeader.h"
#include "order/OrderSession.h"
#include "order/PricingEngine.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class QToolButton;

namespace quorvel::order {

// " Cadastro de Pedido": the order-entry window. It edits the working order
// (PRODUTOS scratch columns) for the chosen customer and price table; the
// prices come from the pricing engine, the grids are views over its models.
// The quantity chain, the totals, the payment-term panel, the combos and
// finishing / cancelling are the rules of an OrderSession built around the
// window's engine; the window shows what the session holds.
class TFEmissaoPedido : public QWidget
{
    Q_OBJECT

public:
    explicit TFEmissaoPedido(QWidget *parent = nullptr, QSqlDatabase db = QSqlDatabase());
    ~TFEmissaoPedido() override;

    static TFEmissaoPedido *instance();

    // What lives in other windows.
    std::function<void(TFEmissaoPedido *)> importarArquivo;     // "Imp. Arq"
    std::function<void(TFEmissaoPedido *)> abrirCombos;         // the combos window, modal (reads CombosAbrir)
    std::function<void(TFEmissaoPedido *)> abrirBonus;          // bonus button: the additional-discount window
    std::function<void(TFEmissaoPedido *)> importacaoIntegrada; // order-file import of an integration run

    // Operations of the window.
    void Inicio();
    void CarregamentoInicial();
    void Carrega_tabela();
    void CarregaPromocoes();
    bool ListaItensPesquisaParte2(ProductQuery::Type type, const QString &value);
    void ListaItensNoPedidoParte2();
    void AtualizaTotais();
    void BuscarPromocao(const QString &promotionId);
    void AtualizarPedidos(); // "Atualizar pedidos"
    void VerificaPrazo();
    void ValidaCombosInseridos();
    // "Finalizar" and "Cancelar".
    FinishOutcome SpeedButton1Click();
    bool SpeedButton2Click();
    // "Abrir Combo" of a row of a grid, "Remover Combo" of its pop-up menu.
    void AbrirComboClick(QTableView *grid, const QModelIndex &index);
    void RemoverComboClick(QTableView *grid);
    // The pop-up menu of a grid for its focused row (owned by the caller).
    QMenu *gridMenu(QTableView *grid);
    void Ajusta_font_grid();
    // The integration run (started by a timer at opening): parks the user's
    // order, runs the import hook, restores the order, then closes.
    void runIntegration();

    // A synchronisation changed the commercial data: the next build reloads.
    void productDataChanged();

    // State.
    QString NumeroPedido() const { return m_numeroPedido; }
    const CustomerEntry *currentCustomer() const;
    const PriceTableEntry *currentTable() const;
    bool CombosAbertos = false;
    const PricingEngine &engine() const { return m_engine; }
    PricingEngine &engine() { return m_engine; }
    OrderSession &session() { return *m_session; }
    const OrderContext &context() const { return m_context; }

    // Widgets (tests and the hooks reach the window through these).
    QComboBox *customerBox() const { return m_customer; }
    QComboBox *tableBox() const { return m_table; }
    QLineEdit *pedidoClienteBox() const { return m_pedidoCliente; }
    QLineEdit *searchBox() const { return m_search; }
    QComboBox *fontBox() const { return m_font; }
    QCheckBox *comEstoqueBox() const { return m_comEstoque; }
    QCheckBox *faltasBox() const { return m_faltas; }
    QCheckBox *semStBox() const { return m_semSt; }
    QCheckBox *barcodeBox() const { return m_barcode; }
    QListWidget *manufacturerList() const { return m_manufacturers; }
    QListWidget *categoryList() const { return m_categories; }
    QTableView *productGrid() const { return m_productGrid; }
    QTableView *orderGrid() const { return m_orderGrid; }
    QTableView *rangeGrid() const { return m_rangeGrid; }
    QFrame *rangeFrame() const { return m_rangeFrame; }
    OrderGridModel *productModel() const { return m_productModel; }
    OrderGridModel *orderModel() const { return m_orderModel; }
    PromotionRangeModel *rangeModel() const { return m_rangeModel; }
    QLineEdit *installmentBox(int i) const { return m_prazos.value(i); } // 0 .. 11
    QLineEdit *installmentCount() const { return m_qtdPrazo; }
    QLineEdit *pmPedidoBox() const { return m_pmPedido; }
    QLineEdit *pmParcelasBox() const { return m_pmParcelas; }
    QLabel *installmentValue() const { return m_valorParcela; }
    QLineEdit *totalBox(int i) const { return m_totals.value(i); } // Ped., Disp., ST., Fin., Bonus, Liq.
    QFrame *totalsPanel() const { return m_totalsPanel; }
    QPushButton *finalizarButton() const { return m_finalizar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *abrirCombosButton() const { return m_abrirCombos; }
    QToolButton *bonusButton() const { return m_bonus; }
    QLabel *principioLabel() const { return m_principio; }
    QLabel *referenciaLabel() const { return m_referencia; }

    // Closed-package state read from the settings row at opening.
    bool promocaoFechada() const { return m_promocaoFechada; }
    QString tipoPgtoFechada() const { return m_tipoPgtoFechada; }

    // A quantity committed in a grid's "Qtde." cell: the quantity chain with
    // its questions, the working order written, then the order refresh
    // (product grid) or the deferred totals (in-order grid).
    QuantityOutcome commitQuantity(int engineIndex, const QString &typed, bool productGrid);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    QWidget *buildFilterList(const QString &title, QListWidget **list);
    void fillFilterLists();
    void loadCustomers();
    void selectCustomerById(const QString &clienteId);
    void selectTable(const QString &wantedId);
    void applyStColumns();
    void applyColumnVisibility();
    void writeDefaults();
    bool requireHeader(); // the two messages, focus moves
    bool ensureEngine();
    void customerChosen();
    void tableChosen();
    void searchEntered();
    void faltasToggled(bool checked);
    void gridCurrentChanged(QTableView *view, const QModelIndex &current);
    void showRanges(QTableView *view);
    bool gridKey(QTableView *view, QKeyEvent *event);
    void quantityEditorOpened(QTableView *view, QLineEdit *editor, const QModelIndex &index);
    void quantityTyped(QLineEdit *editor, const QString &text);
    void positionRanges();
    void blink();
    void setBonusVisible(bool visible);
    // The payment panel and the totals shown from the session.
    void showPanel();
    void showTotals(const TotalsPanel &panel);
    void showTerms();
    int dayOf(const QObject *object) const; // 1 .. 12, 0 for no day box
    bool paymentKey(QLineEdit *box, QKeyEvent *event);
    void dayEntered(int day);
    void dayLeft(int day);
    void countEntered();
    void countLeft();
    void runPendingPaymentRules();
    void rebuildSession();
    void closeWindow();
    void listOrderRows();
    OrderGridModel *modelOf(QTableView *view) const;
    int engineIndexAt(QTableView *view, const QModelIndex &index) const;

    QSqlDatabase m_db;
    PricingEngine m_engine;
    QString m_engineKey;        // customer|table the engine was loaded for
    bool m_baseMontada = false; // BaseProdutosMontada
    bool m_started = false;
    QString m_numeroPedido;
    QString m_cnpjPadrao;
    QString m_tabelaPadrao;
    bool m_promocaoFechada = false;
    QString m_tipoPgtoFechada;
    QString m_tabelaIdFechada;
    bool m_parked = false;
    bool m_inIntegrationRun = false;
    bool m_showingTerms = false;   // the panel is being written from the session
    bool m_leavingByCode = false;  // focus moved by the finishing, leave rules already run
    std::optional<qint64> m_editStartQuantity; // quantity of the row when editing began
    std::unique_ptr<OrderSession> m_session;
    OrderContext m_context;
    bool m_bannerPending = false;
    QString m_bannerPromotion;
    QList<CustomerEntry> m_customers;
    QList<PriceTableEntry> m_tables;
    int m_blinkPhase = 0;
    int m_bonusPhase = 0;
    QTableView *m_rangeOwner = nullptr;

    QFrame *m_header = nullptr;
    QComboBox *m_customer = nullptr;
    QComboBox *m_table = nullptr;
    QLineEdit *m_pedidoCliente = nullptr;
    QPushButton *m_finalizar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_impArq = nullptr;
    QToolButton *m_bonus = nullptr;
    QPushButton *m_abrirCombos = nullptr;
    QPushButton *m_atualizar = nullptr;
    QListWidget *m_manufacturers = nullptr;
    QListWidget *m_categories = nullptr;
    QCheckBox *m_comEstoque = nullptr;
    QCheckBox *m_faltas = nullptr;
    QCheckBox *m_semSt = nullptr;
    QCheckBox *m_barcode = nullptr;
    QCheckBox *m_codigoCliente = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_font = nullptr;
    QList<QLineEdit *> m_prazos;
    QLineEdit *m_qtdPrazo = nullptr;
    QLineEdit *m_pmPedido = nullptr;
    QLineEdit *m_pmParcelas = nullptr;
    QLabel *m_valorParcela = nullptr;
    QList<QLineEdit *> m_totals;
    QFrame *m_totalsPanel = nullptr;
    QTableView *m_productGrid = nullptr;
    QTableView *m_orderGrid = nullptr;
    QTableView *m_rangeGrid = nullptr;
    QFrame *m_rangeFrame = nullptr;
    QLabel *m_rangeEmpty = nullptr;
    QLabel *m_principio = nullptr;
    QLabel *m_referencia = nullptr;
    OrderGridModel *m_productModel = nullptr;
    OrderGridModel *m_orderModel = nullptr;
    QSortFilterProxyModel *m_productProxy = nullptr;
    QSortFilterProxyModel *m_orderProxy = nullptr;
    PromotionRangeModel *m_rangeModel = nullptr;
    QTimer *m_blinkTimer = nullptr;
    QTimer *m_bonusTimer = nullptr;
    QTimer *m_deferredTotals = nullptr;
    QTimer *m_openCombosTimer = nullptr;
    QTimer *m_integrationStart = nullptr;
    QTimer *m_integrationClose = nullptr;
};

} // namespace quorvel::order
