#pragma once

#include "base/Money.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The additional-discount campaigns ("Descontos Bônus", TFDescBonus): the
// campaigns in force, the items each one lists, and the items every
// campaign leaves out. Read-only.
namespace quorvel::promo {

inline const QString kBonusAllItems = QStringLiteral("<Todos>");
inline const QString kBonusNoExclusions = QStringLiteral("<Nenhum>");

// A listed item of a campaign, or an exclusion.
struct BonusItem
{
    QString tipo;      // "FAB" or "PRO"
    QString codigo;    // "Código"
    QString descricao; // manufacturer's or product's name
    Money desconto;    // "% Desc.": the item's, or the campaign's when the item's is 0

    QString tipoTexto() const; // "Fabricante" / "Produto"
};

struct BonusCampaign
{
    qint64 descId = 0;
    QDate dataInicial;      // "Início"
    QDate dataFinal;        // "Final"
    QString todosRequisitos;
    Money descontoCampanha; // DESCONTO as stored
    Money pedidoMinimo;
    QString novo;           // "S" when empty
    QVector<BonusItem> items; // only for campaigns limited to listed items

    bool allProducts() const { return todosRequisitos != QLatin1String("N"); }
    QString descricao() const;      // "Descrição"
    Money desconto() const;         // "% Desc.": 0 for a campaign limited to listed items
    QString todosProdutos() const;  // "Todos Produtos": "Sim" / "Não"
    QString pedidoMinimoTexto() const; // "R$ 1.500,00"
};

// "Desconto de até 2,50%" for a campaign on every product, else
// "Desconto nos detalhes (+)".
QString bonusDescription(bool allProducts, Money desconto);

class BonusCampaigns
{
public:
    // Reads the campaigns in force on `today` (newest first), their items
    // and the exclusions. Throws db::DbError.
    void load(const QSqlDatabase &db, const QDate &today);

    const QVector<BonusCampaign> &campaigns() const { return m_campaigns; }
    const QVector<BonusItem> &exclusions() const { return m_exclusions; }
    // The campaign focused when the window opens: the first limited to
    // listed items; -1 when there is none.
    int focusedCampaign() const;

private:
    QVector<BonusCampaign> m_campaigns;
    QVector<BonusItem> m_exclusions;
};

} // namespace quorvel::promo
