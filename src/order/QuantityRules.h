#pragma once

#include "base/Money.h"
#include "order/PricingEngine.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <optional>

// The rules of the quantity cell ("Qtde.") of the product grid and of the
// in-order grid: which keys it takes, what typing does to the range panel,
// and the chain that runs when a value is committed (daily limit, stock,
// sale multiple, closed boxes, price shown) before the working order is
// written. The chain itself shows nothing: it returns its decision with the
// notices and the question it wants shown, and whoever commits shows them
// (askQuantity in QuantityCommit.h). The key and typing rules show their
// notices through PopUpMessage.
namespace quorvel::order {

inline const QString kMsgClosedPackage = QStringLiteral("Pacote fechado. Os itens não podem ser alterados!");
inline const QString kMsgZeroStock = QStringLiteral("Este produto está com o estoque zerado!");

// Settings the chain reads.
struct QuantitySettings
{
    Money qtdEstoquePopup;        // QTD_ESTOQUE_POPUP: no low-stock notice from this stock on
    Money percEmbPadrao;          // PERC_EMB_PADRAO: share of a box above which full boxes are offered
    bool promocaoFechada = false; // PROMOCAO_FECHADA of the window's copy of the settings row

    static QuantitySettings fromSession(bool promocaoFechada);
};

// The values of the focused list row that the chain reads.
struct QuantityRow
{
    QString produtoId;
    std::optional<qint64> quantidade; // current working quantity
    std::optional<Money> estoque;     // ESTOQ; empty counts as no stock
    qint64 quantidadeLimiteVenda = 0; // 0 or less: no daily limit
    qint64 multiploVenda = 0;         // 1 or less: no sale multiple
    qint64 embalagemPadrao = 0;       // 0 or less: no closed box
    Money precoTabela;
    Money precoLiquidoTabela;
    Money precoLiquido;               // net price the row shows now
    QVector<RangeRow> ranges;         // the grid's promotion ranges of the product
    bool comboItem = false;           // quantity cell is read-only

    static QuantityRow fromEngine(const PricingEngine &engine, int index, GridKind grid);
};

// A key pressed in a quantity cell.
enum class QuantityKey { Digit, Backspace, Enter, Other };

enum class KeyVerdict {
    Accept,         // the cell takes the key
    Swallow,        // closed package: the notice was shown, the key is dropped
    NoCustomer,     // "Favor Informar Razão Social!" shown; focus the customer selector
    NoPriceTable,   // "Favor Informar Tabela de Preços!" shown; focus the table selector
    NotQuantityKey, // handled by the grid's own key rules (search box...)
};

// Decides a key of the quantity cell; shows the notice that goes with a
// refusal.
KeyVerdict quantityKey(GridKind grid, QuantityKey key, bool hasCustomer, bool hasPriceTable, bool promocaoFechada);

// While typing: a text that is only "0" is erased at once; otherwise the
// text is remembered and the range list positioned on the applicable range.
struct TypingState
{
    bool eraseText = false;
    std::optional<qint64> remembered; // the quantity that lights the ranges up
    int positionedRange = -1;         // applicable range, -1 for none (list stays on its first row)
};
TypingState quantityTyping(const QString &text, const QVector<RangeRow> &ranges);

// Prices shown in "Preço" and "Preço Liq." right after a commit.
struct ShownPrice
{
    Money preco;
    Money precoLiquido;
    int range = -1;      // applicable range used, -1 when the table's prices are shown
    bool noRangeNotice = false;
};

// A notice of the chain: its text and message kind (mtWarning...), shown
// with a single "&Fechar" button.
struct QuantityNotice
{
    QString text;
    int kind = 0;

    friend bool operator==(const QuantityNotice &, const QuantityNotice &) = default;
};

// The questions of the chain, asked Sim/Não with "&Sim" proposed.
enum class QuantityQuestion {
    None,
    Multiple, // multipleQuestion: the next multiple of the sale multiple?
    Box,      // boxQuestion: the next closed box?
};

// The answers given so far, true for "&Sim".
struct QuantityAnswers
{
    std::optional<bool> multiple;
    std::optional<bool> box;

    void answer(QuantityQuestion question, bool yes);
    int count() const { return int(multiple.has_value()) + int(box.has_value()); }
};

// What the chain decided for a typed quantity with the answers it was given.
struct QuantityDecision
{
    enum class Step {
        Ask,           // show the notices, ask `question`, decide again with its answer
        Abandon,       // show the notices; nothing is written
        BarcodeSearch, // the text is a bar code: search it, nothing written
        Write,         // show the notices, then write `quantity` (finish)
    };
    Step step = Step::Abandon;
    // The notices to show now, in order: those that come after the last
    // question answered (earlier ones were shown with the earlier rounds).
    QVector<QuantityNotice> notices;
    QuantityQuestion question = QuantityQuestion::None;
    QString questionText;
    QString barcode;                // BarcodeSearch
    std::optional<qint64> quantity; // Write: empty when the item leaves the order
    bool clearing = false;          // 0 or empty typed
    ShownPrice shown;
    bool focusQuantity = false; // in-order grid after the closed-box question
};

struct QuantityOutcome
{
    enum class Result {
        Written,       // the working order has the new quantity (or lost the item)
        Abandoned,     // nothing written, the cell keeps its previous value
        BarcodeSearch, // the text is a bar code: search it, nothing written
    };
    Result result = Result::Abandoned;
    std::optional<qint64> quantity; // written quantity; empty when the item left the order
    bool cleared = false;           // 0 or empty typed: the item left the order
    QString barcode;                // for BarcodeSearch
    ShownPrice shown;
    QDateTime changedAt;
    // What the window does next: a commit in the in-order grid closes the
    // product grid's list; a product-grid commit runs the order refresh,
    // an in-order commit the deferred totals (30 ms).
    bool closeProductList = false;
    bool orderRefresh = false;
    bool deferredTotals = false;
    bool focusQuantity = false; // in-order grid after the closed-box question
    QString error;              // the database refused the write (Abandoned): to be shown
};

// The commit chain: decides, then writes the working order and, when an
// engine is given, re-prices that one product in it (no rebuild of the
// lists).
class QuantityChain
{
public:
    QuantityChain(QSqlDatabase db, QuantitySettings settings);

    const QuantitySettings &settings() const { return m_settings; }
    void setPromocaoFechada(bool closed) { m_settings.promocaoFechada = closed; }

    // The decision for `typed` in `row` with the answers given so far;
    // shows nothing and writes nothing.
    QuantityDecision decide(GridKind grid, const QuantityRow &row, const QString &typed, bool barcodeReader,
                            const QuantityAnswers &answers = {}) const;
    // Carries out a decision that asks nothing more: writes the working
    // order for Write, and tells the window what follows.
    QuantityOutcome finish(GridKind grid, const QuantityRow &row, const QuantityDecision &decision,
                           PricingEngine *engine = nullptr);

    // Closed boxes of `e` units: when the units of `v` beyond its whole boxes
    // are more than `percent` of a box, the next whole box is offered.
    struct BoxOffer
    {
        qint64 candidate = 0; // units of the offered boxes
        qint64 boxes = 0;
    };
    static std::optional<BoxOffer> boxOffer(qint64 v, qint64 e, Money percent);

    // The texts of the chain, for the grid they belong to.
    static QString limitMessage(GridKind grid, qint64 limit);
    static QString lowStockMessage(GridKind grid);
    static QString multipleQuestion(qint64 multiple, qint64 proposed);
    static QString boxQuestion(qint64 candidate, qint64 boxes);
    static QString noRangeMessage(Money precoLiquidoTabela);

private:
    QSqlDatabase m_db;
    QuantitySettings m_settings;
};

} // namespace quorvel::order
