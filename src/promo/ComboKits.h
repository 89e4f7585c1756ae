#pragma once

#include "base/Money.h"
#include "promo/PromoContext.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The combos window's data (TFCombos): the kits (promotional tables of type
// 'F') the customer may buy, how many of each the order holds and the stock
// allows, their lines, and the kit count that writes a whole kit into the
// working order.
namespace quorvel::promo {

inline const QString kMsgComboConflict =
    QStringLiteral("Existe algum produto neste combo que confronta com algum combo já inserido no pedido! ");

// A kit of the master list.
struct ComboKit
{
    QString tabelaId;              // "Código"
    QString nome;                  // "Nome Combo"
    qint64 quantidadePedido = 0;   // "Qtd": kits in the order
    qint64 quantidadeMaxima = 0;   // "Qtd. Max.": kits the stock and the line limits allow
    Money totalCombo;              // "Valor Combo": one kit
    int ordem = 1;                 // 0 for the combo "121", listed first

    Money totalPedido() const { return Money::fromRaw(quantidadePedido * Money::Scale) * totalCombo; } // "Total Pedido"
    bool inOrder() const { return totalPedido().toInt64(Rounding::Truncate) > 0; }
};

// A line of an expanded kit.
struct ComboKitLine
{
    QString tabelaId;
    QString produtoId;
    QString codigoBarra;    // "Código Barra"
    QString nomeProduto;    // "Nome Produto"
    QString nomeFabricante; // "Fabricante"
    qint64 quantidade = 0;  // "Qtd. Min.": units per kit
    qint64 quantidadeMaxima = 0; // "Qtd. Max."
    Money preco;            // "Preço"
    Money desconto;         // "% Desc."
    Money precoLiquido;     // "Preço Liq."
    Money total;            // "Total": units per kit × net price
};

// What a kit count typed in "Qtd" became.
struct KitCountOutcome
{
    qint64 value = 0;       // the count put back into the cell
    bool conflict = false;  // a product of the kit is in another kit: refused
    bool capped = false;    // above "Qtd. Max.": became the maximum
    bool written = false;   // the working order changed
};

class ComboKits
{
public:
    ComboKits(QSqlDatabase db, PromoSettings settings);

    // Reads the kits and their lines. Throws db::DbError.
    void open(const PromoContext &context, const QStringList &unavailableCombos, const QDate &today);
    // Re-reads the kits in the order (after the working order changed).
    // Throws db::DbError.
    void refreshOrdered();

    const QVector<ComboKit> &kits() const { return m_kits; }
    const ComboKit *kit(const QString &tabelaId) const;
    // The lines of one kit, by product name.
    QVector<ComboKitLine> lines(const QString &tabelaId) const { return m_lines.value(tabelaId); }
    // "Total em Pedido": the sum of "Total Pedido".
    Money totalEmPedido() const;

    // The kits to expand when the window opens: those named in `combosAbrir`
    // (ids each followed by ","), else the first when more than three are
    // listed, else all of them.
    QStringList kitsToExpand(const QString &combosAbrir) const;

    // A kit count typed in "Qtd" (empty, not a number or not above 0 is 0):
    // refused when a product of the kit carries another kit's mark, capped
    // at "Qtd. Max."; a count above 0 puts every line in with units × count
    // and the kit's mark, 0 takes the kit's marked products out. Shows the
    // messages that go with it; a failing write shows the error.
    KitCountOutcome setKitCount(const QString &tabelaId, const QString &typed);

    static QString maximumMessage(qint64 maximum);

private:
    QSqlDatabase m_db;
    PromoSettings m_settings;
    QVector<ComboKit> m_kits;
    QHash<QString, int> m_byId;
    QHash<QString, QVector<ComboKitLine>> m_lines;
};

} // namespace quorvel::promo
