#pragma once

#include "catalog/CatalogOrder.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class QWebEngineView;

namespace quorvel {
class WindowHost;
}

namespace quorvel::catalog {

class RemotePage;

// "Catálogo Digital": the distributor's web catalogue inside the home
// window. The page marks the product the user picked in a hidden field; the
// window notices the page setting it and shows, in a column beside the page
// (never over it), the product's name, its table price and its promotional
// bands with the best one for the typed quantity painted; the quantity bar
// under them puts a quantity into the working order and says what the order
// now holds. The program reads nothing from the page but its HTML.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    // Without a browser (Browser::None) the page source comes only from
    // `pageSource`.
    enum class Browser { Web, None };
    explicit TMainForm(QSqlDatabase db = QSqlDatabase(), QWidget *parent = nullptr, Browser browser = Browser::Web);
    ~TMainForm() override;

    // One instance in the home window, brought forward when open.
    static TMainForm *open(WindowHost *home);

    // What lives in other windows.
    std::function<void()> startNewOrder;                      // the home window's "Novo Pedido"
    std::function<void()> refreshOrderWindow;                 // "Atualizar pedidos" of an open order window
    std::function<void()> closeOrderWindow;                   // closes an open order window
    std::function<void(const QString &combosToOpen)> openCombos; // the combos window, modal
    // The page source; by default the browser's main frame, waited for at
    // most kPageSourceWaitMs.
    std::function<std::optional<QString>()> pageSource;
    static constexpr int kPageSourceWaitMs = 5000;

    // The product button (also a click in the quantity box).
    void lookUp();
    // The add button, or Enter in the quantity box. What went in shows in
    // the line above the quantity bar (addedText).
    void addToOrder();
    // The page set its hidden field: a picked product is shown as the
    // product button shows it; an emptied field closes the panel quietly.
    void pageSelectionChanged();
    // "Abrir Combo".
    void abrirCombo();
    // Loads the catalogue address (host "home" stands for it).
    void goHome();
    // A synchronisation changed prices or products.
    void productDataChanged() { m_catalog.dropPrices(); }

    QUrl homeAddress() const;
    QWebEngineView *view() const { return m_view; }
    const std::optional<ProductLine> &productLine() const { return m_line; }
    int bestBand() const { return m_best; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The constructor's pieces, in the order it builds the window.
    void buildBrowserArea(Browser browser);
    void buildProductColumn(const QFont &bold);
    void buildQuantityBar();
    void buildPromotionsPanel(const QFont &bold);
    void watchPageSelection();

    // The picked product's id, or nothing (with the notice shown when the
    // field is empty).
    std::optional<QString> selectedProduct();
    std::optional<QString> readPageSource();
    bool requireHeader();
    void showProduct(const QString &id);
    void showLine(const ProductLine &line);
    void hidePromotions();
    void quantityChanged(const QString &text);
    void paintBands();
    void focusBrowser();

    static constexpr int kSideWidth = 320;

    QSqlDatabase m_db;
    CatalogOrder m_catalog;
    std::optional<ProductLine> m_line;
    int m_best = -1;
    std::optional<qint64> m_typed;
    QWebEngineView *m_view = nullptr;
    RemotePage *m_page = nullptr;
    QWidget *m_browserArea = nullptr;
    QWidget *m_side = nullptr;
    QLabel *m_howTo = nullptr;
    QLabel *m_added = nullptr;
    QTimer *m_pick = nullptr;
    bool m_readingPick = false;
    bool m_pickAgain = false;
    QWidget *m_corner = nullptr;
    QWidget *m_promotions = nullptr;
    QToolButton *m_productButton = nullptr;
    QLineEdit *m_quantity = nullptr;
    QToolButton *m_addButton = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_price = nullptr;
    QPushButton *m_comboButton = nullptr;
    QTableWidget *m_bands = nullptr;
    QLabel *m_noBands = nullptr;
};

} // namespace quorvel::catalog
