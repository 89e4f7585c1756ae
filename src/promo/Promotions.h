#pragma once

#include "base/Money.h"
#include "order/GeneralBlocks.h"
#include "promo/PromoContext.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The promotions window's data (TFPromocoes): the promotional tables meant
// for the customer and the price table, the product lines of one
// promotion, and the gift lines of one product, with their net prices.
namespace quorvel::promo {

// A promotional table of the list (level 1).
struct PromotionRow
{
    QString tabelaId;     // "Código"
    QString nome;         // "Nome Promocão"
    QString condicaoPgto;
    QDate dataFinal;      // "Vencimento"
    bool combo = false;   // TIPO 'F'
    bool respeitaPrecoMinimo = false; // the promotion's RESPEITA_PRECO_MIN_PRODUTO is 'S'

    QString tipoPgto() const;     // "Tipo Pgto.": "A Prazo", "A Vista", "Prazo/Vista"
    QString tipoPromocao() const; // "Tipo Promoção": "Combo", "Normal"
};

// A product line of an expanded promotion (level "Itens").
struct PromotionLine
{
    QString tabelaId;
    QString produtoId;
    QString codigoBarra;    // "Código Barra"
    QString nomeProduto;    // "Nome Porduto"
    QString nomeFabricante; // "Fabricante"
    qint64 caixa = 0;       // "Caixa": EMBALAGEM_PADRAO
    std::optional<qint64> prazo;
    qint64 qtdMin = 0;      // line QUANTIDADE
    qint64 qtdMax = 0;      // line QUANTIDADE_MAXIMA, 0 for no upper limit
    Money preco;
    Money desconto;         // "Desc." as shown
    Money precoLiquido;     // "Preço Liq."
    // "Qtde.": the product's working quantity for open promotions, 0 for
    // combos; empty when the product is not in the order.
    std::optional<qint64> quantidade;
    bool brinde = false;    // the line has gift lines
    bool combo = false;     // the promotion is a combo
    std::optional<Money> estoque;
    bool bloqueado = false; // the product carries a combo mark in the working order
    qint64 multiploVenda = 0;
    qint64 quantidadeLimiteVenda = 0;
    std::optional<Money> precoMinimo; // line PRECO_MINIMO
    QString ferirPrecoMinimo;
    QDateTime dataHoraAlteracao;
    QString estoqueTexto;   // "Estoq.": "SIM"/"NAO", or the figure when VER_ESTOQUE is 'S'
};

// A gift line under a product line (level "Brindes").
struct GiftLine
{
    QString tabelaId;
    QString produtoId;
    QString codigoBarra;
    QString nomeProduto;
    QString nomeFabricante;
    std::optional<qint64> prazo;
    qint64 quantidade = 0;
    Money preco;
    Money desconto;
    Money precoLiquido;
    std::optional<Money> precoMinimo; // the gift product's PRECO_MINIMO
};

// Net price and shown discount of a line: PRECO less the combined discount
// of DESCONTO1 and DESCONTO2 (two places), at two places with halves to
// even; a minimum above it replaces it when `applyMinimum`; the discount
// shown is recomputed from the result and is never below 0. A price of 0
// keeps the price and shows no discount.
struct NetFigures
{
    Money precoLiquido;
    Money desconto;
};
NetFigures promotionNet(Money preco, Money d1, Money d2, std::optional<Money> minimo, bool applyMinimum);

// Font colour of a product line.
enum class LineTone {
    NoStock,    // stock 0 or less (#FE7272)
    OutOfRange, // the typed quantity is outside this line's range (black)
    Gift,       // the line has gifts (#50529C)
    InOrder,    // a quantity is typed (#009700)
    Default,
};
LineTone lineTone(const PromotionLine &line);

class PromotionCatalog
{
public:
    PromotionCatalog(QSqlDatabase db, PromoSettings settings);

    // Lists the promotions meant for the customer and the price table,
    // leaving out the customer's unavailable combos and every promotion of
    // which no line has a product the customer may buy with stock above 0.
    // Keeps what later readings need. Throws db::DbError.
    void open(const PromoContext &context, const QStringList &unavailableCombos, const QDate &today);

    const QVector<PromotionRow> &promotions() const { return m_promotions; }
    const PromotionRow *promotion(const QString &tabelaId) const;

    // The product lines of one listed promotion: products the customer may
    // buy whose stock exceeds the line's minimum, by product name and then
    // minimum. Re-read each time (the working order changes). Throws
    // db::DbError.
    QVector<PromotionLine> lines(const QString &tabelaId) const;
    // The gift lines of one product (in any promotion), by gift name and
    // then quantity. Throws db::DbError.
    QVector<GiftLine> gifts(const QString &produtoRefId) const;

    const PromoSettings &settings() const { return m_settings; }

private:
    QSqlDatabase m_db;
    PromoSettings m_settings;
    PromoContext m_context;
    order::CustomerAvailability m_availability;
    QVector<PromotionRow> m_promotions;
    QHash<QString, int> m_byId;
};

} // namespace quorvel::promo
