#pragma once

#include "order/OrderGridModels.h"
#include "order/OrderHeader.h"
#include "order/PricingEngine.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class QToolButton;

namespace quorvel::order {

// " Cadastro de Pedido": the order-entry window. It edits the working order
// (PRODUTOS scratch columns) for the chosen customer and price table; the
// prices come from the pricing engine, the grids are views over its models.
//
// The quantity rules, totals colouring, payment-term rules, finishing,
// combos and imports are separate pieces that plug in through the hooks
// below; without them the window writes typed quantities as they are.
class TFEmissaoPedido : public QWidget
{
    Q_OBJECT

public:
    explicit TFEmissaoPedido(QWidget *parent = nullptr, QSqlDatabase db = QSqlDatabase());
    ~TFEmissaoPedido() override;

    static TFEmissaoPedido *instance();

    // Hooks for the rules that live elsewhere.
    // Quantity typed in a grid (product grid when `productGrid`): returns
    // true when it handled the commit itself.
    std::function<bool(TFEmissaoPedido *, int engineIndex, const QString &text, bool productGrid)> quantityRules;
    std::function<void(TFEmissaoPedido *)> validaCombosInseridos; // kit check
    std::function<void(TFEmissaoPedido *)> verificaPrazo;         // payment terms
    std::function<void(TFEmissaoPedido *)> finalizar;             // "Finalizar"
    std::function<void(TFEmissaoPedido *)> cancelar;              // "Cancelar"
    std::function<void(TFEmissaoPedido *)> importarArquivo;       // "Imp. Arq"
    std::function<void(TFEmissaoPedido *)> abrirCombos;           // "Abrir Combos"
    std::function<void(TFEmissaoPedido *)> abrirBonus;            // bonus button
    std::function<void(TFEmissaoPedido *)> importacaoIntegrada;   // order-file import of an integration run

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
    QPushButton *abrirCombosButton() const { return m_abrirCombos; }
    QToolButton *bonusButton() const { return m_bonus; }
    QLabel *principioLabel() const { return m_principio; }
    QLabel *referenciaLabel() const { return m_referencia; }

    // Closed-package state read from the settings row at opening.
    bool promocaoFechada() const { return m_promocaoFechada; }
    QString tipoPgtoFechada() const { return m_tipoPgtoFechada; }

    // Writes one quantity as typed (no questions) and updates the grids.
    void commitQuantity(int engineIndex, std::optional<qint64> quantity, bool productGrid);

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
    void onQuantityEdited(int engineIndex, const QString &text, bool productGrid);
    void blink();
    void updateBonusButton();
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
